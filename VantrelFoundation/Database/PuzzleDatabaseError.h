#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QByteArray>
#include <QString>

#include <exception>

/**
 * The error the puzzle database throws: one of four cases, with the path of a file that did not open or the
 * message and result code of a failed SQLite call.
 *
 * The database itself raises only failedToOpen and sqlError; the other two cases are for its users. Toward
 * the platform it becomes a platform::Error in the domain "VantrelFoundation.PuzzleDatabaseError" whose code
 * is the case's position and whose description is description().
 */
class VANTRELFOUNDATION_EXPORT PuzzleDatabaseError : public std::exception
{
public:
    enum class Case {
        failedToOpen = 0,
        sqlError = 1,
        migrationError = 2,
        notFound = 3,
    };

    static inline const QString Domain = QStringLiteral("VantrelFoundation.PuzzleDatabaseError");

    static PuzzleDatabaseError failedToOpen(const QString &path);
    static PuzzleDatabaseError sqlError(const QString &message, int code);
    static PuzzleDatabaseError migrationError(const QString &message);
    static PuzzleDatabaseError notFound();

    Case errorCase() const noexcept { return m_case; }
    /** The path of failedToOpen; empty otherwise. */
    const QString &path() const noexcept { return m_text; }
    /** The message of sqlError and migrationError; empty otherwise. */
    QString message() const { return m_case == Case::sqlError || m_case == Case::migrationError ? m_text : QString(); }
    /** The SQLite result code of sqlError; 0 otherwise. */
    int code() const noexcept { return m_code; }

    /**
     * "Failed to open database at <path>", "SQLite error <code>: <message>", "Migration error: <message>" or
     * "Record not found".
     */
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }
    platform::Error toPlatformError() const;

    bool operator==(const PuzzleDatabaseError &other) const noexcept { return m_case == other.m_case && m_text == other.m_text && m_code == other.m_code; }

private:
    PuzzleDatabaseError(Case errorCase, QString text, int code);

    Case m_case;
    QString m_text;
    int m_code = 0;
    QByteArray m_what;
};
