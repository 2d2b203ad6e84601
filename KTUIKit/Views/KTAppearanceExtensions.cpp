/*
 * Classifies an appearance by which of several named candidates it matches best.
 */
#include "KTAppearanceExtensions.h"

#include <Platform/UI/Appearance/Appearance.h>

using Name = platform::Appearance::Name;

bool ktIsDarkMode(const platform::Appearance &appearance)
{
    return appearance.bestMatch({Name::Dark, Name::Light}) == Name::Dark;
}

bool ktIsHighContrast(const platform::Appearance &appearance)
{
    // The plain names are candidates too, so an ordinary appearance has something other than a
    // high-contrast name to match.
    const auto match = appearance.bestMatch({Name::HighContrastLight, Name::HighContrastDark, Name::Light, Name::Dark});
    return match == Name::HighContrastLight || match == Name::HighContrastDark;
}
