#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Events/KeyEvent.h>

#include <QList>
#include <Qt>

namespace platform
{

/**
 * The one definition of "the keyboard modifiers": the four keys a person combines with another key (Shift,
 * Control, Option and Command). Caps Lock, the numeric-pad and the function marks are never among them.
 */
constexpr ModifierFlags KeyboardModifierMask = ModifierShift | ModifierControl | ModifierOption | ModifierCommand;

/** The same four keys in Qt's terms: Shift, Meta (Control), Alt (Option) and Ctrl (Command). */
constexpr Qt::KeyboardModifiers QtKeyboardModifierMask = Qt::ShiftModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier;

/** \a flags reduced to the keyboard modifiers. */
constexpr ModifierFlags keyboardModifierFlags(ModifierFlags flags)
{
    return flags & KeyboardModifierMask;
}

/** \a modifiers reduced to the keyboard modifiers (the keypad mark and the rest dropped). */
constexpr Qt::KeyboardModifiers keyboardModifiers(Qt::KeyboardModifiers modifiers)
{
    return modifiers & QtKeyboardModifierMask;
}

/** The keyboard modifiers of \a modifiers as platform flags. */
PLATFORMUI_EXPORT ModifierFlags keyboardModifierFlags(Qt::KeyboardModifiers modifiers);

/** The keyboard modifiers of \a flags in Qt's terms. */
PLATFORMUI_EXPORT Qt::KeyboardModifiers qtModifiersFromFlags(ModifierFlags flags);

/**
 * The keyboard modifiers in the older menu-and-hot-key mask: Command 0x100, Shift 0x200, Option 0x800,
 * Control 0x1000. Every other bit is dropped, both ways.
 */
PLATFORMUI_EXPORT quint32 carbonModifierFlags(ModifierFlags flags);
PLATFORMUI_EXPORT ModifierFlags modifierFlagsFromCarbon(quint32 carbonFlags);

/**
 * The keyboard modifiers of \a flags when they equal one of \a candidates exactly, else none: "exactly Option"
 * is not met while Option and Shift are held.
 */
PLATFORMUI_EXPORT ModifierFlags solitaryKeyboardModifier(ModifierFlags flags, const QList<ModifierFlags> &candidates);
PLATFORMUI_EXPORT Qt::KeyboardModifiers solitaryKeyboardModifier(Qt::KeyboardModifiers modifiers, const QList<Qt::KeyboardModifiers> &candidates);

} // namespace platform
