/*
 * Looks up the library's resource bundle through a function-local static, initialised once on
 * first use, and fetches localized text from it.
 */
#include <Gridscape/GridscapeBundle.h>

#include <Platform/Core/Resources/Bundle.h>

using namespace Qt::StringLiterals;

const platform::Bundle &GridscapeBundle()
{
    static const platform::Bundle &bundle = platform::Bundle::forLibrary(u"Gridscape"_s);
    return bundle;
}

QString GridscapeLocalizedString(const QString &key)
{
    return GridscapeBundle().localizedString(key);
}
