#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>

#include <exception>

/**
 * Why a puzzle document could not read or write its puzzle. Toward the platform it is a platform::Error in
 * the domain "VantrelUI.PuzzleDocumentError" (code: the case's position) with a failure reason and a recovery
 * suggestion naming the support address, and no description of its own: the document machinery says which
 * document could not be opened or saved.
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

    Code code() const noexcept { return m_code; }
    const char *what() const noexcept override;

    /** The sentence saying what went wrong. */
    QString failureReason() const;
    /** What the person can do about it. */
    QString recoverySuggestion() const;
    platform::Error toPlatformError() const;

private:
    Code m_code;
};
