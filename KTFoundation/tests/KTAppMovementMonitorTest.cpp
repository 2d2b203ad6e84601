/*
 * Checks how a watcher reacts when the folder it was built for changes place, with the alert and
 * the relaunch replaced by counting callbacks. The watcher asks the fixture's m_location where the
 * folder is now, so a test can report a move with or without touching the disk. Reactions are
 * provoked by a real rename followed by the event loop, or by posting the activation notification.
 * The presenter's answer, m_chooseRelaunch, then decides whether the relauncher receives the new
 * path.
 */
#include <KTFoundation/Monitors/KTAppMovementMonitor.h>

#include <Platform/Core/Dispatch/MainQueue.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

class KTAppMovementMonitorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = m_dir.path() + u"/Install"_s;
        m_location = m_folder;
        QDir().mkpath(m_folder);
        KTAppMovementMonitor::setAlertPresenter([this](const KTAppMovementMonitor &) {
            ++m_alerts;
            return m_chooseRelaunch;
        });
        KTAppMovementMonitor::setRelauncher([this](const QString &folder) { m_relaunchedFrom.append(folder); });
    }
    void TearDown() override
    {
        // Both hooks are static and capture the fixture, so they must be emptied before it is
        // destroyed.
        KTAppMovementMonitor::setAlertPresenter({});
        KTAppMovementMonitor::setRelauncher({});
    }

    std::unique_ptr<KTAppMovementMonitor> monitor(const QString &folder)
    {
        // The lambda reads m_location when it is called, so a test may change the answer after the
        // watcher exists.
        return std::make_unique<KTAppMovementMonitor>(folder, [this] { return m_location; });
    }

    static void becomeActive() { platform::NotificationCenter::defaultCenter().post(KTApplicationDidBecomeActiveNotification); }

    // Runs the event loop until \a done or the deadline passes.
    static bool spinUntil(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Asks once more, so a condition met during the last pass counts even if the deadline has
        // expired by then.
        return done();
    }

    QTemporaryDir m_dir;
    QString m_folder;
    std::optional<QString> m_location;
    int m_alerts = 0;
    bool m_chooseRelaunch = true;
    QStringList m_relaunchedFrom;
};

} // namespace

TEST_F(KTAppMovementMonitorTest, RenameShowsTheAlertAndRelaunchesFromTheNewPlace)
{
    auto watcher = monitor(m_folder);
    EXPECT_TRUE(watcher->isWatching());
    EXPECT_TRUE(watcher->alertMessageText().endsWith(u" was moved or renamed while open."_s));
    EXPECT_EQ(watcher->alertRelaunchButtonText(), u"Relaunch"_s);

    const QString renamed = m_dir.path() + u"/Renamed"_s;
    ASSERT_TRUE(QDir().rename(m_folder, renamed));
    // Set before the event loop runs, so a reaction started from there already reads the new path.
    m_location = renamed;
    ASSERT_TRUE(spinUntil([this] { return m_alerts > 0; }));
    EXPECT_EQ(m_relaunchedFrom, QStringList({renamed}));
    EXPECT_FALSE(watcher->isWatching());
    becomeActive();
    EXPECT_EQ(m_alerts, 1) << "a monitor reacts at most once";
}

TEST_F(KTAppMovementMonitorTest, ActivationCatchesMovesAbove)
{
    auto watcher = monitor(m_folder);
    becomeActive();
    EXPECT_EQ(m_alerts, 0) << "nothing moved";
    m_chooseRelaunch = false;
    // The folder on disk stays where it is; just the reported location changes, so activation
    // alone has to notice the difference.
    m_location = u"/elsewhere/Install"_s;
    becomeActive();
    EXPECT_EQ(m_alerts, 1);
    EXPECT_TRUE(m_relaunchedFrom.isEmpty()) << "the alert was dismissed otherwise";
}

TEST_F(KTAppMovementMonitorTest, HandlerCanSuppressTheAlert)
{
    auto watcher = monitor(m_folder);
    int asked = 0;
    // Returning false keeps the presenter from being called, yet the movement still uses up the
    // watcher.
    watcher->setAppMovementHandler([&](KTAppMovementMonitor &) {
        ++asked;
        return false;
    });
    m_location = std::nullopt; // deleted
    becomeActive();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_alerts, 0);
    EXPECT_FALSE(watcher->isWatching());
    EXPECT_FALSE(watcher->appMovementHandler()) << "invalidation clears the handler";
}

TEST_F(KTAppMovementMonitorTest, NothingAfterInvalidateOrWhenTheFolderCannotBeWatched)
{
    auto watcher = monitor(m_folder);
    watcher->invalidate();
    // The second call shows that invalidating again is harmless.
    watcher->invalidate();
    ASSERT_TRUE(QDir().rename(m_folder, m_dir.path() + u"/Moved"_s));
    m_location = m_dir.path() + u"/Moved"_s;
    becomeActive();
    // Runs work that the rename may have queued, so a late alert would be counted before the final
    // check.
    platform::MainQueue::drain();
    QCoreApplication::processEvents();

    auto blind = monitor(m_dir.path() + u"/missing"_s);
    EXPECT_FALSE(blind->isWatching());
    becomeActive();
    EXPECT_EQ(m_alerts, 0);
}
