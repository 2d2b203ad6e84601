// Local files from what a drag or a paste offers.

#include "KTLocalFile.h"

#include <KTUIKit/Workspace/KTPasteboardUtilities.h>

#include <Platform/UI/Services/Pasteboard.h>

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace
{

const QString kPromisedFileContentType = u"com.apple.pasteboard.promised-file-content-type"_s;
const QString kGIFType = u"image/gif"_s;

// A URI list names any URL: only a file URL of this computer is a local file (a web link's path is not).
QList<QUrl> localFileURLs(const QByteArray &uriList)
{
    QList<QUrl> urls;
    for (const QByteArray &rawLine : uriList.split('\n')) {
        // Trimming removes the carriage return that ends each line of a URI list, and lines
        // starting with "#" are comments in that format.
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().compare(u"file"_s, Qt::CaseInsensitive) != 0)
            continue;
        if (!url.host().isEmpty() && url.host().compare(u"localhost"_s, Qt::CaseInsensitive) != 0)
            continue;
        if (!url.path().startsWith(u'/'))
            continue;
        // Rebuilt from the path alone. With "localhost" left in the URL, toLocalFile() would later
        // return "//localhost/a" instead of "/a".
        urls.append(QUrl::fromLocalFile(url.path()));
    }
    return urls;
}

// The first image the pasteboard holds in a type Qt reads, as the platform's image.
QImage pasteboardImage(const platform::Pasteboard &pasteboard)
{
    // Data that fails to decode does not end the search; the next type in Qt's order gets its
    // turn. A null image means that none worked.
    for (const QByteArray &type : QImageReader::supportedMimeTypes()) {
        const QString mimeType = QString::fromLatin1(type);
        if (const std::optional<QByteArray> data = pasteboard.data(mimeType)) {
            QImage image;
            if (image.loadFromData(*data))
                return image;
        }
    }
    return {};
}

} // namespace

QStringList KTLocalFile::localFileDraggingTypes()
{
    // These image types come from the same list that pasteboardImage searches, so what is
    // announced here matches what can be decoded there.
    QStringList types {platform::Pasteboard::URLType};
    for (const QByteArray &type : QImageReader::supportedMimeTypes())
        types.append(QString::fromLatin1(type));
    return types;
}

bool KTLocalFile::promisesWebLocationOrTextClipping(const platform::Pasteboard &pasteboard)
{
    const std::optional<QString> type = pasteboard.string(kPromisedFileContentType);
    return type && (*type == u"webloc"_s || *type == u"com.apple.web-internet-location"_s || *type == u"com.apple.finder.textclipping"_s);
}

bool KTLocalFile::canRequestLocalFile(const platform::Pasteboard &pasteboard, bool favoringText, const std::optional<QString> &restrictedToType)
{
    // A named type settles the answer by itself: favoringText is not consulted in this branch, and
    // a type outside the list is refused even if the pasteboard offers it.
    if (restrictedToType)
        return localFileDraggingTypes().contains(*restrictedToType) && pasteboard.availableType({*restrictedToType}).has_value();
    if (!pasteboard.availableType(localFileDraggingTypes()))
        return false;
    if (!favoringText)
        return true;
    return !ktContainsRichTextOrHTMLTypes(pasteboard) && !promisesWebLocationOrTextClipping(pasteboard);
}

void KTLocalFile::requestLocalFiles(const platform::Pasteboard &pasteboard, bool ignoringFilePromises, bool favoringText,
    const std::optional<QString> &restrictedToType, const RequestHandler &handler)
{
    Q_UNUSED(ignoringFilePromises)
    if (!handler)
        return;
    // This first check covers every supported type, and readLocalFilePaths applies the restriction
    // afterwards. The handler runs before this method returns in both cases, with an empty list
    // when nothing is offered.
    if (!pasteboard.availableType(localFileDraggingTypes())) {
        handler({});
        return;
    }
    handler(readLocalFilePaths(pasteboard, favoringText, restrictedToType));
}

QStringList KTLocalFile::readLocalFilePaths(const platform::Pasteboard &pasteboard, bool favoringText, const std::optional<QString> &restrictedToType)
{
    const QStringList candidates = restrictedToType ? QStringList {*restrictedToType} : localFileDraggingTypes();
    const std::optional<QString> type = pasteboard.availableType(candidates);
    if (!type)
        return {};
    QList<QUrl> urls;
    if (*type == platform::Pasteboard::URLType)
        urls = localFileURLs(pasteboard.data(*type).value_or(QByteArray()));
    // The image data also serves as a fallback when the URL type was offered but held no local
    // file, as with a picture dragged together with its web address. Rich text prevents that only
    // while text is favoured.
    if (urls.isEmpty() && !(favoringText && ktContainsRichTextOrHTMLTypes(pasteboard))) {
        // An animated GIF is tried first and its original bytes are written unchanged, because a
        // QImage holds a single frame and the animation would be lost. A GIF with one frame falls
        // through to the PNG path below.
        if (const std::optional<QByteArray> gif = pasteboard.data(kGIFType)) {
            const std::shared_ptr<KTImage> image = KTImage::fromData(*gif);
            if (image && image->isAnimatable()) {
                if (const std::optional<QString> path = writeTemporaryFile(u"gif"_s, *gif))
                    urls = {QUrl::fromLocalFile(*path)};
            }
        }
        if (urls.isEmpty()) {
            const QImage image = pasteboardImage(pasteboard);
            if (!image.isNull()) {
                // The pixel size doubles as the size in points, so the picture is wrapped at one
                // point per pixel before it is encoded.
                const std::shared_ptr<KTImage> wrapped = KTImage::fromPlatformNativeImage(KTNativeImage {image, QSizeF(image.size())});
                if (wrapped) {
                    if (const std::optional<QString> path = temporaryFileForImage(*wrapped))
                        urls = {QUrl::fromLocalFile(*path)};
                }
            }
        }
    }
    QStringList paths;
    // Paths from URLs and freshly written temporary files pass through the same filter.
    for (const QUrl &url : std::as_const(urls)) {
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir())
            continue;
        const QString extension = QFileInfo(path).suffix();
        // The suffix is compared with its case as written, and it is the part after the last dot
        // only.
        if (favoringText && (extension == u"textClipping"_s || extension == u"webloc"_s))
            continue;
        paths.append(path);
    }
    return paths;
}
