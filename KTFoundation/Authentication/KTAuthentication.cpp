/*
 * Keeps the sign-in state of a web-service client and hands it to requests, the delegate and the
 * network log. A credential arrives through requestCredential, setCurrentCredential copies its
 * texts into the fields, then the status turns granted and the stored retry handler runs. The
 * texts, credential, request, handler and delegate share one non-recursive mutex, which is
 * released before a delegate, a handler or another locking method is called; the status is atomic
 * and stays outside it. Password and token also go to KTSecretsInUse, with this object as owner,
 * until the destructor withdraws them.
 */
#include "KTAuthentication.h"

#include <KTFoundation/Authentication/KTAuthenticationDelegate.h>
#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTFoundation/HTTP/KTSecretsInUse.h>
#include <KTFoundation/System/KTFoundationBundle.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

using namespace Qt::StringLiterals;

namespace
{
// Tells the two secrets of one owner apart in KTSecretsInUse::set.
enum SecretSlot { Password = 0, PersistenceToken = 1 };
} // namespace

// The number is checked before the cast because the enum has a fixed qint64 base, so a bare cast
// would accept any value. 101 gives reserved101, while 4 reaches the default and gives nothing. A
// new status needs a case here too.
std::optional<KTAuthenticationStatus> ktAuthenticationStatus(qint64 rawValue)
{
    switch (rawValue) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 100:
    case 101:
    case 102:
        return static_cast<KTAuthenticationStatus>(rawValue);
    default:
        return std::nullopt;
    }
}

KTAuthentication::KTAuthentication() = default;

KTAuthentication::~KTAuthentication()
{
    // The owner is identified by its address, which a later object may reuse, so its entries have
    // to go with it.
    KTSecretsInUse::removeOwner(this);
}

std::shared_ptr<KTAuthentication> KTAuthentication::make()
{
    // std::make_shared cannot reach the protected constructor, hence the plain new.
    return std::shared_ptr<KTAuthentication>(new KTAuthentication);
}

std::shared_ptr<KTAuthentication> KTAuthentication::simpleAuthentication(const QString &username, const QString &password)
{
    auto authentication = make();
    authentication->setAuthenticationUsername(username);
    authentication->setAuthenticationPassword(password);
    return authentication;
}

// Callers share this one object, so a setter called through one of them is seen by the others.
std::shared_ptr<KTAuthentication> KTAuthentication::openAuthentication()
{
    // Never destroyed: downloads may still use it while the process ends.
    static const auto *open = [] {
        auto authentication = make();
        // No delegate is set yet, so this change is reported to nobody.
        authentication->setAuthenticationStatus(KTAuthenticationStatus::granted);
        return new std::shared_ptr<KTAuthentication>(std::move(authentication));
    }();
    return *open;
}

// Call with m_mutex held, since it reads both secrets without locking. Both slots are written each
// time, an absent password as an empty text, so clearing the password also overwrites its slot.
void KTAuthentication::updateSecrets()
{
    KTSecretsInUse::set(this, Password, m_password.value_or(QString()));
    KTSecretsInUse::set(this, PersistenceToken, m_persistenceToken);
}

std::shared_ptr<KTAuthenticationDelegate> KTAuthentication::delegate() const
{
    const std::scoped_lock lock(m_mutex);
    // Null when no delegate was set or it has been destroyed; otherwise the result keeps it alive
    // for the caller.
    return m_delegate.lock();
}

void KTAuthentication::setDelegate(const std::weak_ptr<KTAuthenticationDelegate> &delegate)
{
    const std::scoped_lock lock(m_mutex);
    m_delegate = delegate;
}

KTAuthenticationStatus KTAuthentication::authenticationStatus() const
{
    return m_status;
}

void KTAuthentication::setAuthenticationStatus(KTAuthenticationStatus status)
{
    // The exchange reads and writes in one step. Of two threads turning undecided into granted,
    // one gets undecided back and reports; the other gets granted back and returns.
    if (m_status.exchange(status) == status)
        return;
    reportStatusChange();
}

void KTAuthentication::reportStatusChange()
{
    const auto told = delegate();
    if (!told)
        return;
    // Both captures are strong, so the delegate and this object survive the wait for the main
    // queue. The delegate receives the object and not the status, so it reads whichever value
    // holds by then.
    platform::MainQueue::async([told, self = shared_from_this()] { told->authenticationStatusDidChange(self); });
}

std::shared_ptr<KTHTTPRequest> KTAuthentication::currentHTTPRequest() const
{
    const std::scoped_lock lock(m_mutex);
    return m_currentHTTPRequest;
}

void KTAuthentication::setCurrentHTTPRequest(const std::shared_ptr<KTHTTPRequest> &request)
{
    const std::scoped_lock lock(m_mutex);
    m_currentHTTPRequest = request;
}

std::optional<QString> KTAuthentication::authenticationUsername() const
{
    const std::scoped_lock lock(m_mutex);
    return m_username;
}

void KTAuthentication::setAuthenticationUsername(const std::optional<QString> &username)
{
    const std::scoped_lock lock(m_mutex);
    m_username = username;
}

std::optional<QString> KTAuthentication::authenticationPassword() const
{
    const std::scoped_lock lock(m_mutex);
    return m_password;
}

void KTAuthentication::setAuthenticationPassword(const std::optional<QString> &password)
{
    const std::scoped_lock lock(m_mutex);
    m_password = password;
    // Still under the lock, so that two setters racing each other cannot leave a slot that differs
    // from its field.
    updateSecrets();
}

QString KTAuthentication::authenticationPersistenceToken() const
{
    const std::scoped_lock lock(m_mutex);
    return m_persistenceToken;
}

void KTAuthentication::setAuthenticationPersistenceToken(const QString &token)
{
    const std::scoped_lock lock(m_mutex);
    m_persistenceToken = token;
    updateSecrets();
}

// The task holds a strong reference, which keeps the object alive until it has run.
void KTAuthentication::initiateAuthentication()
{
    // The platform's pool, whose hand-over ThreadSanitizer sees: through Qt's own pool it took the task's capture for a
    // race with the main thread that made it.
    platform::WorkerPool::shared().run([self = shared_from_this()](std::stop_token) { self->shortCircuitAuthenticationGranted(); });
}

void KTAuthentication::shortCircuitAuthenticationGranted()
{
    setAuthenticationStatus(KTAuthenticationStatus::granted);
}

bool KTAuthentication::applyAuthentication(KTHTTPRequest &)
{
    return false;
}

bool KTAuthentication::succeeded() const
{
    return authenticationStatus() == KTAuthenticationStatus::granted;
}

QString KTAuthentication::methodName() const
{
    return u"Authentication"_s;
}

QString KTAuthentication::stringForLoggingRequestContent() const
{
    return KTFoundationLocalizedString(u"[Authentication information hidden for security protection]"_s);
}

QString KTAuthentication::stringForLoggingResponseContent() const
{
    // Undecided gets the failure text as well: anything but granted does.
    if (authenticationStatus() == KTAuthenticationStatus::granted)
        return KTFoundationLocalizedString(u"[Authentication information hidden for security protection]"_s);
    return KTFoundationLocalizedString(u"Authentication Failed"_s);
}

std::shared_ptr<KTNetworkLoggingEvent> KTAuthentication::eventForLoggingRequest() const
{
    // The texts come from virtual methods, so a subclass changes the logged entry by overriding
    // those.
    auto event = std::make_shared<KTNetworkLoggingEvent>(KTNetworkLoggingEventPhase::request, stringForLoggingRequestContent(), networkingError());
    // Without a current request the event is still built, just without the endpoint URL.
    if (const auto request = currentHTTPRequest())
        event->addDiagnostic(std::make_shared<KTNetworkEventDiagnostic>(
            KTNetworkLoggingDiagnosticName::rpcEndpointURL, KTFoundationLocalizedString(u"API Endpoint URL"_s), QVariant(request->URL())));
    event->addDiagnostic(std::make_shared<KTNetworkEventDiagnostic>(
        KTNetworkLoggingDiagnosticName::rpcMethodName, KTFoundationLocalizedString(u"Method"_s), QVariant(methodName())));
    return event;
}

std::shared_ptr<KTNetworkLoggingEvent> KTAuthentication::eventForLoggingResponse() const
{
    return std::make_shared<KTNetworkLoggingEvent>(KTNetworkLoggingEventPhase::response, stringForLoggingResponseContent(), networkingError());
}

std::optional<KTNetworkingError> KTAuthentication::networkingError() const
{
    // The local reference keeps the request alive if another thread replaces it between the check
    // and the call.
    const auto request = currentHTTPRequest();
    return request ? request->networkingError() : std::nullopt;
}

std::shared_ptr<KTAuthenticationCredential> KTAuthentication::currentCredential() const
{
    const std::scoped_lock lock(m_mutex);
    return m_currentCredential;
}

void KTAuthentication::setCurrentCredential(const std::shared_ptr<KTAuthenticationCredential> &credential)
{
    const std::scoped_lock lock(m_mutex);
    m_currentCredential = credential;
    // A null credential leaves the fields alone. One of an OAuth kind returns nothing from
    // username() and password(), which empties both.
    if (credential) {
        m_username = credential->username();
        m_password = credential->password();
        updateSecrets();
    }
}

std::function<void()> KTAuthentication::retryHandler() const
{
    const std::scoped_lock lock(m_mutex);
    // Returns a copy, so the caller can run it after the mutex is released.
    return m_retryHandler;
}

void KTAuthentication::setRetryHandler(std::function<void()> handler)
{
    const std::scoped_lock lock(m_mutex);
    m_retryHandler = std::move(handler);
}

void KTAuthentication::requestCredential(
    KTAuthenticationCredential::Kind kind, const std::shared_ptr<KTAuthenticationCredential> &existingCredential, CredentialCompletion completion)
{
    {
        // The inner block ends the lock before delegate(), which takes the same mutex and would
        // deadlock.
        const std::scoped_lock lock(m_mutex);
        m_credentialKindNeeded = kind;
    }
    const auto asked = delegate();
    if (!asked) {
        {
            const std::scoped_lock lock(m_mutex);
            m_credentialKindNeeded.reset();
        }
        // Having nobody to ask counts as a refusal: the status turns denied and the completion
        // hears canceled before this method returns.
        setAuthenticationStatus(KTAuthenticationStatus::denied);
        if (completion)
            completion(nullptr, true);
        return;
    }
    // The handler holds this object weakly, so an open question does not keep it alive. If the
    // object has gone by the time of the answer, the answer is dropped and the completion is not
    // called.
    asked->authenticationCredentialNeeded(
        kind, existingCredential, [weak = weak_from_this(), completion](std::shared_ptr<KTAuthenticationCredential> credential, bool canceled) {
            const auto self = weak.lock();
            if (!self)
                return;
            {
                const std::scoped_lock lock(self->m_mutex);
                self->m_credentialKindNeeded.reset();
            }
            // An answer with neither canceled nor a credential leaves the status as it was and
            // goes straight to the completion.
            if (canceled) {
                self->setAuthenticationStatus(KTAuthenticationStatus::denied);
            } else if (credential) {
                // The credential goes in before the status changes, so that whoever hears of
                // granted, and the retry below, finds the new user name and password.
                self->setCurrentCredential(credential);
                self->setAuthenticationStatus(KTAuthenticationStatus::granted);
                // Runs on each delivered credential, even if the status was already granted, and
                // before the completion.
                if (const auto retry = self->retryHandler())
                    retry();
            }
            if (completion)
                completion(credential, canceled);
        });
}

// This and the OAuth variant only fix the kind; the call is virtual, so an override of
// requestCredential serves both.
void KTAuthentication::requestUsernamePasswordCredential(const std::shared_ptr<KTAuthenticationCredential> &existingCredential, CredentialCompletion completion)
{
    requestCredential(KTAuthenticationCredential::Kind::authenticationKindUsernamePasswordPair, existingCredential, std::move(completion));
}

void KTAuthentication::requestOAuthV2Credential(const std::shared_ptr<KTAuthenticationCredential> &existingCredential, CredentialCompletion completion)
{
    requestCredential(KTAuthenticationCredential::Kind::authenticationKindOAuthV2TokenSet, existingCredential, std::move(completion));
}
