/*
 * Recognises an encoded image by its first bytes, gathers its properties once at creation and
 * decodes pixels on request. GIFs take their count and timing from the block reader, and the other
 * formats from QImageReader, with exiv2 metadata added to the first image. Everything gathered at
 * creation stays unchanged afterwards and is read without a lock. The decoding state does change,
 * so imageAtIndex() holds the mutex while it uses it. Before a frame is decoded, its declared size
 * is charged against a byte budget kept for the source.
 */
#include "ImageSource.h"

#include "GIFBlockReader.h"
#include "ImageMetadata.h"
#include "ImageProperties.h"
#include "Logging.h"

#include <QBuffer>
#include <QImageReader>

#include <mutex>
#include <set>
#include <vector>

namespace platform
{

namespace
{

// The type reported to callers together with the QImageReader format name that decodes it.
struct Format
{
    QString type;
    QByteArray readerFormat;
};

// Looks at signatures only, so a match does not promise that the rest of the data is valid.
std::optional<Format> sniff(const QByteArray &data)
{
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return Format {ImageType::PNG, "png"};
    if (data.startsWith("\xFF\xD8\xFF"))
        return Format {ImageType::JPEG, "jpeg"};
    if (data.startsWith("GIF8"))
        return Format {ImageType::GIF, "gif"};
    // The explicit length of 4 keeps the zero bytes in the comparison; without it a literal would
    // end at its first NUL.
    if (data.startsWith(QByteArrayView("II*\0", 4)) || data.startsWith(QByteArrayView("MM\0*", 4)))
        return Format {ImageType::TIFF, "tiff"};
    if (data.startsWith(QByteArrayView("\0\0\1\0", 4)))
        return Format {ImageType::ICO, "ico"};
    if (data.startsWith("BM"))
        return Format {ImageType::BMP, "bmp"};
    // Bytes 4 to 7 of a RIFF file hold its size and vary, so the container name is compared
    // separately at offset 8.
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return Format {ImageType::WebP, "webp"};
    return std::nullopt;
}

constexpr qsizetype bytesPerPixel = 4;

// Estimates the decoded size at four bytes a pixel: 1000 by 1000 gives 4,000,000. Negative sides,
// as in an invalid QSize, count as 0, and admit() refuses a result of 0.
qsizetype imageBytes(QSize size)
{
    return qsizetype(qMax(size.width(), 0)) * qsizetype(qMax(size.height(), 0)) * bytesPerPixel;
}

// For the remaining reader formats one image is assumed and the reader is not asked for its count.
bool formatHoldsSeveralImages(const QString &type)
{
    return type == ImageType::ICO || type == ImageType::TIFF;
}

} // namespace

// Holds what a source knows. The fields up to gifLayout are filled by create() before the source
// is handed out; those after the mutex change during decoding and may be touched only with it
// held.
class ImageSourcePrivate
{
public:
    QByteArray data;
    Format format;
    int count = 0;
    QVariantMap properties;
    std::vector<QVariantMap> frameProperties;
    std::optional<GIFLayout> gifLayout;

    std::mutex mutex;
    // Bytes of the frames decoded so far, each frame counted once, against decodedBytesLimit().
    std::set<int> decodedFrames;
    qsizetype decodedBytes = 0;
    // A GIF's frames build on one another, so they are decoded in one pass and kept.
    bool gifDecoded = false;
    std::vector<QImage> gifFrames;

    // The reader keeps a pointer to the buffer, so the caller's buffer must outlive it; callers
    // declare the buffer first, so it is destroyed last. The data must be set before opening, as
    // QBuffer ignores setData() while open.
    std::unique_ptr<QImageReader> reader(QBuffer &buffer) const
    {
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        auto reader = std::make_unique<QImageReader>(&buffer, format.readerFormat);
        // Pixels are delivered as stored. The orientation is reported as a property, and applying
        // it here as well would make callers rotate twice.
        reader->setAutoTransform(false);
        // The format found by sniff() is binding, so the reader does not pick another decoder from
        // the content.
        reader->setDecideFormatFromContent(false);
        return reader;
    }

    // Decides from the declared size, before any pixel memory is allocated. A frame admitted once
    // is admitted again without a new charge, a refused one leaves the total unchanged, and the
    // charge remains even when decoding then fails. The caller must hold the mutex.
    bool admit(int index, QSize declaredSize)
    {
        if (decodedFrames.count(index))
            return true;
        const qsizetype bytes = imageBytes(declaredSize);
        if (bytes <= 0 || decodedBytes + bytes > ImageSource::decodedBytesLimit())
            return false;
        decodedBytes += bytes;
        decodedFrames.insert(index);
        return true;
    }

    void readGIF();
    void readReaderImages();
    void decodeGIFFrames();
};

// When the blocks cannot be read, the count stays 0 and the source exists without images.
void ImageSourcePrivate::readGIF()
{
    gifLayout = GIFBlockReader::read(data);
    if (!gifLayout)
        return;
    count = gifLayout->imageCount();
    const std::optional<int> loopCount = gifLayout->loopCount(data);
    QVariantMap gif;
    gif.insert(ImageProperty::GIFHasGlobalColorMap, gifLayout->hasGlobalColorTable);
    // The entry is left out when the file gives no loop count, because 0 already means looping for
    // ever.
    if (loopCount)
        gif.insert(ImageProperty::GIFLoopCount, *loopCount);
    properties.insert(ImageProperty::GIFDictionary, gif);
    for (const GIFFrameTiming &timing : gifLayout->frameTimings(data)) {
        // GIF delays are hundredths of a second: 5 gives 0.05 for both entries, while 1 gives 0.01
        // here and 0.1 as the shown delay.
        const double unclamped = timing.delayCentiseconds / 100.0;
        QVariantMap frameGIF;
        frameGIF.insert(ImageProperty::GIFUnclampedDelayTime, unclamped);
        // A delay of 0.01 s or less is shown as 0.1 s, as GIFs are commonly shown: never a zero-time frame.
        frameGIF.insert(ImageProperty::GIFDelayTime, timing.delayCentiseconds <= 1 ? 0.1 : unclamped);
        if (loopCount)
            frameGIF.insert(ImageProperty::GIFLoopCount, *loopCount);
        QVariantMap frame;
        // Each frame reports the size of the whole GIF screen, the same size that is charged for
        // it when it is decoded.
        frame.insert(ImageProperty::PixelWidth, gifLayout->screenSize.width());
        frame.insert(ImageProperty::PixelHeight, gifLayout->screenSize.height());
        frame.insert(ImageProperty::GIFDictionary, frameGIF);
        frameProperties.push_back(frame);
    }
}

void ImageSourcePrivate::readReaderImages()
{
    QBuffer buffer;
    auto imageReader = reader(buffer);
    int images = 1;
    // A negative count from the reader becomes 0, which leaves the source without images.
    if (formatHoldsSeveralImages(format.type))
        images = qMax(imageReader->imageCount(), 0);
    // Each image must at least name a valid size in its header; a directory claiming more images than the
    // data can describe ends at the first that does not.
    for (int index = 0; index < images; ++index) {
        // A new reader already stands at image 0, so only later images need a jump.
        if (index > 0 && !imageReader->jumpToImage(index))
            break;
        const QSize size = imageReader->size();
        if (!size.isValid() || size.isEmpty())
            break;
        QVariantMap frame;
        frame.insert(ImageProperty::PixelWidth, size.width());
        frame.insert(ImageProperty::PixelHeight, size.height());
        frameProperties.push_back(frame);
    }
    // The count follows the images actually accepted: if the third of five has no valid size, the
    // source holds two.
    count = int(frameProperties.size());
    if (count == 0)
        return;

    // EXIF, TIFF and GPS groups describe the first image of the file.
    const ImageMetadata metadata = ImageMetadata::read(data);
    QVariantMap &first = frameProperties.front();
    const QVariantMap &groups = metadata.groups();
    for (auto group = groups.cbegin(); group != groups.cend(); ++group)
        first.insert(group.key(), group.value());
    // The orientation is repeated at the top level, so a stored 6 appears both inside the TIFF
    // group and as the image's own Orientation.
    const QVariant orientation = metadata.group(ImageProperty::TIFFDictionary).value(ImageProperty::TIFFOrientation);
    if (orientation.isValid())
        first.insert(ImageProperty::Orientation, orientation);
}

void ImageSourcePrivate::decodeGIFFrames()
{
    // Set before decoding, so a pass that stops early is not repeated by later calls; the frames
    // decoded until then stay available.
    gifDecoded = true;
    QBuffer buffer;
    auto imageReader = reader(buffer);
    for (int index = 0; index < count; ++index) {
        // With a 1000 by 1000 screen each frame costs 4,000,000 bytes, so 134 frames fit into the
        // limit of 536,870,912 and the pass ends at the next.
        if (!admit(index, gifLayout->screenSize))
            return;
        QImage frame;
        // A frame that does not decode ends the pass: the frames after it build on it.
        if (!imageReader->read(&frame) || frame.isNull())
            return;
        gifFrames.push_back(frame);
    }
}

ImageSource::ImageSource(std::unique_ptr<ImageSourcePrivate> d)
    : d(std::move(d))
{
}

// Defined here because deleting the private object needs its complete type.
ImageSource::~ImageSource() = default;

// Null means that the signature is unknown. Data with a known signature but unreadable content
// still gives a source, whose count is 0.
std::shared_ptr<ImageSource> ImageSource::create(const QByteArray &data)
{
    const std::optional<Format> format = sniff(data);
    if (!format)
        return nullptr;
    auto d = std::make_unique<ImageSourcePrivate>();
    d->data = data;
    d->format = *format;
    d->properties.insert(ImageProperty::FileSize, qlonglong(data.size()));
    if (format->type == ImageType::GIF)
        d->readGIF();
    else
        d->readReaderImages();
    return std::shared_ptr<ImageSource>(new ImageSource(std::move(d)));
}

const QByteArray &ImageSource::data() const
{
    return d->data;
}

QString ImageSource::type() const
{
    return d->format.type;
}

int ImageSource::count() const
{
    return d->count;
}

QVariantMap ImageSource::properties() const
{
    return d->properties;
}

std::optional<QVariantMap> ImageSource::propertiesAtIndex(int index) const
{
    // Checked against the stored dictionaries and not against count, because for a GIF the two
    // come from separate calls to the layout.
    if (index < 0 || index >= int(d->frameProperties.size()))
        return std::nullopt;
    return d->frameProperties[size_t(index)];
}

// GIF frames come from the kept pass; an image of another format is decoded anew on each call. The
// lock is held during decoding, so calls on one source run one after another.
std::optional<QImage> ImageSource::imageAtIndex(int index) const
{
    if (index < 0 || index >= d->count)
        return std::nullopt;
    std::lock_guard lock(d->mutex);
    if (d->format.type == ImageType::GIF) {
        if (!d->gifDecoded)
            d->decodeGIFFrames();
        // The pass may have ended before this frame, so an index below count can still have no
        // image.
        if (index >= int(d->gifFrames.size()))
            return std::nullopt;
        return d->gifFrames[size_t(index)];
    }

    QBuffer buffer;
    auto imageReader = d->reader(buffer);
    if (index > 0 && !imageReader->jumpToImage(index))
        return std::nullopt;
    // Asked after the jump, so that size() describes the requested image and not the first.
    if (!d->admit(index, imageReader->size()))
        return std::nullopt;
    QImage image;
    if (!imageReader->read(&image) || image.isNull()) {
        qCDebug(lcPlatformImage) << "image" << index << "does not decode:" << imageReader->errorString();
        return std::nullopt;
    }
    return image;
}

qsizetype ImageSource::decodedBytesLimit()
{
    return qsizetype(512) * 1024 * 1024;
}

} // namespace platform
