/*
 * Exercises the notification centre through its public calls: observers are registered with a name
 * and sender filter, notifications are posted, and the recorded calls are compared with the
 * expected order. A returned token stands for a registration, so its lifetime decides how long the
 * callback can run. Later tests move delivery to the main queue, add and remove observers during a
 * post, and run posts against removals on other threads. Callbacks capture locals by reference,
 * which makes declaration order and thread joins matter.
 */
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{
const QString Changed = u"Changed"_s;
const QString Closed = u"Closed"_s;
// Both hold 0 because the sender filter compares addresses; the two objects are told apart by
// where they live, not by value.
const int senderA = 0;
const int senderB = 0;
} // namespace

TEST(NotificationCenter, DeliversInRegistrationOrderWithNameAndSenderFilters)
{
    NotificationCenter center;
    QStringList calls;
    // An empty name and a null sender each mean no filter. The tokens are kept in variables
    // because a discarded token would end its registration before the first post.
    auto any = center.addObserver({}, nullptr, [&](const Notification &n) { calls << u"any:"_s + n.name; });
    auto changed = center.addObserver(Changed, nullptr, [&](const Notification &n) { calls << u"changed:"_s + n.userInfo.value(u"key"_s).toString(); });
    auto fromA = center.addObserver({}, &senderA, [&](const Notification &n) { calls << u"fromA:"_s + n.name; });
    auto changedFromB = center.addObserver(Changed, &senderB, [&](const Notification &) { calls << u"changedFromB"_s; });

    // The first post reaches any, changed and fromA. The second, Closed from senderB, fits any
    // alone, since changedFromB also wants the name Changed. The third has no sender, so both
    // sender filters reject it.
    center.post(Changed, &senderA, {{u"key"_s, u"é"_s}});
    center.post(Closed, &senderB);
    center.post(Changed, nullptr);

    // The last entry ends after the colon because the third post carries no user info and the
    // missing key converts to empty text.
    EXPECT_EQ(calls, (QStringList {u"any:Changed"_s, u"changed:é"_s, u"fromA:Changed"_s, u"any:Closed"_s, u"any:Changed"_s, u"changed:"_s}));
}

TEST(NotificationCenter, RemovesByTokenByDestructionAndWhenTheTokenOutlivesTheCentre)
{
    NotificationCenter center;
    int removedByCall = 0;
    int removedByScope = 0;
    int moved = 0;
    ObserverToken byCall = center.addObserver(Changed, nullptr, [&](const Notification &) { ++removedByCall; });
    ObserverToken target;
    {
        ObserverToken scoped = center.addObserver(Changed, nullptr, [&](const Notification &) { ++removedByScope; });
        ObserverToken source = center.addObserver(Changed, nullptr, [&](const Notification &) { ++moved; });
        target = std::move(source); // moving keeps the registration
        // All three registrations are live here, so each counter becomes 1. The moved-from source
        // must not remove the registration that target now holds when the scope ends.
        center.post(Changed);
    }
    center.removeObserver(byCall);
    EXPECT_FALSE(byCall.isRegistered());
    EXPECT_TRUE(target.isRegistered());
    // One registration is left: scoped ended with its block and byCall was removed explicitly.
    // This post therefore raises moved to 2 and leaves the other counters at 1.
    center.post(Changed);
    EXPECT_EQ(removedByCall, 1);
    EXPECT_EQ(removedByScope, 1);
    EXPECT_EQ(moved, 2);

    // Declared outside the block so that the token is destroyed after its centre, the reverse of
    // the usual order.
    ObserverToken outliving;
    {
        NotificationCenter shortLived;
        outliving = shortLived.addObserver(Changed, nullptr, [](const Notification &) {});
    }
    EXPECT_FALSE(outliving.isRegistered());
    outliving.reset(); // harmless once the centre is gone
}

TEST(NotificationCenter, ObserversAddedOrRemovedDuringDelivery)
{
    NotificationCenter center;
    QStringList calls;
    // The tokens exist before the callbacks are created because the callbacks capture them by
    // reference and change them during a post.
    ObserverToken second;
    ObserverToken late;
    ObserverToken self;
    auto first = center.addObserver(Changed, nullptr, [&](const Notification &) {
        calls << u"first"_s;
        second.reset(); // removed before its turn in this post: not called
        // Without this check the second post would replace late before its turn, dropping the old
        // registration and adding one too new for that post, and "late" would be missing from the
        // second result.
        if (!late.isRegistered())
            late = center.addObserver(Changed, nullptr, [&](const Notification &) { calls << u"late"_s; });
    });
    second = center.addObserver(Changed, nullptr, [&](const Notification &) { calls << u"second"_s; });
    self = center.addObserver(Changed, nullptr, [&](const Notification &) {
        calls << u"self"_s;
        self.reset(); // an observer removing itself during its own call
    });

    // In this post first removes second and adds late, which has to wait for the next post; self
    // then runs once and leaves.
    center.post(Changed);
    EXPECT_EQ(calls, (QStringList {u"first"_s, u"self"_s}));
    calls.clear();
    center.post(Changed);
    EXPECT_EQ(calls, (QStringList {u"first"_s, u"late"_s}));
}

TEST(NotificationCenter, ExceptionInAnObserverDoesNotStopTheOthers)
{
    NotificationCenter center;
    int reached = 0;
    // The exception must also stay inside post(): if it reached the test body, the check below
    // would not run.
    auto throwing = center.addObserver(Changed, nullptr, [](const Notification &) { throw std::runtime_error("observer failure"); });
    auto next = center.addObserver(Changed, nullptr, [&](const Notification &) { ++reached; });
    center.post(Changed);
    EXPECT_EQ(reached, 1);
}

TEST(NotificationCenter, MainQueueAndMainThreadDelivery)
{
    NotificationCenter center;
    QStringList calls;
    auto queued = center.addObserver(Changed, nullptr, NotificationCenter::Delivery::MainQueue, [&](const Notification &n) {
        EXPECT_TRUE(MainQueue::isMainThread());
        calls << u"queued:"_s + n.userInfo.value(u"from"_s).toString();
    });
    auto mainThread = center.addMainThreadObserver(Changed, nullptr, [&](const Notification &n) {
        EXPECT_TRUE(MainQueue::isMainThread());
        calls << u"main:"_s + n.userInfo.value(u"from"_s).toString();
    });

    // Both observers match, but the queued one waits for drain() even though the post is already
    // on the main thread.
    center.post(Changed, nullptr, {{u"from"_s, u"main"_s}});
    EXPECT_EQ(calls, (QStringList {u"main:main"_s})) << "a main-thread observer runs inline on the main thread";
    MainQueue::drain();
    EXPECT_EQ(calls, (QStringList {u"main:main"_s, u"queued:main"_s}));

    calls.clear();
    std::thread worker([&] { center.post(Changed, nullptr, {{u"from"_s, u"worker"_s}}); });
    // Joining first means calls is not read while the worker could still be posting, and both
    // deliveries are already in the queue when it is drained.
    worker.join();
    EXPECT_TRUE(calls.isEmpty()) << "nothing runs on the worker";
    MainQueue::drain();
    // From a worker both kinds of observer go through the queue, so registration order decides and
    // queued comes first, unlike the inline case above.
    EXPECT_EQ(calls, (QStringList {u"queued:worker"_s, u"main:worker"_s}));

    // A queued delivery to an observer removed before the queue runs is dropped.
    calls.clear();
    center.post(Changed, nullptr, {{u"from"_s, u"again"_s}});
    queued.reset();
    MainQueue::drain();
    EXPECT_EQ(calls, (QStringList {u"main:again"_s}));
}

TEST(NotificationCenter, DefaultCentreIsShared)
{
    int count = 0;
    // The shared centre outlives this test, so the token must end the registration before count
    // goes away. Being declared after count, it is destroyed first.
    auto token = NotificationCenter::defaultCenter().addObserver(Changed, &senderA, [&](const Notification &) { ++count; });
    NotificationCenter::defaultCenter().post(Changed, &senderA);
    EXPECT_EQ(count, 1);
}

TEST(NotificationCenter, ConcurrentRegistrationRemovalAndPosting)
{
    NotificationCenter center;
    std::atomic<int> delivered = 0;
    // Registered before the churning threads start and kept to the end, so no post of Changed may
    // miss it.
    auto steady = center.addObserver(Changed, nullptr, [&](const Notification &) { ++delivered; });
    std::atomic<bool> stop = false;
    std::vector<std::thread> churners;
    for (int t = 0; t < 3; ++t) {
        churners.emplace_back([&] {
            while (!stop) {
                // The token dies at the end of each pass, so every pass adds and removes an
                // observer of Changed while the main thread is posting that name. Closed has no
                // observer here and does not affect the count.
                auto token = center.addObserver(Changed, nullptr, [](const Notification &) {});
                center.post(Closed);
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        center.post(Changed);
    // The churning threads loop until they see this flag, so it has to be set before they are
    // joined.
    stop = true;
    for (auto &thread : churners)
        thread.join();
    EXPECT_EQ(delivered, 2000) << "the steady observer gets every post exactly once";
}

// An object that stops observing in its destructor must not be called once the token is reset, not even by
// a post already running on another thread.
TEST(NotificationCenter, ResetWaitsForADeliveryRunningOnAnotherThread)
{
    NotificationCenter center;
    auto target = std::make_unique<std::atomic<int>>(0);
    std::atomic<bool> entered = false;
    std::atomic<bool> resetReturned = false;
    std::atomic<bool> returnedDuringDelivery = false;
    // The callback gets the plain pointer by value, since the main thread empties target itself
    // after the reset.
    std::atomic<int> *observed = target.get();
    // The loop is bounded because a correct reset() waits for this callback: resetReturned then
    // stays false, the loop runs out and the delivery can finish.
    auto token = center.addObserver(Changed, nullptr, [&, observed](const Notification &) {
        entered = true;
        // Stay inside the block for a while (without sleeping) to give reset() every chance to return.
        for (int i = 0; i < 200000 && !resetReturned; ++i)
            std::this_thread::yield();
        returnedDuringDelivery = resetReturned.load();
        observed->fetch_add(1); // touches what the owner destroys right after reset()
    });
    std::thread poster([&] { center.post(Changed); });
    // The reset must overlap a running delivery. Reset earlier, the observer might be removed
    // before the post reached it, and this wait would then have no end.
    while (!entered)
        std::this_thread::yield();
    token.reset();
    resetReturned = true;
    target.reset();
    poster.join();
    EXPECT_FALSE(returnedDuringDelivery) << "reset() returned while the block was still running";
    EXPECT_FALSE(token.isRegistered());
}

TEST(NotificationCenter, AnObserverMayRemoveItselfWithoutWaitingForItself)
{
    NotificationCenter center;
    ObserverToken token;
    int calls = 0;
    token = center.addObserver(Changed, nullptr, [&](const Notification &) {
        ++calls;
        token.reset(); // must return at once: the delivery it would wait for is this one
    });
    // The callback runs on a thread other than the one that registered it. If reset() waited for
    // its own delivery, join() would never return. The second post then finds no observer, so
    // calls stays 1.
    std::thread([&] { center.post(Changed); }).join();
    center.post(Changed);
    EXPECT_EQ(calls, 1);
}
