// Filing puzzles into the library: the native document in its source's folder, its database row, its
// upload, its index entry; and the look-up of a library file holding the same imported puzzle.

#include "PuzzleArchive.h"

#include <VantrelFoundation/Archive/FiledPuzzleRecord_p.h>

#include <VantrelFoundation/Archive/LibraryFiles.h>
#include <VantrelFoundation/Archive/PuzzleArchiveError.h>
#include <VantrelFoundation/Archive/PuzzleData.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <Platform/Core/Files/AtomicFile.h>

#include <QFileInfo>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace
{

// The limit for each request for exclusive access here, the same one batch filing uses.
constexpr double timeout = PuzzleArchive::exclusiveAccessTimeout;

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// The result is set only inside the handler, so it stays empty when performWithExclusiveAccess
// returns without having run it.
std::optional<QUrl> PuzzleArchive::savePuzzle(const PuzzleData &puzzleData)
{
    std::optional<QUrl> result;
    performWithExclusiveAccess(timeout, [&](const QUrl &libraryFolder, const QUrl &) { result = fileSaveBody(puzzleData, libraryFolder); });
    return result;
}

// Runs inside savePuzzle's exclusive access. The file is written before the row, upload and index
// entry that name it: a failed write throws before any of them, while a failed insert is only
// logged and the file's URL is still returned.
QUrl PuzzleArchive::fileSaveBody(const PuzzleData &puzzleData, const QUrl &libraryFolder)
{
    if (!puzzleData.puzzleSource)
        throw PuzzleArchiveError(PuzzleArchiveError::Case::invalidConfiguration);
    const PuzzleSource &source = *puzzleData.puzzleSource;
    // The folder's one-time repairs of earlier versions' files run before this file is there to be taken for one.
    maintainSourceFolderIfNeeded(source);
    const QUrl folder = sourceFolderURL(source.sourceName(), libraryFolder, true);

    // The bytes to write, and the puzzle they hold. Native bytes are written unchanged, but only when they
    // read as a native document: an error page filed as a puzzle would answer the date search for ever.
    const QString uti = puzzleData.format.uti();
    QByteArray bytes;
    std::shared_ptr<CrosswordPuzzle> puzzle;
    if (CrosswordFormat::isVantrelUTI(uti)) {
        try {
            puzzle = CrosswordPuzzleDocument::fromVantrelJSONData(puzzleData.rawData);
        } catch (...) {
            puzzle = nullptr;
        }
        // A parser that throws and one that returns null end in the same error, and nothing has
        // been written yet.
        if (!puzzle)
            throw CrosswordPuzzleError(CrosswordPuzzleError::Code::invalidPuzzleDataError);
        bytes = puzzleData.rawData;
    } else {
        // Any other format is converted first, so the library receives a native document whatever
        // came in, and the standard name below is built for the native format too.
        puzzle = CrosswordPuzzle::fromData(puzzleData.rawData, uti);
        bytes = CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle);
    }

    const QString standardName
        = PuzzleLibraryLayout::puzzleFileName(source, puzzleData.date, CrosswordFormat::vantrel, PuzzleLibraryLayout::standardDateFormat);
    const std::optional<QUrl> standardURL = PuzzleLibraryLayout::urlInside(folder, {standardName});
    if (!standardURL)
        throw PuzzleArchiveError(PuzzleArchiveError::Case::invalidConfiguration);
    const std::shared_ptr<PuzzleDatabase> database = puzzleDatabase();

    // A file of that name may already hold this very puzzle (a second download of the day, perhaps solved
    // partly): it stays, with its progress. A file holding another puzzle is never replaced either: the new
    // one gets a numbered name beside it.
    QUrl fileURL = *standardURL;
    // QFileInfo::exists follows links and is false for a link whose target is gone; the second
    // test makes such a dangling link count as a taken name as well.
    if (QFileInfo::exists(standardURL->toLocalFile()) || QFileInfo(standardURL->toLocalFile()).isSymLink()) {
        std::shared_ptr<CrosswordPuzzle> existing;
        // A file that cannot be read as a puzzle leaves existing null and so counts as a different
        // puzzle: it stays where it is and the new one goes beside it.
        try {
            existing = CrosswordPuzzle::fromLocalURL(*standardURL);
        } catch (...) {
        }
        if (existing && existing->contentHash() == puzzle->contentHash()) {
            if (database) {
                try {
                    // The record is built from the file on disk, not from the new download, so a
                    // row made here carries the progress already saved. The second call ties this
                    // hash and source to the standard name.
                    database->insertPuzzleIfAbsent(filedPuzzleRecord(*existing, source, standardName, platform::Date::now()));
                    database->updatePuzzleFileLocation(existing->contentHash(), source.uniqueIdentifier(), standardName);
                } catch (const PuzzleDatabaseError &error) {
                    qCWarning(lcVantrelFoundation).noquote() << u"Failed to insert puzzle into database: "_s + error.description();
                }
            }
            // Reached without a database or after a failed insert as well: the file is there, so
            // the day is no longer missing.
            clearMissingPuzzle(source, KTCalendarDate(puzzleData.date.secondsSinceReferenceDate));
            return *standardURL;
        }
        const std::optional<QUrl> free = PuzzleLibraryLayout::urlInside(folder, {LibraryFiles::freeFileName(folder.toLocalFile(), standardName)});
        if (!free)
            throw PuzzleArchiveError(PuzzleArchiveError::Case::invalidConfiguration);
        fileURL = *free;
    }

    if (const auto error = writeLibraryFile(fileURL, bytes))
        throw platform::ErrorException(*error);

    if (database) {
        try {
            // The record describes the bytes read back from disk under their final name. If they
            // cannot be read, the throw ends in the handlers below, and filing goes on without a
            // row or an upload.
            const std::optional<QByteArray> written = LibraryFiles::readFile(fileURL.toLocalFile());
            if (!written)
                throw CrosswordPuzzleError(CrosswordPuzzleError::Code::invalidPuzzleDataError);
            const auto filed = CrosswordPuzzle::fromLocalURL(fileURL, *written);
            const PuzzleRecord record = filedPuzzleRecord(*filed, source, fileURL.fileName(), platform::Date::now());
            database->insertPuzzle(record);
            qCInfo(lcVantrelFoundation).noquote() << u"Inserted puzzle into database: '"_s + record.title + u"' (hash: "_s + record.contentHash.left(8)
                    + u"..., publishDate: "_s + (record.publishDate ? QString::number(*record.publishDate) : u"nil"_s) + u")"_s;
            // Stands after the insert in the same try block, so a puzzle whose insert threw is not
            // uploaded.
            if (const auto coordinator = cloudCoordinator())
                coordinator->uploadPuzzleIfEnabled(record, fileURL);
        } catch (const PuzzleDatabaseError &error) {
            qCWarning(lcVantrelFoundation).noquote() << u"Failed to insert puzzle into database: "_s + error.description();
        } catch (const std::exception &error) {
            qCWarning(lcVantrelFoundation).noquote() << u"Failed to insert puzzle into database: "_s + describe(error);
        }
    }
    // From here on the steps follow the file, not the database: they run even when no row could be
    // made.
    PuzzleLibraryLayout::recordFirstStandardFilenameDate(source);
    // Nested in the access savePuzzle already holds, so performWithExclusiveAccess must allow
    // being entered again from its own handler.
    performWithExclusiveAccess(timeout, [&](const QUrl &, const QUrl &) { updatePuzzleIndex(fileURL, libraryFolder); });
    clearMissingPuzzle(source, KTCalendarDate(puzzleData.date.secondsSinceReferenceDate));
    return fileURL;
}

// Finds the format by trying: the bytes are filed as Across Lite first, and whatever that throws
// is dropped before they are filed as a native document. A caller therefore sees only the second
// attempt's error.
std::optional<QUrl> PuzzleArchive::savePuzzle(const QByteArray &data, const std::shared_ptr<PuzzleSource> &source, platform::Date date)
{
    try {
        return savePuzzle(PuzzleData(source, data, CrosswordFormat::acrossLite, date));
    } catch (...) {
    }
    return savePuzzle(PuzzleData(source, data, CrosswordFormat::vantrel, date));
}

std::optional<QUrl> PuzzleArchive::savePuzzle(const QUrl &fileURL, const std::shared_ptr<PuzzleSource> &source, platform::Date date)
{
    const std::optional<QByteArray> data = LibraryFiles::readFile(fileURL.toLocalFile());
    // readFile gives no reason for a failure, so each one is reported as EIO with the path
    // attached.
    if (!data)
        throw platform::ErrorException(platform::Error::withDescription(platform::POSIXErrorDomain, EIO, u"The file could not be read."_s)
                                           .withUserInfoValue(platform::Error::FilePathKey, fileURL.toLocalFile()));
    return savePuzzle(*data, source, date);
}

std::optional<QUrl> PuzzleArchive::existingPuzzleURL(const QUrl &fileURL, const std::shared_ptr<PuzzleSource> &source)
{
    const std::optional<QByteArray> data = LibraryFiles::readFile(fileURL.toLocalFile());
    if (!data)
        throw platform::ErrorException(platform::Error::withDescription(platform::POSIXErrorDomain, EIO, u"The file could not be read."_s)
                                           .withUserInfoValue(platform::Error::FilePathKey, fileURL.toLocalFile()));
    std::shared_ptr<CrosswordPuzzle> puzzle;
    // A file that can be read but not parsed means "no match", unlike an unreadable one, which
    // throws above.
    try {
        puzzle = CrosswordPuzzle::fromLocalURL(fileURL, *data);
    } catch (...) {
        return std::nullopt;
    }
    return existingPuzzleURL(*data, *puzzle, source);
}

// Searches in two steps: the listed infos are narrowed by exact title without opening files here,
// then only those candidates are read and compared byte for byte. With 200 infos and two of the
// same title, at most two files are read in the loop.
std::optional<QUrl> PuzzleArchive::existingPuzzleURL(const QByteArray &data, const CrosswordPuzzle &importedPuzzle, const std::shared_ptr<PuzzleSource> &source)
{
    if (!source)
        return std::nullopt;
    QList<PuzzleInfo> candidates;
    for (const PuzzleInfo &info : puzzleInfos(source)) {
        if (info.title == importedPuzzle.title())
            candidates.append(info);
    }
    // Returns before exclusive access is requested, so an import with an unknown title does not
    // wait for it.
    if (candidates.isEmpty())
        return std::nullopt;
    std::optional<QUrl> result;
    performWithExclusiveAccess(timeout, [&](const QUrl &libraryFolder, const QUrl &) {
        const QUrl folder = sourceFolderURL(source->sourceName(), libraryFolder, true);
        for (const PuzzleInfo &candidate : std::as_const(candidates)) {
            const std::optional<QUrl> url = PuzzleLibraryLayout::urlInside(folder, {candidate.localFileName});
            // A candidate that has no valid URL, cannot be read or cannot be parsed is skipped, so
            // one bad file does not hide a match further on.
            if (!url)
                continue;
            const std::optional<QByteArray> bytes = LibraryFiles::readFile(url->toLocalFile());
            if (!bytes)
                continue;
            std::shared_ptr<CrosswordPuzzle> puzzle;
            try {
                puzzle = CrosswordPuzzle::fromLocalURL(*url, *bytes);
            } catch (...) {
                continue;
            }
            // Filing converts other formats, so the stored file's own bytes can differ from the
            // import. The imported bytes are compared when the puzzle has them, otherwise the
            // file's bytes.
            const QByteArray stored = puzzle->importedPuzzleData().value_or(*bytes);
            if (stored == data) {
                result = url;
                // Leaves only the lambda; the first match in list order is the answer.
                return;
            }
        }
    });
    return result;
}

PuzzleRecord puzzleRecordOf(const CrosswordPuzzle &puzzle, std::optional<QString> sourceID, const QString &fileName, platform::Date now)
{
    PuzzleRecord record;
    record.contentHash = puzzle.contentHash();
    record.sourceID = std::move(sourceID);
    record.title = puzzle.title();
    record.author = puzzle.author();
    record.copyright = puzzle.copyright();
    // Without a publication date the field stays unset, which the log line in fileSaveBody prints
    // as "nil".
    if (puzzle.publicationDate())
        record.publishDate = puzzle.publicationDate()->dayOfCommonEra();
    record.dateAdded = now;
    record.localFileName = fileName;
    record.percentComplete = puzzle.completionProgress();
    // Derived from the progress just stored, so the two fields agree: 0.99 is not completed, 1.0
    // is.
    record.isCompleted = record.percentComplete >= 1.0;
    record.lastModifiedDate = now;
    return record;
}

// Used by single and batch filing alike, which keeps their rows the same in form. The caller
// passes the time, so a whole batch can share one.
PuzzleRecord filedPuzzleRecord(const CrosswordPuzzle &puzzle, const PuzzleSource &source, const QString &fileName, platform::Date now)
{
    return puzzleRecordOf(puzzle, source.uniqueIdentifier(), fileName, now);
}
