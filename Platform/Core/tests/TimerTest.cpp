/*
 * Checks timers mostly with a manual clock that starts at 1000 s, so that firings happen while the
 * clock is advanced and can be counted right afterwards. The tests cover one-shot and repeating
 * timers, invalidation, moved fire dates and changes of the wall clock. One test runs on the
 * system clock and the Qt event loop instead.
 */
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/Timer.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace platform;

namespace
{
class TimerTest : public ::testing::Test
{
protected:
    // Drained before and after, so that work queued on the main queue by one test does not run in
    // another.
    void SetUp() override { MainQueue::drain(); }
    void TearDown() override { MainQueue::drain(); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromSecondsSinceReferenceDate(1000));
    // Must stay below clock: members are initialized in the order of their declaration, and this
    // one uses it.
    ScopedClock scope {clock};
};
} // namespace

TEST_F(TimerTest, OneShotFiresOnceAtItsDateAndInvalidatesItself)
{
    int fired = 0;
    // Lets the test see the release without keeping the timer alive itself.
    std::weak_ptr<Timer> weak;
    {
        auto timer = Timer::scheduledTimer(2, false, [&](Timer &) { ++fired; });
        weak = timer;
        EXPECT_EQ(timer->fireDate(), Date::fromSecondsSinceReferenceDate(1002));
    } // dropping the pointer does not stop a scheduled timer
    clock->advance(1.9);
    EXPECT_EQ(fired, 0);
    clock->advance(0.1);
    EXPECT_EQ(fired, 1);
    clock->advance(10);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(weak.expired()) << "a fired one-shot timer is released";
}

TEST_F(TimerTest, RepeatingTimerFiresOncePerIntervalJumpedOver)
{
    std::vector<double> firedAt;
    auto timer = Timer::scheduledTimer(1, true, [&](Timer &) { firedAt.push_back(Date::now().secondsSinceReferenceDate); });
    // Going from 1000 to 1003.5 passes 1001, 1002 and 1003. Each gets its own call, and the next
    // firing is at 1004.
    clock->advance(3.5);
    EXPECT_EQ(firedAt.size(), 3u);
    EXPECT_EQ(timer->fireDate(), Date::fromSecondsSinceReferenceDate(1004));
    clock->advance(0.5);
    EXPECT_EQ(firedAt.size(), 4u);
    timer->invalidate();
    clock->advance(5);
    EXPECT_EQ(firedAt.size(), 4u);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TimerTest, InvalidatingFromInsideTheBlockStopsFurtherFirings)
{
    int fired = 0;
    // The block receives its timer as an argument, so it can stop it without capturing a pointer
    // to it.
    auto timer = Timer::scheduledTimer(1, true, [&](Timer &t) {
        if (++fired == 2)
            t.invalidate();
    });
    // Ten intervals pass in one step, so the invalidation has to take effect in the middle of the
    // advance.
    clock->advance(10);
    EXPECT_EQ(fired, 2);
}

TEST_F(TimerTest, SetFireDateMovesTheNextFiringAndFireRunsAtOnce)
{
    int fired = 0;
    auto timer = Timer::scheduledTimer(5, false, [&](Timer &) { ++fired; });
    timer->setFireDate(Date::fromSecondsSinceReferenceDate(1010));
    // Now 1006, past the original date of 1005 but before the new one of 1010.
    clock->advance(6);
    EXPECT_EQ(fired, 0) << "the old date no longer fires";
    clock->advance(4);
    EXPECT_EQ(fired, 1);

    int repeated = 0;
    auto repeating = Timer::scheduledTimer(5, true, [&](Timer &) { ++repeated; });
    repeating->fire();
    EXPECT_EQ(repeated, 1);
    EXPECT_TRUE(repeating->isValid()) << "firing by hand keeps a repeating timer's schedule";
    // Created at 1010, the timer is still due at 1015; the firing by hand neither used up nor
    // moved that date.
    clock->advance(5);
    EXPECT_EQ(repeated, 2);
    repeating->invalidate();

    int once = 0;
    auto oneShot = Timer::scheduledTimer(5, false, [&](Timer &) { ++once; });
    // For a one-shot timer the call by hand is its only firing, so passing the scheduled date adds
    // nothing.
    oneShot->fire();
    clock->advance(10);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(oneShot->isValid());
}

// Setting the system time back (by hand, or by the network time service) must not stall timers and delayed
// work by as much: they follow the monotonic clock.
TEST_F(TimerTest, SettingTheWallClockBackNeitherStallsNorHurriesTimers)
{
    int ticks = 0;
    auto timer = Timer::scheduledTimer(1, true, [&](Timer &) { ++ticks; });
    bool delayedRan = false;
    MainQueue::asyncAfter(3, [&] { delayedRan = true; });

    clock->advance(0.5);
    clock->setNow(Date::fromSecondsSinceReferenceDate(1000.5 - 3600)); // an hour back
    // fireDate is given in wall clock time, so it moves back with the clock: 1000.5 - 3600 plus
    // the remaining 0.5 s.
    EXPECT_EQ(timer->fireDate(), Date::fromSecondsSinceReferenceDate(1001 - 3600)) << "the next firing is half a second away, as before";
    clock->advance(0.5);
    EXPECT_EQ(ticks, 1);
    clock->advance(1);
    EXPECT_EQ(ticks, 2);
    clock->advance(1);
    // The advances add up to 0.5 + 0.5 + 1 + 1 = 3 s, which makes the delayed task due. The jump
    // of an hour does not count.
    MainQueue::drain();
    EXPECT_TRUE(delayedRan);
    timer->invalidate();
}

TEST(TimerSystemClock, FiresThroughTheEventLoop)
{
    int fired = 0;
    auto timer = Timer::scheduledTimer(0.01, true, [&](Timer &t) {
        if (++fired == 3)
            t.invalidate();
    });
    QElapsedTimer waited;
    waited.start();
    // Ends when the third firing invalidates the timer; the limit of 5 s is for a timer that does
    // not get there.
    while (timer->isValid() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(fired, 3);
}

TEST_F(TimerTest, TheValidTimerCountFollowsSchedulingFiringAndInvalidation)
{
    const int before = Timer::validTimerCount();
    auto oneShot = Timer::scheduledTimer(1, false, [](Timer &) {});
    auto repeating = Timer::scheduledTimer(1, true, [](Timer &) {});
    EXPECT_EQ(Timer::validTimerCount(), before + 2);
    // Both timers fire at this point, but the repeating one stays valid.
    clock->advance(1);
    EXPECT_EQ(Timer::validTimerCount(), before + 1) << "a fired one-shot timer ends";
    repeating->invalidate();
    // The second call must not lower the count again.
    repeating->invalidate();
    EXPECT_EQ(Timer::validTimerCount(), before);
}
