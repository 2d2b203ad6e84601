/*
 * Builds platform errors from a domain, a code and optional texts, and recognises the
 * user-cancelled one. The overloads differ in where a text is stored and in whether a user info
 * map is passed at all.
 */
#include <KTFoundation/Errors/KTErrorUtilities.h>

using namespace Qt::StringLiterals;

const QString KTSimpleErrorDomain = u"com.fenwary.KTUIKit.simpleError"_s;
const QString KTCocoaErrorDomain = u"NSCocoaErrorDomain"_s;

platform::Error ktErrorWithDomain(const QString &domain, long code, const std::optional<QString> &title, const QString &description)
{
    // The explicit std::nullopt selects the five-argument overload, which then starts from an
    // empty map.
    return ktErrorWithDomain(domain, code, std::nullopt, title, description);
}

platform::Error ktErrorWithDomain(
    const QString &domain, long code, const std::optional<QVariantMap> &userInfo, const std::optional<QString> &title, const QString &description)
{
    QVariantMap info = userInfo.value_or(QVariantMap {});
    if (title)
        info.insert(platform::Error::LocalizedDescriptionKey, *title);
    if (!description.isEmpty())
        info.insert(platform::Error::LocalizedRecoverySuggestionKey, description);
    return platform::Error(domain, code, info);
}

// Here the single text becomes the localized description, whereas beside a title it is stored as
// the recovery suggestion.
platform::Error ktErrorWithDomain(const QString &domain, long code, const QString &description)
{
    if (description.isEmpty())
        return platform::Error(domain, code);
    return platform::Error(domain, code, QVariantMap {{platform::Error::LocalizedDescriptionKey, description}});
}

platform::Error ktSimpleErrorWithDescription(const QString &description)
{
    return platform::Error(KTSimpleErrorDomain, 1, QVariantMap {{platform::Error::LocalizedDescriptionKey, description}});
}

platform::Error ktUserCancelledError()
{
    return platform::Error(KTCocoaErrorDomain, KTUserCancelledErrorCode);
}

bool ktIsUserCancelledError(const platform::Error &error)
{
    // Both parts are compared, since a code has meaning only within its domain.
    return error.domain() == KTCocoaErrorDomain && error.code() == KTUserCancelledErrorCode;
}
