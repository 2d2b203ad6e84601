/*
 * Builds the puzzle database's exception: four named constructors go through one private
 * constructor that keeps the case, a text and a code, and description() turns those into the
 * message that what() and the platform error share.
 */
#include "PuzzleDatabaseError.h"

using namespace Qt::StringLiterals;

PuzzleDatabaseError::PuzzleDatabaseError(Case errorCase, QString text, int code)
    : m_case(errorCase)
    , m_text(std::move(text))
    , m_code(code)
{
    // Rendered here because what() returns a raw pointer, so the bytes must live as long as the
    // object. It has to follow the members that description() reads.
    m_what = description().toUtf8();
}

PuzzleDatabaseError PuzzleDatabaseError::failedToOpen(const QString &path)
{
    return PuzzleDatabaseError(Case::failedToOpen, path, 0);
}

PuzzleDatabaseError PuzzleDatabaseError::sqlError(const QString &message, int code)
{
    return PuzzleDatabaseError(Case::sqlError, message, code);
}

PuzzleDatabaseError PuzzleDatabaseError::migrationError(const QString &message)
{
    return PuzzleDatabaseError(Case::migrationError, message, 0);
}

PuzzleDatabaseError PuzzleDatabaseError::notFound()
{
    return PuzzleDatabaseError(Case::notFound, QString(), 0);
}

QString PuzzleDatabaseError::description() const
{
    switch (m_case) {
    case Case::failedToOpen:
        return u"Failed to open database at "_s + m_text;
    case Case::sqlError:
        return u"SQLite error "_s + QString::number(m_code) + u": "_s + m_text;
    case Case::migrationError:
        return u"Migration error: "_s + m_text;
    case Case::notFound:
        break;
    }
    return u"Record not found"_s;
}

platform::Error PuzzleDatabaseError::toPlatformError() const
{
    // The number of the case serves as the platform code, so renumbering Case changes it.
    return platform::Error::withDescription(Domain, long(m_case), description());
}
