/*
 * Imports preferences stored under one of two bundle identifiers, with a stored flag to stop
 * repeats.
 */
#include "FirstGenerationPreferences.h"

#include <KTFoundation/Preferences/KTPreferenceImport.h>

#include <Platform/Core/Defaults/UserDefaults.h>

using namespace Qt::StringLiterals;

void importFirstGenerationPreferences(platform::UserDefaults &defaults)
{
    const QString imported = u"DidMigrateVantrel1Prefs"_s;
    // Any stored value counts, even false.
    if (defaults.objectForKey(imported).isValid())
        return;
    const QString edition = u"com.fenwary.Vantrel"_s;
    const QString storeEdition = u"com.fenwary.vantrel.macappstore"_s;
    if (!ktImportPreferencesFromBundleID(edition, edition, defaults))
        (void)ktImportPreferencesFromBundleID(storeEdition, storeEdition, defaults);
    // Set whatever the imports returned, so a failed attempt is not repeated either.
    defaults.setValue(imported, true);
}
