#include "CrosswordPuzzleError.h"

const char *CrosswordPuzzleError::what() const noexcept
{
    switch (m_code) {
    case Code::invalidPuzzleDataError:
        return "VantrelFoundation.CrosswordPuzzleError.invalidPuzzleDataError";
    case Code::missingCodingContextError:
        return "VantrelFoundation.CrosswordPuzzleError.missingCodingContextError";
    }
    return "VantrelFoundation.CrosswordPuzzleError";
}

platform::Error CrosswordPuzzleError::toPlatformError() const
{
    return platform::Error(Domain, static_cast<long>(m_code));
}
