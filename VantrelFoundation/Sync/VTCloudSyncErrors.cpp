/*
 * Classifies record-store failures by domain first, then by code. Partial failures are unpacked by
 * one shared helper, and the retry and code checks call themselves on each error it returns, so
 * nested partial failures are followed to any depth. The functions keep no state between calls.
 */
#include "VTCloudSyncErrors.h"

#include <Platform/Core/Cloud/CloudError.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace VTCloudSyncErrors
{

namespace
{

constexpr double defaultRetryAfter = 5.0;

long code(platform::CloudErrorCode value)
{
    return static_cast<long>(value);
}

} // namespace

bool isCloudError(const platform::Error &error)
{
    return error.domain() == platform::CloudErrorDomain;
}

QList<platform::Error> partialErrors(const platform::Error &error)
{
    QList<platform::Error> errors;
    if (!isCloudError(error) || error.code() != code(platform::CloudErrorCode::partialFailure))
        return errors;
    // The map iterates in key order, which gives the list its order. A missing or differently
    // typed entry in the user info yields an empty map, hence no partial errors.
    const QVariantMap byItem = error.userInfo().value(platform::CloudPartialErrorsByItemIDKey).toMap();
    for (const QVariant &value : byItem) {
        if (value.canConvert<platform::Error>())
            errors.append(value.value<platform::Error>());
    }
    return errors;
}

std::optional<double> retryAfterInterval(const platform::Error &error)
{
    if (!isCloudError(error))
        return std::nullopt;
    switch (static_cast<platform::CloudErrorCode>(error.code())) {
    case platform::CloudErrorCode::serviceUnavailable:
    case platform::CloudErrorCode::requestRateLimited:
    case platform::CloudErrorCode::zoneBusy:
        return platform::cloudRetryAfter(error).value_or(defaultRetryAfter);
    case platform::CloudErrorCode::partialFailure: {
        // Stays empty when no partial error asks for a wait. With partials asking for 3 and 8
        // seconds and a third that is not retryable, the result is 8.
        std::optional<double> largest;
        for (const platform::Error &partial : partialErrors(error)) {
            if (const auto interval = retryAfterInterval(partial))
                largest = std::max(largest.value_or(*interval), *interval);
        }
        return largest;
    }
    default:
        return std::nullopt;
    }
}

bool errorContainsCode(const platform::Error &error, const QSet<long> &codes)
{
    if (!isCloudError(error))
        return false;
    // Tested before unpacking, so a search for partialFailure itself matches the outer error.
    if (codes.contains(error.code()))
        return true;
    const QList<platform::Error> partials = partialErrors(error);
    return std::any_of(partials.cbegin(), partials.cend(), [&](const platform::Error &partial) { return errorContainsCode(partial, codes); });
}

bool errorIsEntirely(const platform::Error &error, long wanted)
{
    if (!isCloudError(error))
        return false;
    if (error.code() == wanted)
        return true;
    const QList<platform::Error> partials = partialErrors(error);
    // The emptiness test is needed because all_of is true for an empty list: without it, any error
    // lacking partials would match every code.
    return !partials.isEmpty()
        && std::all_of(partials.cbegin(), partials.cend(), [&](const platform::Error &partial) { return errorIsEntirely(partial, wanted); });
}

QString errorDescription(const platform::Error &error)
{
    QString description = error.localizedDescription();
    if (!isCloudError(error))
        return description;
    // A save's description names the record before the server's own words; the summary keeps the words.
    static const QString separator = u" to server: "_s;
    // Both tests must hold before text is cut: "Error saving record A to server: Busy" with code 7
    // becomes "Busy (7)".
    const qsizetype at = description.indexOf(separator);
    if (description.startsWith(u"Error saving record"_s) && at >= 0)
        description = description.mid(at + separator.size());
    return description + u" ("_s + QString::number(error.code()) + u')';
}

} // namespace VTCloudSyncErrors
