#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>

#include <exception>

/**
 * The puzzle archive's own error: a case without payload. Toward the platform it becomes a platform::Error
 * in the domain "VantrelFoundation.PuzzleArchiveError" whose code is the case's position.
 */
class VANTRELFOUNDATION_EXPORT PuzzleArchiveError : public std::exception
{
public:
    enum class Case {
        /** A folder an operation needs cannot be provided (or would lie outside the library folder). */
        invalidConfiguration = 0,
        /** Coordination ended without an error and without running the handler. */
        fileSystemTimeout = 1,
    };

    static inline const QString Domain = QStringLiteral("VantrelFoundation.PuzzleArchiveError");

    explicit PuzzleArchiveError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    Case errorCase() const noexcept { return m_case; }
    const char *what() const noexcept override;
    platform::Error toPlatformError() const;

    bool operator==(const PuzzleArchiveError &other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};
