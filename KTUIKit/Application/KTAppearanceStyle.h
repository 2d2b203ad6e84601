#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Geometry/KTUserInterfaceAppearanceStyle.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QString>

/**
 * The appearance the person pins the application to (light, dark, or following the desktop), stored in the
 * user defaults, and the announcements of appearance changes. Main thread only.
 *
 * The notifications are posted on the default centre with the application object (QCoreApplication::instance())
 * as sender and no user info.
 */

/** Posted once for each change of the application's effective appearance. */
KTUIKIT_EXPORT QString KTApplicationEffectiveAppearanceDidChangeNotification();
/** Posted after the style is set through ktSetDefaultAppearanceStyle(). */
KTUIKIT_EXPORT QString KTApplicationDefaultAppearanceStyleDidChangeNotification();
/** The user-defaults key of the style: "KTUserInterfaceAppearanceStyle". */
KTUIKIT_EXPORT QString defaultAppearanceStyleKey();

/** The stored style: 1 light, 2 dark; anything else, a missing or a non-integer value: unspecified. */
KTUIKIT_EXPORT KTUserInterfaceAppearanceStyle ktDefaultAppearanceStyle(platform::UserDefaults &defaults = platform::UserDefaults::standard());
/**
 * Stores \a style (unspecified removes the key), applies it and posts
 * KTApplicationDefaultAppearanceStyleDidChangeNotification.
 */
KTUIKIT_EXPORT void ktSetDefaultAppearanceStyle(KTUserInterfaceAppearanceStyle style, platform::UserDefaults &defaults = platform::UserDefaults::standard());

/** Applies the stored style to the application: light, dark, or none (following the desktop). */
KTUIKIT_EXPORT void switchToDefaultAppearance(platform::UserDefaults &defaults = platform::UserDefaults::standard());
/** These three change the look only; the stored style stays. */
KTUIKIT_EXPORT void switchToSystemAppearance();
KTUIKIT_EXPORT void switchToLightAppearance();
KTUIKIT_EXPORT void switchToDarkAppearance();

/** Whether the application's effective appearance is dark. Fits VantrelPreferences::setApplicationAppearanceIsDark. */
KTUIKIT_EXPORT bool ktIsDarkMode();
KTUIKIT_EXPORT bool isDarkMode();

/**
 * The application's two appearance observations: the stored style, applied at once and at every change of the
 * key, and the platform's effective-appearance change, announced as
 * KTApplicationEffectiveAppearanceDidChangeNotification on \a center. The application object holds one for its life;
 * both references must outlive the object.
 */
class KTUIKIT_EXPORT KTApplicationAppearanceObservation
{
public:
    explicit KTApplicationAppearanceObservation(platform::UserDefaults &defaults = platform::UserDefaults::standard(),
        platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter());
    KTApplicationAppearanceObservation(const KTApplicationAppearanceObservation &) = delete;
    KTApplicationAppearanceObservation &operator=(const KTApplicationAppearanceObservation &) = delete;

private:
    platform::UserDefaults::Observation m_styleObservation;
    platform::ObserverToken m_effectiveAppearanceObservation;
};
