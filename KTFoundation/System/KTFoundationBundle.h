#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QUrl>

#include <optional>

namespace platform
{
class Bundle;
}

/** The kit's own resource bundle (":/KTFoundation/"), looked up once; safe from any thread. */
KTFOUNDATION_EXPORT const platform::Bundle &KTFoundationBundle();
/** The text for the English \a key in the kit's string table, the key itself when there is no translation. */
KTFOUNDATION_EXPORT QString KTFoundationLocalizedString(const QString &key);

/**
 * The "SupportingCode" folder of a framework bundle: \a bundlePath joined with "Versions", "Current" and
 * "SupportingCode" when it ends with ".framework"; nothing for any other bundle.
 */
KTFOUNDATION_EXPORT std::optional<QString> ktPathForSupportingCodeFolder(const QString &bundlePath);
/** \a name inside that folder, symbolic links resolved as far as they exist; nothing outside a framework. */
KTFOUNDATION_EXPORT std::optional<QString> ktPathForSupportingCodeWithName(const QString &bundlePath, const QString &name);

/**
 * The innermost enclosing ".app" bundle of \a bundleURL (".appex" does not count); nothing when there is
 * none. The one-argument-less form asks about the main bundle, which on Linux is the executable's folder and
 * so normally lies in no ".app" bundle.
 */
KTFOUNDATION_EXPORT std::optional<QUrl> hostAppURL(const QUrl &bundleURL);
KTFOUNDATION_EXPORT std::optional<QUrl> hostAppURL();
