/*
 * Keeps the application's light or dark look in step with a style stored in the user defaults. The
 * setter writes or removes the key and then calls switchToDefaultAppearance(), which reads the
 * stored value back and hands the matching appearance to the platform.
 * KTApplicationAppearanceObservation runs the same step at start and on changes of the key, and
 * passes on the platform's effective-appearance change under the kit's own name.
 */
#include "KTAppearanceStyle.h"

#include <Platform/UI/Appearance/Appearance.h>

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

QString KTApplicationEffectiveAppearanceDidChangeNotification()
{
    return u"KTApplicationEffectiveAppearanceDidChangeNotification"_s;
}

QString KTApplicationDefaultAppearanceStyleDidChangeNotification()
{
    return u"KTApplicationDefaultAppearanceStyleDidChangeNotification"_s;
}

QString defaultAppearanceStyleKey()
{
    return u"KTUserInterfaceAppearanceStyle"_s;
}

// The type is checked before the number because QVariant would convert text as well: a stored
// string "2" gives unspecified, the integer 2 gives dark, and the integer 3 gives unspecified.
KTUserInterfaceAppearanceStyle ktDefaultAppearanceStyle(platform::UserDefaults &defaults)
{
    const QVariant value = defaults.objectForKey(defaultAppearanceStyleKey());
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qint64 raw = value.toLongLong();
        if (raw == 1)
            return KTUserInterfaceAppearanceStyle::light;
        if (raw == 2)
            return KTUserInterfaceAppearanceStyle::dark;
        return KTUserInterfaceAppearanceStyle::unspecified;
    }
    default:
        return KTUserInterfaceAppearanceStyle::unspecified;
    }
}

void ktSetDefaultAppearanceStyle(KTUserInterfaceAppearanceStyle style, platform::UserDefaults &defaults)
{
    if (style == KTUserInterfaceAppearanceStyle::unspecified)
        defaults.removeObject(defaultAppearanceStyleKey());
    else
        defaults.setValue(defaultAppearanceStyleKey(), static_cast<qint64>(style));
    // Applied before the post, so the switch has been requested by the time receivers run. The
    // direct call also makes the setter work when no KTApplicationAppearanceObservation exists.
    switchToDefaultAppearance(defaults);
    platform::NotificationCenter::defaultCenter().post(KTApplicationDefaultAppearanceStyleDidChangeNotification(), QCoreApplication::instance());
}

void switchToDefaultAppearance(platform::UserDefaults &defaults)
{
    switch (ktDefaultAppearanceStyle(defaults)) {
    case KTUserInterfaceAppearanceStyle::light:
        switchToLightAppearance();
        break;
    case KTUserInterfaceAppearanceStyle::dark:
        switchToDarkAppearance();
        break;
    case KTUserInterfaceAppearanceStyle::unspecified:
        switchToSystemAppearance();
        break;
    }
}

void switchToSystemAppearance()
{
    // An empty optional clears an appearance pinned earlier by the light or dark switch.
    platform::Appearance::setApplicationAppearance(std::nullopt);
}

void switchToLightAppearance()
{
    platform::Appearance::setApplicationAppearance(platform::Appearance(platform::Appearance::Name::Light));
}

void switchToDarkAppearance()
{
    platform::Appearance::setApplicationAppearance(platform::Appearance(platform::Appearance::Name::Dark));
}

bool ktIsDarkMode()
{
    using Name = platform::Appearance::Name;
    // Asks for the effective appearance, not the stored style, so an unspecified style on a dark
    // desktop still answers true.
    return platform::Appearance::effectiveApplicationAppearance().bestMatch({Name::Dark, Name::Light}) == Name::Dark;
}

bool isDarkMode()
{
    return ktIsDarkMode();
}

KTApplicationAppearanceObservation::KTApplicationAppearanceObservation(platform::UserDefaults &defaults, platform::NotificationCenter &center)
{
    // The stored style is applied before any window shows, then again whenever any writer changes the key.
    switchToDefaultAppearance(defaults);
    // The value passed in is ignored and the key is read again, so a change goes through the same
    // type and range checks as at start.
    m_styleObservation = defaults.observe(defaultAppearanceStyleKey(), [&defaults](const QVariant &) { switchToDefaultAppearance(defaults); });
    // Listens on the default centre whichever center was given; only the announcement goes to
    // center.
    m_effectiveAppearanceObservation
        = platform::NotificationCenter::defaultCenter().addObserver(platform::Appearance::EffectiveAppearanceDidChangeNotification, nullptr,
            [&center](const platform::Notification &) { center.post(KTApplicationEffectiveAppearanceDidChangeNotification(), QCoreApplication::instance()); });
}
