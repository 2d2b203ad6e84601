// The kit's application class on a real KTApplication: start-up effects, idle time, the exception filter,
// attention requests, the sender of the current action and the target-action override.

#include "TestApplication.h"

#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTUIKit/Application/KTApplicationInfo.h>
#include <KTUIKit/Application/KTShellFolders.h>
#include <KTUIKit/Application/KTTargetActionOverrideHandler.h>
#include <KTUIKit/Prompts/KTProgressPanelController.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/UI/Responders/ActionResponder.h>
#include <Platform/UI/Windows/Sheets.h>
#include <Platform/UI/Windows/WindowController.h>

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace
{

// The tests drive the one application object through app() and read back return values or the
// records TestApplication keeps. That object outlives each test, so a test first clears the
// records and sets the flags it depends on. Idle time is measured against a manual clock. Probe
// and Responder read the application's state from inside an event or an action, because the
// dispatching flag and the current sender are gone again once the handler returns.
TEST(KTApplicationStartTest, SetsTheUserAgentAndSendsStandardErrorToTheConsoleLog)
{
    ASSERT_NE(KTApplication::ktSharedApplication(), nullptr);
    EXPECT_EQ(KTUserInterfaceApplication::ktSharedApplication(), KTApplication::ktSharedApplication());
    const QString agent = KTHTTPRequest::defaultUserAgent();
    EXPECT_TRUE(agent.startsWith(ktApplicationName() + u'/' + ktShortVersionString() + u" (Linux "_s)) << qPrintable(agent);
    // No home page is built in: the agent names one only when it is set.
    EXPECT_TRUE(ktApplicationHomePageURLString().isEmpty());
    // The home page would follow a "; " inside the parentheses, so an empty one must not leave
    // that separator behind.
    EXPECT_TRUE(agent.endsWith(u")"_s) && !agent.endsWith(u"; )"_s)) << qPrintable(agent);

    EXPECT_EQ(app().pathForConsoleLoggingToAppSupportFolder(), ktShellApplicationSupportFolderPath(u"Logs/Console.log"_s));
    // The main function works this out by comparing inode and device of standard error and the log
    // file. It cannot be checked here, since standard error is already back on the terminal.
    EXPECT_TRUE(g_standardErrorWentToConsoleLog);
    EXPECT_FALSE(app().supportsFullScreenMode());
}

// Records what the application tells while an event is being handled, and throws on request.
class Probe : public QObject
{
public:
    // No idle time is negative, so a 0 read later proves that the handler ran and stored it.
    double idleDuringEvent = -1;
    bool dispatching = false;
    bool throwNext = false;
    int handled = 0;

    // Only QEvent::User is recorded. Other types go to the base class, so the timer tick in the
    // idle test leaves these fields alone.
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++handled;
        idleDuringEvent = app().idleTime();
        dispatching = app().isDispatchingMostRecentEvent();
        if (throwNext) {
            // Cleared before throwing, so that the next event is handled normally.
            throwNext = false;
            throw std::runtime_error("the handler failed");
        }
        return true;
    }
};

class KTApplicationClockTest : public ::testing::Test
{
protected:
    // Time now moves only when a test calls advance, which makes exact idle times possible.
    void SetUp() override { platform::Clock::setCurrent(clock); }
    void TearDown() override { platform::Clock::setCurrent(nullptr); }
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(1000));
};

TEST_F(KTApplicationClockTest, OnlyInputAndApplicationEventsResetTheIdleTime)
{
    // Counting starts at 1000 on the manual clock; after advance(5) the idle time is 1005 - 1000 =
    // 5.
    app().resetIdleTimeCounter();
    clock->advance(5);
    EXPECT_DOUBLE_EQ(app().idleTime(), 5);

    // A timer tick is neither input nor the application's own: the idle time goes on.
    Probe probe;
    // Built by hand and sent directly, so no real timer has to fire.
    QTimerEvent tick(1);
    QCoreApplication::sendEvent(&probe, &tick);
    EXPECT_DOUBLE_EQ(app().idleTime(), 5);

    QEvent user(QEvent::User);
    QCoreApplication::sendEvent(&probe, &user);
    // Zero here means the counter is reset before the handler is called, not after it returns.
    EXPECT_EQ(probe.idleDuringEvent, 0) << "read inside an event handler";
    EXPECT_TRUE(probe.dispatching);
    EXPECT_FALSE(app().isDispatchingMostRecentEvent());
    EXPECT_DOUBLE_EQ(app().idleTime(), 0);
    EXPECT_EQ(app().lastEventDate(), clock->now());
}

TEST(KTApplicationExceptionTest, AnExceptionEscapingAHandlerIsReportedAndTheEventLoopGoesOn)
{
    app().reported.clear();
    Probe probe;
    probe.throwNext = true;
    // Both events are queued before any is handled, so the second one can only be counted if the
    // loop survives the exception from the first. The queue owns posted events, hence the plain
    // new.
    QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    // The probe counts before it throws, so the failed event is included.
    EXPECT_EQ(probe.handled, 2);
    ASSERT_EQ(app().reported.size(), 1);
    EXPECT_EQ(app().reported[0].name, u"std::runtime_error"_s);
    EXPECT_EQ(app().reported[0].reason, u"the handler failed"_s);
    // The flag must be lowered on the exception path too.
    EXPECT_FALSE(app().isDispatchingMostRecentEvent());
}

TEST(KTApplicationAttentionTest, SuppressedRequestsAreNotAskedAndIdentifierZeroIsNotCancelled)
{
    app().attentionRequests = 0;
    app().cancelledRequests.clear();
    app().setSuppressUserAttentionRequests(true);
    // 0 stands for "no request was made". Cancelling it is ignored, so a caller can hand back
    // whatever it was given.
    EXPECT_EQ(app().requestUserAttention(KTApplication::AttentionRequestType::Critical), 0);
    EXPECT_EQ(app().attentionRequests, 0);
    app().cancelUserAttentionRequest(0);
    EXPECT_TRUE(app().cancelledRequests.isEmpty());

    app().setSuppressUserAttentionRequests(false);
    const int identifier = app().requestUserAttention(KTApplication::AttentionRequestType::Informational);
    // TestApplication returns its raised counter as the identifier, which gives 1 here.
    EXPECT_NE(identifier, 0);
    EXPECT_EQ(app().attentionRequests, 1);
    app().cancelUserAttentionRequest(identifier);
    EXPECT_EQ(app().cancelledRequests, QList<int> {identifier});
}

class Responder : public QObject, public platform::ActionResponder
{
public:
    QObject *senderSeen = nullptr;
    int performed = 0;
    bool respondsToAction(const QString &action) const override { return action == u"check:"_s; }
    void performAction(const QString &, QObject *) override
    {
        ++performed;
        // Has to be read during the action: the application forgets the sender as soon as
        // sendAction is done.
        senderSeen = app().senderOfCurrentAction();
    }
};

class OverridingWindow : public QWidget, public KTTargetActionOverrideHandler
{
public:
    QObject *replacement = nullptr;
    // Returning null leaves the proposed target in place.
    QObject *overrideTarget(const QString &, QObject *, QObject *) override { return replacement; }
};

TEST(KTApplicationAttentionTest, AProgressPanelSuppressesRequestsWhileItShowsFreeStandingOrAsASheet)
{
    app().setSuppressUserAttentionRequests(false);
    app().attentionRequests = 0;
    auto panel = std::make_shared<KTProgressPanelController>();
    panel->startProgressPanel(u"Saving"_s, QString(), [](int) {});
    EXPECT_EQ(app().requestUserAttention(KTApplication::AttentionRequestType::Critical), 0);
    panel->stopProgressSheet();
    EXPECT_NE(app().requestUserAttention(KTApplication::AttentionRequestType::Critical), 0) << "the application asks again";
    // Only the second request got as far as the platform; the one made while the panel was showing
    // was answered with 0 before that.
    EXPECT_EQ(app().attentionRequests, 1);

    QWidget window;
    window.resize(400, 300);
    window.show();
    // With a window passed in, the same panel is shown as a sheet on it.
    panel->startProgressPanel(u"Saving"_s, QString(), &window, [](int) {});
    EXPECT_TRUE(app().suppressUserAttentionRequests());
    // A sheet ended by the window rather than by the controller also lifts the suppression.
    platform::endSheet(panel->progressPanel(), 0);
    EXPECT_FALSE(app().suppressUserAttentionRequests());
    EXPECT_FALSE(panel->isShowingProgressPanel());
}

TEST(KTApplicationActionTest, TheSenderIsKnownWhileTheActionRunsAndTheKeyWindowMayRedirectIt)
{
    Responder proposed, redirected;
    QObject sender;
    EXPECT_TRUE(app().sendAction(u"check:"_s, &proposed, &sender));
    EXPECT_EQ(proposed.senderSeen, &sender);
    EXPECT_EQ(app().senderOfCurrentAction(), nullptr);

    auto *window = new OverridingWindow;
    platform::WindowController controller(window);
    window->show();
    QApplication::setActiveWindow(window);
    // Activation may arrive later through the event loop, and the override is looked for on the
    // active window, so the test cannot go on without it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->replacement = &redirected;
    // Asking for the target performs nothing, so the counts below come from sendAction alone.
    EXPECT_EQ(app().targetForAction(u"check:"_s, &proposed, &sender), &redirected);
    EXPECT_TRUE(app().sendAction(u"check:"_s, &proposed, &sender));
    EXPECT_EQ(redirected.performed, 1);
    // This one is from the first sendAction, before the window redirected anything.
    EXPECT_EQ(proposed.performed, 1);
    window->replacement = nullptr;
    EXPECT_EQ(app().targetForAction(u"check:"_s, &proposed, &sender), &proposed);
}

} // namespace
