#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <QString>

namespace platform
{
class Bundle;
}

/** The kit's own resource bundle (":/KTWebClientCore/"), looked up once; safe from any thread. */
KTWEBCLIENTCORE_EXPORT const platform::Bundle &KTWebClientCoreBundle();
/** The text for the English \a key in the kit's string table, the key itself when there is no translation. */
KTWEBCLIENTCORE_EXPORT QString KTWebClientCoreLocalizedString(const QString &key);
