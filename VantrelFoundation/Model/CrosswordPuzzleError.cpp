/*
 * Converts the model's errors, and whatever else a puzzle reader throws, into platform::Error
 * values. platformErrorOf() rethrows the captured exception and chooses the conversion by its
 * type. Model errors go through toPlatformError(), while decoding errors also receive a sentence
 * built from their kind and coding path.
 */
#include "CrosswordPuzzleError.h"

#include <KTFoundation/Errors/KTDecodingError.h>

// Returns string literals, so the pointer outlives the error object; the reason is not part of the
// text.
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
    QVariantMap userInfo;
    // An unknown reason leaves the key out instead of storing an empty text.
    if (!m_reason.isEmpty())
        userInfo.insert(platform::Error::LocalizedFailureReasonKey, m_reason);
    return platform::Error(Domain, static_cast<long>(m_code), userInfo);
}

namespace
{

// "the member “clues.a” is missing": where a document failed and how, for people.
QString decodingFailureReason(const KTDecodingError &error)
{
    const QString path = error.codingPath().join(u'.');
    const QString member = path.isEmpty() ? QStringLiteral("the document") : QStringLiteral("the member \u201C%1\u201D").arg(path);
    switch (error.kind()) {
    case KTDecodingError::Kind::keyNotFound:
    case KTDecodingError::Kind::valueNotFound:
        return member + QStringLiteral(" is missing");
    case KTDecodingError::Kind::typeMismatch:
        return member + QStringLiteral(" has the wrong kind of value");
    case KTDecodingError::Kind::dataCorrupted:
        break;
    }
    // Damaged data prefers the decoder's own description, which then replaces the member's name
    // entirely.
    return error.debugDescription().isEmpty() ? member + QStringLiteral(" is damaged") : error.debugDescription();
}

} // namespace

platform::Error CrosswordPuzzleError::platformErrorOf(std::exception_ptr exception)
{
    // Rethrowing is how the type behind an exception_ptr is recovered; the pointer must not be
    // null.
    try {
        std::rethrow_exception(exception);
    } catch (const CrosswordPuzzleError &error) {
        return error.toPlatformError();
    } catch (const platform::ErrorException &error) {
        return error.error();
    } catch (const KTDecodingError &error) {
        return error.toPlatformError().withUserInfoValue(platform::Error::LocalizedFailureReasonKey, decodingFailureReason(error));
    } catch (...) {
        return CrosswordPuzzleError(Code::invalidPuzzleDataError).toPlatformError();
    }
}
