#pragma once

#include <KTUIKit/ktuikit_export.h>

namespace platform
{
class Appearance;
}

/**
 * The kit's one definition of a dark appearance: the best match of \a appearance among dark and light (asked
 * in that order) is dark.
 */
KTUIKIT_EXPORT bool ktIsDarkMode(const platform::Appearance &appearance);
/**
 * Whether \a appearance is a high-contrast one: its best match among high-contrast light, high-contrast dark,
 * light and dark is one of the first two. Only the two high-contrast named appearances are; Qt 6.4 tells
 * nothing of a desktop high-contrast setting.
 */
KTUIKIT_EXPORT bool ktIsHighContrast(const platform::Appearance &appearance);
