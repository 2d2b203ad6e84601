/*
 * Lists a folder's contents as names or full paths, and tells what kind of item lies at a path.
 * Names come from ktfiles::namesInFolder and are optionally sorted in place; the path functions
 * join them to the folder, and the filters then test the joined paths. Visibility is judged from
 * the text of the last component, while directory and package tests ask the file system. The URL
 * functions turn the URL into a local path and forward it. Nothing is cached, so two calls can
 * give different answers when the folder changes in between.
 */
#include <KTFoundation/Files/KTFolderListing.h>

#include <KTFoundation/Files/KTFileOperations.h>
#include <KTFoundation/Files/KTFilePath_p.h>

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace
{

bool isDirectoryPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as one, and a dangling link
    // makes the call fail and gives false.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString joined(const QString &folder, const QString &name)
{
    // The check keeps the root folder right: "/" and "etc" give "/etc", not "//etc".
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder % u'/' % name);
}

QString lastComponent(const QString &path)
{
    QString trimmed = path;
    // "/a/b/" is trimmed to "/a/b" and gives "b". The length test stops at "/", whose last
    // component is then empty.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

} // namespace

std::optional<QStringList> ktFilenamesInFolder(const QString &folder)
{
    return ktfiles::namesInFolder(folder);
}

std::optional<QStringList> ktSortedFilenamesInFolder(const QString &folder)
{
    auto names = ktfiles::namesInFolder(folder);
    if (names)
        ktfiles::sortInFinderOrder(*names);
    return names;
}

std::optional<QStringList> ktSimpleArrayOfFilenamesInFolder(const QString &folder)
{
    return ktSortedFilenamesInFolder(folder);
}

QStringList ktPathsInFolder(const QString &folder, bool sorted)
{
    const auto names = sorted ? ktSortedFilenamesInFolder(folder) : ktFilenamesInFolder(folder);
    QStringList paths;
    // An unreadable folder and an empty one look the same here; callers that must tell them apart
    // need the filename functions.
    if (!names)
        return paths;
    paths.reserve(names->size());
    for (const QString &name : *names)
        paths.append(joined(folder, name));
    return paths;
}

QStringList ktPathsInFolder(const QString &folder)
{
    return ktPathsInFolder(folder, false);
}

QStringList ktSortedPathsInFolder(const QString &folder)
{
    return ktPathsInFolder(folder, true);
}

QStringList ktSimpleArrayOfPathsInFolder(const QString &folder)
{
    return ktPathsInFolder(folder, true);
}

std::optional<QStringList> ktSimpleArrayOfFilenamesInFolder(const QString &folder, bool excludingDirectories)
{
    const auto names = ktSortedFilenamesInFolder(folder);
    if (!excludingDirectories)
        return names;
    QStringList files;
    // With exclusion the optional always holds a list, so has_value() does not reveal an
    // unreadable folder in this mode.
    if (!names)
        return files;
    for (const QString &name : *names) {
        const QString path = joined(folder, name);
        // The names are a snapshot, so an item may have vanished since; the full path is needed
        // because a bare name would be looked up in the working directory.
        if (KTFileExists(path) && !isDirectoryPath(path))
            files.append(name);
    }
    return files;
}

QStringList ktSimpleArrayOfVisiblePathsInFolder(const QString &folder, bool includingFolders)
{
    QStringList visible;
    const QStringList paths = ktSortedPathsInFolder(folder);
    for (const QString &path : paths) {
        if (!ktFileIsVisibleAtPath(path))
            continue;
        // A folder "Docs" is dropped here, while a folder "Foo.app" stays because a package is not
        // a conceptual directory.
        if (!includingFolders && ktIsConceptualDirectoryAtPath(path))
            continue;
        visible.append(path);
    }
    return visible;
}

QStringList KTVisibleFilePathArrayForFolder(const QString &folder, bool includeFolders)
{
    return ktSimpleArrayOfVisiblePathsInFolder(folder, includeFolders);
}

bool ktCopyVisibleFilesFromDirectory(const QString &source, const QString &destination)
{
    if (!isDirectoryPath(source))
        return false;
    const auto names = ktSortedFilenamesInFolder(source);
    if (!names)
        return false;
    bool allCopied = true;
    for (const QString &name : *names) {
        const QString path = joined(source, name);
        // Hidden names are skipped without counting as failures, and a failed copy does not end
        // the loop.
        if (ktFileIsVisibleAtPath(path) && !KTFileCopy(path, joined(destination, name)))
            allCopied = false;
    }
    return allCopied;
}

bool ktFileIsVisibleAtPath(const QString &path)
{
    const QString name = lastComponent(path);
    // The path "/" has an empty last component, so the root is reported as not visible.
    return !name.isEmpty() && !name.startsWith(u'.');
}

bool ktFileIsVisibleAtURL(const QUrl &url)
{
    // toLocalFile() is empty for a URL that is not a file URL, so such a URL counts as not
    // visible.
    return ktFileIsVisibleAtPath(url.toLocalFile());
}

bool isVisible(const QUrl &url)
{
    return ktFileIsVisibleAtPath(url.toLocalFile());
}

bool isDirectory(const QUrl &url)
{
    return url.isLocalFile() && isDirectoryPath(url.toLocalFile());
}

bool ktIsDirectoryAtPath(const QString &path)
{
    return isDirectoryPath(path);
}

bool ktIsFilePackageAtPath(const QString &path)
{
    static const QStringList bundleExtensions {u"app"_s, u"appex"_s, u"bundle"_s, u"framework"_s, u"plugin"_s};
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // This covers both a name without a dot (-1) and one whose only dot comes first (0), so a
    // folder named just ".app" is no package.
    if (dot <= 0)
        return false;
    // "Foo.APP" yields "APP" and matches without regard to case. The name is tested first, so
    // ordinary names cost no stat call.
    return bundleExtensions.contains(name.mid(dot + 1), Qt::CaseInsensitive) && isDirectoryPath(path);
}

bool isFilePackage(const QUrl &url)
{
    return url.isLocalFile() && ktIsFilePackageAtPath(url.toLocalFile());
}

bool ktIsConceptualDirectoryAtPath(const QString &path)
{
    return isDirectoryPath(path) && !ktIsFilePackageAtPath(path);
}

bool isConceptualDirectory(const QUrl &url)
{
    return url.isLocalFile() && ktIsConceptualDirectoryAtPath(url.toLocalFile());
}

bool isFileExtensionHidden(const QUrl &, bool)
{
    return false;
}

bool ktFileExtensionIsHiddenAtURL(const QUrl &url)
{
    return isFileExtensionHidden(url, true);
}

bool ktIsApplicationFileTypeAtRepresentedPath(const QString &path)
{
    const QString name = lastComponent(path);
    if (name.endsWith(u".app"_s, Qt::CaseInsensitive))
        return ktIsFilePackageAtPath(path);
    if (name.endsWith(u".desktop"_s, Qt::CaseInsensitive)) {
        struct stat st;
        // Links are followed, so a link to a regular desktop entry file qualifies, but a folder
        // named "x.desktop" does not.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
    }
    return false;
}
