#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>

#include <exception>

/**
 * The error the puzzle model throws: a case without payload.
 *
 * Toward the platform it becomes a platform::Error in the domain "VantrelFoundation.CrosswordPuzzleError"
 * whose code is the case's position.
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

    explicit CrosswordPuzzleError(Code code) noexcept
        : m_code(code)
    {
    }

    Code code() const noexcept { return m_code; }
    const char *what() const noexcept override;
    /** The error as the platform reports it. */
    platform::Error toPlatformError() const;

    bool operator==(const CrosswordPuzzleError &other) const noexcept { return m_code == other.m_code; }

    /**
     * What a reader's exception means toward the platform: the model's, the platform's and the kit's
     * decoding errors keep their own meaning; anything else is invalid puzzle data.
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
};
