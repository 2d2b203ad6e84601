// Solving steps and the library: persisting each applied step, writing library files, and bringing a
// puzzle's file, history and database rows back into agreement.

#include "PuzzleArchive.h"

#include <VantrelFoundation/Archive/FiledPuzzleRecord_p.h>
#include <VantrelFoundation/Archive/LibraryFiles.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/SolvingStep.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Files/AtomicFile.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <cerrno>
#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

// Shortens a hash for log messages; a text of fewer than 8 characters comes back whole.
QString shortHash(const QString &hash)
{
    return hash.left(8);
}

// Counts how often each text occurs, so that repeated steps can be matched one for one: A, B, A
// gives A 2 and B 1. A plain set would treat a second, equal step as already known.
QHash<QString, int> multiset(const QStringList &texts)
{
    QHash<QString, int> counts;
    for (const QString &text : texts)
        ++counts[text];
    return counts;
}

// Uses up one copy of the text and tells whether there was one. With A counted once, the first
// call returns true and leaves 0, and the second returns false.
bool take(QHash<QString, int> &counts, const QString &text)
{
    const auto it = counts.find(text);
    if (it == counts.end() || *it == 0)
        return false;
    --*it;
    return true;
}

// The result is borrowed from the puzzle's history and is null when the session is not there. Use
// it before the history is changed.
const TimedSolvingSession *findSession(const CrosswordPuzzle &puzzle, const QString &sessionID)
{
    for (const TimedSolvingSession &session : puzzle.solvingHistory().sessions()) {
        if (session.sessionID() == sessionID)
            return &session;
    }
    return nullptr;
}

} // namespace

// Writes the bytes under exclusive access, taking that access itself unless this thread has it
// already. With ExistingFile::keep an occupied name is reported as EEXIST and the file there stays
// as it is.
std::optional<platform::Error> PuzzleArchive::writeLibraryFile(const QUrl &url, const QByteArray &bytes, ExistingFile existing) const
{
    // Runs inside the coordinated access, on the URL which the coordinator hands over. Checking
    // for an existing file here rather than before the access keeps another coordinated writer
    // from creating it between the check and the write.
    const auto write = [&](const QUrl &writingURL) -> std::optional<platform::Error> {
        if (existing == ExistingFile::keep) {
            // A link counts even when it leads nowhere: the write would follow it out of the library.
            const QFileInfo info(writingURL.toLocalFile());
            if (info.exists() || info.isSymLink())
                return platform::Error::withDescription(platform::POSIXErrorDomain, EEXIST, u"A file of that name exists already."_s)
                    .withUserInfoValue(platform::Error::FilePathKey, writingURL.toLocalFile());
        }
        return PuzzleLibraryLayout::writeLibraryFile(writingURL, bytes);
    };
    std::optional<platform::Error> error;
    if (coordinatedURLs()) {
        // Inside this thread's exclusive access the whole library is claimed already.
        error = write(url);
    } else {
        // The coordinator takes a non-const archive, hence the cast in this const method.
        platform::FileCoordinator coordinator(const_cast<PuzzleArchive *>(this));
        // Tells a finished write from a block that was never called. Without it, a coordinator
        // that returned no error and ran nothing would pass for success.
        bool ran = false;
        const std::optional<platform::Error> coordination = coordinator.coordinateWriting(
            url,
            [&](const QUrl &writingURL) {
                ran = true;
                error = write(writingURL);
            },
            exclusiveAccessTimeout);
        if (coordination)
            error = coordination;
        else if (!ran)
            error = platform::Error::withDescription(platform::FileCoordinator::ErrorDomain, 0, u"The write was not coordinated."_s);
    }
    // With ExistingFile::keep an occupied name is an expected answer, so it goes back to the
    // caller without a warning in the log.
    const bool kept = existing == ExistingFile::keep && error && error->domain() == platform::POSIXErrorDomain && error->code() == EEXIST;
    if (error && !kept)
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to write puzzle library file "_s + url.toLocalFile() + u": "_s + error->localizedDescription();
    return error;
}

// Hands encoded bytes to the writer queue, keeping one waiting entry per path. Three calls for a
// path before the writer gets to it cause a single write, with the bytes of the third.
void PuzzleArchive::queueFileRewrite(const QUrl &url, QByteArray bytes)
{
    const QString path = url.toLocalFile();
    bool queued = false;
    {
        // The lookup and the insertion share one lock. Were they apart, the writer could take the
        // old entry in between, and the new bytes would wait in the map with no block queued to
        // write them.
        std::lock_guard lock(m_pendingWritesMutex);
        queued = m_pendingWrites.contains(path);
        m_pendingWrites.insert(path, std::move(bytes));
    }
    if (queued)
        return; // the write already queued takes the newest bytes
    // The destructor waits for this queue, so the archive outlives every block on it.
    m_fileWriterQueue.async([this, url, path] {
        QByteArray latest;
        {
            // Taking the entry out before writing means that bytes arriving during the write find
            // no entry and queue a block of their own. The lock is released before the slow file
            // access begins.
            std::lock_guard lock(m_pendingWritesMutex);
            latest = m_pendingWrites.take(path);
        }
        (void)writeLibraryFile(url, latest);
    });
}

// Encodes on the calling thread, so call it where the puzzle may be read. If encoding throws, the
// failure is logged, nothing is queued and the file keeps its previous content.
void PuzzleArchive::encodeAndQueueFileRewrite(const CrosswordPuzzle &puzzle, const QUrl &url)
{
    try {
        queueFileRewrite(url, CrosswordPuzzleDocument::vantrelDataRepresentation(puzzle));
    } catch (const std::exception &error) {
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to encode puzzle for "_s + url.toLocalFile() + u": "_s + QString::fromUtf8(error.what());
    }
}

// Notes that the file needs rewriting and starts the delay if none is running. The pending map and
// the timer have no lock; persistSolvingChange comes here on the main thread only, and the timer
// fires there too.
void PuzzleArchive::scheduleFileRewrite(const std::shared_ptr<CrosswordPuzzle> &puzzle, const QUrl &url)
{
    // The entry shares ownership, so the puzzle stays alive until it is encoded even if it is
    // closed meanwhile. A further step for the same path replaces the entry; the encoding later
    // reads the puzzle as it is by then.
    m_pendingEncodes.insert(url.toLocalFile(), PendingEncode {puzzle, url});
    if (m_pendingEncodeTimer)
        return; // the rewrite already scheduled takes this step along
    // Not re-armed by later steps: a solver who keeps typing still gets the file written every interval.
    m_pendingEncodeTimer = platform::MainQueue::asyncAfter(puzzleFileRewriteDelay, [weak = weak_from_this()] {
        // The timer holds no ownership: if the archive is gone when it fires, nothing happens.
        if (const auto archive = weak.lock())
            archive->encodePendingRewrites();
    });
}

// Encodes each waiting puzzle and passes the bytes to the writer queue. Both the timer and
// flushPendingFileWrites end up here.
void PuzzleArchive::encodePendingRewrites()
{
    // Clearing the timer lets the next step schedule a new one. When a flush gets here before the
    // delay is over, the cancellation keeps the old timer from firing for nothing.
    if (const std::optional<platform::WorkItem> timer = std::exchange(m_pendingEncodeTimer, std::nullopt))
        timer->cancel();
    // The map is emptied before the encoding starts, so each entry is handled once and later steps
    // begin a fresh batch.
    const QHash<QString, PendingEncode> pending = std::exchange(m_pendingEncodes, {});
    for (const PendingEncode &entry : pending)
        encodeAndQueueFileRewrite(*entry.puzzle, entry.url);
}

// Counts the files still waiting to be encoded; bytes already handed to the writer queue are not
// included.
qsizetype PuzzleArchive::pendingFileRewriteCount() const
{
    return m_pendingEncodes.size();
}

// Brings waiting rewrites to disk before returning. Encoding comes first because it queues the
// writes that the blocking call on the writer queue then waits behind.
void PuzzleArchive::flushPendingFileWrites()
{
    // The puzzles are the main thread's: elsewhere only the bytes already handed over can be waited for.
    if (platform::MainQueue::isMainThread())
        encodePendingRewrites();
    m_fileWriterQueue.sync([this] { writeAllPendingMetadata(); });
}

void PuzzleArchive::postArchiveDidChange()
{
    // Posting through the main queue lets any thread call this; observers are told later, on the
    // main thread, and not from within the caller.
    platform::MainQueue::async([] { platform::NotificationCenter::defaultCenter().post(archiveDidChangeNotification, nullptr); });
}

// Records one applied step: first in the database, then in the puzzle's file, then by scheduling
// the upload, and last by announcing the change. Without a database or a cloud coordinator the
// remaining parts still run.
void PuzzleArchive::persistSolvingChange(
    CrosswordPuzzle &puzzle, const QString &contentHash, const QString &sessionID, qint64 stepIndex, const QString &stepData, double completionProgress)
{
    if (const std::shared_ptr<PuzzleDatabase> database = puzzleDatabase()) {
        const TimedSolvingSession *session = findSession(puzzle, sessionID);
        // A session that is not in the puzzle's history gets the present moment as its start.
        const platform::Date startDate = session ? session->startDate() : platform::Date::now();
        // Progress may be NaN, which counts as not completed; 1.0 and above counts as completed.
        const bool isCompleted = !std::isnan(completionProgress) && completionProgress >= 1.0;
        database->recordSolvingStep(sessionID, contentHash, startDate, stepIndex, stepData, completionProgress, isCompleted);
    }
    // Only native files are rewritten after a step. For other formats the step stays in the
    // database, from which reconciling replays it.
    if (const std::optional<QUrl> &url = puzzle.localPuzzleURL(); url && CrosswordFormat::fromURL(*url) == CrosswordFormat::vantrel) {
        // The rows above come first, so a crash loses no step the file lacks: reconciling at the next opening
        // replays them. That lets the costly encoding of the whole document wait and cover several steps.
        // The bytes are always taken on the thread where the puzzle lives; the write happens on the writer.
        const std::shared_ptr<CrosswordPuzzle> owner = puzzle.weak_from_this().lock();
        // Waiting needs an owner to keep the puzzle alive and the main thread to encode it on.
        // When either is lacking, the bytes are taken at once, while the caller's reference is
        // certainly valid.
        if (owner && platform::MainQueue::isMainThread())
            scheduleFileRewrite(owner, *url);
        else
            encodeAndQueueFileRewrite(puzzle, *url);
    }
    if (const auto coordinator = cloudCoordinator())
        coordinator->scheduleStepUpload();
    postArchiveDidChange();
}

// Loads the file, lets the callback change the puzzle and writes it back, all within one exclusive
// access, so no other coordinated writer can change the file between the reading and the writing.
// The outcome tells how far it got.
PuzzleArchive::PuzzleFileUpdate PuzzleArchive::updatePuzzleFile(const QUrl &fileURL, const std::function<bool(CrosswordPuzzle &)> &update) const
{
    using Outcome = PuzzleFileUpdate::Outcome;
    platform::FileCoordinator coordinator(const_cast<PuzzleArchive *>(this));
    PuzzleFileUpdate result;
    const auto body = [&](const QUrl &url) {
        std::shared_ptr<CrosswordPuzzle> puzzle;
        std::optional<QByteArray> bytes;
        try {
            bytes = LibraryFiles::readFile(url.toLocalFile());
            if (!bytes)
                throw CrosswordPuzzleError(CrosswordPuzzleError::Code::invalidPuzzleDataError);
            puzzle = CrosswordPuzzle::fromLocalURL(url, *bytes);
            // This copy exists only for the update, so its changes are not announced.
            puzzle->setNotificationsEnabled(false);
        } catch (const std::exception &error) {
            qCWarning(lcVantrelFoundation).noquote() << u"Failed to load puzzle file "_s + url.toLocalFile() + u": "_s + QString::fromUtf8(error.what());
            result.outcome = Outcome::unreadable;
            return;
        }
        // The callback returns false when it has nothing to change; the file is then left alone
        // and the result keeps its default outcome.
        if (!update(*puzzle))
            return;
        // Each file is written in its own format, which its reader, chosen by the name, expects. A native
        // document under an Across Lite name stays native; a format without a writer here (NYT JSON, Uclick
        // XML) is never written: its steps stay in the database, which replays them when the file is opened.
        const CrosswordFormat format = CrosswordFormat::fromURL(url);
        // Asked after the callback, so an unwritable format is reported only where there was a
        // change to save.
        if (!format.isWritable()) {
            qCInfo(lcVantrelFoundation).noquote() << u"Left puzzle file "_s + url.toLocalFile() + u" as it is: its format cannot be written"_s;
            result.outcome = Outcome::unwritableFormat;
            return;
        }
        // The unwritable JSON format has already returned above, so JSON bytes under a writable
        // name can be taken for a native document.
        const bool native = format == CrosswordFormat::vantrel || CrosswordPuzzleDocument::dataLooksLikeJSON(*bytes);
        QByteArray updated;
        try {
            updated = native ? CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle) : AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle);
        } catch (const std::exception &error) {
            qCWarning(lcVantrelFoundation).noquote() << u"Failed to encode puzzle file "_s + url.toLocalFile() + u": "_s + QString::fromUtf8(error.what());
            result = {Outcome::notSaved, QString::fromUtf8(error.what())};
            return;
        }
        // Goes straight to the layout's write because the access is already held here; the
        // archive's own writeLibraryFile is the one that would ask for it.
        if (const auto error = PuzzleLibraryLayout::writeLibraryFile(url, updated)) {
            qCWarning(lcVantrelFoundation).noquote() << u"Failed to write puzzle file "_s + url.toLocalFile() + u": "_s + error->localizedDescription();
            result = {Outcome::notSaved, error->localizedDescription()};
            return;
        }
        result.outcome = Outcome::written;
    };
    // This thread already has exclusive access, and the body runs directly on the URL it was
    // given.
    if (coordinatedURLs()) {
        body(fileURL);
        return result;
    }
    // A coordination error replaces whatever outcome the body may have set.
    if (const auto error = coordinator.coordinateWriting(fileURL, body, exclusiveAccessTimeout)) {
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to coordinate access to "_s + fileURL.toLocalFile() + u": "_s + error->localizedDescription();
        result = {Outcome::notCoordinated, error->localizedDescription()};
    }
    return result;
}

// Reconciling.

std::optional<QString> PuzzleArchive::sourceIDForFolderName(const QString &folderName) const
{
    // Turns a folder name back into a source by making each source's folder name again and
    // comparing; the first match wins. The list of sources is read on the state queue.
    return onStateQueue([&]() -> std::optional<QString> {
        for (const auto &source : m_puzzleSources) {
            if (PuzzleLibraryLayout::safePathComponent(source->sourceName()) == folderName)
                return source->uniqueIdentifier();
        }
        return std::nullopt;
    });
}

// Splits a file's path into source and file name, provided it lies exactly one folder below the
// library. With the library at /L, /L/Daily/a.puz gives the source of Daily and a.puz, while
// /L/a.puz and /L/Daily/x/a.puz give nothing.
std::optional<std::pair<QString, QString>> PuzzleArchive::libraryLocation(const QUrl &fileURL) const
{
    if (!fileURL.isLocalFile())
        return std::nullopt;
    // Cleaned paths are compared as text, so a doubled slash or a ".." does not make a library
    // file look foreign.
    const QFileInfo file(QDir::cleanPath(fileURL.toLocalFile()));
    const QFileInfo folder(file.path());
    const QString library = QDir::cleanPath(m_localSolvingFolder.toLocalFile());
    if (QDir::cleanPath(folder.path()) != library)
        return std::nullopt;
    const QString folderName = folder.fileName();
    // A folder that belongs to no known source stands in as the source ID itself.
    return std::pair {sourceIDForFolderName(folderName).value_or(folderName), file.fileName()};
}

// Makes sure the puzzle has a database row for its history to belong to, and brings the recorded
// file location up to date. Returns false only if a missing row could not be inserted; failures to
// update a location are ignored.
bool PuzzleArchive::ensurePuzzleRow(const CrosswordPuzzle &puzzle, const std::optional<QUrl> &fileURL, PuzzleDatabase &database)
{
    const auto location = fileURL ? libraryLocation(*fileURL) : std::nullopt;
    const QString hash = puzzle.contentHash();
    std::optional<PuzzleRecord> existing;
    try {
        // A failed lookup is treated like a missing row; the insertion further down adds one only
        // if it is absent.
        existing = database.getPuzzle(hash);
    } catch (const PuzzleDatabaseError &) {
    }
    // A file outside the library is the one place its puzzle can be sent from; where it was opened is remembered.
    if (!location && fileURL && fileURL->isLocalFile() && (!existing || !localFileURL(*existing))) {
        try {
            database.setOutsideFilePath(hash, QFileInfo(fileURL->toLocalFile()).absoluteFilePath());
        } catch (const PuzzleDatabaseError &) {
        }
    }
    if (existing) {
        if (location) {
            try {
                database.updatePuzzleFileLocation(hash, location->first, location->second);
            } catch (const PuzzleDatabaseError &) {
            }
        }
        return true;
    }
    // Outside the library the puzzle's own source ID is used and the file name stays empty.
    const PuzzleRecord record = puzzleRecordOf(puzzle, location ? std::optional<QString>(location->first) : puzzle.puzzleSourceUniqueIdentifier(),
        location ? location->second : QString(), platform::Date::now());
    try {
        if (database.insertPuzzleIfAbsent(record))
            qCInfo(lcVantrelFoundation).noquote() << u"Reconcile inserted missing Puzzle row for '"_s + record.title + u"' (hash: "_s + shortHash(hash)
                    + u"...) so solving history could persist"_s;
        return true;
    } catch (const PuzzleDatabaseError &error) {
        qCWarning(lcVantrelFoundation).noquote() << u"Reconcile failed to insert missing Puzzle row for '"_s + record.title + u"': "_s + error.description();
        return false;
    }
}

// Carries history from the file to the database by adding the steps that have no row yet. If a
// session holds A, A, B and the rows are A at 0 and B at 1, the second A is inserted at index 2.
// Running it again then finds a row for each step and adds nothing.
void PuzzleArchive::storeFileHistory(const CrosswordPuzzle &puzzle, PuzzleDatabase &database)
{
    const QString hash = puzzle.contentHash();
    for (const TimedSolvingSession &session : puzzle.solvingHistory().sessions()) {
        QList<StepRecord> stored;
        try {
            stored = database.getSteps(session.sessionID());
        } catch (const PuzzleDatabaseError &) {
        }
        std::optional<SessionRecord> row;
        try {
            row = database.getSession(session.sessionID());
        } catch (const PuzzleDatabaseError &) {
        }
        if (!row) {
            try {
                database.insertSession(SessionRecord {session.sessionID(), hash, session.startDate(), platform::Date::now(), 0.0});
            } catch (const PuzzleDatabaseError &) {
            }
        }
        QStringList storedTexts;
        qint64 nextIndex = 0;
        for (const StepRecord &step : std::as_const(stored)) {
            storedTexts.append(step.stepData);
            // New steps are numbered after the highest stored index, not by the number of rows,
            // since the indexes may have gaps: 0, 1 and 5 lead to 6.
            nextIndex = std::max(nextIndex, step.stepIndex + 1);
        }
        QHash<QString, int> counts = multiset(storedTexts);
        for (const TimedSolvingStep &timed : session.timedSolvingSteps()) {
            const QString text = timed.step.shorthandDescription();
            if (take(counts, text))
                continue;
            try {
                // The row gets the time at which the step was made, computed from its session, and
                // not the time of reconciling.
                database.insertStep(
                    StepRecord {std::nullopt, session.sessionID(), nextIndex, text, platform::Date::fromSecondsSinceReferenceDate(session.absoluteTime(timed))},
                    false);
            } catch (const PuzzleDatabaseError &) {
            }
            // Advances even after a failed insertion, which leaves a gap instead of giving the
            // next step a doubtful index.
            ++nextIndex;
        }
    }
}

// The opposite direction to storeFileHistory: steps with a row but no counterpart in the puzzle
// are applied to it. Returns how many were applied.
qint64 PuzzleArchive::replayDatabaseSteps(CrosswordPuzzle &puzzle, const QList<SessionRecord> &sessions, PuzzleDatabase &database)
{
    qint64 count = 0;
    for (const SessionRecord &sessionRow : sessions) {
        QList<StepRecord> rows;
        try {
            rows = database.getSteps(sessionRow.sessionID);
        } catch (const PuzzleDatabaseError &) {
            continue;
        }
        QStringList fileTexts;
        // The texts are copied before any replaying, because replaying changes the history that
        // this pointer leads into.
        if (const TimedSolvingSession *session = findSession(puzzle, sessionRow.sessionID)) {
            for (const TimedSolvingStep &timed : session->timedSolvingSteps())
                fileTexts.append(timed.step.shorthandDescription());
        }
        QHash<QString, int> counts = multiset(fileTexts);
        for (const StepRecord &row : std::as_const(rows)) {
            if (take(counts, row.stepData))
                continue;
            // A row that cannot be parsed is passed over and not counted; it stays in the
            // database.
            const std::optional<SolvingStep> step = SolvingStep::fromShorthand(row.stepData);
            if (!step)
                continue;
            puzzle.replaySolvingStep(*step, row.sessionID, sessionRow.startDate, row.timestamp);
            ++count;
        }
    }
    if (count >= 1)
        qCInfo(lcVantrelFoundation).noquote() << u"Reconciled "_s + QString::number(count) + u" steps for puzzle '"_s + puzzle.title() + u"'"_s;
    return count;
}

// Common start of reconciling and discarding: ensures the puzzle's row, then reads its sessions.
// The list is a snapshot, so sessions that storeFileHistory adds afterwards are not in it. Returns
// nothing without a database or when the reading fails.
std::optional<std::pair<std::shared_ptr<PuzzleDatabase>, QList<SessionRecord>>> PuzzleArchive::storedSessions(
    const CrosswordPuzzle &puzzle, const std::optional<QUrl> &fileURL)
{
    std::shared_ptr<PuzzleDatabase> database = puzzleDatabase();
    if (!database)
        return std::nullopt;
    ensurePuzzleRow(puzzle, fileURL, *database);
    try {
        QList<SessionRecord> sessions = database->getSessions(puzzle.contentHash());
        return std::pair {std::move(database), std::move(sessions)};
    } catch (const PuzzleDatabaseError &) {
        return std::nullopt;
    }
}

// Merges both histories so that neither side loses steps. With A, B in the file and B, C in the
// rows, A gains a row and C is replayed, and the result is 1: only steps applied to the puzzle are
// counted.
qint64 PuzzleArchive::reconcileSteps(CrosswordPuzzle &puzzle, const std::optional<QUrl> &fileURL)
{
    const auto stored = storedSessions(puzzle, fileURL);
    if (!stored)
        return 0;
    const auto &[database, sessions] = *stored;
    storeFileHistory(puzzle, *database);
    return replayDatabaseSteps(puzzle, sessions, *database);
}

// Here the given puzzle decides, unlike in reconcileSteps: stored steps it does not have are
// deleted instead of replayed. Returns the number discarded, or 0 if the deletion failed.
qint64 PuzzleArchive::discardStepsMissingFrom(const CrosswordPuzzle &puzzle, const std::optional<QUrl> &fileURL)
{
    const auto stored = storedSessions(puzzle, fileURL);
    if (!stored)
        return 0;
    const auto &[database, sessions] = *stored;
    QList<qint64> stepIDs;
    QStringList goneSessions;
    qint64 discarded = 0;
    for (const SessionRecord &sessionRow : std::as_const(sessions)) {
        QList<StepRecord> rows;
        try {
            rows = database->getSteps(sessionRow.sessionID);
        } catch (const PuzzleDatabaseError &) {
            // A session whose steps cannot be read is left as it is rather than deleted on a
            // guess.
            continue;
        }
        const TimedSolvingSession *session = findSession(puzzle, sessionRow.sessionID);
        if (!session) {
            // The puzzle does not know this session at all, so it goes as a whole; its rows are
            // counted here because their IDs are not collected.
            goneSessions.append(sessionRow.sessionID);
            discarded += rows.size();
            continue;
        }
        QStringList fileTexts;
        for (const TimedSolvingStep &timed : session->timedSolvingSteps())
            fileTexts.append(timed.step.shorthandDescription());
        // The file's steps keep their rows in order; what is stored beyond them was typed after the save.
        QHash<QString, int> counts = multiset(fileTexts);
        // With A, B in the puzzle and rows A, B, B, the first two rows are matched and the last is
        // marked for deletion. A row without an ID can be neither deleted nor counted.
        for (const StepRecord &row : std::as_const(rows))
            if (!take(counts, row.stepData) && row.stepID)
                stepIDs.append(*row.stepID);
    }
    discarded += stepIDs.size();
    try {
        database->deleteHistory(stepIDs, goneSessions);
    } catch (const PuzzleDatabaseError &error) {
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to discard the reverted steps of puzzle '"_s + puzzle.title() + u"': "_s + error.description();
        return 0;
    }
    // Follows the deletion so that steps still lacking a row are numbered after the rows that
    // remain.
    storeFileHistory(puzzle, *database);
    if (discarded >= 1) {
        qCInfo(lcVantrelFoundation).noquote() << u"Discarded "_s + QString::number(discarded) + u" reverted steps of puzzle '"_s + puzzle.title() + u"'"_s;
        postArchiveDidChange();
    }
    return discarded;
}

// Corrects step times in the puzzle from the stored rows and takes the surplus off its total
// solving time. Returns whether any session changed; a session whose rows cannot be read is
// skipped.
bool PuzzleArchive::reconcileStepTimes(CrosswordPuzzle &puzzle)
{
    const std::shared_ptr<PuzzleDatabase> database = puzzleDatabase();
    if (!database)
        return false;
    SolvingHistory &history = puzzle.solvingHistory();
    // Has to be measured before the loop, which alters the times it is summed from.
    const double before = history.elapsedTimeFromStepTimes();
    bool changed = false;
    QStringList sessionIDs;
    // The IDs are copied first because the loop below modifies the history being listed.
    for (const TimedSolvingSession &session : history.sessions())
        sessionIDs.append(session.sessionID());
    for (const QString &sessionID : std::as_const(sessionIDs)) {
        QList<StepRecord> rows;
        try {
            rows = database->getSteps(sessionID);
        } catch (const PuzzleDatabaseError &) {
            continue;
        }
        if (history.reconcileStepTimes(sessionID, rows))
            changed = true;
    }
    if (!changed)
        return false;
    const double difference = before - history.elapsedTimeFromStepTimes();
    // The total is reduced only if it can bear the difference. If the step times fall from 500 to
    // 300 seconds, a total of 450 becomes 250, but a total of 150 stays, as it would turn
    // negative.
    if (difference > 0 && difference <= history.elapsedSolvingTime())
        history.setElapsedSolvingTime(history.elapsedSolvingTime() - difference);
    qCInfo(lcVantrelFoundation).noquote() << u"Corrected replayed step times for puzzle '"_s + puzzle.title() + u"', removing "_s
            + QString::number(difference, 'g', QLocale::FloatingPointShortest) + u" seconds"_s;
    return true;
}

// Settles differences between grid and history in two directions: stale entries and marks are
// corrected from the history, while entries the history does not explain are added to it as steps.
// Returns the number found, then the number corrected.
std::pair<qint64, qint64> PuzzleArchive::reconcileEntries(CrosswordPuzzle &puzzle, const std::optional<QUrl> &fileURL)
{
    const CrosswordPuzzle::GridHistoryDiscrepancies discrepancies = puzzle.gridHistoryDiscrepancies();
    // A history with actions this version does not understand cannot be replayed faithfully: what it says
    // about the grid is not trusted, and nothing is corrected or recorded.
    if (discrepancies.historyContainsUnrecognizedActions) {
        qCInfo(lcVantrelFoundation).noquote() << u"Puzzle '"_s + puzzle.title()
                + u"' has solving steps from an unknown app version; leaving its grid untouched"_s;
        return {0, 0};
    }
    const std::shared_ptr<PuzzleDatabase> database = puzzleDatabase();
    // Found entries are taken out of this copy so that the correction leaves them in the grid;
    // they are recorded from the untouched original below.
    CrosswordPuzzle::GridHistoryDiscrepancies stale = discrepancies;
    stale.foundEntries.clear();
    const qint64 corrected = puzzle.applyGridHistoryDiscrepancies(stale);
    if (corrected >= 1) {
        qCInfo(lcVantrelFoundation).noquote() << u"Corrected "_s + QString::number(corrected) + u" entries and marks from the solving history for puzzle '"_s
                + puzzle.title() + u"'"_s;
        if (database) {
            // The corrections may have changed how much is filled in, so the stored progress is
            // computed again afterwards.
            const double progress = puzzle.completionProgress();
            try {
                database->updatePuzzleCompletion(puzzle.contentHash(), progress, progress >= 1.0);
            } catch (const PuzzleDatabaseError &) {
            }
        }
    }
    qint64 found = 0;
    if (!discrepancies.foundEntries.isEmpty()) {
        // A session of its own, with a fresh ID, keeps found entries apart from the steps of real
        // solving.
        const QString sessionID = u"FOUND-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const platform::Date now = platform::Date::now();
        QList<SolvingStep> steps;
        for (const auto &[position, entry] : discrepancies.foundEntries) {
            SolvingStep step(SolvingStep::Action::foundEntry(position, entry));
            // Session start and step time are the same moment, so these steps are not spread over
            // any solving time.
            puzzle.replaySolvingStep(step, sessionID, now, now);
            steps.append(step);
        }
        // The puzzle has the steps by now, with or without a database. Rows are added only when
        // there is a puzzle row for them to belong to.
        if (database && ensurePuzzleRow(puzzle, fileURL, *database)) {
            try {
                database->insertSession(SessionRecord {sessionID, puzzle.contentHash(), now, now, 0.0});
            } catch (const PuzzleDatabaseError &) {
            }
            for (qsizetype i = 0; i < steps.size(); ++i) {
                try {
                    // The session is new, so its indexes simply start at 0.
                    database->insertStep(StepRecord {std::nullopt, sessionID, qint64(i), steps[i].shorthandDescription(), now}, false);
                } catch (const PuzzleDatabaseError &) {
                }
            }
        }
        found = discrepancies.foundEntries.size();
        qCInfo(lcVantrelFoundation).noquote() << u"Recorded "_s + QString::number(found) + u" found entries for puzzle '"_s + puzzle.title() + u"'"_s;
    }
    return {found, corrected};
}

// Rebuilds the database row of a library file from the file itself, with source and publication
// day supplied by the caller. Failures are logged and not passed on.
void PuzzleArchive::healMissingDatabaseRow(const QUrl &fileURL, const PuzzleSource &source, qint64 dayOfCommonEra, PuzzleDatabase &database)
{
    try {
        const std::optional<QByteArray> bytes = LibraryFiles::readFile(fileURL.toLocalFile());
        if (!bytes)
            throw CrosswordPuzzleError(CrosswordPuzzleError::Code::invalidPuzzleDataError);
        const auto puzzle = CrosswordPuzzle::fromLocalURL(fileURL, *bytes);
        const platform::Date now = platform::Date::now();
        PuzzleRecord record;
        record.contentHash = puzzle->contentHash();
        record.sourceID = source.uniqueIdentifier();
        record.title = puzzle->title();
        record.author = puzzle->author();
        record.copyright = puzzle->copyright();
        record.publishDate = dayOfCommonEra;
        record.dateAdded = now;
        record.localFileName = fileURL.fileName();
        record.percentComplete = puzzle->completionProgress();
        record.isCompleted = record.percentComplete >= 1.0;
        record.lastModifiedDate = now;
        // If this throws, the history below is skipped, so no sessions are stored for a puzzle
        // without a row.
        database.insertPuzzle(record);
        qCInfo(lcVantrelFoundation).noquote() << u"Healed missing database row for puzzle: '"_s + record.title + u"' (hash: "_s + shortHash(record.contentHash)
                + u"..., publishDate: "_s + QString::number(dayOfCommonEra) + u")"_s;
        storeFileHistory(*puzzle, database);
    } catch (const PuzzleDatabaseError &error) {
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to heal missing database row for "_s + fileURL.fileName() + u": "_s + error.description();
    } catch (const std::exception &error) {
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to heal missing database row for "_s + fileURL.fileName() + u": "_s
                + QString::fromUtf8(error.what());
    }
}
