// The launch order across the application and its delegate, queued launch actions, URL requests, the
// Settings rename, the first-launch flag, the news check, the acknowledgements and singleton windows.

#include "TestApplication.h"

#include <KTUIKit/Application/KTApplicationDelegate.h>
#include <KTUIKit/Application/KTApplicationInfo.h>
#include <KTUIKit/Application/KTMainMenu.h>

#include <KTFoundation/System/KTAcknowledgement.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Application/URLEventDispatcher.h>
#include <Platform/UI/Windows/WindowController.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace
{

// The delegate logs each launch hook in steps, and LaunchTest compares that list with the expected
// order. launch() builds an application menu, queues two actions and then lets the application
// finish launching, so the whole sequence runs inside one call. Other tests deliver URLs through
// the dispatcher, vary the stored news address or use a delegate without launching. User defaults,
// the main menu and the installed URL handler belong to the process, so tests reset the ones they
// depend on.
class RecordingDelegate : public KTApplicationDelegate
{
public:
    QStringList steps;
    int activations = 0;

    // Logged before the base class runs, so anything the base starts appears after this entry.
    void applicationWillFinishLaunching() override
    {
        steps << u"will-finish (own work)"_s;
        KTApplicationDelegate::applicationWillFinishLaunching();
    }
    // The two entries enclose the base call: whatever stands between them in the expected list
    // happened inside it.
    void applicationDidFinishLaunching() override
    {
        steps << u"did-finish (own work)"_s;
        KTApplicationDelegate::applicationDidFinishLaunching();
        steps << u"did-finish (after the base)"_s;
    }
    void createAboutBox() override
    {
        steps << u"about box"_s;
        KTApplicationDelegate::createAboutBox();
    }
    void ktLoadPlugIns() override
    {
        steps << u"plug-ins"_s;
        KTApplicationDelegate::ktLoadPlugIns();
    }
    QAction *makeLocalizationFeedbackMenuItem() override
    {
        steps << u"localization feedback"_s;
        return KTApplicationDelegate::makeLocalizationFeedbackMenuItem();
    }
    // The base class is left out on purpose of the test run: only the moment of the call is
    // recorded and no updater is started.
    void initializeSoftwareUpdater() override { steps << u"software updater"_s; }
    // Counts the request without passing it on. The URL tests use the count to tell handled
    // requests from dropped ones.
    void activateIgnoringOtherApps() override
    {
        steps << u"activate"_s;
        ++activations;
    }
};

class LaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A switch stored by an earlier test would decide whether launching makes a news
        // presenter.
        platform::UserDefaults::standard().removeObject(KTUserInterfaceApplicationDelegate::KTEnableNewsChecksKey());
        platform::Application::setDelegate(&delegate);
    }
    void TearDown() override
    {
        platform::Application::setDelegate(nullptr);
        // The main menu outlives the test, and a second launch would otherwise find the old
        // application menu first.
        ktMainMenu()->clear();
    }
    // The order matters: the menu has to exist before launching renames its items, and the two
    // actions have to be added before launching to be queued instead of going to the main queue.
    void launch()
    {
        QMenu *applicationMenu = ktMainMenu()->addMenu(u"Vantrel"_s);
        applicationMenu->addAction(u"About Vantrel"_s);
        applicationMenu->addAction(u"Preferences…"_s);
        applicationMenu->addAction(u"Settings…"_s);
        runAfterAppDidFinishLaunching([this] { delegate.steps << u"queued 1"_s; });
        runAfterAppDidFinishLaunching([this] { delegate.steps << u"queued 2"_s; });
        app().finishLaunching();
    }
    RecordingDelegate delegate;
};

TEST_F(LaunchTest, RunsEveryStepInOrder)
{
    // Setting the application's delegate also makes it the shared controller.
    EXPECT_EQ(KTUserInterfaceApplicationDelegate::sharedController(), &delegate);
    EXPECT_EQ(delegate.queuedLaunchActionCount(), 0);
    launch();
    // The queued actions run in the order they were added, after the updater step and before the
    // application is activated, and all of that before the base class returns.
    EXPECT_EQ(delegate.steps,
        QStringList({u"will-finish (own work)"_s, u"about box"_s, u"plug-ins"_s, u"did-finish (own work)"_s, u"localization feedback"_s, u"software updater"_s,
            u"queued 1"_s, u"queued 2"_s, u"activate"_s, u"did-finish (after the base)"_s}));
    EXPECT_TRUE(delegate.applicationHasFinishedLaunching());
    EXPECT_EQ(delegate.queuedLaunchActionCount(), 0);
    EXPECT_EQ(delegate.openURLEventHandlers(), QList<QObject *> {&delegate}) << "the delegate handles URLs itself once launched";
    ASSERT_NE(delegate.appMovementMonitor(), nullptr);
    ASSERT_NE(delegate.aboutBoxController(), nullptr);
    // The page is loaded once during launch. The cast relies on the about box being a
    // KTNullWebWindowController here.
    EXPECT_EQ(static_cast<KTNullWebWindowController *>(delegate.aboutBoxController())->loads(), 1);

    // Only the first Settings or Preferences item of the application menu is renamed.
    const QList<QAction *> items = ktMainMenu()->actions().first()->menu()->actions();
    // Item 0 is About, item 1 was “Preferences…” and item 2 was called “Settings…” from the start,
    // so both now read the same.
    EXPECT_EQ(items[1]->text(), u"Settings…"_s);
    EXPECT_EQ(items[2]->text(), u"Settings…"_s);
    EXPECT_EQ(KTApplicationDelegate::KTSettingsMenuItemName(), u"Settings…"_s);
    EXPECT_EQ(KTApplicationDelegate::KTSettingsWindowName(), ktApplicationName() + u" Settings"_s);

    // After launching, an action runs on the main queue's next turn, never inside the caller.
    runAfterAppDidFinishLaunching([this] { delegate.steps << u"later"_s; });
    // Checked before the queue is drained: an action run directly by the caller would already be
    // in the list.
    EXPECT_FALSE(delegate.steps.contains(u"later"_s));
    platform::MainQueue::drain();
    EXPECT_EQ(delegate.steps.count(u"later"_s), 1);
}

TEST_F(LaunchTest, TheNewsCheckRunsForAnHttpsAddressWhenEnabledAndNotWhenSwitchedOff)
{
    auto &defaults = platform::UserDefaults::standard();
    // Has to be stored before launching, because the presenter is made during launch and gets its
    // address then.
    defaults.setValue(KTNewsCheckBaseURLKey(), u"https://news.vantrel.example"_s);
    launch();
    ASSERT_NE(delegate.newsPresenter(), nullptr);
    // checks() and baseURL() are reached through the concrete class, so the type is verified
    // before it is used.
    auto *presenter = dynamic_cast<KTNullNewsPresenter *>(delegate.newsPresenter().get());
    ASSERT_NE(presenter, nullptr);
    // Only scheme and host were stored; the delegate adds the path itself.
    EXPECT_EQ(presenter->baseURL().path(), u"/news/check.php"_s);
    // Launching has already made one check, so the explicit call below brings the count to 2.
    EXPECT_EQ(presenter->checks(), 1);
    delegate.checkForNews();
    EXPECT_EQ(presenter->checks(), 2);
    // Runs what is still queued while the delegate and its presenter exist.
    platform::MainQueue::drain();

    // The address is still stored, so the switch alone explains why this delegate gets no
    // presenter.
    RecordingDelegate off;
    defaults.setValue(KTUserInterfaceApplicationDelegate::KTEnableNewsChecksKey(), false);
    off.initializeNewsPresenter(KTGlobalAlertContext());
    EXPECT_EQ(off.newsPresenter(), nullptr);
    // Checking without a presenter has to be harmless.
    off.checkForNews();
    defaults.removeObject(KTUserInterfaceApplicationDelegate::KTEnableNewsChecksKey());
    defaults.removeObject(KTNewsCheckBaseURLKey());
}

// No address is built in, and only an https one (or plain http to this machine) is asked.
TEST_F(LaunchTest, TheNewsEndpointMustBeHttpsOrLoopback)
{
    auto &defaults = platform::UserDefaults::standard();
    const struct
    {
        // No value means the key is removed, as on a machine where nobody set an address.
        std::optional<QString> base;
        bool presenter;
    } cases[] {{std::nullopt, false}, {u"http://news.vantrel.example"_s, false}, {u"ftp://news.vantrel.example"_s, false}, {u"https://"_s, false},
        {u"https://news.vantrel.example"_s, true}, {u"http://127.0.0.1:8080"_s, true}};
    for (const auto &c : cases) {
        if (c.base)
            defaults.setValue(KTNewsCheckBaseURLKey(), *c.base);
        else
            defaults.removeObject(KTNewsCheckBaseURLKey());
        // A new delegate for each case, so no presenter is carried over from the case before.
        RecordingDelegate candidate;
        candidate.initializeNewsPresenter(KTGlobalAlertContext());
        EXPECT_EQ(candidate.newsPresenter() != nullptr, c.presenter) << qPrintable(c.base.value_or(u"(none)"_s));
        platform::MainQueue::drain();
    }
    defaults.removeObject(KTNewsCheckBaseURLKey());
}

// A URL handler that accepts the URLs it is told to and records what it was asked.
class Handler : public QObject, public KTOpenURLEventHandler
{
public:
    // The log belongs to the caller and must outlive the handler. Two handlers can share one log,
    // and the order of its entries then shows who was asked first.
    Handler(QString name, QStringList *log, bool accepts)
        : m_name(std::move(name))
        , m_log(log)
        , m_accepts(accepts)
    {
    }
    // Returning false passes the request on to the next handler; returning true ends the search.
    bool handleEventRequestToOpenURL(const QUrl &url) override
    {
        *m_log << m_name + u' ' + url.toString();
        return m_accepts;
    }

private:
    QString m_name;
    QStringList *m_log;
    bool m_accepts;
};

TEST_F(LaunchTest, URLRequestsGoToTheNewestHandlerFirstThenTheDelegateThenThePreviousHandler)
{
    QStringList previous;
    // Installed before launching, so that the delegate finds it as the previous handler when it
    // registers its own.
    platform::URLEventDispatcher::installHandler([&previous](const QString &text) { previous << text; });
    QStringList asked;
    Handler a(u"A"_s, &asked, false), b(u"B"_s, &asked, false);
    launch();
    delegate.registerOpenURLEventHandler(&a);
    delegate.registerOpenURLEventHandler(&b);
    // Registering a second time changes nothing: A keeps its place behind the newer B, and the
    // delegate stays last.
    delegate.registerOpenURLEventHandler(&a);
    EXPECT_EQ(delegate.openURLEventHandlers(), QList<QObject *>({&b, &a, &delegate}));

    const QString scheme = KTUserInterfaceApplicationDelegate::ktApplicationSpecificURLScheme();
    const int activationsBefore = delegate.activations;
    platform::URLEventDispatcher::deliver(scheme + u"://nobody/wants/this"_s);
    // Both handlers refuse, so each is asked once, the newest first.
    EXPECT_EQ(asked, QStringList({u"B "_s + scheme + u"://nobody/wants/this"_s, u"A "_s + scheme + u"://nobody/wants/this"_s}));
    EXPECT_EQ(previous, QStringList {scheme + u"://nobody/wants/this"_s}) << "the same request goes on to the previous handler";
    EXPECT_EQ(delegate.activations, activationsBefore);

    // Text without a scheme still reaches the previous handler, whose list grows from one entry to
    // two.
    platform::URLEventDispatcher::deliver(u"not a url"_s);
    EXPECT_EQ(previous.size(), 2);

    // Acknowledgements: with and without "//", but not with a trailing slash.
    struct Case
    {
        QString text;
        bool shown;
    };
    // In the first form the word is the URL's host, in the second its path, so both have to be
    // recognized. The trailing slash of the third adds a path “/” to the host, and that no longer
    // matches.
    const QList<Case> cases = {{scheme + u"://acknowledgements"_s, true}, {scheme + u":acknowledgements"_s, true}, {scheme + u"://acknowledgements/"_s, false}};
    for (const Case &c : cases) {
        // The controller may not exist before the page is first shown, which counts as 0.
        // Comparing with the count before each delivery keeps the cases independent.
        const int showingsBefore
            = delegate.acknowledgementsController() ? static_cast<KTNullWebWindowController *>(delegate.acknowledgementsController())->showings() : 0;
        platform::URLEventDispatcher::deliver(c.text);
        const int showings
            = delegate.acknowledgementsController() ? static_cast<KTNullWebWindowController *>(delegate.acknowledgementsController())->showings() : 0;
        EXPECT_EQ(showings - showingsBefore, c.shown ? 1 : 0) << qPrintable(c.text);
    }
    EXPECT_GT(delegate.activations, activationsBefore) << "a handled request brings the application forward";
}

TEST(LaunchWithoutPreviousHandlerTest, AnUnhandledURLIsDroppedWithoutActivating)
{
    // The dispatcher keeps its handler between tests, and one left behind would be taken for the
    // previous handler.
    platform::URLEventDispatcher::removeHandler();
    RecordingDelegate delegate;
    // Registers for URLs directly, without going through a launch.
    delegate.registerForGetURLEvent();
    platform::URLEventDispatcher::deliver(u"vantrel://nothing"_s);
    EXPECT_EQ(delegate.activations, 0);
}

TEST(FirstLaunchTest, AnswersYesOnceOnAFreshDomain)
{
    platform::UserDefaults::standard().removeObject(KTApplicationDelegate::KTHasLaunchedBeforeKey());
    KTApplicationDelegate delegate;
    // The first question is answered with yes and leaves its mark in the user defaults. Both the
    // same delegate and a new one then answer no, so the answer does not depend on the object.
    EXPECT_TRUE(delegate.isFirstTimeApplicationHasLaunched());
    EXPECT_FALSE(delegate.isFirstTimeApplicationHasLaunched());
    EXPECT_FALSE(KTApplicationDelegate().isFirstTimeApplicationHasLaunched());
}

TEST(AcknowledgementsTest, ThePageListsEachRecordOnceSortedByHeading)
{
    auto zlib = std::make_shared<KTAcknowledgement>(u"zlib"_s, u"© Jean-loup Gailly"_s, u"<p>z</p>"_s);
    auto icu = std::make_shared<KTAcknowledgement>(u"ICU"_s, u"© Unicode"_s, QString());
    auto other = std::make_shared<KTAcknowledgement>(u"ICU"_s, u"© Another"_s, QString());
    // zlib is passed twice and listed once; the two ICU records come after it and are sorted
    // before it.
    const QString page = KTApplicationDelegate::acknowledgementsHTML({zlib, icu, zlib, other});
    EXPECT_FALSE(page.contains(u"%{"_s));
    EXPECT_TRUE(page.contains(u"<title>Acknowledgements</title>"_s));
    EXPECT_EQ(page.count(u"<dt>zlib"_s), 1);
    EXPECT_EQ(page.count(u"<dt>ICU"_s), 2) << "equal headings of different records both stay";
    EXPECT_LT(page.indexOf(u"<dt>ICU"_s), page.indexOf(u"<dt>zlib"_s));
    EXPECT_TRUE(page.contains(u"<dt>zlib<dd><div class='preWithWordWrap'><p>© Jean-loup Gailly</p><div><p>z</p></div>"_s));
}

// Q_OBJECT in a source file needs the .moc include at the end of this file, or the class has no
// meta-object code to link with.
class PrefsController : public platform::WindowController
{
    Q_OBJECT
public:
    PrefsController()
        : platform::WindowController(new QWidget)
    {
    }
};

TEST(SingletonWindowTest, OneControllerPerClassNameAndNoneForAnUnknownName)
{
    // The factory is registered under a plain string for the class as a whole, so a delegate made
    // afterwards can use it.
    KTApplicationDelegate::registerWindowControllerClass(u"PrefsController"_s, [] { return new PrefsController; });
    KTApplicationDelegate delegate;
    EXPECT_EQ(delegate.singletonWindowWithControllerClassName(u"NoSuchController"_s), nullptr);
    // Showing an unknown name does nothing, as no controller can be made for it.
    delegate.showSingletonWindowWithControllerClassName(u"NoSuchController"_s);
    EXPECT_FALSE(delegate.singletonWindowIsOpenWithControllerClassName(u"PrefsController"_s));
    platform::WindowController *controller = delegate.singletonWindowWithControllerClassName(u"PrefsController"_s);
    ASSERT_NE(controller, nullptr);
    // The second request returns the controller made by the first instead of calling the factory
    // again.
    EXPECT_EQ(delegate.singletonWindowWithControllerClassName(u"PrefsController"_s), controller);
    // Full screen is reported only around this call, because the window is set up while it is
    // being shown. The flag sits on the shared application object, so it is put back at once for
    // later tests.
    app().fullScreen = true;
    delegate.showSingletonWindowWithControllerClassName(u"PrefsController"_s);
    app().fullScreen = false;
    EXPECT_TRUE(delegate.singletonWindowIsOpenWithControllerClassName(u"PrefsController"_s));
    EXPECT_EQ(controller->window()->property("ktCollectionBehavior").toULongLong(), 0x108u);
}

} // namespace

#include "KTLaunchTest.moc"
