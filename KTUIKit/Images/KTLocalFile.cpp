/*
 * Encodes images into uniquely named temporary files and recognises such files later by their
 * name. The shorter temporaryFileForImage overloads fill in PNG and the image source's size, then
 * pass control to the one that encodes and calls writeTemporaryFile. Failure to encode or to write
 * comes back as an empty optional.
 */
#include "KTLocalFile.h"

#include <KTFoundation/Strings/KTStringUtilities.h>
#include <KTFoundation/Types/KTFileTypeUtilities.h>

#include <Platform/Core/Files/UserTemporaryFolder.h>

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

std::optional<QString> KTLocalFile::mimeType() const
{
    if (!originalFilepath)
        return std::nullopt;
    return ktMimeTypeForFilename(QFileInfo(*originalFilepath).fileName());
}

std::optional<QString> KTLocalFile::writeTemporaryFile(const QString &extension, const QByteArray &data)
{
    const std::optional<std::filesystem::path> folder = platform::userTemporaryFolder();
    if (!folder)
        return std::nullopt;
    const QString path = QFile::decodeName(QByteArray::fromStdString(folder->string())) + u"/KTLocalFile-"_s + ktUniqueIdentifierString()
        + (extension.isEmpty() ? QString() : u"."_s + extension);
    QFile file(path);
    // A short write counts as failure, and flush() pushes out Qt's buffer so that a full disk is
    // noticed here, before the path is handed out.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size() || !file.flush()) {
        file.close();
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

std::optional<QString> KTLocalFile::temporaryFileForImage(const KTImage &image, KTBitmapImageFileType fileType, QSizeF pixelSize)
{
    const std::optional<QByteArray> data = image.ktImageDataForFormatType(fileType, pixelSize);
    if (!data)
        return std::nullopt;
    return writeTemporaryFile(ktFileExtensionForMimeType(KTImage::ktMimeTypeForBitmapImageFileType(fileType)), *data);
}

std::optional<QString> KTLocalFile::temporaryFileForImage(const KTImage &image, KTBitmapImageFileType fileType)
{
    return temporaryFileForImage(image, fileType, image.sizePropertyFromImageSource());
}

std::optional<QString> KTLocalFile::temporaryFileForImage(const KTImage &image)
{
    return temporaryFileForImage(image, KTBitmapImageFileType::png);
}

bool KTLocalFile::isTemporaryImageFile(const QString &path)
{
    // Looks at the name alone, neither at the folder nor at whether the file exists. The first
    // prefix must stay the same as the one used in writeTemporaryFile.
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(u"KTLocalFile-"_s) || name.startsWith(u"KT-QKFILE-TEMP-"_s);
}
