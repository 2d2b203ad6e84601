#include "KTWebClientCoreBundle.h"

#include <Platform/Core/Resources/Bundle.h>

using namespace Qt::StringLiterals;

const platform::Bundle &KTWebClientCoreBundle()
{
    // A function-local static: made once, on first use, and safe when several threads ask at once.
    static const platform::Bundle &bundle = platform::Bundle::forLibrary(u"KTWebClientCore"_s);
    return bundle;
}

QString KTWebClientCoreLocalizedString(const QString &key)
{
    return KTWebClientCoreBundle().localizedString(key);
}
