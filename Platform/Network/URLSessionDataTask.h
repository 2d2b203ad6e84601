#pragma once

#include <PlatformNetwork/platformnetwork_export.h>

#include <Platform/Core/Errors/Error.h>
#include <Platform/Network/HTTPURLResponse.h>
#include <Platform/Network/URLRequest.h>

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

namespace platform
{

class URLSessionDataTaskPrivate;

/**
 * One exchange of a URL session: the request, the redirects and challenges it goes through, and one call of its
 * completion with the body, the final answer or an error.
 *
 * Made by URLSession::dataTask() and started with resume(). The session keeps a started task alive until its
 * completion has run, on the main thread, never inside resume() or cancel(). HTTP statuses, 4xx and 5xx included,
 * are answers, not errors; errors are those of URLErrorDomain.
 */
class PLATFORMNETWORK_EXPORT URLSessionDataTask : public std::enable_shared_from_this<URLSessionDataTask>
{
public:
    /** Called once: the body (possibly empty) and the answer, or an error and nothing else. */
    using Completion = std::function<void(std::optional<QByteArray> data, std::optional<HTTPURLResponse> response, std::optional<Error> error)>;

    enum class State {
        Running = 0,
        Suspended = 1,
        Canceling = 2,
        Completed = 3,
    };

    ~URLSessionDataTask();
    URLSessionDataTask(const URLSessionDataTask &) = delete;
    URLSessionDataTask &operator=(const URLSessionDataTask &) = delete;

    /** A number unique among the tasks of its session. */
    quint64 taskIdentifier() const;
    /** The request the task was made with. */
    const URLRequest &originalRequest() const;
    /** The request being sent now (after redirects). Main thread only. */
    URLRequest currentRequest() const;
    /** The last answer received (a redirect or challenge included), if any. Main thread only. */
    std::optional<HTTPURLResponse> response() const;
    /** Safe from any thread. */
    State state() const;

    /**
     * The largest body this task accepts; the smaller of this and the session's bound applies. Set before resume().
     */
    void setMaximumResponseBytes(qint64 bytes);

    /** Starts the task on the main thread's next turn. Safe from any thread; a second call does nothing. */
    void resume();
    /** Ends the task with URLErrorCode::Cancelled unless it already ended. Safe from any thread. */
    void cancel();

private:
    friend class URLSession;
    friend class URLSessionDataTaskPrivate;
    URLSessionDataTask();

    std::unique_ptr<URLSessionDataTaskPrivate> d;
};

} // namespace platform
