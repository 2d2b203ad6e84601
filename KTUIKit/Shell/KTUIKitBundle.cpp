/*
 * Finds the kit's bundle by its library name on first use and resolves localized strings through
 * that same reference.
 */
#include "KTUIKitBundle.h"

#include <Platform/Core/Resources/Bundle.h>

using namespace Qt::StringLiterals;

const platform::Bundle &KTUIKitBundle()
{
    static const platform::Bundle &bundle = platform::Bundle::forLibrary(KTUIKitBundleName());
    return bundle;
}

QString KTUIKitBundleName()
{
    return u"KTUIKit"_s;
}

QString KTUIKitLocalizedString(const QString &key)
{
    return KTUIKitBundle().localizedString(key);
}
