#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QByteArray>
#include <QUrl>

#include <functional>

/** What a fetch of an image gave: its bytes, a refusal because it is larger than allowed, or nothing. */
struct KTImageFetchResult
{
    enum class Status { ok, tooLarge, failed };
    Status status = Status::failed;
    QByteArray data;

    static KTImageFetchResult ok(QByteArray data) { return {Status::ok, std::move(data)}; }
    static KTImageFetchResult tooLarge() { return {Status::tooLarge, {}}; }
    static KTImageFetchResult failed() { return {Status::failed, {}}; }
};

/**
 * Fetches the bytes of an image named in content from outside (clue HTML): http and https, or a data URL.
 * Never reads more than the byte limit. Used on the main thread; the completion runs there, once.
 */
class KTUIKIT_EXPORT KTImageFetcher
{
public:
    using Completion = std::function<void(const KTImageFetchResult &result)>;

    virtual ~KTImageFetcher();
    virtual void fetch(const QUrl &url, qint64 byteLimit, Completion completion) = 0;

    /** The bytes of a data URL ("data:[type][;base64],payload"), or none when it is not one or is malformed. */
    static std::optional<QByteArray> decodeDataURL(const QUrl &url);
};
