// Frame-based resizing: windows anchored at the top and asked of their delegate, lower siblings moving,
// a window resized around one branch of its content, layout adjustments, animation durations in virtual time,
// and the measuring helpers.

#include <KTUIKit/Extensions/KTDynamicSizing.h>
#include <KTUIKit/Extensions/KTLayoutAdjustment.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/UI/Controls/TextField.h>
#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Windows/Window.h>
#include <Platform/UI/Windows/WindowDelegate.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace
{

// Lets a test decide the answer to a proposed window size. answer must be set before the window
// asks, because calling an empty std::function throws.
class SizeDelegate : public QObject, public platform::WindowResizeDelegate
{
public:
    std::function<QSizeF(QSizeF)> answer;
    QSizeF windowWillResize(QWidget *, const QSizeF &size) override { return answer(size); }
};

// Gives each test a shown window with the frame (100, 100, 400, 300); the expected frames below
// are worked out from these numbers.
class KTDynamicSizingWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::setWindowFrame(&window, QRect(100, 100, 400, 300));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Showing a window can move or resize it, so the frame is set once more after it is
        // exposed, and the assertion stops the test if it did not take.
        platform::setWindowFrame(&window, QRect(100, 100, 400, 300));
        ASSERT_EQ(platform::windowFrame(&window), QRect(100, 100, 400, 300));
    }
    platform::Window window;
};

TEST_F(KTDynamicSizingWindow, AnchoredResizeKeepsTheTopAndSplitsTheWidth)
{
    ktResizeWindowVerticallyBy(&window, 50, 21, false);
    // The top edge stays at 100; 10 of the 21 go to the left (the floor of 10.5), 11 to the right.
    EXPECT_EQ(platform::windowFrame(&window), QRect(90, 100, 421, 350));
    // The bottom edge is at 100 + 350 = 450 and stays there, so with the height back at 300 the
    // top moves down to 150.
    ktAdjustWindowHeight(&window, -50, false, false);
    // Not anchored: the bottom-left corner stays.
    EXPECT_EQ(platform::windowFrame(&window), QRect(90, 150, 421, 300));
    // Takes the new height and width themselves, height first, and not a change to them.
    ktSetContentHeight(&window, 320, 400, false, true);
    EXPECT_EQ(window.size(), QSize(400, 320));
}

TEST_F(KTDynamicSizingWindow, DelegateDecidesTheSize)
{
    SizeDelegate delegate;
    window.setDelegate(&delegate);
    // Each proposal is answered with the current frame size, so no change is granted: the query
    // must say no and the resize must leave the frame alone.
    delegate.answer = [this](QSizeF) { return QSizeF(platform::windowFrame(&window).size()); };
    EXPECT_FALSE(ktCanResizeVerticallyBy(&window, 40, 0));
    ktResizeWindowVerticallyBy(&window, 40, 0, false);
    EXPECT_EQ(platform::windowFrame(&window), QRect(100, 100, 400, 300));

    // Widths allowed, heights refused.
    delegate.answer = [](QSizeF size) { return QSizeF(size.width(), 300); };
    EXPECT_TRUE(ktCanResizeVerticallyBy(&window, 0, 4));
    // 30 more in height and 4 more in width are proposed as 404 × 330; the delegate grants the
    // width and holds the height at 300.
    EXPECT_EQ(ktSizeForRequestedResize(&window, 30, 4), QSize(404, 300));
    // delegate is destroyed at the end of this body, before the fixture's window, so it has to be
    // detached first.
    window.setDelegate(nullptr);
}

TEST_F(KTDynamicSizingWindow, BranchOfTheSubviewTakesTheWholeChange)
{
    auto *top = new QWidget(&window);
    auto *branch = new QWidget(&window);
    // Passed as the subview below although it is not a direct child of the window: the function
    // must work out that branch is the part that holds it.
    auto *inner = new QWidget(branch);
    auto *bottom = new QWidget(&window);
    top->setGeometry(0, 0, 400, 50);
    branch->setGeometry(0, 50, 400, 200);
    bottom->setGeometry(0, 250, 400, 50);
    // By this mask the views stretch in width only, so the growth of branch cannot come from their
    // ordinary resizing.
    const auto original = platform::AutoresizingMask(platform::AutoresizingOption::FlexibleWidth);
    for (QWidget *view : {top, branch, bottom})
        platform::setAutoresizingMask(view, original);
    const int before = window.height();
    ktAdjustWindowHeightRespectingSubview(&window, inner, 60, false, true);
    EXPECT_EQ(window.height(), before + 60);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 50));
    // branch takes all 60, from 200 to 260, and bottom is pushed from 250 to 310 with its height
    // unchanged. The masks must read as before afterwards.
    EXPECT_EQ(branch->geometry(), QRect(0, 50, 400, 260));
    EXPECT_EQ(bottom->geometry(), QRect(0, 310, 400, 50));
    for (QWidget *view : {top, branch, bottom})
        EXPECT_EQ(platform::autoresizingMask(view), original);
}

TEST(KTDynamicSizing, LowerSiblingsMoveAndTheViewStays)
{
    QWidget superview;
    superview.resize(200, 400);
    auto *view = new QWidget(&superview);
    auto *atMiddle = new QWidget(&superview);
    auto *above = new QWidget(&superview);
    auto *below = new QWidget(&superview);
    view->setGeometry(0, 100, 200, 100); // middle at 150
    atMiddle->setGeometry(0, 130, 50, 20); // bottom edge on the middle
    above->setGeometry(0, 0, 50, 20);
    below->setGeometry(0, 220, 50, 20);
    // The two peers are atMiddle and below: a bottom edge lying exactly on the middle, 130 + 20 =
    // 150, still counts as lower. This call only describes the moves; had it made them, below
    // would end at 280 and not at 250.
    EXPECT_EQ(ktDictionariesForAnimatingMovePeersVerticallyBy(view, 30).size(), 2);
    ktMovePeersVerticallyBy(view, 30);
    EXPECT_EQ(view->y(), 100);
    EXPECT_EQ(atMiddle->y(), 160);
    EXPECT_EQ(above->y(), 0);
    EXPECT_EQ(below->y(), 250);

    ktResizeVerticallyBy(view, 40);
    EXPECT_EQ(view->geometry(), QRect(0, 100, 200, 140));
    ktMoveHorizontallyTo(view, 17);
    EXPECT_EQ(view->x(), 17);
}

TEST(KTDynamicSizing, AnimationDurationsInVirtualTime)
{
    // The manual clock is put in place for the whole test, and elapsed() reads the same clock, so
    // long animations can be measured without waiting for them.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::ScopedClock scoped(clock);
    QWidget superview;
    auto *view = new QWidget(&superview);
    view->setGeometry(0, 0, 10, 10);

    auto elapsed = [&](const std::function<void()> &work) {
        const double start = clock->monotonicSeconds();
        work();
        return clock->monotonicSeconds() - start;
    };
    // A blocking animation advances the clock frame by frame, so it may end within one frame past its duration.
    constexpr double Frame = 1.0 / 30;
    EXPECT_NEAR(elapsed([&] { ktSetFrame(view, QRect(5, 5, 10, 10), true); }), kViewResizeDuration, Frame);
    EXPECT_EQ(view->geometry(), QRect(5, 5, 10, 10));
    {
        // With Shift held in the current event the move is slowed to 7.5 seconds. The block limits
        // the held event to this check, so the next one runs without it.
        platform::Event shift;
        shift.modifierFlags = platform::ModifierShift;
        platform::ScopedCurrentEvent held(shift);
        EXPECT_NEAR(elapsed([&] { ktMoveVerticallyBy(view, 10, true); }), 7.5, Frame);
    }
    // Moving to a coordinate is immediate even when asked to animate.
    EXPECT_DOUBLE_EQ(elapsed([&] { ktMoveVerticallyTo(view, 40, true); }), 0.0);
    EXPECT_EQ(view->y(), 40);
}

struct AdjustmentCase
{
    const char *name;
    // 1 anchors the top left, 2 makes the container grow too, and 3 asks for both.
    int options;
    QRect viewFrame;
    QSize rootSize;
};

class KTLayoutResizeAdjustmentTest : public ::testing::TestWithParam<AdjustmentCase>
{
};

TEST_P(KTLayoutResizeAdjustmentTest, AppliesTheDeltas)
{
    const AdjustmentCase &c = GetParam();
    QWidget root;
    root.resize(300, 300);
    auto *view = new QWidget(&root);
    view->setGeometry(10, 100, 100, 50);
    KTLayoutResizeAdjustment adjustment(c.options);
    adjustment.setHeightDelta(20);
    adjustment.setWidthDelta(5);
    adjustment.applyToView(view);
    EXPECT_EQ(view->geometry(), c.viewFrame);
    EXPECT_EQ(root.size(), c.rootSize);
}

// The view starts as (10, 100, 100, 50) and becomes 105 × 70 each time. Without the anchor its
// bottom edge stays at 150, so the top rises to 80; with 3 the root also grows, from 300 × 300 to
// 305 × 320.
INSTANTIATE_TEST_SUITE_P(Options, KTLayoutResizeAdjustmentTest,
    ::testing::Values(AdjustmentCase {"AnchoredTopLeft", 1, QRect(10, 100, 105, 70), QSize(300, 300)},
        AdjustmentCase {"BottomEdgeStays", 0, QRect(10, 80, 105, 70), QSize(300, 300)},
        AdjustmentCase {"ContainerGrowsToo", 3, QRect(10, 100, 105, 70), QSize(305, 320)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTLayoutResizeAdjustment, PlainAdjustmentIsAnchoredAndTheBaseDoesNothing)
{
    KTLayoutResizeAdjustment plain;
    EXPECT_EQ(plain.resizeOptions(), 1);
    EXPECT_TRUE(plain.anchoredTopLeft());
    EXPECT_FALSE(plain.adjustsContainerSize());
    const auto both = KTLayoutResizeAdjustment::layoutAdjustmentWithResizeOptions(3);
    EXPECT_TRUE(both.anchoredTopLeft() && both.adjustsContainerSize());
    EXPECT_FALSE(both.animates());
    QWidget view;
    view.setGeometry(1, 2, 3, 4);
    KTLayoutAdjustment base;
    base.applyToView(&view);
    base.applyToWindow(&view);
    EXPECT_EQ(view.geometry(), QRect(1, 2, 3, 4));
    // A null view must be ignored; the check is that the call returns.
    plain.applyToView(nullptr);
}

TEST(KTDynamicSizing, MeasuringHelpers)
{
    platform::TextField field(u"A single line of text that is rather long"_s);
    const platform::Cell &cell = *field.cell();
    const QSizeF full = ktIdealSizeConstrainingHeight(cell, 20);
    // Limiting only the height leaves the width open, which must equal asking the cell with an
    // infinite width.
    EXPECT_DOUBLE_EQ(full.width(), cell.cellSizeForBounds(QRectF(0, 0, std::numeric_limits<double>::infinity(), 20)).width());
    field.resize(60, 22);
    EXPECT_EQ(ktIdealSizeConstrainingWidth(field), ktIdealSizeConstrainingWidth(cell, 60));

    const QString text = u"Words that wrap onto several lines"_s;
    const QFont font = QApplication::font();
    const QSizeF clipped = ktSizeWithFont(text, font, 80);
    const QSizeF wrapped = ktSizeWithFont(text, font, 80, KTLineBreakMode::wordWrapping);
    EXPECT_LE(clipped.width(), 80);
    // Wrapping has to give about two lines or more; the 2 subtracted leaves a little slack.
    EXPECT_GT(wrapped.height(), 2 * clipped.height() - 2);
    EXPECT_LE(wrapped.width(), 80);
    // With room to spare the text measures wider than 80, so the limit of 80 really took effect
    // above.
    EXPECT_GT(ktSizeWithFont(text, font, 10000).width(), 80);
}

} // namespace
