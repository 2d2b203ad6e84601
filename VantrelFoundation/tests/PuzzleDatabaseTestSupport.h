/*
 * Builds rows for a puzzle database and opens such databases in throwaway folders. The record
 * helpers tie rows together by key: a puzzle and a session made from the same letter share one
 * content hash, and a step names its session by ID. DatabaseTest stores those rows through
 * PuzzleDatabase, while RawConnection reaches a database file through plain SQLite, to prepare it
 * or read it back.
 */
#pragma once

#include "SQLiteFaults.h"
#include "TestPrinters.h"
#include "TestSupport.h"

#include <VantrelFoundation/Database/PuzzleDatabase.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace PuzzleDatabaseTesting
{

using namespace Qt::StringLiterals;

// Repeats the letter 64 times, so equal letters give equal hashes: hash('A') in a session finds
// puzzle('A').
inline QString hash(char letter)
{
    return QString(64, QChar::fromLatin1(letter));
}

// Puzzles of different letters differ in hash and title only; their localFileName is the same.
// Pass std::nullopt for sourceID or day to get a record without that field.
inline PuzzleRecord puzzle(char letter, const std::optional<QString> &sourceID = u"SOURCE-1"_s, std::optional<qint64> day = 738000)
{
    PuzzleRecord record;
    record.contentHash = hash(letter);
    record.sourceID = sourceID;
    record.title = u"Puzzle "_s + QChar::fromLatin1(letter);
    record.author = u"Zoë Ångström"_s;
    record.copyright = u"© 2024"_s;
    record.publishDate = day;
    // The fractions .5 and .25 have exact binary forms, so a date that comes back from storage
    // unchanged compares equal.
    record.dateAdded = platform::Date::fromSecondsSinceReferenceDate(700000000.5);
    record.localFileName = u"Morning Grid (1-5-26).vantrel"_s;
    record.percentComplete = 0.25;
    record.isCompleted = false;
    record.lastModifiedDate = platform::Date::fromSecondsSinceReferenceDate(700000100.25);
    return record;
}

inline SessionRecord session(const QString &sessionID, char puzzleLetter, double start = 1000.0)
{
    return SessionRecord {
        sessionID, hash(puzzleLetter), platform::Date::fromSecondsSinceReferenceDate(start), platform::Date::fromSecondsSinceReferenceDate(start + 50.0), 12.5};
}

inline StepRecord step(const QString &sessionID, qint64 index, double time, const QString &data = u"c0,0:A"_s)
{
    StepRecord record;
    record.sessionID = sessionID;
    record.stepIndex = index;
    record.stepData = data;
    record.timestamp = platform::Date::fromSecondsSinceReferenceDate(time);
    return record;
}

/** Runs SQL on a connection of the test's own, for building fixtures and checking what is stored. */
class RawConnection
{
public:
    explicit RawConnection(const QString &path)
    {
        // The UTF-8 temporary lives until the end of the whole condition, long enough for the call
        // to read it.
        if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path.toStdString());
    }
    ~RawConnection() { sqlite3_close(m_db); }
    // The object owns its handle, and a copy would close the same handle a second time.
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    void exec(const QString &sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            // The text is copied before sqlite3_free releases the buffer that SQLite allocated.
            const std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(text);
        }
    }

    /** The first column of every row, as text ("NULL" for NULL). */
    QStringList column(const QString &sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        QStringList values;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // SQLite owns this text and may drop it at the next step or at finalize, so the row is
            // copied into a QString at once.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            values.append(text ? QString::fromUtf8(text) : u"NULL"_s);
        }
        sqlite3_finalize(statement);
        return values;
    }

    // No row gives a null QString, while a row holding NULL gives the text "NULL".
    QString value(const QString &sql)
    {
        const QStringList values = column(sql);
        return values.isEmpty() ? QString() : values.first();
    }

    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

/** A database in a private folder, opened afresh for each test. */
class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SQLiteFaults::install();
        // A failed assertion leaves SetUp here, before a database is opened in a folder that does
        // not exist.
        ASSERT_TRUE(m_dir.isValid());
        m_database = PuzzleDatabase::open(url());
    }

    QString path() const { return m_dir.filePath(u"Puzzles.db"_s); }
    QUrl url() const { return QUrl::fromLocalFile(path()); }
    PuzzleDatabase &db() { return *m_database; }

    /** Puzzle A with session "s1" holding `steps` pending steps at times 1, 2, ... */
    void storePuzzleWithSteps(char letter, const QString &sessionID, int steps, double firstTime = 1.0)
    {
        // Each row refers to the one before it: the session to the puzzle's hash, the steps to the
        // session ID.
        db().insertPuzzleIfAbsent(puzzle(letter));
        db().insertSession(session(sessionID, letter));
        for (int i = 0; i < steps; ++i)
            db().insertStep(step(sessionID, i, firstTime + i), false);
    }

    // Declared before m_database and so destroyed after it: the fixture lets go of the database
    // before the folder is removed.
    QTemporaryDir m_dir;
    std::shared_ptr<PuzzleDatabase> m_database;
};

/** Builds a database file from one of the hand-written SQL fixtures. */
inline void buildFixture(const QString &fixture, const QString &path)
{
    const QByteArray sql = vantrel::test::readFileBytes(std::filesystem::path(VANTREL_TEST_DATA_DIR) / "puzzledb" / fixture.toStdString());
    // Opening creates the file if it is missing, and the connection closes on return, before the
    // caller opens the result.
    RawConnection connection(path);
    connection.exec(QString::fromUtf8(sql));
}

} // namespace PuzzleDatabaseTesting
