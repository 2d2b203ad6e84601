#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Network/URLSession.h>
#include <Platform/Network/URLSessionDelegate.h>

#include <QUrl>

#include <memory>
#include <optional>

class KTHTTPSessionManager;

/** What a session manager asks the object that answers a task's challenges. */
class KTFOUNDATION_EXPORT KTHTTPSessionDelegate
{
public:
    virtual ~KTHTTPSessionDelegate();
    virtual void sessionManagerDidReceiveChallenge(KTHTTPSessionManager &manager, const std::shared_ptr<platform::URLSessionDataTask> &task,
        const platform::URLAuthenticationChallenge &challenge, platform::URLAuthenticationChallengeCompletion completion)
        = 0;
};

/**
 * The owner of the URL session every HTTP request goes through, and that session's delegate: it filters
 * challenges, keeps a POST or PUT across a redirect that only normalises the address, and routes each task's
 * redirect and challenge to the request that started the task.
 *
 * Made and used on the main thread. The shared manager of KTHTTPRequest lives for the process.
 */
class KTFOUNDATION_EXPORT KTHTTPSessionManager : public platform::URLSessionDelegate
{
public:
    /** A manager with its session made from `configuration` (the platform's default when absent). */
    explicit KTHTTPSessionManager(
        const std::optional<platform::URLSessionConfiguration> &configuration = std::nullopt, std::weak_ptr<KTHTTPSessionDelegate> delegate = {});
    ~KTHTTPSessionManager() override;

    /** Whether redirects of tasks started without a request of their own are followed; true unless set. */
    bool followsRedirects() const { return m_followsRedirects; }
    void setFollowsRedirects(bool follows) { m_followsRedirects = follows; }

    /** Answers challenges of tasks that no request registered; the request that bound last sets itself here. */
    std::shared_ptr<KTHTTPSessionDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<KTHTTPSessionDelegate> delegate) { m_delegate = std::move(delegate); }

    platform::URLSession &session() { return *m_session; }

    /** Cancels every task of the session and refuses new ones. */
    void invalidateSession();

    /**
     * Ties `task` to the object that started it: its challenges go to `owner`, and its redirects follow
     * `followsRedirects` as it was when the task started, whatever other requests set meanwhile.
     */
    void registerTask(const std::shared_ptr<platform::URLSessionDataTask> &task, std::weak_ptr<KTHTTPSessionDelegate> owner, bool followsRedirects);

    /** True when two URLs differ only in ways that keep the method: a leading "www.", an explicit usual port, letter case of scheme and host. */
    static bool redirectionConsideredTrivial(const QUrl &baseURL, const QUrl &url);
    /** The URL's port, else 443 for https, 80 for http, -1 for any other scheme. */
    static int effectivePortForURL(const QUrl &url);
    static QString hostWithoutLeadingWWW(const QString &host);

    void willPerformHTTPRedirection(platform::URLSession &session, const std::shared_ptr<platform::URLSessionDataTask> &task,
        const platform::HTTPURLResponse &response, const platform::URLRequest &newRequest,
        std::function<void(std::optional<platform::URLRequest>)> completion) override;
    void didReceiveChallenge(platform::URLSession &session, const std::shared_ptr<platform::URLSessionDataTask> &task,
        const platform::URLAuthenticationChallenge &challenge, platform::URLAuthenticationChallengeCompletion completion) override;

private:
    struct Registration
    {
        std::weak_ptr<platform::URLSessionDataTask> task;
        std::weak_ptr<KTHTTPSessionDelegate> owner;
        bool followsRedirects = true;
    };
    const Registration *registrationFor(const std::shared_ptr<platform::URLSessionDataTask> &task);

    bool m_followsRedirects = true;
    std::weak_ptr<KTHTTPSessionDelegate> m_delegate;
    std::unique_ptr<platform::URLSession> m_session;
    std::vector<Registration> m_registrations;
};
