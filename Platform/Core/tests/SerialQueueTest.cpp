/*
 * Exercises the serial queue and the worker pool on real threads: task order, exceptions,
 * shutdown, delayed work and cancellation. Because a queue runs its tasks one after another, the
 * tests use sync as a barrier: once it returns, the tasks queued before it have finished and their
 * results can be read. Flags and counters that tasks share with the test are atomics where no such
 * barrier orders the accesses.
 */
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/SerialQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <stdexcept>

using namespace platform;
using namespace Qt::StringLiterals;

TEST(SerialQueue, RunsTasksInOrderOnItsOwnThread)
{
    SerialQueue queue(u"com.example.order"_s);
    EXPECT_EQ(queue.label(), u"com.example.order"_s);
    EXPECT_FALSE(queue.isCurrent());
    std::vector<int> ran; // touched only by the queue's tasks, then read after sync
    bool current = false;
    for (int i = 0; i < 100; ++i)
        queue.async([&ran, i] { ran.push_back(i); });
    queue.async([] { throw std::runtime_error("task failure"); }); // logged, the queue goes on
    // This waits behind the 100 appends and the throwing task, so its return also shows that the
    // exception did not end the queue's thread.
    queue.sync([&] { current = queue.isCurrent() && !MainQueue::isMainThread(); });
    EXPECT_TRUE(current);
    // A fatal check, because the loop below would read past the end of a shorter vector.
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ran[size_t(i)], i);
}

TEST(SerialQueue, SyncRethrowsAndRefusesToWaitForItself)
{
    SerialQueue queue(u"com.example.sync"_s);
    // sync has a waiting caller, so the exception crosses back to it with its type kept.
    EXPECT_THROW(queue.sync([] { throw std::invalid_argument("bad"); }), std::invalid_argument);

    bool refused = false;
    queue.sync([&] {
        try {
            // Waiting here could never end: the inner task cannot start before the outer one
            // returns. The queue throws instead, with its label in the message.
            queue.sync([] {});
        } catch (const std::logic_error &error) {
            refused = QString::fromUtf8(error.what()).contains(u"com.example.sync"_s);
        }
    });
    EXPECT_TRUE(refused);
}

TEST(SerialQueue, DestructionRunsWhatWasQueued)
{
    // Declared outside the inner scope so that it outlives the queue whose tasks increment it.
    std::atomic<int> ran = 0;
    {
        SerialQueue queue(u"com.example.shutdown"_s);
        for (int i = 0; i < 10; ++i)
            queue.async([&] {
                // The sleep makes it likely that tasks are still pending when the scope ends, so
                // the count of 10 rests on the destructor running them.
                QThread::msleep(1);
                ++ran;
            });
    }
    EXPECT_EQ(ran, 10);
}

TEST(SerialQueue, AsyncAfterRunsOnTheQueueWhenTheManualClockAdvances)
{
    auto clock = std::make_shared<ManualClock>();
    ScopedClock scope(clock);
    SerialQueue queue(u"com.example.delayed"_s);
    std::atomic<bool> ran = false;
    std::atomic<bool> onQueue = false;
    std::atomic<bool> cancelledRan = false;
    queue.asyncAfter(3, [&] {
        onQueue = queue.isCurrent();
        ran = true;
    });
    WorkItem cancelled = queue.asyncAfter(1, [&] { cancelledRan = true; });
    cancelled.cancel();
    // At 2 s the 3 s task is not due, while the cancelled 1 s task would be.
    clock->advance(2);
    queue.sync([] {});
    EXPECT_FALSE(ran);
    // 2 + 1 reaches the delay exactly, so a task is due at its time and not only after it.
    clock->advance(1);
    queue.sync([] {}); // the due task was queued before this one
    EXPECT_TRUE(ran);
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(cancelledRan);
}

TEST(SerialQueue, CancellingAScheduledItemFreesItsTimerOnTheQueuesThread)
{
    SerialQueue queue(u"com.example.cancelled"_s);
    queue.sync([] {});
    // The count is not tied to one queue, so the checks compare with this baseline and not with
    // zero.
    const int timersBefore = WorkItem::scheduledTimerCount();
    std::atomic<bool> ran = false;

    // Cancelled before the queue armed its timer, and after.
    WorkItem early = queue.asyncAfter(3600, [&] { ran = true; });
    early.cancel();
    WorkItem late = queue.asyncAfter(3600, [&] { ran = true; });
    queue.sync([] {});
    // Only the late item holds a timer; the early one, already cancelled, adds none.
    EXPECT_EQ(WorkItem::scheduledTimerCount(), timersBefore + 1);
    late.cancel();
    queue.sync([] {}); // the queue's thread frees the timer before this task
    EXPECT_EQ(WorkItem::scheduledTimerCount(), timersBefore);

    // Cancelled by a task of the queue itself: freed at once.
    WorkItem own = queue.asyncAfter(3600, [&] { ran = true; });
    // No real count is -1, so a task that did not run would show up.
    int duringTask = -1;
    queue.sync([&] {
        own.cancel();
        duringTask = WorkItem::scheduledTimerCount();
    });
    EXPECT_EQ(duringTask, timersBefore);
    EXPECT_FALSE(ran);
}

TEST(WorkerPool, RunsTasksAndStopsCancelledOnes)
{
    WorkerPool pool(2);
    std::atomic<int> sum = 0;
    std::vector<Task> tasks;
    for (int i = 1; i <= 20; ++i)
        tasks.push_back(pool.run([&sum, i](std::stop_token) { sum += i; }));
    // The failing task must not keep waitForAll from returning or the others from finishing.
    pool.run([](std::stop_token) { throw std::runtime_error("task failure"); });

    std::atomic<bool> started = false;
    Task longRunning = pool.run([&](std::stop_token stop) {
        started = true;
        while (!stop.stop_requested())
            QThread::msleep(1);
    });
    // Cancelling before the task has started would skip its body, and the stop token would go
    // untested.
    while (!started)
        QThread::msleep(1);
    longRunning.cancel();
    longRunning.wait();
    EXPECT_TRUE(longRunning.isCancelled());
    pool.waitForAll();
    // 1 + 2 + ... + 20 = 20 * 21 / 2 = 210.
    EXPECT_EQ(sum, 210);
    for (const Task &task : tasks)
        EXPECT_TRUE(task.isFinished());
}

TEST(WorkerPool, TaskCancelledBeforeStartingNeverRuns)
{
    // With a single worker, held by a task that loops until release is set, the second task is
    // still waiting when it is cancelled.
    WorkerPool pool(1);
    std::atomic<bool> release = false;
    pool.run([&](std::stop_token) {
        while (!release)
            QThread::msleep(1);
    });
    std::atomic<bool> ran = false;
    Task waiting = pool.run([&](std::stop_token) { ran = true; });
    waiting.cancel();
    // Released only after the cancel; the other way round the second task could start first.
    release = true;
    // wait must also return for a task whose body never ran.
    waiting.wait();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(waiting.isFinished());
}
