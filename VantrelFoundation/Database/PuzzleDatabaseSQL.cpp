/*
 * Turns SQLite's C calls into scoped objects and exceptions. A Statement is compiled by its
 * constructor, bound with indexes that start at 1, advanced by step() or run(), and read by
 * columns that start at 0 while step() has a row. Failures in compiling, binding and stepping go
 * through lastError(), which asks the connection for the message, so the connection must outlive
 * its statements. The record readers at the end rely on the column order of the SELECT behind the
 * statement.
 */
#include "PuzzleDatabase_p.h"

using namespace Qt::StringLiterals;

namespace PuzzleDatabaseSQL
{

// SQLite keeps just the latest error of a connection, so this must run before another call on that
// connection replaces the message.
PuzzleDatabaseError lastError(sqlite3 *connection, int code)
{
    const char *message = connection ? sqlite3_errmsg(connection) : nullptr;
    return PuzzleDatabaseError::sqlError(message ? QString::fromUtf8(message) : u"Unknown error"_s, code);
}

Statement::Statement(sqlite3 *connection, const QString &sql)
    : m_connection(connection)
{
    const QByteArray utf8 = sql.toUtf8();
    // With no tail pointer passed, anything after the first statement is not compiled; scripts go
    // through execute().
    const int result = sqlite3_prepare_v2(connection, utf8.constData(), -1, &m_statement, nullptr);
    // SQL that is empty or only a comment gives SQLITE_OK with a null statement, so it is reported
    // as SQLITE_MISUSE. The destructor does not run when a constructor throws, hence the cleanup
    // here.
    if (result != SQLITE_OK || !m_statement) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw lastError(connection, result == SQLITE_OK ? SQLITE_MISUSE : result);
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

void Statement::check(int result)
{
    if (result != SQLITE_OK)
        throw lastError(m_connection, result);
}

void Statement::bindText(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT is required because utf8 is destroyed on return, before the statement runs.
    check(sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

void Statement::bindText(int index, const std::optional<QString> &text)
{
    if (text)
        bindText(index, *text);
    else
        bindNull(index);
}

void Statement::bindInt(int index, int value)
{
    check(sqlite3_bind_int(m_statement, index, value));
}

void Statement::bindInt64(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_statement, index, sqlite3_int64(value)));
}

void Statement::bindInt64(int index, const std::optional<qint64> &value)
{
    if (value)
        bindInt64(index, *value);
    else
        bindNull(index);
}

void Statement::bindDouble(int index, double value)
{
    check(sqlite3_bind_double(m_statement, index, value));
}

void Statement::bindBlob(int index, const QByteArray &bytes)
{
    check(sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT));
}

void Statement::bindNull(int index)
{
    check(sqlite3_bind_null(m_statement, index));
}

bool Statement::step()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    throw lastError(m_connection, result);
}

void Statement::run()
{
    const int result = sqlite3_step(m_statement);
    if (result != SQLITE_DONE)
        throw lastError(m_connection, result);
}

void Statement::reset()
{
    // The result repeats the last step's, which was checked already.
    sqlite3_reset(m_statement);
    // sqlite3_reset() keeps the old bindings; clearing them makes a parameter that is not bound
    // again NULL instead of the last run's value.
    sqlite3_clear_bindings(m_statement);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QString Statement::text(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!bytes)
        return QString();
    // The length is asked for after the text, since reading as text may convert the value and
    // change its byte count.
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

std::optional<QString> Statement::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

int Statement::int32(int column) const
{
    return sqlite3_column_int(m_statement, column);
}

qint64 Statement::int64(int column) const
{
    return qint64(sqlite3_column_int64(m_statement, column));
}

std::optional<qint64> Statement::optionalInt64(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return int64(column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QByteArray Statement::blob(int column) const
{
    const void *bytes = sqlite3_column_blob(m_statement, column);
    const int length = sqlite3_column_bytes(m_statement, column);
    // SQLite returns a null pointer for a zero-length blob too, so NULL and an empty blob both
    // read as an empty array.
    if (!bytes || length <= 0)
        return QByteArray();
    return QByteArray(static_cast<const char *>(bytes), length);
}

void execute(sqlite3 *connection, const QString &sql)
{
    char *message = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // sqlite3_exec() stops at the first failing statement; what ran before it stays in effect
    // unless a surrounding transaction is rolled back.
    const int result = sqlite3_exec(connection, utf8.constData(), nullptr, nullptr, &message);
    if (result == SQLITE_OK)
        return;
    const QString text = message ? QString::fromUtf8(message) : u"Unknown error"_s;
    sqlite3_free(message);
    throw PuzzleDatabaseError::sqlError(text, result);
}

// The text stops before FROM, so each query appends its own table and conditions.
const QString puzzleColumns = u"SELECT contentHash, sourceID, title, author, copyright, publishDate, dateAdded,\n"
                              "       localFileName, percentComplete, isCompleted, lastModifiedDate\n"_s;

PuzzleRecord readPuzzleRecord(const Statement &statement)
{
    PuzzleRecord record;
    // The numbers are positions in puzzleColumns, so a column inserted there shifts those after
    // it.
    record.contentHash = statement.text(0);
    record.sourceID = statement.optionalText(1);
    record.title = statement.text(2);
    record.author = statement.text(3);
    record.copyright = statement.text(4);
    record.publishDate = statement.optionalInt64(5);
    record.dateAdded = statement.date(6);
    record.localFileName = statement.text(7);
    record.percentComplete = statement.real(8);
    record.isCompleted = statement.int64(9) != 0;
    record.lastModifiedDate = statement.date(10);
    return record;
}

StepRecord readStepRecord(const Statement &statement)
{
    StepRecord record;
    record.stepID = statement.int64(0);
    record.sessionID = statement.text(1);
    record.stepIndex = statement.int32(2);
    record.stepData = statement.text(3);
    record.timestamp = statement.date(4);
    return record;
}

} // namespace PuzzleDatabaseSQL
