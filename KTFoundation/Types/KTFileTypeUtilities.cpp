/*
 * Answers questions about extensions, MIME types and items on disk by combining the type table
 * with file-system calls. The text functions never look at the disk and fall back to a generic
 * answer or an empty string. The URL functions accept local files only and examine the item itself
 * before using its name.
 */
#include <KTFoundation/Types/KTFileTypeUtilities.h>

#include <KTFoundation/Files/KTFolderListing.h>
#include <KTFoundation/Types/KTFileType.h>

#include <QFile>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace
{

QString extensionOf(const QString &name)
{
    const QString last = name.mid(name.lastIndexOf(u'/') + 1);
    // "a.tar.gz" gives "gz". A leading dot marks a hidden file, not an extension, so ".profile"
    // gives nothing, and neither does "conf.d/readme", because only the last component is
    // searched.
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot <= 0 ? QString() : last.mid(dot + 1);
}

} // namespace

QString ktMimeTypeForFileExtension(const QString &extension)
{
    const auto type = KTFileType::typeWithFilenameExtension(extension);
    // A type can match by extension and still have no MIME type, for example one added through
    // registerType().
    if (type && !type->preferredMIMEType().isEmpty())
        return type->preferredMIMEType();
    return u"application/octet-stream"_s;
}

QString ktMimeTypeForFilename(const QString &filename)
{
    return ktMimeTypeForFileExtension(extensionOf(filename));
}

QString ktFileExtensionForMimeType(const QString &mimeType)
{
    const auto type = KTFileType::typeWithMIMEType(mimeType);
    return type ? type->preferredFilenameExtension() : QString();
}

QString ktUTITypeForFileExtension(const QString &extension)
{
    const auto type = KTFileType::typeWithFilenameExtension(extension);
    return type ? type->identifier : KTFileType::ItemIdentifier;
}

bool ktIsImageMimeType(const QString &mimeType)
{
    return mimeType.startsWith(u"image/"_s);
}

bool ktIsWebFriendlyImageMimeType(const QString &mimeType)
{
    static const QStringList webFriendly {u"image/png"_s, u"image/jpeg"_s, u"image/gif"_s, u"image/jp2"_s, u"image/svg+xml"_s};
    return webFriendly.contains(mimeType);
}

bool ktIsWildcardMimeType(const QString &mimeType)
{
    return mimeType == u"*/*"_s;
}

std::optional<QString> typeIdentifier(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    struct stat st;
    // lstat does not follow a link in the last component, so a link is reported as a link even
    // when its target is missing.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode))
        return KTFileType::SymbolicLinkIdentifier;
    if (S_ISDIR(st.st_mode)) {
        if (ktIsFilePackageAtPath(path)) {
            // Packages do not descend from "public.data", the default filter, so the package type
            // has to be asked for explicitly. A package whose extension has no such type gets the
            // generic identifier.
            if (const auto type = KTFileType::typeWithFilenameExtension(extensionOf(path), KTFileType::PackageIdentifier))
                return type->identifier;
            return KTFileType::PackageIdentifier;
        }
        return KTFileType::FolderIdentifier;
    }
    if (const auto type = KTFileType::typeWithFilenameExtension(extensionOf(path)))
        return type->identifier;
    return KTFileType::DataIdentifier;
}

bool hasMatchingTypeIdentifier(const QUrl &url, const QUrl &other)
{
    return typeIdentifier(url) == typeIdentifier(other);
}

std::optional<KTFileResourceIdentifier> fileResourceIdentifier(const QUrl &url)
{
    struct stat st;
    // Here stat follows links, so a link and its target share one identity, and a dangling link
    // has none.
    if (!url.isLocalFile() || ::stat(QFile::encodeName(url.toLocalFile()).constData(), &st) != 0)
        return std::nullopt;
    return KTFileResourceIdentifier {quint64(st.st_dev), quint64(st.st_ino)};
}

bool hasMatchingFileResourceIdentifier(const QUrl &url, const QUrl &other)
{
    const auto mine = fileResourceIdentifier(url);
    // Without this check, two items that cannot be examined could compare as equal empty
    // optionals.
    if (!mine)
        return false;
    const auto theirs = fileResourceIdentifier(other);
    return theirs && *mine == *theirs;
}
