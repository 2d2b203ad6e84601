#pragma once

#include <Platform/UI/Events/KeyEvent.h>

#include <QtGlobal>

struct xcb_connection_t;

namespace platform
{

/** Which of Mod1…Mod5 the X server gives Alt, Super and Num Lock (0 when none). */
struct X11ModifierMasks
{
    quint16 alt = 0;
    quint16 super = 0;
    quint16 numLock = 0;

    /** The platform's keyboard modifiers of an X modifier state: Ctrl is Command, Super Control, Alt Option. */
    ModifierFlags flagsOfState(quint16 state) const;
};

/** Reads the masks from the server's modifier and keyboard mappings (two round trips). */
X11ModifierMasks readX11ModifierMasks(xcb_connection_t *connection);

} // namespace platform
