#include "KTEventMonitor.h"
#include "KTEventTap_p.h"

#include <KTUIKit/Keyboard/KTKeyTranslator.h>
#include <KTUIKit/Keyboard/KTKeyboardState.h>

#include <Platform/UI/Keyboard/InputMonitor.h>

#include <QGuiApplication>

namespace
{

constexpr quint64 bit(int type)
{
    return quint64(1) << type;
}

quint64 maskOf(platform::MonitoredInput::Type type)
{
    switch (type) {
    case platform::MonitoredInput::Type::KeyDown:
        return bit(10);
    case platform::MonitoredInput::Type::KeyUp:
        return bit(11);
    case platform::MonitoredInput::Type::ButtonDown:
        return bit(1) | bit(3) | bit(25);
    case platform::MonitoredInput::Type::ButtonUp:
        return bit(2) | bit(4) | bit(26);
    }
    return 0;
}

KTMonitoredEvent::Type eventType(platform::MonitoredInput::Type type)
{
    switch (type) {
    case platform::MonitoredInput::Type::KeyDown:
        return KTMonitoredEvent::Type::KeyDown;
    case platform::MonitoredInput::Type::KeyUp:
        return KTMonitoredEvent::Type::KeyUp;
    case platform::MonitoredInput::Type::ButtonDown:
        return KTMonitoredEvent::Type::MouseDown;
    case platform::MonitoredInput::Type::ButtonUp:
        return KTMonitoredEvent::Type::MouseUp;
    }
    return KTMonitoredEvent::Type::KeyDown;
}

} // namespace

KTEventMonitorDelegate::~KTEventMonitorDelegate() = default;

KTEventMonitor::KTEventMonitor(quint64 eventMask, KTEventMonitorDelegate *delegate)
    : m_eventMask(eventMask)
    , m_delegate(delegate)
{
}

KTEventMonitor::~KTEventMonitor() = default;

std::unique_ptr<KTEventMonitor> KTEventMonitor::make(quint64 eventMask, KTEventMonitorDelegate *delegate)
{
    std::unique_ptr<KTEventMonitor> monitor(new KTEventMonitor(eventMask, delegate));
    KTEventMonitor *self = monitor.get();
    monitor->m_input = platform::InputMonitor::make([self](const platform::MonitoredInput &input) {
        if (!(self->m_eventMask & maskOf(input.type)) || !self->m_delegate)
            return;
        KTMonitoredEvent event;
        event.type = eventType(input.type);
        event.virtualKeyCode = input.virtualKeyCode;
        event.button = input.button;
        event.modifierFlags = input.modifierFlags;
        if (input.virtualKeyCode) {
            if (const auto state = KTKeyTranslator::shared().currentKeyboardState())
                event.characters = state->translate(*input.virtualKeyCode, input.modifierFlags).value_or(QString());
        }
        self->m_delegate->eventMonitorDidReceive(*self, event);
    });
    if (!monitor->m_input) {
        ktLogEventTapFailure(authorization());
        return nullptr;
    }
    return monitor;
}

KTEventFilterAuthorization KTEventMonitor::authorization()
{
    return authorizationForPlatform(QGuiApplication::platformName());
}

KTEventFilterAuthorization KTEventMonitor::authorizationForPlatform(const QString &platformName)
{
    if (platformName == u"xcb")
        return KTEventFilterAuthorization::granted;
    if (platformName.startsWith(u"wayland"))
        return KTEventFilterAuthorization::denied;
    return KTEventFilterAuthorization::undetermined;
}

bool KTEventMonitor::requestAuthorization()
{
    return authorization() == KTEventFilterAuthorization::granted;
}
