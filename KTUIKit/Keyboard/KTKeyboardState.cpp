/*
 * Keeps an input source together with its compiled layout and looks keys up in it, in both
 * directions. Each lookup first calls upToDate(), then takes its own shared pointer to the layout
 * under the mutex and translates with the mutex released.
 */
#include "KTKeyboardState.h"

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Keyboard/SystemKeyboard.h>

KTKeyboardState::KTKeyboardState()
    : m_tracksSystemInputSource(true)
{
    // The result is ignored: without a system layout the state starts empty, and the next lookup
    // tries again.
    update();
}

KTKeyboardState::KTKeyboardState(const platform::InputSource &inputSource)
    : m_tracksSystemInputSource(false)
    , m_inputSource(inputSource)
    , m_layout(platform::KeyboardLayout::fromInputSource(inputSource))
{
}

std::optional<platform::InputSource> KTKeyboardState::inputSource() const
{
    const std::lock_guard lock(m_mutex);
    return m_inputSource;
}

std::shared_ptr<const platform::KeyboardLayout> KTKeyboardState::keyLayoutData() const
{
    const std::lock_guard lock(m_mutex);
    return m_layout;
}

bool KTKeyboardState::update()
{
    if (!m_tracksSystemInputSource) {
        const std::lock_guard lock(m_mutex);
        return m_layout != nullptr;
    }
    const std::shared_ptr<const platform::KeyboardLayout> current = platform::currentSystemKeyboardLayout();
    if (!current)
        return false;
    const std::lock_guard lock(m_mutex);
    // Testing m_layout as well makes a tracking state load its layout again after reset().
    if (m_layout && m_inputSource == current->inputSource())
        return true;
    m_inputSource = current->inputSource();
    m_layout = current;
    return true;
}

void KTKeyboardState::reset()
{
    const std::lock_guard lock(m_mutex);
    m_inputSource.reset();
    m_layout.reset();
}

bool KTKeyboardState::upToDate()
{
    // The main thread updates directly, since waiting for itself would never end. Other threads
    // block in sync(), which keeps the captured local alive until it is set.
    if (platform::MainQueue::isMainThread())
        return update();
    bool answer = false;
    platform::MainQueue::sync([this, &answer] { answer = update(); });
    return answer;
}

std::optional<QString> KTKeyboardState::translate(quint16 keyCode, platform::ModifierFlags modifiers)
{
    if (!upToDate())
        return std::nullopt;
    const std::shared_ptr<const platform::KeyboardLayout> layout = keyLayoutData();
    if (!layout)
        return std::nullopt;
    return layout->translate(keyCode, (modifiers & platform::ModifierShift) != 0);
}

std::optional<quint16> KTKeyboardState::virtualKeyCode(char16_t character)
{
    if (!upToDate())
        return std::nullopt;
    // One layout pointer serves all of up to 256 translations, so a switch of layout midway can't
    // mix two layouts in one search.
    const std::shared_ptr<const platform::KeyboardLayout> layout = keyLayoutData();
    if (!layout)
        return std::nullopt;
    const QString wanted(QChar {character});
    for (const bool shift : {false, true}) {
        for (quint16 code = 0; code < 128; ++code) {
            if (layout->translate(code, shift) == wanted)
                return code;
        }
    }
    return std::nullopt;
}
