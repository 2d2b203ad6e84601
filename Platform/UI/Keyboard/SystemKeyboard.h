#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Keyboard/KeyboardLayout.h>

#include <memory>

namespace platform
{

/**
 * The keyboard layout the system uses now, or null when there is none. Main thread only.
 *
 * Under X11 it is the server's keymap and active group, read over the application's own connection: the
 * server's keyboard events mark the answer stale, and the next call reads it again (so a layout switched with
 * setxkbmap shows at the next call after the event loop saw the switch). Under Wayland, and without a display,
 * it is the keymap XKB compiles from its defaults (the XKB_DEFAULT_* variables, else "us"): Wayland gives a
 * program its keymap only inside key events, which Qt does not pass on.
 */
PLATFORMUI_EXPORT std::shared_ptr<const KeyboardLayout> currentSystemKeyboardLayout();

} // namespace platform
