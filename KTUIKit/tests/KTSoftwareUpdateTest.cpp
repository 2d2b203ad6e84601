// The software-update controller: its channels, its answers to the updater, the update reminder through a fake
// notification service, the package alerts, and a check through PackageKit (a fake on a private bus).

#include "FakeDesktopServices.h"
#include "SessionBus.h"
#include "ShellTestSupport.h"
#include "UrlCatcher.h"

#include <KTUIKit/Application/KTPackageUpdateAlerts.h>
#include <KTUIKit/Application/KTSoftwareUpdateController.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Responders/UserInterfaceItem.h>
#include <Platform/UI/Services/PackageKitUpdateService.h>
#include <Platform/UI/Services/UserNotificationCenter.h>
#include <Platform/UI/Windows/ModalSession.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;
using platform::PackageUpdate;

namespace
{

// A namespace-scope initialiser runs before the test bodies, so the process is on its private bus
// before a test touches D-Bus. The result is kept because nothing can be asserted here; both
// fixtures check it in SetUp.
const bool s_onPrivateBus = vantrel::test::runOnPrivateSessionBus(vantrel::test::SessionBusServices::BusOnly);

// The four addresses differ from one another, so a comparison shows exactly which one the
// controller chose.
const QUrl BetaFeed(u"https://updates.example/beta.xml"_s);
const QUrl InternalFeed(u"https://updates.example/internal.xml"_s);
const QUrl History(u"https://updates.example/history.html"_s);
const QUrl BetaHistory(u"https://updates.example/beta-history.html"_s);

TEST(UpdateFeedChannels, TheStoredChannelOrTheWholeVersionStringDecides)
{
    // A fresh UUID in the name keeps these values apart from the standard defaults and from
    // earlier runs.
    platform::UserDefaults defaults(u"test.channels."_s + QUuid::createUuid().toString(QUuid::Id128));
    const struct
    {
        std::optional<QString> stored;
        // A QVariant rather than a string, so that the last two rows can pass a missing version
        // and a number; both must fall back to Release.
        QVariant version;
        KTUpdateFeedChannel expected;
    } rows[] = {
        {{}, u"3.2"_s, KTUpdateFeedChannel::Release},
        {{}, u"3.2b4"_s, KTUpdateFeedChannel::Beta},
        {{}, u"3.2.1a12"_s, KTUpdateFeedChannel::Internal},
        {{}, u"3.2b"_s, KTUpdateFeedChannel::Release},
        {{}, u"b4"_s, KTUpdateFeedChannel::Release},
        {{}, u"3.2b4 (123)"_s, KTUpdateFeedChannel::Release},
        {{}, u"x3.2a1"_s, KTUpdateFeedChannel::Release},
        {u"beta"_s, u"3.2.1a12"_s, KTUpdateFeedChannel::Beta},
        {u"internal"_s, u"3.2"_s, KTUpdateFeedChannel::Internal},
        {u"release"_s, u"3.2b4"_s, KTUpdateFeedChannel::Release},
        {u"Beta"_s, u"3.2"_s, KTUpdateFeedChannel::Release},
        {u"nightly"_s, u"3.2.1a12"_s, KTUpdateFeedChannel::Internal},
        {{}, QVariant(), KTUpdateFeedChannel::Release},
        {{}, QVariant(32), KTUpdateFeedChannel::Release},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(qPrintable(row.stored.value_or(u"-"_s) + u" / "_s + row.version.toString()));
        // Every row writes the key, with an invalid QVariant where nothing is stored, so that no
        // row depends on the value left by the one before.
        defaults.setValue(KTUpdateFeedChannels::userDefaultsKey, row.stored ? QVariant(*row.stored) : QVariant());
        EXPECT_EQ(KTUpdateFeedChannels::current(defaults, row.version), row.expected);
    }
    for (const KTUpdateFeedChannel channel : {KTUpdateFeedChannel::Release, KTUpdateFeedChannel::Beta, KTUpdateFeedChannel::Internal})
        EXPECT_EQ(KTUpdateFeedChannels::fromRawValue(KTUpdateFeedChannels::rawValue(channel)), channel);
    // Parsing is case-sensitive and yields no value for an unknown string, which is what lets
    // current() go on to the version.
    EXPECT_FALSE(KTUpdateFeedChannels::fromRawValue(u"RELEASE"_s));
}

// The updater as the controller sees it: what it was made with and what it was asked.
struct FakeUpdater : platform::PackageUpdateService
{
    bool start() override
    {
        ++starts;
        return false; // a failed start is ignored
    }
    // Only counts the request. Tests compare the counter before and after a step to see whether
    // the controller asked for a check.
    void checkForUpdates() override { ++checks; }
    bool canCheckForUpdates() const override { return canCheck; }
    void findInstalledPackage(PackageHandler) override { }
    int starts = 0;
    int checks = 0;
    bool canCheck = true;
    // Tests call this delegate directly, playing the updater's part towards the controller.
    platform::PackageUpdateDelegate *delegate = nullptr;
    // Not owned: the fixture's m_drivers keeps the object alive.
    platform::PackageUpdateUserDriver *driver = nullptr;
};

class SoftwareUpdateController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_onPrivateBus);
        // Controllers made after this get a FakeUpdater. The lambda captures the fixture, so
        // TearDown has to take the factory out again before the fixture is destroyed.
        platform::PackageUpdateService::setFactory([this](platform::PackageUpdateService::Configuration configuration) {
            auto updater = std::make_unique<FakeUpdater>();
            updater->delegate = configuration.delegate;
            updater->driver = configuration.userDriver.get();
            // The configuration is a by-value parameter and would destroy the driver when the
            // lambda returns, leaving the updater's raw pointer dangling. The pointer is read
            // before the move, as the unique_ptr is null afterwards.
            m_drivers.push_back(std::move(configuration.userDriver));
            // Refers to the updater made last; ownership goes to the caller, so the pointer is
            // good only while that updater lives.
            fake = updater.get();
            EXPECT_EQ(configuration.executablePath, QCoreApplication::applicationFilePath());
            return updater;
        });
        // A channel stored by an earlier test would override the version string, so each test
        // starts and ends without one.
        platform::UserDefaults::standard().removeObject(KTUpdateFeedChannels::userDefaultsKey);
    }
    void TearDown() override
    {
        // An empty factory also gives later tests the regular service back: the PackageKit test at
        // the end expects a PackageKitUpdateService.
        platform::PackageUpdateService::setFactory({});
        platform::UserDefaults::standard().removeObject(KTUpdateFeedChannels::userDefaultsKey);
    }
    static void setChannel(const QString &raw) { platform::UserDefaults::standard().setValue(KTUpdateFeedChannels::userDefaultsKey, raw); }

    FakeUpdater *fake = nullptr;

private:
    // As a fixture member it outlives the controllers, which are locals of the test bodies.
    std::vector<std::unique_ptr<platform::PackageUpdateUserDriver>> m_drivers;
};

TEST_F(SoftwareUpdateController, TheFeedAndVersionHistoryFollowTheChannelInForce)
{
    // The first two arguments are the beta and internal feeds, followed by the release, beta and
    // internal history pages. Both internal addresses are left out here.
    KTSoftwareUpdateController controller(BetaFeed, std::nullopt, History, BetaHistory, std::nullopt);
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(controller.updater(), fake);
    EXPECT_EQ(controller.channelFeedURLs().size(), 1u) << "an absent address leaves no entry";
    const struct
    {
        QString channel;
        std::optional<QString> feed;
        QUrl history;
    } rows[] = {
        {u"release"_s, std::nullopt, History},
        {u"beta"_s, BetaFeed.toString(), BetaHistory},
        {u"internal"_s, std::nullopt, History},
    };
    // Takes the https addresses that showVersionHistory opens, so the test can read them from a
    // list.
    UrlCatcher opened(u"https"_s);
    for (const auto &row : rows) {
        SCOPED_TRACE(qPrintable(row.channel));
        // The controller is not rebuilt between rows: the channel is read anew at each question,
        // so a change takes effect at once.
        setChannel(row.channel);
        // A channel without its own feed answers with nothing and does not borrow another's:
        // internal gives no value here although a beta feed exists. The history page, by contrast,
        // falls back to the release one.
        EXPECT_EQ(fake->delegate->feedURLString(), row.feed);
        fake->delegate->showVersionHistory({});
        ASSERT_FALSE(opened.opened.isEmpty());
        // Taking the entry out empties the list again, so the next row's emptiness check proves
        // that a new page was opened.
        EXPECT_EQ(opened.opened.takeLast(), row.history);
    }

    // An internal feed without an internal page: the feed is the internal one, the page the release one.
    KTSoftwareUpdateController internal(std::nullopt, InternalFeed, History);
    setChannel(u"internal"_s);
    // Making the second controller ran the factory again, so fake now stands for that controller's
    // updater.
    EXPECT_EQ(fake->delegate->feedURLString(), InternalFeed.toString());
    fake->delegate->showVersionHistory({});
    EXPECT_EQ(opened.opened.value(0), History);

    // A found update shows by itself only while the application is in front.
    EXPECT_TRUE(fake->delegate->supportsGentleScheduledUpdateReminders());
    EXPECT_TRUE(fake->delegate->shouldShowScheduledUpdate(true));
    EXPECT_FALSE(fake->delegate->shouldShowScheduledUpdate(false));
}

TEST_F(SoftwareUpdateController, StartChecksSettingsMenuAndNotificationResponsesReachTheUpdater)
{
    KTSoftwareUpdateController controller(BetaFeed, InternalFeed, History);
    controller.start();
    EXPECT_EQ(fake->starts, 1);
    // Set to both values in turn, so the result does not depend on the setting's initial state.
    controller.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(controller.automaticallyChecksForUpdates());
    controller.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(controller.automaticallyChecksForUpdates());
    controller.setSendsSystemProfile(true);
    EXPECT_TRUE(controller.sendsSystemProfile());

    // The identifier must match exactly, including case. Dismissing the reminder counts as handled
    // but starts no check, while the default action starts one.
    const struct
    {
        QString identifier;
        QString action;
        bool handled;
        int checks;
    } rows[] = {
        {u"SomethingElse"_s, platform::UserNotificationCenter::DefaultActionIdentifier, false, 0},
        {u"KTSoftwareUpdateAvailable"_s, platform::UserNotificationCenter::DefaultActionIdentifier, true, 1},
        {u"KTSoftwareUpdateAvailable"_s, platform::UserNotificationCenter::DismissActionIdentifier, true, 0},
        {u"ktsoftwareupdateavailable"_s, platform::UserNotificationCenter::DefaultActionIdentifier, false, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(qPrintable(row.identifier + u' ' + row.action));
        const int before = fake->checks;
        EXPECT_EQ(controller.handleNotificationResponse({row.identifier, row.action}), row.handled);
        EXPECT_EQ(fake->checks - before, row.checks);
    }

    const platform::UserInterfaceItem check {u"checkForUpdates:"_s, 0, nullptr};
    const platform::UserInterfaceItem other {u"copy:"_s, 0, nullptr};
    EXPECT_TRUE(controller.validateMenuItem(check));
    // From here the updater refuses checks, which disables the check item alone; the copy item
    // stays enabled.
    fake->canCheck = false;
    EXPECT_FALSE(controller.validateMenuItem(check));
    EXPECT_FALSE(controller.validateUserInterfaceItem(check));
    EXPECT_TRUE(controller.validateMenuItem(other));
    EXPECT_TRUE(controller.respondsToAction(u"checkForUpdates:"_s));
    const int before = fake->checks;
    // Performing the action reaches the updater even with canCheck false, since availability is
    // consulted in validation only.
    controller.performAction(u"checkForUpdates:"_s, nullptr);
    EXPECT_EQ(fake->checks, before + 1);
}

TEST_F(SoftwareUpdateController, AnUnshownUpdateBecomesAReminderOrWithoutNotificationsAnAlert)
{
    KTSoftwareUpdateController controller(BetaFeed, InternalFeed, History);
    const PackageUpdate update {u"vantrel"_s, u"1.0-1"_s, u"1.1-1"_s};

    // No notification service: the update is shown by the updater at once.
    fake->delegate->willHandleShowingUpdate(false, update);
    // The fallback arrives through the event loop, so the test has to wait for it rather than look
    // at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->checks == 1; }, 10000));

    vantrel::test::FakeNotifications service;
    ASSERT_TRUE(service.registerOnBus());
    // Scheduling a check is the moment permission is requested, seen on the bus as a single
    // GetServerInformation call. This must be settled before an update is reported, or the
    // reminder could not be expected.
    fake->delegate->willScheduleUpdateCheck(60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls() == QStringList {u"GetServerInformation"_s}; }, 10000)) << "asks for permission";
    // True means the updater shows the update itself, so no reminder is due; the call with false
    // below is the one that posts it.
    fake->delegate->willHandleShowingUpdate(true, update);
    fake->delegate->willHandleShowingUpdate(false, update);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown().size() == 1; }, 10000));
    const auto shown = service.shown().first();
    EXPECT_TRUE(shown.summary.endsWith(u" Update Available"_s)) << qPrintable(shown.summary);
    EXPECT_EQ(shown.body, u"Learn more about version 1.1-1"_s);
    // Still the one check from the part without a service, so the reminder did not also trigger
    // the fallback.
    EXPECT_EQ(fake->checks, 1) << "granted: no alert";
    // The service showing the notification does not yet mean that the centre has recorded its
    // delivery, so this is waited for separately before the removal is tried.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return platform::UserNotificationCenter::current().deliveredIdentifiers() == QStringList {u"KTSoftwareUpdateAvailable"_s}; }, 10000));

    // Turning to the update removes the reminder.
    fake->delegate->didGiveUserAttentionToUpdate(update);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown().isEmpty(); }, 10000));
    EXPECT_TRUE(platform::UserNotificationCenter::current().deliveredIdentifiers().isEmpty());
}

// The software centre's entry in a private applications folder; its Exec line leaves a mark when it runs.
class PackageAlerts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_onPrivateBus);
        ASSERT_TRUE(m_data.isValid());
        // Points the system-wide search at an empty folder, so a software centre installed on the
        // machine is not found.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_data.path()));
        QDir(qEnvironmentVariable("XDG_DATA_HOME")).mkpath(u"applications"_s);
        m_entry = qEnvironmentVariable("XDG_DATA_HOME") + u"/applications/org.kde.discover.desktop"_s;
        marker = m_data.filePath(u"started"_s);
    }
    // The entry lies under XDG_DATA_HOME, outside the temporary folder that cleans itself up, and
    // would otherwise be found by the next test.
    void TearDown() override { QFile::remove(m_entry); }
    void installSoftwareCentre()
    {
        QFile file(m_entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray entry = QByteArray("[Desktop Entry]\nType=Application\nName=Discover\nExec=/usr/bin/touch ") + QFile::encodeName(marker) + '\n';
        // The file is flushed and closed when it goes out of scope, so the entry is complete once
        // the function returns.
        file.write(entry);
    }
    // Answers the next application-modal alert by clicking its button \a index, recording its texts.
    void clickInNextAlert(int index)
    {
        // Must be queued before the alert is shown, because showing it blocks the caller; the
        // timer then fires inside the alert's own event loop. The index is captured by value as
        // the function has returned by then.
        QTimer::singleShot(0, [this, index] {
            auto *alert = qobject_cast<KTAlertPanel *>(platform::modalWindow());
            ASSERT_NE(alert, nullptr);
            title = alert->messageText();
            message = alert->informativeText();
            buttons.clear();
            for (QPushButton *button : alert->buttons())
                buttons << button->text();
            // Clicked last, after the texts are read, because the click ends the alert. The index
            // must name an existing button, as value() gives null past the end.
            alert->buttons().value(index)->click();
        });
    }

    QString marker;
    QString title;
    QString message;
    QStringList buttons;

private:
    QTemporaryDir m_data;
    QString m_entry;
};

TEST_F(PackageAlerts, TheThreeAlertsSayWhatWasFoundAndOfferTheSoftwareCentre)
{
    KTPackageUpdateAlerts alerts;
    const PackageUpdate update {u"vantrel"_s, u"1.0-1"_s, u"1.1-1"_s};
    int histories = 0;
    const auto history = [&] { ++histories; };

    // No software centre: the alert names the package to upgrade.
    EXPECT_FALSE(KTPackageUpdateAlerts::softwareCentre());
    // Without a software centre the buttons are OK and Version History, so index 1 runs the
    // history callback.
    clickInNextAlert(1);
    alerts.showUpdateAvailable(update, history);
    EXPECT_TRUE(title.startsWith(u"A New Version of "_s)) << qPrintable(title);
    EXPECT_EQ(message,
        u"Version 1.1-1 of the package “vantrel” is available; you have version 1.0-1. Upgrade the package “vantrel” with your system’s package manager."_s);
    EXPECT_EQ(buttons, (QStringList {u"OK"_s, u"Version History"_s}));
    EXPECT_EQ(histories, 1);

    installSoftwareCentre();
    ASSERT_TRUE(KTPackageUpdateAlerts::softwareCentre());
    // The history count carries over from the first alert: Not Now leaves it at 1, Version History
    // makes it 2, and Open Software Updates leaves it at 2. The starting row must come last,
    // because the marker file stays once it has been made.
    const struct
    {
        int button;
        bool started;
        int histories;
    } rows[] = {{1, false, 1}, {2, false, 2}, {0, true, 2}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.button);
        clickInNextAlert(row.button);
        alerts.showUpdateAvailable(update, history);
        EXPECT_EQ(buttons, (QStringList {u"Open Software Updates"_s, u"Not Now"_s, u"Version History"_s}));
        EXPECT_EQ(message, u"Version 1.1-1 of the package “vantrel” is available; you have version 1.0-1."_s);
        EXPECT_EQ(histories, row.histories);
        // Waits up to ten seconds for the marker where a start is expected, returning as soon as
        // it exists; where none is expected, 100 ms without it is enough.
        EXPECT_EQ(QTest::qWaitFor([&] { return QFile::exists(marker); }, row.started ? 10000 : 100), row.started);
    }

    clickInNextAlert(0);
    alerts.showUpToDate(u"vantrel"_s, u"1.0-1"_s);
    EXPECT_TRUE(title.endsWith(u" Is Up to Date"_s)) << qPrintable(title);
    EXPECT_EQ(message, u"Version 1.0-1 of the package “vantrel” is the newest one your system’s software sources offer."_s);
    EXPECT_EQ(buttons, QStringList {u"OK"_s});

    clickInNextAlert(0);
    // The reason is passed through unchanged as the alert's message; only the title is added.
    alerts.showCheckFailed(u"The system’s package service (PackageKit) is not available."_s);
    EXPECT_TRUE(title.endsWith(u" Cannot Check for Updates"_s)) << qPrintable(title);
    EXPECT_EQ(message, u"The system’s package service (PackageKit) is not available."_s);
}

TEST_F(PackageAlerts, AUserCheckThroughPackageKitShowsTheNewerPackage)
{
    vantrel::test::FakePackageKit packageKit;
    // Makes the running executable belong to an installed package. The id's fields are name,
    // version, architecture and data, so 1.0-1 is the version in use.
    packageKit.setOwner(QCoreApplication::applicationFilePath(), u"vantrel;1.0-1;amd64;installed"_s);
    // The update is matched with the installed package by its name, vantrel, and supplies the
    // 1.1-1 shown in the alert.
    packageKit.setUpdates({u"vantrel;1.1-1;amd64;debian"_s});
    ASSERT_TRUE(packageKit.registerOnBus());
    KTSoftwareUpdateController controller(BetaFeed, InternalFeed, History);
    // Confirms that the regular service is in use and not a FakeUpdater left by the other fixture.
    ASSERT_NE(dynamic_cast<platform::PackageKitUpdateService *>(controller.updater()), nullptr);
    // Set up before the check, so it is ready to press Return when the alert appears.
    AlertAnswerer answerer({Qt::Key_Return});
    controller.checkForUpdates();
    // The answers come over the bus, so the alert opens some time after checkForUpdates() is
    // called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.titles.isEmpty(); }, 10000));
    EXPECT_TRUE(answerer.titles.first().startsWith(u"A New Version of "_s));
    EXPECT_TRUE(answerer.messages.first().startsWith(u"Version 1.1-1 of the package “vantrel” is available"_s));
}

} // namespace
