#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Panels/KTNotificationView.h>

#include <QWidget>

#include <memory>
#include <optional>

namespace platform
{
class Timer;
}

/** Where a notification panel shows; the scripting codes are "tLft", "tCtr", "tRte", "cNtr", "bLft", "bCtr", "bRte". */
enum class KTNotificationPanelScreenPosition : int { topLeft = 0, topCenter = 1, topRight = 2, center = 3, bottomLeft = 4, bottomCenter = 5, bottomRight = 6 };

/** The position of a raw value 0 … 6, else none. */
KTUIKIT_EXPORT std::optional<KTNotificationPanelScreenPosition> ktNotificationPanelScreenPositionFromRawValue(int rawValue);

/**
 * A transient notice: a small frameless, translucent panel that stays on top without taking the focus,
 * showing the application's icon and a note. It dismisses itself after autodismissInterval() seconds (0 or
 * less: never), or on a click, a key or a close request, fading out over about 0.3 seconds. Both timers
 * follow platform::Clock. Main thread only.
 */
class KTUIKIT_EXPORT KTNotificationPanel : public QWidget
{
    Q_OBJECT

public:
    explicit KTNotificationPanel(const QString &noteText = {}, QWidget *parent = nullptr);
    ~KTNotificationPanel() override;

    QString noteText() const { return m_noteText; }
    void setNoteText(const QString &text) { m_noteText = text; }
    double autodismissInterval() const { return m_autodismissInterval; }
    void setAutodismissInterval(double seconds) { m_autodismissInterval = seconds; }
    KTNotificationPanelScreenPosition screenDisplayPosition() const { return m_screenDisplayPosition; }
    void setScreenDisplayPosition(KTNotificationPanelScreenPosition position) { m_screenDisplayPosition = position; }
    /** Sets the position whose scripting code is \a code; an unknown code changes nothing. */
    void setScreenDisplayPositionWithDescType(quint32 code);
    KTNotificationView *notificationView() const { return m_notificationView; }

    /** Sizes the panel for the note, places it, shows it and (re)starts the auto-dismissal. */
    void presentNotification(QObject *sender = nullptr);
    /** Starts the closing fade; nothing when one is running. */
    void startClosingFade();
    void performClose(QObject * /*sender*/ = nullptr) { startClosingFade(); }
    /** The "close" command: starts the closing fade. */
    void handleClose() { startClosingFade(); }
    /** Stops both timers. */
    void invalidateTimers();
    /** Stops the timers, hides the panel and wakes the event loop with an application-defined event. */
    void closePanel();

    bool isFading() const { return m_fadeoutTimer != nullptr; }
    bool isWaitingToDismiss() const { return m_autoDismissTimer != nullptr; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_noteText;
    double m_autodismissInterval = 2.0;
    KTNotificationPanelScreenPosition m_screenDisplayPosition = KTNotificationPanelScreenPosition::center;
    KTNotificationView *m_notificationView = nullptr;
    double m_alpha = 1.0;
    std::shared_ptr<platform::Timer> m_fadeoutTimer;
    std::shared_ptr<platform::Timer> m_autoDismissTimer;
};
