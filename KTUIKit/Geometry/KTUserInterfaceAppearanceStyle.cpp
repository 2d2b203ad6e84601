/*
 * Converts a raw integer to an appearance style, rejecting values without an enumerator.
 */
#include "KTUserInterfaceAppearanceStyle.h"

std::optional<KTUserInterfaceAppearanceStyle> ktUserInterfaceAppearanceStyleFromRawValue(int rawValue)
{
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return KTUserInterfaceAppearanceStyle(rawValue);
}
