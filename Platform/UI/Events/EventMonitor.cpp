#include <Platform/UI/Events/EventMonitor.h>
#include <Platform/UI/Events/EventMonitor_p.h>

#include <Platform/UI/Application/ApplicationEventFilter_p.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QKeyEvent>
#include <QPointer>

#include <map>

namespace platform
{
namespace
{

struct KeyDownMonitors
{
    std::map<EventMonitorToken, KeyDownMonitor> monitors;
    EventMonitorToken nextToken = 1;
    // The press seen last, to tell its propagation to parent widgets from a new press.
    const QEvent *lastEvent = nullptr;
    quint64 lastTimestamp = 0;
    QPointer<QObject> lastReceiver;
};

KeyDownMonitors &keyDownMonitors()
{
    static KeyDownMonitors instance;
    return instance;
}

bool isAncestor(const QObject *candidate, const QObject *object)
{
    for (const QObject *parent = object->parent(); parent; parent = parent->parent())
        if (parent == candidate)
            return true;
    return false;
}

} // namespace

namespace detail
{

bool runKeyDownMonitors(QObject *watched, QKeyEvent &event)
{
    KeyDownMonitors &state = keyDownMonitors();
    if (state.monitors.empty())
        return false;
    // A press that a widget leaves unaccepted goes on to its parent through the filters again: the monitors
    // see it only the first time. (The same address alone could be a new press made where the last one was.)
    const bool propagating
        = &event == state.lastEvent && event.timestamp() == state.lastTimestamp && state.lastReceiver && isAncestor(watched, state.lastReceiver);
    state.lastEvent = &event;
    state.lastTimestamp = event.timestamp();
    state.lastReceiver = watched;
    if (propagating)
        return false;
    // Copied, so that a monitor may add or remove monitors while it runs.
    const auto current = state.monitors;
    for (const auto &[token, monitor] : current) {
        if (!state.monitors.contains(token))
            continue;
        if (!monitor(event)) {
            event.accept(); // swallowed: no parent sees it either
            return true;
        }
    }
    return false;
}

} // namespace detail

EventMonitorToken addLocalKeyDownMonitor(KeyDownMonitor monitor)
{
    checkMainThread("addLocalKeyDownMonitor");
    if (!monitor)
        return 0;
    detail::ensureApplicationEventFilter();
    KeyDownMonitors &state = keyDownMonitors();
    const EventMonitorToken token = state.nextToken++;
    state.monitors.emplace(token, std::move(monitor));
    return token;
}

void removeEventMonitor(EventMonitorToken token)
{
    checkMainThread("removeEventMonitor");
    keyDownMonitors().monitors.erase(token);
}

} // namespace platform
