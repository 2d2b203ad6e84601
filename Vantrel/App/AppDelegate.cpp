#include "AppDelegate.h"

#include "PuzzleDocumentController.h"
#include "VantrelApp.h"
#include "VantrelMainMenu.h"

#include <Vantrel/Welcome/WelcomePuzzleServices.h>
#include <Vantrel/Welcome/WelcomeWindowController.h>

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <VantrelUI/Sources/PuzzleAggregatorLegacy.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Responders/UserInterfaceItem.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace
{
const QString OpenAsNewAction = u"openAsNew:"_s;
const QString PerformCloseAction = u"performClose:"_s;
const QString PerformMiniaturizeAction = u"performMiniaturize:"_s;
const QString TerminateAction = u"terminate:"_s;
const QString OpenDocumentAction = u"openDocument:"_s;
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
} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : KTApplicationDelegate(parent)
{
    platform::Application::setDelegate(this);
    PuzzleWindowServices::setApplicationRouting(this);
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
    buildVantrelMainMenu();
    KTApplicationDelegate::applicationWillFinishLaunching();
}

void AppDelegate::applicationDidFinishLaunching()
{
    KTApplicationDelegate::applicationDidFinishLaunching();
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
        if (respondsToAction(action))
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
    runWelcomeWindow(controller);
    if (controller.wasCancelled())
        m_userCancelledWelcomeWindow = true;
    platform::NotificationCenter::defaultCenter().removeObserver(observer);
    controller.close();
}

void AppDelegate::runWelcomeWindow(WelcomeWindowController &controller)
{
    controller.showCentred();
    controller.runModal();
}

QList<std::shared_ptr<PuzzleSourceUI>> AppDelegate::userEnabledPuzzleSources()
{
    auto *app = VantrelApp::shared();
    return WelcomePuzzleServices::enabledPuzzleSources(app ? app->puzzleArchive().get() : nullptr);
}

void AppDelegate::openWelcomePuzzle(const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date)
{
    auto *app = VantrelApp::shared();
    WelcomePuzzleServices::openPuzzle(source, date, app ? app->puzzleArchive().get() : nullptr);
}

void AppDelegate::runOpenPanel()
{
    if (auto *controller = documentController())
        controller->openDocumentFromPanel();
}

void AppDelegate::openNextPuzzleForSourceWithUniqueIdentifier(const QString &identifier)
{
    Q_UNUSED(identifier);
    runOpenPanel();
}

bool AppDelegate::applicationShouldTerminate()
{
    return true;
}

void AppDelegate::terminate()
{
    if (applicationShouldTerminate())
        QCoreApplication::quit();
}

bool AppDelegate::respondsToAction(const QString &action) const
{
    return action == OpenAsNewAction || action == ShowWelcomeWindowAction || action == PerformCloseAction || action == PerformMiniaturizeAction
        || action == TerminateAction || KTApplicationDelegate::respondsToAction(action);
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
    } else {
        KTApplicationDelegate::performAction(action, sender);
    }
}

bool AppDelegate::validateUserInterfaceItem(const platform::UserInterfaceItem &item)
{
    if (item.action == PerformCloseAction || item.action == PerformMiniaturizeAction)
        return frontWindow() != nullptr;
    return true;
}
