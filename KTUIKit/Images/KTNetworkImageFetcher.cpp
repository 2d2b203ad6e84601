/*
 * Fetches the bytes behind an image URL and reports them, an excess of size or a failure through
 * one completion. Data URLs and unusable URLs are answered before fetch returns, while http and
 * https URLs become a session task that answers later. All tasks of a fetcher share one
 * RedirectLimit, which counts redirects by task identifier and drops a count when its task
 * completes.
 */
#include "KTNetworkImageFetcher.h"

#include <KTUIKit/Logging.h>

#include <Platform/Network/URLError.h>
#include <Platform/Network/URLSession.h>
#include <Platform/Network/URLSessionDelegate.h>

#include <map>

using namespace Qt::StringLiterals;

KTImageFetcher::~KTImageFetcher() = default;

std::optional<QByteArray> KTImageFetcher::decodeDataURL(const QUrl &url)
{
    if (url.scheme().toLower() != "data"_L1)
        return std::nullopt;
    // Without the scheme, the text up to the first comma is the header and the rest is the
    // payload. A URL without a comma is malformed and gives nothing.
    const QByteArray whole = url.toEncoded(QUrl::RemoveScheme);
    const qsizetype comma = whole.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    const QByteArray header = whole.left(comma).toLower();
    // Percent escapes are undone before any Base64 decoding, since characters such as "+" and "="
    // may arrive as %2B and %3D.
    const QByteArray payload = QByteArray::fromPercentEncoding(whole.mid(comma + 1));
    if (header.endsWith(";base64")) {
        // Decoding stops at the first invalid character instead of skipping it, so damaged data
        // gives nothing rather than altered bytes. As an example, ";base64,SGk=" decodes to "Hi".
        auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return decoded.decoded;
    }
    return payload;
}

// Counts each task's redirects; past the limit it answers none, so the redirect itself becomes the (failed) answer.
// The session's own rules already refuse any scheme but http and https.
class KTNetworkImageFetcher::RedirectLimit final : public platform::URLSessionDelegate
{
public:
    void willPerformHTTPRedirection(platform::URLSession &, const std::shared_ptr<platform::URLSessionDataTask> &task, const platform::HTTPURLResponse &,
        const platform::URLRequest &newRequest, std::function<void(std::optional<platform::URLRequest>)> completion) override
    {
        // A task's count starts at 0 when first looked up, so exactly MaximumRedirects redirects
        // are followed and the next one is refused.
        if (++m_redirects[task->taskIdentifier()] > MaximumRedirects) {
            qCWarning(lcKTUIKit) << "Image fetch stopped after" << MaximumRedirects << "redirects";
            completion(std::nullopt);
            return;
        }
        completion(newRequest);
    }

    void forget(quint64 taskIdentifier) { m_redirects.erase(taskIdentifier); }

private:
    std::map<quint64, int> m_redirects;
};

KTNetworkImageFetcher::KTNetworkImageFetcher(const platform::URLSessionConfiguration &configuration)
    : m_redirectLimit(std::make_shared<RedirectLimit>())
    , m_session(std::make_unique<platform::URLSession>(configuration, m_redirectLimit.get()))
{
}

KTNetworkImageFetcher::~KTNetworkImageFetcher()
{
    // The session was given a plain pointer to the redirect limit, so it has to go first, while
    // that object still exists.
    m_session.reset();
}

void KTNetworkImageFetcher::fetch(const QUrl &url, qint64 byteLimit, Completion completion)
{
    if (url.scheme().toLower() == "data"_L1) {
        // The limit applies to the decoded bytes, and data of exactly byteLimit bytes is still
        // accepted.
        const auto data = decodeDataURL(url);
        if (!data)
            completion(KTImageFetchResult::failed());
        else if (data->size() > byteLimit)
            completion(KTImageFetchResult::tooLarge());
        else
            completion(KTImageFetchResult::ok(*data));
        return;
    }
    const QString scheme = url.scheme().toLower();
    if ((scheme != "http"_L1 && scheme != "https"_L1) || url.host().isEmpty()) {
        completion(KTImageFetchResult::failed());
        return;
    }

    const platform::URLRequest request(url, platform::URLRequestCachePolicy::UseProtocolCachePolicy, IdleTimeoutSeconds);
    // The task's number is known only once it exists; its completion runs later, never inside resume().
    auto identifier = std::make_shared<quint64>(0);
    // Held weakly so that a pending completion does not keep the redirect limit alive; if it is
    // already gone, there is no count left to drop.
    const std::weak_ptr<RedirectLimit> redirectLimit = m_redirectLimit;
    auto task = m_session->dataTask(request,
        [completion = std::move(completion), identifier, redirectLimit](
            std::optional<QByteArray> data, std::optional<platform::HTTPURLResponse> response, std::optional<platform::Error> error) {
            if (const auto limit = redirectLimit.lock())
                limit->forget(*identifier);
            if (error) {
                // This is the error for a response beyond the maximum set on the task below; it is
                // told apart so that the caller learns the image was too large rather than
                // unreachable.
                if (error->code() == static_cast<long>(platform::URLErrorCode::DataLengthExceedsMaximum)) {
                    completion(KTImageFetchResult::tooLarge());
                    return;
                }
                qCDebug(lcKTUIKit) << "Image fetch failed with URL error" << error->code();
                completion(KTImageFetchResult::failed());
                return;
            }
            // An answer without a response gets status 0 and fails, as does the 3xx answer left by
            // a refused redirect.
            const int status = response ? response->statusCode() : 0;
            if (status < 200 || status > 299) {
                completion(KTImageFetchResult::failed());
                return;
            }
            completion(KTImageFetchResult::ok(data.value_or(QByteArray())));
        });
    *identifier = task->taskIdentifier();
    // Set before resume() so that the limit is in force from the first byte received.
    task->setMaximumResponseBytes(byteLimit);
    task->resume();
}
