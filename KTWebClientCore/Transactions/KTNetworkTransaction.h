#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <KTFoundation/HTTP/KTNetworkingError.h>

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class KTNetworkTransaction;
class KTNetworkTransactionState;

/** What runs a state's logic; it usually starts a request and continues the transaction from its completion. */
class KTWEBCLIENTCORE_EXPORT KTNetworkTransactionStateLogicProvider
{
public:
    virtual ~KTNetworkTransactionStateLogicProvider();
    /** Does nothing unless implemented: the transaction then waits for someone else to continue it. */
    virtual void runStateLogicForTransaction(const std::shared_ptr<KTNetworkTransaction> &transaction, const std::shared_ptr<KTNetworkTransactionState> &state);
};

/** What a transaction tells as it moves; every operation is optional (does nothing unless implemented). */
class KTWEBCLIENTCORE_EXPORT KTNetworkTransactionDelegate
{
public:
    virtual ~KTNetworkTransactionDelegate();
    virtual void networkTransactionWillExitState(
        const std::shared_ptr<KTNetworkTransaction> &transaction, const std::shared_ptr<KTNetworkTransactionState> &state);
    virtual void networkTransactionWillEnterState(
        const std::shared_ptr<KTNetworkTransaction> &transaction, const std::shared_ptr<KTNetworkTransactionState> &state);
    /** Sent once; `transactionError()` says how it ended. */
    virtual void networkTransactionCompleted(const std::shared_ptr<KTNetworkTransaction> &transaction);
};

/**
 * One named step of a transaction. Its logic provider is held weakly; a state made without one is its own
 * provider, so a subclass may implement runStateLogicForTransaction() itself. Held by std::shared_ptr.
 */
class KTWEBCLIENTCORE_EXPORT KTNetworkTransactionState : public KTNetworkTransactionStateLogicProvider,
                                                         public std::enable_shared_from_this<KTNetworkTransactionState>
{
public:
    /** The empty identifier, the state its own logic provider. */
    KTNetworkTransactionState();
    KTNetworkTransactionState(QString stateIdentifier, const std::weak_ptr<KTNetworkTransactionStateLogicProvider> &logicProvider);
    static std::shared_ptr<KTNetworkTransactionState> transactionWithStateIdentifier(
        const QString &stateIdentifier, const std::weak_ptr<KTNetworkTransactionStateLogicProvider> &logicProvider);

    QString stateIdentifier() const { return m_stateIdentifier; }
    void setStateIdentifier(const QString &identifier) { m_stateIdentifier = identifier; }
    std::shared_ptr<KTNetworkTransactionStateLogicProvider> logicProvider();
    void setLogicProvider(const std::weak_ptr<KTNetworkTransactionStateLogicProvider> &provider);

    /** Hands the state's work to its logic provider, when it still exists. */
    void runWithTransaction(const std::shared_ptr<KTNetworkTransaction> &transaction);
    /** "State <identifier> (0x<address>)". */
    QString description() const;

private:
    QString m_stateIdentifier;
    std::weak_ptr<KTNetworkTransactionStateLogicProvider> m_logicProvider;
    bool m_providesOwnLogic = false;
};

/**
 * A multi-step network conversation run as an ordered list of named states. Everything happens synchronously
 * on the caller's thread; a state's logic usually returns at once and continues the transaction from a
 * request's completion. Once completed, it ignores further continues, ends and cancels (an end still records
 * its error).
 *
 * \note continueTransactionAtStateWithIdentifier() throws KTException for an identifier that names no state.
 * From a request's completion handler it is caught and logged by the main queue, which runs the handler and
 * lets no exception leave a queued task; the transaction then stays where it was.
 */
class KTWEBCLIENTCORE_EXPORT KTNetworkTransaction : public std::enable_shared_from_this<KTNetworkTransaction>
{
public:
    static std::shared_ptr<KTNetworkTransaction> make();

    std::shared_ptr<KTNetworkTransactionDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::weak_ptr<KTNetworkTransactionDelegate> &delegate) { m_delegate = delegate; }
    std::shared_ptr<KTNetworkTransactionState> activeState() const { return m_activeState; }
    void setActiveState(const std::shared_ptr<KTNetworkTransactionState> &state) { m_activeState = state; }
    QList<std::shared_ptr<KTNetworkTransactionState>> transactionStates() const { return m_transactionStates; }
    void setTransactionStates(const QList<std::shared_ptr<KTNetworkTransactionState>> &states) { m_transactionStates = states; }
    bool transactionCompleted() const { return m_transactionCompleted; }
    void setTransactionCompleted(bool completed) { m_transactionCompleted = completed; }
    std::optional<KTNetworkingError> transactionError() const { return m_transactionError; }
    void setTransactionError(const std::optional<KTNetworkingError> &error) { m_transactionError = error; }
    std::optional<QString> activeStateIdentifier() const;

    void addTransactionState(const std::shared_ptr<KTNetworkTransactionState> &state);
    void startTransactionWithDelegate(const std::weak_ptr<KTNetworkTransactionDelegate> &delegate);
    /** Continues at the state after the active one: the first when none is active or it left the list, none after the last. */
    void continueTransaction();
    /** Leaves the active state and runs `state`; no state completes the transaction. */
    void continueTransactionAtState(const std::shared_ptr<KTNetworkTransactionState> &state);
    /** Continues at each state named `identifier`, in list order; throws KTException when none is. */
    void continueTransactionAtStateWithIdentifier(const QString &identifier);
    void endTransactionWithError(const std::optional<KTNetworkingError> &error);
    void endTransaction() { endTransactionWithError(std::nullopt); }
    /** Ends with the user-cancelled error. */
    void cancelTransaction();

private:
    KTNetworkTransaction() = default;

    std::weak_ptr<KTNetworkTransactionDelegate> m_delegate;
    std::shared_ptr<KTNetworkTransactionState> m_activeState;
    QList<std::shared_ptr<KTNetworkTransactionState>> m_transactionStates;
    bool m_transactionCompleted = false;
    std::optional<KTNetworkingError> m_transactionError;
};
