// The application delegate's part of a real launch: the migration alert painting and advancing while the library
// is brought over, the sync question of such a launch with a fake cloud service and the quit that waits for its
// final upload, the items of services this build lacks, the about box built once a window has painted and opened
// from the menu.

#include "FakeCloudSync.h"
#include "FakeDesktopServices.h"
#include "LaunchTestSupport.h"

#include <Vantrel/App/ApplicationCloudSync.h>
#include <Vantrel/App/KTCrashReporter.h>
#include <Vantrel/App/NetworkLogPresenter.h>
#include <Vantrel/App/SoftwareUpdater.h>
#include <Vantrel/App/VantrelApp.h>
#include <Vantrel/App/VantrelMainMenu.h>

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <KTFoundation/System/KTAcknowledgement.h>
#include <KTUIKit/Web/KTAboutBoxController.h>
#include <KTUIKit/Web/KTAppearanceSensitiveWKWebView.h>
#include <KTUIKit/Web/KTWebWindowFactories.h>
#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Responders/ActionBinding.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace
{

void settle()
{
    platform::WorkerPool::shared().waitForAll();
    for (int i = 0; i < 3; ++i) {
        platform::MainQueue::drain();
        QCoreApplication::processEvents();
    }
}

/** An earlier library of files only: \a copies of every readable puzzle of the test data, in source folders. */
int writeLegacyLibrary(int copies)
{
    const QString library = PuzzleLibraryLayout::defaultLibraryFolder().toLocalFile();
    const QStringList puzzles = {u"blank-squares.puz"_s, u"diagramless-periods.puz"_s, u"no-solution-stopped-timer.puz"_s, u"rebus-grid-letter.puz"_s,
        u"scrambled-rebus.puz"_s, u"user-rebus-key-table.puz"_s, u"native-full.vantrel"_s, u"native-minimal.vantrel"_s, u"native-older.vantrel"_s};
    int written = 0;
    for (int copy = 0; copy < copies; ++copy) {
        const QString folder = library + u"/Source "_s + QString::number(copy);
        QDir().mkpath(folder);
        for (const QString &name : puzzles)
            if (QFile::copy(QStringLiteral(VANTREL_TEST_DATA_DIR "/") + name, folder + u'/' + name))
                ++written;
    }
    return written;
}

/** What the migration alert's bar showed each time it painted, and the start-up step under way then. */
class BarPaintRecorder : public QObject
{
public:
    struct Paint
    {
        int value;
        int maximum;
        QString step;
        QString windowText;
    };
    QList<Paint> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto *bar = qobject_cast<QProgressBar *>(watched)) {
                QString text;
                for (QLabel *label : bar->window()->findChildren<QLabel *>())
                    text += label->text() + u'\n';
                paints.append({bar->value(), bar->maximum(), g_launchSteps.value(g_launchSteps.size() - 1), text});
            }
        return false;
    }
};

TEST(Launch, TheMigrationAlertPaintsAndAdvancesBeforeActivationReturns)
{
    const int files = writeLegacyLibrary(4);
    ASSERT_GE(files, 30);
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    BarPaintRecorder recorder;
    QCoreApplication::instance()->installEventFilter(&recorder);
    VantrelApp::shared()->launch({});
    QCoreApplication::instance()->removeEventFilter(&recorder);
    settle();

    EXPECT_TRUE(VantrelApp::shared()->launchBeganWithMigrationPending());
    EXPECT_FALSE(PuzzleArchive::needsMigration()) << "the library was brought over";
    ASSERT_FALSE(recorder.paints.isEmpty()) << "the alert never painted";
    QList<int> values;
    for (const auto &paint : std::as_const(recorder.paints)) {
        EXPECT_EQ(paint.step, u"library start-up"_s) << "painted while activation still ran";
        EXPECT_TRUE(paint.windowText.contains(u"Updating Puzzle Library"_s)) << paint.windowText.toStdString();
        if (values.isEmpty() || values.constLast() != paint.value)
            values.append(paint.value);
    }
    // The reports come at the start, after every tenth file and after the last: the bar shows them in order.
    EXPECT_TRUE(std::is_sorted(values.cbegin(), values.cend()));
    EXPECT_GE(values.size(), 3) << "the bar advanced while the files were read";
    EXPECT_TRUE(std::any_of(values.cbegin(), values.cend(), [&](int v) { return v > 0 && v < recorder.paints.first().maximum; })) << "part-way";
    EXPECT_EQ(values.constLast(), recorder.paints.first().maximum);
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && window->windowTitle() == u"Updating Puzzle Library"_s) << "the alert goes once activation returns";
}

class RecordingUpdater : public SoftwareUpdater
{
public:
    bool start() override
    {
        ++starts;
        return false; // a failed start leaves the updater in place
    }
    void checkForUpdates() override { ++checks; }
    int starts = 0;
    int checks = 0;
};

class RecordingNetworkLog : public NetworkLogPresenter
{
public:
    void showWindow(QObject *) override { ++shown; }
    int shown = 0;
};

TEST(Launch, ALibraryBeingBroughtOverIsAskedAboutSyncingAndTheQuitWaitsForTheFinalUpload)
{
    writeLegacyLibrary(1);
    // Only a user who has set a sync server is asked.
    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org"_s), u"bob"_s));
    auto backend = std::make_shared<FakeBackend>();
    backend->hangingFlush = true;
    VTCloudCoordinator::installBackend(backend);
    RecordingUpdater *updater = nullptr;
    SoftwareUpdater::Callbacks updaterCallbacks;
    SoftwareUpdater::setFactory([&](SoftwareUpdater::Callbacks callbacks) {
        updaterCallbacks = callbacks;
        auto made = std::make_unique<RecordingUpdater>();
        updater = made.get();
        return made;
    });
    RecordingNetworkLog networkLog;
    NetworkLogPresenter::setShared(&networkLog);
    QStringList stepsWhenAsked;
    recordingDelegate().cloudSync()->setFirstRunQuestion([&] {
        stepsWhenAsked = g_launchSteps;
        return true;
    });
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    VantrelApp::shared()->launch({});
    settle();

    // Asked once, at will-finish-launching, although activation had brought the library over by then.
    ASSERT_FALSE(stepsWhenAsked.isEmpty()) << "the question was not asked";
    EXPECT_EQ(stepsWhenAsked.constLast(), u"will-finish-launching"_s);
    EXPECT_FALSE(PuzzleArchive::needsMigration());
    EXPECT_TRUE(VTCloudCoordinator::isSyncEnabled());
    EXPECT_TRUE(VTCloudCoordinator::userHasChosenSyncPreference());
    ASSERT_EQ(backend->made.size(), 1);
    const auto coordinator = backend->made.first();
    EXPECT_EQ(recordingDelegate().cloudCoordinator(), coordinator);
    EXPECT_EQ(PuzzleArchive::shared()->cloudCoordinator(), coordinator);
    EXPECT_EQ(coordinator->archive, PuzzleArchive::shared());

    // An updater that does something shows its command; a network log adds its item, shown only with Alt alone.
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater->starts, 1);
    QAction *check = vantrelMenuItem(u"Vantrel"_s, u"checkForUpdate:"_s);
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isVisible());
    check->trigger();
    EXPECT_EQ(updater->checks, 1);
    QAction *log = vantrelMenuItem(u"Window"_s, u"showNetworkLog:"_s);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->text(), u"Network Log"_s);
    AppDelegate::updateNetworkLogItemVisibility(log, Qt::AltModifier);
    EXPECT_TRUE(log->isVisible());
    AppDelegate::updateNetworkLogItemVisibility(log, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(log->isVisible());
    log->trigger();
    EXPECT_EQ(networkLog.shown, 1);
    NetworkLogPresenter::setShared(nullptr);

    // Quit from the menu: the final upload hangs, so the answer comes at eight seconds once it has stopped.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::ScopedClock scoped(clock);
    QSignalSpy replies(&recordingDelegate(), &AppDelegate::terminationReplied);
    QAction *quit = vantrelMenuItem(u"File"_s, u"terminate:"_s);
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    settle();
    EXPECT_TRUE(recordingDelegate().isTerminationPending());
    EXPECT_EQ(coordinator->calls().count(u"flush"_s), 1);
    quit->trigger(); // asked again while waiting: nothing new starts
    settle();
    EXPECT_EQ(coordinator->calls().count(u"flush"_s), 1);
    clock->advance(7.5);
    settle();
    EXPECT_EQ(replies.size(), 0);
    clock->advance(0.5);
    settle();
    ASSERT_TRUE(coordinator->flush && coordinator->flush->isCanceled());
    coordinator->endFlush();
    settle();
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().first().toBool(), true);
    EXPECT_FALSE(recordingDelegate().isTerminationPending());
    SoftwareUpdater::setFactory({});
    VTCloudCoordinator::installBackend(nullptr);
}

TEST(Launch, TheSessionsEndWaitsForTheQuitOrdersAnswerLikeQuit)
{
    writeLegacyLibrary(1);
    auto backend = std::make_shared<FakeBackend>();
    backend->hangingFlush = true;
    VTCloudCoordinator::installBackend(backend);
    recordingDelegate().cloudSync()->setFirstRunQuestion([] { return true; });
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    VantrelApp::shared()->launch({});
    settle();
    ASSERT_EQ(backend->made.size(), 1);
    const auto coordinator = backend->made.first();

    // The session manager waits inside the call: the final upload hangs until the eight seconds are up and
    // stops when asked, and only then does the call answer.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::ScopedClock scoped(clock);
    QSignalSpy replies(&recordingDelegate(), &AppDelegate::terminationReplied);
    double virtualSecondsWaited = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!coordinator->flush)
            return;
        if (!coordinator->flush->isCanceled()) {
            EXPECT_TRUE(recordingDelegate().isTerminationPending());
            if (virtualSecondsWaited < 8.0) {
                clock->advance(0.5);
                virtualSecondsWaited += 0.5;
            }
            return;
        }
        coordinator->endFlush();
        driver.stop();
    });
    driver.start(1);
    EXPECT_TRUE(recordingDelegate().sessionWillEnd());
    driver.stop();
    EXPECT_EQ(replies.size(), 1);
    EXPECT_EQ(coordinator->calls().count(u"flush"_s), 1);
    EXPECT_DOUBLE_EQ(virtualSecondsWaited, 8.0);
    EXPECT_FALSE(recordingDelegate().isTerminationPending());
    // Once the answer is yes, a second notice of the session's end asks nothing again.
    EXPECT_TRUE(recordingDelegate().sessionWillEnd());
    EXPECT_EQ(coordinator->calls().count(u"flush"_s), 1);
    VTCloudCoordinator::installBackend(nullptr);
}

TEST(Launch, AnInstalledPackageBringsCheckForUpdates)
{
    vantrel::test::FakePackageKit packageKit;
    packageKit.setOwner(QCoreApplication::applicationFilePath(), u"vantrel;1.0-1;amd64;installed"_s);
    ASSERT_TRUE(packageKit.registerOnBus());
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    VantrelApp::shared()->launch({});
    settle();
    QAction *check = vantrelMenuItem(u"Vantrel"_s, u"checkForUpdate:"_s);
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->isVisible(); }, 10000));
    ASSERT_NE(recordingDelegate().softwareUpdater(), nullptr);
    EXPECT_FALSE(recordingDelegate().softwareUpdater()->isNull());
    for (const QString &call : packageKit.calls())
        EXPECT_TRUE(call.startsWith(u"CreateTransaction"_s) || call.startsWith(u"SearchFiles"_s)) << qPrintable(call);
}

TEST(Launch, WithoutACloudServiceOrUpdaterNeitherShowsAndTheNetworkLogWaitsForAlt)
{
    writeLegacyLibrary(1);
    int asked = 0;
    recordingDelegate().cloudSync()->setFirstRunQuestion([&] {
        ++asked;
        return true;
    });
    // The package service knows no package that owns this program, as for a build run from its source folder.
    vantrel::test::FakePackageKit packageKit;
    ASSERT_TRUE(packageKit.registerOnBus());
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    VantrelApp::shared()->launch({});
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !packageKit.calls().filter(u"SearchFiles"_s).isEmpty(); }, 10000));
    QTest::qWait(200);

    EXPECT_TRUE(VantrelApp::shared()->launchBeganWithMigrationPending());
    EXPECT_EQ(asked, 0) << "nothing to sync with";
    EXPECT_EQ(recordingDelegate().cloudCoordinator(), nullptr);
    EXPECT_EQ(PuzzleArchive::shared()->cloudCoordinator(), nullptr);
    ASSERT_NE(recordingDelegate().softwareUpdater(), nullptr);
    EXPECT_TRUE(recordingDelegate().softwareUpdater()->isNull());
    QAction *check = vantrelMenuItem(u"Vantrel"_s, u"checkForUpdate:"_s);
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isVisible());
    // The network log is always there, its item shown only while Alt alone is held as the menu opens.
    QAction *log = vantrelMenuItem(u"Window"_s, u"showNetworkLog:"_s);
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->isVisible());
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(SoftwareUpdater::FeedURLDefaultKey).isValid()) << "this build has no feed";
    // The kit's records, then the crash reporter's stack reader; the null updater adds none.
    const auto headings = [](const QList<std::shared_ptr<KTAcknowledgement>> &records) {
        QStringList list;
        for (const auto &record : records)
            list.append(record->headingText());
        return list;
    };
    EXPECT_EQ(headings(recordingDelegate().acknowledgements()),
        headings(acknowledgements() + KTCrashReporter::acknowledgements() + softwareUpdateAcknowledgements()));

    // Quitting waits for nothing.
    QSignalSpy replies(&recordingDelegate(), &AppDelegate::terminationReplied);
    EXPECT_EQ(recordingDelegate().applicationShouldTerminate(), AppDelegate::TerminateReply::TerminateNow);
    settle();
    EXPECT_EQ(replies.size(), 0);
    EXPECT_TRUE(recordingDelegate().sessionWillEnd()) << "nor does the session's end";
    EXPECT_EQ(replies.size(), 0);
}

TEST(Launch, TheAboutBoxIsBuiltOnlyOnceTheFirstWindowHasPainted)
{
    // Its credits are a web page: built during the launch, it would start the web engine before any window shows.
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    VantrelApp::shared()->launch({});
    settle();
    EXPECT_EQ(recordingDelegate().aboutBoxController(), nullptr) << "the about box was built before a window painted";

    // The welcome window is the tests' stand-in, which shows nothing: a window of the test's own paints.
    QWidget window;
    window.resize(240, 120);
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return recordingDelegate().aboutBoxController() != nullptr; }));
}

TEST(Launch, TheAboutBoxOpensFromTheMenuWithTheProgramsNameVersionAndCredits)
{
    KTInstallWebWindowFactories();
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    VantrelApp::shared()->launch({});
    settle();

    const platform::Bundle &bundle = platform::Bundle::mainBundle();
    EXPECT_EQ(bundle.infoValue(platform::Bundle::ShortVersionStringKey).toString(), QStringLiteral(VANTREL_VERSION));
    QAction *about = vantrelMenuItem(u"Vantrel"_s, u"orderFrontStandardAboutPanel:"_s);
    ASSERT_NE(about, nullptr);
    about->trigger();
    auto *controller = dynamic_cast<KTAboutBoxController *>(recordingDelegate().aboutBoxController());
    ASSERT_NE(controller, nullptr) << "the real about box, not the null window";
    KTAboutBoxViewController *content = controller->aboutBoxViewController();
    QWidget *window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QSignalSpy sized(content, &KTAboutBoxViewController::creditsSized);
    ASSERT_TRUE(sized.wait(60000)) << "the credits never loaded";

    EXPECT_EQ(window->windowTitle(), u"About Vantrel"_s);
    EXPECT_EQ(content->appNameTextField()->text(), u"Vantrel"_s);
    EXPECT_EQ(content->appVersionTextField()->text(), u"Version "_s + QStringLiteral(VANTREL_VERSION) + u" (1)"_s);
    EXPECT_TRUE(content->copyrightTextField()->text().contains(u"Fenwary"_s));
    EXPECT_FALSE(content->iconImageView()->pixmap().isNull());
    QString credits;
    bool read = false;
    content->webContentViewController()->webView()->page()->toPlainText([&](const QString &text) {
        credits = text;
        read = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return read; }, 30000));
    EXPECT_TRUE(credits.contains(u"Made by"_s)) << credits.toStdString();
    EXPECT_TRUE(credits.contains(u"Fenwary"_s));
    EXPECT_FALSE(credits.contains(u"could not be located"_s));
    window->close();
    settle();
}

} // namespace
