#pragma once

#include <PlatformImage/platformimage_export.h>

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform
{

/**
 * The EXIF metadata of an image: its EXIF, TIFF and GPS groups as property dictionaries (keys of
 * ImageProperty), read from and written into encoded bytes with exiv2, in memory only.
 *
 * A value object; every function may run on any thread.
 */
class PLATFORMIMAGE_EXPORT ImageMetadata
{
public:
    ImageMetadata() = default;

    /**
     * The metadata of encoded JPEG, PNG, TIFF or WebP bytes; empty for other formats and for bytes exiv2
     * cannot read (it reads them with its own size checks and never touches a file).
     */
    static ImageMetadata read(const QByteArray &encoded);

    /**
     * Sets one entry: \a group is ImageProperty::ExifDictionary, TIFFDictionary or GPSDictionary, \a key an
     * EXIF tag name of that group. Other groups, and null values, are ignored. Returns whether it was set.
     */
    bool setValueMatchingImageProperty(const QString &group, const QString &key, const QVariant &value);

    /** The entries of one group (empty when it has none). */
    QVariantMap group(const QString &group) const { return m_groups.value(group).toMap(); }
    /** Every group that has entries, keyed by its group key. */
    const QVariantMap &groups() const { return m_groups; }
    bool isEmpty() const { return m_groups.isEmpty(); }

    /**
     * \a encoded with its EXIF, IPTC and XMP metadata and comment replaced by this metadata (an empty object
     * removes them), the pixel data and colour profile untouched. For formats that carry no metadata (GIF,
     * BMP, ICO) an empty object gives the bytes unchanged. Nothing when exiv2 cannot write the format or the
     * entries.
     */
    std::optional<QByteArray> replacingMetadata(const QByteArray &encoded) const;

    bool operator==(const ImageMetadata &) const = default;

private:
    QVariantMap m_groups;
};

} // namespace platform
