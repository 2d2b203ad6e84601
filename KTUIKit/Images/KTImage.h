#pragma once

#include <KTUIKit/Images/KTColorSpace.h>
#include <KTUIKit/Images/KTNativeImage.h>
#include <KTUIKit/ktuikit_export.h>

#include <KTFoundation/Types/KTFileType.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace platform
{
class ImageSource;
}

/** How much metadata image conversions keep. */
enum class KTImageMetadataPreservationStrategy {
    /** Nothing, except the GIF group when writing a GIF. */
    minimal = 0,
    /** Everything but the GPS group. */
    excludingLocation = 1,
    all = 2,
};

/** Bitmap file types of image data, by their stored numbers. */
enum class KTBitmapImageFileType { tiff = 0, bmp = 1, gif = 2, jpeg = 3, png = 4, jpeg2000 = 5 };

/**
 * The kit's image value: one image source (one frame or many) with the encoded bytes it was made from. It
 * answers which format the picture natively is, how large it is with its EXIF orientation applied, which
 * frames decode, what the interface shows for it, the properties of its frames, how its animation steps,
 * and it converts itself to other formats and sizes.
 *
 * Shared, never copied (std::shared_ptr); made only through the factories. Decoded frames and the shown
 * image are computed on first use and kept, so one instance is used by one thread at a time. The static
 * functions touch no instance and run on any thread.
 */
class KTUIKIT_EXPORT KTImage : public std::enable_shared_from_this<KTImage>
{
    struct Passkey
    {
    };

public:
    /** One frame for animatedGIFData(): an image and how long it is shown, in seconds. */
    struct AnimatedGIFFrame
    {
        QImage image;
        double duration = 0;
    };

    /** An image over \a imageSource; never fails. Its size is the upright pixel size, its colour space that of frame 0. */
    [[nodiscard]] static std::shared_ptr<KTImage> withImageSource(std::shared_ptr<const platform::ImageSource> imageSource);
    /** An image of encoded bytes of a format the image sources read; null for other bytes, a source without images or an ICO whose first image does not decode.
     */
    [[nodiscard]] static std::shared_ptr<KTImage> fromData(const QByteArray &data);
    /** An image of the interface's image, stored as TIFF, with the interface image's size; null when it cannot be stored. */
    [[nodiscard]] static std::shared_ptr<KTImage> fromPlatformNativeImage(const KTNativeImage &image);
    /** The largest image file fromContentsOfURL() reads. */
    static constexpr qsizetype MaximumFileSize = 64 * 1024 * 1024;
    /**
     * fromData() of a local file's bytes; null when the file cannot be read, is not a regular file (a FIFO or a
     * device is refused at once, never waited for) or holds more than MaximumFileSize bytes.
     */
    [[nodiscard]] static std::shared_ptr<KTImage> fromContentsOfURL(const QUrl &url);
    [[nodiscard]] static std::shared_ptr<KTImage> fromContentsOfFile(const QString &path);
    /** The application's image resource of that name, through fromPlatformNativeImage(); null when there is none. */
    [[nodiscard]] static std::shared_ptr<KTImage> named(const QString &name);
    [[nodiscard]] static std::shared_ptr<KTImage> namedByString(const QString &name);
    [[nodiscard]] static std::shared_ptr<KTImage> imageWithPlatformNativeImage(const KTNativeImage &image) { return fromPlatformNativeImage(image); }
    [[nodiscard]] static std::shared_ptr<KTImage> imageNamed(const QString &name) { return named(name); }
    [[nodiscard]] static std::shared_ptr<KTImage> imageNamedByString(const QString &name) { return namedByString(name); }

    /** Whether \a data is SVG text: its first 1024 bytes are UTF-8 that starts with an svg element (or an XML declaration followed by one). */
    static bool dataIsSVG(const QByteArray &data);
    /**
     * The drawing of SVG bytes at \a size (its own size when none or 0 x 0), stored as TIFF; null for bytes
     * that do not draw and for drawings too large to allocate.
     */
    [[nodiscard]] static std::shared_ptr<KTImage> imageFromSVGData(const QByteArray &data, std::optional<QSizeF> size);
    /**
     * Whether an SVG drawing is dark line art: an svg root, nothing embedded (image, foreignObject), and
     * every colour it paints with near-black (no component above 0.25) and colourless (spread at most 0.1).
     * False for bytes that are not well-formed XML. Any thread.
     */
    static bool svgDataIsDarkLineArt(const QByteArray &data);

    KTImage(Passkey, std::shared_ptr<const platform::ImageSource> imageSource);
    KTImage(const KTImage &) = delete;
    KTImage &operator=(const KTImage &) = delete;

    const std::shared_ptr<const platform::ImageSource> &imageSource() const { return m_imageSource; }
    /** The exact bytes given to fromData(); none for images made otherwise. */
    const std::optional<QByteArray> &originalData() const { return m_originalData; }

    /** The container format frame 0 was decoded from; TIFF when it did not decode or the type is unknown. */
    KTFileType nativeFormat() const;
    QString nativeFormatUTI() const;
    /** The native format's preferred MIME type, or "application/octet-stream". */
    QString nativeFormatMIMEType() const;

    /** The pixel size with the orientation applied, or the size of the interface image it was made from. */
    QSizeF size() const { return m_size; }
    void setSize(QSizeF size) { m_size = size; }
    KTImageMetadataPreservationStrategy metadataPreservationStrategy() const { return m_metadataPreservationStrategy; }
    void setMetadataPreservationStrategy(KTImageMetadataPreservationStrategy strategy) { m_metadataPreservationStrategy = strategy; }
    /** The colour space conversions aim at; initially that of frame 0. */
    const std::optional<KTColorSpace> &colorSpace() const { return m_colorSpace; }
    void setColorSpace(const std::optional<KTColorSpace> &colorSpace) { m_colorSpace = colorSpace; }

    /** Every frame that decodes, in source order (frames that do not decode are left out). */
    const QList<QImage> &cgImages() const;
    /** Frame 0, or the 1 × 1 transparent placeholder when it does not decode. */
    const QImage &firstCGImage() const;
    const QImage &cgImage() const { return firstCGImage(); }

    /** What the interface shows for this image: the value set last, else the upright image (see the .cpp). */
    KTNativeImage platformNativeImage() const;
    void setPlatformNativeImage(const KTNativeImage &image) { m_platformNativeImage = image; }
    /** The upright decoded frame \a index, sized size(); an index past the decoded frames shows frame 0. */
    KTNativeImage platformNativeImageAt(int index) const;
    KTNativeImage previewImage() const;

    // Properties of the source and animation stepping (KTImage_Properties.cpp).

    std::optional<QVariantMap> imageSourceProperties() const;
    std::optional<QVariantMap> imageProperties() const;
    /** The properties of a frame; no index and an index out of range read frame 0. */
    std::optional<QVariantMap> imagePropertiesAtIndex(std::optional<int> index) const;
    std::optional<QVariant> valueForPropertyNamed(const QString &name, std::optional<int> index = std::nullopt) const;
    std::optional<QString> stringForPropertyNamed(const QString &name, std::optional<int> index = std::nullopt) const;
    std::optional<QVariant> valueForEXIFPropertyNamed(const QString &name, std::optional<int> index = std::nullopt) const;
    std::optional<QVariant> valueForTIFFPropertyNamed(const QString &name, std::optional<int> index = std::nullopt) const;
    std::optional<QString> stringForTIFFPropertyNamed(const QString &name, std::optional<int> index = std::nullopt) const;
    std::optional<QVariant> valueForGIFPropertyNamed(const QString &name, std::optional<int> index = std::nullopt) const;
    std::optional<QVariant> numberForGIFPropertyNamed(const QString &name, std::optional<int> index = std::nullopt) const;
    std::optional<double> doubleForGIFPropertyNamed(const QString &name, std::optional<int> index = std::nullopt) const;
    std::optional<float> floatForGIFPropertyNamed(const QString &name, std::optional<int> index = std::nullopt) const;
    std::optional<int> intForGIFPropertyNamed(const QString &name, std::optional<int> index = std::nullopt) const;
    /** The upright pixel size: frame 0's pixel dimensions (else its decoded size), exchanged for orientations 5 to 8. */
    QSizeF sizePropertyFromImageSource() const;
    /** The EXIF subject area of frame 0 in upright pixel coordinates: a point, then a diameter or a width and height. */
    std::optional<QList<int>> subjectArea() const;
    /** True for a GIF of more than one image. */
    bool isAnimatable() const;
    /** The frame after \a from, wrapping to 0; nothing once the GIF's own loop count is smaller than \a loopCount, the loops already shown. */
    std::optional<int> nextImageIndex(int from, int loopCount) const;
    /** Seconds to show frame \a from (GIF delays of 0.01 s or less read 0.1 s); nothing when the frame has no delay. */
    std::optional<double> nextImageDelay(int from, int loopCount) const;

    // Conversions (KTImage_Conversion.cpp).

    static QString ktMimeTypeForBitmapImageFileType(KTBitmapImageFileType type);
    static KTBitmapImageFileType ktBitmapImageFileTypeForMimeType(const QString &mimeType);
    /** A GIF of \a frames looping \a loopCount times (0: for ever); nothing for no frames or when writing fails. */
    static std::optional<QByteArray> animatedGIFData(const std::vector<AnimatedGIFFrame> &frames, int loopCount);

    /**
     * This image as data of type \a formatUTI at \a pixelSize, with at most \a maximumImageCount frames (0 or
     * less: all). The source's bytes are kept when format, size, orientation and colour space already match;
     * otherwise frames are drawn upright at the size and encoded. Metadata follows metadataPreservationStrategy().
     * Nothing when no frame decodes or the data cannot be written.
     */
    std::optional<QByteArray> ktImageDataForFormatUTI(const QString &formatUTI, QSizeF pixelSize, int maximumImageCount) const;
    std::optional<QByteArray> ktImageDataForFormatMimeType(const QString &mimeType, QSizeF pixelSize) const;
    std::optional<QByteArray> ktImageDataForFormatMimeType(const QString &mimeType) const;
    std::optional<QByteArray> ktImageData() const;
    std::optional<QByteArray> ktImageDataForFormatType(KTBitmapImageFileType type, QSizeF pixelSize) const;
    std::optional<QByteArray> ktImageDataForFormatType(KTBitmapImageFileType type) const;
    /** This image at another pixel size in its own format, or this very image when that fails. */
    std::shared_ptr<KTImage> ktResizedImageWithPixelSize(QSizeF pixelSize, int maximumImageCount);
    /** This image scaled to fit \a maximumSize keeping its aspect (one frame), or this very image when it already fits. */
    std::shared_ptr<KTImage> ktThumbnailImageWithMaxSize(QSizeF maximumSize);

private:
    int imageOrientation() const;
    KTNativeImage uprightNativeImage(int index) const;
    KTNativeImage placeholderNativeImage() const;
    const KTNativeImage &platformNativeImageFromCGImageWithOrientationNormalized() const;
    std::optional<QByteArray> reencodedFromSource(
        const QString &formatUTI, const std::optional<QVariantMap> &container, const std::vector<std::optional<QVariantMap>> &frameProperties) const;
    std::optional<QByteArray> copiedSourceWithMetadata(
        const QString &formatUTI, const std::optional<QVariantMap> &container, const std::vector<std::optional<QVariantMap>> &frameProperties) const;

    std::shared_ptr<const platform::ImageSource> m_imageSource;
    std::optional<QByteArray> m_originalData;
    QSizeF m_size;
    KTImageMetadataPreservationStrategy m_metadataPreservationStrategy = KTImageMetadataPreservationStrategy::minimal;
    std::optional<KTColorSpace> m_colorSpace;
    std::optional<KTNativeImage> m_platformNativeImage;

    mutable std::optional<QList<QImage>> m_cgImages;
    /** The source indices of m_cgImages, in order. */
    mutable std::vector<int> m_decodedIndices;
    mutable std::optional<QImage> m_firstCGImage;
    mutable bool m_firstCGImageIsPlaceholder = false;
    mutable std::optional<KTNativeImage> m_uprightNativeImage;
};
