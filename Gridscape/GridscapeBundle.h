#pragma once

#include <Gridscape/gridscape_export.h>

#include <QString>

namespace platform
{
class Bundle;
}

/** The grid library's own resource bundle (":/Gridscape/"), looked up once, on first need; safe from any thread. */
GRIDSCAPE_EXPORT const platform::Bundle &GridscapeBundle();
/** The text for the English \a key in the library's string table, the key itself when there is no translation. */
GRIDSCAPE_EXPORT QString GridscapeLocalizedString(const QString &key);
