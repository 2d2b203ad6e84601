#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>

#include <exception>
#include <utility>

/**
 * Why a puzzle document could not read or write its puzzle. Toward the platform it is a platform::Error in
 * the domain "VantrelUI.PuzzleDocumentError" (code: the case's position) with a failure reason and a recovery
 * suggestion naming the support address, and no description of its own: the document machinery says which
 * document could not be opened or saved.
 *
 * A refused file names the format it was read as and, when the reader gave one, the reader's reason
 * ("It could not be read as a puzzle in the Across Lite format: the file is truncated."), so that files refused for
 * different faults do not all read the same.
 */
class VANTRELUI_EXPORT PuzzleDocumentError : public std::exception
{
public:
    enum class Code {
        unrecognizedPuzzleFormatError = 0,
        invalidPuzzleDataError = 1,
        emptyDocumentError = 2,
    };

    static inline const QString Domain = QStringLiteral("VantrelUI.PuzzleDocumentError");

    explicit PuzzleDocumentError(Code code) noexcept
        : m_code(code)
    {
    }
    /** A file refused by the reader of \a triedFormat, for the reader's \a readerReason (may be empty). */
    PuzzleDocumentError(Code code, CrosswordFormat triedFormat, QString readerReason) noexcept
        : m_code(code)
        , m_triedFormat(triedFormat)
        , m_readerReason(std::move(readerReason))
    {
    }

    /** The name people know a format by ("Across Lite", "NYT JSON"); empty for unknown. */
    static QString formatName(CrosswordFormat format);

    Code code() const noexcept { return m_code; }
    CrosswordFormat triedFormat() const noexcept { return m_triedFormat; }
    const QString &readerReason() const noexcept { return m_readerReason; }
    const char *what() const noexcept override;

    /** The sentence saying what went wrong. */
    QString failureReason() const;
    /** What the person can do about it. */
    QString recoverySuggestion() const;
    platform::Error toPlatformError() const;

private:
    Code m_code;
    CrosswordFormat m_triedFormat = CrosswordFormat::unknown;
    QString m_readerReason;
};
