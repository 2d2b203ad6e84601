// Conversions of KTImage: other formats and sizes, thumbnails and animated GIF encoding.
#include "KTImage.h"

#include "KTDrawingContext.h"
#include "KTUpOrientedImage.h"

#include <KTUIKit/Logging.h>

#include <Platform/Image/GIFBlockReader.h>
#include <Platform/Image/ImageDestination.h>
#include <Platform/Image/ImageMetadata.h>
#include <Platform/Image/ImageProperties.h>
#include <Platform/Image/ImageSource.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using platform::ImageProperty;
using platform::ImageType;

namespace
{

// Only an exact QVariantMap counts. A missing key reads as an invalid variant and gives false, so
// callers needn't check for the key first.
bool isDictionary(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QVariantMap>();
}

/** The properties written for a format under a strategy: see KTImageMetadataPreservationStrategy. */
std::optional<QVariantMap> preparedProperties(
    const std::optional<QVariantMap> &properties, const QString &formatUTI, KTImageMetadataPreservationStrategy strategy)
{
    // No properties stay no properties, which differs from an empty map.
    if (!properties)
        return std::nullopt;
    QVariantMap result = *properties;
    switch (strategy) {
    case KTImageMetadataPreservationStrategy::minimal:
        // Under the minimal strategy other formats get no properties at all. A GIF's own
        // dictionary is kept because it holds the loop count and the frame delays, without which
        // an animation would play differently.
        if (formatUTI != ImageType::GIF)
            return std::nullopt;
        if (isDictionary(result.value(ImageProperty::GIFDictionary)))
            result = QVariantMap {{ImageProperty::GIFDictionary, result.value(ImageProperty::GIFDictionary)}};
        break;
    case KTImageMetadataPreservationStrategy::excludingLocation:
        result.remove(ImageProperty::GPSDictionary);
        break;
    case KTImageMetadataPreservationStrategy::all:
        break;
    }
    // Pixels are always written upright, so no orientation is ever written.
    result.remove(ImageProperty::Orientation);
    // The TIFF dictionary carries a second orientation. Left in place, it could make a reader turn
    // pixels that are already upright. toMap() gives a copy, so the changed dictionary has to be
    // put back.
    if (isDictionary(result.value(ImageProperty::TIFFDictionary))) {
        QVariantMap tiff = result.value(ImageProperty::TIFFDictionary).toMap();
        if (!ImageProperty::isNullProperty(tiff.value(ImageProperty::TIFFOrientation))) {
            tiff.remove(ImageProperty::TIFFOrientation);
            result.insert(ImageProperty::TIFFDictionary, tiff);
        }
    }
    return result;
}

/**
 * The GIF with every extension removed but graphic control, plain text and the looping and colour-profile
 * application extensions; nothing when the bytes are not a whole GIF (a missing trailer included).
 */
std::optional<QByteArray> gifDataWithoutExtraExtensions(const QByteArray &data)
{
    const auto layout = platform::GIFBlockReader::read(data);
    if (!layout || layout->status != platform::GIFLayout::Status::Complete)
        return std::nullopt;
    // The header and the kept blocks are copied byte for byte, so no frame is decoded or
    // compressed again.
    QByteArray output = data.left(layout->headerLength);
    for (const platform::GIFBlock &block : layout->blocks) {
        bool keep = block.kind == platform::GIFBlock::Kind::Image || block.label == 0x01 || block.label == 0xF9;
        // For an application extension the identifier alone decides, overriding the test by kind
        // and label above.
        if (const auto identifier = platform::GIFLayout::applicationIdentifier(data, block))
            keep = *identifier == "NETSCAPE2.0" || *identifier == "ANIMEXTS1.0" || *identifier == "ICCRGBG1012";
        if (keep)
            output.append(data.constData() + block.offset, block.length);
    }
    // The trailer byte that ends a GIF.
    output.append(char(0x3B));
    return output;
}

// Asking for JPEG 2000 ends the process, so callers must rule it out beforehand. The last qFatal
// catches values outside the enumeration.
QString formatUTIForBitmapImageFileType(KTBitmapImageFileType type)
{
    switch (type) {
    case KTBitmapImageFileType::tiff:
        return ImageType::TIFF;
    case KTBitmapImageFileType::bmp:
        return ImageType::BMP;
    case KTBitmapImageFileType::gif:
        return ImageType::GIF;
    case KTBitmapImageFileType::jpeg:
        return ImageType::JPEG;
    case KTBitmapImageFileType::png:
        return ImageType::PNG;
    case KTBitmapImageFileType::jpeg2000:
        qFatal("Got unsupported bitmage image type: jpeg2000");
    }
    qFatal("Got unexpected bitmap image file type");
}

// Going through the file type limits the result to five formats; a MIME type that isn't recognised
// gives TIFF, and JPEG 2000 can't come out of this route.
QString formatUTIForMimeType(const QString &mimeType)
{
    return formatUTIForBitmapImageFileType(KTImage::ktBitmapImageFileTypeForMimeType(mimeType));
}

/** A copy of \a frame labelled with \a colorSpace, when both have the same kind of components. */
std::optional<QImage> copyWithColorSpace(const QImage &frame, const KTColorSpace &colorSpace)
{
    // Only the label changes: the pixel values stay as they are and are read in the new colour
    // space from then on. That makes sense only between RGB spaces, so anything else gives nothing
    // and the caller has to redraw.
    const std::optional<KTColorSpace> current = KTDrawingContext::colorSpaceOfImage(frame);
    if (!current || current->model != colorSpace.model || colorSpace.model != KTColorSpace::Model::RGB || !colorSpace.rgb.isValid())
        return std::nullopt;
    QImage copy = frame;
    copy.setColorSpace(colorSpace.rgb);
    return copy;
}

} // namespace

QString KTImage::ktMimeTypeForBitmapImageFileType(KTBitmapImageFileType type)
{
    switch (type) {
    case KTBitmapImageFileType::tiff:
        return u"image/tiff"_s;
    case KTBitmapImageFileType::bmp:
        return u"image/bmp"_s;
    case KTBitmapImageFileType::gif:
        return u"image/gif"_s;
    case KTBitmapImageFileType::jpeg:
        return u"image/jpeg"_s;
    case KTBitmapImageFileType::png:
        return u"image/png"_s;
    case KTBitmapImageFileType::jpeg2000:
        qFatal("Got unsupported bitmage image type: jpeg2000");
    }
    qFatal("Got unexpected bitmap image file type");
}

// Looks for a part of the string, case-sensitively, so "image/x-ms-bmp" gives BMP. Whatever
// matches none of the tests, such as "image/webp" or an empty string, gives TIFF.
KTBitmapImageFileType KTImage::ktBitmapImageFileTypeForMimeType(const QString &mimeType)
{
    if (mimeType.contains("bmp"_L1))
        return KTBitmapImageFileType::bmp;
    if (mimeType.contains("gif"_L1))
        return KTBitmapImageFileType::gif;
    if (mimeType.contains("jpeg"_L1))
        return KTBitmapImageFileType::jpeg;
    if (mimeType.contains("png"_L1))
        return KTBitmapImageFileType::png;
    return KTBitmapImageFileType::tiff;
}

// The destination is told the number of frames up front, then gets the loop count for the whole
// file and a delay for each frame. An empty list or a failed finalize gives nothing.
std::optional<QByteArray> KTImage::animatedGIFData(const std::vector<AnimatedGIFFrame> &frames, int loopCount)
{
    if (frames.empty())
        return std::nullopt;
    auto destination = platform::ImageDestination::create(ImageType::GIF, int(frames.size()));
    if (!destination)
        return std::nullopt;
    destination->setProperties(QVariantMap {{ImageProperty::GIFDictionary, QVariantMap {{ImageProperty::GIFLoopCount, loopCount}}}});
    for (const AnimatedGIFFrame &frame : frames)
        destination->addImage(frame.image, QVariantMap {{ImageProperty::GIFDictionary, QVariantMap {{ImageProperty::GIFDelayTime, frame.duration}}}});
    if (!destination->finalize())
        return std::nullopt;
    return destination->data();
}

std::optional<QByteArray> KTImage::ktImageDataForFormatMimeType(const QString &mimeType, QSizeF pixelSize) const
{
    // A maximum of 0 means no limit on the number of frames.
    return ktImageDataForFormatUTI(formatUTIForMimeType(mimeType), pixelSize, 0);
}

std::optional<QByteArray> KTImage::ktImageDataForFormatMimeType(const QString &mimeType) const
{
    return ktImageDataForFormatMimeType(mimeType, m_size);
}

std::optional<QByteArray> KTImage::ktImageData() const
{
    // The native type also goes through the MIME mapping, so an image whose own format isn't among
    // the five recognised ones comes out as TIFF.
    return ktImageDataForFormatMimeType(nativeFormatMIMEType(), m_size);
}

std::optional<QByteArray> KTImage::ktImageDataForFormatType(KTBitmapImageFileType type, QSizeF pixelSize) const
{
    return ktImageDataForFormatUTI(formatUTIForBitmapImageFileType(type), pixelSize, 0);
}

std::optional<QByteArray> KTImage::ktImageDataForFormatType(KTBitmapImageFileType type) const
{
    return ktImageDataForFormatType(type, m_size);
}

// Gathers the decoded frames, turns them upright, fits their colour space and size, and brings
// each frame's properties in line. The properties are then filtered by the preservation strategy.
// If format, size, orientation or colour space changed, the frames are encoded anew; otherwise the
// result is built from the source's own data, which avoids another lossy round. Gives nothing when
// there are no frames or the encoding fails.
std::optional<QByteArray> KTImage::ktImageDataForFormatUTI(const QString &formatUTI, QSizeF pixelSize, int maximumImageCount) const
{
    const std::optional<QVariantMap> container = imageSourceProperties();

    // The frames, at most the decoded ones however many are asked for, drawn upright.
    QList<QImage> frames = cgImages();
    if (maximumImageCount > 0 && maximumImageCount < frames.size())
        frames = frames.mid(0, maximumImageCount);
    const int orientation = imageOrientation();
    // 1 is already upright, and 2 to 8 are the turned or mirrored cases. A frame that can't be
    // turned stays as it was.
    if (orientation >= 2 && orientation <= 8) {
        for (QImage &frame : frames) {
            if (auto upright = KTNewUpOrientedImageFromImageWithOrientation(frame, orientation))
                frame = *upright;
        }
    }
    if (frames.isEmpty()) {
        qCWarning(lcKTUIKit) << "Attempted to obtain image data for image with no native CGImages";
        return std::nullopt;
    }

    const std::optional<KTColorSpace> firstColorSpace = KTDrawingContext::colorSpaceOfImage(frames.front());
    // The first frame stands for all of them here. Two absent colour spaces count as equal.
    const bool colorSpacesAgree = firstColorSpace == m_colorSpace;

    // One frame of the requested size is enough to avoid resizing: with frames of 16 x 16 and 32 x
    // 32, asking for 32 x 32 leaves both untouched, while asking for 64 x 64 needs a resize.
    const bool resizingNeeded = std::none_of(
        frames.cbegin(), frames.cend(), [&](const QImage &frame) { return frame.width() == pixelSize.width() && frame.height() == pixelSize.height(); });
    if (resizingNeeded && formatUTI != ImageType::GIF && frames.size() > 1) {
        // Only a GIF keeps several sizes; other formats keep the widest frames (the last of equally wide ones).
        QList<QImage> byWidth = frames;
        // The sort has to be stable, because the last of equally wide frames sets the height too:
        // of 64 x 64 followed by 64 x 32, only the second is kept. The sorted copy serves just to
        // find that size, and the kept frames stay in their original order.
        std::stable_sort(byWidth.begin(), byWidth.end(), [](const QImage &a, const QImage &b) { return a.width() < b.width(); });
        const QSize widest = byWidth.back().size();
        QList<QImage> kept;
        for (const QImage &frame : std::as_const(frames)) {
            if (frame.size() == widest)
                kept.append(frame);
        }
        frames = kept;
    }

    const std::optional<QList<int>> area = subjectArea();
    // True only when the first image states both pixel dimensions as whole numbers. It decides
    // whether redrawn frames get new dimensions, so that none are added to an image that had none.
    const bool hasEXIFPixelDimensions = [&] {
        const auto x = valueForEXIFPropertyNamed(ImageProperty::ExifPixelXDimension, 0);
        const auto y = valueForEXIFPropertyNamed(ImageProperty::ExifPixelYDimension, 0);
        const auto isInteger = [](const std::optional<QVariant> &value) {
            if (!value)
                return false;
            const int type = value->metaType().id();
            return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong || type == QMetaType::ULongLong;
        };
        return isInteger(x) && isInteger(y);
    }();

    std::vector<std::optional<QVariantMap>> frameProperties;
    // Stays set once a frame couldn't be relabelled, so the frames after it are redrawn as well.
    bool mustRedraw = false;
    for (qsizetype position = 0; position < frames.size(); ++position) {
        QImage &frame = frames[position];
        std::optional<QVariantMap> properties = m_imageSource->propertiesAtIndex(position < m_imageSource->count() ? int(position) : 0);

        // Relabelling is tried first because it leaves the pixels alone. Without a target colour
        // space, or between different component models, the frame is redrawn instead.
        if (!colorSpacesAgree) {
            std::optional<QImage> copy;
            if (m_colorSpace)
                copy = copyWithColorSpace(frame, *m_colorSpace);
            if (copy)
                frame = *copy;
            else
                mustRedraw = true;
        }

        if (resizingNeeded || mustRedraw) {
            // Taken before the frame is replaced, because the subject area is scaled from the old
            // size to the new one.
            const QSizeF before = frame.size();
            std::optional<QImage> redrawn;
            // The frame is stretched to the requested size without regard to its aspect, so a
            // caller that wants the aspect kept must pass a matching size. The drawing is encoded
            // in the target format and decoded again to get the new frame. If any of these steps
            // fails, the frame and its properties both stay as they were.
            if (const auto context = KTDrawingContext::drawingContextWithSize(pixelSize, m_colorSpace, KTDrawingContext::alphaInfoOfImage(frame))) {
                context->drawInContextWithHandler([&](QPainter &painter) { painter.drawImage(QRectF(QPointF(0, 0), pixelSize), frame); });
                if (const auto data = context->contentsAsImageDataOfType(formatUTI)) {
                    if (const auto decoded = KTImage::fromData(*data))
                        redrawn = decoded->cgImage();
                }
            }
            if (redrawn) {
                frame = *redrawn;
                const bool hasEXIF = properties && isDictionary(properties->value(ImageProperty::ExifDictionary));
                if (hasEXIFPixelDimensions && hasEXIF) {
                    QVariantMap exif = properties->value(ImageProperty::ExifDictionary).toMap();
                    exif.insert(ImageProperty::ExifPixelXDimension, int(pixelSize.width()));
                    exif.insert(ImageProperty::ExifPixelYDimension, int(pixelSize.height()));
                    properties->insert(ImageProperty::ExifDictionary, exif);
                }
                // The subject area is in pixels and has to follow the resize. From 400 x 200 to
                // 100 x 100 the factors are 0.25 and 0.5, so a point at 200, 100 moves to 50, 50.
                // Fractions are cut off.
                if (area && before.width() > 0 && before.height() > 0) {
                    const double sx = pixelSize.width() / before.width();
                    const double sy = pixelSize.height() / before.height();
                    QVariantList scaled {int(area->at(0) * sx), int(area->at(1) * sy)};
                    if (area->size() == 3) {
                        // The single extent of a three-value area has no direction, so it takes
                        // the mean of both factors: with 0.25 and 0.5, 40 becomes 15.
                        scaled.append(int(((sx + sy) * 0.5) * area->at(2)));
                    } else if (area->size() == 4) {
                        // With four values, width and height each follow their own factor: 80 x 40
                        // becomes 20 x 20 under 0.25 and 0.5.
                        scaled.append(int(area->at(2) * sx));
                        scaled.append(int(area->at(3) * sy));
                    }
                    if (properties && isDictionary(properties->value(ImageProperty::ExifDictionary))) {
                        QVariantMap exif = properties->value(ImageProperty::ExifDictionary).toMap();
                        exif.insert(ImageProperty::ExifSubjectArea, scaled);
                        properties->insert(ImageProperty::ExifDictionary, exif);
                    }
                }
            }
        }
        // Added for each frame, even when empty, so that frames and properties share their
        // positions in the encoding loop below.
        frameProperties.push_back(properties);
    }

    // Filtering comes after the EXIF changes above, so the strategy has the last word on what is
    // written.
    const std::optional<QVariantMap> preparedContainer = preparedProperties(container, formatUTI, m_metadataPreservationStrategy);
    for (std::optional<QVariantMap> &properties : frameProperties)
        properties = preparedProperties(properties, formatUTI, m_metadataPreservationStrategy);

    if (formatUTI != nativeFormatUTI() || orientation != 1 || resizingNeeded || !colorSpacesAgree) {
        auto destination = platform::ImageDestination::create(formatUTI, int(frames.size()));
        if (!destination)
            return std::nullopt;
        destination->setProperties(preparedContainer);
        for (qsizetype i = 0; i < frames.size(); ++i)
            destination->addImage(frames[i], frameProperties[size_t(i)]);
        // A destination that fails gives nothing, never a partial or empty file reported as data.
        if (!destination->finalize())
            return std::nullopt;
        return destination->data();
    }

    // Same format, size, orientation and colour space: keep the source's encoded bytes.
    if (formatUTI == ImageType::GIF) {
        // The untouched bytes are right only when all metadata is to be kept. Under the other
        // strategies the extra extensions are dropped from them, and a GIF whose blocks can't be
        // read to the end is encoded again from the source.
        if (m_originalData && m_metadataPreservationStrategy == KTImageMetadataPreservationStrategy::all)
            return m_originalData;
        if (m_originalData) {
            if (auto filtered = gifDataWithoutExtraExtensions(*m_originalData))
                return filtered;
        }
        return reencodedFromSource(formatUTI, preparedContainer, frameProperties);
    }
    return copiedSourceWithMetadata(formatUTI, preparedContainer, frameProperties);
}

// Copies the source's encoded images and replaces only the metadata, so the pixels aren't
// compressed again. When the copy or the finalize fails, it logs a warning and falls back to
// encoding from the source.
std::optional<QByteArray> KTImage::copiedSourceWithMetadata(
    const QString &formatUTI, const std::optional<QVariantMap> &container, const std::vector<std::optional<QVariantMap>> &frameProperties) const
{
    auto destination = platform::ImageDestination::create(formatUTI, m_imageSource->count());
    if (!destination)
        return std::nullopt;
    destination->setProperties(container);
    platform::ImageMetadata metadata;
    // The first frame's properties stand for the whole file, here and in the fallback.
    const std::optional<QVariantMap> first = frameProperties.empty() ? std::nullopt : frameProperties.front();
    if (first) {
        for (auto group = first->cbegin(); group != first->cend(); ++group) {
            // Metadata is addressed by group and entry, so top-level values that aren't
            // dictionaries have no place in it.
            if (!isDictionary(group.value()))
                continue;
            const QVariantMap entries = group.value().toMap();
            for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
                if (entry.key() == ImageProperty::PNGsRGBIntent)
                    continue;
                metadata.setValueMatchingImageProperty(group.key(), entry.key(), entry.value());
            }
        }
    }
    QString error;
    if (destination->copyImageSource(*m_imageSource, metadata, &error)) {
        if (destination->finalize())
            return destination->data();
    }
    if (!error.isEmpty())
        qCWarning(lcKTUIKit).noquote() << u"Failed to copy image source data for image, got error "_s + error;
    else
        qCWarning(lcKTUIKit) << "CGImageDestinationCopyImageSource returned false but no error generated?";
    // A list of exactly one entry makes reencodedFromSource() use it for every frame.
    return reencodedFromSource(formatUTI, container, std::vector<std::optional<QVariantMap>>(1, first));
}

std::optional<QByteArray> KTImage::reencodedFromSource(
    const QString &formatUTI, const std::optional<QVariantMap> &container, const std::vector<std::optional<QVariantMap>> &frameProperties) const
{
    // Only frames that decode can be written; missing frame properties read as none.
    cgImages();
    const std::vector<int> indices = m_decodedIndices;
    if (indices.empty())
        return std::nullopt;
    auto destination = platform::ImageDestination::create(formatUTI, int(indices.size()));
    if (!destination)
        return std::nullopt;
    destination->setProperties(container);
    const QVariantMap firstSourceProperties = m_imageSource->propertiesAtIndex(0).value_or(QVariantMap());
    for (const int index : indices) {
        // One set of properties stands for every frame when only one is given.
        const size_t slot = frameProperties.size() == 1 ? 0 : size_t(index);
        // A slot beyond the list, or one without properties, gives an empty map, so the loop below
        // then drops every key of the source's first frame.
        QVariantMap properties = slot < frameProperties.size() ? frameProperties[slot].value_or(QVariantMap()) : QVariantMap();
        // A null value drops what the source would otherwise carry over.
        for (auto key = firstSourceProperties.keyBegin(); key != firstSourceProperties.keyEnd(); ++key) {
            // When the location is excluded, for example, the GPS dictionary is gone from the
            // properties but still in the source, so it gets a null value here. Leaving the key
            // out wouldn't be enough, because the source's value would be carried over.
            if (!properties.contains(*key))
                properties.insert(*key, ImageProperty::nullValue());
        }
        destination->addImageFromSource(*m_imageSource, index, properties);
    }
    if (!destination->finalize())
        return std::nullopt;
    return destination->data();
}

// Encodes at the new size in the native format and decodes the result as a new image. On failure
// the caller gets this same image at its old size, not null, so the returned size has to be
// checked where it matters. The image must be held by a std::shared_ptr.
std::shared_ptr<KTImage> KTImage::ktResizedImageWithPixelSize(QSizeF pixelSize, int maximumImageCount)
{
    if (const auto data = ktImageDataForFormatUTI(nativeFormatUTI(), pixelSize, maximumImageCount)) {
        if (auto image = fromData(*data)) {
            // The new image is made from bytes alone, which don't carry the strategy, so it is
            // passed on by hand.
            image->setMetadataPreservationStrategy(m_metadataPreservationStrategy);
            return image;
        }
    }
    return shared_from_this();
}

std::shared_ptr<KTImage> KTImage::ktThumbnailImageWithMaxSize(QSizeF maximumSize)
{
    const double w = m_size.width();
    const double h = m_size.height();
    // An image smaller than both bounds is returned as it is, never enlarged. Past this test at
    // least one bound is no larger than its side, so the scale below is at most 1. Empty sizes
    // leave here too, before the divisions.
    if ((maximumSize.width() > w && maximumSize.height() > h) || w <= 0 || h <= 0)
        return shared_from_this();
    // One ratio for both sides keeps the aspect, whichever bound is the tighter.
    const double scale = std::min(maximumSize.width() / w, maximumSize.height() / h);
    // A 400 x 200 image bounded by 100 x 100 has the ratios 0.25 and 0.5; the smaller one gives
    // 100 x 50. The floor of 1 keeps very thin images from vanishing: 1000 x 2 in the same bounds
    // would round to a height of 0 and becomes 100 x 1.
    const QSizeF pixelSize(std::max(1.0, std::round(w * scale)), std::max(1.0, std::round(h * scale)));
    // A thumbnail is made from the first frame only, so an animation becomes a still image.
    return ktResizedImageWithPixelSize(pixelSize, 1);
}
