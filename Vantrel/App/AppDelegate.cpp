#include "AppDelegate.h"

#include "AppSettings.h"
#include "ApplicationCloudSync.h"
#include "KTCrashReporter.h"
#include "NetworkLogPresenter.h"
#include "PackageSoftwareUpdater.h"
#include "PuzzleDocumentController.h"
#include "PuzzleOpeningActions.h"
#include "SoftwareUpdater.h"
#include "SourcesMenu.h"
#include "VantrelApp.h"
#include "VantrelMainMenu.h"

#include <KTFoundation/System/KTAcknowledgement.h>
#include <KTUIKit/Application/KTMainMenu.h>
#include <KTUIKit/Workspace/KTBrowserIntegration.h>
#include <Vantrel/App/VantrelStrings.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Vantrel/Preferences/PreferenceWindowController.h>
#include <Vantrel/Welcome/WelcomePanel.h>
#include <Vantrel/Welcome/WelcomePuzzleServices.h>
#include <Vantrel/Welcome/WelcomeWindowController.h>

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <VantrelUI/Sources/PuzzleAggregatorLegacy.h>
#include <VantrelUI/Window/PuzzleWindowController.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <VantrelUI/Completion/CompletionWindowController.h>
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Replay/ReplayTemporaryFiles.h>
#include <VantrelUI/Replay/SolvingReplayWindowController.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelFoundation/Downloading/PuzzleDownloader.h>

#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Events/KeyboardModifiers.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Responders/UserInterfaceItem.h>
#include <Platform/UI/Windows/Window.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif
#include <QTimer>
#include <QWidget>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
const QString OpenAsNewAction = u"openAsNew:"_s;
const QString PerformCloseAction = u"performClose:"_s;
const QString PerformMiniaturizeAction = u"performMiniaturize:"_s;
const QString TerminateAction = u"terminate:"_s;
const QString CheckForUpdateAction = u"checkForUpdate:"_s;
const QString ShowNetworkLogAction = u"showNetworkLog:"_s;

/** Runs every quit of the application (the Quit command, the last window closing) through the delegate's quit order. */
class QuitOrderFilter : public QObject
{
public:
    QuitOrderFilter(AppDelegate *delegate, const bool &approved)
        : QObject(delegate)
        , m_delegate(delegate)
        , m_approved(approved)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || m_approved)
            return false;
        m_delegate->terminate();
        return true;
    }

private:
    AppDelegate *m_delegate;
    const bool &m_approved;
};

const QString ShowPreferencesAction = u"showPreferences:"_s;
const QString ShowSourcesPreferencesAction = u"showSourcesPrefs:"_s;
const QString ShowWelcomeWindowAction = u"showWelcomeWindow:"_s;

/** The stored auto-open choice; an unknown value reads as the welcome window, the default. */
QString autoOpenChoice()
{
    const QString choice = platform::UserDefaults::standard().stringForKey(gridscape::kNewPuzzleAutoOpenBehavior).value_or(QString());
    if (choice == gridscape::kNewPuzzleAutoOpenStandardFileOption || choice == gridscape::kNewPuzzleAutoOpenNoneOption)
        return choice;
    return gridscape::kNewPuzzleAutoOpenPuzzleChooserOption;
}

PuzzleDocumentController *documentController()
{
    return qobject_cast<PuzzleDocumentController *>(platform::DocumentController::shared());
}

QWidget *frontWindow()
{
    if (QWidget *key = platform::Application::keyWindow())
        return key;
    return platform::Application::mainWindow();
}

/**
 * While the welcome window runs, ends its modal session as soon as a puzzle window shows (a file opened through
 * the main menu of its menu button, or handed over by another launch): an application-modal window left above
 * it would keep the puzzle from the user. Remembers the puzzle window, to bring it forward afterwards.
 */
class PuzzleWindowWatcher : public QObject
{
public:
    explicit PuzzleWindowWatcher(WelcomeWindowController &controller)
        : m_controller(controller)
    {
        qApp->installEventFilter(this);
    }
    QWidget *puzzleWindow() const { return m_puzzleWindow; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *window = qobject_cast<platform::Window *>(watched);
            if (window && window->isWindow() && qobject_cast<PuzzleWindowController *>(window->windowController())) {
                m_puzzleWindow = window;
                if (QDialog *welcome = m_controller.window(); welcome && welcome->isVisible())
                    welcome->done(QDialog::Accepted);
            }
        }
        return false;
    }

private:
    WelcomeWindowController &m_controller;
    QPointer<QWidget> m_puzzleWindow;
};

/**
 * Ends the process through the event loop rather than QCoreApplication::quit(): under Qt 6 that first closes every
 * window, and closing the window of an edited untitled document (an imported puzzle) asks to save it, where Quit
 * keeps the documents for the next launch. Leaving the event loop autosaves them and writes their restorable
 * state (aboutToQuit).
 */
void leaveEventLoop()
{
    QCoreApplication::exit(0);
}

/**
 * Runs its work once, after a visible window of the application has first painted and the paint pass has ended
 * (so the window is on the screen by then), and then goes. Owned by the application, whose events it watches
 * until then.
 */
class AfterFirstWindowPaint : public QObject
{
public:
    AfterFirstWindowPaint(QCoreApplication *application, std::function<void()> work)
        : QObject(application)
        , m_work(std::move(work))
    {
        application->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_painted || !watched->isWidgetType() || !static_cast<QWidget *>(watched)->window()->isVisible())
            return false;
        m_painted = true;
        QCoreApplication::instance()->removeEventFilter(this);
        // This is the pass's first paint event. A call queued now runs once the pass is over; queued from there,
        // it also comes after what the window's views queued while painting (a clue label making its web view
        // goes first, so the clue shows before the about box is built).
        QPointer<AfterFirstWindowPaint> self(this);
        platform::MainQueue::async([self] {
            platform::MainQueue::async([self] {
                if (!self)
                    return;
                const std::function<void()> work = std::move(self->m_work);
                self->deleteLater();
                work();
            });
        });
        return false;
    }

private:
    std::function<void()> m_work;
    bool m_painted = false;
};
} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : KTApplicationDelegate(parent)
{
    platform::Application::setDelegate(this);
    PuzzleWindowServices::setApplicationRouting(this);
    installSolvingReplayWindowFactory();
    installCompletionWindowFactory();
    m_cloudSync = new ApplicationCloudSync(this);
    NetworkLogPresenter::installKitNetworkLog();
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(new QuitOrderFilter(this, m_terminationApproved));
#if QT_CONFIG(sessionmanager)
    // The desktop session ending asks like the Quit command: the session manager waits for the quit order's answer.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
            if (!sessionWillEnd())
                manager.cancel();
        });
#endif
}

AppDelegate::~AppDelegate()
{
    m_welcomeWindowController.reset();
    if (PuzzleWindowServices::applicationRouting() == this)
        PuzzleWindowServices::setApplicationRouting(nullptr);
    if (platform::Application::delegate() == this)
        platform::Application::setDelegate(nullptr);
}

AppDelegate *AppDelegate::shared()
{
    return qobject_cast<AppDelegate *>(platform::Application::delegate());
}

void AppDelegate::applicationWillFinishLaunching()
{
    // Before any document is read: an imported puzzle that names overlay images fetches them from the web.
    PuzzleDocument::setOverlayImageLoader(
        [](std::shared_ptr<CrosswordPuzzle> carrier, std::function<void()> done) { PuzzleDownloader::downloadOverlayImages(carrier, std::move(done)); });
    buildVantrelMainMenu();
    installNetworkLogMenuItem();
    if (VantrelApp *application = VantrelApp::shared())
        m_cloudSync->applicationWillFinishLaunching(application->launchBeganWithMigrationPending(), application->puzzleArchive());
    m_launchDefersAboutBox = true;
    KTApplicationDelegate::applicationWillFinishLaunching();
    m_launchDefersAboutBox = false;
}

void AppDelegate::createAboutBox()
{
    if (m_launchDefersAboutBox && QCoreApplication::instance()) {
        QPointer<AppDelegate> self(this);
        new AfterFirstWindowPaint(QCoreApplication::instance(), [self] {
            if (self)
                self->createAboutBox();
        });
        return;
    }
    KTApplicationDelegate::createAboutBox();
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Exported replays wait in our temporary folder for their receivers; a day later they have had their chance.
    platform::WorkerPool::shared().run([](std::stop_token) { removeStaleTemporaryAnimationFolders(); });
    updateSourcesMenu(vantrelSourcesMenu());
    m_sourceListObserver = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
        gridscape::kUserPuzzleSourceListChangedNote, nullptr, [this](const platform::Notification &) { userPuzzleSourceListChanged(); });
    KTApplicationDelegate::applicationDidFinishLaunching();
    updateUpdateMenuItem();
    registerMenuTrackingModifierKeyObserver([guard = QPointer(this)](QMenu *menu, Qt::KeyboardModifiers modifiers) {
        QMenu *windowMenu = vantrelTopLevelMenu(VantrelLocalizedString(u"&Window"_s).remove(u'&'));
        if (!guard || !windowMenu || (menu != windowMenu && menu != ktMainMenu()))
            return;
        updateNetworkLogItemVisibility(vantrelMenuItem(windowMenu, ShowNetworkLogAction), modifiers);
    });
}

std::shared_ptr<VTCloudCoordinator> AppDelegate::cloudCoordinator() const
{
    return m_cloudSync->cloudCoordinator();
}

void AppDelegate::initializeSoftwareUpdater()
{
    if (const std::optional<QUrl> feed = AppSettings::url(AppSettings::UpdateFeedURLKey))
        platform::UserDefaults::standard().registerDefaults({{SoftwareUpdater::FeedURLDefaultKey, feed->toString()}});
    SoftwareUpdater::Callbacks callbacks;
    callbacks.showVersionHistory = [guard = QPointer(this)] {
        if (guard)
            guard->showVersionHistory();
    };
    m_softwareUpdater = SoftwareUpdater::make(callbacks);
    // A failed start leaves the same updater in place for the menu command.
    (void)m_softwareUpdater->start();
    if (!m_softwareUpdater->isNull())
        return;
    // An installed package brings the package updater and its menu command; a build run from its source folder
    // keeps the null one. The look-up does not hold up the launch.
    PackageSoftwareUpdater::makeIfPackaged(std::move(callbacks), [guard = QPointer(this)](std::unique_ptr<SoftwareUpdater> updater) {
        if (!guard)
            return;
        guard->m_softwareUpdater = std::move(updater);
        (void)guard->m_softwareUpdater->start();
        guard->updateUpdateMenuItem();
    });
}

void AppDelegate::updateUpdateMenuItem()
{
    const bool available = m_softwareUpdater && !m_softwareUpdater->isNull();
    if (QAction *item = vantrelMenuItem(VantrelLocalizedString(u"&Vantrel"_s).remove(u'&'), CheckForUpdateAction))
        item->setVisible(available);
}

void AppDelegate::checkForUpdate(QObject *)
{
    if (m_softwareUpdater)
        m_softwareUpdater->checkForUpdates();
}

void AppDelegate::showVersionHistory()
{
    platform::MainQueue::async([] {
        if (const std::optional<QUrl> page = AppSettings::url(AppSettings::WhatsNewURLKey))
            KTBrowserIntegration::openInDefaultBrowser(*page);
    });
}

void AppDelegate::installNetworkLogMenuItem()
{
    if (!NetworkLogPresenter::shared())
        return;
    QMenu *windowMenu = vantrelTopLevelMenu(VantrelLocalizedString(u"&Window"_s).remove(u'&'));
    const QString title = VantrelLocalizedString(u"Network Log"_s);
    if (!windowMenu)
        return;
    for (QAction *item : windowMenu->actions())
        if (item->text() == title)
            return;
    auto *item = new QAction(title, windowMenu);
    platform::setItemAction(item, ShowNetworkLogAction, this);
    QAction *before = nullptr;
    for (QAction *entry : windowMenu->actions())
        if (entry->isSeparator()) {
            before = entry;
            break;
        }
    windowMenu->insertAction(before, item);
    updateNetworkLogItemVisibility(item, QGuiApplication::queryKeyboardModifiers());
}

void AppDelegate::updateNetworkLogItemVisibility(QAction *item, Qt::KeyboardModifiers modifiers)
{
    if (item)
        item->setVisible(QAccessible::isActive() || platform::solitaryKeyboardModifier(modifiers, {Qt::AltModifier}) == Qt::AltModifier);
}

void AppDelegate::showNetworkLog(QObject *sender)
{
    if (NetworkLogPresenter *presenter = NetworkLogPresenter::shared())
        presenter->showWindow(sender);
}

QList<std::shared_ptr<KTAcknowledgement>> AppDelegate::acknowledgements() const
{
    return KTApplicationDelegate::acknowledgements() + KTCrashReporter::acknowledgements() + softwareUpdateAcknowledgements();
}

void AppDelegate::updateSourcesMenu(QMenu *menu)
{
    VantrelApp *application = VantrelApp::shared();
    if (!menu || !application || !application->puzzleAggregator())
        return;
    SourcesMenu::updateSourcesMenu(menu, SourcesMenu::userEnabledPuzzleSources(*application->puzzleAggregator()), application->puzzleOpeningActions());
}

void AppDelegate::userPuzzleSourceListChanged()
{
    updateSourcesMenu(vantrelSourcesMenu());
}

void AppDelegate::presentUIForNoDocumentsRestored(bool launchOpenedSomething)
{
    // Files or addresses of the launch suppress the choice, unless none of them left a window to show:
    // a launch must never end with nothing on screen.
    if (m_userCancelledWelcomeWindow || m_didPresentNoDocumentsUI || (launchOpenedSomething && VantrelApp::hasVisibleWindow()))
        return;
    if (documentController() && !documentController()->documents().isEmpty())
        return;
    m_didPresentNoDocumentsUI = true;
    // Without a menu bar of its own the program would be invisible: "None" still brings up the welcome window.
    if (autoOpenChoice() == gridscape::kNewPuzzleAutoOpenNoneOption)
        showWelcomeWindow();
    else
        presentUIForUntitledDocument();
}

void AppDelegate::presentUIForUntitledDocument()
{
    const QString choice = autoOpenChoice();
    if (choice == gridscape::kNewPuzzleAutoOpenPuzzleChooserOption)
        showWelcomeWindow();
    else if (choice == gridscape::kNewPuzzleAutoOpenStandardFileOption)
        runOpenPanel();
}

void AppDelegate::showWelcomeWindow()
{
    if (userEnabledPuzzleSources().isEmpty()) {
        performAction(OpenAsNewAction, this);
        return;
    }
    // A window already up (the menu asked again while it runs) is brought to the front instead.
    if (m_welcomeWindowController && m_welcomeWindowController->window() && m_welcomeWindowController->window()->isVisible()) {
        m_welcomeWindowController->window()->raise();
        m_welcomeWindowController->window()->activateWindow();
        return;
    }
    m_welcomeWindowController = std::make_unique<WelcomeWindowController>();
    WelcomeWindowController &controller = *m_welcomeWindowController;
    WelcomeViewController *view = controller.welcomeViewController();
    view->setPuzzleOpener([this](const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date) { openWelcomePuzzle(source, date); });
    view->setActionSender([this](const QString &action, QObject *sender) {
        if (action == WelcomeViewController::OpenDocumentAction)
            runOpenPanel();
        else if (action == WelcomeViewController::AddPuzzleSourceAction)
            showAddPuzzleSourceSheet();
        else if (respondsToAction(action))
            performAction(action, sender);
    });
    view->setShowsMorePuzzlesButton(respondsToAction(u"showMorePuzzlesPage:"_s));
    if (auto *app = VantrelApp::shared())
        controller.setPuzzleArchive(app->puzzleArchive());
    controller.setPuzzleSources(userEnabledPuzzleSources());
    if (!controller.window())
        return;
    QPointer<AppDelegate> self(this);
    platform::ObserverToken observer = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
        PuzzleAggregatorLegacy::PuzzleAggregatorConfigurationChangedNotification, nullptr, [self](const platform::Notification &) {
            if (self && self->m_welcomeWindowController)
                self->m_welcomeWindowController->setPuzzleSources(self->userEnabledPuzzleSources());
        });
    PuzzleWindowWatcher watcher(controller);
    // A puzzle that could not be opened (its alert has been answered) brings the welcome window back: the user
    // came to open a puzzle, and with no window left the program would end.
    do {
        m_welcomeOpenFailed = false;
        runWelcomeWindow(controller);
    } while (m_welcomeOpenFailed && !controller.wasCancelled() && !watcher.puzzleWindow());
    if (controller.wasCancelled())
        m_userCancelledWelcomeWindow = true;
    platform::NotificationCenter::defaultCenter().removeObserver(observer);
    controller.close();
    if (QWidget *window = watcher.puzzleWindow(); window && window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
}

void AppDelegate::showAddPuzzleSourceSheet()
{
    performAction(ShowSourcesPreferencesAction, nullptr);
    PreferenceWindowController::sharedInstance().showAddHTTPSourcePanel();
}

void AppDelegate::runWelcomeWindow(WelcomeWindowController &controller)
{
    controller.showCentred();
    controller.runModal();
}

QList<std::shared_ptr<PuzzleSourceUI>> AppDelegate::userEnabledPuzzleSources()
{
    // The aggregator's list, which its making merged with the factory sources: the same the Sources menu shows.
    auto *app = VantrelApp::shared();
    if (!app || !app->puzzleAggregator())
        return {};
    return SourcesMenu::userEnabledPuzzleSources(*app->puzzleAggregator());
}

void AppDelegate::openWelcomePuzzle(const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date)
{
    auto *app = VantrelApp::shared();
    PuzzleOpeningActions *actions = app ? app->puzzleOpeningActions() : nullptr;
    bool downloading = false;
    m_welcomeOpenFailed = !WelcomePuzzleServices::openPuzzle(source, date, app ? app->puzzleArchive().get() : nullptr, [&] {
        if (!actions)
            return;
        actions->openPuzzleForSource(source, date);
        downloading = actions->sourceBeingDownloaded() != nullptr;
    });
    if (!downloading)
        return;
    // The welcome window's loop brings it back unless a puzzle window opened, so it waits here, behind the
    // download panel, for the download's end: a failure (its alert answered) or a cancel shows it again.
    QEventLoop loop;
    connect(actions, &PuzzleOpeningActions::downloadEnded, &loop, &QEventLoop::quit);
    if (actions->sourceBeingDownloaded())
        loop.exec();
}

void AppDelegate::runOpenPanel()
{
    if (auto *controller = documentController())
        controller->openDocumentFromPanel();
}

void AppDelegate::openNextPuzzleForSourceWithUniqueIdentifier(const QString &identifier)
{
    if (VantrelApp *application = VantrelApp::shared(); application && application->puzzleOpeningActions())
        application->puzzleOpeningActions()->openNextPuzzleForSourceWithUniqueIdentifier(identifier);
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    const bool later = m_cloudSync->holdTermination([guard = QPointer(this)](bool shouldTerminate) {
        if (guard)
            guard->replyToApplicationShouldTerminate(shouldTerminate);
    });
    return later ? TerminateReply::TerminateLater : TerminateReply::TerminateNow;
}

void AppDelegate::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    m_terminationPending = false;
    Q_EMIT terminationReplied(shouldTerminate);
    if (!shouldTerminate)
        return;
    m_terminationApproved = true;
    leaveEventLoop();
}

void AppDelegate::terminate()
{
    // A quit already waiting for its answer is not asked again.
    if (m_terminationPending)
        return;
    switch (applicationShouldTerminate()) {
    case TerminateReply::TerminateNow:
        m_terminationApproved = true;
        leaveEventLoop();
        break;
    case TerminateReply::TerminateLater:
        m_terminationPending = true;
        break;
    case TerminateReply::TerminateCancel:
        break;
    }
}

bool AppDelegate::sessionWillEnd()
{
    if (m_terminationApproved)
        return true;
    bool answer = true;
    QEventLoop waiting;
    const QMetaObject::Connection replied = connect(this, &AppDelegate::terminationReplied, &waiting, [&](bool shouldTerminate) {
        answer = shouldTerminate;
        waiting.quit();
    });
    terminate();
    // A "later" (or a Quit already waiting for its answer) is waited for here, where the session manager waits
    // too; the upload it waits for is bounded, so this ends. The user's input is held back meanwhile.
    if (m_terminationPending)
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(replied);
    return answer && m_terminationApproved;
}

bool AppDelegate::respondsToAction(const QString &action) const
{
    return action == OpenAsNewAction || action == ShowWelcomeWindowAction || action == PerformCloseAction || action == PerformMiniaturizeAction
        || action == TerminateAction || action == CheckForUpdateAction || action == ShowNetworkLogAction || action == ShowPreferencesAction
        || action == ShowSourcesPreferencesAction || KTApplicationDelegate::respondsToAction(action);
}

void AppDelegate::performAction(const QString &action, QObject *sender)
{
    if (action == OpenAsNewAction) {
        if (auto *controller = documentController())
            controller->openAsNew();
    } else if (action == ShowWelcomeWindowAction) {
        showWelcomeWindow();
    } else if (action == PerformCloseAction) {
        if (QWidget *window = frontWindow())
            window->close();
    } else if (action == PerformMiniaturizeAction) {
        if (QWidget *window = frontWindow())
            window->showMinimized();
    } else if (action == TerminateAction) {
        terminate();
    } else if (action == CheckForUpdateAction) {
        checkForUpdate(sender);
    } else if (action == ShowNetworkLogAction) {
        showNetworkLog(sender);
    } else if (action == ShowPreferencesAction) {
        PreferenceWindowController::sharedInstance().showWindow();
    } else if (action == ShowSourcesPreferencesAction) {
        auto &preferences = PreferenceWindowController::sharedInstance();
        (void)preferences.window();
        preferences.selectSourcesTab();
        preferences.showWindow();
    } else {
        KTApplicationDelegate::performAction(action, sender);
    }
}

bool AppDelegate::validateUserInterfaceItem(const platform::UserInterfaceItem &item)
{
    if (item.action == ShowNetworkLogAction) {
        updateNetworkLogItemVisibility(item.menuItem(), QGuiApplication::queryKeyboardModifiers());
        return true;
    }
    if (item.action == PerformCloseAction || item.action == PerformMiniaturizeAction)
        return frontWindow() != nullptr;
    return true;
}
