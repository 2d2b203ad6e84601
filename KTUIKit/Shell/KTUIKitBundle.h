#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>

namespace platform
{
class Bundle;
}

/**
 * The kit's own resource bundle (":/KTUIKit/"): its string tables, images and the library under which its
 * layouts and classes are registered. Found once on first use and kept; safe from any thread.
 */
KTUIKIT_EXPORT const platform::Bundle &KTUIKitBundle();
/** The name of the kit's bundle and of the library its layouts are registered under ("KTUIKit"). */
KTUIKIT_EXPORT QString KTUIKitBundleName();
/** The kit's text for \a key (default table, no default value): an untranslated key shows as itself. */
KTUIKIT_EXPORT QString KTUIKitLocalizedString(const QString &key);
