#include "VantrelApp.h"

#include "AppDelegate.h"
#include "PuzzleDocumentController.h"
#include "PuzzleOpeningActions.h"
#include "SingleInstance.h"
#include "VantrelMainMenu.h"
#include <Vantrel/App/VantrelStrings.h>

#include <Vantrel/Preferences/PreferenceWindowController.h>

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <Gridscape/Preferences/StoredColorDefaults.h>
#include <Gridscape/Preferences/VantrelPreferences.h>
#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>
#include <VantrelUI/Sources/NewYorkTimesAuthenticationViewController.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>
#include <VantrelUI/Window/PuzzleWindowController.h>
#include <VantrelUI/Window/PuzzleWindowServices.h>

#include <KTUIKit/Alerts/KTDefaultAlerts.h>
#include <KTUIKit/Application/KTUserInterfaceApplicationDelegate.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/UI/Application/URLEventDispatcher.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Windows/Window.h>

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace
{
/** The defaults key of the saved source list. */
const QString PuzzleSourcesKey = u"PuzzleSources"_s;

VantrelApp::LaunchStepObserver &launchStepObserver()
{
    static VantrelApp::LaunchStepObserver observer;
    return observer;
}

/** Gives each puzzle window the main menu as its menu bar when it is first shown. */
class PuzzleWindowMenuInstaller : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *window = qobject_cast<platform::Window *>(watched);
            if (window && window->isWindow() && qobject_cast<PuzzleWindowController *>(window->windowController()))
                installMainMenuBar(window);
        }
        return false;
    }
};
} // namespace

void VantrelApp::setLaunchStepObserver(LaunchStepObserver observer)
{
    launchStepObserver() = std::move(observer);
}

void vantrelLaunchStep(const QString &step)
{
    if (const auto &observer = launchStepObserver())
        observer(step);
}

VantrelApp::VantrelApp(int &argc, char **argv)
    : KTApplication(argc, argv)
    , m_singleInstance(std::make_unique<SingleInstance>())
{
    vantrelLaunchStep(u"application object"_s);
    // Dialog titles show this name; the program's file name is in lower case.
    setApplicationDisplayName(u"Vantrel"_s);
    // First: the first document controller made is the shared one, and nothing may ask for one earlier.
    m_documentController = new PuzzleDocumentController(this);
    vantrelLaunchStep(u"document controller"_s);
    // Colours are kept through the kit's colour archive; it must be in place before the defaults are built.
    installGridscapeServices();
    platform::UserDefaults::standard().registerDefaults(VantrelPreferences::defaultValues());
    vantrelLaunchStep(u"preference defaults"_s);
    installEventFilter(new PuzzleWindowMenuInstaller(this));
    setWindowIcon(applicationIcon());
}

QIcon VantrelApp::applicationIcon()
{
    return QIcon(u":/Vantrel/vantrel.svg"_s);
}

VantrelApp::~VantrelApp()
{
    // The controller's documents and windows go while the application object still stands.
    delete m_documentController;
    delete std::exchange(m_puzzleOpeningActions, nullptr);
    m_singleInstance.reset();
    // Sync work may still run (a step upload the last steps started): the coordinator stops and goes here, while the
    // application object stands, instead of running on after main returns among what the process takes down (a
    // pass recorded its failure in user defaults already destroyed).
    if (m_archive) {
        auto coordinator = std::dynamic_pointer_cast<VTCloudSyncCoordinator>(m_archive->cloudCoordinator());
        m_archive->setCloudCoordinator(nullptr);
        (void)VTCloudSyncCoordinator::retire(std::move(coordinator), 5.0);
    }
    // The library's background passes use what the process takes down after main returns (it aborted on a
    // corrupted heap when Quit came during the first indexing pass): they stop at their next folder and are
    // waited for here, so the archive goes on this thread and nothing of it runs on afterwards.
    if (m_archive)
        m_archive->stopBackgroundWork();
    platform::WorkerPool::shared().waitForAll();
    if (m_archive)
        m_archive->recordCleanQuit();
    PuzzleArchive::setShared(nullptr);
    // The settings window goes while the application object still stands: destroyed with the object's children,
    // after the widget system has gone, its hidden sheets crashed the quit of any launch that had shown it.
    delete LegacyPreferenceWindowController::sharedInstanceIfMade();
    m_archive.reset();
    m_aggregator.reset();
}

VantrelApp *VantrelApp::shared()
{
    return qobject_cast<VantrelApp *>(QCoreApplication::instance());
}

QVariantList VantrelApp::savedPuzzleSourceList()
{
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    if (defaults.existsInPersistentDomain(PuzzleSourcesKey))
        return defaults.arrayForKey(PuzzleSourcesKey).value_or(QVariantList());
    if (const auto legacy = defaults.arrayForKey(u"SourceArray"_s))
        return *legacy;
    return defaults.arrayForKey(PuzzleSourcesKey).value_or(QVariantList());
}

void VantrelApp::startLibrary()
{
    vantrelLaunchStep(u"library start-up"_s);
    const QUrl folder = PuzzleLibraryLayout::defaultLibraryFolder();
    // The aggregator makes the library's archive and publishes it as the shared one; it merges the factory
    // sources (the Imported Puzzles source among them) into the saved list, which starts them all when empty.
    m_aggregator = PuzzleAggregator::make(savedPuzzleSourceList(), folder);
    // The New York Times asks for its sign-in on the publisher's own page, in a web window.
    PuzzleAggregator::setNewYorkTimesSignInPresenter(NewYorkTimesAuthenticationViewController::signInPresenter());
    m_archive = m_aggregator->puzzleArchive();
    PreferenceWindowController::sharedInstance().setPuzzleAggregator(m_aggregator);
    // The settings store the list at each change the aggregator announces; the merge made with it came before
    // anyone listened, so a list it changed (all of it on a first launch) is stored here.
    if (const QVariantList merged = m_aggregator->propertyListConfiguration(); merged != savedPuzzleSourceList())
        platform::UserDefaults::standard().setValue(PuzzleSourcesKey, merged);
    delete m_puzzleOpeningActions;
    m_puzzleOpeningActions = new PuzzleOpeningActions(m_aggregator, this);
    // Reset links arrive as URL requests (a second launch forwards its own).
    if (auto *delegate = KTUserInterfaceApplicationDelegate::sharedController())
        delegate->registerOpenURLEventHandler(m_puzzleOpeningActions);
    const std::shared_ptr<PuzzleArchive> archive = m_archive;

    // Taken before activation, which runs the migration and sets its flag: the first-run sync question asks
    // about a library that is being brought over.
    m_launchBeganWithMigrationPending = PuzzleArchive::needsMigration();
    if (m_launchBeganWithMigrationPending) {
        // The migration runs on this thread and reports here; each report sets the bar and lets paint events
        // through (user input stays queued), so the alert shows and advances while the library is indexed.
        QDialog *alert = showLibraryUpdateAlert(VantrelLocalizedString(u"Vantrel is indexing your puzzles for faster access. This only happens once."_s));
        archive->activateDatabase(libraryUpdateProgress());
        alert->close();
    } else {
        archive->activateDatabase();
    }
    // A database moved aside, busy or unusable is told once, when the launch has shown its windows.
    if (const std::optional<platform::Error> problem = archive->takeDatabaseProblem()) {
        platform::MainQueue::async(
            [problem = *problem] { ktRunSimpleInformationalPanel(problem.localizedDescription(), problem.localizedRecoverySuggestion()); });
    }
    // Scheduled before the windows of the launch, which may wait in a modal loop of their own.
    checkLibraryDatabaseLater();
    // Only now: a first launch builds its list from nothing rather than from the factory list.
    platform::UserDefaults::standard().registerDefaults({
        {PuzzleSourcesKey, PuzzleAggregator::defaultPuzzleSourceDicts()},
        {gridscape::PuzzleFolder, LegacyPreferenceWindowController::defaultPuzzlesFolderPath()},
    });
}

QDialog *VantrelApp::showLibraryUpdateAlert(const QString &text)
{
    auto *alert = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setAttribute(Qt::WA_QuitOnClose, false);
    alert->setWindowTitle(VantrelLocalizedString(u"Updating Puzzle Library"_s));
    auto *layout = new QVBoxLayout(alert);
    auto *headline = new QLabel(VantrelLocalizedString(u"Updating Puzzle Library"_s), alert);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    layout->addWidget(headline);
    auto *label = new QLabel(text, alert);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_migrationBar = new QProgressBar(alert);
    m_migrationBar->setRange(0, 1000);
    m_migrationBar->setValue(0);
    m_migrationBar->setFixedWidth(300);
    layout->addWidget(m_migrationBar);
    alert->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return alert;
}

std::function<void(qint64 done, qint64 total)> VantrelApp::libraryUpdateProgress() const
{
    return [bar = m_migrationBar](qint64 done, qint64 total) {
        if (total <= 0 || !bar || QThread::currentThread() != bar->thread())
            return;
        bar->setValue(int(1000.0 * double(done) / double(total)));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

void VantrelApp::checkLibraryDatabaseLater()
{
    if (!m_archive || !m_archive->isDatabaseCheckPending())
        return;
    // Once the launch's own reading is over; the check reads on a worker and over its own connection, so typing
    // and solving go on meanwhile.
    platform::MainQueue::asyncAfter(databaseCheckDelay, [application = QPointer<VantrelApp>(this), weak = std::weak_ptr<PuzzleArchive>(m_archive)] {
        const auto archive = weak.lock();
        if (!application || !archive || archive != application->m_archive)
            return;
        // The alert is made only when the check finds damage: the rebuild then reports to it.
        auto alert = std::make_shared<QPointer<QDialog>>();
        archive->checkDatabaseInBackground(
            [alert, weak] {
                if (*alert)
                    (*alert)->close();
                const auto archive = weak.lock();
                if (const std::optional<platform::Error> problem = archive ? archive->takeDatabaseProblem() : std::nullopt)
                    ktRunSimpleInformationalPanel(problem->localizedDescription(), problem->localizedRecoverySuggestion());
            },
            [application, alert](qint64 done, qint64 total) {
                if (!application)
                    return;
                if (!*alert)
                    *alert = application->showLibraryUpdateAlert(
                        VantrelLocalizedString(u"Vantrel is rebuilding the library\u2019s database from your puzzle files."_s));
                application->libraryUpdateProgress()(done, total);
            });
    });
}

void VantrelApp::launch(const LaunchRequest &request)
{
    m_launchRequest = request;
    startLibrary();
    finishLaunching();
}

void VantrelApp::finishLaunching()
{
    auto *delegate = AppDelegate::shared();
    if (!delegate)
        return;
    // Until the no-documents choice has had its say, panels and alerts closing must not end the process.
    setQuitOnLastWindowClosed(false);
    vantrelLaunchStep(u"will-finish-launching"_s);
    delegate->applicationWillFinishLaunching();
    vantrelLaunchStep(u"plug-ins"_s);
    delegate->ktLoadPlugIns();
    int restored = 0;
    if (VantrelPreferences::sharedInstance().loadLastSaved()) {
        vantrelLaunchStep(u"window restoration"_s);
        restored = m_documentController->restoreWindows();
    }
    vantrelLaunchStep(u"files of the launch"_s);
    openRequest(m_launchRequest);
    vantrelLaunchStep(u"did-finish-launching"_s);
    delegate->applicationDidFinishLaunching();
    if (m_documentController->documents().isEmpty()) {
        vantrelLaunchStep(u"no-documents choice"_s);
        delegate->presentUIForNoDocumentsRestored(!m_launchRequest.isEmpty() || restored > 0);
    }
    setQuitOnLastWindowClosed(true);
}

void VantrelApp::openRequest(const LaunchRequest &request)
{
    for (const QUrl &file : request.files) {
        const auto result = m_documentController->openDocument(file, true);
        if (result.error)
            m_documentController->presentError(nullptr, *result.error);
        else if (result.document && result.documentWasAlreadyOpen)
            result.document->showWindows();
    }
    // Encoded: the handlers read the text strictly, and a decoded "%20" would be a space they refuse.
    for (const QUrl &url : request.urls)
        platform::URLEventDispatcher::deliver(url.toString(QUrl::FullyEncoded));
}

void VantrelApp::openForwardedRequest(const LaunchRequest &forwarded)
{
    openRequest(forwarded);
    if (forwarded.isEmpty() && !hasVisibleWindow()) {
        if (auto *delegate = AppDelegate::shared())
            delegate->presentUIForUntitledDocument();
    }
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->testAttribute(Qt::WA_QuitOnClose)) {
            window->raise();
            window->activateWindow();
        }
}

bool VantrelApp::hasVisibleWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->testAttribute(Qt::WA_QuitOnClose) && !qobject_cast<QMenu *>(widget))
            return true;
    return false;
}
