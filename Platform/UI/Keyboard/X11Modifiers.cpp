/*
 * Finds the modifier bits that carry Alt, Super and Num Lock, and translates X modifier states
 * with them. Shift, Lock and Control have fixed bits in X, but the keymap decides what Mod1 to
 * Mod5 mean, so readX11ModifierMasks() has to ask the server before flagsOfState() can recognize
 * Alt or Super.
 */
#include "X11Modifiers_p.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>

namespace platform
{

// With alt at 0x08, state 0x0C gives ModifierCommand and ModifierOption. Other bits, such as Caps
// Lock, are ignored.
ModifierFlags X11ModifierMasks::flagsOfState(quint16 state) const
{
    ModifierFlags flags = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        flags |= ModifierShift;
    if (state & XCB_MOD_MASK_CONTROL)
        flags |= ModifierCommand;
    if (alt && (state & alt))
        flags |= ModifierOption;
    if (super && (state & super))
        flags |= ModifierControl;
    return flags;
}

// The modifier mapping lists each modifier's keys; the keyboard mapping says which keysyms those keys carry.
X11ModifierMasks readX11ModifierMasks(xcb_connection_t *connection)
{
    X11ModifierMasks masks;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    xcb_get_modifier_mapping_reply_t *modifiers = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    // The usual range of 8 to 255 gives 248 keycodes, which fits the 8-bit request field.
    const quint8 count = quint8(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t *keyboard
        = xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
    // A failed request gives a null reply, and the masks then stay 0.
    if (modifiers && keyboard) {
        const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(modifiers);
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(keyboard);
        const int perKeycode = keyboard->keysyms_per_keycode;
        // Rows 0 to 2 are Shift, Lock and Control. The row number is also the bit number, so Mod4,
        // row 6, has mask 0x40.
        for (int modifier = 3; modifier < 8; ++modifier) { // Mod1…Mod5
            const quint16 mask = quint16(1u << modifier);
            for (int k = 0; k < modifiers->keycodes_per_modifier; ++k) {
                const xcb_keycode_t keycode = keycodes[modifier * modifiers->keycodes_per_modifier + k];
                // Unused slots hold 0, which is below the lowest keycode; skipping them also keeps
                // the keysym index in range.
                if (keycode < setup->min_keycode || keycode > setup->max_keycode)
                    continue;
                // Every level is searched, since a key may carry the keysym on a shifted level.
                // The first modifier found for a role keeps it.
                for (int level = 0; level < perKeycode; ++level) {
                    const xcb_keysym_t keysym = keysyms[(keycode - setup->min_keycode) * perKeycode + level];
                    if ((keysym == XKB_KEY_Alt_L || keysym == XKB_KEY_Alt_R) && !masks.alt)
                        masks.alt = mask;
                    else if ((keysym == XKB_KEY_Super_L || keysym == XKB_KEY_Super_R) && !masks.super)
                        masks.super = mask;
                    else if (keysym == XKB_KEY_Num_Lock && !masks.numLock)
                        masks.numLock = mask;
                }
            }
        }
    }
    // The caller owns xcb replies, and free() accepts null.
    free(modifiers);
    free(keyboard);
    return masks;
}

} // namespace platform
