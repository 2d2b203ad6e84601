#pragma once

#include <KTUIKit/Application/KTApplicationFolders.h>
#include <KTUIKit/ktuikit_export.h>

#include <QString>
#include <QVariantMap>

#include <Qt>

/**
 * What the kit tells about the running application: its name, versions and identifier from the main
 * bundle's information values, the maker's addresses (settings in the user defaults) and the interface's
 * layout direction. Each has a kt-prefixed name and a plain one; both reach one implementation. Main thread.
 */

/** User-defaults key of the maker's home page ("KTApplicationHomePageURL"). */
KTUIKIT_EXPORT QString KTApplicationHomePageURLKey();
/** User-defaults key of the maker's support page ("KTSupportPageURL"). */
KTUIKIT_EXPORT QString KTSupportPageURLKey();
/** User-defaults key of the base address of the maker's news check ("KTNewsCheckBaseURL"). */
KTUIKIT_EXPORT QString KTNewsCheckBaseURLKey();
/** The kit's defaults of the addresses above: the support page only (no home page or news endpoint is built in). */
KTUIKIT_EXPORT QVariantMap KTApplicationAddressDefaults();

/** ktApplicationName() (KTApplicationFolders.h) under its plain name. */
KTUIKIT_EXPORT QString applicationName();
/** "CFBundleShortVersionString" of the main bundle. */
KTUIKIT_EXPORT QString ktShortVersionString();
KTUIKIT_EXPORT QString shortVersion();
/** "CFBundleVersion" of the main bundle. */
KTUIKIT_EXPORT QString bundleVersion();
/** "CFBundleIdentifier" of the main bundle. */
KTUIKIT_EXPORT QString bundleIdentifier();
/** Name, short version, bundle version and identifier: "Vantrel 1.0 (100) - com.fenwary.vantrel". */
KTUIKIT_EXPORT QString ktVerboseVersionString();
KTUIKIT_EXPORT QString verboseVersionString();
/** The maker's home page (the "KTApplicationHomePageURL" setting). */
KTUIKIT_EXPORT QString ktApplicationHomePageURLString();
KTUIKIT_EXPORT QString applicationHomePageURLString();

/** The layout direction of the application's interface. */
KTUIKIT_EXPORT Qt::LayoutDirection ktLayoutDirection();
KTUIKIT_EXPORT bool ktLayoutIsLeftToRight();

/**
 * The default HTTP user agent: "name/short version (system version; home page)", the system being
 * KTSystemInformation's platform identifier and user-visible version, for example
 * "Vantrel/1.0 (Linux 12 (bookworm); https://vantrel.example/)"; without a home page set, "Vantrel/1.0
 * (Linux 12 (bookworm))".
 */
KTUIKIT_EXPORT QString ktDefaultUserAgentString();
