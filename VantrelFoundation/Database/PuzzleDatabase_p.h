#pragma once

// SQLite helpers of PuzzleDatabase: scoped owners of the connection and of statements, script execution and
// transactions. Internal to VantrelFoundation; every function here throws PuzzleDatabaseError (sqlError).

#include <VantrelFoundation/Database/PuzzleDatabaseError.h>
#include <VantrelFoundation/Database/PuzzleRecord.h>
#include <VantrelFoundation/Model/StepRecord.h>

#include <Platform/Core/Dates/Date.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include <sqlite3.h>

namespace PuzzleDatabaseSQL
{

struct ConnectionCloser
{
    // The result is ignored: there is nothing left to do with a connection that will not close.
    void operator()(sqlite3 *connection) const noexcept { sqlite3_close(connection); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

/** The connection's current error as a sqlError with `code`. */
PuzzleDatabaseError lastError(sqlite3 *connection, int code);

/**
 * One prepared statement, finalised when the object goes, whatever path leaves the scope.
 *
 * Parameters are numbered from 1. Text is bound as UTF-8 that SQLite copies; an absent optional binds NULL.
 */
class Statement
{
public:
    /** Compiles one statement. */
    Statement(sqlite3 *connection, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bindText(int index, const QString &text);
    void bindText(int index, const std::optional<QString> &text);
    void bindInt(int index, int value);
    void bindInt64(int index, qint64 value);
    void bindInt64(int index, const std::optional<qint64> &value);
    void bindDouble(int index, double value);
    void bindDate(int index, platform::Date date) { bindDouble(index, date.secondsSinceReferenceDate); }
    void bindBool(int index, bool value) { bindInt(index, value ? 1 : 0); }
    void bindBlob(int index, const QByteArray &bytes);
    void bindNull(int index);

    /**
     * Runs the statement one step: true with a row to read, false once it is done. Any other result throws,
     * so a busy, interrupted or failing database never reads as "no more rows".
     */
    bool step();
    /** Runs a write: anything but SQLITE_DONE throws. */
    void run();
    /** Ready for another run with new bindings. */
    void reset();

    bool isNull(int column) const;
    /** NULL reads as the empty string. */
    QString text(int column) const;
    /** NULL reads as absent. */
    std::optional<QString> optionalText(int column) const;
    int int32(int column) const;
    qint64 int64(int column) const;
    std::optional<qint64> optionalInt64(int column) const;
    double real(int column) const;
    platform::Date date(int column) const { return platform::Date::fromSecondsSinceReferenceDate(real(column)); }
    QByteArray blob(int column) const;

private:
    void check(int result);

    sqlite3 *m_connection = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};

/** Runs a script of one or more statements. */
void execute(sqlite3 *connection, const QString &sql);

/**
 * Runs `body` between "BEGIN TRANSACTION" and "COMMIT". When the body or the commit throws, "ROLLBACK" runs
 * (its own failure ignored: SQLite may have rolled back already) and the first error is thrown again. A
 * failing begin is thrown as it is.
 */
template<typename Body>
void transaction(sqlite3 *connection, Body &&body)
{
    execute(connection, QStringLiteral("BEGIN TRANSACTION"));
    try {
        body();
        execute(connection, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

/** The columns every Puzzle query selects, in the order readPuzzleRecord() reads them. */
extern const QString puzzleColumns;
PuzzleRecord readPuzzleRecord(const Statement &statement);
/** A Step row read as stepID, sessionID, stepIndex, stepData, timestamp. */
StepRecord readStepRecord(const Statement &statement);

} // namespace PuzzleDatabaseSQL
