#include <Platform/UI/Events/EventMonitor.h>

#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <map>

namespace platform
{
namespace
{

class KeyDownFilter final : public QObject
{
public:
    std::map<EventMonitorToken, KeyDownMonitor> monitors;
    EventMonitorToken nextToken = 1;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || monitors.empty())
            return QObject::eventFilter(watched, event);
        auto &key = static_cast<QKeyEvent &>(*event);
        // A press that a widget leaves unaccepted goes on to its parent through the filters again: the
        // monitors see it only the first time. (The same address alone could be a new press made where the
        // last one was.)
        const bool propagating = event == m_lastEvent && key.timestamp() == m_lastTimestamp && m_lastReceiver && isAncestor(watched, m_lastReceiver);
        m_lastEvent = event;
        m_lastTimestamp = key.timestamp();
        m_lastReceiver = watched;
        if (propagating)
            return QObject::eventFilter(watched, event);
        // Copied, so that a monitor may add or remove monitors while it runs.
        const auto current = monitors;
        for (const auto &[token, monitor] : current) {
            if (!monitors.contains(token))
                continue;
            if (!monitor(key)) {
                key.accept(); // swallowed: no parent sees it either
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isAncestor(const QObject *candidate, const QObject *object)
    {
        for (const QObject *parent = object->parent(); parent; parent = parent->parent())
            if (parent == candidate)
                return true;
        return false;
    }

    const QEvent *m_lastEvent = nullptr;
    quint64 m_lastTimestamp = 0;
    QPointer<QObject> m_lastReceiver;
};

KeyDownFilter *filter()
{
    static QPointer<KeyDownFilter> instance;
    if (!instance && QCoreApplication::instance()) {
        instance = new KeyDownFilter;
        instance->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(instance);
    }
    return instance;
}

} // namespace

EventMonitorToken addLocalKeyDownMonitor(KeyDownMonitor monitor)
{
    checkMainThread("addLocalKeyDownMonitor");
    KeyDownFilter *keys = filter();
    if (!keys || !monitor)
        return 0;
    const EventMonitorToken token = keys->nextToken++;
    keys->monitors.emplace(token, std::move(monitor));
    return token;
}

void removeEventMonitor(EventMonitorToken token)
{
    checkMainThread("removeEventMonitor");
    if (KeyDownFilter *keys = filter())
        keys->monitors.erase(token);
}

} // namespace platform
