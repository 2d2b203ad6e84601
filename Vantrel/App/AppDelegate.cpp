#include "AppDelegate.h"

#include "PuzzleDocumentController.h"
#include "PuzzleOpeningActions.h"
#include "SourcesMenu.h"
#include "VantrelApp.h"
#include "VantrelMainMenu.h"

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Responders/UserInterfaceItem.h>

#include <QApplication>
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
    updateSourcesMenu(vantrelSourcesMenu());
    m_sourceListObserver = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
        gridscape::kUserPuzzleSourceListChangedNote, nullptr, [this](const platform::Notification &) { userPuzzleSourceListChanged(); });
    KTApplicationDelegate::applicationDidFinishLaunching();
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
    if (m_didPresentNoDocumentsUI || (launchOpenedSomething && VantrelApp::hasVisibleWindow()))
        return;
    if (documentController() && !documentController()->documents().isEmpty())
        return;
    m_didPresentNoDocumentsUI = true;
    presentUIForUntitledDocument();
}

void AppDelegate::presentUIForUntitledDocument()
{
    // The welcome window does not exist yet; every auto-open choice shows the open panel, so a plain launch
    // always brings up something.
    runOpenPanel();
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
    return action == OpenAsNewAction || action == PerformCloseAction || action == PerformMiniaturizeAction || action == TerminateAction
        || KTApplicationDelegate::respondsToAction(action);
}

void AppDelegate::performAction(const QString &action, QObject *sender)
{
    if (action == OpenAsNewAction) {
        if (auto *controller = documentController())
            controller->openAsNew();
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
