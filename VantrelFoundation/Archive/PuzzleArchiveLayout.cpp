// The library layout operations of PuzzleArchive: source folders, the search for a puzzle file and the
// folder cache files.

#include "PuzzleArchive.h"

#include <VantrelFoundation/Archive/PuzzleArchiveError.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteDecoder.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Files/KTFileOperations.h>

#include <Platform/Core/Files/AtomicFile.h>

#include <QFile>

using namespace Qt::StringLiterals;

namespace
{

// An empty optional means the file could not be opened or read to the end. An empty file gives an
// empty array instead, so a caller that needs content has to test for that itself, as
// findPuzzleFile() does.
std::optional<QByteArray> readFile(const QUrl &url)
{
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() hands back whatever it got before a failure, so only the error state tells a
    // cut-off read from a complete one.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The throwing counterpart of readFile(), for files whose absence the caller has to hear of. The
// error carries a POSIX code and the path that failed.
QByteArray readRequiredFile(const QUrl &url)
{
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        // ENOENT is kept for a file that is really absent. One that exists but cannot be opened
        // gives EIO, so a caller can tell "never written" from "unreadable".
        const int code = file.error() == QFileDevice::OpenError && !file.exists() ? ENOENT : EIO;
        throw platform::ErrorException(platform::Error::withDescription(platform::POSIXErrorDomain, code, file.errorString())
                                           .withUserInfoValue(platform::Error::FilePathKey, url.toLocalFile()));
    }
    return file.readAll();
}

// Turns a name that urlInside() refuses into an invalidConfiguration error, so the callers below
// can use the result without a check.
QUrl fileInside(const QUrl &folder, const QString &name)
{
    const std::optional<QUrl> url = PuzzleLibraryLayout::urlInside(folder, {name});
    if (!url)
        throw PuzzleArchiveError(PuzzleArchiveError::Case::invalidConfiguration);
    return *url;
}

// Turns the error returned by writeLibraryFile() into an exception, so reads and writes of the
// folder files fail in the same way.
void write(const QUrl &url, const QByteArray &bytes)
{
    if (const auto error = PuzzleLibraryLayout::writeLibraryFile(url, bytes))
        throw platform::ErrorException(*error);
}

} // namespace

// With `create` false the URL comes back whether or not the folder exists. A folder that cannot be
// created gives the same error as a name that fileInside() refuses.
QUrl PuzzleArchive::sourceFolderURL(const QString &folderName, const QUrl &libraryFolder, bool create) const
{
    const QUrl folder = fileInside(libraryFolder, PuzzleLibraryLayout::safePathComponent(folderName));
    if (create && !ktSimpleCreateDirectoryAtPath(folder.toLocalFile(), true))
        throw PuzzleArchiveError(PuzzleArchiveError::Case::invalidConfiguration);
    return folder;
}

// Tries up to four names and returns the first whose content passes: the native and then the
// Across Lite file under the local date pattern, then the same two under the standard pattern. The
// source's folder is created on the way, so even a search without a result leaves it behind.
std::optional<QUrl> PuzzleArchive::findPuzzleFile(const PuzzleSource &source, platform::Date date, const QUrl &libraryFolder) const
{
    const QUrl folder = sourceFolderURL(source.sourceName(), libraryFolder, true);
    QStringList patterns;
    // The local pattern goes first, and only if the layout allows it for this date and source. The
    // standard pattern is added in either case, so the list is never empty.
    if (const std::optional<QString> local = PuzzleLibraryLayout::localShortDateFormat(); local && PuzzleLibraryLayout::mayUseLocalDateFormat(date, source))
        patterns.append(*local);
    patterns.append(PuzzleLibraryLayout::standardDateFormat);
    for (const QString &pattern : std::as_const(patterns)) {
        const QUrl native = fileInside(folder, PuzzleLibraryLayout::puzzleFileName(source, date, CrosswordFormat::vantrel, pattern));
        // An empty native file counts as absent, and the search goes on to the next name.
        if (const auto bytes = readFile(native); bytes && !bytes->isEmpty())
            return native;
        const QUrl acrossLite = fileInside(folder, PuzzleLibraryLayout::puzzleFileName(source, date, CrosswordFormat::acrossLite, pattern));
        // The name alone is not enough here: the bytes must look like an Across Lite puzzle.
        if (const auto bytes = readFile(acrossLite); bytes && AcrossLiteDecoder::dataLooksLikeAcrossLitePuzzle(*bytes))
            return acrossLite;
    }
    return std::nullopt;
}

void PuzzleArchive::writeMetadataFile(const QString &folderName, const PuzzleIndex &index, const QUrl &libraryFolder) const
{
    SourceFolderMetadata metadata;
    // The version map is shared with setCachedMaintenanceVersion(), so it is read on the state
    // queue. A folder without an entry is written with version 0.
    metadata.lastMaintenanceUpdate = onStateQueue([&] { return m_cachedMaintenanceVersions.value(folderName, 0); });
    metadata.puzzleIndex = index;
    write(fileInside(sourceFolderURL(folderName, libraryFolder, false), PuzzleLibraryLayout::metadataFileName), metadata.encode());
}

SourceFolderMetadata PuzzleArchive::readMetadataFile(const QString &folderName, const QUrl &libraryFolder) const
{
    return SourceFolderMetadata::decode(readRequiredFile(fileInside(sourceFolderURL(folderName, libraryFolder, false), PuzzleLibraryLayout::metadataFileName)));
}

PuzzleIndex PuzzleArchive::readLegacyIndexFile(const QString &folderName, const QUrl &libraryFolder) const
{
    return SourceFolderMetadata::decodeLegacyIndex(
        readRequiredFile(fileInside(sourceFolderURL(folderName, libraryFolder, false), PuzzleLibraryLayout::legacyIndexFileName)));
}

// The file is written from `infos` alone, so callers pass the full set of records with their
// change already merged in, not a single day.
void PuzzleArchive::writeMissingPuzzleFile(const PuzzleSource &source, const MissingPuzzleInfos &infos, const QUrl &libraryFolder) const
{
    const QUrl folder = sourceFolderURL(source.sourceName(), libraryFolder, true);
    write(fileInside(folder, PuzzleLibraryLayout::missingPuzzlesFileName), SourceFolderMetadata::encodeMissingPuzzleInfos(infos));
}

MissingPuzzleInfos PuzzleArchive::readMissingPuzzleFile(const PuzzleSource &source, const QUrl &libraryFolder)
{
    const QUrl folder = sourceFolderURL(source.sourceName(), libraryFolder, false);
    MissingPuzzleInfos infos
        = SourceFolderMetadata::decodeMissingPuzzleInfos(readRequiredFile(fileInside(folder, PuzzleLibraryLayout::missingPuzzlesFileName)));
    // The folder is found by the source's name, but the cache is keyed by its unique identifier.
    // If the read throws, this line is not reached and the cache stays as it was.
    onStateQueue([&] { m_cachedMissingPuzzleInfos.insert(source.uniqueIdentifier(), infos); });
    return infos;
}

// An empty optional means nothing is cached for the source; an empty map means its records are
// loaded and there are none. The copy is made on the state queue, so the caller can use it freely
// afterwards.
std::optional<MissingPuzzleInfos> PuzzleArchive::cachedMissingPuzzleInfos(const QString &sourceID) const
{
    return onStateQueue([&]() -> std::optional<MissingPuzzleInfos> {
        const auto it = m_cachedMissingPuzzleInfos.constFind(sourceID);
        if (it == m_cachedMissingPuzzleInfos.cend())
            return std::nullopt;
        return *it;
    });
}

// Keyed by folder name, the key writeMetadataFile() looks up. This call changes only memory; the
// version reaches the disk with the next metadata write.
void PuzzleArchive::setCachedMaintenanceVersion(const QString &folderName, qint64 version)
{
    onStateQueue([&] { m_cachedMaintenanceVersions.insert(folderName, version); });
}
