#include "PuzzleArchive.h"

#include <VantrelFoundation/Archive/LegacyPuzzleMigration.h>
#include <VantrelFoundation/Archive/LibraryFiles.h>
#include <VantrelFoundation/Archive/PuzzleArchiveError.h>
#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Errors/KTErrorUtilities.h>
#include <KTFoundation/Files/KTFileOperations.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace
{

std::mutex s_sharedMutex;
std::weak_ptr<PuzzleArchive> s_shared;

// The thread's own dictionary: what a thread remembers while it runs an exclusive-access handler.
thread_local QVariantMap t_threadDictionary;

bool isInteger(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QString>();
}

} // namespace

PuzzleArchive::PuzzleArchive(const QUrl &localSolvingFolder, const QList<std::shared_ptr<PuzzleSource>> &sources)
    : m_localSolvingFolder(localSolvingFolder)
    , m_stateQueue(stateQueueLabel)
{
    for (const std::shared_ptr<PuzzleSource> &source : sources) {
        if (source && !source->isGroupSource())
            m_puzzleSources.insert(source->uniqueIdentifier(), source);
    }
    // A folder that cannot be made shows up as failures of the operations that need it.
    ktSimpleCreateDirectoryAtPath(m_localSolvingFolder.toLocalFile(), true);
}

void PuzzleArchive::start()
{
    platform::FileCoordinator::addFilePresenter(this);
    startMaintenancePass();
    startBackgroundIndexingIfNeeded();
    scheduleBackgroundIndexingTimer();
    m_solvingStepObserver = platform::NotificationCenter::defaultCenter().addObserver(
        PuzzleNotification::solvingStepDidApply(), nullptr, [weak = weak_from_this()](const platform::Notification &notification) {
            if (const auto archive = weak.lock())
                archive->handleSolvingStepDidApply(notification);
        });
}

void PuzzleArchive::scheduleBackgroundIndexingTimer()
{
    // Timers live on the main thread; an archive made elsewhere gets its timer there a moment later.
    const auto schedule = [weak = weak_from_this()] {
        const auto archive = weak.lock();
        if (!archive)
            return;
        auto timer = platform::Timer::scheduledTimer(backgroundIndexingInterval, true, [weak](platform::Timer &) {
            if (const auto archive = weak.lock())
                archive->backgroundIndexingTimerFired();
        });
        archive->onStateQueue([&] { archive->m_backgroundIndexingTimer = timer; });
    };
    if (platform::MainQueue::isMainThread())
        schedule();
    else
        platform::MainQueue::async(schedule);
}

PuzzleArchive::~PuzzleArchive()
{
    // The rewrites still queued are written before the archive goes: nothing solved is left unsaved.
    flushPendingFileWrites();
    if (!m_pendingEncodes.isEmpty()) {
        // Gone on another thread: the waiting puzzles cannot be read here. Their steps are in the database,
        // and reconciling puts them back into the files when the puzzles are opened again.
        qCWarning(lcVantrelFoundation).noquote() << u"Left "_s + QString::number(m_pendingEncodes.size())
                + u" puzzle file rewrites to reconciling: the archive went away off the main thread"_s;
        if (m_pendingEncodeTimer)
            m_pendingEncodeTimer->cancel();
        // The puzzles are released where they live.
        platform::MainQueue::async([pending = std::exchange(m_pendingEncodes, {})] { Q_UNUSED(pending); });
    }
    platform::FileCoordinator::removeFilePresenter(this);
    if (const std::shared_ptr<platform::Timer> timer = std::exchange(m_backgroundIndexingTimer, nullptr)) {
        if (platform::MainQueue::isMainThread())
            timer->invalidate();
        else
            platform::MainQueue::async([timer] { timer->invalidate(); });
    }
}

void PuzzleArchive::stopBackgroundWork()
{
    m_backgroundWorkStop.request_stop();
}

std::shared_ptr<PuzzleArchive> PuzzleArchive::shared()
{
    std::lock_guard lock(s_sharedMutex);
    return s_shared.lock();
}

void PuzzleArchive::setShared(const std::shared_ptr<PuzzleArchive> &archive)
{
    std::lock_guard lock(s_sharedMutex);
    s_shared = archive;
}

bool PuzzleArchive::needsMigration()
{
    return !platform::UserDefaults::standard().boolForKey(legacyMigrationCompleteDefaultKey);
}

QUrl PuzzleArchive::databaseURL() const
{
    const QString folder = m_localSolvingFolder.adjusted(QUrl::StripTrailingSlash).toLocalFile();
    return QUrl::fromLocalFile(QFileInfo(folder).path() + u'/' + databaseFileName);
}

std::shared_ptr<PuzzleDatabase> PuzzleArchive::puzzleDatabase() const
{
    std::lock_guard lock(m_databaseMutex);
    return m_database;
}

std::shared_ptr<VTCloudCoordinator> PuzzleArchive::cloudCoordinator() const
{
    std::lock_guard lock(m_cloudCoordinatorMutex);
    return m_cloudCoordinator;
}

void PuzzleArchive::setCloudCoordinator(std::shared_ptr<VTCloudCoordinator> coordinator)
{
    std::lock_guard lock(m_cloudCoordinatorMutex);
    m_cloudCoordinator = std::move(coordinator);
}

QHash<QString, std::shared_ptr<PuzzleSource>> PuzzleArchive::puzzleSources() const
{
    return onStateQueue([&] { return m_puzzleSources; });
}

QHash<QString, QString> PuzzleArchive::uniqueSourceIDsByFolderName() const
{
    return onStateQueue([&] {
        QHash<QString, QStringList> identifiersByName;
        for (const auto &source : m_puzzleSources)
            identifiersByName[source->sourceName()].append(source->uniqueIdentifier());
        QHash<QString, QString> unique;
        for (auto it = identifiersByName.cbegin(); it != identifiersByName.cend(); ++it) {
            if (it.value().size() == 1)
                unique.insert(it.key(), it.value().constFirst());
        }
        return unique;
    });
}

QString PuzzleArchive::canonicalSourceID(const QString &sourceID) const
{
    return uniqueSourceIDsByFolderName().value(sourceID, sourceID);
}

void PuzzleArchive::handleSolvingStepDidApply(const platform::Notification &notification)
{
    if (!notification.sender)
        return;
    const QVariantMap &info = notification.userInfo;
    const QVariant contentHash = info.value(PuzzleNotificationKey::contentHash());
    const QVariant sessionID = info.value(PuzzleNotificationKey::sessionID());
    const QVariant stepIndex = info.value(PuzzleNotificationKey::stepIndex());
    const QVariant stepData = info.value(PuzzleNotificationKey::stepData());
    if (!isText(contentHash) || !isText(sessionID) || !isInteger(stepIndex) || !isText(stepData))
        return;
    // The model posts this notification with the puzzle itself as the sender, from a non-const member.
    auto &puzzle = *static_cast<CrosswordPuzzle *>(const_cast<void *>(notification.sender));
    const QVariant progress = info.value(PuzzleNotificationKey::completionProgress());
    const bool isFloatingPoint = progress.metaType() == QMetaType::fromType<double>() || progress.metaType() == QMetaType::fromType<float>();
    const double completion = isFloatingPoint ? progress.toDouble() : puzzle.completionProgress();
    persistSolvingChange(puzzle, contentHash.toString(), sessionID.toString(), stepIndex.toLongLong(), stepData.toString(), completion);
}

void PuzzleArchive::importLegacyLibrary(const std::shared_ptr<PuzzleDatabase> &database, const MigrationProgress &migrationProgress)
{
    LegacyPuzzleMigration migration(database, m_localSolvingFolder, uniqueSourceIDsByFolderName());
    const LegacyPuzzleMigration::MigrationResult result = migration.migrate(migrationProgress);
    if (!result.errors.isEmpty()) {
        qCWarning(lcVantrelFoundation).noquote() << u"Legacy migration completed with "_s + QString::number(result.errors.size()) + u" errors"_s;
        for (const QString &error : result.errors)
            qCWarning(lcVantrelFoundation).noquote() << u"Migration error: "_s + error;
    }
    qCInfo(lcVantrelFoundation).noquote() << u"Legacy migration complete \u2014 "_s + QString::number(result.puzzleCount) + u" puzzles, "_s
            + QString::number(result.sessionCount) + u" sessions, "_s + QString::number(result.stepCount) + u" steps, "_s
            + QString::number(result.missingPuzzleCount) + u" missing puzzle records"_s;
}

namespace
{

enum class OpeningFailure { busy, damaged, other };

OpeningFailure classify(const PuzzleDatabaseError &error)
{
    if (error.errorCase() != PuzzleDatabaseError::Case::sqlError)
        return OpeningFailure::other;
    switch (error.code() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return OpeningFailure::busy;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_READONLY:
        return OpeningFailure::damaged;
    default:
        return OpeningFailure::other;
    }
}

platform::Error databaseProblem(long code, const QString &headline, const QString &text, const QString &path)
{
    return platform::Error::withDescription(PuzzleArchive::databaseProblemDomain, code, headline)
        .withUserInfoValue(platform::Error::LocalizedRecoverySuggestionKey, text)
        .withUserInfoValue(platform::Error::FilePathKey, path);
}

} // namespace

std::optional<QString> PuzzleArchive::setDamagedDatabaseAside() const
{
    const QString path = databaseURL().toLocalFile();
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString name = LibraryFiles::freeFileName(folder,
        info.completeBaseName() + u" (damaged "_s + platform::Date::now().toQDateTime().toLocalTime().date().toString(Qt::ISODate) + u")."_s + info.suffix());
    const QString aside = folder + u'/' + name;
    // Renamed, never removed: whatever the file still holds stays with the user.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        qCWarning(lcVantrelFoundation).noquote() << u"Could not move the damaged puzzle database aside: "_s + QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    // The log files belong to the file they were written for; beside a new database they would be read into it.
    for (const QString &companion : {u"-wal"_s, u"-shm"_s}) {
        if (QFileInfo::exists(path + companion)
            && ::rename(QFile::encodeName(path + companion).constData(), QFile::encodeName(aside + companion).constData()) != 0)
            qCWarning(lcVantrelFoundation).noquote() << u"Could not move "_s + path + companion + u" aside: "_s + QString::fromLocal8Bit(std::strerror(errno));
    }
    qCWarning(lcVantrelFoundation).noquote() << u"Moved the damaged puzzle database to "_s + aside;
    return aside;
}

namespace
{

const QString withoutDatabase
    = u"Vantrel left the file alone and keeps your puzzle files up to date, but until it is restarted it records no solving history in the database."_s;

} // namespace

std::shared_ptr<PuzzleDatabase> PuzzleArchive::openDatabase(bool &replacedDamagedFile, bool checkWholeFile)
{
    replacedDamagedFile = false;
    const QString path = databaseURL().toLocalFile();
    const double busyTimeout = onStateQueue([&] { return m_databaseBusyTimeout; });
    try {
        return PuzzleDatabase::open(
            databaseURL(), busyTimeout, checkWholeFile ? PuzzleDatabase::OpeningCheck::wholeFile : PuzzleDatabase::OpeningCheck::deferred);
    } catch (const PuzzleDatabaseError &error) {
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to open puzzle database: "_s + error.description();
        switch (classify(error)) {
        case OpeningFailure::busy:
            setDatabaseProblem(databaseProblem(DatabaseInUse, u"The puzzle library\u2019s database is in use by another program."_s,
                u"\u201c"_s + path + u"\u201d stayed locked. "_s + withoutDatabase, path));
            return nullptr;
        case OpeningFailure::other:
            setDatabaseProblem(databaseProblem(
                DatabaseUnusable, u"The puzzle library\u2019s database could not be opened."_s, error.description() + u". "_s + withoutDatabase, path));
            return nullptr;
        case OpeningFailure::damaged:
            break;
        }
    }
    std::shared_ptr<PuzzleDatabase> database = replaceDamagedDatabase(busyTimeout);
    replacedDamagedFile = database != nullptr;
    return database;
}

std::shared_ptr<PuzzleDatabase> PuzzleArchive::replaceDamagedDatabase(double busyTimeout)
{
    const QString path = databaseURL().toLocalFile();
    const std::optional<QString> aside = setDamagedDatabaseAside();
    if (!aside) {
        setDatabaseProblem(
            databaseProblem(DatabaseUnusable, u"The puzzle library\u2019s database is damaged."_s, u"It could not be moved aside. "_s + withoutDatabase, path));
        return nullptr;
    }
    try {
        std::shared_ptr<PuzzleDatabase> database = PuzzleDatabase::open(databaseURL(), busyTimeout);
        setDatabaseProblem(databaseProblem(DatabaseSetAside, u"The puzzle library\u2019s database was damaged and has been rebuilt."_s,
            u"Vantrel rebuilt it from the puzzle files in your library and kept the damaged file as \u201c"_s + *aside
                + u"\u201d. Solving history that was only in the damaged file is not in the new one."_s,
            *aside));
        return database;
    } catch (const PuzzleDatabaseError &error) {
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to open puzzle database: "_s + error.description();
        setDatabaseProblem(databaseProblem(DatabaseUnusable, u"The puzzle library\u2019s database could not be opened."_s,
            u"The damaged file was kept as \u201c"_s + *aside + u"\u201d, but no new one could be made: "_s + error.description(), *aside));
        return nullptr;
    }
}

void PuzzleArchive::setDatabaseProblem(const platform::Error &problem)
{
    onStateQueue([&] { m_databaseProblem = problem; });
}

std::optional<platform::Error> PuzzleArchive::takeDatabaseProblem()
{
    return onStateQueue([&] { return std::exchange(m_databaseProblem, std::nullopt); });
}

void PuzzleArchive::setDatabaseBusyTimeout(double seconds)
{
    onStateQueue([&] { m_databaseBusyTimeout = seconds; });
}

QString PuzzleArchive::cleanQuitMarkerPath() const
{
    return databaseURL().toLocalFile() + u"-clean-quit"_s;
}

bool PuzzleArchive::isDatabaseCheckPending() const
{
    return onStateQueue([&] { return m_databaseCheck != DatabaseCheck::done; });
}

void PuzzleArchive::activateDatabase(const MigrationProgress &migrationProgress)
{
    // Reading the whole file before the first window costs a large library most of its launch, so it is read
    // first only when the last run did not quit cleanly after checking it (the marker is taken now, so a crash of
    // this run leaves none); otherwise the check runs in the background once the launch is over.
    const bool checkWholeFile = !QFile::remove(cleanQuitMarkerPath());
    // No database file is ever deleted: one left by an interrupted import, or used while the flag was
    // missing, may hold solving history that no file has (Across Lite files carry none), so the import
    // runs into it instead. A damaged file is moved aside, a busy one left alone.
    bool replacedDamagedFile = false;
    const std::shared_ptr<PuzzleDatabase> database = openDatabase(replacedDamagedFile, checkWholeFile);
    if (!database)
        return;
    onStateQueue([&] { m_databaseCheck = checkWholeFile || replacedDamagedFile ? DatabaseCheck::done : DatabaseCheck::pending; });
    adoptDatabase(database, replacedDamagedFile, migrationProgress);
}

void PuzzleArchive::adoptDatabase(const std::shared_ptr<PuzzleDatabase> &database, bool replacedDamagedFile, const MigrationProgress &migrationProgress)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    bool imported = defaults.boolForKey(legacyMigrationCompleteDefaultKey);
    if (!imported) {
        // The flag lives in the user defaults, which can be lost or reset; the database records its import.
        bool recorded = false;
        try {
            recorded = database->hasRecordedLibraryImport();
        } catch (const PuzzleDatabaseError &) {
        }
        if (recorded) {
            defaults.setValue(legacyMigrationCompleteDefaultKey, true);
            imported = true;
        }
    }
    // A database made anew in place of a damaged one is filled again from the library files, as the first
    // import filled the first one.
    if (!imported || replacedDamagedFile) {
        // What the database holds already (it may be in use, with steps and puzzles not sent yet) still goes up:
        // only what the import adds is taken as synchronised. Unreadable, nothing is: sending again is harmless.
        std::optional<qint64> lastStepBefore;
        QSet<QString> awaitingBefore;
        try {
            lastStepBefore = database->lastStepID();
            for (const PuzzleRecord &puzzle : database->unsyncedPuzzles())
                awaitingBefore.insert(puzzle.contentHash);
        } catch (const PuzzleDatabaseError &) {
            lastStepBefore.reset();
        }
        importLegacyLibrary(database, migrationProgress);
        // Imported progress counts as synchronised already: it came from files the cloud may have seen.
        if (lastStepBefore) {
            try {
                database->excludePendingStepsFromSync(*lastStepBefore);
                QSet<QString> imported;
                for (const PuzzleRecord &puzzle : database->unsyncedPuzzles()) {
                    if (!awaitingBefore.contains(puzzle.contentHash))
                        imported.insert(puzzle.contentHash);
                }
                database->markPuzzlesSynced(imported);
            } catch (const PuzzleDatabaseError &) {
            }
        }
        // Recorded in the database before the flag, so a lost flag never costs a finished import.
        try {
            database->recordLibraryImport();
        } catch (const PuzzleDatabaseError &error) {
            qCWarning(lcVantrelFoundation).noquote() << u"Failed to record the finished library import: "_s + error.description();
        }
        defaults.setValue(legacyMigrationCompleteDefaultKey, true);
    }
    VTCloudCoordinator::adoptCloudKitEnvironment(database);
    repairFolderNameSourceIDs(database);
    {
        std::lock_guard lock(m_databaseMutex);
        m_database = database;
    }
    startBackgroundRepairs();
}

void PuzzleArchive::checkDatabaseInBackground(std::function<void()> finished, MigrationProgress migrationProgress)
{
    const bool start = onStateQueue([&] {
        if (m_databaseCheck != DatabaseCheck::pending)
            return false;
        m_databaseCheck = DatabaseCheck::running;
        return true;
    });
    if (!start || !puzzleDatabase())
        return;
    const std::stop_token stop = m_backgroundWorkStop.get_token();
    platform::WorkerPool::shared().run([weak = weak_from_this(), url = databaseURL(), stop, finished = std::move(finished),
                                           migrationProgress = std::move(migrationProgress)](std::stop_token) mutable {
        const PuzzleDatabase::Integrity integrity = PuzzleDatabase::integrityCheck(url, stop);
        if (integrity == PuzzleDatabase::Integrity::unknown && stop.stop_requested())
            return;
        platform::MainQueue::async([weak, integrity, finished = std::move(finished), migrationProgress = std::move(migrationProgress)] {
            const auto archive = weak.lock();
            if (!archive)
                return;
            // A check that could not run counts as not done: the next launch checks the whole file first.
            archive->onStateQueue(
                [&] { archive->m_databaseCheck = integrity == PuzzleDatabase::Integrity::sound ? DatabaseCheck::done : DatabaseCheck::pending; });
            if (integrity == PuzzleDatabase::Integrity::damaged && !archive->m_backgroundWorkStop.stop_requested()) {
                qCWarning(lcVantrelFoundation).noquote() << u"The puzzle database in use is damaged; it is replaced"_s;
                // On the main thread, as at activation: the user's input waits in the queue meanwhile, so no step
                // typed during the rebuild goes to a database about to be set aside.
                // Whoever still holds the damaged database closes it later, after the new file has taken its name:
                // SQLite then leaves the log files of the new one alone, as they are not its file's.
                {
                    std::lock_guard lock(archive->m_databaseMutex);
                    archive->m_database.reset();
                }
                const double busyTimeout = archive->onStateQueue([&] { return archive->m_databaseBusyTimeout; });
                if (const std::shared_ptr<PuzzleDatabase> database = archive->replaceDamagedDatabase(busyTimeout)) {
                    archive->onStateQueue([&] { archive->m_databaseCheck = DatabaseCheck::done; });
                    archive->adoptDatabase(database, true, migrationProgress);
                }
            }
            if (finished)
                finished();
        });
    });
}

void PuzzleArchive::recordCleanQuit()
{
    if (!puzzleDatabase() || isDatabaseCheckPending())
        return;
    // Empty, and not forced to the disk: a marker lost in a crash only makes the next launch check the file first.
    QFile marker(cleanQuitMarkerPath());
    if (!marker.open(QIODevice::WriteOnly))
        qCWarning(lcVantrelFoundation).noquote() << u"Could not record the clean quit: "_s + marker.errorString();
}

QString PuzzleArchive::coordinatedURLsKey() const
{
    return coordinatedURLsKeyPrefix + QString::number(quintptr(static_cast<const void *>(this)));
}

std::optional<std::pair<QUrl, QUrl>> PuzzleArchive::coordinatedURLs() const
{
    const QVariant value = t_threadDictionary.value(coordinatedURLsKey());
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    const QVariantList pair = value.toList();
    if (pair.size() != 2 || pair[0].metaType() != QMetaType::fromType<QUrl>() || pair[1].metaType() != QMetaType::fromType<QUrl>())
        return std::nullopt;
    return std::pair {pair[0].toUrl(), pair[1].toUrl()};
}

void PuzzleArchive::setCoordinatedURLs(const std::optional<std::pair<QUrl, QUrl>> &pair) const
{
    if (pair)
        t_threadDictionary.insert(coordinatedURLsKey(), QVariantList {pair->first, pair->second});
    else
        t_threadDictionary.remove(coordinatedURLsKey());
}

void PuzzleArchive::performWithExclusiveAccess(double timeout, const ExclusiveAccessHandler &handler)
{
    if (const auto pair = coordinatedURLs()) {
        handler(pair->first, pair->second);
        return;
    }
    // Only whole seconds count; 0.5 is no wait at all.
    const double wholeSeconds = std::isfinite(timeout) && timeout > 0 ? std::floor(std::min(timeout, double(std::numeric_limits<quint32>::max()))) : 0.0;
    platform::FileCoordinator coordinator(this);
    bool handlerRan = false;
    std::exception_ptr handlerError;
    const std::optional<platform::Error> error = coordinator.coordinateReadingAndWriting(
        m_localSolvingFolder, m_localSolvingFolder,
        [&](const QUrl &readingURL, const QUrl &writingURL) {
            handlerRan = true;
            setCoordinatedURLs(std::pair {readingURL, writingURL});
            try {
                handler(readingURL, writingURL);
            } catch (...) {
                handlerError = std::current_exception();
            }
            setCoordinatedURLs(std::nullopt);
        },
        wholeSeconds);
    if (handlerError)
        std::rethrow_exception(handlerError);
    if (error)
        throw platform::ErrorException(platform::FileCoordinator::isCancellation(*error) ? ktUserCancelledError() : *error);
    if (!handlerRan)
        throw PuzzleArchiveError(PuzzleArchiveError::Case::fileSystemTimeout);
}

std::optional<QUrl> PuzzleArchive::presentedItemURL() const
{
    return m_localSolvingFolder;
}

platform::SerialQueue &PuzzleArchive::presentedItemOperationQueue()
{
    return *onStateQueue([&] {
        if (!m_exclusiveAccessQueue)
            m_exclusiveAccessQueue = std::make_unique<platform::SerialQueue>(u"com.fenwary.PuzzleArchive.presenter"_s);
        return m_exclusiveAccessQueue.get();
    });
}
