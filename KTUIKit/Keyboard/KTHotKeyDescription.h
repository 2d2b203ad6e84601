#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>

/** One hot-key combination as shown and stored: its display string, key character, key code and modifiers (older mask). */
struct KTUIKIT_EXPORT KTHotKeyDescription
{
    QString displayString;
    QString keyCharacter;
    quint16 virtualKeyCode = 0;
    quint32 modifiers = 0;

    bool operator==(const KTHotKeyDescription &) const = default;
};
