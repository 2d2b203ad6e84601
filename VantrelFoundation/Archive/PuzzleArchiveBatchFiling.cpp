// Filing many puzzles at once: the same files, names and rows as filing them one by one, with the disk flushes,
// claims, transactions and index updates of the whole batch shared.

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

#include <KTFoundation/Files/KTFileOperations.h>

#include <Platform/Core/Files/AtomicFile.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace
{

/** One source folder of the batch: what the batch gave out in it. */
struct BatchFolder
{
    QUrl url;
    /** Names given to files of this batch, with the puzzle each holds. */
    QHash<QString, QString> hashByName;
    /** The file of each puzzle of this batch, by content hash. */
    QHash<QString, QUrl> urlByHash;
};

/** A puzzle of the batch written into the library. */
struct WrittenPuzzle
{
    std::shared_ptr<CrosswordPuzzle> puzzle;
    std::shared_ptr<PuzzleSource> source;
    QUrl url;
    QString folderKey;
};

/** The day of a puzzle the batch filed or found filed, and its file. */
struct FoundDay
{
    std::shared_ptr<PuzzleSource> source;
    KTCalendarDate day;
    QUrl url;
};

} // namespace

QList<PuzzleArchive::FilingResult> PuzzleArchive::savePuzzles(const QList<PuzzleData> &puzzles)
{
    QList<FilingResult> results(puzzles.size());
    if (puzzles.isEmpty())
        return results;
    performWithExclusiveAccess(exclusiveAccessTimeout, [&](const QUrl &libraryFolder, const QUrl &) { fileBatchBody(puzzles, results, libraryFolder); });
    return results;
}

void PuzzleArchive::fileBatchBody(const QList<PuzzleData> &puzzles, QList<FilingResult> &results, const QUrl &libraryFolder)
{
    const platform::Date now = platform::Date::now();
    const std::shared_ptr<PuzzleDatabase> database = puzzleDatabase();

    QHash<QString, BatchFolder> folders;
    QHash<const PuzzleSource *, std::shared_ptr<PuzzleLibraryLayout::FileNamer>> namers;
    QList<WrittenPuzzle> written;
    platform::NewFileBatch files;
    QList<PuzzleRecord> keptRecords;
    // Every puzzle filed or found: its day is no longer a missing day.
    QList<FoundDay> foundDays;

    for (qsizetype i = 0; i < puzzles.size(); ++i) {
        const PuzzleData &puzzleData = puzzles[i];
        try {
            if (!puzzleData.puzzleSource)
                throw PuzzleArchiveError(PuzzleArchiveError::Case::invalidConfiguration);
            const PuzzleSource &source = *puzzleData.puzzleSource;
            const QString folderKey = source.sourceName();
            if (!folders.contains(folderKey)) {
                // The folder's one-time repairs of earlier versions' files run before this batch's files are there.
                maintainSourceFolderIfNeeded(source);
                folders.insert(folderKey, BatchFolder {sourceFolderURL(source.sourceName(), libraryFolder, true), {}, {}});
            }
            BatchFolder &folder = folders[folderKey];

            auto namer = namers.find(&source);
            if (namer == namers.end())
                namer = namers.insert(
                    &source, std::make_shared<PuzzleLibraryLayout::FileNamer>(source, CrosswordFormat::vantrel, PuzzleLibraryLayout::standardDateFormat));
            const QString standardName = (*namer)->fileName(puzzleData.date);
            const std::optional<QUrl> standardURL = PuzzleLibraryLayout::urlInside(folder.url, {standardName});
            if (!standardURL)
                throw PuzzleArchiveError(PuzzleArchiveError::Case::invalidConfiguration);

            // The bytes to write and the puzzle they hold, read once as the file will be read: native bytes
            // only when they read as a native document, so that an error page is never filed as a puzzle.
            const QString uti = puzzleData.format.uti();
            QByteArray bytes;
            std::shared_ptr<CrosswordPuzzle> puzzle;
            if (CrosswordFormat::isVantrelUTI(uti)) {
                try {
                    puzzle = CrosswordPuzzle::fromLocalURL(*standardURL, puzzleData.rawData);
                } catch (...) {
                    throw CrosswordPuzzleError(CrosswordPuzzleError::Code::invalidPuzzleDataError);
                }
                bytes = puzzleData.rawData;
            } else {
                bytes = CrosswordPuzzleDocument::vantrelDataRepresentation(*CrosswordPuzzle::fromData(puzzleData.rawData, uti));
                puzzle = CrosswordPuzzle::fromLocalURL(*standardURL, bytes);
            }
            const QString hash = puzzle->contentHash();
            const KTCalendarDate day(puzzleData.date.secondsSinceReferenceDate);

            // The same puzzle given twice: filed once.
            if (const auto filed = folder.urlByHash.constFind(hash); filed != folder.urlByHash.cend()) {
                results[i].url = *filed;
                continue;
            }
            // A file of the standard name holding this very puzzle stays, with its progress, as filing one keeps it.
            const auto givenOut = [&folder](const QString &name) { return folder.hashByName.contains(name); };
            const QString freeName = LibraryFiles::freeFileName(folder.url.toLocalFile(), standardName, givenOut);
            const bool standardNameFree = freeName == standardName;
            if (!standardNameFree && !folder.hashByName.contains(standardName)) {
                std::shared_ptr<CrosswordPuzzle> existing;
                try {
                    existing = CrosswordPuzzle::fromLocalURL(*standardURL);
                } catch (...) {
                }
                if (existing && existing->contentHash() == hash) {
                    keptRecords.append(filedPuzzleRecord(*existing, source, standardName, now));
                    foundDays.append({puzzleData.puzzleSource, day, *standardURL});
                    folder.urlByHash.insert(hash, *standardURL);
                    results[i].url = *standardURL;
                    continue;
                }
            }
            const std::optional<QUrl> url = standardNameFree ? standardURL : PuzzleLibraryLayout::urlInside(folder.url, {freeName});
            if (!url)
                throw PuzzleArchiveError(PuzzleArchiveError::Case::invalidConfiguration);

            // Written now; flushed and named with the rest of the batch.
            const QString path = url->toLocalFile();
            std::optional<platform::Error> error = LibraryFiles::injectedWriteFailure(path);
            if (!error)
                error = files.add(QFile::encodeName(path).toStdString(), bytes);
            if (error) {
                qCWarning(lcVantrelFoundation).noquote() << u"Failed to write puzzle library file "_s + path + u": "_s + error->localizedDescription();
                throw platform::ErrorException(*error);
            }
            puzzle->setLocalPuzzleURL(*url);
            folder.hashByName.insert(url->fileName(), hash);
            folder.urlByHash.insert(hash, *url);
            written.append(WrittenPuzzle {puzzle, puzzleData.puzzleSource, *url, folderKey});
            foundDays.append({puzzleData.puzzleSource, day, *url});
            results[i].url = url;
        } catch (...) {
            results[i].error = std::current_exception();
        }
    }

    // The files and their folder entries reach the disk before the rows that name them. A file that could not be
    // flushed or named leaves its puzzle (and the same puzzle given again) unfiled.
    const platform::NewFileBatch::Committed committed = files.commit();
    for (const platform::Error &error : committed.folderFailures)
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to flush the puzzle folder "_s + error.userInfo().value(platform::Error::FilePathKey).toString()
                + u": "_s + error.localizedDescription();
    QSet<QUrl> unnamed;
    for (std::size_t i = 0; i < committed.files.size(); ++i) {
        const std::optional<platform::Error> &error = committed.files[i];
        if (!error)
            continue;
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to write puzzle library file "_s + written[qsizetype(i)].url.toLocalFile() + u": "_s
                + error->localizedDescription();
        unnamed.insert(written[qsizetype(i)].url);
        for (FilingResult &result : results) {
            if (result.url == written[qsizetype(i)].url) {
                result.url.reset();
                result.error = std::make_exception_ptr(platform::ErrorException(*error));
            }
        }
    }
    if (!unnamed.isEmpty()) {
        written.removeIf([&](const WrittenPuzzle &entry) { return unnamed.contains(entry.url); });
        foundDays.removeIf([&](const FoundDay &found) { return unnamed.contains(found.url); });
    }

    if (database && (!written.isEmpty() || !keptRecords.isEmpty())) {
        QList<PuzzleRecord> filedRecords;
        filedRecords.reserve(written.size());
        for (const WrittenPuzzle &entry : std::as_const(written))
            filedRecords.append(filedPuzzleRecord(*entry.puzzle, *entry.source, entry.url.fileName(), now));
        QList<std::pair<QString, qint64>> days;
        days.reserve(foundDays.size());
        for (const auto &[source, day, url] : std::as_const(foundDays))
            days.append({source->uniqueIdentifier(), day.dayOfCommonEra()});
        try {
            database->recordFiledPuzzles(filedRecords, keptRecords, days);
            qCInfo(lcVantrelFoundation).noquote() << u"Inserted "_s + QString::number(filedRecords.size()) + u" puzzles into database"_s;
            if (const auto coordinator = cloudCoordinator()) {
                for (qsizetype i = 0; i < written.size(); ++i)
                    coordinator->uploadPuzzleIfEnabled(filedRecords[i], written[i].url);
            }
        } catch (const PuzzleDatabaseError &error) {
            // The files stay without rows, as a failed insert leaves one filed puzzle; opening them records them.
            qCWarning(lcVantrelFoundation).noquote() << u"Failed to insert puzzle into database: "_s + error.description();
        }
    }

    // The folder indexes, each changed once: the infos come from the puzzles read above and the files' dates.
    QHash<QString, QList<std::pair<QString, std::optional<PuzzleInfo>>>> indexed;
    QHash<QString, std::shared_ptr<PuzzleSource>> sourceOfFolder;
    for (const WrittenPuzzle &entry : std::as_const(written)) {
        const auto attributes = ktSimpleAttributesDictionaryAtPath(entry.url.toLocalFile());
        const std::optional<PuzzleInfo> info = attributes ? puzzleInfoOf(*entry.puzzle, entry.url.fileName(), *attributes) : std::nullopt;
        indexed[entry.folderKey].append({entry.url.fileName(), info});
        sourceOfFolder.insert(entry.folderKey, entry.source);
    }
    for (auto it = indexed.cbegin(); it != indexed.cend(); ++it) {
        PuzzleLibraryLayout::recordFirstStandardFilenameDate(*sourceOfFolder.value(it.key()));
        updateFolderIndex(QFileInfo(folders.value(it.key()).url.toLocalFile()).absoluteFilePath(), it.value(), libraryFolder);
    }

    // The folders' missing-day records, each written once.
    QHash<QString, std::pair<std::shared_ptr<PuzzleSource>, QList<KTCalendarDate>>> daysBySource;
    for (const auto &[source, day, url] : std::as_const(foundDays)) {
        auto &entry = daysBySource[source->uniqueIdentifier()];
        entry.first = source;
        entry.second.append(day);
    }
    for (const auto &[source, days] : std::as_const(daysBySource))
        forgetMissingDays(*source, days);

    if (!written.isEmpty())
        platform::NotificationCenter::defaultCenter().post(archiveDidChangeNotification, static_cast<const void *>(this));
}
