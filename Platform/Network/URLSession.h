#pragma once

#include <PlatformNetwork/platformnetwork_export.h>

#include <Platform/Network/URLAuthenticationChallenge.h>
#include <Platform/Network/URLSessionConfiguration.h>
#include <Platform/Network/URLSessionDataTask.h>

#include <memory>
#include <optional>

namespace platform
{

class URLSessionDelegate;
class URLSessionPrivate;

/**
 * A URL session: http and https exchanges over one connection manager of its own on the main thread.
 *
 * Create, use and destroy it on the main thread. Only http and https are loaded: any other scheme, in a request
 * or a redirect, ends the task with URLErrorCode::UnsupportedURL without reading anything. Redirects and
 * challenges go to the delegate; certificate errors are never ignored. Cookies go to one jar shared by the
 * process and kept in memory only. Proxies come from the environment (http_proxy, https_proxy, no_proxy), except
 * for loopback addresses, which are always reached directly.
 */
class PLATFORMNETWORK_EXPORT URLSession
{
public:
    /**
     * `delegate` is not owned: it must outlive the session, or the session must be invalidated before the
     * delegate goes. Without one, redirects are followed and challenges get default handling.
     */
    explicit URLSession(
        const URLSessionConfiguration &configuration = URLSessionConfiguration::defaultSessionConfiguration(), URLSessionDelegate *delegate = nullptr);
    /** Cancels every task still running. */
    ~URLSession();
    URLSession(const URLSession &) = delete;
    URLSession &operator=(const URLSession &) = delete;

    const URLSessionConfiguration &configuration() const;
    URLSessionDelegate *delegate() const;

    /** A suspended task for `request` whose completion runs on the main thread. Safe from any thread. */
    std::shared_ptr<URLSessionDataTask> dataTask(const URLRequest &request, URLSessionDataTask::Completion completion);

    /** Cancels every task and refuses new ones (they end as cancelled); the delegate is no longer called. */
    void invalidateAndCancel();

    /** The credential given for `space` with a persistence other than None, kept in memory for the session's life. */
    std::optional<URLCredential> defaultCredential(const URLProtectionSpace &space) const;
    void setDefaultCredential(const URLCredential &credential, const URLProtectionSpace &space);

private:
    friend class URLSessionDataTaskPrivate;
    std::shared_ptr<URLSessionPrivate> d;
};

} // namespace platform
