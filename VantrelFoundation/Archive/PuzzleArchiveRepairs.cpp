// The one-time repairs that bring the database and the puzzle files into agreement, each guarded by its
// own user default.

#include "PuzzleArchive.h"

#include <VantrelFoundation/Archive/LibraryFiles.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

bool flagIsSet(const QString &key)
{
    return platform::UserDefaults::standard().boolForKey(key);
}

// Marks a repair as done for good. It is called only after a pass has reported success, so one
// that was stopped or failed runs again.
void setFlag(const QString &key)
{
    platform::UserDefaults::standard().setValue(key, true);
}

/** Stores the puzzle's own completion progress when the row's differs; whether the row was corrected. */
bool correctCompletionProgress(PuzzleDatabase &database, const PuzzleRecord &record, const CrosswordPuzzle &puzzle)
{
    const double progress = puzzle.completionProgress();
    // Differences up to 0.0001 count as equal, so rounding does not cause a write: 0.50005 against
    // a stored 0.5 is left alone, while 0.52 is stored.
    if (std::abs(progress - record.percentComplete) <= 0.0001)
        return false;
    try {
        // The completed flag comes from the same number as the progress, so the two columns cannot
        // contradict each other.
        database.updatePuzzleCompletion(record.contentHash, progress, progress >= 1.0);
    } catch (const PuzzleDatabaseError &error) {
        qCWarning(lcVantrelFoundation).noquote() << u"Could not correct a puzzle's completion progress: "_s + QString::fromUtf8(error.what());
        return false;
    }
    return true;
}

} // namespace

// Gives rows filed under a folder name the source ID belonging to that folder. Unlike the repairs
// below, it runs directly in the caller's thread.
void PuzzleArchive::repairFolderNameSourceIDs(const std::shared_ptr<PuzzleDatabase> &database)
{
    if (!database || flagIsSet(folderNameRepairDefaultKey))
        return;
    const QHash<QString, QString> unique = uniqueSourceIDsByFolderName();
    // Returns without setting the flag, so the repair is tried again when a later call finds
    // folder names to work with.
    if (unique.isEmpty())
        return;
    QMap<QString, QString> newIDsByOldID;
    for (auto it = unique.cbegin(); it != unique.cend(); ++it)
        newIDsByOldID.insert(it.key(), it.value());
    try {
        database->reassignSourceIDs(newIDsByOldID);
    } catch (const PuzzleDatabaseError &error) {
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to repair folder-name source IDs: "_s + error.description();
        return;
    }
    setFlag(folderNameRepairDefaultKey);
}

// Each repair has its own default key and its own running flag, so one that is finished or fails
// does not hold back the others.
void PuzzleArchive::startBackgroundRepairs()
{
    startRepair(completionRepairDefaultKey, &PuzzleArchive::m_completionRepairIsRunning,
        [](PuzzleArchive &archive, PuzzleDatabase &database) { return archive.repairCompletionProgress(database); });
    startRepair(publishDateRepairDefaultKey, &PuzzleArchive::m_publishDateRepairIsRunning,
        [](PuzzleArchive &archive, PuzzleDatabase &database) { return archive.repairPublishDates(database); });
    startRepair(replayedFileRepairDefaultKey, &PuzzleArchive::m_replayedFileRepairIsRunning,
        [](PuzzleArchive &archive, PuzzleDatabase &database) { return archive.repairReplayedPuzzleFiles(database); });
}

// `running` selects the member flag that guards this repair, and `body` returns true only if its
// pass ran to the end. Without a database nothing starts and the default stays unset.
void PuzzleArchive::startRepair(const QString &flag, bool PuzzleArchive::*running, bool (*body)(PuzzleArchive &, PuzzleDatabase &))
{
    if (flagIsSet(flag) || m_backgroundWorkStop.stop_requested())
        return;
    const std::shared_ptr<PuzzleDatabase> database = puzzleDatabase();
    if (!database)
        return;
    // Test and set happen in one block on the state queue, so two callers at the same time cannot
    // both start the repair.
    const bool start = onStateQueue([&] {
        if (this->*running)
            return false;
        this->*running = true;
        return true;
    });
    if (!start)
        return;
    // The job holds the archive weakly, so waiting in the pool does not keep it alive. Once
    // locked, the archive lives until the body has returned. If it is already gone, nothing runs
    // and the default stays unset. The database is held strongly throughout.
    platform::WorkerPool::shared().run([weak = weak_from_this(), database, flag, body](std::stop_token) {
        const auto archive = weak.lock();
        if (archive && body(*archive, *database))
            setFlag(flag);
    });
}

// Compares each row with the progress computed from its local file. True means the pass is
// complete, even if some records had no usable file; false leaves the default unset so the pass
// runs again.
bool PuzzleArchive::repairCompletionProgress(PuzzleDatabase &database)
{
    QList<PuzzleRecord> records;
    try {
        records = database.allPuzzles();
    } catch (const PuzzleDatabaseError &) {
        return false;
    }
    qint64 repaired = 0;
    qint64 skipped = 0;
    for (const PuzzleRecord &record : std::as_const(records)) {
        if (m_backgroundWorkStop.stop_requested())
            return false; // the rest at the next launch
        const std::optional<QUrl> url = localFileURL(record);
        std::shared_ptr<CrosswordPuzzle> puzzle;
        if (url) {
            try {
                puzzle = CrosswordPuzzle::fromLocalURL(*url);
            } catch (...) {
            }
        }
        // This also counts files that exist but do not load.
        if (!puzzle) {
            ++skipped;
            continue;
        }
        if (correctCompletionProgress(database, record, *puzzle))
            ++repaired;
    }
    if (repaired > 0) {
        qCInfo(lcVantrelFoundation).noquote() << u"Repaired completion progress for "_s + QString::number(repaired) + u" puzzles ("_s + QString::number(skipped)
                + u" skipped without a local file)"_s;
        // Posted once after the loop rather than for each row, and only if something was
        // corrected.
        postArchiveDidChange();
    }
    return true;
}

// Takes each puzzle's day from its own file and stores it where the row says otherwise. Records
// without a usable file keep the day they have.
bool PuzzleArchive::repairPublishDates(PuzzleDatabase &database)
{
    QList<PuzzleRecord> records;
    try {
        records = database.allPuzzles();
    } catch (const PuzzleDatabaseError &) {
        return false;
    }
    const auto sources = puzzleSources();
    qint64 repaired = 0;
    for (const PuzzleRecord &record : std::as_const(records)) {
        if (m_backgroundWorkStop.stop_requested())
            return false; // the rest at the next launch
        // The loader is given the source's publication time zone, because the day stored below is
        // derived from the date it produces. A record without a known source is loaded with no
        // zone.
        std::optional<platform::TimeZone> zone;
        if (record.sourceID) {
            if (const auto source = sources.value(*record.sourceID))
                zone = source->publicationTimeZone();
        }
        const std::optional<QUrl> url = localFileURL(record);
        if (!url)
            continue;
        std::shared_ptr<CrosswordPuzzle> puzzle;
        try {
            puzzle = CrosswordPuzzle::fromLocalURL(*url, zone);
        } catch (...) {
            continue;
        }
        // A file without a date offers nothing to compare with, so the row stays as it is.
        if (!puzzle->publicationDate())
            continue;
        const qint64 day = puzzle->publicationDate()->dayOfCommonEra();
        if (record.publishDate != day) {
            try {
                database.updatePuzzlePublishDate(record.contentHash, day);
            } catch (const PuzzleDatabaseError &) {
            }
            ++repaired;
        }
    }
    if (repaired > 0) {
        qCInfo(lcVantrelFoundation).noquote() << u"Repaired publish dates for "_s + QString::number(repaired) + u" puzzles"_s;
        postArchiveDidChange();
    }
    return true;
}

// Brings each local file into line with the sessions and steps in the database, then brings the
// row's progress into line with the resulting file.
bool PuzzleArchive::repairReplayedPuzzleFiles(PuzzleDatabase &database)
{
    QList<PuzzleRecord> records;
    try {
        records = database.allPuzzles();
    } catch (const PuzzleDatabaseError &) {
        return false;
    }
    qint64 corrected = 0;
    for (const PuzzleRecord &record : std::as_const(records)) {
        if (m_backgroundWorkStop.stop_requested())
            return false; // the rest at the next launch
        const std::optional<QUrl> url = localFileURL(record);
        if (!url)
            continue;
        QList<SessionRecord> sessions;
        try {
            sessions = database.getSessions(record.contentHash);
        } catch (const PuzzleDatabaseError &) {
            continue;
        }
        updatePuzzleFile(*url, [&](CrosswordPuzzle &puzzle) {
            bool changed = false;
            if (!sessions.isEmpty()) {
                for (const SessionRecord &session : std::as_const(sessions)) {
                    QList<StepRecord> rows;
                    try {
                        rows = database.getSteps(session.sessionID);
                    } catch (const PuzzleDatabaseError &) {
                    }
                    // The call stands to the left of `||` so that it runs for every session. With
                    // `changed` first, short-circuiting would skip all sessions after the first
                    // change; the lines below keep the same order for the same reason.
                    changed = puzzle.solvingHistory().reconcileSession(session.sessionID, rows) || changed;
                }
                changed = reconcileStepTimes(puzzle) || changed;
                changed = replayDatabaseSteps(puzzle, sessions, database) > 0 || changed;
                // The discrepancies are computed here, after the replay, so they reflect the grid
                // and history as the steps before have left them.
                changed = puzzle.applyGridHistoryDiscrepancies(puzzle.gridHistoryDiscrepancies()) > 0 || changed;
            }
            // Outside the session branch, so puzzles without sessions have their stale marks
            // cleared too.
            changed = puzzle.clearStaleIncorrectMarks() > 0 || changed;
            return changed;
        });
        // Without sessions nothing was replayed into the grid, so the progress needs no new
        // comparison.
        if (sessions.isEmpty())
            continue;
        std::shared_ptr<CrosswordPuzzle> puzzle;
        try {
            // Loaded again after updatePuzzleFile(), so that the progress is measured on what the
            // file now holds.
            puzzle = CrosswordPuzzle::fromLocalURL(*url);
        } catch (...) {
            continue;
        }
        if (correctCompletionProgress(database, record, *puzzle))
            ++corrected;
    }
    // Counts corrected rows, not changed files: a pass that altered only files posts no
    // notification here.
    if (corrected > 0) {
        qCInfo(lcVantrelFoundation).noquote() << u"Repaired replayed puzzle files, correcting the completion progress of "_s + QString::number(corrected)
                + u" puzzles"_s;
        postArchiveDidChange();
    }
    return true;
}
