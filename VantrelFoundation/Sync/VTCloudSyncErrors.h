#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace platform
{
class Error;
}

/**
 * How cloud sync reads the record store's failures (platform::CloudErrorDomain): whether and how long to wait,
 * whether a code is in it anywhere, and the text failures are summarised with. Every function takes any error;
 * one of another domain is never retryable and contains no code.
 */
namespace VTCloudSyncErrors
{

/** The retry-after a failure asks for: serviceUnavailable, requestRateLimited and zoneBusy carry one (5 seconds when
 * they name none); a partial failure the largest of its records'; every other failure none. */
VANTRELFOUNDATION_EXPORT std::optional<double> retryAfterInterval(const platform::Error &error);
/** Whether the error's code, or that of any of its partial errors at any depth, is one of `codes`. */
VANTRELFOUNDATION_EXPORT bool errorContainsCode(const platform::Error &error, const QSet<long> &codes);
/** Whether the error has `code`, or is a partial failure whose partial errors (at least one) all are entirely `code`. */
VANTRELFOUNDATION_EXPORT bool errorIsEntirely(const platform::Error &error, long code);
/**
 * The text a failure is summarised with: the description (of a save, what follows its first " to server: ") and
 * " (code)" for a record-store error; the description alone for any other.
 */
VANTRELFOUNDATION_EXPORT QString errorDescription(const platform::Error &error);
/** The partial errors of a partial failure, in record-name order; empty for any other error. */
VANTRELFOUNDATION_EXPORT QList<platform::Error> partialErrors(const platform::Error &error);
/** Whether the error belongs to the record store's domain. */
VANTRELFOUNDATION_EXPORT bool isCloudError(const platform::Error &error);

} // namespace VTCloudSyncErrors
