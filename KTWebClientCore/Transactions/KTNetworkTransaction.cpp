/*
 * Drives an ordered list of states, telling a delegate about each move. Starting, continuing,
 * ending and cancelling all lead to continueTransactionAtState(), which leaves the active state,
 * then enters and runs the next one, or completes when there is none. A state passes its work to a
 * logic provider, which may be the state itself. That logic has to continue or end the
 * transaction, since nothing here moves on by itself. The delegate and outside providers are held
 * weakly, so their owners must keep them alive.
 */
#include "KTNetworkTransaction.h"

#include <KTFoundation/Errors/KTException.h>

using namespace Qt::StringLiterals;

KTNetworkTransactionStateLogicProvider::~KTNetworkTransactionStateLogicProvider() = default;

void KTNetworkTransactionStateLogicProvider::runStateLogicForTransaction(
    const std::shared_ptr<KTNetworkTransaction> &, const std::shared_ptr<KTNetworkTransactionState> &)
{
}

KTNetworkTransactionDelegate::~KTNetworkTransactionDelegate() = default;

void KTNetworkTransactionDelegate::networkTransactionWillExitState(
    const std::shared_ptr<KTNetworkTransaction> &, const std::shared_ptr<KTNetworkTransactionState> &)
{
}

void KTNetworkTransactionDelegate::networkTransactionWillEnterState(
    const std::shared_ptr<KTNetworkTransaction> &, const std::shared_ptr<KTNetworkTransactionState> &)
{
}

void KTNetworkTransactionDelegate::networkTransactionCompleted(const std::shared_ptr<KTNetworkTransaction> &) { }

KTNetworkTransactionState::KTNetworkTransactionState()
    : m_providesOwnLogic(true)
{
}

// m_providesOwnLogic stays false here, so an empty or expired provider means that no logic runs,
// rather than the state falling back to its own.
KTNetworkTransactionState::KTNetworkTransactionState(QString stateIdentifier, const std::weak_ptr<KTNetworkTransactionStateLogicProvider> &logicProvider)
    : m_stateIdentifier(std::move(stateIdentifier))
    , m_logicProvider(logicProvider)
{
}

std::shared_ptr<KTNetworkTransactionState> KTNetworkTransactionState::transactionWithStateIdentifier(
    const QString &stateIdentifier, const std::weak_ptr<KTNetworkTransactionStateLogicProvider> &logicProvider)
{
    return std::make_shared<KTNetworkTransactionState>(stateIdentifier, logicProvider);
}

std::shared_ptr<KTNetworkTransactionStateLogicProvider> KTNetworkTransactionState::logicProvider()
{
    // A state cannot hold a weak reference to itself while it is being made, so it names itself on demand.
    if (m_providesOwnLogic)
        return shared_from_this();
    return m_logicProvider.lock();
}

void KTNetworkTransactionState::setLogicProvider(const std::weak_ptr<KTNetworkTransactionStateLogicProvider> &provider)
{
    // Cleared even when the new provider is empty: after this call the state no longer answers for
    // itself.
    m_providesOwnLogic = false;
    m_logicProvider = provider;
}

void KTNetworkTransactionState::runWithTransaction(const std::shared_ptr<KTNetworkTransaction> &transaction)
{
    if (const auto provider = logicProvider())
        provider->runStateLogicForTransaction(transaction, shared_from_this());
}

QString KTNetworkTransactionState::description() const
{
    return u"State %1 (0x%2)"_s.arg(m_stateIdentifier, QString::number(quintptr(this), 16));
}

std::shared_ptr<KTNetworkTransaction> KTNetworkTransaction::make()
{
    return std::shared_ptr<KTNetworkTransaction>(new KTNetworkTransaction());
}

std::optional<QString> KTNetworkTransaction::activeStateIdentifier() const
{
    if (!m_activeState)
        return std::nullopt;
    return m_activeState->stateIdentifier();
}

// A null state is ignored, because continueTransaction() would take a null entry in the list for
// the end of the transaction.
void KTNetworkTransaction::addTransactionState(const std::shared_ptr<KTNetworkTransactionState> &state)
{
    if (state)
        m_transactionStates.append(state);
}

void KTNetworkTransaction::startTransactionWithDelegate(const std::weak_ptr<KTNetworkTransactionDelegate> &delegate)
{
    setDelegate(delegate);
    continueTransaction();
}

void KTNetworkTransaction::continueTransaction()
{
    // States are compared by pointer, not by identifier. With the second of three states active,
    // index is 1 and the third runs next. With none active, or one no longer in the list, index is
    // -1 and the first state runs.
    const qsizetype index = m_activeState ? m_transactionStates.indexOf(m_activeState) : -1;
    const qsizetype next = index + 1;
    continueTransactionAtState(next < m_transactionStates.size() ? m_transactionStates.at(next) : nullptr);
}

void KTNetworkTransaction::continueTransactionAtState(const std::shared_ptr<KTNetworkTransactionState> &state)
{
    if (m_transactionCompleted)
        return;
    // The delegate and the state's logic may drop the last outside reference to this transaction.
    const auto self = shared_from_this();
    // Locked once for the whole step, so the delegate that hears of the exit also lives to hear of
    // the entry or the completion.
    const auto delegate = m_delegate.lock();
    if (m_activeState && delegate)
        delegate->networkTransactionWillExitState(self, m_activeState);
    if (state) {
        if (delegate)
            delegate->networkTransactionWillEnterState(self, state);
        // Set before the logic runs, because that logic may call continueTransaction() at once,
        // which looks for the next state from the active one. During the delegate's enter call the
        // previous state is still the active one.
        m_activeState = state;
        state->runWithTransaction(self);
    } else {
        // Set before the delegate is told, so a continue or cancel made from its completion
        // callback returns at once and completion is not announced again.
        m_transactionCompleted = true;
        if (delegate)
            delegate->networkTransactionCompleted(self);
    }
}

void KTNetworkTransaction::continueTransactionAtStateWithIdentifier(const QString &identifier)
{
    // A copy: a state's logic may add states while the matching ones run.
    const auto states = m_transactionStates;
    // Records that a name matched, not that a state ran: on a completed transaction a known
    // identifier does nothing, while an unknown one still raises.
    bool found = false;
    for (const auto &state : states) {
        if (state->stateIdentifier() == identifier) {
            found = true;
            continueTransactionAtState(state);
        }
    }
    if (!found)
        ktRaiseProgrammerErrorExceptionWithDescription(
            u"continueTransactionAtStateWithIdentifier called with state identifier not matching current list of transactions"_s);
}

void KTNetworkTransaction::endTransactionWithError(const std::optional<KTNetworkingError> &error)
{
    // Stored before completing, so the delegate can read it in networkTransactionCompleted().
    // Ending without an error clears an earlier one.
    m_transactionError = error;
    continueTransactionAtState(nullptr);
}

void KTNetworkTransaction::cancelTransaction()
{
    // A finished transaction keeps the outcome it finished with: a late cancel is no failure of it.
    if (m_transactionCompleted)
        return;
    endTransactionWithError(KTNetworkingError::userCancelledError());
}
