/*
 * Brings the puzzle files of a library folder into the puzzle database, once. The migration lists
 * each source folder, picks the files to import and stores the folder's missing-puzzle records
 * straight away; only then does it import the picked files one by one, which gives a known total
 * for progress. Each file yields a puzzle row, then a session row and step rows for its solving
 * history. A failure on one file or record is collected in the result and the run goes on, so it
 * ends marked as complete even when some items failed.
 */
#include "LegacyPuzzleMigration.h"

#include <VantrelFoundation/Archive/LibraryFiles.h>
#include <VantrelFoundation/Archive/SourceFolderMetadata.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>

#include <KTFoundation/Files/KTFileOperations.h>

#include <Platform/Core/Defaults/UserDefaults.h>

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace
{

// Prefers the database error's own description over what(), so messages in the result carry its
// wording.
QString describe(const std::exception &error)
{
    if (const auto *database = dynamic_cast<const PuzzleDatabaseError *>(&error))
        return database->description();
    return QString::fromUtf8(error.what());
}

// An empty optional means the folder could not be listed, while an empty list means it holds
// nothing visible; the caller logs only the former. Names with a leading dot are dropped.
std::optional<QStringList> visibleEntries(const QString &folder)
{
    auto names = LibraryFiles::listFolder(folder);
    if (names)
        names->erase(std::remove_if(names->begin(), names->end(), [](const QString &name) { return name.startsWith(u'.'); }), names->end());
    return names;
}

} // namespace

bool LegacyPuzzleMigration::isMigrationComplete()
{
    return platform::UserDefaults::standard().boolForKey(migrationCompleteKey);
}

LegacyPuzzleMigration::LegacyPuzzleMigration(std::shared_ptr<PuzzleDatabase> database, QUrl localSolvingFolder, QHash<QString, QString> sourceIDsByFolderName)
    : m_database(std::move(database))
    , m_localSolvingFolder(std::move(localSolvingFolder))
    , m_sourceIDsByFolderName(std::move(sourceIDsByFolderName))
{
}

LegacyPuzzleMigration::MigrationResult LegacyPuzzleMigration::migrate(const Progress &progress)
{
    MigrationResult result;
    const auto finish = [&] {
        // Recorded in the database first, so a lost flag never costs a finished import.
        try {
            m_database->recordLibraryImport();
        } catch (const PuzzleDatabaseError &) {
        }
        platform::UserDefaults::standard().setValue(migrationCompleteKey, true);
    };
    const QString library = m_localSolvingFolder.toLocalFile();
    // With no library folder there is nothing to import, so the migration counts as done and is
    // not tried again.
    if (!QFileInfo(library).isDir()) {
        finish();
        return result;
    }
    // A folder that cannot be listed contributes nothing. Its puzzles get their rows when they are opened;
    // leaving the import unfinished instead would import again over a database in use at every launch.
    const std::optional<QStringList> entries = visibleEntries(library);
    if (!entries)
        qCWarning(lcVantrelFoundation).noquote() << u"Legacy migration could not list "_s + library;

    QList<std::pair<QString, QString>> files;
    for (const QString &folderName : entries.value_or(QStringList())) {
        const QString folder = library + u'/' + folderName;
        // Only real folders directly inside the library are read: loose files there are passed
        // over, and so are links to folders.
        if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
            continue;
        const std::optional<QStringList> names = visibleEntries(folder);
        if (!names) {
            qCWarning(lcVantrelFoundation).noquote() << u"Legacy migration could not list "_s + folder;
            continue;
        }
        const QSet<QString> listed(names->cbegin(), names->cend());
        for (const QString &name : *names) {
            const QFileInfo info(folder + u'/' + name);
            if (!info.isFile())
                continue;
            const QString extension = info.suffix().toLower();
            // A .puz file is taken only when no .vantrel file shares its base name. With
            // Monday.puz and Monday.vantrel side by side, just the latter is imported, so the
            // puzzle is not imported twice.
            if (extension == u"vantrel"_s || (extension == u"puz"_s && !listed.contains(info.completeBaseName() + u".vantrel"_s)))
                files.append({folderName, info.filePath()});
        }
        // The folder's puzzle files are already queued here, so leaving the loop early for an
        // absent or unreadable list loses only its missing-puzzle records.
        const std::optional<QByteArray> missing = LibraryFiles::readFile(folder + u"/MissingPuzzles.json"_s);
        if (!missing)
            continue;
        MissingPuzzleInfos infos;
        try {
            infos = SourceFolderMetadata::decodeMissingPuzzleInfos(*missing);
        } catch (...) {
            continue;
        }
        // A folder the map does not know uses its own name as the source identifier.
        const QString sourceID = m_sourceIDsByFolderName.value(folderName, folderName);
        for (const MissingPuzzleInfo &info : std::as_const(infos)) {
            try {
                m_database->insertMissingPuzzle(MissingPuzzleRecord {sourceID, info.dayOfCommonEra, info.statusCode, info.recordedDate});
                ++result.missingPuzzleCount;
            } catch (const PuzzleDatabaseError &error) {
                result.errors.append(u"Missing puzzle insert error for "_s + folderName + u": "_s + error.description());
            }
        }
    }

    const qint64 total = files.size();
    if (progress)
        progress(0, total);
    for (qint64 i = 0; i < total; ++i) {
        const auto &[folderName, path] = files[i];
        // The counts grow only once importFile returns, so a file that throws adds an error and
        // nothing to the totals.
        try {
            const auto [sessions, steps] = importFile(folderName, path);
            ++result.puzzleCount;
            result.sessionCount += sessions;
            result.stepCount += steps;
        } catch (const std::exception &error) {
            result.errors.append(u"Error migrating "_s + QFileInfo(path).fileName() + u": "_s + describe(error));
        }
        // Reports after every tenth file and after the last: 23 files give 10, 20 and 23,
        // following the initial 0. Failed files count as processed too.
        if (progress && ((i + 1) % 10 == 0 || i + 1 == total))
            progress(i + 1, total);
    }
    finish();
    return result;
}

std::pair<qint64, qint64> LegacyPuzzleMigration::importFile(const QString &folderName, const QString &path)
{
    const std::optional<QByteArray> bytes = LibraryFiles::readFile(path);
    if (!bytes)
        throw CrosswordPuzzleError(CrosswordPuzzleError::Code::invalidPuzzleDataError);
    const auto puzzle = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(path), *bytes);
    // The file's creation date stands for the time of import when the file system gives one;
    // otherwise the current time is used.
    platform::Date imported = platform::Date::now();
    if (const auto attributes = ktSimpleAttributesDictionaryAtPath(path); attributes && attributes->contains(KTFileCreationDateAttribute))
        imported = attributes->value(KTFileCreationDateAttribute).value<platform::Date>();

    PuzzleRecord record;
    record.contentHash = puzzle->contentHash();
    // The identifier stored in the puzzle wins over the one derived from its folder.
    record.sourceID = puzzle->puzzleSourceUniqueIdentifier() ? *puzzle->puzzleSourceUniqueIdentifier() : m_sourceIDsByFolderName.value(folderName, folderName);
    record.title = puzzle->title();
    record.author = puzzle->author();
    record.copyright = puzzle->copyright();
    if (puzzle->publicationDate())
        record.publishDate = puzzle->publicationDate()->dayOfCommonEra();
    record.dateAdded = imported;
    record.localFileName = QFileInfo(path).fileName();
    record.percentComplete = puzzle->completionProgress();
    record.isCompleted = record.percentComplete >= 1.0;
    record.lastModifiedDate = imported;
    m_database->insertPuzzle(record);

    qint64 sessions = 0;
    qint64 steps = 0;
    for (const TimedSolvingSession &session : puzzle->solvingHistory().sessions()) {
        const QList<TimedSolvingStep> &timed = session.timedSolvingSteps();
        // The last step's offset serves as the session's length, which relies on steps being in
        // time order. A last step at 95 seconds puts the end 95 seconds after the start; a session
        // without steps ends where it starts.
        const double lastOffset = timed.isEmpty() ? 0.0 : timed.constLast().timeSinceSessionStart;
        m_database->insertSession(SessionRecord {session.sessionID(), record.contentHash, session.startDate(),
            platform::Date::fromSecondsSinceReferenceDate(session.startDate().secondsSinceReferenceDate + lastOffset), lastOffset});
        QList<StepRecord> rows;
        rows.reserve(timed.size());
        // Steps are numbered from 0 within their session, and their offsets are turned into
        // absolute times.
        for (qsizetype i = 0; i < timed.size(); ++i)
            rows.append(StepRecord {std::nullopt, session.sessionID(), qint64(i), timed[i].step.shorthandDescription(),
                platform::Date::fromSecondsSinceReferenceDate(session.absoluteTime(timed[i]))});
        if (!rows.isEmpty())
            m_database->insertSteps(rows);
        ++sessions;
        steps += rows.size();
    }
    return {sessions, steps};
}
