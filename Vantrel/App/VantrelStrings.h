#pragma once

#include <Platform/Core/Resources/Bundle.h>

#include <QString>

/** The program's text for \a key from its own string table (the main bundle's); the key itself when it has none. */
inline QString VantrelLocalizedString(const QString &key)
{
    return platform::Bundle::mainBundle().localizedString(key);
}
