/*
 * Checks how notification observers are filtered, delivered on the main thread and removed. A post
 * from the main thread reaches observers at once, while a post from another thread waits for the
 * main queue to be drained. Registrations tied to an owner do not keep it alive: they last until
 * they are removed, their centre goes, or a matching notification finds the owner gone. Several
 * tests put a shared_ptr in the closure and watch it through a weak_ptr, which shows when the
 * closure itself is released. The last test covers the posting helpers on the default centre.
 */
#include <KTFoundation/Observers/KTMainActorObserver.h>
#include <KTFoundation/Observers/KTNotificationPosting.h>

#include <Platform/Core/Dispatch/MainQueue.h>

#include <gtest/gtest.h>

#include <QThread>

#include <thread>

using namespace Qt::StringLiterals;
using platform::Notification;
using platform::NotificationCenter;

namespace
{
const QString kName = u"PuzzleStatusChangedNotification"_s;

// A plain struct held by shared_ptr, in contrast to the QObject listener below, so both ways of
// noticing a lost owner are tested.
struct Owner
{
    QList<QString> received;
};

class Listener : public QObject
{
public:
    void puzzleChanged(const Notification &notification)
    {
        received.append(notification.name);
        // Once false it stays false, so one delivery on a wrong thread is still visible at the
        // end. A QObject's thread() is the thread it was created on, here the one running the
        // test.
        onMainThread = onMainThread && QThread::currentThread() == thread();
    }
    QList<QString> received;
    bool onMainThread = true;
};
} // namespace

TEST(KTMainActorObserver, FiltersBySenderAndRunsOnTheMainThread)
{
    NotificationCenter center;
    // Both integers do double duty: their addresses serve as senders and their values as delivery
    // counters.
    int first = 0;
    int second = 0;
    QList<const void *> anySender;
    QList<bool> onMain;
    // A null sender means no filter, so this observer takes the name from whoever posts it.
    const platform::ObserverToken all = ktAddMainActorObserver(center, kName, nullptr, [&](const Notification &n) {
        anySender.append(n.sender);
        onMain.append(platform::MainQueue::isMainThread());
    });
    const platform::ObserverToken onlyFirst = ktAddMainActorObserver(center, kName, &first, [&](const Notification &) { ++first; });

    center.post(kName, &first);
    center.post(kName, &second);
    center.post(u"OtherNotification"_s, &first);
    // Joining makes sure the post has been made before the next check, so what is still missing
    // can only be waiting in the main queue.
    std::thread([&] { center.post(kName, &first); }).join();
    // Posted on another thread: nothing runs until the main queue turns.
    EXPECT_EQ(anySender.size(), 2);
    platform::MainQueue::drain();

    // Three entries for four posts: the one with the other name was filtered out, and the one from
    // the thread came last.
    EXPECT_EQ(anySender, (QList<const void *> {&first, &second, &first}));
    EXPECT_EQ(onMain, (QList<bool> {true, true, true}));
    // One direct delivery and one from the queue. The post by second did not match this observer's
    // sender.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

TEST(KTMainActorObserver, OwnerHeldObserverStaysWhileOwnerLivesEvenWhenHandleIsDropped)
{
    NotificationCenter center;
    auto owner = std::make_shared<Owner>();
    // The returned handle is thrown away at once, yet both posts below arrive, because the owner's
    // life decides how long the registration lasts.
    ktAddMainActorObserver<Owner>(center, kName, nullptr, owner, [](Owner &o, const Notification &n) { o.received.append(n.name); });
    center.post(kName);
    center.post(kName);
    EXPECT_EQ(owner->received.size(), 2);
    // The helper never keeps the owner alive.
    EXPECT_EQ(owner.use_count(), 1);
}

TEST(KTMainActorObserver, OwnerGoneRemovesRegistrationAtNextNotificationWithoutCallingBlock)
{
    NotificationCenter center;
    auto owner = std::make_shared<Owner>();
    int calls = 0;
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> closureState = sentinel;
    KTMainActorObserverRegistration registration
        = ktAddMainActorObserver<Owner>(center, kName, nullptr, owner, [&calls, sentinel](Owner &, const Notification &) { ++calls; });
    // From here the closure holds the only strong reference, so closureState expires exactly when
    // the closure is destroyed.
    sentinel.reset();
    center.post(kName);
    EXPECT_EQ(calls, 1);

    owner.reset();
    // Nothing is delivered yet, so the registration (and its closure) are still there.
    EXPECT_TRUE(registration.isRegistered());
    EXPECT_FALSE(closureState.expired());

    // This post finds the owner gone: it skips the block and removes the registration, which also
    // frees the closure.
    center.post(kName);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(registration.isRegistered());
    EXPECT_TRUE(closureState.expired());
    center.post(kName);
    EXPECT_EQ(calls, 1);
}

TEST(KTMainActorObserver, OwnerAndCentreBothGoneLeavesNothingBehind)
{
    auto owner = std::make_shared<Owner>();
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> closureState = sentinel;
    KTMainActorObserverRegistration registration;
    {
        NotificationCenter center;
        registration = ktAddMainActorObserver<Owner>(center, kName, nullptr, owner, [sentinel](Owner &, const Notification &) {});
        sentinel.reset();
        // The owner goes first and the centre at the closing brace, with no post in between, so
        // the cleanup on delivery never gets a chance to run.
        owner.reset();
    }
    EXPECT_FALSE(registration.isRegistered());
    EXPECT_TRUE(closureState.expired());
    // Calling remove after the centre has been destroyed has to be harmless, as a handle may well
    // outlive it.
    registration.remove();
}

TEST(KTMainActorObserver, EarlyRemovalStopsDeliveriesAndReleasesTheClosure)
{
    NotificationCenter center;
    auto owner = std::make_shared<Owner>();
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> closureState = sentinel;
    KTMainActorObserverRegistration registration
        = ktAddMainActorObserver<Owner>(center, kName, nullptr, owner, [sentinel](Owner &o, const Notification &n) { o.received.append(n.name); });
    sentinel.reset();

    // A notification queued from another thread before the removal must not arrive after it.
    std::thread([&] { center.post(kName); }).join();
    // The order matters: the delivery is already queued when the registration goes, and the drain
    // that follows would run it if removal only stopped later posts.
    registration.remove();
    platform::MainQueue::drain();
    center.post(kName);

    EXPECT_TRUE(owner->received.isEmpty());
    EXPECT_FALSE(registration.isRegistered());
    EXPECT_TRUE(closureState.expired());
}

TEST(KTMainActorObserver, ObserverMayRemoveItselfDuringDelivery)
{
    NotificationCenter center;
    auto owner = std::make_shared<Owner>();
    // Declared ahead of the closure, which captures it by reference, and assigned before the first
    // post so that the block removes a real registration.
    KTMainActorObserverRegistration registration;
    int calls = 0;
    registration = ktAddMainActorObserver<Owner>(center, kName, nullptr, owner, [&](Owner &, const Notification &) {
        ++calls;
        // This drops the registration whose block is still executing. The current call must finish
        // normally and the second post must find nobody.
        registration.remove();
    });
    center.post(kName);
    center.post(kName);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(registration.isRegistered());
}

TEST(KTMainActorObserver, MethodFormCallsTheObserverUntilItIsDestroyed)
{
    NotificationCenter center;
    auto *listener = new Listener;
    int sender = 0;
    KTMainActorObserverRegistration registration = ktAddMainActorObserver(center, listener, &Listener::puzzleChanged, kName, &sender);
    center.post(kName, &sender);
    // A post without a sender does not match a registration that names one, so the listener still
    // has a single entry.
    center.post(kName, nullptr);
    EXPECT_EQ(listener->received, (QList<QString> {kName}));
    EXPECT_TRUE(listener->onMainThread);

    delete listener;
    EXPECT_TRUE(registration.isRegistered());
    // The sender has to match here as well, since only a notification that gets through the filter
    // discovers that the listener is gone.
    center.post(kName, &sender);
    EXPECT_FALSE(registration.isRegistered());
}

TEST(KTNotificationPosting, PostsWithTheCallerAsSenderOnTheDefaultCentre)
{
    struct Poster
    {
    } poster;
    QList<Notification> received;
    // The null name accepts every name, and the local object's address as sender shuts out other
    // traffic on the centre, which the whole process shares.
    const platform::ObserverToken token
        = NotificationCenter::defaultCenter().addObserver(QString(), &poster, [&](const Notification &notification) { received.append(notification); });

    ktPostNotification(&poster, u"First"_s, {{u"row"_s, 3}});
    ktPostNotification(&poster, u"Second"_s);
    ktSendNotification(&poster, u"Third"_s);

    // Fatal on purpose: the indexing below would run past the end of a shorter list. No drain is
    // needed, as the posts were made on this thread.
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received[0].name, u"First"_s);
    EXPECT_EQ(received[0].userInfo.value(u"row"_s).toInt(), 3);
    for (const Notification &notification : std::as_const(received))
        EXPECT_EQ(notification.sender, &poster);
    EXPECT_TRUE(received[1].userInfo.isEmpty());
    EXPECT_EQ(received[2].name, u"Third"_s);
    EXPECT_TRUE(received[2].userInfo.isEmpty());
}
