#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Events/KeyEvent.h>

#include <QString>

#include <memory>
#include <optional>

/** Whether this program may watch or change other programs' input. */
enum class KTEventFilterAuthorization { undetermined, denied, granted };

/** The case's name as log lines give it ("undetermined", "denied", "granted"). */
KTUIKIT_EXPORT QString ktEventFilterAuthorizationName(KTEventFilterAuthorization authorization);

/**
 * Input events of the whole desktop as a monitor or a filter hears them: key and button presses and releases
 * with the key's virtual key code, the keyboard modifiers held and, for keys, the characters they type.
 */
struct KTUIKIT_EXPORT KTMonitoredEvent
{
    enum class Type { KeyDown, KeyUp, MouseDown, MouseUp };

    Type type = Type::KeyDown;
    std::optional<quint16> virtualKeyCode;
    /** The mouse button (1 left, 2 middle, 3 right…), for button events. */
    int button = 0;
    platform::ModifierFlags modifierFlags = 0;
    QString characters;

    bool operator==(const KTMonitoredEvent &) const = default;
};

class KTEventFilter;

class KTUIKIT_EXPORT KTEventFilterDelegate
{
public:
    virtual ~KTEventFilterDelegate();
    /** The event to pass on instead of \a event, or none to drop it. */
    virtual std::optional<KTMonitoredEvent> eventFilter(KTEventFilter &filter, const KTMonitoredEvent &event) = 0;
};

/**
 * A filter that replaces or drops other programs' input. It cannot exist on Linux: X11 cannot intercept and
 * change another client's input (a grab takes input away, it does not filter it) and Wayland forbids it. So
 * make() always fails, logging "KTEVENTTAP: Failed to create an event tap. Authorization: denied".
 */
class KTUIKIT_EXPORT KTEventFilter
{
public:
    [[nodiscard]] static std::unique_ptr<KTEventFilter> make(quint64 eventMask, KTEventFilterDelegate *delegate);
    /** Always denied. */
    static KTEventFilterAuthorization authorization();

private:
    KTEventFilter() = default;
};

/**
 * What a key event types: empty when Command or Control is held; else the translation of its key, with its
 * Shift, on the current layout (nothing pending from a dead key); empty when the key types nothing or the event
 * names no key.
 */
KTUIKIT_EXPORT QString ktEventString(const platform::KeyEvent &event);
