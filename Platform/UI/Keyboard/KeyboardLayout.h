#pragma once

#include <PlatformUI/platformui_export.h>

#include <QString>

#include <memory>
#include <optional>

struct xkb_keymap;

namespace platform
{

/**
 * A keyboard layout as XKB names it: rules, model, layout, variant and options (empty names take XKB's
 * defaults), plus the group (which of the keymap's layouts is active).
 */
struct PLATFORMUI_EXPORT InputSource
{
    QString rules;
    QString model;
    QString layout;
    QString variant;
    QString options;
    quint32 group = 0;

    bool operator==(const InputSource &) const = default;
};

/**
 * One compiled XKB keymap and its active group: the data a keyboard state translates keys through. Immutable
 * once made, so one layout may be read from any thread.
 *
 * Translation is a display translation: Shift alone chooses the level; Ctrl, Super and Alt choose no
 * characters on Linux, so they never change the character. Num Lock counts as on, so the keypad types its
 * digits, as keypads without a Num Lock key do. A dead key types its spacing accent (´ for a dead acute) and
 * leaves nothing pending.
 */
class PLATFORMUI_EXPORT KeyboardLayout
{
public:
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout &) = delete;
    KeyboardLayout &operator=(const KeyboardLayout &) = delete;

    /** Compiles the keymap \a source names (never influenced by the XKB_DEFAULT_* variables); null when XKB cannot. */
    [[nodiscard]] static std::shared_ptr<const KeyboardLayout> fromInputSource(const InputSource &source);
    /** The keymap XKB compiles from its defaults: XKB_DEFAULT_LAYOUT and the others, else its built-in "us". */
    [[nodiscard]] static std::shared_ptr<const KeyboardLayout> fromDefaults();
    /** Takes over an already compiled keymap (one reference is kept). */
    [[nodiscard]] static std::shared_ptr<const KeyboardLayout> fromKeymap(xkb_keymap *keymap, const InputSource &source);

    const InputSource &inputSource() const { return m_source; }

    /**
     * What the key at \a virtualKeyCode types, with or without Shift, in the active group, as UTF-16 units;
     * empty when the key types nothing; none when the keymap has no such key.
     */
    std::optional<QString> translate(quint16 virtualKeyCode, bool shift) const;

private:
    KeyboardLayout(xkb_keymap *keymap, const InputSource &source);

    xkb_keymap *m_keymap = nullptr;
    InputSource m_source;
    quint32 m_shiftMask = 0;
    quint32 m_numLockMask = 0;
};

} // namespace platform
