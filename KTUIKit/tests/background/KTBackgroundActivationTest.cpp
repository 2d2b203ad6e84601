// Background activation: the count of reasons and the persistent activation over a fake desktop, the update
// pass over real offscreen windows, and the background application's modal session, which the kit's own alerts
// and prompts run through.

#include <KTUIKit/Alerts/KTAlertPanel.h>
#include <KTUIKit/Alerts/KTDefaultAlerts.h>
#include <KTUIKit/Application/KTApplication.h>
#include <KTUIKit/Application/KTBackgroundAppActivation.h>
#include <KTUIKit/Application/KTBackgroundApplication.h>
#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Prompts/KTPrompt.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Windows/ModalSession.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

/** A desktop whose answers the test sets and which counts what it is asked to do. */
struct FakeDesktop
{
    bool frontmost = true;
    bool secureInput = false;
    int activations = 0;
    int hides = 0;

    // The functions read the fields at each call, so a test can change frontmost or secureInput
    // after the activation has been built. They hold a pointer to this desktop, which therefore
    // must outlive the activation.
    KTBackgroundAppActivation::Environment environment()
    {
        return {[this] { return frontmost; }, [this] { ++activations; }, [this] { ++hides; }, [this] { return secureInput; }};
    }
};

class BackgroundActivationTest : public ::testing::Test
{
protected:
    // Declared before the activation so that it is built first and destroyed last.
    FakeDesktop desktop;
    KTBackgroundAppActivation activation {desktop.environment()};
};

TEST_F(BackgroundActivationTest, EachReasonActivatesAndTheLastOneToGoHandsBack)
{
    activation.activateTransiently();
    activation.activateTransiently();
    // A further reason asks for activation again even though the application is already in front.
    EXPECT_EQ(desktop.activations, 2);
    activation.deactivateTransiently();
    EXPECT_EQ(desktop.hides, 0) << "one reason is left";
    EXPECT_EQ(activation.activatedTransientlyCount(), 1);
    activation.deactivateTransiently();
    EXPECT_EQ(desktop.hides, 1);
    EXPECT_EQ(activation.activatedTransientlyCount(), 0);

    // From here on the user has moved to another application, and hiding would act on something no
    // longer in front.
    desktop.frontmost = false;
    activation.activateTransiently();
    activation.deactivateTransiently();
    EXPECT_EQ(desktop.hides, 1) << "an application the user already left is not hidden";
}

TEST_F(BackgroundActivationTest, AnExtraDeactivationHandsBackAndTheCountStartsAgainFromZero)
{
    // With no reason to remove, the count stays at 0 instead of going to -1. Otherwise the next
    // activation would end at 0 and not at 1.
    activation.deactivateTransiently();
    EXPECT_EQ(desktop.hides, 1);
    EXPECT_EQ(activation.activatedTransientlyCount(), 0);
    activation.activateTransiently();
    EXPECT_EQ(activation.activatedTransientlyCount(), 1);
}

TEST_F(BackgroundActivationTest, SecureInputKeepsTransientReasonsBackButNotAPersistentOne)
{
    // Secure input suppresses the call that brings the application forward, not the bookkeeping,
    // so activations and deactivations still pair up.
    desktop.secureInput = true;
    activation.activateTransiently();
    EXPECT_EQ(desktop.activations, 0);
    EXPECT_EQ(activation.activatedTransientlyCount(), 1) << "the reason still counts";
    activation.deactivateTransiently();
    // The hand-back happens even though the application was never brought forward for this reason.
    EXPECT_EQ(desktop.hides, 1);
    activation.activatePersistently();
    EXPECT_EQ(desktop.activations, 1);
    EXPECT_TRUE(activation.isActivatedPersistently());
}

TEST_F(BackgroundActivationTest, ClosingThePersistentlyActiveWindowEndsItAndReleasesBothReasons)
{
    QWidget window;
    window.setWindowTitle(u"Puzzle"_s);
    QList<const void *> closing;
    platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        KTApplication::KTScriptingAppWindowWillCloseNotification(), nullptr, [&](const platform::Notification &note) { closing.append(note.sender); });
    activation.activatePersistently();
    activation.setPersistentlyActiveWindow(&window);
    // Both calls bring the application forward, while together they leave one reason on the count.
    EXPECT_EQ(desktop.activations, 2);
    EXPECT_EQ(activation.activatedTransientlyCount(), 1);
    // One call does all the clearing: it announces the window as closing, forgets it, ends the
    // persistent activation and lowers the count to 0.
    activation.windowWillClose(&window);
    EXPECT_EQ(closing, QList<const void *> {&window});
    EXPECT_FALSE(activation.isActivatedPersistently());
    EXPECT_EQ(activation.persistentlyActiveWindow(), nullptr);
    EXPECT_EQ(activation.activatedTransientlyCount(), 0);
    EXPECT_EQ(desktop.hides, 2) << "the persistent reason and the window's own";
}

TEST_F(BackgroundActivationTest, AnotherApplicationEndsAPersistentActivationAndTheApplicationItselfDoesNot)
{
    // start() connects the activation to application state changes and notifications. Tests that
    // call its methods directly do without it.
    activation.start();
    activation.activatePersistently();
    // Emitted by hand, since no other program can take over on an offscreen platform. Becoming
    // active is the application's own doing and must not end the activation.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(activation.isActivatedPersistently());
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(activation.isActivatedPersistently());
    EXPECT_EQ(desktop.hides, 1);
    activation.userDidActivateAnotherApp();
    EXPECT_EQ(desktop.hides, 1) << "nothing more to end";
}

TEST_F(BackgroundActivationTest, ADeactivationNotificationDuringAPersistentActivationOnlyLowersTheCount)
{
    activation.start();
    auto &center = platform::NotificationCenter::defaultCenter();
    center.post(KTBackgroundAppActivation::KTApplicationShouldActivatePersistently());
    center.post(KTBackgroundAppActivation::KTApplicationShouldActivateTransiently());
    // Sent as notifications, one persistent and one transient request come to 2.
    EXPECT_EQ(activation.activatedTransientlyCount(), 2);
    center.post(KTBackgroundAppActivation::KTApplicationShouldDeactivateTransiently());
    center.post(KTBackgroundAppActivation::KTApplicationShouldDeactivateTransiently());
    EXPECT_EQ(activation.activatedTransientlyCount(), 0);
    // The count is at 0, but the persistent activation still holds the application in front. Only
    // ending that, below, hides it.
    EXPECT_EQ(desktop.hides, 0);
    center.post(KTBackgroundAppActivation::KTApplicationShouldDeactivatePersistently());
    EXPECT_EQ(desktop.hides, 1);
    EXPECT_FALSE(activation.isActivatedPersistently());
}

TEST_F(BackgroundActivationTest, TheUpdatePassTracksEveryVisibleWindowAndCountsOnlyTheTitledOnesAndTheAlert)
{
    activation.start();
    QList<const void *> displayed;
    platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        KTApplication::KTScriptingAppWindowWasDisplayedNotification(), nullptr, [&](const platform::Notification &note) { displayed.append(note.sender); });

    QDialog dialog;
    dialog.setWindowTitle(u"Settings"_s);
    // Neither the tool window nor the pop-up has a title, so they are tracked and not counted.
    QWidget tool(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    QWidget popup(nullptr, Qt::Popup);
    KTAlertPanel alert;
    // Raised above normal windows and without a title, the alert would be ignored on both grounds
    // if it were not an exception.
    platform::setWindowLevel(&alert, platform::WindowLevel::Status);
    QDialog keptOnTop;
    keptOnTop.setWindowTitle(u"Kept on top"_s);
    // This dialog has a title like the first one, so its level is the only thing that can exclude
    // it.
    platform::setWindowLevel(&keptOnTop, platform::WindowLevel::MainMenu);
    // The pop-up last: showing another window would close it.
    for (QWidget *window : {static_cast<QWidget *>(&dialog), &tool, static_cast<QWidget *>(&alert), static_cast<QWidget *>(&keptOnTop), &popup})
        window->show();
    // show() alone changes no count: the update pass runs on the main queue's next turn.
    platform::MainQueue::drain();

    for (QWidget *window : {static_cast<QWidget *>(&dialog), &tool, &popup, static_cast<QWidget *>(&alert), static_cast<QWidget *>(&keptOnTop)})
        EXPECT_TRUE(activation.previouslyVisibleWindows().contains(window)) << qPrintable(window->windowTitle());
    EXPECT_FALSE(activation.isIgnoredWindow(&dialog));
    EXPECT_TRUE(activation.isIgnoredWindow(&tool));
    EXPECT_TRUE(activation.isIgnoredWindow(&popup));
    EXPECT_FALSE(activation.isIgnoredWindow(&alert)) << "the alert counts even kept on top";
    EXPECT_TRUE(activation.isIgnoredWindow(&keptOnTop));
    // Five windows are visible and two count, the dialog and the alert. The display notification
    // follows the same choice.
    EXPECT_EQ(activation.activatedTransientlyCount(), 2);
    EXPECT_EQ(displayed.size(), 2);
    EXPECT_TRUE(displayed.contains(&dialog) && displayed.contains(&alert));

    popup.hide();
    dialog.hide();
    platform::MainQueue::drain();
    // Hiding the pop-up takes nothing away as it never counted; hiding the dialog lowers 2 to 1,
    // and the alert keeps the application in front.
    EXPECT_EQ(activation.activatedTransientlyCount(), 1);
    EXPECT_FALSE(activation.previouslyVisibleWindows().contains(&popup));
    EXPECT_EQ(desktop.hides, 0);
    alert.hide();
    platform::MainQueue::drain();
    EXPECT_EQ(activation.activatedTransientlyCount(), 0);
    // Handed back although the tool window and the dialog kept on top are still showing, as
    // ignored windows hold nothing.
    EXPECT_EQ(desktop.hides, 1);

    // A counted window destroyed while shown still gives its reason back.
    auto *gone = new QDialog;
    gone->setWindowTitle(u"Gone"_s);
    gone->show();
    platform::MainQueue::drain();
    EXPECT_EQ(activation.activatedTransientlyCount(), 1);
    // Deleted without being hidden first, so the pass has to notice by itself that a window it had
    // counted no longer exists.
    delete gone;
    platform::MainQueue::drain();
    activation.updateWindows();
    EXPECT_EQ(activation.activatedTransientlyCount(), 0);
}

TEST(BackgroundApplicationTest, AModalSessionFloatsTheWindowAndRestoresItsLevel)
{
    auto *application = qobject_cast<KTBackgroundApplication *>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // The application works with the shared activation and not with a fixture's own. Its count may
    // carry over from other tests, so it is compared with the value before.
    KTBackgroundAppActivation &shared = KTBackgroundAppActivation::shared();
    const qint64 before = shared.activatedTransientlyCount();
    QDialog window;
    window.setWindowTitle(u"Choose"_s);
    platform::setWindowLevel(&window, platform::WindowLevel::ModalPanel);
    int levelDuringSession = -1;
    qint64 countDuringSession = -1;
    // runModalForWindow blocks, so the checks are queued beforehand and run in the session's own
    // event loop. stopModal then ends the session, and its 7 becomes the return value.
    QTimer::singleShot(0, qApp, [&] {
        levelDuringSession = platform::windowLevel(&window);
        countDuringSession = shared.activatedTransientlyCount();
        platform::stopModal(7);
    });
    EXPECT_EQ(application->runModalForWindow(&window), 7);
    EXPECT_EQ(levelDuringSession, platform::WindowLevel::Floating);
    EXPECT_EQ(countDuringSession, before + 1);
    // The level the window had before comes back, not a default one.
    EXPECT_EQ(platform::windowLevel(&window), platform::WindowLevel::ModalPanel);
    window.hide();
    platform::MainQueue::drain();
}

// A prompt's content: an empty view of some size.
class EmptyContent : public KTViewController
{
protected:
    // The override does not call the base class, so it has to set the view and mark it as loaded
    // itself. The minimum size gives the panel something to lay out.
    void loadView() override
    {
        auto *view = new QWidget;
        view->setMinimumSize(200, 22);
        setView(view);
        setViewIsLoaded(true);
    }
};

struct KitModalCase
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores and wants no duplicates.
    const char *name;
    // Opens the alert or prompt, blocks until its session ends and returns the session's code.
    std::function<int()> run;
};

class BackgroundApplicationKitModals : public ::testing::TestWithParam<KitModalCase>
{
};

TEST_P(BackgroundApplicationKitModals, RunThroughTheApplicationsModalEntry)
{
    KTBackgroundAppActivation &shared = KTBackgroundAppActivation::shared();
    const qint64 before = shared.activatedTransientlyCount();
    int levelDuringSession = -1;
    qint64 countDuringSession = -1;
    QTimer::singleShot(0, qApp, [&] {
        // If no modal window is up, the level stays at -1 and the expectation below fails instead
        // of a null pointer being used.
        if (QWidget *modal = QApplication::activeModalWidget())
            levelDuringSession = platform::windowLevel(modal);
        countDuringSession = shared.activatedTransientlyCount();
        platform::stopModal(5);
    });
    // The 5 given to stopModal comes out of the alert or prompt unchanged, which shows that the
    // session stopped was theirs.
    EXPECT_EQ(GetParam().run(), 5);
    EXPECT_EQ(levelDuringSession, platform::WindowLevel::Floating) << "in front of other programs' windows";
    EXPECT_EQ(countDuringSession, before + 1) << "the program is activated for the session";
    platform::MainQueue::drain();
    // A deferred deletion waits for an event loop, and none runs between tests, so it is carried
    // out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the prompt's panel
}

// The widgets are made inside the lambdas, which run during the test. Made as parameter values,
// they would be built before the application object is.
INSTANTIATE_TEST_SUITE_P(Kit, BackgroundApplicationKitModals,
    ::testing::Values(KitModalCase {"Alert", [] { return KTRunSimpleAlertPanel(u"Update"_s, u"A new version is ready."_s); }},
        KitModalCase {"Prompt",
            [] {
                auto prompt = KTPrompt::promptWithDefaultPanelForContent(new EmptyContent);
                // The local variable keeps the prompt alive until its modal session has returned.
                return prompt->presentModally();
            }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BackgroundApplicationTest, FinishingLaunchingStartsTheSharedActivation)
{
    auto *application = qobject_cast<KTBackgroundApplication *>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // Starting is a lasting effect on the shared activation: tests run later in the same process
    // find it started.
    application->finishLaunching();
    EXPECT_TRUE(KTBackgroundAppActivation::shared().isStarted());
}

} // namespace
