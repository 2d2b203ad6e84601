#pragma once

#include <PlatformNetwork/platformnetwork_export.h>

#include <Platform/Network/URLAuthenticationChallenge.h>
#include <Platform/Network/URLRequest.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform
{

class HTTPURLResponse;
class URLSession;
class URLSessionDataTask;

/**
 * What a URL session asks about its tasks. Every call arrives on the main thread, after the call that started the
 * task has returned, and waits until its completion is called (from any thread, once); until then the task's
 * idle time-out keeps running.
 */
class PLATFORMNETWORK_EXPORT URLSessionDelegate
{
public:
    virtual ~URLSessionDelegate();

    /**
     * The server redirected `task` with `response`; `newRequest` is what the session would send next. Answer with
     * that request, another one, or nothing, which makes the redirect response the task's answer.
     * The default answers `newRequest`.
     */
    virtual void willPerformHTTPRedirection(URLSession &session, const std::shared_ptr<URLSessionDataTask> &task, const HTTPURLResponse &response,
        const URLRequest &newRequest, std::function<void(std::optional<URLRequest>)> completion);

    /** The server asked `task` for credentials. The default answers PerformDefaultHandling. */
    virtual void didReceiveChallenge(URLSession &session, const std::shared_ptr<URLSessionDataTask> &task, const URLAuthenticationChallenge &challenge,
        URLAuthenticationChallengeCompletion completion);
};

} // namespace platform
