#pragma once

#include <VantrelApp/vantrelapp_export.h>

namespace platform
{
class UserDefaults;
}

/**
 * Takes over the settings of the first generation of Vantrel (its own edition, else its store edition) once per
 * user: "DidMigrateVantrel1Prefs" is set whatever was found, so a later launch never imports over what the user
 * has changed since.
 */
VANTRELAPP_EXPORT void importFirstGenerationPreferences(platform::UserDefaults &defaults);
