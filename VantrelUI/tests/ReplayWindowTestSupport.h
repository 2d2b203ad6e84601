#pragma once

// What the tests of the replay and completion windows share: a manual clock in place of the system's, the replay's
// options back at their defaults, and the count of timers alive when the test began.

#include <VantrelUI/Replay/SolvingReplayContentViewController.h>
#include <VantrelUI/Replay/SolvingReplayEngine.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace replaytest
{

class ReplayWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::MainQueue::drain();
        for (const QString &key : {SolvingReplayContentViewController::ShowsSolvingTimeKey, SolvingReplayContentViewController::SpoilerFreeKey,
                 SolvingReplayEngine::TrailFadeDurationKey})
            platform::UserDefaults::standard().removeObject(key);
        timersBefore = platform::Timer::validTimerCount();
    }
    void TearDown() override
    {
        platform::WorkerPool::shared().waitForAll();
        platform::MainQueue::drain();
    }

    /** Moves the clock in animation ticks, a hair past the end so that what falls due exactly then runs. */
    void advance(double seconds, double step = 1.0 / 30.0)
    {
        for (double done = 0; done < seconds - 1e-9; done += step)
            clock->advance(std::min(step, seconds - done));
        clock->advance(1e-6);
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(9000));
    platform::ScopedClock scope {clock};
    int timersBefore = 0;
};

} // namespace replaytest
