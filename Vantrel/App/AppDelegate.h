#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <KTUIKit/Application/KTApplicationDelegate.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Responders/ActionResponder.h>
#include <VantrelUI/Window/PuzzleWindowServices.h>

#include <KTFoundation/Dates/KTCalendarDate.h>

#include <QList>

#include <memory>

class ApplicationCloudSync;
class PuzzleSourceUI;
class QAction;
class QMenu;
class SoftwareUpdater;
class VTCloudCoordinator;
class WelcomeWindowController;

/**
 * Vantrel's application delegate: the launch hooks, the no-documents choice, the Sources menu, the
 * application's own menu commands (Open as New, Close, Quit) and the puzzle window's routing after a solve.
 * Main thread only.
 */
class VANTRELAPP_EXPORT AppDelegate : public KTApplicationDelegate, public PuzzleApplicationRouting, public platform::UserInterfaceValidations
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *shared();

    void applicationWillFinishLaunching() override;
    /**
     * The kit makes the about box while the launch finishes, so that it opens at once later. Its credits are a
     * web page, and the first web view starts the web engine, which holds the main thread for a fifth of a
     * second or more: asked for by the launch, it is made on the turn after the first window has painted.
     * Asked for otherwise (the menu, even before that paint), it is made at once.
     */
    void createAboutBox() override;
    void applicationDidFinishLaunching() override;

    /**
     * With no document open after launching: the auto-open choice ("PuzzleAutoOpenBehavior"), once; a launch
     * that asked for files or addresses presents nothing, and nothing is presented again once the user
     * cancelled a welcome window. A launch never ends with no window: the "None" choice shows the welcome
     * window here too.
     */
    void presentUIForNoDocumentsRestored(bool launchOpenedSomething);
    bool didPresentNoDocumentsUI() const { return m_didPresentNoDocumentsUI; }

    /**
     * Rebuilds \a menu (the Sources menu) from the enabled sources of the application's aggregator, its items
     * sending to the application's puzzle-opening actions. Done at did-finish-launching and again whenever
     * kUserPuzzleSourceListChangedNote is posted; nothing without a VantrelApp that has its aggregator.
     */
    void updateSourcesMenu(QMenu *menu);
    void userPuzzleSourceListChanged();

    /** PuzzleApplicationRouting: the source's next unfinished puzzle, through the application's puzzle-opening actions. */
    void openNextPuzzleForSourceWithUniqueIdentifier(const QString &identifier) override;
    /** The auto-open choice: the welcome window, the open panel or nothing. */
    void presentUIForUntitledDocument() override;

    /**
     * Runs the welcome window application-modally with the enabled sources and the library (Open as New
     * instead when no source is enabled); a cancelled one silences the no-documents choice for good. A puzzle
     * that could not be opened from it brings it back once its alert is answered; a puzzle window that opens
     * meanwhile by other ways ends it and comes to the front.
     */
    void showWelcomeWindow();
    /** The settings' sources tab in front, with its sheet for adding a web source. */
    void showAddPuzzleSourceSheet();
    bool userCancelledWelcomeWindow() const { return m_userCancelledWelcomeWindow; }
    void setUserCancelledWelcomeWindow(bool cancelled) { m_userCancelledWelcomeWindow = cancelled; }
    /** The controller of the most recent welcome window (kept after it closes). */
    WelcomeWindowController *welcomeWindowController() const { return m_welcomeWindowController.get(); }

    enum class TerminateReply {
        TerminateCancel,
        TerminateNow,
        /** The answer follows through replyToApplicationShouldTerminate(). */
        TerminateLater,
    };
    /**
     * Whether the application may quit: later while cloud sync uploads the last solving steps (at most
     * ApplicationCloudSync::quitUploadTimeout seconds), else now.
     */
    virtual TerminateReply applicationShouldTerminate();
    /** The answer to a "later": quits when \a shouldTerminate. */
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    /** Runs the quit order: quits when applicationShouldTerminate() says so, now or once its answer follows. */
    void terminate();
    bool isTerminationPending() const { return m_terminationPending; }
    /**
     * The desktop session is ending: runs the quit order as the Quit command does and, when its answer comes
     * later, waits for it here (user input held back). Answers whether the application is quitting; the
     * process leaves its event loop once the caller returns.
     */
    bool sessionWillEnd();

    /** @name Cloud sync, software update, network log
     * @{ */
    ApplicationCloudSync *cloudSync() const { return m_cloudSync; }
    std::shared_ptr<VTCloudCoordinator> cloudCoordinator() const;
    /** Registers the update feed's address (when the build has one) and makes and starts the updater. */
    void initializeSoftwareUpdater() override;
    SoftwareUpdater *softwareUpdater() const { return m_softwareUpdater.get(); }
    void checkForUpdate(QObject *sender = nullptr);
    /** Opens the "what's new" page in the browser on a later turn; nothing when the build has none. */
    void showVersionHistory();
    void showNetworkLog(QObject *sender = nullptr);
    /** Shows the Network Log item while Alt alone is held or a screen reader is active. */
    static void updateNetworkLogItemVisibility(QAction *item, Qt::KeyboardModifiers modifiers);
    /** The kit's records, then the crash reporter's, then the software updater's. */
    QList<std::shared_ptr<KTAcknowledgement>> acknowledgements() const override;
    /** @} */

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateUserInterfaceItem(const platform::UserInterfaceItem &item) override;

Q_SIGNALS:
    /** After each answer to a quit that had to wait. */
    void terminationReplied(bool shouldTerminate);

protected:
    /** Shows the open panel for the no-documents choice (tests replace it). */
    virtual void runOpenPanel();
    /** Shows the welcome window centred and runs it modally (tests replace it). */
    virtual void runWelcomeWindow(WelcomeWindowController &controller);
    /** The sources the welcome window shows: the enabled ones. */
    virtual QList<std::shared_ptr<PuzzleSourceUI>> userEnabledPuzzleSources();
    /** The welcome window's open request: the library's puzzle of the source and day (sets whether it failed). */
    virtual void openWelcomePuzzle(const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date);

private:
    void installNetworkLogMenuItem();
    void updateUpdateMenuItem();

    bool m_didPresentNoDocumentsUI = false;
    bool m_launchDefersAboutBox = false;
    ApplicationCloudSync *m_cloudSync = nullptr;
    std::unique_ptr<SoftwareUpdater> m_softwareUpdater;
    bool m_terminationPending = false;
    bool m_terminationApproved = false;
    bool m_userCancelledWelcomeWindow = false;
    /** Set by openWelcomePuzzle() when the chosen puzzle could not be opened. */
    bool m_welcomeOpenFailed = false;
    std::unique_ptr<WelcomeWindowController> m_welcomeWindowController;
    platform::ObserverToken m_sourceListObserver;
};
