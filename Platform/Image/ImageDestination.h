#pragma once

#include <PlatformImage/platformimage_export.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace platform
{

class ImageMetadata;
class ImageSource;

/**
 * Writes images of one type into a growable buffer: container properties, then the announced number of
 * images, each with its properties (keys of ImageProperty), then finalize().
 *
 * Types written: PNG, JPEG, TIFF, BMP, GIF, ICO and WebP. GIF and ICO hold every image (GIF timing from each
 * image's GIF group, looping from the container's); TIFF holds one page per image; the other formats hold
 * the first image only. EXIF, TIFF and GPS groups and the orientation of the first image are written with
 * exiv2 where the format carries them (JPEG, PNG, TIFF, WebP). A null property value leaves that property
 * out.
 *
 * One thread at a time; used once.
 */
class PLATFORMIMAGE_EXPORT ImageDestination
{
public:
    /** A destination for \a count images of \a type, or null when that type is not written here. */
    [[nodiscard]] static std::unique_ptr<ImageDestination> create(const QString &type, int count);
    static bool canWrite(const QString &type);

    QString type() const { return m_type; }
    void setProperties(const std::optional<QVariantMap> &properties);
    void addImage(const QImage &image, const std::optional<QVariantMap> &properties);
    /**
     * Adds image \a index of \a source with the source's properties of that image, overridden entry by entry
     * (inside the groups too) by \a properties; a null value removes the entry.
     */
    void addImageFromSource(const ImageSource &source, int index, const std::optional<QVariantMap> &properties);
    /**
     * Takes \a source whole, its encoded bytes kept and only its metadata replaced by \a metadata (an empty
     * one removes it); the destination must have the source's type. On failure returns false with a sentence
     * in \a error, and the destination stays unusable.
     */
    bool copyImageSource(const ImageSource &source, const ImageMetadata &metadata, QString *error = nullptr);
    /**
     * Writes the file. False when an image could not be added, fewer or more images were added than
     * announced, or the encoder failed; data() is then empty.
     */
    [[nodiscard]] bool finalize();
    /** The bytes written by a successful finalize(). */
    const QByteArray &data() const { return m_data; }

private:
    ImageDestination(QString type, int count);

    struct Frame
    {
        QImage image;
        QVariantMap properties;
    };

    std::optional<QByteArray> encode() const;

    QString m_type;
    int m_count = 0;
    QVariantMap m_properties;
    std::vector<Frame> m_frames;
    bool m_failed = false;
    bool m_copied = false;
    bool m_finalized = false;
    QByteArray m_data;
};

} // namespace platform
