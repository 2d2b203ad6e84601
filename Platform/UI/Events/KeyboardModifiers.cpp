/*
 * Translates the four keyboard modifiers between platform flags, Qt's modifiers and the Carbon
 * mask. Both Carbon directions walk one table, so a pair added or changed there holds both ways.
 * Bits without a pair are dropped. The solitary checks mask what is held first and then ask for
 * equality with a candidate.
 */
#include "KeyboardModifiers.h"

namespace platform
{

namespace
{

struct CarbonBit
{
    ModifierFlag flag;
    quint32 carbon;
};

constexpr CarbonBit CarbonBits[] = {
    {ModifierCommand, 0x100},
    {ModifierShift, 0x200},
    {ModifierOption, 0x800},
    {ModifierControl, 0x1000},
};

} // namespace

ModifierFlags keyboardModifierFlags(Qt::KeyboardModifiers modifiers)
{
    // The argument is already in platform flags, so this picks the constexpr masking overload of
    // the header and does not recurse.
    return keyboardModifierFlags(modifierFlagsFromQt(modifiers));
}

Qt::KeyboardModifiers qtModifiersFromFlags(ModifierFlags flags)
{
    Qt::KeyboardModifiers modifiers;
    if (flags & ModifierShift)
        modifiers |= Qt::ShiftModifier;
    if (flags & ModifierCommand)
        modifiers |= Qt::ControlModifier;
    if (flags & ModifierControl)
        modifiers |= Qt::MetaModifier;
    if (flags & ModifierOption)
        modifiers |= Qt::AltModifier;
    return modifiers;
}

quint32 carbonModifierFlags(ModifierFlags flags)
{
    quint32 carbon = 0;
    // Command with Shift, for example, gives 0x100 | 0x200 = 0x300.
    for (const CarbonBit &bit : CarbonBits) {
        if (flags & bit.flag)
            carbon |= bit.carbon;
    }
    return carbon;
}

ModifierFlags modifierFlagsFromCarbon(quint32 carbonFlags)
{
    ModifierFlags flags = 0;
    for (const CarbonBit &bit : CarbonBits) {
        if (carbonFlags & bit.carbon)
            flags |= bit.flag;
    }
    return flags;
}

ModifierFlags solitaryKeyboardModifier(ModifierFlags flags, const QList<ModifierFlags> &candidates)
{
    const ModifierFlags held = keyboardModifierFlags(flags);
    for (const ModifierFlags candidate : candidates) {
        // Only the held side is masked: a candidate with a bit outside the mask can never match,
        // and a candidate of 0 answers 0 just as no match does.
        if (candidate == held)
            return held;
    }
    return 0;
}

Qt::KeyboardModifiers solitaryKeyboardModifier(Qt::KeyboardModifiers modifiers, const QList<Qt::KeyboardModifiers> &candidates)
{
    const Qt::KeyboardModifiers held = keyboardModifiers(modifiers);
    for (const Qt::KeyboardModifiers candidate : candidates) {
        if (candidate == held)
            return held;
    }
    return Qt::NoModifier;
}

} // namespace platform
