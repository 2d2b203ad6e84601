#pragma once

#include <KTUIKit/Images/KTImageFetcher.h>
#include <KTUIKit/ktuikit_export.h>

#include <QPointer>

class QNetworkAccessManager;

/**
 * Image fetching over Qt's network access: http and https only, redirects only to http(s), status 200 to 299,
 * a response announced or streamed past the byte limit aborted at once; data URLs decoded locally.
 */
class KTUIKIT_EXPORT KTNetworkImageFetcher final : public KTImageFetcher
{
public:
    /** Over \a manager (not owned) or, with none, a manager of its own. */
    explicit KTNetworkImageFetcher(QNetworkAccessManager *manager = nullptr);
    ~KTNetworkImageFetcher() override;

    void fetch(const QUrl &url, qint64 byteLimit, Completion completion) override;

private:
    QNetworkAccessManager *m_manager = nullptr;
    bool m_ownsManager = false;
};
