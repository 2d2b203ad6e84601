#include "KTImage.h"

#include "KTDrawingContext.h"
#include "KTUpOrientedImage.h"

#include <KTUIKit/Logging.h>

#include <KTFoundation/Files/KTFileOperations.h>

#include <Platform/Core/Resources/Bundle.h>
#include <Platform/Image/ImageDestination.h>
#include <Platform/Image/ImageProperties.h>
#include <Platform/Image/ImageSource.h>

#include <QImageReader>

using namespace Qt::StringLiterals;

namespace
{

/** The 1 × 1 transparent image that stands in for frames that do not decode; made once per process. */
const QImage &placeholderImage()
{
    static const QImage placeholder = [] {
        const auto context = KTDrawingContext::drawingContextWithSize(QSizeF(1, 1));
        return context ? context->copyContentsAsImage() : QImage();
    }();
    return placeholder;
}

/** The image's pixels as a TIFF file, as the interface's images are stored. */
std::optional<QByteArray> tiffRepresentation(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    auto destination = platform::ImageDestination::create(platform::ImageType::TIFF, 1);
    if (!destination)
        return std::nullopt;
    destination->addImage(image, QVariantMap());
    if (!destination->finalize())
        return std::nullopt;
    return destination->data();
}

} // namespace

KTImage::KTImage(Passkey, std::shared_ptr<const platform::ImageSource> imageSource)
    : m_imageSource(std::move(imageSource))
{
}

std::shared_ptr<KTImage> KTImage::withImageSource(std::shared_ptr<const platform::ImageSource> imageSource)
{
    Q_ASSERT(imageSource);
    auto image = std::make_shared<KTImage>(Passkey(), std::move(imageSource));
    image->m_size = image->sizePropertyFromImageSource();
    image->m_colorSpace = KTDrawingContext::colorSpaceOfImage(image->firstCGImage());
    return image;
}

std::shared_ptr<KTImage> KTImage::fromData(const QByteArray &data)
{
    if (dataIsSVG(data)) {
        // The drawing of the SVG, stored as TIFF; the SVG text itself is not kept.
        return imageFromSVGData(data, std::nullopt);
    }

    auto source = platform::ImageSource::create(data);
    if (!source || source->count() < 1)
        return nullptr;
    // An ICO directory may name images that are not there; the first one must decode.
    if (source->type() == platform::ImageType::ICO && !source->imageAtIndex(0))
        return nullptr;
    auto image = withImageSource(std::move(source));
    image->m_originalData = data;
    return image;
}

std::shared_ptr<KTImage> KTImage::fromPlatformNativeImage(const KTNativeImage &native)
{
    const std::optional<QByteArray> tiff = tiffRepresentation(native.image);
    if (!tiff)
        return nullptr;
    auto image = fromData(*tiff);
    if (!image)
        return nullptr;
    image->m_size = native.size;
    return image;
}

std::shared_ptr<KTImage> KTImage::fromContentsOfURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return nullptr;
    // Dropped and pasted names come from outside: read without waiting and within a bound, on the main thread.
    const std::optional<QByteArray> data = ktContentsOfRegularFile(url.toLocalFile(), MaximumFileSize);
    if (!data)
        return nullptr;
    return fromData(*data);
}

std::shared_ptr<KTImage> KTImage::fromContentsOfFile(const QString &path)
{
    return fromContentsOfURL(QUrl::fromLocalFile(path));
}

std::shared_ptr<KTImage> KTImage::named(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    const platform::Bundle &bundle = platform::Bundle::mainBundle();
    for (const QString &extension : {QString(), u"png"_s, u"tiff"_s, u"jpg"_s, u"gif"_s, u"ico"_s}) {
        const std::optional<QString> path = bundle.resourcePath(name, extension);
        if (!path)
            continue;
        QImageReader reader(*path);
        QImage image;
        if (!reader.read(&image))
            continue;
        return fromPlatformNativeImage({image, image.deviceIndependentSize()});
    }
    return nullptr;
}

std::shared_ptr<KTImage> KTImage::namedByString(const QString &name)
{
    return named(name);
}

KTFileType KTImage::nativeFormat() const
{
    // Decoding frame 0 tells whether it came from the container or is the placeholder.
    firstCGImage();
    if (!m_firstCGImageIsPlaceholder) {
        if (auto type = KTFileType::typeWithIdentifier(m_imageSource->type()))
            return *type;
    }
    return KTFileType::typeWithIdentifier(platform::ImageType::TIFF).value_or(KTFileType {platform::ImageType::TIFF, {u"image/tiff"_s}, {}, {}});
}

QString KTImage::nativeFormatUTI() const
{
    return nativeFormat().identifier;
}

QString KTImage::nativeFormatMIMEType() const
{
    const QString mimeType = nativeFormat().preferredMIMEType();
    return mimeType.isEmpty() ? u"application/octet-stream"_s : mimeType;
}

const QList<QImage> &KTImage::cgImages() const
{
    if (!m_cgImages) {
        QList<QImage> images;
        m_decodedIndices.clear();
        for (int index = 0; index < m_imageSource->count(); ++index) {
            if (auto image = m_imageSource->imageAtIndex(index)) {
                images.append(*image);
                m_decodedIndices.push_back(index);
            }
        }
        m_cgImages = images;
    }
    return *m_cgImages;
}

const QImage &KTImage::firstCGImage() const
{
    if (!m_firstCGImage) {
        if (auto image = m_imageSource->imageAtIndex(0)) {
            m_firstCGImage = *image;
        } else {
            m_firstCGImage = placeholderImage();
            m_firstCGImageIsPlaceholder = true;
        }
    }
    return *m_firstCGImage;
}

KTNativeImage KTImage::placeholderNativeImage() const
{
    return {placeholderImage(), sizePropertyFromImageSource()};
}

KTNativeImage KTImage::uprightNativeImage(int index) const
{
    const QList<QImage> &images = cgImages();
    if (images.isEmpty())
        return placeholderNativeImage();
    QImage frame = images.value(index >= 0 && index < images.size() ? index : 0);
    const int orientation = imageOrientation();
    if (orientation != 1) {
        if (auto upright = KTNewUpOrientedImageFromImageWithOrientation(frame, orientation))
            frame = *upright;
    }
    return {frame, m_size};
}

const KTNativeImage &KTImage::platformNativeImageFromCGImageWithOrientationNormalized() const
{
    if (m_uprightNativeImage)
        return *m_uprightNativeImage;
    if (m_imageSource->count() < 2) {
        m_uprightNativeImage = cgImages().isEmpty() ? placeholderNativeImage() : uprightNativeImage(0);
        return *m_uprightNativeImage;
    }
    // Several frames: the data of every frame in the native format, decoded again, so that an animated
    // image is shown from data that still holds its animation.
    m_uprightNativeImage = placeholderNativeImage();
    if (const auto data = ktImageDataForFormatMimeType(nativeFormatMIMEType())) {
        if (const auto source = platform::ImageSource::create(*data)) {
            if (const auto image = source->imageAtIndex(0))
                m_uprightNativeImage = KTNativeImage {*image, QSizeF(image->size())};
        }
    }
    return *m_uprightNativeImage;
}

KTNativeImage KTImage::platformNativeImage() const
{
    if (m_platformNativeImage)
        return *m_platformNativeImage;
    return platformNativeImageFromCGImageWithOrientationNormalized();
}

KTNativeImage KTImage::platformNativeImageAt(int index) const
{
    // Indices count decoded frames: one past them (possible when a frame of the source does not decode)
    // shows frame 0, as an index past the source's count does.
    if (index < 0 || index >= m_imageSource->count() || index >= cgImages().size())
        index = 0;
    return uprightNativeImage(index);
}

KTNativeImage KTImage::previewImage() const
{
    return uprightNativeImage(0);
}
