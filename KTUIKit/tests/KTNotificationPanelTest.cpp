// The notification panel: its timings under the manual clock, how it is dismissed, its size and positions.

#include <KTUIKit/Panels/KTNotificationPanel.h>

#include <KTFoundation/Strings/KTStringUtilities.h>
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>

#include <gtest/gtest.h>

#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Runs the panel under a hand-driven clock and checks when it fades, closes and ignores input,
// then its size and the values accepted as positions. Each test gets its own clock, which is
// current from SetUp to TearDown. Panels are local to a test body, so they are gone before the
// clock is unset. The timing tests move time only through advance(), and their limits sit just
// before and just after each expected moment.
class NotificationPanelTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::Clock::setCurrent(clock); }
    void TearDown() override { platform::Clock::setCurrent(nullptr); }
    // Drains the main queue and Qt's events after each step, so work released by one step has run
    // before the clock moves again. The 1e-9 absorbs the rounding of the summed steps:
    // advance(0.26) makes 26 steps, not a tiny 27th.
    void advance(double seconds)
    {
        // Step by step, so that a repeating timer sees each of its firings.
        for (double done = 0; done < seconds - 1e-9; done += 0.01) {
            // The last step is cut to what is left: 0.025 seconds becomes 0.01, 0.01 and 0.005.
            clock->advance(std::min(0.01, seconds - done));
            platform::MainQueue::drain();
            QCoreApplication::processEvents();
        }
    }
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
};

TEST_F(NotificationPanelTest, FadesTwoSecondsAfterPresentingAndClosesAboutAThirdOfASecondLater)
{
    KTNotificationPanel panel(u"Puzzle saved"_s);
    panel.presentNotification();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.isWaitingToDismiss());
    advance(1.99);
    EXPECT_FALSE(panel.isFading());
    advance(0.02);
    EXPECT_TRUE(panel.isFading());
    EXPECT_FALSE(panel.isWaitingToDismiss());
    // This is 2.27 seconds after presenting: nearly transparent, but still open. The next step, to
    // 2.32, must see it closed.
    advance(0.26);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_LT(panel.windowOpacity(), 0.3);
    advance(0.05);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.isFading());

    panel.presentNotification();
    EXPECT_DOUBLE_EQ(panel.windowOpacity(), 1.0) << "presented again at full opacity";
}

TEST_F(NotificationPanelTest, PresentingAgainRestartsTheDismissalFromZero)
{
    KTNotificationPanel panel(u"One"_s);
    panel.presentNotification();
    advance(1.5);
    panel.presentNotification();
    // Three seconds after the first request but only 1.5 after the second, so a dismissal left
    // over from the first would already show as a fade. At 2.1 seconds after the second it has
    // begun.
    advance(1.5);
    EXPECT_FALSE(panel.isFading());
    advance(0.6);
    EXPECT_TRUE(panel.isFading());
}

TEST_F(NotificationPanelTest, WithoutAnIntervalItStaysUntilAKeyAndASecondRequestKeepsThePace)
{
    KTNotificationPanel panel(u"Stays"_s);
    // Zero turns the automatic dismissal off, so no length of waiting starts a fade.
    panel.setAutodismissInterval(0);
    panel.presentNotification();
    advance(10);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.isWaitingToDismiss());

    QTest::keyClick(panel.notificationView(), Qt::Key_A);
    EXPECT_TRUE(panel.isFading());
    advance(0.1);
    // Both requests arrive 0.1 seconds into the fade. It must still end on the first schedule:
    // open at 0.26, closed at 0.31. A restarted fade would be only 0.21 seconds old by then and
    // the panel still visible.
    panel.handleClose();
    panel.performClose();
    advance(0.16);
    EXPECT_TRUE(panel.isVisible());
    advance(0.05);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(NotificationPanelTest, AClickDismissesButACtrlClickDoesNot)
{
    KTNotificationPanel panel(u"Click me"_s);
    panel.setAutodismissInterval(-1);
    panel.presentNotification();
    // The clock stands still in this test, so only a click can start the fade.
    QTest::mouseClick(panel.notificationView(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_FALSE(panel.isFading());
    QTest::mouseClick(panel.notificationView(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(panel.isFading());
}

TEST_F(NotificationPanelTest, TheSizeFollowsTheTextWrappedAtThreeHundredPointsAndNeverBelowTheIcon)
{
    KTNotificationPanel empty;
    empty.presentNotification();
    // Without text the width is 92 and the height 72, which is 32 plus 40. The long note below
    // adds its text width to the same 92.
    EXPECT_EQ(empty.size(), QSize(32 + 20 + 20 + 20, 72));

    KTNotificationPanel longNote(u"The puzzle “Sunday Stumper” was added to your library and is ready to solve."_s);
    longNote.presentNotification();
    // Asked of the view rather than written as numbers, because the wrapped size depends on the
    // font in use.
    const QSize text = longNote.notificationView()->idealTextSize();
    EXPECT_LE(text.width(), 300);
    EXPECT_EQ(longNote.width(), 92 + text.width());
    EXPECT_EQ(longNote.height(), std::max(72, text.height() + 40));
    EXPECT_GT(longNote.height(), 72) << "a long note wraps onto several lines";
}

struct CodeCase
{
    const char *name;
    QString code;
    KTNotificationPanelScreenPosition position;
};

class NotificationPositionTest : public ::testing::TestWithParam<CodeCase>
{
};

TEST_P(NotificationPositionTest, ScriptingCodesSelectThePosition)
{
    KTNotificationPanel panel;
    // Starting at topLeft makes an ignored code visible: the known codes in the table all expect
    // another position, and the unknown one must leave topLeft in place.
    panel.setScreenDisplayPosition(KTNotificationPanelScreenPosition::topLeft);
    panel.setScreenDisplayPositionWithDescType(ktFourCharCode(GetParam().code));
    EXPECT_EQ(panel.screenDisplayPosition(), GetParam().position);
}

INSTANTIATE_TEST_SUITE_P(Codes, NotificationPositionTest,
    ::testing::Values(CodeCase {"TopCenter", u"tCtr"_s, KTNotificationPanelScreenPosition::topCenter},
        CodeCase {"TopRight", u"tRte"_s, KTNotificationPanelScreenPosition::topRight},
        CodeCase {"Center", u"cNtr"_s, KTNotificationPanelScreenPosition::center},
        CodeCase {"BottomLeft", u"bLft"_s, KTNotificationPanelScreenPosition::bottomLeft},
        CodeCase {"BottomCenter", u"bCtr"_s, KTNotificationPanelScreenPosition::bottomCenter},
        CodeCase {"BottomRight", u"bRte"_s, KTNotificationPanelScreenPosition::bottomRight},
        CodeCase {"UnknownIgnored", u"xXxX"_s, KTNotificationPanelScreenPosition::topLeft}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NotificationPositionRawTest, OnlyZeroToSixArePositions)
{
    // Checks both ends of the range and the first value outside each; a value outside gives an
    // empty result rather than a nearby position.
    EXPECT_EQ(ktNotificationPanelScreenPositionFromRawValue(0), KTNotificationPanelScreenPosition::topLeft);
    EXPECT_EQ(ktNotificationPanelScreenPositionFromRawValue(6), KTNotificationPanelScreenPosition::bottomRight);
    EXPECT_FALSE(ktNotificationPanelScreenPositionFromRawValue(7));
    EXPECT_FALSE(ktNotificationPanelScreenPositionFromRawValue(-1));
}

} // namespace
