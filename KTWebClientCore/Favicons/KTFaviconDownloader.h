#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class KTXMLItem;

/**
 * Finds and fetches the small icon of a web page: the page's best icon link, else "favicon.ico" beside the
 * page, else "/favicon.ico" at the site root. The result is the bytes of an image the platform decodes, or
 * nothing; no error reaches the caller.
 *
 * Every fetch is one GET through the shared HTTP session, so only http and https are ever read. The downloader
 * keeps nothing between searches and need not outlive one: the search holds what it needs.
 */
class KTWEBCLIENTCORE_EXPORT KTFaviconDownloader
{
public:
    /** A downloader for the page `targetURL` in canonical form; null when no URL can be made of it. */
    [[nodiscard]] static std::shared_ptr<KTFaviconDownloader> make(const QUrl &targetURL);

    const QUrl &targetURL() const { return m_targetURL; }

    /** The whole search, run on the main thread; the future finishes there, with the bytes or nothing. */
    QFuture<std::optional<QByteArray>> downloadFavicon() const;

    /** The address of the best icon link of a page in hand, resolved against `baseURL`; nothing without one. */
    static std::optional<QUrl> faviconURL(const QString &pageSource, const QUrl &baseURL);
    /** The first image decoded from `data`, within the same bounds as isValidImageData(). */
    static std::optional<QImage> imageFrom(const QByteArray &data);
    /**
     * Whether `data` is an image the platform decodes (ICO, PNG, GIF, JPEG, SVG and Qt's other formats). An image
     * declaring more than 4096 pixels on a side is refused before anything is allocated for it.
     */
    static bool isValidImageData(const QByteArray &data);
    /** The largest size a link's "sizes" attribute lists; (0, 0) when it lists none that reads as WxH. */
    static QSizeF iconSize(const KTXMLItem &link);
    /**
     * `items` in the size order: an item moves before another only when it is larger in both dimensions, so
     * items that are not keep their order.
     */
    static void sortBySize(QList<std::shared_ptr<KTXMLItem>> &items);

private:
    using BytesHandler = std::function<void(std::optional<QByteArray>)>;

    explicit KTFaviconDownloader(QUrl targetURL);

    static void downloadURL(const QUrl &url, BytesHandler handler);
    static void downloadImage(const std::optional<QUrl> &url, BytesHandler handler);
    static void faviconFromLinkedIcon(const QUrl &targetURL, BytesHandler handler);
    static void faviconFromSiteRoot(const QUrl &targetURL, BytesHandler handler);
    static std::optional<QUrl> bestFaviconURL(QList<std::shared_ptr<KTXMLItem>> links);

    QUrl m_targetURL;
};
