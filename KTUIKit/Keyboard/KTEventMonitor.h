#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Keyboard/KTEventTap.h>

#include <memory>

namespace platform
{
class InputMonitor;
}

class KTEventMonitor;

class KTUIKIT_EXPORT KTEventMonitorDelegate
{
public:
    virtual ~KTEventMonitorDelegate();
    virtual void eventMonitorDidReceive(KTEventMonitor &monitor, const KTMonitoredEvent &event) = 0;
};

/**
 * Hears the desktop's key and button events without changing them (a listen-only tap). Only X11 allows one:
 * under Wayland and without a display make() fails, logging "KTEVENTTAP: Failed to create an event tap.
 * Authorization: " and the authorization's name. Events arrive on the main thread with the key's virtual key
 * code, the modifiers the server holds and, for keys, what the key types on the current layout. The delegate
 * is not owned and must outlive the monitor. Main thread only.
 */
class KTUIKIT_EXPORT KTEventMonitor
{
public:
    /** Event-type bits of \a eventMask: key down 1 << 10, key up 1 << 11, buttons down 1 << 1, 3 and 25, up 1 << 2, 4 and 26. */
    [[nodiscard]] static std::unique_ptr<KTEventMonitor> make(quint64 eventMask, KTEventMonitorDelegate *delegate);
    ~KTEventMonitor();

    /** Granted under X11, denied under Wayland, undetermined without a display. */
    static KTEventFilterAuthorization authorization();
    static KTEventFilterAuthorization authorizationForPlatform(const QString &platformName);
    /** Whether monitoring is granted: Linux asks the user nothing. */
    static bool requestAuthorization();

    KTEventMonitorDelegate *delegate() const { return m_delegate; }

private:
    KTEventMonitor(quint64 eventMask, KTEventMonitorDelegate *delegate);

    quint64 m_eventMask;
    KTEventMonitorDelegate *m_delegate;
    std::unique_ptr<platform::InputMonitor> m_input;
};
