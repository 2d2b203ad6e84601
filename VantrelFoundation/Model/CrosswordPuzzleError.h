#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>

#include <exception>
#include <utility>

/**
 * The error the puzzle model throws: a case and, for refused data, a short reason saying what was wrong
 * ("the file is truncated", "clue 14 Across points outside the grid").
 *
 * Toward the platform it becomes a platform::Error in the domain "VantrelFoundation.CrosswordPuzzleError"
 * whose code is the case's position and whose failure reason is the reason, so that whoever opens a file
 * can say why it was refused.
 */
class VANTRELFOUNDATION_EXPORT CrosswordPuzzleError : public std::exception
{
public:
    enum class Code {
        /** The data does not describe a usable puzzle (damaged, truncated or out of range). */
        invalidPuzzleDataError = 0,
        /** A puzzle or clue was decoded without the coding context it needs. */
        missingCodingContextError = 1,
    };

    static inline const QString Domain = QStringLiteral("VantrelFoundation.CrosswordPuzzleError");

    explicit CrosswordPuzzleError(Code code, QString reason = QString()) noexcept
        : m_code(code)
        , m_reason(std::move(reason))
    {
    }

    /** Invalid puzzle data, for the reason given. */
    static CrosswordPuzzleError invalidData(QString reason) noexcept { return CrosswordPuzzleError(Code::invalidPuzzleDataError, std::move(reason)); }

    Code code() const noexcept { return m_code; }
    /** What was wrong with the data, in a short phrase; empty when not known. */
    const QString &reason() const noexcept { return m_reason; }
    const char *what() const noexcept override;
    /** The error as the platform reports it, the reason as its failure reason. */
    platform::Error toPlatformError() const;

    /** Errors are equal by case; the reason is explanation only. */
    bool operator==(const CrosswordPuzzleError &other) const noexcept { return m_code == other.m_code; }

    /**
     * What a reader's exception means toward the platform: the model's, the platform's and the kit's
     * decoding errors keep their own meaning (a decoding error gains a failure reason naming the member);
     * anything else is invalid puzzle data.
     */
    static platform::Error platformErrorOf(std::exception_ptr exception);

    /**
     * The form of a throwing puzzle factory that answers null instead and fills `error` (when given) with
     * what was thrown. `read` is called once.
     */
    template<typename Read>
    static auto nullOnError(Read &&read, platform::Error *error) noexcept -> decltype(read())
    {
        try {
            return read();
        } catch (...) {
            if (error)
                *error = platformErrorOf(std::current_exception());
        }
        return nullptr;
    }

private:
    Code m_code;
    QString m_reason;
};
