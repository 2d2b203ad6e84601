#include "KTNetworkImageFetcher.h"

#include <KTUIKit/Logging.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

KTImageFetcher::~KTImageFetcher() = default;

namespace
{
bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == "http"_L1 || scheme == "https"_L1;
}
} // namespace

std::optional<QByteArray> KTImageFetcher::decodeDataURL(const QUrl &url)
{
    if (url.scheme().toLower() != "data"_L1)
        return std::nullopt;
    const QByteArray whole = url.toEncoded(QUrl::RemoveScheme);
    const qsizetype comma = whole.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    const QByteArray header = whole.left(comma).toLower();
    const QByteArray payload = QByteArray::fromPercentEncoding(whole.mid(comma + 1));
    if (header.endsWith(";base64")) {
        auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return decoded.decoded;
    }
    return payload;
}

KTNetworkImageFetcher::KTNetworkImageFetcher(QNetworkAccessManager *manager)
    : m_manager(manager ? manager : new QNetworkAccessManager)
    , m_ownsManager(manager == nullptr)
{
}

KTNetworkImageFetcher::~KTNetworkImageFetcher()
{
    if (m_ownsManager)
        delete m_manager;
}

void KTNetworkImageFetcher::fetch(const QUrl &url, qint64 byteLimit, Completion completion)
{
    if (url.scheme().toLower() == "data"_L1) {
        const auto data = decodeDataURL(url);
        if (!data)
            completion(KTImageFetchResult::failed());
        else if (data->size() > byteLimit)
            completion(KTImageFetchResult::tooLarge());
        else
            completion(KTImageFetchResult::ok(*data));
        return;
    }
    if (!isWebScheme(url) || url.host().isEmpty()) {
        completion(KTImageFetchResult::failed());
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(30'000);
    QNetworkReply *reply = m_manager->get(request);

    struct State
    {
        QByteArray data;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    auto finish = [state, completion, reply](const KTImageFetchResult &result) {
        if (state->done)
            return;
        state->done = true;
        reply->disconnect();
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
        completion(result);
    };

    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, finish](const QUrl &target) {
        if (isWebScheme(target)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        qCWarning(lcKTUIKit) << "Image fetch refused a redirect to scheme" << target.scheme();
        finish(KTImageFetchResult::failed());
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, finish, byteLimit] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > byteLimit)
            finish(KTImageFetchResult::tooLarge());
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, state, finish, byteLimit] {
        if (state->done)
            return;
        const qint64 room = byteLimit - state->data.size();
        state->data += reply->read(std::max<qint64>(room, 0) + 1);
        if (state->data.size() > byteLimit)
            finish(KTImageFetchResult::tooLarge());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, finish, byteLimit] {
        if (state->done)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            finish(KTImageFetchResult::failed());
            return;
        }
        state->data += reply->read(byteLimit - state->data.size() + 1);
        if (state->data.size() > byteLimit)
            finish(KTImageFetchResult::tooLarge());
        else
            finish(KTImageFetchResult::ok(state->data));
    });
}
