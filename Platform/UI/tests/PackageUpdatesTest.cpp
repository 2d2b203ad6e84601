// The package updater over PackageKit and the user notifications over the desktop's notification service,
// against fakes of both on a private bus.

#include "FakeDesktopServices.h"
#include "SessionBus.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Services/PackageKitUpdateService.h>
#include <Platform/UI/Services/UserNotificationCenter.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

using namespace platform;
using namespace vantrel::test;
using namespace Qt::Literals::StringLiterals;

namespace
{

// Evaluated during static initialisation, before the first test can ask Qt for a bus connection,
// which Qt then keeps for the whole process. The result is only stored here; the fixtures assert
// it in SetUp, so a failed start shows up as failed tests.
const bool s_onPrivateBus = runOnPrivateSessionBus(SessionBusServices::BusOnly);

const QString Program = u"/usr/bin/vantrel"_s;
// A PackageKit package identifier: name, version, architecture and origin, separated by
// semicolons. The messages expected below take the name vantrel and the version 1.0-1 from it.
const QString Installed = u"vantrel;1.0-1;amd64;installed:debian"_s;

// What the person would have seen, in order.
struct RecordingDriver : PackageUpdateUserDriver
{
    // The list belongs to the fixture and is only referred to, because the driver itself is handed
    // over to the updater and dies with it while the tests go on reading the list.
    explicit RecordingDriver(QStringList &shown)
        : shown(shown)
    {
    }
    void showUpToDate(const QString &packageName, const QString &installedVersion) override
    {
        shown << u"up to date "_s + packageName + u' ' + installedVersion;
    }
    void showUpdateAvailable(const PackageUpdate &update, const std::function<void()> &showVersionHistory) override
    {
        shown << u"available "_s + update.packageName + u' ' + update.installedVersion + u" → "_s + update.availableVersion;
        // Kept rather than called, so that a test can play the person asking for the version
        // history later.
        versionHistory = showVersionHistory;
    }
    void showCheckFailed(const QString &reason) override { shown << u"failed "_s + reason; }
    QStringList &shown;
    std::function<void()> versionHistory;
};

// Logs each question and notice in the order received, together with its arguments; the booleans
// appear as 0 or 1.
struct RecordingDelegate : PackageUpdateDelegate
{
    std::optional<QString> feedURLString() override
    {
        calls << u"feed"_s;
        return u"https://updates.example/feed"_s;
    }
    void willScheduleUpdateCheck(double delay) override { calls << u"schedule %1"_s.arg(delay); }
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    bool shouldShowScheduledUpdate(bool immediateFocus) override
    {
        calls << u"should show %1"_s.arg(immediateFocus);
        // Read at the moment of the question, so a test can change the answer between two
        // scheduled checks of the same updater.
        return showScheduled;
    }
    void willHandleShowingUpdate(bool handle, const PackageUpdate &update) override
    {
        calls << u"will handle %1 %2"_s.arg(handle).arg(update.availableVersion);
    }
    void didGiveUserAttentionToUpdate(const PackageUpdate &update) override { calls << u"attention "_s + update.availableVersion; }
    void showVersionHistory(const PackageUpdate &update) override { calls << u"version history "_s + update.availableVersion; }
    void willShowModalAlert() override { calls << u"modal alert"_s; }
    QStringList calls;
    // False by default: an update found by a scheduled check is then left to the delegate, and the
    // driver shows nothing.
    bool showScheduled = false;
};

class PackageUpdates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_onPrivateBus);
        // Both settings outlive an updater and change what the next one does: a remembered check
        // time shortens the first delay, and checks switched off leave nothing scheduled. Without
        // clearing them the tests would depend on their order.
        UserDefaults::standard().removeObject(PackageUpdateService::AutomaticChecksKey);
        UserDefaults::standard().removeObject(PackageKitUpdateService::LastCheckTimeKey);
        // Created but not yet on the bus. Each test sets up its answers first and then registers
        // the fake, or leaves it off to play a missing service.
        packageKit = std::make_unique<FakePackageKit>();
    }
    std::unique_ptr<PackageKitUpdateService> makeUpdater()
    {
        auto driver = std::make_unique<RecordingDriver>(shown);
        // Remembered before ownership moves into the updater, so the pointer is valid only as long
        // as that updater lives.
        drivers = driver.get();
        // The delegate is passed as a bare pointer to the fixture's member; the updaters are
        // locals of the tests and so are gone before it is.
        return std::make_unique<PackageKitUpdateService>(
            QDBusConnection::systemBus(), PackageUpdateService::Configuration {Program, std::move(driver), &delegate});
    }
    // Runs the event loop until at least count answers have been shown, and gives false after ten
    // seconds. More answers than count also satisfy it, so tests that need an exact number check
    // the size afterwards.
    bool waitForShown(qsizetype count)
    {
        return QTest::qWaitFor([&] { return shown.size() >= count; }, 10000);
    }
    // Only the two read-only transactions were asked for.
    void expectReadOnly() const
    {
        for (const QString &call : packageKit->calls()) {
            // The fake logs a call as its name followed by the arguments, so the first word is the
            // name. A call that installs, refreshes or removes something would fail here.
            const QString member = call.section(u' ', 0, 0);
            EXPECT_TRUE(member == u"CreateTransaction"_s || member == u"SearchFiles"_s || member == u"GetUpdates"_s) << qPrintable(call);
        }
    }

    std::unique_ptr<FakePackageKit> packageKit;
    QStringList shown;
    RecordingDriver *drivers = nullptr;
    RecordingDelegate delegate;
};

// What the fake service knows and does, and the answer the person must get for it.
struct CheckCase
{
    const char *name;
    bool owned;
    QStringList updates;
    std::optional<uint> errorCode;
    bool serviceOnBus;
    // Compared as the beginning of the answer, so a long message can be given by its first words.
    QString expected;
    QStringList blocked = {};
};

class PackageUpdateChecks : public PackageUpdates, public ::testing::WithParamInterface<CheckCase>
{
};

// Whatever the service does, one check leads to one message: an update, no update or a failure.
// The updater refuses a second check until then and is ready again afterwards.
TEST_P(PackageUpdateChecks, AUserCheckAlwaysEndsInOneAnswer)
{
    const CheckCase &row = GetParam();
    if (row.owned)
        packageKit->setOwner(Program, Installed);
    packageKit->setUpdates(row.updates);
    packageKit->setBlockedUpdates(row.blocked);
    packageKit->setErrorCode(row.errorCode);
    if (row.serviceOnBus) {
        ASSERT_TRUE(packageKit->registerOnBus());
    }
    auto updater = makeUpdater();
    EXPECT_TRUE(updater->canCheckForUpdates());
    updater->checkForUpdates();
    // No event loop has run since the request, so the answer cannot have been handled yet and the
    // check must still count as under way.
    EXPECT_FALSE(updater->canCheckForUpdates()) << "one check at a time";
    ASSERT_TRUE(waitForShown(1));
    // Gives a surplus second answer time to arrive, which the wait above would not notice.
    QTest::qWait(50);
    ASSERT_EQ(shown.size(), 1) << qPrintable(shown.join(u'\n'));
    EXPECT_TRUE(shown.first().startsWith(row.expected)) << qPrintable(shown.first());
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_TRUE(delegate.calls.contains(u"modal alert"_s));
    EXPECT_EQ(delegate.calls.first(), u"feed"_s) << "the feed is asked (and only logged)";
    expectReadOnly();
    // Both calls are certain only when the service is there, a package owns the program and no
    // error breaks the check off. The search must name the program's own path, so the package is
    // found by its file and not by an assumed name.
    if (row.serviceOnBus && row.owned && !row.errorCode) {
        const QStringList calls = packageKit->calls();
        EXPECT_TRUE(calls.contains(u"SearchFiles 4 "_s + Program)) << qPrintable(calls.join(u'\n'));
        EXPECT_TRUE(calls.contains(u"GetUpdates 2"_s)) << qPrintable(calls.join(u'\n'));
    }
}

// The first row lists another package ahead of vantrel, so updates must be matched by name. Where
// 1.2-1 is blocked and 1.1-1 is not, the lower version is offered. The unowned row has an update
// waiting for vantrel and still fails, because without an owner the program cannot be tied to that
// package. The 7 in the error text is the code set in the row.
INSTANTIATE_TEST_SUITE_P(Table, PackageUpdateChecks,
    ::testing::Values(CheckCase {"UpdateKnown", true, {u"libother;2;amd64;debian"_s, u"vantrel;1.1-1;amd64;debian-updates"_s}, {}, true,
                          u"available vantrel 1.0-1 → 1.1-1"_s},
        CheckCase {"NoUpdate", true, {}, {}, true, u"up to date vantrel 1.0-1"_s},
        CheckCase {"OnlyABlockedUpdate", true, {u"vantrel;1.1-1;amd64;debian-updates"_s}, {}, true, u"up to date vantrel 1.0-1"_s,
            {u"vantrel;1.1-1;amd64;debian-updates"_s}},
        CheckCase {"ABlockedAndAnOfferedUpdate", true, {u"vantrel;1.1-1;amd64;debian-updates"_s, u"vantrel;1.2-1;amd64;debian-backports"_s}, {}, true,
            u"available vantrel 1.0-1 → 1.1-1"_s, {u"vantrel;1.2-1;amd64;debian-backports"_s}},
        CheckCase {"OnlyOtherPackagesUpdated", true, {u"libother;2;amd64;debian"_s}, {}, true, u"up to date vantrel 1.0-1"_s},
        CheckCase {"NotOwnedByAPackage", false, {u"vantrel;1.1-1;amd64;debian"_s}, {}, true, u"failed This copy of the program was not installed"_s},
        CheckCase {"ErrorCode", true, {}, 7u, true, u"failed The system’s package service (PackageKit) reported an error (7): the cache is locked"_s},
        CheckCase {"NoServiceOnTheBus", true, {}, {}, false, u"failed The system’s package service (PackageKit) is not available."_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PackageUpdates, TheOwningPackageIsAskedOnceAndTheVersionHistoryReachesTheDelegate)
{
    packageKit->setOwner(Program, Installed);
    packageKit->setUpdates({u"vantrel;1.1-1;amd64;debian"_s});
    ASSERT_TRUE(packageKit->registerOnBus());
    auto updater = makeUpdater();
    std::optional<PackageUpdate> found;
    bool answered = false;
    // The look-up has two separate results: a package, if one owns the program, and an error, if
    // the question could not be answered.
    updater->findInstalledPackage([&](const std::optional<PackageUpdate> &package, const std::optional<QString> &error) {
        EXPECT_FALSE(error);
        found = package;
        answered = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->packageName, u"vantrel"_s);
    EXPECT_EQ(found->installedVersion, u"1.0-1"_s);
    updater->checkForUpdates();
    ASSERT_TRUE(waitForShown(1));
    // The check after the look-up reuses the package found, so the log still holds one search.
    EXPECT_EQ(packageKit->calls().filter(u"SearchFiles"_s).size(), 1) << "remembered";
    EXPECT_TRUE(delegate.calls.contains(u"attention 1.1-1"_s));
    ASSERT_TRUE(drivers->versionHistory);
    // Calling the stored function plays the person's click; it must lead to the delegate with the
    // same update, version 1.1-1.
    drivers->versionHistory();
    EXPECT_EQ(delegate.calls.constLast(), u"version history 1.1-1"_s);

    // Remembered: a second look-up answers without asking.
    answered = false;
    updater->findInstalledPackage([&](const std::optional<PackageUpdate> &package, const std::optional<QString> &) {
        EXPECT_EQ(package, found);
        answered = true;
    });
    // The wait allows for either kind of answer, at once or through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    EXPECT_EQ(packageKit->calls().filter(u"SearchFiles"_s).size(), 1);
}

TEST_F(PackageUpdates, AProgramOfNoPackageIsNoneAndNoServiceIsAnError)
{
    ASSERT_TRUE(packageKit->registerOnBus());
    auto updater = makeUpdater();
    // The outer optional tells whether the callback has run, so an answer with neither package nor
    // error can be told from no answer yet.
    std::optional<std::pair<std::optional<PackageUpdate>, std::optional<QString>>> answer;
    updater->findInstalledPackage([&](const auto &package, const auto &error) { answer.emplace(package, error); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    // No owner was set on the fake, so the search succeeds and finds nothing: that is a valid
    // result and not a failure.
    EXPECT_FALSE(answer->first);
    EXPECT_FALSE(answer->second);
    // Destroys the fake, so the next question has nobody to answer it. That it yields an error
    // shows that the earlier empty result was not remembered, unlike a package once found.
    packageKit.reset();
    answer.reset();
    updater->findInstalledPackage([&](const auto &package, const auto &error) { answer.emplace(package, error); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_FALSE(answer->first);
    EXPECT_TRUE(answer->second);
}

TEST_F(PackageUpdates, ScheduledChecksRunDailyAndAnUnshownUpdateGoesToTheDelegate)
{
    // Time moves only when the test advances it, so delays of a day take no real time. The clock
    // has to be in place before the updater is made and sets its timers.
    auto clock = std::make_shared<ManualClock>(Date::fromSecondsSinceReferenceDate(1e8));
    ScopedClock scoped(clock);
    packageKit->setOwner(Program, Installed);
    packageKit->setUpdates({u"vantrel;1.1-1;amd64;debian"_s});
    ASSERT_TRUE(packageKit->registerOnBus());
    auto updater = makeUpdater();
    EXPECT_TRUE(updater->start());
    EXPECT_FALSE(updater->start()) << "once";
    EXPECT_EQ(delegate.calls, QStringList {u"schedule 60"_s});
    // One second short of the announced 60: nothing may have been asked. The remaining second then
    // sets the check off, which fixes the delay exactly.
    clock->advance(59);
    QTest::qWait(50);
    EXPECT_TRUE(packageKit->calls().isEmpty());
    clock->advance(1);
    // The 0 says that the updater does not show the update itself, following the delegate's
    // refusal; the delegate gets the version so it can remind the person in its own way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.calls.contains(u"will handle 0 1.1-1"_s); }, 10000)) << qPrintable(delegate.calls.join(u'\n'));
    EXPECT_TRUE(shown.isEmpty()) << "the delegate said not to show it";
    // Each check announces the next one, a day of 86400 seconds later.
    EXPECT_TRUE(delegate.calls.contains(u"schedule 86400"_s));
    EXPECT_TRUE(delegate.calls.contains(u"should show 0"_s)) << "offscreen, the application is not in front";

    // The next day the delegate lets it show.
    delegate.calls.clear();
    delegate.showScheduled = true;
    clock->advance(86400);
    ASSERT_TRUE(waitForShown(1));
    EXPECT_EQ(shown.first(), u"available vantrel 1.0-1 → 1.1-1"_s);
    EXPECT_TRUE(delegate.calls.contains(u"will handle 1 1.1-1"_s));
    expectReadOnly();

    // A later start counts the day from the last check; with automatic checks off nothing is scheduled.
    updater.reset();
    // Done after the first updater is gone, so the log holds only what its successor does.
    delegate.calls.clear();
    clock->advance(3600);
    auto again = makeUpdater();
    again->start();
    // The last check was made when the clock had just been advanced by the day, and 3600 seconds
    // have passed since: 86400 - 3600 = 82800. A restart therefore does not bring back the short
    // first delay.
    EXPECT_EQ(delegate.calls, QStringList {u"schedule 82800"_s});
    again.reset();
    delegate.calls.clear();
    auto off = makeUpdater();
    // Switched off before start, which still succeeds but schedules nothing.
    off->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(off->automaticallyChecksForUpdates());
    EXPECT_TRUE(off->start());
    EXPECT_TRUE(delegate.calls.isEmpty());
    off->setSendsSystemProfile(true);
    EXPECT_TRUE(off->sendsSystemProfile()) << "stored";
}

TEST_F(PackageUpdates, ATransactionThatNeverFinishesFailsAtItsTimeOut)
{
    auto clock = std::make_shared<ManualClock>();
    ScopedClock scoped(clock);
    packageKit->setOwner(Program, Installed);
    // The fake takes calls but never finishes a transaction, so only the updater's own time limit
    // can end the check.
    packageKit->setHanging(true);
    ASSERT_TRUE(packageKit->registerOnBus());
    auto updater = makeUpdater();
    updater->checkForUpdates();
    // The clock may move only once the search has reached the service; advanced earlier, it could
    // pass before the time limit had begun to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return packageKit->calls().filter(u"SearchFiles"_s).size() == 1; }, 10000));
    QTest::qWait(50);
    EXPECT_TRUE(shown.isEmpty());
    // The limit runs on the replaced clock, so the failure comes at once and not after a real
    // wait.
    clock->advance(PackageKitUpdateService::TransactionTimeout);
    ASSERT_TRUE(waitForShown(1));
    EXPECT_EQ(shown.first(), u"failed The system’s package service (PackageKit) did not answer in time."_s);
}

TEST_F(PackageUpdates, AUserCheckAskedForDuringTheScheduledOneIsAnsweredWhenItEnds)
{
    auto clock = std::make_shared<ManualClock>(Date::fromSecondsSinceReferenceDate(1e8));
    ScopedClock scoped(clock);
    packageKit->setOwner(Program, Installed);
    packageKit->setHanging(true);
    ASSERT_TRUE(packageKit->registerOnBus());
    auto updater = makeUpdater();
    ASSERT_TRUE(updater->start());
    // Starts the scheduled check, which then hangs in its search and is still under way when the
    // person asks.
    clock->advance(PackageKitUpdateService::FirstCheckDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return packageKit->calls().filter(u"SearchFiles"_s).size() == 1; }, 10000));
    // The request joins the running check instead of starting another, which the single search in
    // the log confirms.
    updater->checkForUpdates();
    QTest::qWait(50);
    EXPECT_TRUE(shown.isEmpty()) << "no answer before the check under way ends";
    EXPECT_EQ(packageKit->calls().filter(u"SearchFiles"_s).size(), 1) << "no second check";
    clock->advance(PackageKitUpdateService::TransactionTimeout);
    ASSERT_TRUE(waitForShown(1));
    QTest::qWait(50);
    // One message, though the check began as a scheduled one: the person's request turns its end
    // into an answer that is shown. Afterwards the updater is free again.
    EXPECT_EQ(shown, QStringList {u"failed The system’s package service (PackageKit) did not answer in time."_s});
    EXPECT_TRUE(updater->canCheckForUpdates());
}

class UserNotifications : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(s_onPrivateBus); }
    // Asks for authorisation and turns the callback into a return value. An empty result means
    // that no answer came within ten seconds, and this equals neither true nor false, so the
    // callers' comparisons fail.
    std::optional<bool> authorize(UserNotificationCenter &center)
    {
        std::optional<bool> granted;
        center.requestAuthorization(
            UserNotificationCenter::Alert | UserNotificationCenter::Sound | UserNotificationCenter::Badge, [&](bool answer, const std::optional<Error> &error) {
                // Refusal and error go together: a granted request carries no error, and a refused
                // one must give its reason.
                EXPECT_EQ(answer, !error.has_value());
                granted = answer;
            });
        (void)QTest::qWaitFor([&] { return granted.has_value(); }, 10000);
        return granted;
    }
};

TEST_F(UserNotifications, AuthorisationIsGrantedWhenTheServiceAnswers)
{
    UserNotificationCenter center(QDBusConnection::sessionBus());
    // Nothing is registered yet, so the request is refused. The same center is granted
    // authorisation once the service appears, so a refusal is not kept.
    EXPECT_EQ(authorize(center), false);
    FakeNotifications service;
    ASSERT_TRUE(service.registerOnBus());
    EXPECT_EQ(authorize(center), true);
    // The service's reply to this one harmless question is the whole test for authorisation; no
    // notification is sent to find out.
    EXPECT_EQ(service.calls(), QStringList {u"GetServerInformation"_s});
}

TEST_F(UserNotifications, ARequestReplacesItsNotificationAndClicksAndDismissalsAnswer)
{
    FakeNotifications service;
    ASSERT_TRUE(service.registerOnBus());
    UserNotificationCenter center(QDBusConnection::sessionBus());
    QList<UserNotificationResponse> responses;
    center.setResponseHandler([&](const UserNotificationResponse &response) { responses << response; });
    int added = 0;
    // The identifier is the program's own name for the notification. The service gives out a
    // separate id, which click and dismiss use below.
    center.add(u"Reminder"_s, {u"Vantrel Update Available"_s, u"Learn more about version 1.1"_s}, [&](const std::optional<Error> &error) {
        EXPECT_FALSE(error);
        ++added;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return added == 1; }, 10000));
    ASSERT_EQ(service.shown().size(), 1);
    const auto first = service.shown().first();
    EXPECT_EQ(first.summary, u"Vantrel Update Available"_s);
    EXPECT_EQ(first.body, u"Learn more about version 1.1"_s);
    // In the desktop notification protocol the action with the key default is the one invoked by
    // clicking the notification itself, so it must be offered for clicks to be reported.
    EXPECT_EQ(first.actions.value(0), u"default"_s);
    // The same identifier with a new text must take the place of the first notification, on the
    // screen and in the list of delivered ones, not stand beside it.
    center.add(u"Reminder"_s, {u"Vantrel Update Available"_s, u"Learn more about version 1.2"_s}, [&](const auto &) { ++added; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return added == 2; }, 10000));
    ASSERT_EQ(service.shown().size(), 1) << "replaced";
    EXPECT_EQ(service.shown().first().body, u"Learn more about version 1.2"_s);
    EXPECT_EQ(center.deliveredIdentifiers(), QStringList {u"Reminder"_s});

    service.click(first.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !responses.isEmpty(); }, 10000));
    // A click also closes the notification, and the signal for that comes separately. The pause
    // gives it time to arrive before the number of answers is checked.
    QTest::qWait(100);
    EXPECT_EQ(responses, (QList<UserNotificationResponse> {{u"Reminder"_s, u"default"_s}})) << "the closing after the click is no second answer";
    EXPECT_TRUE(center.deliveredIdentifiers().isEmpty());

    center.add(u"Other"_s, {u"Title"_s, u"Body"_s}, [&](const auto &) { ++added; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return added == 3; }, 10000));
    service.dismiss(service.shown().first().id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return responses.size() == 2; }, 10000));
    // A dismissal is answered too, with the identifier of the notification and dismiss in place of
    // the action's key.
    EXPECT_EQ(responses.constLast(), (UserNotificationResponse {u"Other"_s, u"dismiss"_s}));

    // Removed by the program: closed, and no answer.
    center.add(u"Reminder"_s, {u"Title"_s, u"Body"_s}, [&](const auto &) { ++added; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return added == 4; }, 10000));
    // Unknown was never delivered and must be passed over: the log below holds one closing call
    // for two identifiers.
    center.removeDeliveredNotifications({u"Reminder"_s, u"Unknown"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown().isEmpty(); }, 10000));
    QTest::qWait(100);
    // The service reports this closing as well, but the program caused it, so the two earlier
    // answers must remain the only ones.
    EXPECT_EQ(responses.size(), 2);
    EXPECT_EQ(service.calls().filter(u"CloseNotification"_s).size(), 1);
}

TEST_F(UserNotifications, AddingWithoutTheServiceFails)
{
    UserNotificationCenter center(QDBusConnection::sessionBus());
    // The outer optional is filled when the callback runs, the inner one when it brings an error;
    // a success would fill the outer one alone.
    std::optional<std::optional<Error>> result;
    center.add(u"Reminder"_s, {u"Title"_s, u"Body"_s}, [&](const std::optional<Error> &error) { result = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_TRUE(result->has_value());
    // A notification that could not be sent must not be listed as delivered, or a later removal
    // would try to close something that was never there.
    EXPECT_TRUE(center.deliveredIdentifiers().isEmpty());
}

} // namespace
