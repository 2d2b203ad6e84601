#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Events/KeyEvent.h>
#include <Platform/UI/Keyboard/KeyboardLayout.h>

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

/**
 * One keyboard layout to translate keys through: the system's current one, followed as it changes, or one
 * fixed layout. A tracking state notices a new layout lazily, at its next translation or update().
 *
 * Translation and the reverse search may be called from any thread: bringing the state up to date runs on the
 * main thread (a caller elsewhere waits for it, so the main thread must be turning its event loop), and the
 * translation itself then runs on the caller's thread. The other members are for the main thread.
 */
class KTUIKIT_EXPORT KTKeyboardState
{
public:
    /** A state that follows the system's layout, brought up to date at once. */
    KTKeyboardState();
    /** A state that keeps the layout \a inputSource names, whatever the system switches to. */
    explicit KTKeyboardState(const platform::InputSource &inputSource);
    KTKeyboardState(const KTKeyboardState &) = delete;
    KTKeyboardState &operator=(const KTKeyboardState &) = delete;

    std::optional<platform::InputSource> inputSource() const;
    /** The compiled layout translations go through; null when there is none (after reset(), or no layout). */
    std::shared_ptr<const platform::KeyboardLayout> keyLayoutData() const;
    /**
     * The dead-key state carried between translations. Always 0 here: a dead key translates to its accent and
     * leaves nothing pending.
     */
    quint32 deadKeyState() const { return 0; }
    bool tracksSystemInputSource() const { return m_tracksSystemInputSource; }

    /**
     * A fixed state answers whether it has layout data. A tracking state reads the system's layout: none gives
     * false and changes nothing; the same layout gives true and changes nothing; a new one replaces the old.
     */
    bool update();
    /** Forgets the layout; a fixed state then stays empty and translates nothing. */
    void reset();

    /**
     * What \a keyCode (a virtual key code) types with \a modifiers, of which only Shift counts: the characters,
     * possibly none of them; none when the state has no layout or the layout lacks the key.
     */
    std::optional<QString> translate(quint16 keyCode, platform::ModifierFlags modifiers);
    /**
     * The first key (virtual key codes 0 to 127 in order) whose character is \a character, unshifted first,
     * then shifted; none when no key types it.
     */
    std::optional<quint16> virtualKeyCode(char16_t character);

private:
    bool upToDate();

    const bool m_tracksSystemInputSource;
    mutable std::mutex m_mutex;
    std::optional<platform::InputSource> m_inputSource;
    std::shared_ptr<const platform::KeyboardLayout> m_layout;
};
