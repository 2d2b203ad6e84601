#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Application/KTExceptionFiltering.h>
#include <KTUIKit/Application/KTUserInterfaceApplication.h>
#include <Platform/Core/Dates/Date.h>

#include <QPointer>

/**
 * The kit's application class with exception filtering, the console log, idle-time tracking, the sender of
 * the action being dispatched, target-action overrides for documents and windows and suppression of attention
 * requests. One per process; main thread only.
 *
 * notify() is the exception filter: an exception that escapes an event handler is caught there, reported
 * (reportException()) and the event loop goes on.
 */
class KTUIKIT_EXPORT KTApplication : public KTUserInterfaceApplication
{
    Q_OBJECT

public:
    /** Posted by the background activation with a window as sender; nothing observes them. */
    static QString KTScriptingAppWindowWasDisplayedNotification();
    static QString KTScriptingAppWindowWillCloseNotification();

    enum class AttentionRequestType { Critical, Informational };

    KTApplication(int &argc, char **argv);
    ~KTApplication() override;

    /** The application object, or null when it is no KTApplication. */
    static KTApplication *ktSharedApplication();

    bool suppressUserAttentionRequests() const { return m_suppressUserAttentionRequests; }
    void setSuppressUserAttentionRequests(bool suppress) { m_suppressUserAttentionRequests = suppress; }
    /** A plain flag; the application's windows set it. */
    bool isInFullScreenMode() const { return m_inFullScreenMode; }
    void setInFullScreenMode(bool inFullScreenMode) { m_inFullScreenMode = inFullScreenMode; }
    /** Whether the application's documents may go full screen; no in the kit. */
    virtual bool supportsFullScreenMode() const;

    /** True only while an input or application-defined event is being dispatched. */
    bool isDispatchingMostRecentEvent() const { return m_dispatchDepth > 0; }
    /** The sender of the action sendAction() is dispatching, or null. */
    QObject *senderOfCurrentAction() const { return m_senderOfCurrentAction; }
    QString pathForConsoleLoggingToAppSupportFolder() const { return m_consoleLogPath; }
    platform::Date lastEventDate() const { return m_lastEventDate; }

    /**
     * Asks for the user's attention (QApplication::alert on the active or main window) and answers a request
     * identifier; 0 without asking while attention requests are suppressed.
     */
    int requestUserAttention(AttentionRequestType type);
    /**
     * Cancels a request (nothing for 0). Best effort: the desktop stops the request when the window is
     * activated, and Qt offers no way to withdraw it earlier.
     */
    void cancelUserAttentionRequest(int identifier);

    /** Seconds since the last input or application-defined event; 0 while one is being dispatched. */
    double idleTime() const;
    void resetIdleTimeCounter();

    /** Codes of ktInstallApplicationPlugin(). */
    enum PlugInInstallation { PlugInInstalled = 0, PlugInReplacementDeclined = 1, PlugInInstallationFailed = 2 };
    /**
     * Installs the plug-in at \a path into the user's plug-ins folder, asking before it replaces one of the
     * same name, loads it at once and tells the person the outcome. Answers one of PlugInInstallation.
     */
    int ktInstallApplicationPlugin(const QString &path);

    /** Creates "Logs" in the application support folder, trims "Console.log" there and sends standard error to it. */
    void enableConsoleLoggingToAppSupportFolder();

    virtual bool ktShouldIgnoreException(const KTExceptionInfo &exception) const;
    /** Logs the exception ("Ignoring uncaught exception: …" or "Reporting exception: …"). */
    virtual void reportException(const KTExceptionInfo &exception);

    /** The object that would receive \a action after the key window's document or window had its say. */
    QObject *targetForAction(const QString &action, QObject *target = nullptr, QObject *sender = nullptr);
    /** Sends \a action as the responder chain does, with senderOfCurrentAction() set while it runs. */
    bool sendAction(const QString &action, QObject *target = nullptr, QObject *sender = nullptr);

    /**
     * Finishes launching before the event loop starts: the delegate's will-finish-launching, the plug-ins, then
     * its did-finish-launching. The program's main calls it once, after creating the delegate.
     */
    virtual void finishLaunching();

    /** Runs \a window application-modally and answers the modal session's code; subclasses change how it is shown. */
    virtual int runModalForWindow(QWidget *window);
    /**
     * The kit's one way to run a window application-modally: through the application's runModalForWindow() when
     * the application is a KTApplication, else as a plain modal session.
     */
    static int runModal(QWidget *window);

    bool notify(QObject *receiver, QEvent *event) override;

protected:
    /** Asks the desktop for attention; answers the request's identifier. Tests replace it. */
    virtual int platformRequestUserAttention(AttentionRequestType type);
    virtual void platformCancelUserAttentionRequest(int identifier);

private:
    bool m_suppressUserAttentionRequests = false;
    bool m_inFullScreenMode = false;
    int m_dispatchDepth = 0;
    QPointer<QObject> m_senderOfCurrentAction;
    QString m_consoleLogPath;
    platform::Date m_lastEventDate;
    int m_lastAttentionRequest = 0;
};
