// How an exchange of KTHTTPRequest ends: the session's answer mapped onto the request, retries, and the one
// completion per exchange.

#include "KTHTTPRequest.h"

#include <KTFoundation/Preferences/KTPreferenceImport.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Text/TextConverter.h>
#include <Platform/Network/RetryAfter.h>
#include <Platform/Network/URLError.h>

using namespace Qt::StringLiterals;

namespace
{

constexpr double LongestRetryDelay = 60.0;
constexpr double RetryDelayStep = 0.2;
constexpr qsizetype HTTPErrorTextBytes = 200;

bool isTransportDomain(const QString &domain)
{
    return domain == platform::URLErrorDomain || domain == platform::NetworkErrorDomain;
}

/** An answer outside 2xx becomes the request's error, with the start of its body when that is text. */
void setHTTPStatusErrorIfNeeded(KTHTTPRequest &request)
{
    const qint64 code = request.responseStatusCode();
    if (request.networkingError() || (code >= 200 && code <= 299))
        return;
    std::optional<QString> text;
    if (const auto data = request.responseData()) {
        const QByteArray head = data->left(HTTPErrorTextBytes);
        if (platform::TextConverter::isValidUTF8(head))
            text = QString::fromUtf8(head);
    }
    request.setNetworkingError(KTNetworkingError::httpErrorWithStatusCode(long(code), text));
}

} // namespace

void KTHTTPRequest::dataTaskCompleted(const std::shared_ptr<platform::URLSessionDataTask> &, std::optional<QByteArray> data,
    std::optional<platform::HTTPURLResponse> response, std::optional<platform::Error> error)
{
    if (error) {
        const bool transport = isTransportDomain(error->domain());
        if (transport && error->code() == static_cast<long>(platform::URLErrorCode::TimedOut)) {
            setNetworkingError(
                KTNetworkingError::networkingErrorWithCode(KTNetworkingErrorCodeTimedOut, {{KTNetworkingErrorTimeoutDurationKey, timeoutInterval()}}));
            setStatus(KTHTTPRequestStatus::timedOut);
        } else if (transport && error->code() == static_cast<long>(platform::URLErrorCode::Cancelled)) {
            setNetworkingError(KTNetworkingError::userCancelledError());
            setStatus(KTHTTPRequestStatus::canceled);
        } else {
            setNetworkingError(KTNetworkingError::networkingErrorWithSessionDataTaskError(*error));
            setStatus(KTHTTPRequestStatus::failed);
        }
    } else {
        setHttpResponseReceived(true);
        if (response) {
            setResponseStatusCode(response->statusCode());
            QMap<QString, QString> headers;
            for (const auto &[name, value] : response->allHeaderFields())
                headers.insert(name, value);
            setResponseHeaders(headers);
        }
        setResponseData(data);
        setStatus(KTHTTPRequestStatus::finished);
    }
    didFinishReading();
}

bool KTHTTPRequest::httpMethodIsIdempotent() const
{
    static const QStringList idempotent {u"GET"_s, u"HEAD"_s, u"PUT"_s, u"DELETE"_s, u"OPTIONS"_s, u"TRACE"_s};
    return idempotent.contains(httpMethod().toUpper());
}

qint64 KTHTTPRequest::maximumRequestCount() const
{
    return integerForKey(platform::UserDefaults::standard(), u"KTNetworkingMaximumRequestRetryCount"_s, 20);
}

void KTHTTPRequest::didFinishReading()
{
    const auto self = shared_from_this();
    std::optional<double> delay;
    if (m_retryCount < maximumRequestCount() && !canceled()) {
        const double stepped = double(m_retryCount) * RetryDelayStep;
        const auto error = networkingError();
        if (responseStatusCode() == 429) {
            const auto header = stringForResponseHeaderNamed(u"Retry-After"_s);
            const auto asked = header && !header->isEmpty() ? timeIntervalFromRetryAfterHeader(*header) : std::nullopt;
            delay = asked && *asked >= 0 ? *asked : stepped;
        } else if (responseStatusCode() == 408) {
            delay = stepped;
        } else if (error && isTransportDomain(error->domain()) && error->code() == static_cast<long>(platform::URLErrorCode::NetworkConnectionLost)
            && httpMethodIsIdempotent()) {
            // A lost connection may have lost the answer of a server that acted: only a request that can be sent
            // twice without harm is sent again. 429 and 408 say the server did not act, so they retry every method.
            delay = stepped;
        }
    }

    const bool retries = delay && *delay <= LongestRetryDelay;
    // The log reads the attempt's outcome when it is told, so that outcome is whole first: a last attempt has
    // finished reading (a call's own error, made from the answer, needs that), and an answer outside 2xx that no
    // other error explains is the request's error. A retry clears both again before the next attempt.
    if (!retries)
        setFinishedReading(true);
    setHTTPStatusErrorIfNeeded(*this);
    ktPostNetworkLoggingNotification(KTNetworkResponseReceivedNotification, self);

    if (retries) {
        // The pending retry holds the request: its task lets go of it below, and a caller may hold it only weakly
        // (from inside its own completion handler, say), yet the handler must still run once.
        platform::MainQueue::asyncAfter(*delay, [self] { self->restartRequest(); });
    } else {
        callCompletionHandler();
    }
    setSessionDataTask(nullptr);
}

void KTHTTPRequest::restartRequest()
{
    // The outcome is cleared and counted on the main thread, where every other field of the request lives.
    platform::MainQueue::async([self = shared_from_this()] {
        self->setResponseData(QByteArray());
        self->setFinishedReading(false);
        self->setNetworkingError(std::nullopt);
        self->sendRequestWithCompletionHandler(self->m_completionHandler);
        ++self->m_retryCount;
    });
}

void KTHTTPRequest::callCompletionHandler()
{
    platform::MainQueue::async([self = shared_from_this(), handler = m_completionHandler] {
        if (handler)
            handler();
    });
}

std::optional<double> KTHTTPRequest::timeIntervalFromRetryAfterHeader(const QString &value)
{
    return platform::retryAfterInterval(value, platform::Clock::current()->now());
}
