#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <KTFoundation/Authentication/KTAuthenticationCredential.h>
#include <KTFoundation/HTTP/KTNetworkLogging.h>

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class KTAuthenticationDelegate;
class KTHTTPRequest;

/** Whether access is granted. */
enum class KTAuthenticationStatus : qint64 {
    undecided = 0,
    granted = 1,
    denied = 2,
    // Values with no behaviour of their own.
    reserved3 = 3,
    reserved100 = 100,
    reserved101 = 101,
    reserved102 = 102,
};
/** The status of `rawValue`, or nothing for a value no status has. */
KTFOUNDATION_EXPORT std::optional<KTAuthenticationStatus> ktAuthenticationStatus(qint64 rawValue);

/**
 * The sign-in state of one client of a web service: whether access is granted, the user name and password (or a
 * persistence token) to put into requests, and the credential they came from. It does not talk to the network.
 *
 * Held by std::shared_ptr; the delegate is held weakly and hears of status changes on the main thread, later.
 * The status is atomic and the texts and credential sit behind a lock, so a download task may read them while
 * the main thread changes them.
 */
class KTFOUNDATION_EXPORT KTAuthentication : public KTNetworkLogging, public std::enable_shared_from_this<KTAuthentication>
{
public:
    using CredentialCompletion = std::function<void(std::shared_ptr<KTAuthenticationCredential> credential, bool canceled)>;

    static std::shared_ptr<KTAuthentication> make();
    static std::shared_ptr<KTAuthentication> simpleAuthentication(const QString &username, const QString &password);
    /** The process-wide object granted from the start, without credentials. */
    static std::shared_ptr<KTAuthentication> openAuthentication();

    ~KTAuthentication() override;

    virtual std::shared_ptr<KTAuthenticationDelegate> delegate() const;
    virtual void setDelegate(const std::weak_ptr<KTAuthenticationDelegate> &delegate);
    virtual KTAuthenticationStatus authenticationStatus() const;
    /** Stores the status; a change is reported to the delegate on the main thread, a write of the same value not. */
    virtual void setAuthenticationStatus(KTAuthenticationStatus status);
    virtual std::shared_ptr<KTHTTPRequest> currentHTTPRequest() const;
    virtual void setCurrentHTTPRequest(const std::shared_ptr<KTHTTPRequest> &request);
    virtual std::optional<QString> authenticationUsername() const;
    virtual void setAuthenticationUsername(const std::optional<QString> &username);
    virtual std::optional<QString> authenticationPassword() const;
    virtual void setAuthenticationPassword(const std::optional<QString> &password);
    virtual QString authenticationPersistenceToken() const;
    virtual void setAuthenticationPersistenceToken(const QString &token);
    /** Begins obtaining access; the base grants it from a worker task and returns at once. */
    virtual void initiateAuthentication();
    virtual void shortCircuitAuthenticationGranted();
    /** Puts the credentials into `request`; true when it changed it. The base changes nothing. */
    virtual bool applyAuthentication(KTHTTPRequest &request);
    bool succeeded() const override;
    virtual QString methodName() const;
    QString stringForLoggingRequestContent() const override;
    QString stringForLoggingResponseContent() const override;
    std::shared_ptr<KTNetworkLoggingEvent> eventForLoggingRequest() const override;
    std::shared_ptr<KTNetworkLoggingEvent> eventForLoggingResponse() const override;
    std::optional<KTNetworkingError> networkingError() const override;
    virtual std::shared_ptr<KTAuthenticationCredential> currentCredential() const;
    /** Also copies a credential's user name and password into the two fields; none leaves them. */
    virtual void setCurrentCredential(const std::shared_ptr<KTAuthenticationCredential> &credential);
    virtual std::function<void()> retryHandler() const;
    virtual void setRetryHandler(std::function<void()> handler);
    virtual void requestCredential(
        KTAuthenticationCredential::Kind kind, const std::shared_ptr<KTAuthenticationCredential> &existingCredential, CredentialCompletion completion);
    virtual void requestUsernamePasswordCredential(const std::shared_ptr<KTAuthenticationCredential> &existingCredential, CredentialCompletion completion);
    virtual void requestOAuthV2Credential(const std::shared_ptr<KTAuthenticationCredential> &existingCredential, CredentialCompletion completion);

protected:
    KTAuthentication();

private:
    void reportStatusChange();
    void updateSecrets();

    mutable std::mutex m_mutex;
    std::weak_ptr<KTAuthenticationDelegate> m_delegate;
    std::atomic<KTAuthenticationStatus> m_status {KTAuthenticationStatus::undecided};
    std::shared_ptr<KTHTTPRequest> m_currentHTTPRequest;
    std::optional<QString> m_username;
    std::optional<QString> m_password;
    QString m_persistenceToken;
    std::shared_ptr<KTAuthenticationCredential> m_currentCredential;
    std::optional<KTAuthenticationCredential::Kind> m_credentialKindNeeded;
    std::function<void()> m_retryHandler;
};
