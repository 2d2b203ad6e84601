#include <Platform/UI/Events/EventMonitor.h>
#include <Platform/UI/Events/EventMonitor_p.h>

#include <Platform/UI/Application/ApplicationEventFilter_p.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QKeyEvent>

#include <map>

namespace platform
{
namespace
{

struct KeyMonitor
{
    KeyEventMonitor handler;
    bool seesReleases = false;
};

// What tells one key event from another: the application meets a press several times (as its shortcut override,
// then as the press, each first at the window and then at the focus widget and its parents), always with these.
struct KeySignature
{
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    quint32 nativeScanCode = 0;
    quint32 nativeVirtualKey = 0;
    QString text;
    bool autoRepeat = false;
    quint64 timestamp = 0;

    bool operator==(const KeySignature &) const = default;

    static KeySignature of(const QKeyEvent &event)
    {
        return {event.key(), event.modifiers(), event.nativeScanCode(), event.nativeVirtualKey(), event.text(), event.isAutoRepeat(), event.timestamp()};
    }
};

enum class Phase { None, Override, Press, Release };

struct KeyMonitors
{
    std::map<EventMonitorToken, KeyMonitor> monitors;
    EventMonitorToken nextToken = 1;
    // The key event the monitors decided on last, and how far the application has carried it.
    KeySignature lastSignature;
    Phase lastPhase = Phase::None;
    bool lastSwallowed = false;
    // While the monitors run, the key events they send themselves go by unasked.
    bool running = false;
};

KeyMonitors &keyMonitors()
{
    static KeyMonitors instance;
    return instance;
}

// Asks the monitors about a press (or a release, for those that see releases) in installation order.
bool swallowedByMonitors(QKeyEvent &event)
{
    KeyMonitors &state = keyMonitors();
    const bool release = event.type() == QEvent::KeyRelease;
    // Copied, so that a monitor may add or remove monitors while it runs.
    const auto current = state.monitors;
    state.running = true;
    bool swallowed = false;
    for (const auto &[token, monitor] : current) {
        if (!state.monitors.contains(token) || (release && !monitor.seesReleases))
            continue;
        if (!monitor.handler(event)) {
            swallowed = true;
            break;
        }
    }
    state.running = false;
    return swallowed;
}

EventMonitorToken addMonitor(KeyEventMonitor handler, bool seesReleases)
{
    if (!handler)
        return 0;
    detail::ensureApplicationEventFilter();
    KeyMonitors &state = keyMonitors();
    const EventMonitorToken token = state.nextToken++;
    state.monitors.emplace(token, KeyMonitor {std::move(handler), seesReleases});
    return token;
}

} // namespace

namespace detail
{

bool runKeyMonitors(QObject *, QKeyEvent &event)
{
    KeyMonitors &state = keyMonitors();
    // Without monitors there is nothing to ask, unless the last key was swallowed: a monitor may have removed
    // itself while swallowing it, and the rest of that key's way must stay swallowed.
    if (state.running || (state.monitors.empty() && !state.lastSwallowed))
        return false;
    const KeySignature signature = KeySignature::of(event);
    const bool sameKey = signature == state.lastSignature;
    bool swallowed = false;
    switch (event.type()) {
    case QEvent::ShortcutOverride:
        if (sameKey && state.lastPhase == Phase::Override) {
            swallowed = state.lastSwallowed;
            break;
        }
        {
            // The first sight of a press: the monitors decide now, before a shortcut could take the press away.
            // The modifiers as delivered: QKeyEvent::modifiers() toggles a modifier key's own, which the new event would toggle back.
            QKeyEvent press(QEvent::KeyPress, event.key(), event.QInputEvent::modifiers(), event.nativeScanCode(), event.nativeVirtualKey(),
                event.nativeModifiers(), event.text(), event.isAutoRepeat(), event.count());
            press.setTimestamp(event.timestamp());
            swallowed = swallowedByMonitors(press);
        }
        state.lastSignature = signature;
        state.lastPhase = Phase::Override;
        state.lastSwallowed = swallowed;
        break;
    case QEvent::KeyPress:
        if (sameKey && (state.lastPhase == Phase::Override || state.lastPhase == Phase::Press)) {
            swallowed = state.lastSwallowed;
        } else {
            // A press that came without its override (the shortcut map was inside a sequence).
            swallowed = swallowedByMonitors(event);
            state.lastSignature = signature;
            state.lastSwallowed = swallowed;
        }
        state.lastPhase = Phase::Press;
        break;
    case QEvent::KeyRelease:
        if (sameKey && state.lastPhase == Phase::Release) {
            swallowed = state.lastSwallowed;
            break;
        }
        swallowed = swallowedByMonitors(event);
        state.lastSignature = signature;
        state.lastPhase = Phase::Release;
        state.lastSwallowed = swallowed;
        break;
    default:
        return false;
    }
    if (swallowed)
        event.accept(); // no parent sees it, and an accepted override lets no shortcut fire
    return swallowed;
}

} // namespace detail

EventMonitorToken addLocalKeyDownMonitor(KeyDownMonitor monitor)
{
    checkMainThread("addLocalKeyDownMonitor");
    return addMonitor(std::move(monitor), false);
}

EventMonitorToken addLocalKeyEventMonitor(KeyEventMonitor monitor)
{
    checkMainThread("addLocalKeyEventMonitor");
    return addMonitor(std::move(monitor), true);
}

void removeEventMonitor(EventMonitorToken token)
{
    checkMainThread("removeEventMonitor");
    keyMonitors().monitors.erase(token);
}

} // namespace platform
