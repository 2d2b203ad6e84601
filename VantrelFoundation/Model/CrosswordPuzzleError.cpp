#include "CrosswordPuzzleError.h"

#include <KTFoundation/Errors/KTDecodingError.h>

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

platform::Error CrosswordPuzzleError::platformErrorOf(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const CrosswordPuzzleError &error) {
        return error.toPlatformError();
    } catch (const platform::ErrorException &error) {
        return error.error();
    } catch (const KTDecodingError &error) {
        return error.toPlatformError();
    } catch (...) {
        return CrosswordPuzzleError(Code::invalidPuzzleDataError).toPlatformError();
    }
}
