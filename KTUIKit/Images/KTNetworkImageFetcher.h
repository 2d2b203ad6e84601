#pragma once

#include <KTUIKit/Images/KTImageFetcher.h>
#include <KTUIKit/ktuikit_export.h>

#include <Platform/Network/URLSessionConfiguration.h>

#include <memory>

namespace platform
{
class URLSession;
}

/**
 * Image fetching over a URL session of its own: http and https only (redirects included), at most five redirects,
 * status 200 to 299, an answer announced or streamed past the byte limit stopped at once, a fetch that receives
 * nothing for 30 seconds ended; data URLs decoded locally. It sends no network-log events.
 *
 * Make, use and destroy it on the main thread. Destroying it cancels its fetches: each completion then runs with a
 * failure, as the session ends them.
 */
class KTUIKIT_EXPORT KTNetworkImageFetcher final : public KTImageFetcher
{
public:
    /** Redirects followed before a fetch fails. */
    static constexpr int MaximumRedirects = 5;
    /** Seconds without a byte arriving before a fetch fails. */
    static constexpr double IdleTimeoutSeconds = 30.0;

    /** Over a session made with `configuration` (tests trust their loopback server's certificates through it). */
    explicit KTNetworkImageFetcher(const platform::URLSessionConfiguration &configuration = platform::URLSessionConfiguration::defaultSessionConfiguration());
    ~KTNetworkImageFetcher() override;

    void fetch(const QUrl &url, qint64 byteLimit, Completion completion) override;

private:
    class RedirectLimit;
    // Declared before the session, which refers to it and so must go first.
    std::shared_ptr<RedirectLimit> m_redirectLimit;
    std::unique_ptr<platform::URLSession> m_session;
};
