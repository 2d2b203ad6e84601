// The end of the application object's life: work still queued for the main queue is destroyed with that object, and
// what it held (the last reference to an object bound to the main thread, owning serial queues) is let go on the main
// thread, which stays the main thread; a serial queue let go then ends without waiting for an event that can no
// longer arrive. Each test makes its application object itself, so this program has a main of its own.

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/SerialQueue.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <thread>

namespace
{

bool isMainThreadOnAnotherThread()
{
    bool answer = true;
    std::thread([&] { answer = platform::MainQueue::isMainThread(); }).join();
    return answer;
}

/** Notes, when destroyed, whether that happened on the main thread; owns a serial queue, as a sync coordinator does. */
struct DestructionWitness
{
    std::optional<bool> *onMainThread;
    std::unique_ptr<platform::SerialQueue> queue = std::make_unique<platform::SerialQueue>(QStringLiteral("com.fenwary.tests.witness"));
    ~DestructionWitness() { *onMainThread = platform::MainQueue::isMainThread(); }
};

TEST(MainQueueApplicationEnd, WorkDroppedWithTheApplicationObjectGoesOnTheMainThreadAndItsSerialQueueEnds)
{
    EXPECT_FALSE(platform::MainQueue::isMainThread()) << "no application object yet";
    std::optional<bool> droppedOnMainThread;
    {
        int argc = 1;
        char name[] = "MainQueueApplicationEndTests";
        char *argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        EXPECT_TRUE(platform::MainQueue::isMainThread());
        EXPECT_FALSE(isMainThreadOnAnotherThread());
        // The event loop never runs again: the work is destroyed with the application object, unrun.
        platform::MainQueue::async([witness = std::make_shared<DestructionWitness>(&droppedOnMainThread)] {});
    }
    ASSERT_TRUE(droppedOnMainThread.has_value());
    EXPECT_TRUE(*droppedOnMainThread);
    EXPECT_TRUE(platform::MainQueue::isMainThread());
    EXPECT_FALSE(isMainThreadOnAnotherThread());
}

} // namespace
