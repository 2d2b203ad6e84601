#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTFoundation/HTTP/KTNetworkLogging.h>
#include <KTUIKit/NetworkLog/KTNetworkLogConsoleView.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Responders/ActionHandlers.h>
#include <Platform/UI/Windows/WindowController.h>

#include <QPointer>
#include <QStringList>
#include <QTextCharFormat>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/**
 * The network log: one shared window that shows every HTTP exchange the networking layer reports as plain
 * text, a block when a request is sent and a block when its reply is received. Each event is stripped of
 * credentials the moment it arrives; while the window is hidden the stripped events wait in a queue, written
 * out in arrival order when the window shows. The user can clear the console and save it as a UTF-8 text file.
 *
 * The window comes from the kit's layout "KTNetworkLogWindowController" (the console and its Clear, Save… and
 * Scroll to End buttons); its frame is kept under "KTNetworkLogWindow". The controller observes the network
 * from the moment it is made, whether or not its window was ever built. The actions "clearConsole:",
 * "saveToFile:" and "scrollToEndOfDocument:" are reachable through the responder chain. Main thread only.
 *
 * The operations are virtual so a subclass can change any step; the redaction steps apply the HTTP layer's
 * rules (KTNetworkLogRedaction.h).
 */
class KTUIKIT_EXPORT KTNetworkLogWindowController : public platform::WindowController, public platform::ActionHandlers
{
    Q_OBJECT
    /** Always true: the window's buttons are enabled through it. */
    Q_PROPERTY(bool buttonsEnabled READ buttonsEnabled CONSTANT)
public:
    using SensitiveStringsProvider = std::function<QStringList()>;

    /** The console's text is cut back to TrimmedConsoleLength UTF-16 units once an append takes it past this. */
    static constexpr qsizetype MaximumConsoleLength = 20 * 1024 * 1024;
    static constexpr qsizetype TrimmedConsoleLength = 19 * 1024 * 1024;

    /** The one controller of the process, made on first use and kept until the process ends. */
    static KTNetworkLogWindowController *shared();

    /** A controller that observes the network from now on (tests make their own; the process uses shared()). */
    explicit KTNetworkLogWindowController(QObject *parent = nullptr);
    ~KTNetworkLogWindowController() override;

    /** "Network Log", "Save Network Log" and "<application name> Network Log.txt", from the kit's strings. */
    virtual QString defaultWindowTitle() const;
    virtual QString defaultSavePanelTitle() const;
    virtual QString defaultSaveFileName() const;

    /** The console, connected by the layout (null before the window is built). */
    KTNetworkLogConsoleView *consoleTextView() const { return m_consoleTextView; }
    void setConsoleTextView(KTNetworkLogConsoleView *console) { m_consoleTextView = console; }
    /** The console's text as saving writes it: its lines joined with line feeds, every other character kept. */
    QString consoleString() const;
    /** The redacted events waiting for the window to show, oldest first. */
    QList<std::shared_ptr<KTNetworkLoggingEvent>> pendingNetworkLogEvents() const;
    /** How many waiting events were dropped, the oldest first, to keep the queue within the console's size. */
    quint64 droppedPendingEventsCount() const { return m_droppedPendingEvents; }
    /** True while the queue is written out. */
    bool processingPendingEvents() const { return m_processingPendingEvents; }
    /** Events written to the console since it was made or last cleared. */
    quint64 loggedMessagesCount() const { return m_loggedMessagesCount; }
    bool buttonsEnabled() const { return true; }

    /** Strings to hide in request (response) content; unset, the secrets the networking layer holds now. */
    SensitiveStringsProvider requestSensitiveStringsProvider() const { return m_requestSensitiveStringsProvider; }
    void setRequestSensitiveStringsProvider(SensitiveStringsProvider provider) { m_requestSensitiveStringsProvider = std::move(provider); }
    SensitiveStringsProvider responseSensitiveStringsProvider() const { return m_responseSensitiveStringsProvider; }
    void setResponseSensitiveStringsProvider(SensitiveStringsProvider provider) { m_responseSensitiveStringsProvider = std::move(provider); }

    /**
     * Registers the kit's layout "KTNetworkLogWindowController" (done by the first controller; safe to call again).
     * Building the window without it stops the program: the layout is part of the kit.
     */
    static void registerLayout();

    /** Shows the window, writes out the queue and scrolls to the end. */
    void showWindow(QObject *sender = nullptr);

    /** Actions of the window's buttons (also reachable by name through the responder chain). */
    virtual void clearConsole(QObject *sender = nullptr);
    /** Asks for a file in a sheet on the log window and writes the console's text there; failures show "Save Failed". */
    virtual void saveToFile(QObject *sender = nullptr);
    virtual void scrollToEndOfDocument(QObject *sender = nullptr);

    /** Takes one event: redacts it at once, then shows it when the window is visible, else queues it. */
    virtual void recordNetworkLoggingEvent(const std::shared_ptr<KTNetworkLoggingEvent> &event);
    /** Writes out the queue in arrival order, then trims the console once. */
    virtual void recordPendingNetworkLogEvents();

    /** The text block of a request and of a reply event. */
    virtual QString stringForRecordingNetworkLoggingRequestEvent(const KTNetworkLoggingEvent &event) const;
    virtual QString stringForRecordingNetworkLoggingResponseEvent(const KTNetworkLoggingEvent &event) const;

    // Redaction: each event once, its two URL diagnostics and its content.
    virtual void ensureRequestContentIsRedacted(KTNetworkLoggingEvent &event);
    virtual void ensureResponseContentIsRedacted(KTNetworkLoggingEvent &event);
    /** Redacts the request and endpoint URL diagnostics of \a event, hiding \a sensitiveStrings in them too. */
    virtual void redactDiagnostics(KTNetworkLoggingEvent &event, const QStringList &sensitiveStrings);
    /** The redacted form of one diagnostic value: only the two URL diagnostics change. */
    virtual QString redactDiagnosticValue(const QString &value, KTNetworkLoggingDiagnosticName identifier, const QStringList &sensitiveStrings) const;
    virtual QString requestTextStringWithRedactedContent(const KTNetworkLoggingEvent &event, const QStringList &sensitiveStrings) const;
    virtual QString responseTextStringWithRedactedContent(const KTNetworkLoggingEvent &event, const QStringList &sensitiveStrings) const;
    virtual QStringList stringsToRedactFromRequestContent() const;
    virtual QStringList stringsToRedactFromResponseContent() const;

protected:
    void loadWindow() override;
    void windowDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    virtual void configureConsoleTextView();
    virtual void startObservingNetworkNotifications();
    /** Appends one block (trimmed of surrounding white space) on the next band, and follows the end when at the bottom. */
    virtual void appendEventConsoleText(const QString &text);
    /** The console text's format: the fixed-pitch font at 12 points in the text colour. */
    virtual QTextCharFormat attributesForConsoleText() const;
    /** The format of the line feeds around an event: the fixed-pitch font at 16 points. */
    virtual QTextCharFormat eventSeparatorAttributes() const;
    virtual void trimConsoleTextIfNeeded();

private:
    struct PendingEvent
    {
        std::shared_ptr<KTNetworkLoggingEvent> event;
        qsizetype length = 0;
    };

    void recordLoggingEvent(const platform::Notification &notification, KTNetworkLoggingEventPhase phase);
    bool isWindowVisible() const;
    /** The block of \a event as the console shows it, or nothing for a phase it does not show. */
    std::optional<QString> consoleStringForEvent(const KTNetworkLoggingEvent &event) const;
    void enqueue(const std::shared_ptr<KTNetworkLoggingEvent> &event);
    void appendConsoleBlock(const QString &text, int band);
    void writeFile(const QString &path);

    QPointer<KTNetworkLogConsoleView> m_consoleTextView;
    std::deque<PendingEvent> m_pendingEvents;
    qsizetype m_pendingLength = 0;
    quint64 m_droppedPendingEvents = 0;
    bool m_processingPendingEvents = false;
    quint64 m_loggedMessagesCount = 0;
    SensitiveStringsProvider m_requestSensitiveStringsProvider;
    SensitiveStringsProvider m_responseSensitiveStringsProvider;
    std::vector<platform::ObserverToken> m_notificationObservers;
};
