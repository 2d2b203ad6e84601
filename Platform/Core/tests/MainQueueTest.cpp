/*
 * Checks when and on which thread work given to the main queue runs. Draining the queue stands in
 * for the event loop where order matters, and a manual clock decides when delayed work is due.
 * Under the system clock the tests run the Qt event loop for a bounded time instead. Worker
 * threads show that work posted from elsewhere lands on the main thread, and that waiting for it
 * needs that thread to keep handling events.
 */
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{
class MainQueueTest : public ::testing::Test
{
protected:
    // Tasks capture locals of their test by reference. Draining on both sides keeps leftover work
    // from running in another test, after those locals are gone.
    void SetUp() override { MainQueue::drain(); }
    void TearDown() override { MainQueue::drain(); }
};
} // namespace

TEST_F(MainQueueTest, AsyncRunsLaterInOrderAndSurvivesThrowingTasks)
{
    std::vector<int> ran;
    MainQueue::async([&] { ran.push_back(1); });
    MainQueue::async([&] {
        ran.push_back(2);
        // Task 3 is already in the queue when this one is added, so 4 comes last.
        MainQueue::async([&] { ran.push_back(4); }); // queued by queued work: drain runs it too
        throw std::runtime_error("task failure");
    });
    MainQueue::async([&] { ran.push_back(3); });
    EXPECT_TRUE(ran.empty()) << "async never runs inline";
    MainQueue::drain();
    EXPECT_EQ(ran, (std::vector<int> {1, 2, 3, 4}));
}

TEST_F(MainQueueTest, AsyncAfterFiresOnlyWhenTheManualClockPassesTheDeadline)
{
    auto clock = std::make_shared<ManualClock>();
    ScopedClock scope(clock);
    std::vector<QString> ran;
    MainQueue::asyncAfter(5, [&] { ran.push_back(u"five"_s); });
    MainQueue::asyncAfter(2, [&] { ran.push_back(u"two"_s); });
    WorkItem cancelled = MainQueue::asyncAfter(1, [&] { ran.push_back(u"cancelled"_s); });
    cancelled.cancel();

    // Draining alone must not run delayed work: the manual clock has not moved yet.
    MainQueue::drain();
    // 1.5 seconds is past the cancelled item's deadline of 1 but short of the next one at 2, so
    // nothing may have run.
    clock->advance(1.5);
    EXPECT_TRUE(ran.empty());
    clock->advance(0.5); // exactly at the deadline
    EXPECT_EQ(ran, (std::vector<QString> {u"two"_s}));
    // The item due at 5 was queued before the one due at 2, yet it runs second: deadlines decide,
    // not the order of the calls.
    clock->advance(100); // one jump past several deadlines runs them in deadline order
    EXPECT_EQ(ran, (std::vector<QString> {u"two"_s, u"five"_s}));
    EXPECT_TRUE(cancelled.isCancelled());
}

TEST_F(MainQueueTest, AsyncAfterWithoutDelayWaitsForTheEventLoop)
{
    auto clock = std::make_shared<ManualClock>();
    ScopedClock scope(clock);
    bool ran = false;
    // A delay of zero still does not run inline. It is due without moving the clock and needs only
    // the queue to be drained.
    MainQueue::asyncAfter(0, [&] { ran = true; });
    EXPECT_FALSE(ran);
    MainQueue::drain();
    EXPECT_TRUE(ran);
}

TEST_F(MainQueueTest, ANewClockAtTheSameAddressGetsItsOwnSchedule)
{
    // Work left on a destroyed clock must not leak into a later clock (allocations may reuse its address).
    bool stale = false;
    {
        // The clock and its scope both end with this block, while the work is still pending. The
        // flag lives outside the block so that a late run would be seen.
        auto clock = std::make_shared<ManualClock>();
        ScopedClock scope(clock);
        MainQueue::asyncAfter(1, [&] { stale = true; });
    }
    auto clock = std::make_shared<ManualClock>();
    ScopedClock scope(clock);
    bool fresh = false;
    MainQueue::asyncAfter(1, [&] { fresh = true; });
    // Two seconds would be past the old item's deadline as well, so it would show up here if the
    // schedule had been carried over.
    clock->advance(2);
    EXPECT_TRUE(fresh);
    EXPECT_FALSE(stale);
}

TEST_F(MainQueueTest, AsyncAfterUsesARealTimerUnderTheSystemClock)
{
    std::atomic<bool> ran = false;
    // Due earlier than the item the loop waits for, so it would have fired by then had cancelling
    // not worked.
    WorkItem cancelled = MainQueue::asyncAfter(0.01, [&] { ADD_FAILURE() << "a cancelled item ran"; });
    cancelled.cancel();
    MainQueue::asyncAfter(0.02, [&] { ran = true; });
    QElapsedTimer waited;
    waited.start();
    // The loop ends as soon as the item has run. The five second bound turns a lost timer into a
    // failure instead of a hang.
    while (!ran && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(ran);
}

TEST_F(MainQueueTest, CancellingAScheduledItemFreesItsTimer)
{
    // Under the system clock each scheduled item waits on a Qt timer, a child of the application object. A
    // cancelled item must take its timer with it, whichever thread cancels it, and never run.
    const auto applicationTimers = [] { return qApp->findChildren<QTimer *>(Qt::FindDirectChildrenOnly).size(); };
    MainQueue::drain();
    // Both counts are compared with their starting values, since timers from elsewhere may already
    // exist.
    const int timersBefore = WorkItem::scheduledTimerCount();
    const qsizetype childrenBefore = applicationTimers();
    std::atomic<int> ran = 0;
    std::vector<WorkItem> items;
    // Immediate and hour-long delays alternate, so each half cancelled below contains 50 items
    // with both kinds. The event loop has not run yet, so none of them can have fired.
    for (int i = 0; i < 100; ++i)
        items.push_back(MainQueue::asyncAfter(i % 2 == 0 ? 0.0 : 3600.0, [&] { ++ran; }));
    EXPECT_EQ(WorkItem::scheduledTimerCount(), timersBefore + 100);
    EXPECT_EQ(applicationTimers(), childrenBefore + 100);

    for (size_t i = 0; i < items.size() / 2; ++i)
        items[i].cancel();
    EXPECT_EQ(WorkItem::scheduledTimerCount(), timersBefore + 50) << "cancelled on the main thread: freed at once";
    // A Qt timer may only be stopped on its own thread, so cancelling from here cannot free it
    // directly.
    std::thread worker([&] {
        for (size_t i = items.size() / 2; i < items.size(); ++i)
            items[i].cancel();
    });
    worker.join();
    MainQueue::drain(); // the timers of items cancelled elsewhere are freed on their own thread
    EXPECT_EQ(WorkItem::scheduledTimerCount(), timersBefore);
    EXPECT_EQ(applicationTimers(), childrenBefore);

    // A timer that fired is freed too, and cancelling its item afterwards is harmless.
    std::atomic<bool> fired = false;
    WorkItem firing = MainQueue::asyncAfter(0, [&] { fired = true; });
    QElapsedTimer waited;
    waited.start();
    while (!fired && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(fired);
    firing.cancel();
    MainQueue::drain();
    EXPECT_EQ(WorkItem::scheduledTimerCount(), timersBefore);
    // The loop above also gave the cancelled zero-delay items a chance to fire, so this shows that
    // they stayed silent.
    EXPECT_EQ(ran, 0);
}

TEST_F(MainQueueTest, SyncFromAWorkerRunsOnTheMainThreadAndRethrows)
{
    EXPECT_TRUE(MainQueue::isMainThread());
    bool inlineRan = false;
    // Posting the task and waiting would block the main thread on itself, so it has to run
    // directly.
    MainQueue::sync([&] { inlineRan = true; });
    EXPECT_TRUE(inlineRan) << "sync on the main thread runs inline";

    std::atomic<bool> done = false;
    bool ranOnMain = false;
    bool workerIsMain = true;
    bool rethrown = false;
    std::thread worker([&] {
        workerIsMain = MainQueue::isMainThread();
        MainQueue::sync([&] { ranOnMain = MainQueue::isMainThread(); });
        try {
            // The exception is thrown on the main thread but has to surface in the worker that is
            // waiting for the task.
            MainQueue::sync([] { throw std::runtime_error("from main"); });
        } catch (const std::runtime_error &) {
            rethrown = true;
        }
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    // The worker is blocked until the main thread runs its tasks, so events are handled before the
    // join. Joining first would leave each thread waiting for the other.
    while (!done && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(rethrown);
}

TEST_F(MainQueueTest, AsyncFromAWorkerRunsOnTheMainThread)
{
    bool onMain = false;
    std::thread worker([&] { MainQueue::async([&] { onMain = MainQueue::isMainThread(); }); });
    // Once the worker has ended, its task is surely queued, so a single drain is enough to run it.
    worker.join();
    MainQueue::drain();
    EXPECT_TRUE(onMain);
}
