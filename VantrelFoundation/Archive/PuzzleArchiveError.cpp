/*
 * Gives each archive error a fixed English message and wraps that same text, with the case's
 * number as the code, into a platform error.
 */
#include "PuzzleArchiveError.h"

using namespace Qt::StringLiterals;

const char *PuzzleArchiveError::what() const noexcept
{
    switch (m_case) {
    case Case::invalidConfiguration:
        return "The puzzle library folder is not usable.";
    case Case::fileSystemTimeout:
        break;
    }
    return "The puzzle library could not be reached in time.";
}

platform::Error PuzzleArchiveError::toPlatformError() const
{
    return platform::Error::withDescription(Domain, long(m_case), QString::fromUtf8(what()));
}
