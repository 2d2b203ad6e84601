/*
 * Runs view animations, animation groups, timing curves and springs on virtual time, so positions
 * partway through can be checked exactly. The fixture installs a manual clock and measures elapsed
 * time from it; animations take their steps as a test advances that clock. Group completions
 * arrive through the main queue, which the tests drain before they expect one. The switch that
 * finishes animations at once and the reduced motion setting outlive a single test, so they are
 * put back after use.
 */
#include "LayoutTestSupport.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Animation/AnimationContext.h>
#include <Platform/UI/Animation/ViewAnimation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace platform;
using namespace layouttest;
using A = LayoutAttribute;

namespace
{

/** Virtual time for one test, with animations running normally. */
class AnimationTest : public ::testing::Test
{
protected:
    // Two tests turn this switch on. Clearing it both before and after each test keeps the order
    // of tests from mattering.
    void SetUp() override { setAnimationsFinishImmediately(false); }
    void TearDown() override { setAnimationsFinishImmediately(false); }

    // Virtual seconds since the fixture was built. It stays at 0.0 for as long as nothing moves
    // the clock.
    double elapsed() const { return m_clock->monotonicSeconds() - m_start; }

    // The order of these three members matters. They are initialised from top to bottom, so the
    // clock exists before the scope installs it and before the start time is read from it. They
    // are destroyed in reverse, so the scope goes before the fixture lets go of the clock.
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    ScopedClock m_scope {m_clock};
    double m_start = m_clock->monotonicSeconds();
};

TEST_F(AnimationTest, NonblockingAnimationMovesAsTheClockAdvances)
{
    QWidget parent;
    auto *view = new QWidget(&parent);
    view->setGeometry(0, 0, 10, 10);
    ViewAnimation animation({{view, QRect(0, 0, 10, 10), QRect(100, 50, 30, 10)}});
    // Without this the start call would run the whole animation before returning, as the blocking
    // test below shows.
    animation.setAnimationBlockingMode(ViewAnimation::BlockingMode::Nonblocking);
    animation.setAnimationCurve(AnimationCurve::Linear);
    animation.setDuration(1.0);
    bool completed = false;
    animation.setCompletionHandler([&] { completed = true; });
    animation.startAnimation();
    EXPECT_TRUE(animation.isAnimating());
    EXPECT_EQ(elapsed(), 0.0);

    m_clock->advance(0.5);
    EXPECT_NEAR(animation.currentProgress(), 0.5, 1e-9);
    // Half of each distance with the linear curve: x goes from 0 to 100 and is at 50, y is at 25
    // of 50, the width is at 20 between 10 and 30, and the height doesn't change.
    EXPECT_EQ(view->geometry(), QRect(50, 25, 20, 10));
    EXPECT_FALSE(completed);

    // The total is now 1.1 seconds for a duration of 1.0. The frame must stop at its target and
    // not run on past it.
    m_clock->advance(0.6);
    EXPECT_EQ(view->geometry(), QRect(100, 50, 30, 10));
    EXPECT_TRUE(completed);
    EXPECT_FALSE(animation.isAnimating());
}

TEST_F(AnimationTest, BlockingAnimationReturnsAtTheEndAfterTheVirtualClockMovedByItsDuration)
{
    QWidget parent;
    auto *first = new QWidget(&parent);
    auto *second = new QWidget(&parent);
    // Both descriptions run together, with the platform's ease-in curve.
    ViewAnimation animation({{first, QRect(0, 0, 10, 10), QRect(0, 40, 10, 10)}, {second, QRect(20, 0, 10, 10), QRect(20, 0, 10, 50)}});
    animation.setAnimationCurve(AnimationCurve::EaseIn);
    animation.setDuration(7.5);
    bool completed = false;
    animation.setCompletionHandler([&] { completed = true; });
    // No blocking mode was set, so the call returns only when the animation is over. It moves the
    // manual clock itself, which is why nothing here advances it.
    animation.startAnimation();
    EXPECT_TRUE(completed);
    EXPECT_EQ(first->geometry(), QRect(0, 40, 10, 10));
    EXPECT_EQ(second->geometry(), QRect(20, 0, 10, 50));
    // Time passes in whole frames, so the end may be off the duration by up to one frame.
    EXPECT_NEAR(elapsed(), 7.5, AnimationFrameInterval);
}

TEST_F(AnimationTest, FinishAtOnceSwitchEndsEveryAnimationWithoutTime)
{
    setAnimationsFinishImmediately(true);
    QWidget parent;
    auto *view = new QWidget(&parent);
    ViewAnimation animation({{view, QRect(0, 0, 10, 10), QRect(5, 5, 20, 20)}});
    bool completed = false;
    animation.setCompletionHandler([&] { completed = true; });
    animation.startAnimation();
    EXPECT_EQ(view->geometry(), QRect(5, 5, 20, 20));
    EXPECT_TRUE(completed);
    // Even this blocking animation must not move the clock when the switch is on.
    EXPECT_EQ(elapsed(), 0.0);
}

TEST(AnimationCurves, EaseInStartsSlowlyAndAllEndAtOne)
{
    EXPECT_LT(animationCurveProgress(AnimationCurve::EaseIn, 0.5), 0.4);
    EXPECT_GT(animationCurveProgress(AnimationCurve::EaseOut, 0.5), 0.6);
    EXPECT_NEAR(animationCurveProgress(AnimationCurve::EaseInOut, 0.5), 0.5, 1e-3);
    EXPECT_EQ(animationCurveProgress(AnimationCurve::Linear, 0.25), 0.25);
    for (AnimationCurve curve : {AnimationCurve::EaseInOut, AnimationCurve::EaseIn, AnimationCurve::EaseOut, AnimationCurve::Linear}) {
        // The ends are compared exactly, because a curve ending just short of 1 would leave views
        // slightly off their targets.
        EXPECT_EQ(animationCurveProgress(curve, 0.0), 0.0);
        EXPECT_EQ(animationCurveProgress(curve, 1.0), 1.0);
    }
}

TEST_F(AnimationTest, GroupAnimatesAConstraintConstantAndCompletesOnALaterTurn)
{
    QWidget window;
    window.resize(200, 100);
    auto *pane = constrained(new SizedWidget(QSize(-1, -1), &window));
    on(anchor(pane, A::Left).constraintEqualTo(anchor(&window, A::Left)));
    on(anchor(pane, A::Top).constraintEqualTo(anchor(&window, A::Top)));
    on(anchor(pane, A::Height).constraintEqualToConstant(20));
    // This constraint is kept because the group animates its constant. The width starts at 0, so
    // the pane's width shows the progress directly.
    const LayoutConstraintPtr extent = on(anchor(pane, A::Width).constraintEqualToConstant(0));
    // The starting layout has to be in place before the group runs, so that the widths checked
    // later come from the animation alone.
    layoutSubtreeIfNeeded(&window);

    bool completed = false;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext &context) {
            EXPECT_EQ(AnimationContext::current(), &context);
            context.setDuration(0.15);
            context.setTimingFunction(AnimationCurve::Linear);
            context.setConstant(extent, 120);
        },
        [&] { completed = true; });
    // The context is current only while the changes closure runs.
    EXPECT_EQ(AnimationContext::current(), nullptr);
    // 0.075 is half of the 0.15 second duration, so the constant is at 60 of 120. The animation
    // changes the constraint, and the layout pass that follows carries the value over to the pane.
    m_clock->advance(0.075);
    layoutSubtreeIfNeeded(&window);
    EXPECT_EQ(pane->width(), 60);
    // This brings the total to 0.175 seconds, past the end, so the constant must be exactly 120.
    m_clock->advance(0.1);
    layoutSubtreeIfNeeded(&window);
    EXPECT_EQ(pane->width(), 120);
    EXPECT_EQ(extent->constant(), 120);
    // The completion waits for the main queue, never running inside the call that started the group.
    EXPECT_FALSE(completed);
    MainQueue::drain();
    EXPECT_TRUE(completed);
}

TEST_F(AnimationTest, GroupWithoutChangesStillCompletesAfterReturning)
{
    bool completed = false;
    // With nothing to animate there is no last frame to trigger the completion, yet it still runs,
    // and not before the call has returned.
    AnimationContext::runAnimationGroup([](AnimationContext &) {}, [&] { completed = true; });
    EXPECT_FALSE(completed);
    MainQueue::drain();
    EXPECT_TRUE(completed);
}

TEST_F(AnimationTest, ImplicitAnimationAnimatesTheFramesLayoutApplies)
{
    QWidget window;
    window.resize(200, 100);
    auto *view = constrained(new SizedWidget(QSize(40, 20), &window));
    const LayoutConstraintPtr left = on(anchor(view, A::Left).constraintEqualTo(anchor(&window, A::Left)));
    on(anchor(view, A::Top).constraintEqualTo(anchor(&window, A::Top)));
    layoutSubtreeIfNeeded(&window);
    ASSERT_EQ(view->x(), 0);
    AnimationContext::runAnimationGroup([&](AnimationContext &context) {
        context.setDuration(1.0);
        context.setTimingFunction(AnimationCurve::Linear);
        context.setAllowsImplicitAnimation(true);
        left->setConstant(100);
        // The constant was set directly and not through the context, so it jumps to 100 at once.
        // What gets animated is the frame this pass applies, so the pass has to run inside the
        // closure, while the context allows implicit animation.
        layoutSubtreeIfNeeded(&window);
    });
    // Layout already asks for x = 100, but the view still stands at its starting point until the
    // clock moves.
    EXPECT_EQ(view->x(), 0);
    m_clock->advance(0.5);
    EXPECT_EQ(view->x(), 50);
    m_clock->advance(0.5);
    EXPECT_EQ(view->x(), 100);
}

TEST_F(AnimationTest, AnimationOfADestroyedViewStopsQuietly)
{
    auto parent = std::make_unique<QWidget>();
    auto *view = new QWidget(parent.get());
    bool completed = false;
    AnimationContext::runAnimationGroup([&](AnimationContext &context) { context.setFrame(view, QRect(10, 10, 10, 10)); }, [&] { completed = true; });
    // Deleting the parent deletes the view in the middle of its animation. Later frames must not
    // touch it, and the group's completion must still arrive.
    parent.reset();
    m_clock->advance(1.0);
    MainQueue::drain();
    EXPECT_TRUE(completed);
}

} // namespace

TEST(SpringTiming, ACriticallyDampedSpringNeverOvershootsAndSettlesByDistance)
{
    const double omega = 2 * std::numbers::pi / DefaultSpringResponse;
    EXPECT_EQ(springProgress(0), 0);
    // The closed form of a critically damped spring released from rest, with omega as its natural
    // frequency.
    EXPECT_NEAR(springProgress(0.1), 1 - (1 + omega * 0.1) * std::exp(-omega * 0.1), 1e-12);
    double previous = 0;
    // Samples the first second every 0.01 s. Each value has to be above the one before and still
    // below 1, so there is no overshoot and no swing back.
    for (int i = 1; i <= 100; ++i) {
        const double progress = springProgress(i * 0.01);
        EXPECT_GT(progress, previous);
        EXPECT_LT(progress, 1);
        previous = progress;
    }
    for (const double distance : {1.0, 50.0, 400.0}) {
        const double duration = springSettlingDuration(distance);
        // The two checks pin the duration from both sides: at its end the remaining distance is
        // within the resting distance, and a millisecond earlier it is still outside. A longer
        // duration would fail the second check.
        EXPECT_LT((1 - springProgress(duration)) * distance, SpringRestingDistance + 1e-9) << distance;
        EXPECT_GT((1 - springProgress(duration - 0.001)) * distance, SpringRestingDistance) << distance;
    }
    EXPECT_EQ(springSettlingDuration(0.2), 0) << "nothing to move";
    EXPECT_GT(springSettlingDuration(400), springSettlingDuration(50));
}

TEST_F(AnimationTest, ASpringFollowsTheClockAndEndsExactlyAtOne)
{
    QObject guard;
    QList<double> steps;
    const int id = AnimationContext::animateSpring(&guard, 100, [&](double progress) { steps.append(progress); });
    EXPECT_NE(id, 0);
    m_clock->advance(AnimationFrameInterval * 3);
    ASSERT_FALSE(steps.isEmpty());
    // The last step was taken on a frame, which may lie slightly before the current time, hence
    // the tolerance.
    EXPECT_NEAR(steps.last(), springProgress(elapsed()), 0.02);
    // Goes two frames past the settling time, so that the final step has been taken whichever way
    // the frames fall.
    while (elapsed() < springSettlingDuration(100) + 2 * AnimationFrameInterval)
        m_clock->advance(AnimationFrameInterval);
    // springProgress itself stays below 1, so the animation has to deliver the exact end value as
    // a step of its own.
    EXPECT_EQ(steps.last(), 1.0);
    const qsizetype count = steps.size();
    m_clock->advance(1);
    EXPECT_EQ(steps.size(), count) << "ended";

    steps.clear();
    const int stopped = AnimationContext::animateSpring(&guard, 100, [&](double progress) { steps.append(progress); });
    m_clock->advance(AnimationFrameInterval);
    AnimationContext::stopSpring(stopped);
    const qsizetype before = steps.size();
    m_clock->advance(1);
    EXPECT_EQ(steps.size(), before) << "a stopped spring takes no more steps";

    setAnimationsFinishImmediately(true);
    steps.clear();
    // With the switch on, the callback runs once with 1.0 inside the call. The returned 0 tells
    // the caller that no spring is running, while a running one has a nonzero id.
    EXPECT_EQ(AnimationContext::animateSpring(&guard, 100, [&](double progress) { steps.append(progress); }), 0);
    EXPECT_EQ(steps, (QList<double> {1.0}));
}

TEST(ReduceMotion, OffUntilSet)
{
    EXPECT_FALSE(reducesMotion());
    setReducesMotion(true);
    EXPECT_TRUE(reducesMotion());
    // The setting lasts beyond this test, and the first check above would fail on a repeated run
    // if it stayed on.
    setReducesMotion(false);
}
