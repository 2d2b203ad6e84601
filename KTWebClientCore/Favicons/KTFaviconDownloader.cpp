/*
 * Finds a site's icon by trying three places in turn: the icon links of the page, favicon.ico
 * beside the page and favicon.ico at the site's root. Each step reports bytes or nothing to a
 * handler, and downloadFavicon() starts the next step from the handler of the one before. Bytes
 * count only when they decode as an image, so an error page served in place of an icon moves the
 * search on. The steps capture the target URL by value and not the downloader, so the search does
 * not depend on that object staying alive.
 */
#include "KTFaviconDownloader.h"

#include <KTWebClientCore/HTML/KTHTMLDocument.h>
#include <KTWebClientCore/XML/KTXMLItem.h>

#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTFoundation/Strings/KTURLStringUtilities.h>

#include <Platform/Core/Text/Regex.h>
#include <Platform/Core/Text/TextConverter.h>

#include <QBuffer>
#include <QImageReader>
#include <QPromise>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace
{

// An icon is small; a file declaring more is refused from its header, before any pixel is allocated.
constexpr int LargestIconSide = 4096;
// Up to this many items are sorted by insertion alone; longer lists are cut into runs of this
// length and merged.
constexpr qsizetype InsertionSortLimit = 63;

// Larger means larger in both dimensions, so 16x48 and 32x32 are unordered and neither passes the
// other. Being unordered does not carry over: 10x40 is unordered with both 30x30 and 20x20, yet
// 30x30 is larger than 20x20. std::sort() requires that it does, so this test must not be handed
// to it.
bool isLarger(const QSizeF &a, const QSizeF &b)
{
    return a.width() > b.width() && a.height() > b.height();
}

bool looksLikeSVG(const QByteArray &data)
{
    // Qt's SVG reader also accepts an HTML page that merely holds an inline <svg>: a not-found page is no icon.
    const QString head = QString::fromUtf8(data.left(1024)).trimmed().toLower();
    // An XML declaration alone proves little, since an XHTML page may start with one too; "<svg"
    // must then also occur within the same 1024 bytes.
    return head.startsWith(u"<svg"_s) || ((head.startsWith(u"<?xml"_s) || head.startsWith(u"<!doctype svg"_s)) && head.contains(u"<svg"_s));
}

std::optional<QImage> readFirstImage(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return std::nullopt;
    const QByteArray format = reader.format().toLower();
    if ((format == "svg" || format == "svgz") && !looksLikeSVG(data))
        return std::nullopt;
    const QSize declared = reader.size();
    // Each side is tested by itself: 4096x4096 passes, 4097x16 does not.
    if (declared.isValid() && (declared.width() > LargestIconSide || declared.height() > LargestIconSide))
        return std::nullopt;
    QImage image;
    // canRead() judges mainly by the start of the data, so a truncated or damaged file shows
    // itself only in this full decode.
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

// Reads one token of a "sizes" attribute: "32x32" and "32X32" give 32 by 32. "any" has one part
// and "axb" no numbers, so both give nothing.
std::optional<QSizeF> parsedSize(const QString &piece)
{
    static const QRegularExpression separators(u"[xX]"_s);
    const QStringList parts = piece.split(separators, Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    bool widthOK = false;
    bool heightOK = false;
    const qlonglong width = parts.at(0).toLongLong(&widthOK);
    const qlonglong height = parts.at(1).toLongLong(&heightOK);
    if (!widthOK || !heightOK)
        return std::nullopt;
    return QSizeF(double(width), double(height));
}

template<typename T>
void insertionSortBySize(QList<T> &items, qsizetype from, qsizetype to, const std::function<QSizeF(const T &)> &sizeOf)
{
    for (qsizetype i = from + 1; i < to; ++i) {
        // Sorts largest first by moving an item forward until its neighbour is not smaller in both
        // dimensions. 16, 48, 32 (as squares) becomes 48, 16, 32 and then 48, 32, 16.
        for (qsizetype j = i; j > from && isLarger(sizeOf(items[j]), sizeOf(items[j - 1])); --j)
            items.swapItemsAt(j, j - 1);
    }
}

template<typename T>
void sortBySizeOrder(QList<T> &items, const std::function<QSizeF(const T &)> &sizeOf)
{
    const qsizetype count = items.size();
    if (count <= InsertionSortLimit) {
        insertionSortBySize(items, 0, count, sizeOf);
        return;
    }
    // Ordered runs of the insertion sort's length, merged pairwise with the same test: an element of the right
    // run goes first only when it is larger in both dimensions, which keeps the sort stable.
    for (qsizetype start = 0; start < count; start += InsertionSortLimit)
        insertionSortBySize(items, start, std::min(start + InsertionSortLimit, count), sizeOf);
    // The run length doubles with each pass. 150 items start as runs of 63, 63 and 24; the first
    // pass merges the first two into 126 and copies the third, the second merges 126 with 24, and
    // at width 252 the loop ends.
    for (qsizetype width = InsertionSortLimit; width < count; width *= 2) {
        QList<T> merged;
        merged.reserve(count);
        for (qsizetype left = 0; left < count; left += 2 * width) {
            // Both ends are clamped to the count, so a last run without a partner gets an empty
            // right half and is copied as it stands.
            const qsizetype middle = std::min(left + width, count);
            const qsizetype right = std::min(left + 2 * width, count);
            qsizetype i = left;
            qsizetype j = middle;
            while (i < middle && j < right)
                merged.append(isLarger(sizeOf(items[j]), sizeOf(items[i])) ? items[j++] : items[i++]);
            while (i < middle)
                merged.append(items[i++]);
            while (j < right)
                merged.append(items[j++]);
        }
        items = std::move(merged);
    }
}

} // namespace

KTFaviconDownloader::KTFaviconDownloader(QUrl targetURL)
    : m_targetURL(std::move(targetURL))
{
}

// Gives null when the canonical form of the address is not a valid URL, so callers must check the
// result before starting a download.
std::shared_ptr<KTFaviconDownloader> KTFaviconDownloader::make(const QUrl &targetURL)
{
    const QString canonical = ktCanonicalURLString(QString::fromUtf8(targetURL.toEncoded()));
    const auto url = ktURLWithUnicodeString(canonical);
    if (!url || !url->isValid())
        return nullptr;
    return std::shared_ptr<KTFaviconDownloader>(new KTFaviconDownloader(*url));
}

bool KTFaviconDownloader::isValidImageData(const QByteArray &data)
{
    return readFirstImage(data).has_value();
}

std::optional<QImage> KTFaviconDownloader::imageFrom(const QByteArray &data)
{
    return readFirstImage(data);
}

QSizeF KTFaviconDownloader::iconSize(const KTXMLItem &link)
{
    const auto sizes = link.attributeValueForKey(u"sizes"_s);
    // A missing attribute and one without a readable size both count as 0x0, which ranks behind
    // links that declare a real size.
    if (!sizes)
        return QSizeF(0, 0);
    QList<QSizeF> counted;
    static const QRegularExpression whitespace(u"\\s"_s);
    for (const QString &piece : sizes->split(whitespace)) {
        if (const auto size = parsedSize(piece))
            counted.append(*size);
    }
    // The front item stands for the link: "16x16 48x48" gives 48x48.
    sortBySizeOrder<QSizeF>(counted, [](const QSizeF &size) { return size; });
    return counted.isEmpty() ? QSizeF(0, 0) : counted.first();
}

void KTFaviconDownloader::sortBySize(QList<std::shared_ptr<KTXMLItem>> &items)
{
    // Each link's size is read once, not at every comparison.
    QList<std::pair<QSizeF, std::shared_ptr<KTXMLItem>>> sized;
    sized.reserve(items.size());
    for (const auto &item : std::as_const(items))
        sized.append({iconSize(*item), item});
    sortBySizeOrder<std::pair<QSizeF, std::shared_ptr<KTXMLItem>>>(sized, [](const auto &entry) { return entry.first; });
    items.clear();
    for (const auto &entry : std::as_const(sized))
        items.append(entry.second);
}

// The list is taken by value because it is sorted here; the caller's order stays. A link without a
// usable href is passed over, so a smaller icon can still be chosen.
std::optional<QUrl> KTFaviconDownloader::bestFaviconURL(QList<std::shared_ptr<KTXMLItem>> links)
{
    sortBySize(links);
    for (const auto &link : std::as_const(links)) {
        const auto href = link->attributeURLStringValue(u"href"_s);
        if (!href)
            continue;
        const QUrl url(*href);
        if (url.isValid() && !url.isEmpty())
            return url;
    }
    return std::nullopt;
}

std::optional<QUrl> KTFaviconDownloader::faviconURL(const QString &pageSource, const QUrl &baseURL)
{
    // A cheap look for a quoted "icon" or "shortcut icon" first: most pages are not parsed at all.
    static const auto precheck = platform::Regex::make(u"(['\"])(shortcut )?icon\\1"_s, platform::Regex::Option::CaseInsensitive);
    // The backreference asks for the same quote on both sides, directly around the word: "Shortcut
    // Icon" in quotes passes, "apple-touch-icon" does not. A match may come from anywhere in the
    // page, so the XPath query below still decides.
    if (!precheck || !precheck->firstMatch(pageSource))
        return std::nullopt;
    const auto document = KTHTMLDocument::makeWithHTMLString(pageSource, QString::fromUtf8(baseURL.toEncoded()));
    if (!document)
        return std::nullopt;
    // XPath 1.0 has no lower-case function, so translate() maps the letters one by one to compare
    // without regard to case.
    const auto links = document->xmlItemsForXPath(
        u"//link[translate(@rel, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') = 'icon' or translate(@rel, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') = 'shortcut icon']"_s);
    return bestFaviconURL(links);
}

void KTFaviconDownloader::downloadURL(const QUrl &url, BytesHandler handler)
{
    const auto request = KTHTTPRequest::requestWithURL(url);
    // The request keeps itself alive while in flight; the body is read whatever the outcome.
    const std::weak_ptr<KTHTTPRequest> weak = request;
    // The handler holds the request weakly: a strong pointer inside the request's own handler
    // could keep the two alive through each other.
    request->sendRequestWithCompletionHandler([weak, handler = std::move(handler)] {
        const auto strong = weak.lock();
        handler(strong ? strong->responseData() : std::nullopt);
    });
}

void KTFaviconDownloader::downloadImage(const std::optional<QUrl> &url, BytesHandler handler)
{
    // Without a URL the handler runs at once, before this function returns; callers must be ready
    // for that.
    if (!url) {
        handler(std::nullopt);
        return;
    }
    downloadURL(*url, [handler = std::move(handler)](std::optional<QByteArray> bytes) { handler(bytes && isValidImageData(*bytes) ? bytes : std::nullopt); });
}

void KTFaviconDownloader::faviconFromLinkedIcon(const QUrl &targetURL, BytesHandler handler)
{
    downloadURL(targetURL, [targetURL, handler = std::move(handler)](std::optional<QByteArray> page) {
        // A failed download and a page that is not UTF-8 end this step with nothing, which sends
        // downloadFavicon() on to the next place.
        if (!page || !platform::TextConverter::isValidUTF8(*page)) {
            handler(std::nullopt);
            return;
        }
        const auto link = faviconURL(QString::fromUtf8(*page), targetURL);
        if (!link) {
            handler(std::nullopt);
            return;
        }
        downloadImage(*link, handler);
    });
}

void KTFaviconDownloader::faviconFromSiteRoot(const QUrl &targetURL, BytesHandler handler)
{
    const QUrl beside = targetURL.resolved(QUrl(u"favicon.ico"_s));
    const QUrl root = targetURL.resolved(QUrl(u"/favicon.ico"_s));
    // For a page at /a/b.html the two candidates are /a/favicon.ico and /favicon.ico, and the root
    // is worth a request. For /index.html both are /favicon.ico, which downloadFavicon() has
    // already tried, so the step ends without asking again.
    if (!root.isValid() || root.toEncoded() == beside.toEncoded()) {
        handler(std::nullopt);
        return;
    }
    downloadImage(root, std::move(handler));
}

QFuture<std::optional<QByteArray>> KTFaviconDownloader::downloadFavicon() const
{
    // QPromise can be moved but not copied, while finish is copied into the handler of each step;
    // the shared pointer lets all copies complete the same promise and keeps it alive until the
    // last handler is gone.
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    QFuture<std::optional<QByteArray>> future = promise->future();
    promise->start();
    const auto finish = [promise](std::optional<QByteArray> bytes) {
        // When all three places fail, the future still finishes, with one result that holds no
        // bytes. Each path through the chain calls finish once and starts no further step after
        // it.
        promise->addResult(std::move(bytes));
        promise->finish();
    };
    const QUrl target = m_targetURL;
    faviconFromLinkedIcon(target, [target, finish](std::optional<QByteArray> linked) {
        if (linked) {
            finish(std::move(linked));
            return;
        }
        // Resolved against the page's address, so the last path segment is replaced: /a/b.html
        // leads to /a/favicon.ico.
        downloadImage(target.resolved(QUrl(u"favicon.ico"_s)), [target, finish](std::optional<QByteArray> beside) {
            if (beside) {
                finish(std::move(beside));
                return;
            }
            faviconFromSiteRoot(target, finish);
        });
    });
    return future;
}
