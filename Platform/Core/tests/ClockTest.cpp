/*
 * Checks the platform clocks: conversion of Date between epochs, a ManualClock moved by hand,
 * replacement of the process-wide clock, and waits that follow it. Most clock tests install a
 * ManualClock through ScopedClock, which puts the system clock back at the end of its scope; until
 * then Date::now and the waits follow the manual clock and not real time.
 */
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dates/ClockWait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace platform;

TEST(Date, ConvertsBetweenEpochs)
{
    const Date reference = Date::fromSecondsSince1970(978307200.0);
    EXPECT_EQ(reference.secondsSinceReferenceDate, 0.0);
    EXPECT_EQ(reference.toQDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    const Date later = Date::fromQDateTime(QDateTime(QDate(2024, 2, 29), QTime(12, 30, 15, 250), Qt::UTC));
    // 8459 days lie between 1 January 2001 and 29 February 2024, which is 730857600 seconds;
    // 12:30:15.25 adds 45015.25.
    EXPECT_DOUBLE_EQ(later.secondsSinceReferenceDate, 730902615.25);
    EXPECT_LT(reference, later);
}

TEST(ManualClock, MovesOnlyWhenToldAndNotifiesListeners)
{
    auto clock = std::make_shared<ManualClock>(Date::fromSecondsSinceReferenceDate(100));
    ScopedClock scope(clock);
    int notified = 0;
    const int token = clock->addListener([&] { ++notified; });

    EXPECT_EQ(Date::now(), Date::fromSecondsSinceReferenceDate(100));
    clock->advance(2.5);
    EXPECT_EQ(Date::now(), Date::fromSecondsSinceReferenceDate(102.5));
    // The monotonic time starts at 0, whatever date the clock was given, and counts only the
    // advances.
    EXPECT_DOUBLE_EQ(clock->monotonicSeconds(), 2.5);
    clock->advance(-10); // time never goes backwards through advance
    EXPECT_EQ(notified, 1);

    clock->removeListener(token);
    clock->advance(1);
    EXPECT_EQ(notified, 1);
}

TEST(ManualClock, ScopedClockRestoresTheSystemClock)
{
    {
        ScopedClock scope(std::make_shared<ManualClock>());
        EXPECT_TRUE(Clock::current()->isManual());
    }
    EXPECT_FALSE(Clock::current()->isManual());
    EXPECT_GT(Date::now().secondsSinceReferenceDate, 700000000.0);
}

TEST(Clock, AClockInUseOutlivesItsReplacement)
{
    auto manual = std::make_shared<ManualClock>(Date::fromSecondsSinceReferenceDate(5));
    std::weak_ptr<ManualClock> watched = manual;
    // The pointer is moved so that the test keeps no strong reference; the weak one only observes.
    // After the replacement inUse alone keeps the clock alive.
    Clock::setCurrent(std::move(manual));
    const std::shared_ptr<Clock> inUse = Clock::current();
    Clock::setCurrent(nullptr);
    EXPECT_FALSE(watched.expired()) << "the caller still holds the clock it was given";
    EXPECT_EQ(inUse->now(), Date::fromSecondsSinceReferenceDate(5));
    EXPECT_FALSE(Clock::current()->isManual());
}

// Other threads keep asking the time while a test installs and removes clocks.
TEST(Clock, ReadingTheTimeWhileClocksAreReplacedIsSafe)
{
    std::atomic<bool> stop = false;
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                const Date now = Date::now();
                // A reader may meet either clock but nothing in between: 1000 is the manual one,
                // and the real time is above 700000000 seconds after the start of 2001.
                EXPECT_TRUE(now.secondsSinceReferenceDate == 1000.0 || now.secondsSinceReferenceDate > 700000000.0);
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        ScopedClock scope(std::make_shared<ManualClock>(Date::fromSecondsSinceReferenceDate(1000)));
        EXPECT_TRUE(Clock::current()->isManual());
    }
    stop = true;
    for (std::thread &reader : readers)
        reader.join();
}

TEST(ClockWait, EndsWhenAManualClockPassesTheDeadlineOrWhenStopped)
{
    auto clock = std::make_shared<ManualClock>(Date::fromSecondsSinceReferenceDate(0));
    ScopedClock scope(clock);
    EXPECT_TRUE(waitFor(0));
    EXPECT_TRUE(waitUntil(Date::fromSecondsSinceReferenceDate(-5))) << "a deadline in the past needs no wait";

    std::atomic<bool> ended = false;
    auto waiting = std::async(std::launch::async, [&] {
        const bool reached = waitUntil(Date::fromSecondsSinceReferenceDate(900));
        ended = true;
        return reached;
    });
    // The waiter may not have started yet: each move wakes it, and it sleeps again until the deadline.
    clock->advance(100);
    // The total is now 899, one second short of the deadline, so the wait must still be on.
    clock->advance(799);
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_FALSE(ended);
    clock->advance(1);
    EXPECT_TRUE(waiting.get());

    std::stop_source stop;
    // Nothing advances the clock any more, so only the stop request can end this wait. The result
    // is false whether the request comes before the wait begins or during it.
    auto stopped = std::async(std::launch::async, [&] { return waitFor(1e6, stop.get_token()); });
    stop.request_stop();
    EXPECT_FALSE(stopped.get());
    EXPECT_FALSE(waitFor(10, stop.get_token())) << "a wait asked to stop before it began does not wait";
}
