#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <optional>

/** The appearance the person chose for the application; `unspecified` follows the desktop. */
enum class KTUserInterfaceAppearanceStyle : int { unspecified = 0, light = 1, dark = 2 };

/** The style of a raw value (as stored in the user defaults), or nothing for a value outside 0 … 2. */
KTUIKIT_EXPORT std::optional<KTUserInterfaceAppearanceStyle> ktUserInterfaceAppearanceStyleFromRawValue(int rawValue);
