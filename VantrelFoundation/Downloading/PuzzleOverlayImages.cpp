// Fetching the start and solve images a puzzle names.

#include <VantrelFoundation/Downloading/PuzzleDownloader.h>

#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <KTFoundation/HTTP/KTHTTPRequest.h>

#include <KTUIKit/Images/KTImageFetcher.h>

#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

using OverlayType = CrosswordPuzzle::OverlayImageType;

struct OverlayMerge
{
    std::shared_ptr<CrosswordPuzzle> puzzle;
    std::map<OverlayType, QByteArray> images;
    int pending = 0;
    std::function<void()> completion;

    void finishOne()
    {
        if (--pending > 0)
            return;
        // One assignment at the end: whatever changed the images meanwhile is replaced.
        puzzle->setOverlayImageData(images);
        if (completion)
            completion();
    }
};

} // namespace

void PuzzleDownloader::downloadOverlayImages(const std::shared_ptr<CrosswordPuzzle> &puzzle, std::function<void()> completion)
{
    const auto &addresses = puzzle->overlayImageURLStrings();
    if (!addresses) {
        if (completion)
            completion();
        return;
    }
    auto merge = std::make_shared<OverlayMerge>();
    merge->puzzle = puzzle;
    merge->images = puzzle->overlayImageData().value_or(std::map<OverlayType, QByteArray>());
    merge->completion = std::move(completion);

    // The addresses come from a puzzle file: only the web is asked, so a file cannot have a local file or a
    // resource read into it (and then filed and synced); data: addresses carry their bytes with them.
    std::vector<std::pair<OverlayType, QUrl>> fetches;
    for (const auto &[type, text] : *addresses) {
        const QUrl url(text, QUrl::StrictMode);
        if (text.isEmpty() || !url.isValid())
            continue;
        const QString scheme = url.scheme().toLower();
        if (scheme == u"data"_s) {
            if (const std::optional<QByteArray> bytes = KTImageFetcher::decodeDataURL(url); bytes && !bytes->isEmpty())
                merge->images[type] = *bytes;
            continue;
        }
        if (scheme != u"http"_s && scheme != u"https"_s) {
            qCInfo(lcVantrelFoundation).noquote() << u"Skipping an overlay image whose address is not on the web (scheme \""_s + scheme + u"\")"_s;
            continue;
        }
        fetches.emplace_back(type, url);
    }

    // Counts one more than the fetches until all are sent, so an answer cannot finish the merge early.
    merge->pending = int(fetches.size()) + 1;
    for (const auto &[type, url] : fetches) {
        const auto request = KTHTTPRequest::requestWithURL(url);
        request->setMaximumResponseBytes(MaximumOverlayImageBytes);
        // The request holds its handler, so the handler holds the request weakly; it is alive while it runs.
        request->send([merge, type = type, weak = std::weak_ptr<KTHTTPRequest>(request)] {
            if (const auto finished = weak.lock()) {
                const qint64 status = finished->responseStatusCode();
                const std::optional<QByteArray> body = finished->responseData();
                // Only a successful answer is an image: an error page must not replace the one stored earlier.
                if (!finished->networkingError() && status >= 200 && status <= 299 && body && !body->isEmpty())
                    merge->images[type] = *body;
            }
            merge->finishOne();
        });
    }
    merge->finishOne();
}
