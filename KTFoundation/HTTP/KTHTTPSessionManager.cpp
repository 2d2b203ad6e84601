/*
 * Creates the URL session and answers its two delegate questions: whether and how to follow a
 * redirect, and who handles a challenge. Each registered task has an entry with its owner and
 * redirect choice, and both callbacks look the task up there before using the manager's own
 * settings. Entries hold weak pointers, so they keep neither tasks nor owners alive. The session
 * waits on a completion for each question, so every path has to call it once or hand it on.
 */
#include "KTHTTPSessionManager.h"

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Network/HTTPURLResponse.h>
#include <Platform/Network/URLOrigin.h>

using namespace Qt::StringLiterals;

// Defined out of line so that the exported interface has its virtual table in this library.
KTHTTPSessionDelegate::~KTHTTPSessionDelegate() = default;

KTHTTPSessionManager::KTHTTPSessionManager(const std::optional<platform::URLSessionConfiguration> &configuration, std::weak_ptr<KTHTTPSessionDelegate> delegate)
    : m_delegate(std::move(delegate))
{
    // "KTUseNewHTTPSystem" chooses between two loading systems where a platform has two; Qt has one, so the key is
    // read by nobody here.
    platform::URLSessionConfiguration used = configuration.value_or(platform::URLSessionConfiguration::defaultSessionConfiguration());
    // Set after the configuration is copied, so it overrides the cache policy a caller passed in
    // and leaves the caller's own object unchanged.
    used.setRequestCachePolicy(platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    m_session = std::make_unique<platform::URLSession>(used, this);
}

KTHTTPSessionManager::~KTHTTPSessionManager()
{
    // Cancelling here, in the destructor's body, happens while the delegate and registrations
    // still exist; m_registrations is declared after m_session and so would be destroyed before
    // it.
    m_session->invalidateAndCancel();
}

void KTHTTPSessionManager::invalidateSession()
{
    m_session->invalidateAndCancel();
}

void KTHTTPSessionManager::registerTask(
    const std::shared_ptr<platform::URLSessionDataTask> &task, std::weak_ptr<KTHTTPSessionDelegate> owner, bool followsRedirects)
{
    // Finished and vanished tasks are dropped at each registration, which keeps the list from
    // growing over the life of the manager.
    std::erase_if(m_registrations, [](const Registration &registration) {
        const auto task = registration.task.lock();
        return !task || task->state() == platform::URLSessionDataTask::State::Completed;
    });
    m_registrations.push_back(Registration {task, std::move(owner), followsRedirects});
}

// The pointer refers into the vector, so it is good until the next registerTask(), which may erase
// or move entries. The task must not be null, since an expired entry locks to null and would match
// it.
const KTHTTPSessionManager::Registration *KTHTTPSessionManager::registrationFor(const std::shared_ptr<platform::URLSessionDataTask> &task)
{
    for (const Registration &registration : m_registrations) {
        if (registration.task.lock() == task)
            return &registration;
    }
    return nullptr;
}

int KTHTTPSessionManager::effectivePortForURL(const QUrl &url)
{
    return platform::effectivePort(url);
}

QString KTHTTPSessionManager::hostWithoutLeadingWWW(const QString &host)
{
    return host.startsWith(u"www."_s) ? host.mid(4) : host;
}

bool KTHTTPSessionManager::redirectionConsideredTrivial(const QUrl &baseURL, const QUrl &url)
{
    return baseURL.path() == url.path() && baseURL.scheme().compare(url.scheme(), Qt::CaseInsensitive) == 0
        && effectivePortForURL(baseURL) == effectivePortForURL(url)
        && hostWithoutLeadingWWW(baseURL.host().toLower()) == hostWithoutLeadingWWW(url.host().toLower());
}

void KTHTTPSessionManager::willPerformHTTPRedirection(platform::URLSession &, const std::shared_ptr<platform::URLSessionDataTask> &task,
    const platform::HTTPURLResponse &, const platform::URLRequest &newRequest, std::function<void(std::optional<platform::URLRequest>)> completion)
{
    if (!completion)
        return;
    const Registration *registration = registrationFor(task);
    const bool follows = registration ? registration->followsRedirects : m_followsRedirects;
    // Passing nullopt to the completion declines the redirect.
    std::optional<platform::URLRequest> next = follows ? std::optional(newRequest) : std::nullopt;
    const platform::URLRequest &first = task->originalRequest();
    const QString firstMethod = first.httpMethod();
    if ((firstMethod == u"POST"_s || firstMethod == u"PUT"_s) && newRequest.httpMethod() != firstMethod && next && !next->url().isEmpty()
        && redirectionConsideredTrivial(first.url(), next->url())) {
        // Copying the original request brings back its method, headers and body together; the
        // address is all that changes.
        platform::URLRequest kept = first;
        kept.setUrl(next->url());
        next = kept;
    }
    completion(std::move(next));
}

void KTHTTPSessionManager::didReceiveChallenge(platform::URLSession &, const std::shared_ptr<platform::URLSessionDataTask> &task,
    const platform::URLAuthenticationChallenge &challenge, platform::URLAuthenticationChallengeCompletion completion)
{
    const QString &method = challenge.protectionSpace.authenticationMethod;
    // Other methods, such as server trust or client certificates, get the platform's own handling
    // and never reach an owner.
    if (method != platform::URLAuthenticationMethodDefault && method != platform::URLAuthenticationMethodHTTPBasic) {
        completion(platform::URLSessionAuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
        return;
    }
    // Counts 0 to 4 are passed on, so credentials can be tried five times before the protection
    // space is rejected.
    if (challenge.previousFailureCount > 4) {
        completion(platform::URLSessionAuthChallengeDisposition::RejectProtectionSpace, std::nullopt);
        return;
    }
    // The request that started the task answers it; only a task no request registered goes to the delegate.
    std::shared_ptr<KTHTTPSessionDelegate> answering;
    if (const Registration *registration = registrationFor(task))
        answering = registration->owner.lock();
    else
        answering = m_delegate.lock();
    // Also reached when a registered owner has been destroyed: its challenge is not passed to the
    // manager's delegate instead.
    if (!answering) {
        completion(platform::URLSessionAuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
        return;
    }
    // The local shared pointer keeps the owner alive during the call. The completion moves to it,
    // so from here the owner must call it.
    answering->sessionManagerDidReceiveChallenge(*this, task, challenge, std::move(completion));
}
