#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>
#include <QVariantMap>

#include <optional>

/** The domain of errors made from a sentence alone (ktSimpleErrorWithDescription). */
KTFOUNDATION_EXPORT extern const QString KTSimpleErrorDomain;
/** The general error domain of the platform, in which the user-cancelled error lives. */
KTFOUNDATION_EXPORT extern const QString KTCocoaErrorDomain;
/** The code of the user-cancelled error in KTCocoaErrorDomain. */
inline constexpr long KTUserCancelledErrorCode = 3072;

/**
 * An error whose user info holds `title` (when given) as the localized description and `description`
 * (when not empty) as the recovery suggestion. The user info is an empty map, not absent, when neither is
 * stored. Expand a description's arguments before passing it (QString::arg).
 */
KTFOUNDATION_EXPORT platform::Error ktErrorWithDomain(const QString &domain, long code, const std::optional<QString> &title, const QString &description);

/**
 * As above, starting from a copy of `userInfo`; the title and the description replace any values already
 * stored under their keys.
 */
KTFOUNDATION_EXPORT platform::Error ktErrorWithDomain(
    const QString &domain, long code, const std::optional<QVariantMap> &userInfo, const std::optional<QString> &title, const QString &description);

/** An error with only `description` as its localized description, or with no user info when it is empty. */
KTFOUNDATION_EXPORT platform::Error ktErrorWithDomain(const QString &domain, long code, const QString &description);

/** An error in KTSimpleErrorDomain, code 1, whose localized description is `description`. */
KTFOUNDATION_EXPORT platform::Error ktSimpleErrorWithDescription(const QString &description);

/** The error a cancelled operation reports: KTCocoaErrorDomain, KTUserCancelledErrorCode, no user info. */
KTFOUNDATION_EXPORT platform::Error ktUserCancelledError();

/** True exactly for errors in KTCocoaErrorDomain with KTUserCancelledErrorCode, however they were made. */
KTFOUNDATION_EXPORT bool ktIsUserCancelledError(const platform::Error &error);
