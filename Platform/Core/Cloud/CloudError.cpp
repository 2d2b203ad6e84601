/*
 * Builds errors of the cloud domain, names their codes for logs and reads a retry delay back from
 * an error's user info.
 */
#include <Platform/Core/Cloud/CloudError.h>

#include <array>

namespace platform
{

Error cloudError(CloudErrorCode code, const QString &description)
{
    return Error::withDescription(CloudErrorDomain, static_cast<long>(code), description);
}

QString cloudErrorCodeName(long code)
{
    // A name's position is its code minus one, so the order must follow CloudErrorCode: code 2
    // reads names[1], "partialFailure".
    static const std::array<const char *, 28> names
        = {"internalError", "partialFailure", "networkUnavailable", "networkFailure", "badContainer", "serviceUnavailable", "requestRateLimited",
            "missingEntitlement", "notAuthenticated", "permissionFailure", "unknownItem", "invalidArguments", "resultsTruncated", "serverRecordChanged",
            "serverRejectedRequest", "assetFileNotFound", "assetFileModified", "incompatibleVersion", "constraintViolation", "operationCancelled",
            "changeTokenExpired", "batchRequestFailed", "zoneBusy", "badDatabase", "quotaExceeded", "zoneNotFound", "limitExceeded", "userDeletedZone"};
    if (code >= 1 && code <= static_cast<long>(names.size()))
        return QString::fromLatin1(names[static_cast<size_t>(code - 1)]);
    return QString::number(code);
}

std::optional<double> cloudRetryAfter(const Error &error)
{
    const QVariant value = error.userInfo().value(CloudRetryAfterKey);
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    // A missing key gives an invalid QVariant, and a value that does not convert to a number
    // leaves ok false. Both mean no delay was given, unlike a delay of 0.
    if (!value.isValid() || !ok)
        return std::nullopt;
    return seconds;
}

} // namespace platform
