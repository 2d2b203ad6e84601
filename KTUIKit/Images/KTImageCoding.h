#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTFoundation/Preferences/KTCoder.h>

#include <QByteArray>

#include <memory>
#include <optional>

class KTImage;

/**
 * An image in the kit's keyed archives, under the class name "NSImage": its encoded bytes (those it was made
 * from, else its PNG form). Reading decodes the bytes again with KTImage::fromData(); bytes that are no image
 * fail the reading, as does an archive holding any other class, so stored image data cannot make the reader
 * build anything but an image.
 */
class KTUIKIT_EXPORT KTImageCoding : public KTSecureCoding
{
public:
    static inline const QString ClassName = QStringLiteral("NSImage");

    explicit KTImageCoding(std::shared_ptr<KTImage> image);

    const std::shared_ptr<KTImage> &image() const { return m_image; }

    QString codingClassName() const override { return ClassName; }
    void encodeWithCoder(KTCoder &coder) const override;

    /** Registers the decoder of "NSImage" with KTCoder (once; later calls do nothing). */
    static void registerCoding();
    /** The image as an archivable value. */
    static QVariant archivable(const std::shared_ptr<KTImage> &image);
    /** The keyed archive of \a image alone; nothing for no image or one without bytes to keep. */
    static std::optional<QByteArray> archivedData(const std::shared_ptr<KTImage> &image);
    /** The image of a keyed archive whose root is one image; null for any other data. */
    [[nodiscard]] static std::shared_ptr<KTImage> unarchivedImage(const QByteArray &data);

private:
    std::shared_ptr<KTImage> m_image;
};
