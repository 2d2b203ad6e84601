/*
 * Stores an image in a keyed archive as a single byte string. Writing runs from archivedData()
 * through archivable() to encodeWithCoder(), and reading from unarchivedImage() to decodeImage(),
 * which rebuilds the image from those bytes. Both routes call registerCoding() before they archive
 * or read, so callers need no set-up of their own.
 */
#include "KTImageCoding.h"

#include <KTUIKit/Images/KTImage.h>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

const QString DataKey = u"data"_s;

KTCodingObject decodeImage(KTCoder &coder)
{
    const std::optional<QByteArray> data = coder.decodeData(DataKey);
    if (!data || data->isEmpty())
        return nullptr;
    auto image = KTImage::fromData(*data);
    if (!image)
        return nullptr;
    return std::make_shared<KTImageCoding>(std::move(image));
}

} // namespace

KTImageCoding::KTImageCoding(std::shared_ptr<KTImage> image)
    : m_image(std::move(image))
{
}

void KTImageCoding::encodeWithCoder(KTCoder &coder) const
{
    if (!m_image)
        return;
    // The original bytes are preferred so that an image is not encoded anew; PNG serves images
    // that have none.
    std::optional<QByteArray> bytes = m_image->originalData();
    if (!bytes)
        bytes = m_image->ktImageDataForFormatType(KTBitmapImageFileType::png);
    // With neither form the key is left out, and decodeImage() answers null when it gets no data.
    if (bytes)
        coder.encodeObject(*bytes, DataKey);
}

void KTImageCoding::registerCoding()
{
    static std::once_flag once;
    std::call_once(once, [] { KTCoder::registerClass(ClassName, &decodeImage); });
}

QVariant KTImageCoding::archivable(const std::shared_ptr<KTImage> &image)
{
    registerCoding();
    return QVariant::fromValue(KTCodingObject(std::make_shared<KTImageCoding>(image)));
}

std::optional<QByteArray> KTImageCoding::archivedData(const std::shared_ptr<KTImage> &image)
{
    if (!image)
        return std::nullopt;
    return KTCoder::archivedData(archivable(image));
}

std::shared_ptr<KTImage> KTImageCoding::unarchivedImage(const QByteArray &data)
{
    registerCoding();
    const std::optional<QVariant> root = KTCoder::unarchivedObject({ClassName}, data);
    if (!root || !root->canConvert<KTCodingObject>())
        return nullptr;
    const auto coding = std::dynamic_pointer_cast<KTImageCoding>(root->value<KTCodingObject>());
    return coding ? coding->image() : nullptr;
}
