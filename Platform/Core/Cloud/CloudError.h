#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>

#include <optional>

namespace platform
{

/** The domain of every failure the cloud record store reports. */
inline const QString CloudErrorDomain = QStringLiteral("CKErrorDomain");

/** The codes of CloudErrorDomain, numbered as the application's design numbers them. */
enum class CloudErrorCode : long {
    internalError = 1,
    partialFailure = 2,
    networkUnavailable = 3,
    networkFailure = 4,
    badContainer = 5,
    serviceUnavailable = 6,
    requestRateLimited = 7,
    missingEntitlement = 8,
    notAuthenticated = 9,
    permissionFailure = 10,
    unknownItem = 11,
    invalidArguments = 12,
    resultsTruncated = 13,
    serverRecordChanged = 14,
    serverRejectedRequest = 15,
    assetFileNotFound = 16,
    assetFileModified = 17,
    incompatibleVersion = 18,
    constraintViolation = 19,
    operationCancelled = 20,
    changeTokenExpired = 21,
    batchRequestFailed = 22,
    zoneBusy = 23,
    badDatabase = 24,
    quotaExceeded = 25,
    zoneNotFound = 26,
    limitExceeded = 27,
    userDeletedZone = 28,
};

/** User info of a partial failure (code 2): a QVariantMap from record name to the platform::Error of that record. */
inline const QString CloudPartialErrorsByItemIDKey = QStringLiteral("CKPartialErrors");
/** User info of a changed server record (code 14): the server's platform::CloudRecord, when it could be read. */
inline const QString CloudServerRecordKey = QStringLiteral("ServerRecord");
/** User info of a failure the server asks to retry later: seconds to wait, a double. */
inline const QString CloudRetryAfterKey = QStringLiteral("CKRetryAfter");
/**
 * User info (true) of the one code-15 answer that says a zone being saved exists already; every other rejection
 * of a zone's save lacks it.
 */
inline const QString CloudZoneAlreadyExistsKey = QStringLiteral("CloudZoneAlreadyExists");

/** An error of CloudErrorDomain with a sentence for people. */
PLATFORMCORE_EXPORT Error cloudError(CloudErrorCode code, const QString &description);
/** The code's name as written in logs ("partialFailure"); the number as text for a code without one. */
PLATFORMCORE_EXPORT QString cloudErrorCodeName(long code);
/** The error's retry-after in seconds, when its user info carries one. */
PLATFORMCORE_EXPORT std::optional<double> cloudRetryAfter(const Error &error);

} // namespace platform
