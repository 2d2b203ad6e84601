#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Colors/Color.h>

#include <QString>

#include <optional>

namespace platform
{
class UserDefaults;
}

/** The prefix of stored colours' keys in the user defaults. */
KTUIKIT_EXPORT extern const QString kModernColorKeyPrefix;

/** The key of the colour \a name: the name itself when it already begins with "KTColor_" (exact case), else the prefix and the name. */
KTUIKIT_EXPORT QString ktModernColorKeyForName(const QString &name);
/** The key an earlier version used: \a key without the "KTColor_" prefix (compared without regard to case). */
KTUIKIT_EXPORT QString legacyColorKeyFromModernKey(const QString &key);

/**
 * The colour stored under \a name in \a defaults, or nothing. A value in the persistent domain under the new
 * key wins; otherwise a legacy value (the old non-keyed archive under the bare name) would be read once and
 * copied to the new key, but that archive cannot be read on this platform, so nothing is copied; then the
 * normal lookup (registered defaults too) is decoded. A value that does not decode reads as nothing.
 */
KTUIKIT_EXPORT std::optional<platform::Color> ktColorForKey(platform::UserDefaults &defaults, const QString &name);
/** The same in the application's own defaults. */
KTUIKIT_EXPORT std::optional<platform::Color> ktColorForKey(const QString &name);
/** Stores \a color (archived) under \a name; nothing, or a colour that cannot be archived, removes the key. */
KTUIKIT_EXPORT void ktSetColor(platform::UserDefaults &defaults, const std::optional<platform::Color> &color, const QString &name);
KTUIKIT_EXPORT void ktSetColor(const std::optional<platform::Color> &color, const QString &name);
