#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

/**
 * A URL made from text whose host may hold non-ASCII characters: the host becomes its internationalised-domain-name
 * ASCII form, other characters outside URLs are percent-encoded. Nothing when no URL can be made.
 */
KTFOUNDATION_EXPORT std::optional<QUrl> ktURLWithUnicodeString(const QString &text);

/** True when the text holds "://" with something after it and a URL can be made of it. */
KTFOUNDATION_EXPORT bool ktIsValidWebURLString(const QString &text);
/** True when the first "@" is neither the first nor the last character. Nothing else is checked. */
KTFOUNDATION_EXPORT bool ktIsValidEmailString(const QString &text);
/** The "key=value" pieces of the query (or of the whole text without one), percent-decoded; a later key wins. */
KTFOUNDATION_EXPORT QMap<QString, QString> ktQueryParametersFromURLString(const QString &text);
/** The text trimmed, with "https://" in front when it names no scheme. */
KTFOUNDATION_EXPORT QString ktCanonicalURLString(const QString &text);

/** One host whose http addresses become https: the host itself and, unless exact only, every host under it. */
struct KTHTTPSUpgradeHost
{
    QString host;
    bool exactOnly = false;

    bool operator==(const KTHTTPSUpgradeHost &) const = default;
};

/**
 * The hosts upgraded to https: the "KTHTTPSUpgradeHosts" setting, a list of dictionaries with "host" (text) and
 * "exactOnly" (Boolean). This build ships none.
 */
KTFOUNDATION_EXPORT QList<KTHTTPSUpgradeHost> ktHTTPSUpgradeHosts();
/** The address with "https" for "http" when its host is one of ktHTTPSUpgradeHosts(); else unchanged. */
KTFOUNDATION_EXPORT QString ktURLStringRequiringHTTPSIfNeeded(const QString &text);
