#include "PuzzleDatabase.h"

#include "PuzzleDatabase_p.h"

#include <VantrelFoundation/Logging.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace PuzzleDatabaseSQL;

namespace
{

// The tables and indexes of a new file, at the latest version.
const QString creationScript = uR"sql(
CREATE TABLE IF NOT EXISTS Puzzle (
    contentHash TEXT PRIMARY KEY NOT NULL,
    sourceID TEXT,
    title TEXT NOT NULL DEFAULT '',
    author TEXT NOT NULL DEFAULT '',
    copyright TEXT NOT NULL DEFAULT '',
    publishDate INTEGER,
    dateAdded REAL NOT NULL,
    localFileName TEXT NOT NULL DEFAULT '',
    percentComplete REAL NOT NULL DEFAULT 0.0,
    isCompleted INTEGER NOT NULL DEFAULT 0,
    lastModifiedDate REAL NOT NULL,
    lastSyncDate REAL,
    cloudRecordChangeTag TEXT
);
CREATE INDEX IF NOT EXISTS idx_puzzle_source ON Puzzle(sourceID);
CREATE INDEX IF NOT EXISTS idx_puzzle_publish_date ON Puzzle(publishDate);
CREATE INDEX IF NOT EXISTS idx_puzzle_source_publish ON Puzzle(sourceID, publishDate);
CREATE INDEX IF NOT EXISTS idx_puzzle_completion ON Puzzle(percentComplete);
CREATE INDEX IF NOT EXISTS idx_puzzle_completed ON Puzzle(isCompleted);
CREATE TABLE IF NOT EXISTS Session (
    sessionID TEXT PRIMARY KEY NOT NULL,
    puzzleContentHash TEXT NOT NULL,
    startDate REAL NOT NULL,
    lastModifiedDate REAL NOT NULL,
    elapsedTime REAL NOT NULL DEFAULT 0.0,
    FOREIGN KEY(puzzleContentHash) REFERENCES Puzzle(contentHash)
);
CREATE INDEX IF NOT EXISTS idx_session_puzzle ON Session(puzzleContentHash);
CREATE TABLE IF NOT EXISTS Step (
    stepID INTEGER PRIMARY KEY AUTOINCREMENT,
    sessionID TEXT NOT NULL,
    stepIndex INTEGER NOT NULL,
    stepData TEXT NOT NULL,
    timestamp REAL NOT NULL,
    uploadState INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY(sessionID) REFERENCES Session(sessionID),
    UNIQUE(sessionID, stepIndex)
);
CREATE INDEX IF NOT EXISTS idx_step_session ON Step(sessionID);
CREATE INDEX IF NOT EXISTS idx_step_session_index ON Step(sessionID, stepIndex);
CREATE TABLE IF NOT EXISTS MissingPuzzle (
    sourceID TEXT NOT NULL,
    dayOfCommonEra INTEGER NOT NULL,
    statusCode INTEGER NOT NULL DEFAULT 0,
    recordedDate REAL NOT NULL,
    PRIMARY KEY(sourceID, dayOfCommonEra)
);
CREATE TABLE IF NOT EXISTS SyncState (
    key TEXT PRIMARY KEY NOT NULL,
    value BLOB
);
)sql"_s;

const QString syncStateCreation = uR"sql(
CREATE TABLE IF NOT EXISTS SyncState (
    key TEXT PRIMARY KEY NOT NULL,
    value BLOB
);
)sql"_s;

const QString selectionCreation = uR"sql(
CREATE TABLE IF NOT EXISTS PuzzleSelection (
    puzzleContentHash TEXT PRIMARY KEY NOT NULL,
    selectedColumn INTEGER NOT NULL,
    selectedRow INTEGER NOT NULL,
    direction TEXT NOT NULL,
    lastModifiedDate REAL NOT NULL
);
)sql"_s;

QString code(StepUploadState state)
{
    return QString::number(int(state));
}

// Only pending rows, so that a page of the step upload costs what it reads and not the length of the history:
// by time, to find the puzzle worked on last, and by session and time, for a puzzle's steps oldest first.
const QString pendingStepIndexes = u"CREATE INDEX IF NOT EXISTS idx_step_pending_time ON Step(timestamp) WHERE uploadState = "_s
    + code(StepUploadState::pending) + u";\nCREATE INDEX IF NOT EXISTS idx_step_pending_session ON Step(sessionID, timestamp) WHERE uploadState = "_s
    + code(StepUploadState::pending) + u";"_s;

} // namespace

struct PuzzleDatabase::Connection
{
    PuzzleDatabaseSQL::Connection handle;
};

PuzzleDatabase::PuzzleDatabase(const QUrl &databaseURL)
    : m_connection(std::make_unique<Connection>())
    , m_queue(u"com.fenwary.vantrel.puzzledb"_s)
    , m_databaseURL(databaseURL)
{
}

PuzzleDatabase::~PuzzleDatabase() = default;

std::shared_ptr<PuzzleDatabase> PuzzleDatabase::open(const QUrl &databaseURL, double busyTimeout, OpeningCheck check)
{
    std::shared_ptr<PuzzleDatabase> database(new PuzzleDatabase(databaseURL));
    // Opening and upgrading run on the calling thread, before the object is shared with anybody.
    database->openConnection(busyTimeout);
    if (check == OpeningCheck::wholeFile)
        database->checkIntegrity();
    database->upgradeSchema();
    return database;
}

PuzzleDatabase::Integrity PuzzleDatabase::integrityCheck(const QUrl &databaseURL, const std::stop_token &stop)
{
    try {
        const std::shared_ptr<PuzzleDatabase> reader = openReadOnly(databaseURL);
        // A stop asked for at the end of the program ends the check within a few thousand instructions.
        sqlite3_progress_handler(
            reader->connection(), 4096, [](void *token) { return static_cast<const std::stop_token *>(token)->stop_requested() ? 1 : 0; },
            const_cast<std::stop_token *>(&stop));
        reader->checkIntegrity();
        sqlite3_progress_handler(reader->connection(), 0, nullptr, nullptr);
        return Integrity::sound;
    } catch (const PuzzleDatabaseError &error) {
        if (stop.stop_requested())
            return Integrity::unknown;
        if (error.errorCase() == PuzzleDatabaseError::Case::sqlError) {
            switch (error.code() & 0xff) {
            case SQLITE_CORRUPT:
            case SQLITE_NOTADB:
                return Integrity::damaged;
            default:
                break;
            }
        }
        qCWarning(lcVantrelFoundation).noquote() << u"The puzzle database could not be checked: "_s + error.description();
        return Integrity::unknown;
    }
}

std::shared_ptr<PuzzleDatabase> PuzzleDatabase::openReadOnly(const QUrl &databaseURL, double busyTimeout)
{
    std::shared_ptr<PuzzleDatabase> database(new PuzzleDatabase(databaseURL));
    database->openConnection(busyTimeout, true);
    return database;
}

sqlite3 *PuzzleDatabase::connection() const
{
    return m_connection->handle.get();
}

void PuzzleDatabase::openConnection(double busyTimeout, bool readOnly)
{
    const QString path = m_databaseURL.isLocalFile() ? m_databaseURL.toLocalFile() : m_databaseURL.path();
    sqlite3 *handle = nullptr;
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    // Whatever SQLite handed back is closed by its owner, also after a failure.
    m_connection->handle.reset(handle);
    if (result != SQLITE_OK)
        throw PuzzleDatabaseError::failedToOpen(path);
    const double milliseconds = std::isfinite(busyTimeout) ? std::clamp(busyTimeout * 1000.0, 0.0, double(std::numeric_limits<int>::max())) : 0.0;
    sqlite3_busy_timeout(connection(), int(milliseconds));
    if (readOnly)
        return;
    // A file the process may not write opens read-only without a word; every step would then fail.
    if (sqlite3_db_readonly(connection(), "main") == 1)
        throw PuzzleDatabaseError::sqlError(u"The database file can only be read"_s, SQLITE_READONLY);
    execute(connection(), u"PRAGMA journal_mode=WAL"_s);
    execute(connection(), u"PRAGMA foreign_keys=ON"_s);
    execute(connection(), u"PRAGMA synchronous=NORMAL"_s);
}

void PuzzleDatabase::checkIntegrity()
{
    // Damage in the middle of the file passes the open and the first reads; the quick check reads every page.
    Statement statement(connection(), u"PRAGMA quick_check(1)"_s);
    if (!statement.step())
        throw PuzzleDatabaseError::sqlError(u"The integrity check gave no answer"_s, SQLITE_CORRUPT);
    const QString answer = statement.text(0);
    if (answer != u"ok"_s)
        throw PuzzleDatabaseError::sqlError(u"The integrity check failed: "_s + answer, SQLITE_CORRUPT);
}

int PuzzleDatabase::readSchemaVersion()
{
    Statement statement(connection(), u"PRAGMA user_version"_s);
    // A version that cannot be read is an error: taking it as 0 would label an old file current without
    // giving it the columns it lacks.
    if (!statement.step())
        throw PuzzleDatabaseError::sqlError(u"The schema version could not be read"_s, SQLITE_ERROR);
    return statement.int32(0);
}

void PuzzleDatabase::upgradeStep(int reachedVersion, const std::function<void()> &step)
{
    // Each step commits together with the version it reaches, so an upgrade that fails half-way leaves the
    // file at the last finished version and the next launch resumes there.
    transaction(connection(), [&] {
        step();
        execute(connection(), u"PRAGMA user_version = "_s + QString::number(reachedVersion));
    });
}

void PuzzleDatabase::upgradeSchema()
{
    sqlite3 *db = connection();
    const int version = readSchemaVersion();
    // A file of a later version keeps its version and is used as it is.
    if (version > schemaVersion)
        return;
    if (version == 0) {
        upgradeStep(schemaVersion, [&] {
            execute(db, creationScript);
            execute(db, selectionCreation);
        });
        createPendingStepIndexes();
        return;
    }
    if (version <= 1) {
        upgradeStep(2, [&] {
            execute(db,
                u"ALTER TABLE Puzzle ADD COLUMN lastSyncDate REAL;\n"
                "ALTER TABLE Puzzle ADD COLUMN cloudRecordChangeTag TEXT;"_s);
        });
    }
    if (version <= 2) {
        upgradeStep(3, [&] { execute(db, u"ALTER TABLE Step ADD COLUMN isSynced INTEGER NOT NULL DEFAULT 0;\n"_s + syncStateCreation); });
    }
    if (version <= 3)
        upgradeStep(4, [&] { execute(db, selectionCreation); });
    if (version <= 4) {
        // Steps once marked synced for puzzles the cloud never had are excluded rather than uploaded.
        upgradeStep(5, [&] {
            execute(db, u"ALTER TABLE Step RENAME COLUMN isSynced TO uploadState;"_s);
            execute(db,
                u"UPDATE Step SET uploadState = "_s + code(StepUploadState::excluded) + u" WHERE uploadState = "_s + code(StepUploadState::uploaded)
                    + u" AND sessionID NOT IN (SELECT Session.sessionID FROM Session JOIN Puzzle ON Puzzle.contentHash = Session.puzzleContentHash"
                      " WHERE Puzzle.cloudRecordChangeTag IS NOT NULL);"_s);
        });
    }
    if (version <= 5) {
        upgradeStep(6, [&] {
            execute(db, uR"sql(
UPDATE Session SET startDate = (SELECT MIN(timestamp) FROM Step WHERE Step.sessionID = Session.sessionID)
WHERE (SELECT MIN(timestamp) FROM Step WHERE Step.sessionID = Session.sessionID) < startDate;
)sql"_s);
        });
    }
    createPendingStepIndexes();
}

void PuzzleDatabase::createPendingStepIndexes()
{
    // No version of its own: a file without them reads the same, only slower, so files written before them get
    // them at their next open, and a file that cannot take them (a full disk) is still used.
    try {
        execute(connection(), pendingStepIndexes);
    } catch (const PuzzleDatabaseError &error) {
        qCWarning(lcVantrelFoundation).noquote() << u"The index of steps to upload could not be made: "_s + error.description();
    }
}
