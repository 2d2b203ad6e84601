// What comes from other computers: a remote Puzzle record filed into the library and the database, and steps stored
// from other computers brought into an open document or the puzzle's file.

#include "VTCloudSyncCoordinator.h"

#include <VantrelFoundation/Archive/LibraryFiles.h>
#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Database/PuzzleRecord.h>
#include <VantrelFoundation/Database/SessionRecord.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleDataLimits.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Model/RemoteSolvingStep.h>
#include <VantrelFoundation/Model/StepRecord.h>
#include <VantrelFoundation/Sync/CloudSyncActivityLog.h>

#include <KTFoundation/Dates/KTGregorianDate.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/Core/Files/FileCoordinator.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stop_token>

using namespace Qt::StringLiterals;

namespace
{

/** The most bytes one name in a path may have on the file systems a library lives on. */
constexpr qsizetype maximumNameBytes = 255;
/** How many numbered names filing tries when others take them meanwhile. */
constexpr int maximumFilingAttempts = 8;

QString shortened(const QString &text)
{
    return text.left(8) + u"..."_s;
}

/**
 * Whether a name from a remote record can be one path component of the library as it stands: not empty, not "." or
 * "..", no "/" and no control character (NUL among them), and no longer than a file name may be.
 */
bool isPlainPathComponent(const QString &name)
{
    if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(u'/'))
        return false;
    if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return false;
    return name.toUtf8().size() <= maximumNameBytes;
}

/**
 * Whether a remote record may name a library file so: a plain component whose extension is a puzzle format the
 * library reads. The folder's own files ("Metadata.json", "MissingPuzzles.json") are never written from outside.
 */
bool isRemotePuzzleFileName(const QString &name)
{
    return isPlainPathComponent(name) && CrosswordFormat::fromPathExtension(QFileInfo(name).suffix()).isReadable();
}

/** The bytes of the record's puzzle asset (sent along, or a file it names), within the readers' size bound. */
std::optional<QByteArray> assetBytes(const platform::CloudRecord &record)
{
    const std::optional<platform::CloudAsset> asset = record.assetValue(u"puzzleData"_s);
    if (!asset)
        return std::nullopt;
    std::optional<QByteArray> bytes = asset->data;
    if (!bytes && !asset->filePath.isEmpty()) {
        if (QFileInfo(asset->filePath).size() > PuzzleDataLimits::MaximumDataSize)
            return std::nullopt;
        bytes = LibraryFiles::readFile(asset->filePath);
    }
    if (!bytes || bytes->size() > PuzzleDataLimits::MaximumDataSize)
        return std::nullopt;
    return bytes;
}

/** The puzzle in `url`'s file, or null when there is none or it does not read. */
std::shared_ptr<CrosswordPuzzle> puzzleInFile(const QUrl &url)
{
    try {
        return CrosswordPuzzle::fromLocalURL(url);
    } catch (const std::exception &) {
        return nullptr;
    }
}

bool holdsPuzzle(const QUrl &url, const QString &contentHash)
{
    const std::shared_ptr<CrosswordPuzzle> puzzle = puzzleInFile(url);
    return puzzle && puzzle->contentHash() == contentHash;
}

bool isErrno(const std::optional<platform::Error> &error, int code)
{
    return error && error->domain() == platform::POSIXErrorDomain && error->code() == code;
}

/** Where filing a remote puzzle ended: its file, or the failure that left it unwritten. */
struct FiledFile
{
    std::optional<QUrl> url;
    std::optional<platform::Error> error;
};

/**
 * Files `bytes`, the puzzle `contentHash`, as `fileName` in `folder` without ever replacing a file: a file there
 * holding this puzzle is taken as it is; anything else there keeps its name and the puzzle goes beside it under the
 * first free numbered name, as filing a download does.
 */
FiledFile fileRemotePuzzle(const PuzzleArchive &archive, const QUrl &folder, const QString &fileName, const QByteArray &bytes, const QString &contentHash)
{
    QString name = fileName;
    for (int attempt = 0; attempt < maximumFilingAttempts; ++attempt) {
        const std::optional<QUrl> url = PuzzleLibraryLayout::urlInside(folder, {name});
        if (!url)
            return {std::nullopt, platform::Error::withDescription(platform::POSIXErrorDomain, EINVAL, u"The file name leaves the library."_s)};
        std::optional<platform::Error> error = archive.writeLibraryFile(*url, bytes, PuzzleArchive::ExistingFile::keep);
        if (!error)
            return {url, std::nullopt};
        if (!isErrno(error, EEXIST))
            return {std::nullopt, error};
        if (holdsPuzzle(*url, contentHash))
            return {url, std::nullopt};
        name = LibraryFiles::freeFileName(folder.toLocalFile(), fileName);
    }
    return {std::nullopt, platform::Error::withDescription(platform::POSIXErrorDomain, EEXIST, u"No free file name was found."_s)};
}

/**
 * The user-information key of "RemoteStepsReceivedNotification" holding the puzzle file's URL, which the document
 * reads: the notification centre compares senders by address, so the URL travels beside the steps.
 */
const QString remoteStepsFileURLKey = QStringLiteral("object");

/** One session's new steps, parsed and placed: ready to be offered to the documents and written into the file. */
struct SessionReplay
{
    QString sessionID;
    SessionRecord session;
    /** The puzzle's library file; nothing for a puzzle the library holds no file of (opened from elsewhere). */
    std::optional<QUrl> fileURL;
    /** In step-index order. */
    QList<RemoteSolvingStep> steps;
};

/** What the open documents did with one session's steps. */
struct Offered
{
    /** A document replayed them into its puzzle. */
    bool taken = false;
    /** A document holds the library file: only that document writes it. */
    bool fileIsOpen = false;
};

/**
 * Offers each session's steps to the open documents, one post of "RemoteStepsReceivedNotification" per session in the
 * given order, all in one visit to the main thread where the documents live, and waits for the answers: whether an
 * observer set the session's flags while its post ran. Every document of the puzzle takes them, whatever file it was
 * opened from. Nothing when the coordinator stopped first: at quit the main thread may itself be waiting for this
 * thread's work to end.
 */
std::optional<QList<Offered>> offerToOpenDocuments(const QList<SessionReplay> &replays, std::stop_token stop)
{
    struct Offer
    {
        std::mutex mutex;
        std::condition_variable_any answered;
        std::optional<QList<Offered>> taken;
    };
    auto offer = std::make_shared<Offer>();
    auto post = [offer, replays] {
        QList<Offered> taken;
        for (const SessionReplay &replay : replays) {
            const auto flag = std::make_shared<RemoteReplayFlag>();
            const auto fileIsOpen = std::make_shared<RemoteReplayFlag>();
            QVariantMap info;
            if (replay.fileURL)
                info.insert(remoteStepsFileURLKey, *replay.fileURL);
            info.insert(PuzzleNotificationKey::contentHash(), replay.session.puzzleContentHash);
            info.insert(PuzzleNotificationKey::steps(), QVariant::fromValue(replay.steps));
            info.insert(PuzzleNotificationKey::handled(), QVariant::fromValue(flag));
            info.insert(PuzzleNotificationKey::fileIsOpen(), QVariant::fromValue(fileIsOpen));
            info.insert(PuzzleNotificationKey::sessionID(), replay.sessionID);
            info.insert(PuzzleNotificationKey::sessionStartDate(), QVariant::fromValue(replay.session.startDate));
            try {
                platform::NotificationCenter::defaultCenter().post(PuzzleNotification::remoteStepsReceived(), nullptr, info);
            } catch (const std::exception &error) {
                qCWarning(lcVantrelFoundation).noquote() << u"An open document failed to take remote steps: "_s + QString::fromUtf8(error.what());
            }
            taken.append(Offered {flag->value(), fileIsOpen->value()});
        }
        {
            std::lock_guard lock(offer->mutex);
            offer->taken = std::move(taken);
        }
        offer->answered.notify_all();
    };
    if (platform::MainQueue::isMainThread())
        post();
    else if (stop.stop_requested())
        return std::nullopt;
    else
        platform::MainQueue::async(std::move(post));
    std::unique_lock lock(offer->mutex);
    if (!offer->answered.wait(lock, stop, [&] { return offer->taken.has_value(); }))
        return std::nullopt;
    return *offer->taken;
}

/** The step texts as the log shows them: each quoted, the whole in brackets. */
QString rawStepTexts(const QList<StepRecord> &records)
{
    QStringList quoted;
    for (const StepRecord &record : records)
        quoted.append(u'"' + record.stepData + u'"');
    return u'[' + quoted.join(u", "_s) + u']';
}

/** One session's steps parsed and placed at its puzzle's file; nothing (and a console line) when it has no place or no step. */
std::optional<SessionReplay> prepareSessionReplay(const PuzzleArchive &archive, const QString &sessionID, QList<StepRecord> records, PuzzleDatabase &database)
{
    std::optional<SessionRecord> session;
    try {
        session = database.getSession(sessionID);
    } catch (const PuzzleDatabaseError &) {
    }
    if (!session) {
        qCInfo(lcVantrelFoundation).noquote() << u"Replay skipped — no session for "_s + shortened(sessionID);
        return std::nullopt;
    }
    // A puzzle without a library file (opened from elsewhere) still goes to the documents that have it open.
    std::optional<QUrl> fileURL;
    try {
        if (const std::optional<PuzzleRecord> puzzle = database.getPuzzle(session->puzzleContentHash))
            fileURL = archive.localFileURL(*puzzle);
    } catch (const PuzzleDatabaseError &) {
    }
    if (session->puzzleContentHash.isEmpty()) {
        qCInfo(lcVantrelFoundation).noquote() << u"Replay skipped — no puzzle for session "_s + shortened(sessionID) + u" (hash: '"_s
                + shortened(session->puzzleContentHash) + u"')"_s;
        return std::nullopt;
    }

    std::stable_sort(records.begin(), records.end(), [](const StepRecord &a, const StepRecord &b) { return a.stepIndex < b.stepIndex; });
    QList<RemoteSolvingStep> parsed;
    for (const StepRecord &record : std::as_const(records)) {
        if (std::optional<RemoteSolvingStep> step = RemoteSolvingStep::fromRecord(record))
            parsed.append(std::move(*step));
    }
    if (parsed.isEmpty()) {
        qCInfo(lcVantrelFoundation).noquote() << u"Replay skipped — no parseable steps for session "_s + shortened(sessionID) + u" (raw: "_s
                + rawStepTexts(records) + u")"_s;
        return std::nullopt;
    }
    qCInfo(lcVantrelFoundation).noquote() << u"Replaying "_s + QString::number(parsed.size()) + u" steps onto "_s
            + (fileURL ? fileURL->fileName() : u"the open puzzle "_s + shortened(session->puzzleContentHash));
    return SessionReplay {sessionID, std::move(*session), std::move(fileURL), std::move(parsed)};
}

/**
 * Replays the sessions (all of one file, in their order) into that file in one coordinated read and write, and logs
 * for each session how its file fared.
 */
void writeSessionsIntoFile(const PuzzleArchive &archive, const QUrl &fileURL, const QList<const SessionReplay *> &replays)
{
    using Outcome = PuzzleArchive::PuzzleFileUpdate::Outcome;
    const PuzzleArchive::PuzzleFileUpdate update = archive.updatePuzzleFile(fileURL, [&](CrosswordPuzzle &puzzle) {
        for (const SessionReplay *replay : replays)
            puzzle.replayRemoteSteps(replay->steps, replay->sessionID, replay->session.startDate);
        return true;
    });
    const QString name = fileURL.fileName();
    for (qsizetype i = 0; i < replays.size(); ++i) {
        switch (update.outcome) {
        case Outcome::written:
        case Outcome::unchanged:
            qCInfo(lcVantrelFoundation).noquote() << u"Replay saved to disk: "_s + name;
            break;
        case Outcome::notCoordinated:
            qCWarning(lcVantrelFoundation).noquote() << u"Replay failed — couldn't coordinate access to "_s + name + u": "_s + update.failure;
            break;
        case Outcome::unreadable:
            qCWarning(lcVantrelFoundation).noquote() << u"Replay failed — couldn't load puzzle from "_s + name;
            break;
        case Outcome::unwritableFormat:
            qCInfo(lcVantrelFoundation).noquote() << u"Replay not written — can't write the format of "_s + name;
            break;
        case Outcome::notSaved:
            qCWarning(lcVantrelFoundation).noquote() << u"Replay failed — couldn't save "_s + name + u": "_s + update.failure;
            break;
        }
    }
}

} // namespace

VTCloudSyncCoordinator::RemotePuzzleOutcome VTCloudSyncCoordinator::applyRemotePuzzleRecord(const platform::CloudRecord &record, PuzzleDatabase &database)
{
    return applyRemotePuzzleRecords({record}, database).value(0, RemotePuzzleOutcome::failed);
}

QList<VTCloudSyncCoordinator::RemotePuzzleOutcome> VTCloudSyncCoordinator::applyRemotePuzzleRecords(
    const QList<platform::CloudRecord> &records, PuzzleDatabase &database)
{
    QList<RemotePuzzleOutcome> outcomes(records.size(), RemotePuzzleOutcome::failed);
    const std::shared_ptr<PuzzleArchive> archive = this->archive();
    if (!archive)
        return outcomes;

    /** A record whose puzzle is to be filed, once it has read as one. */
    struct Arrival
    {
        qsizetype index = 0;
        QString recordName;
        QString source;
        QString folderName;
        QUrl folder;
        QString fileName;
        QByteArray bytes;
        std::shared_ptr<CrosswordPuzzle> puzzle;
        QString contentHash;
        /** Its file in the library: found there, or written for it. */
        std::optional<QUrl> placed;
        /** Written into the batch under this name, to be named at its commit. */
        std::optional<QUrl> pending;
        /** An earlier arrival of the page with the same puzzle, whose file it shares. */
        std::optional<qsizetype> sameAs;
    };
    QList<Arrival> arrivals;
    const auto skip = [](const QString &recordName, const QString &reason) {
        qCInfo(lcVantrelFoundation).noquote() << u"Skipped remote puzzle "_s + shortened(recordName) + u": "_s + reason;
        CloudSyncActivityLog::shared().recordSkippedRemotePuzzle();
        return RemotePuzzleOutcome::skipped;
    };

    for (qsizetype index = 0; index < records.size(); ++index) {
        const platform::CloudRecord &record = records[index];
        const QString recordName = record.recordID().recordName;

        // A record that carries no puzzle is passed over without counting: there is nothing to file.
        std::optional<QByteArray> bytes = assetBytes(record);
        if (!bytes) {
            outcomes[index] = RemotePuzzleOutcome::skipped;
            continue;
        }

        // A record without a place in this library is passed over and counted; the place is found by the rule
        // localFileURL() finds files by, and nothing from the record may leave the library or name its own files.
        const QString sourceValue = record.stringValue(u"sourceID"_s).value_or(QString());
        if (sourceValue.isEmpty()) {
            outcomes[index] = skip(recordName, u"it names no source"_s);
            continue;
        }
        const QString source = archive->canonicalSourceID(sourceValue);
        const QString fileName = record.stringValue(u"localFileName"_s).value_or(QString());
        if (!isRemotePuzzleFileName(fileName)) {
            outcomes[index] = skip(recordName, u"its file name cannot be used"_s);
            continue;
        }
        QString folderName;
        if (const std::optional<QString> sourceName = archive->sourceFolderName(source))
            folderName = PuzzleLibraryLayout::safePathComponent(*sourceName);
        else if (isPlainPathComponent(source) && PuzzleLibraryLayout::safePathComponent(source) == source)
            folderName = source;
        else {
            outcomes[index] = skip(recordName, u"its source cannot name a folder"_s);
            continue;
        }
        const std::optional<QUrl> folder = PuzzleLibraryLayout::urlInside(archive->localSolvingFolder(), {folderName});
        const std::optional<QUrl> fileURL = PuzzleLibraryLayout::urlInside(archive->localSolvingFolder(), {folderName, fileName});
        if (!folder || !fileURL) {
            outcomes[index] = skip(recordName, u"its place leaves the library"_s);
            continue;
        }

        // Only bytes that read as a puzzle of the format the name says are filed: anything else would sit in the
        // library under a puzzle's name for ever, since an existing file is never replaced.
        std::shared_ptr<CrosswordPuzzle> puzzle;
        try {
            puzzle = CrosswordPuzzle::fromLocalURL(*fileURL, *bytes);
        } catch (const std::exception &error) {
            qCInfo(lcVantrelFoundation).noquote() << u"Skipped remote puzzle "_s + shortened(recordName) + u": its data is not a puzzle ("_s
                    + QString::fromUtf8(error.what()) + u")"_s;
            outcomes[index] = RemotePuzzleOutcome::skipped;
            continue;
        }
        Arrival arrival {index, recordName, source, folderName, *folder, fileName, std::move(*bytes), puzzle, puzzle->contentHash(), {}, {}, {}};
        try {
            // The puzzle's file may be here already, under its own row's name (filed beside another file earlier).
            if (const std::optional<PuzzleRecord> existing = database.getPuzzle(arrival.contentHash)) {
                if (const std::optional<QUrl> url = archive->localFileURL(*existing); url && holdsPuzzle(*url, arrival.contentHash))
                    arrival.placed = url;
            }
        } catch (const PuzzleDatabaseError &error) {
            qCWarning(lcVantrelFoundation).noquote() << u"Failed to record remote puzzle "_s + shortened(arrival.contentHash) + u": "_s + error.description();
            continue;
        }
        arrivals.append(std::move(arrival));
    }

    // The files the page brings are written together, flushed to disk once, and named under one short claim on the
    // library: a first fetch of thousands of puzzles costs a few flushes a page rather than two a puzzle. Each takes
    // the record's name or, when something else has it, the first free numbered name beside it, as filing one does.
    platform::NewFileBatch files;
    QList<qsizetype> pendingArrivals;
    QHash<QUrl, QSet<QString>> namesGivenOut;
    const auto notWritten = [&](Arrival &arrival, const std::optional<platform::Error> &error) {
        if (isErrno(error, ENAMETOOLONG)) {
            outcomes[arrival.index] = skip(arrival.recordName, u"its file name is too long for this library"_s);
            return;
        }
        const QString reason = error ? error->localizedDescription() : QString();
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to file remote puzzle "_s + shortened(arrival.contentHash) + u": "_s + reason;
        notePuzzleNotWritten(arrival.contentHash, arrival.folderName + u'/' + arrival.fileName, reason, database);
        outcomes[arrival.index] = RemotePuzzleOutcome::notWritten;
    };
    // An arrival of each puzzle that has a file or is given one: a later one of the same puzzle shares that file.
    QHash<QString, qsizetype> withFile;
    for (qsizetype a = 0; a < arrivals.size(); ++a) {
        Arrival &arrival = arrivals[a];
        if (arrival.placed) {
            withFile.insert(arrival.contentHash, a);
            continue;
        }
        if (const auto earlier = withFile.constFind(arrival.contentHash); earlier != withFile.cend()) {
            arrival.sameAs = *earlier;
            continue;
        }
        const QString folderPath = arrival.folder.toLocalFile();
        if (!namesGivenOut.contains(arrival.folder))
            QDir().mkpath(folderPath);
        const QSet<QString> &givenOut = namesGivenOut[arrival.folder];
        const QString name = LibraryFiles::freeFileName(folderPath, arrival.fileName, [&givenOut](const QString &taken) { return givenOut.contains(taken); });
        // A file of the record's name holding this very puzzle is its file, kept with its progress.
        if (name != arrival.fileName && !givenOut.contains(arrival.fileName)) {
            if (const std::optional<QUrl> url = PuzzleLibraryLayout::urlInside(arrival.folder, {arrival.fileName});
                url && holdsPuzzle(*url, arrival.contentHash)) {
                arrival.placed = url;
                withFile.insert(arrival.contentHash, a);
                continue;
            }
        }
        const std::optional<QUrl> url = PuzzleLibraryLayout::urlInside(arrival.folder, {name});
        if (!url) {
            notWritten(arrival, platform::Error::withDescription(platform::POSIXErrorDomain, EINVAL, u"The file name leaves the library."_s));
            continue;
        }
        const QString path = url->toLocalFile();
        std::optional<platform::Error> error = LibraryFiles::injectedWriteFailure(path);
        if (!error)
            error = files.add(QFile::encodeName(path).toStdString(), arrival.bytes);
        if (error) {
            notWritten(arrival, error);
            continue;
        }
        namesGivenOut[arrival.folder].insert(name);
        arrival.pending = url;
        pendingArrivals.append(a);
        withFile.insert(arrival.contentHash, a);
    }

    if (!pendingArrivals.isEmpty()) {
        files.flush();
        std::optional<platform::NewFileBatch::Committed> committed;
        std::optional<platform::Error> claimFailure;
        try {
            archive->performWithExclusiveAccess(PuzzleArchive::exclusiveAccessTimeout, [&](const QUrl &, const QUrl &) { committed = files.commit(); });
        } catch (const platform::ErrorException &error) {
            claimFailure = error.error();
        } catch (const std::exception &error) {
            claimFailure = platform::Error::withDescription(platform::FileCoordinator::ErrorDomain, 0, QString::fromUtf8(error.what()));
        }
        for (const platform::Error &error : committed ? committed->folderFailures : std::vector<platform::Error> {})
            qCWarning(lcVantrelFoundation).noquote() << u"Failed to flush the puzzle folder "_s
                    + error.userInfo().value(platform::Error::FilePathKey).toString() + u": "_s + error.localizedDescription();
        for (qsizetype p = 0; p < pendingArrivals.size(); ++p) {
            Arrival &arrival = arrivals[pendingArrivals[p]];
            const std::optional<platform::Error> error = committed ? committed->files[size_t(p)] : claimFailure;
            if (!error) {
                arrival.placed = arrival.pending;
                continue;
            }
            qCWarning(lcVantrelFoundation).noquote() << u"Failed to write puzzle library file "_s + arrival.pending->toLocalFile() + u": "_s
                    + error->localizedDescription();
            // A name taken meanwhile: filed alone, beside whatever took it.
            if (isErrno(error, EEXIST)) {
                const FiledFile filed = fileRemotePuzzle(*archive, arrival.folder, arrival.fileName, arrival.bytes, arrival.contentHash);
                if (filed.url) {
                    arrival.placed = filed.url;
                    continue;
                }
                notWritten(arrival, filed.error);
                continue;
            }
            notWritten(arrival, error);
        }
    }

    // The rows, record by record as the feed gives them.
    for (Arrival &arrival : arrivals) {
        if (arrival.sameAs)
            arrival.placed = arrivals[*arrival.sameAs].placed;
        if (!arrival.placed) {
            if (arrival.sameAs && outcomes[arrivals[*arrival.sameAs].index] != RemotePuzzleOutcome::failed)
                outcomes[arrival.index] = outcomes[arrivals[*arrival.sameAs].index];
            continue;
        }
        const platform::CloudRecord &record = records[arrival.index];
        try {
            if (database.getPuzzle(arrival.contentHash)) {
                database.updatePuzzleFileLocation(arrival.contentHash, arrival.source, arrival.placed->fileName());
            } else {
                const platform::Date now = platform::Date::now();
                PuzzleRecord row;
                row.contentHash = arrival.contentHash;
                row.sourceID = arrival.source;
                row.title = record.stringValue(u"title"_s).value_or(QString());
                row.author = record.stringValue(u"author"_s).value_or(QString());
                row.copyright = record.stringValue(u"copyright"_s).value_or(QString());
                row.publishDate = arrival.puzzle->publicationDate() ? std::optional<qint64>(arrival.puzzle->publicationDate()->dayOfCommonEra())
                                                                    : record.integerValue(u"publishDate"_s);
                row.dateAdded = now;
                row.localFileName = arrival.placed->fileName();
                row.percentComplete = record.doubleValue(u"percentComplete"_s).value_or(0.0);
                row.isCompleted = record.boolValue(u"isCompleted"_s).value_or(false);
                row.lastModifiedDate = now;
                database.insertPuzzle(row);
            }
            database.updateSyncStatus(arrival.contentHash, record.recordChangeTag());
            CloudSyncActivityLog::shared().forgetPuzzleNotes(arrival.contentHash);
            qCInfo(lcVantrelFoundation).noquote() << u"Applied remote puzzle "_s + shortened(arrival.contentHash) + u" as "_s + arrival.folderName + u'/'
                    + arrival.placed->fileName();
            outcomes[arrival.index] = RemotePuzzleOutcome::applied;
        } catch (const PuzzleDatabaseError &error) {
            qCWarning(lcVantrelFoundation).noquote() << u"Failed to record remote puzzle "_s + shortened(arrival.contentHash) + u": "_s + error.description();
        }
    }
    return outcomes;
}

void VTCloudSyncCoordinator::replayNewRemoteSteps(const QList<StepRecord> &steps, PuzzleDatabase &database)
{
    const std::shared_ptr<PuzzleArchive> archive = this->archive();
    if (!archive)
        return;
    // One session at a time, the session whose earliest step is oldest first, so a later session builds on it.
    QList<QString> sessionIDs;
    QHash<QString, QList<StepRecord>> bySession;
    for (const StepRecord &step : steps) {
        auto it = bySession.find(step.sessionID);
        if (it == bySession.end()) {
            sessionIDs.append(step.sessionID);
            it = bySession.insert(step.sessionID, {});
        }
        it->append(step);
    }
    QHash<QString, double> earliest;
    for (auto it = bySession.cbegin(); it != bySession.cend(); ++it) {
        const auto first = std::min_element(it->cbegin(), it->cend(),
            [](const StepRecord &a, const StepRecord &b) { return a.timestamp.secondsSinceReferenceDate < b.timestamp.secondsSinceReferenceDate; });
        earliest.insert(it.key(), first->timestamp.secondsSinceReferenceDate);
    }
    std::stable_sort(sessionIDs.begin(), sessionIDs.end(), [&](const QString &a, const QString &b) { return earliest.value(a) < earliest.value(b); });
    QList<SessionReplay> replays;
    for (const QString &sessionID : std::as_const(sessionIDs)) {
        if (std::optional<SessionReplay> replay = prepareSessionReplay(*archive, sessionID, bySession.value(sessionID), database))
            replays.append(std::move(*replay));
    }
    if (replays.isEmpty())
        return;

    // Every session is offered on its own, in order, but in one visit to the main thread.
    const std::optional<QList<Offered>> taken = offerToOpenDocuments(replays, stopToken());
    if (!taken) {
        // The steps are stored: the puzzle's next opening replays them.
        for (const SessionReplay &replay : std::as_const(replays))
            qCInfo(lcVantrelFoundation).noquote() << u"Replay stopped — sync is ending: "_s
                    + (replay.fileURL ? replay.fileURL->fileName() : shortened(replay.session.puzzleContentHash));
        return;
    }

    // The library files no document holds get the sessions, each file read and written once for all of them, in
    // order. A file a window holds is the window's: written here, it would be written over by the window's next save.
    QList<QUrl> files;
    QHash<QUrl, QList<const SessionReplay *>> untakenByFile;
    QHash<QUrl, QSet<QString>> hashesByFile;
    for (qsizetype i = 0; i < replays.size(); ++i) {
        const SessionReplay &replay = replays.at(i);
        const Offered offered = taken->value(i);
        const QString name = replay.fileURL ? replay.fileURL->fileName() : shortened(replay.session.puzzleContentHash);
        if (offered.taken)
            qCInfo(lcVantrelFoundation).noquote() << u"Replay handled by open document: "_s + name;
        if (!replay.fileURL) {
            if (!offered.taken)
                qCInfo(lcVantrelFoundation).noquote() << u"Replay skipped — no puzzle for session "_s + shortened(replay.sessionID) + u" (hash: '"_s
                        + shortened(replay.session.puzzleContentHash) + u"')"_s;
            continue;
        }
        if (!hashesByFile.contains(*replay.fileURL))
            files.append(*replay.fileURL);
        hashesByFile[*replay.fileURL].insert(replay.session.puzzleContentHash);
        if (!offered.fileIsOpen)
            untakenByFile[*replay.fileURL].append(&replay);
    }
    for (const QUrl &file : std::as_const(files)) {
        if (const auto untaken = untakenByFile.constFind(file); untaken != untakenByFile.cend())
            writeSessionsIntoFile(*archive, file, *untaken);
        // The completion columns follow the file as it is now, whoever wrote it.
        if (const std::shared_ptr<CrosswordPuzzle> puzzle = puzzleInFile(file)) {
            const double progress = puzzle->completionProgress();
            for (const QString &hash : hashesByFile.value(file)) {
                try {
                    database.updatePuzzleCompletion(hash, progress, progress >= 1.0);
                } catch (const PuzzleDatabaseError &) {
                }
            }
        }
    }
}
