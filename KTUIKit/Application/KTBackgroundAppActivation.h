#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

#include <QWidget>

/**
 * Keeps a background application forward only while it shows something (an alert, a titled window, a modal
 * panel): it counts the reasons the application has to be active, activates it for each new one and hands the
 * focus back when the last one goes. Reasons come from four notifications any part of the program may post,
 * from the application's own windows appearing and disappearing, and from direct calls.
 *
 * The platform is reached only through the Environment. Main thread only.
 */
class KTUIKIT_EXPORT KTBackgroundAppActivation : public QObject
{
    Q_OBJECT
public:
    /** What the activation object asks of and does to the desktop. */
    struct Environment
    {
        std::function<bool()> isFrontmost;
        std::function<void()> activate;
        std::function<void()> hide;
        std::function<bool()> isSecureEventInputEnabled;

        /**
         * The desktop: frontmost is the application being active; activating raises and activates its topmost
         * visible window (a Wayland compositor may only mark it as wanting attention); hiding lowers its visible
         * windows so the window manager passes the focus on (Linux cannot hide a whole application, and a
         * hidden window could not be got back without a dock); no program can tell whether another holds the
         * keyboard securely, so that answer is always false.
         */
        static Environment live();
    };

    static QString KTApplicationShouldActivateTransiently();
    static QString KTApplicationShouldDeactivateTransiently();
    static QString KTApplicationShouldActivatePersistently();
    static QString KTApplicationShouldDeactivatePersistently();

    /** The process's one object, made with the live environment on first use. */
    static KTBackgroundAppActivation &shared();
    explicit KTBackgroundAppActivation(Environment environment, QObject *parent = nullptr);
    ~KTBackgroundAppActivation() override;

    /** Starts observing the notifications, the windows and the application's activation; a second call does nothing. */
    void start();
    bool isStarted() const { return m_isStarted; }

    void activateTransiently();
    void deactivateTransiently();
    void activatePersistently();
    void deactivatePersistently();
    /** Ends a persistent activation: the user went to another application. */
    void userDidActivateAnotherApp();

    void windowDidAppear(QWidget *window);
    void windowWillClose(QWidget *window);
    /** Tool tips, pop-ups, frameless windows and windows kept at or above the main-menu level; never the kit's alert. */
    bool isIgnoredWindow(const QWidget *window) const;
    /** Compares the visible top-level windows with those of the last pass and reports the changes. */
    void updateWindows();

    /** Writing these changes the bookkeeping only; nothing is activated or hidden. */
    bool isActivatedPersistently() const { return m_isActivatedPersistently; }
    void setActivatedPersistently(bool activated) { m_isActivatedPersistently = activated; }
    QWidget *persistentlyActiveWindow() const { return m_persistentlyActiveWindow; }
    void setPersistentlyActiveWindow(QWidget *window) { m_persistentlyActiveWindow = window; }
    qint64 activatedTransientlyCount() const { return m_activatedTransientlyCount; }
    void setActivatedTransientlyCount(qint64 count) { m_activatedTransientlyCount = count; }
    /** The windows visible at the last pass, in the order they were first seen (ignored ones too). */
    QList<QWidget *> previouslyVisibleWindows() const;

    /** Subtracts one reason and hands back when none is left and no persistent activation is in force. */
    void releaseModalReason();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /** A window of the last pass: a destroyed one still has its identity and how the rules judged it. */
    struct SeenWindow
    {
        QWidget *identity = nullptr;
        QPointer<QWidget> window;
        bool ignored = false;
    };
    void handBack();
    void scheduleUpdate();
    void windowClosed(QWidget *identity, bool ignored);

    Environment m_environment;
    bool m_isActivatedPersistently = false;
    QPointer<QWidget> m_persistentlyActiveWindow;
    QList<SeenWindow> m_previouslyVisibleWindows;
    qint64 m_activatedTransientlyCount = 0;
    bool m_isStarted = false;
    bool m_updateScheduled = false;
    std::vector<platform::ObserverToken> m_observers;
};
