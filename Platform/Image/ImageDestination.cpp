/*
 * Collects images with their properties and turns them into one file's bytes, held in m_data.
 * Contents arrive in one of two ways: as frames, which finalize() encodes once their number
 * matches the announced count, or as a copy of a source's own bytes with new metadata, which is
 * ready at once. Any failure on the way sets m_failed, which is not reset here, so callers can add
 * everything first and learn the outcome from finalize(). GIF, ICO and TIFF go to their own
 * writers, the other types to QImageWriter.
 */
#include "ImageDestination.h"

#include "ContainerWriters_p.h"
#include "GIFEncoder.h"
#include "ImageMetadata.h"
#include "ImageProperties.h"
#include "ImageSource.h"
#include "Logging.h"

#include <QBuffer>
#include <QImageWriter>

namespace platform
{

namespace
{

/** Qt's writer format of the types written with QImageWriter. */
QByteArray writerFormat(const QString &type)
{
    if (type == ImageType::PNG)
        return "png";
    if (type == ImageType::JPEG)
        return "jpeg";
    if (type == ImageType::BMP)
        return "bmp";
    if (type == ImageType::WebP)
        return "webp";
    // An empty name means that QImageWriter is not used for the type; canWrite() depends on this
    // and lists the remaining types itself.
    return {};
}

bool carriesMetadata(const QString &type)
{
    return type == ImageType::PNG || type == ImageType::JPEG || type == ImageType::TIFF || type == ImageType::WebP;
}

/** \a base with \a overrides applied: nested dictionaries merge, null values remove. */
QVariantMap merged(QVariantMap base, const QVariantMap &overrides)
{
    for (auto entry = overrides.cbegin(); entry != overrides.cend(); ++entry) {
        // A dictionary is merged only when both sides hold one; otherwise the override replaces
        // the whole value. With {a: 1, b: 2} as base, overriding b with null and c with 3 gives
        // {a: 1, c: 3}.
        if (ImageProperty::isNullProperty(entry.value()))
            base.remove(entry.key());
        else if (entry.value().metaType() == QMetaType::fromType<QVariantMap>() && base.value(entry.key()).metaType() == QMetaType::fromType<QVariantMap>())
            base.insert(entry.key(), merged(base.value(entry.key()).toMap(), entry.value().toMap()));
        else
            base.insert(entry.key(), entry.value());
    }
    return base;
}

std::optional<double> number(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

/** The metadata of a frame's properties: its EXIF, TIFF and GPS groups and its top-level orientation. */
ImageMetadata metadataOf(const QVariantMap &properties)
{
    ImageMetadata metadata;
    for (const QString &group : {ImageProperty::ExifDictionary, ImageProperty::TIFFDictionary, ImageProperty::GPSDictionary}) {
        const QVariantMap entries = properties.value(group).toMap();
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
            metadata.setValueMatchingImageProperty(group, entry.key(), entry.value());
    }
    // Applied after the groups, so the top-level orientation is set later than one in the TIFF
    // group.
    if (const auto orientation = number(properties.value(ImageProperty::Orientation)))
        metadata.setValueMatchingImageProperty(ImageProperty::TIFFDictionary, ImageProperty::TIFFOrientation, int(*orientation));
    return metadata;
}

} // namespace

ImageDestination::ImageDestination(QString type, int count)
    : m_type(std::move(type))
    , m_count(count)
{
}

bool ImageDestination::canWrite(const QString &type)
{
    return !writerFormat(type).isEmpty() || type == ImageType::GIF || type == ImageType::ICO || type == ImageType::TIFF;
}

// The count is at least 1 from here on, which together with the check in finalize() guarantees
// encode() a first frame.
std::unique_ptr<ImageDestination> ImageDestination::create(const QString &type, int count)
{
    if (!canWrite(type) || count < 1)
        return nullptr;
    return std::unique_ptr<ImageDestination>(new ImageDestination(type, count));
}

void ImageDestination::setProperties(const std::optional<QVariantMap> &properties)
{
    m_properties = properties.value_or(QVariantMap());
}

void ImageDestination::addImage(const QImage &image, const std::optional<QVariantMap> &properties)
{
    // A null image is not reported here; it makes finalize() fail.
    if (image.isNull()) {
        m_failed = true;
        return;
    }
    // Merging into an empty map leaves out top-level entries whose value is null.
    m_frames.push_back({image, merged({}, properties.value_or(QVariantMap()))});
}

void ImageDestination::addImageFromSource(const ImageSource &source, int index, const std::optional<QVariantMap> &properties)
{
    const std::optional<QImage> image = source.imageAtIndex(index);
    if (!image) {
        m_failed = true;
        return;
    }
    // The source's properties are the base and the caller's are laid over them, so a null value
    // given here removes what the source had.
    m_frames.push_back({*image, merged(source.propertiesAtIndex(index).value_or(QVariantMap()), properties.value_or(QVariantMap()))});
}

// Takes the source's encoded bytes without decoding and re-encoding pixels, which is why the types
// must match. Every refusal also marks the destination as failed, so a later finalize() returns
// false even if frames had been added before.
bool ImageDestination::copyImageSource(const ImageSource &source, const ImageMetadata &metadata, QString *error)
{
    const auto fail = [&](const QString &sentence) {
        m_failed = true;
        if (error)
            *error = sentence;
        return false;
    };
    if (source.type() != m_type)
        return fail(QStringLiteral("An image can only be copied into a file of its own type."));
    if (!m_frames.empty() || m_copied)
        return fail(QStringLiteral("The image file already has contents."));
    const std::optional<QByteArray> copy = metadata.replacingMetadata(source.data());
    if (!copy)
        return fail(QStringLiteral("The image's metadata could not be written."));
    m_data = *copy;
    m_copied = true;
    return true;
}

bool ImageDestination::finalize()
{
    if (m_finalized)
        return false;
    // Set before the outcome is known: finalizing works once, and a failed attempt cannot be
    // repeated.
    m_finalized = true;
    if (m_copied && !m_failed)
        return true;
    // Drops the bytes of an earlier copy when something failed after it, so that a failure leaves
    // no data behind.
    m_data.clear();
    if (m_failed || int(m_frames.size()) != m_count)
        return false;
    std::optional<QByteArray> data = encode();
    if (!data)
        return false;
    m_data = std::move(*data);
    return true;
}

std::optional<QByteArray> ImageDestination::encode() const
{
    std::vector<QImage> images;
    for (const Frame &frame : m_frames)
        images.push_back(frame.image);

    std::optional<QByteArray> data;
    if (m_type == ImageType::GIF) {
        std::vector<GIFEncoderFrame> frames;
        for (const Frame &frame : m_frames) {
            const QVariantMap gif = frame.properties.value(ImageProperty::GIFDictionary).toMap();
            // A GIF read back keeps the delay its file said (a 0 stays 0) unless a new delay was given.
            std::optional<double> delay = number(gif.value(ImageProperty::GIFDelayTime));
            const std::optional<double> unclamped = number(gif.value(ImageProperty::GIFUnclampedDelayTime));
            // The unclamped delay wins when no other is given, or when the given one is just its
            // clamped form, where 0.01 or less becomes 0.1. Unclamped 0 with delay 0.1 gives 0;
            // unclamped 0.05 with delay 0.5 keeps 0.5, as the two no longer belong together.
            if (unclamped && (!delay || *delay == (*unclamped <= 0.01 ? 0.1 : *unclamped)))
                delay = unclamped;
            frames.push_back({frame.image, delay.value_or(0.0)});
        }
        std::optional<int> loopCount;
        // The loop count comes from the properties of the whole file, not of a frame. Without a
        // number there it stays empty, and the GIF gets no looping extension.
        if (const auto count = number(m_properties.value(ImageProperty::GIFDictionary).toMap().value(ImageProperty::GIFLoopCount)))
            loopCount = int(*count);
        return GIFEncoder::encode(frames, loopCount);
    }
    if (m_type == ImageType::ICO)
        return writeICO(images);
    if (m_type == ImageType::TIFF) {
        data = writeTIFF(images);
    } else {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, writerFormat(m_type));
        if (!writer.write(images.front())) {
            qCDebug(lcPlatformImage) << "could not write" << m_type << ":" << writer.errorString();
            return std::nullopt;
        }
        data = bytes;
    }
    if (!data)
        return std::nullopt;

    // Only the first frame's properties supply the metadata, for a TIFF of several pages too. GIF
    // and ICO have returned before this point, and BMP is ruled out by carriesMetadata().
    const ImageMetadata metadata = metadataOf(m_frames.front().properties);
    if (carriesMetadata(m_type) && !metadata.isEmpty()) {
        if (const auto withMetadata = metadata.replacingMetadata(*data))
            return withMetadata;
        // The pixels are written; only the metadata could not be added to them.
        qCWarning(lcPlatformImage) << "the image's metadata could not be written into" << m_type << "data";
    }
    return data;
}

} // namespace platform
