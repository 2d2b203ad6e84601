/*
 * Answers questions about the running application from the main bundle, the user defaults and Qt's
 * application object, reading them on each call and keeping no state. Plain-named twins forward to
 * the kt-prefixed functions. The verbose version and the user agent are put together from the
 * single-value functions, so a change to one of those shows up in them too.
 */
#include "KTApplicationInfo.h"

#include <KTFoundation/System/KTSystemInformation.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Resources/Bundle.h>

#include <QCoreApplication>
#include <QGuiApplication>

using namespace Qt::Literals::StringLiterals;

QString KTApplicationHomePageURLKey()
{
    return u"KTApplicationHomePageURL"_s;
}

QString KTSupportPageURLKey()
{
    return u"KTSupportPageURL"_s;
}

QString KTNewsCheckBaseURLKey()
{
    return u"KTNewsCheckBaseURL"_s;
}

QVariantMap KTApplicationAddressDefaults()
{
    return {
        // No home page and no news endpoint are built in: they would name a site this build does not own, and a
        // news check would query it at every launch.
        {KTSupportPageURLKey(), u"https://www.fenwary.com/support/"_s},
    };
}

QString applicationName()
{
    return ktApplicationName();
}

QString ktShortVersionString()
{
    // A missing bundle value becomes an empty text, not an error.
    return platform::Bundle::mainBundle().infoValue(platform::Bundle::ShortVersionStringKey).toString();
}

QString shortVersion()
{
    return ktShortVersionString();
}

QString bundleVersion()
{
    return platform::Bundle::mainBundle().infoValue(platform::Bundle::VersionKey).toString();
}

QString bundleIdentifier()
{
    return platform::Bundle::mainBundle().infoValue(platform::Bundle::IdentifierKey).toString();
}

QString ktVerboseVersionString()
{
    // The punctuation stays when values are missing: a bare name "Vantrel" gives "Vantrel  () - ".
    return ktApplicationName() + u' ' + ktShortVersionString() + u" ("_s + bundleVersion() + u") - "_s + bundleIdentifier();
}

QString verboseVersionString()
{
    return ktVerboseVersionString();
}

QString ktApplicationHomePageURLString()
{
    auto &defaults = platform::UserDefaults::standard();
    if (const auto address = defaults.stringForKey(KTApplicationHomePageURLKey()))
        return *address;
    // The built-in defaults hold no home page, so without a setting this is empty, and the user
    // agent then leaves the address out.
    return KTApplicationAddressDefaults().value(KTApplicationHomePageURLKey()).toString();
}

QString applicationHomePageURLString()
{
    return ktApplicationHomePageURLString();
}

Qt::LayoutDirection ktLayoutDirection()
{
    // The cast fails for a console application and when no application object exists; both count
    // as left-to-right.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::layoutDirection();
    return Qt::LeftToRight;
}

bool ktLayoutIsLeftToRight()
{
    // Anything but RightToLeft, LayoutDirectionAuto included, counts as left-to-right.
    return ktLayoutDirection() != Qt::RightToLeft;
}

QString ktDefaultUserAgentString()
{
    const QString homePage = ktApplicationHomePageURLString();
    // An unknown system version leaves its space behind, as in "Vantrel/1.0 (Linux )".
    return ktApplicationName() + u'/' + ktShortVersionString() + u" ("_s + KTSystemInformation::platformIdentifier() + u' '
        + KTSystemInformation::userFriendlySystemVersion().value_or(QString()) + (homePage.isEmpty() ? QString() : u"; "_s + homePage) + u')';
}
