#pragma once

#include <PlatformUI/platformui_export.h>

#include <QtGlobal>

#include <optional>

namespace platform
{

/**
 * Virtual key codes: the layout-independent numbering of keys by their position that stored hot keys use
 * (0 is the key where A is on a U.S. keyboard, 36 Return, 49 Space, 122 F1, 126 Up Arrow). They map to the
 * Linux input key codes (evdev; an XKB keycode is the evdev code + 8) by position, both ways, through one
 * fixed table. The modifier keys follow the platform's reading of the modifiers: Command is the Ctrl key,
 * Control the Super key and Option Alt. A code that has no Linux key (or the reverse) maps to none.
 */
namespace VirtualKey
{
constexpr quint16 A = 0;
constexpr quint16 Z = 6;
constexpr quint16 Y = 16;
constexpr quint16 Return = 36;
constexpr quint16 Tab = 48;
constexpr quint16 Space = 49;
constexpr quint16 Delete = 51;
constexpr quint16 Escape = 53;
constexpr quint16 KeypadClear = 71;
constexpr quint16 KeypadEnter = 76;
constexpr quint16 Help = 114;
constexpr quint16 Home = 115;
constexpr quint16 PageUp = 116;
constexpr quint16 ForwardDelete = 117;
constexpr quint16 End = 119;
constexpr quint16 PageDown = 121;
constexpr quint16 F1 = 122;
constexpr quint16 LeftArrow = 123;
constexpr quint16 RightArrow = 124;
constexpr quint16 DownArrow = 125;
constexpr quint16 UpArrow = 126;
} // namespace VirtualKey

/** The Linux (evdev) key code of the key at \a virtualKeyCode's position, or none. */
PLATFORMUI_EXPORT std::optional<quint32> linuxKeyCodeForVirtualKeyCode(quint16 virtualKeyCode);
/** The virtual key code of the key with the Linux (evdev) code \a linuxKeyCode, or none. */
PLATFORMUI_EXPORT std::optional<quint16> virtualKeyCodeForLinuxKeyCode(quint32 linuxKeyCode);

/** The same through XKB keycodes (evdev + 8), as the X server and Wayland compositors number keys. */
PLATFORMUI_EXPORT std::optional<quint32> xkbKeyCodeForVirtualKeyCode(quint16 virtualKeyCode);
PLATFORMUI_EXPORT std::optional<quint16> virtualKeyCodeForXkbKeyCode(quint32 xkbKeyCode);

} // namespace platform
