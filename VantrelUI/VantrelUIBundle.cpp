/*
 * Looks up the library's texts and settings through one bundle reference, which the first call
 * fetches and every later call reuses.
 */
#include <VantrelUI/VantrelUIBundle.h>

#include <Platform/Core/Resources/Bundle.h>

using namespace Qt::StringLiterals;

const platform::Bundle &VantrelUIBundle()
{
    static const platform::Bundle &bundle = platform::Bundle::forLibrary(u"VantrelUI"_s);
    return bundle;
}

QString VantrelUILocalizedString(const QString &key)
{
    return VantrelUIBundle().localizedString(key);
}

QString VantrelUISettings::supportEmailAddress()
{
    return VantrelUIBundle().infoValue(u"VTSupportEmailAddress"_s).toString();
}
