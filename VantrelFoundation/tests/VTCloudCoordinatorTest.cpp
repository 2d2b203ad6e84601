// The cloud-sync seam: the sync setting, open puzzles, the environment adoption and the installable backend.

#include "PuzzleDatabaseTestSupport.h"
#include "TestPrinters.h"

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Cloud/VTCloudCoordinatorBackend.h>
#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/Resources/Bundle.h>

#include <gtest/gtest.h>

using namespace PuzzleDatabaseTesting;
using namespace Qt::StringLiterals;

namespace
{

// Standard defaults are shared by the whole process, so the stored choice is removed both before
// and after a test. Otherwise a value left by an earlier run or test would count as the user's
// choice.
class SyncSetting : public ::testing::Test
{
protected:
    void SetUp() override { platform::UserDefaults::standard().removeObject(VTCloudCoordinator::syncEnabledDefaultKey); }
    void TearDown() override { platform::UserDefaults::standard().removeObject(VTCloudCoordinator::syncEnabledDefaultKey); }
};

TEST_F(SyncSetting, RegisteredDefaultCountsUntilTheUserChooses)
{
    // A registered default supplies a value without storing one, which is why sync reads as
    // enabled while no choice has been made.
    VTCloudCoordinator::registerDefaults();
    EXPECT_TRUE(VTCloudCoordinator::isSyncEnabled());
    EXPECT_FALSE(VTCloudCoordinator::userHasChosenSyncPreference());
    VTCloudCoordinator::setSyncEnabled(false);
    EXPECT_FALSE(VTCloudCoordinator::isSyncEnabled());
    EXPECT_TRUE(VTCloudCoordinator::userHasChosenSyncPreference());
    // The key is spelled out rather than taken from the constant, so renaming it fails here
    // instead of silently losing stored choices. The comparison also shows that false is stored as
    // a value, not by removing the key.
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey(u"CloudKitSyncingEnabled"_s), QVariant(false));
    // Choosing the same value as the registered default still counts as a choice.
    VTCloudCoordinator::setSyncEnabled(true);
    EXPECT_TRUE(VTCloudCoordinator::userHasChosenSyncPreference());
}

TEST(OpenPuzzles, RegistryAndNotification)
{
    QStringList posted;
    // The lambda writes to `posted` by reference. The token is declared after the list and so is
    // destroyed first, ending the observation while the list still exists.
    const platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(VTCloudCoordinator::puzzleDidOpenNotification, nullptr,
        [&](const platform::Notification &notification) { posted.append(notification.userInfo.value(u"contentHash"_s).toString()); });
    VTCloudCoordinator::puzzleDidOpen(hash('a'));
    VTCloudCoordinator::puzzleDidOpen(hash('b'));
    // A second window on the same puzzle: announced again, and the puzzle stays open until both have closed.
    VTCloudCoordinator::puzzleDidOpen(hash('a'));
    // The list is compared without turning an event loop, so the observer must have run by the
    // time each open returned.
    EXPECT_EQ(posted, (QStringList {hash('a'), hash('b'), hash('a')}));
    EXPECT_TRUE(VTCloudCoordinator::isPuzzleOpen(hash('a')));
    // Two opens of the first puzzle need two closes: the count goes from 2 to 1, still open, and
    // then to 0.
    VTCloudCoordinator::puzzleDidClose(hash('a'));
    EXPECT_TRUE(VTCloudCoordinator::isPuzzleOpen(hash('a')));
    VTCloudCoordinator::puzzleDidClose(hash('a'));
    EXPECT_FALSE(VTCloudCoordinator::isPuzzleOpen(hash('a')));
    EXPECT_EQ(VTCloudCoordinator::openPuzzleContentHashes(), QSet<QString> {hash('b')});
    // Closing more often than opened, or a puzzle never opened, leaves nothing behind.
    VTCloudCoordinator::puzzleDidClose(hash('a'));
    VTCloudCoordinator::puzzleDidClose(hash('c'));
    // After the surplus close, one open and one close must still balance out to closed.
    VTCloudCoordinator::puzzleDidOpen(hash('a'));
    VTCloudCoordinator::puzzleDidClose(hash('a'));
    EXPECT_FALSE(VTCloudCoordinator::isPuzzleOpen(hash('a')));
    // The registry is static, so closing the last puzzle also leaves it empty for later tests.
    VTCloudCoordinator::puzzleDidClose(hash('b'));
    EXPECT_TRUE(VTCloudCoordinator::openPuzzleContentHashes().isEmpty());
    // Four opens were made in all, a, b, a and a again, against seven closes.
    EXPECT_EQ(posted.size(), 4) << "a close posts nothing";
}

using CloudEnvironment = DatabaseTest;

// Without a configured server no environment is recorded. With one, it is the server address
// followed by a database name that holds the user name as hexadecimal bytes: "bob" is 62 6f 62,
// giving `userdb-626f62`.
TEST_F(CloudEnvironment, TheConfiguredServerAndUserAreTheEnvironmentAndNoneIsAdoptedWithoutOne)
{
    auto &defaults = platform::UserDefaults::standard();
    VTCloudCoordinator::adoptCloudKitEnvironment(m_database);
    EXPECT_EQ(db().syncDiagnosticSummary(VTCloudCoordinator::puzzleZoneChangeTokenKey, 1).recordedEnvironment, std::nullopt);

    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org/db/"_s), u"bob"_s));
    VTCloudCoordinator::adoptCloudKitEnvironment(m_database);
    EXPECT_EQ(db().syncDiagnosticSummary(VTCloudCoordinator::puzzleZoneChangeTokenKey, 1).recordedEnvironment, u"https://couch.example.org/db/userdb-626f62"_s);

    // Another user on the same server is another place: what was synchronised goes up again there.
    db().insertPuzzle(puzzle('a'));
    // The tag marks the puzzle as known to the cloud, so that the count of 0 below shows the
    // change of user cleared it.
    db().updateSyncStatus(hash('a'), u"tag"_s);
    // This address lacks the trailing slash of the first one, yet the recorded environment has the
    // same form with a single slash before the database name.
    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org/db"_s), u"carol"_s));
    VTCloudCoordinator::adoptCloudKitEnvironment(m_database);
    const auto summary = db().syncDiagnosticSummary(VTCloudCoordinator::puzzleZoneChangeTokenKey, 1);
    EXPECT_EQ(summary.recordedEnvironment, u"https://couch.example.org/db/userdb-6361726f6c"_s);
    EXPECT_EQ(summary.puzzlesKnownToCloudCount, 0);
    // These settings outlive the test's database, so they are removed to keep later tests from
    // finding a configured server.
    defaults.removeObject(VTCloudSyncSettings::serverAddressDefaultKey);
    defaults.removeObject(VTCloudSyncSettings::userNameDefaultKey);
}

TEST_F(CloudEnvironment, ABundleThatNamesOneHasItAdopted)
{
    const platform::Bundle &bundle = platform::Bundle::forLibrary(u"CloudTestBundle"_s);
    // The rest of the test depends on this value from the bundle; without it, no switch of
    // environment would take place.
    ASSERT_EQ(bundle.infoValue(u"VTCloudKitEnvironment"_s).toString(), u"Production"_s);
    db().insertPuzzle(puzzle('a'));
    db().updateSyncStatus(hash('a'), u"tag"_s);
    db().saveServerChangeToken(QByteArray("token"), VTCloudCoordinator::puzzleZoneChangeTokenKey);
    // Recording another name first makes the adoption below a change, from Development to
    // Production, rather than a first or repeated adoption.
    db().adoptCloudEnvironment(u"Development"_s, VTCloudCoordinator::puzzleZoneChangeTokenKey);

    VTCloudCoordinator::adoptCloudKitEnvironment(m_database, bundle);
    const auto summary = db().syncDiagnosticSummary(VTCloudCoordinator::puzzleZoneChangeTokenKey, 1);
    EXPECT_EQ(summary.recordedEnvironment, u"Production"_s);
    // A change token has meaning only for the place that issued it. Kept after the switch, it
    // would ask the new environment for changes since a point it does not know.
    EXPECT_FALSE(summary.hasServerChangeToken);
    EXPECT_EQ(summary.puzzlesKnownToCloudCount, 0);

    // A failure is logged, never thrown.
    SQLiteFaults::ScopedInterrupt interrupt;
    // Nothing is asserted on the result: the test passes if the call returns, since an escaping
    // exception would fail it.
    VTCloudCoordinator::adoptCloudKitEnvironment(m_database, bundle);
}

// A recording stand-in for a cloud service.
class RecordingCoordinator : public VTCloudCoordinator
{
public:
    explicit RecordingCoordinator(std::shared_ptr<PuzzleArchive> archive)
        : m_archive(std::move(archive))
    {
    }
    void startListeningForRemoteChanges() override { m_calls.append(u"listen"_s); }
    // The future is already finished, so a caller waiting for its result does not block.
    QFuture<RemoteFetchResult> fetchRemoteChanges() override { return QtFuture::makeReadyFuture(RemoteFetchResult::noData); }
    // The completion runs before this method returns, on the caller's thread.
    void handleRemoteNotification(const QVariantMap &, std::function<void(RemoteFetchResult)> completion) override { completion(RemoteFetchResult::noData); }
    QFuture<void> flushPendingStepUpload() override { return QtFuture::makeReadyFuture(); }
    void scheduleStepUpload() override { m_calls.append(u"schedule"_s); }
    // Only the first character of the hash is kept, enough to tell which test puzzle was passed;
    // the file's URL is ignored.
    void uploadPuzzleIfEnabled(const PuzzleRecord &record, const QUrl &) override { m_calls.append(u"upload "_s + record.contentHash.left(1)); }

    // A shared pointer, so the coordinator keeps its archive alive.
    std::shared_ptr<PuzzleArchive> m_archive;
    QStringList m_calls;
};

// Makes a new recording coordinator on each request and does not keep it, so the caller owns the
// result.
class RecordingBackend : public VTCloudCoordinatorBackend
{
public:
    std::shared_ptr<VTCloudCoordinator> makeCoordinator(const std::shared_ptr<PuzzleArchive> &archive) override
    {
        return std::make_shared<RecordingCoordinator>(archive);
    }
    QFuture<VTCloudCoordinator::AccountAvailability> accountAvailability() override
    {
        // Differs from the `unavailable` reported when no backend is installed, so the test can
        // tell which side answered.
        return QtFuture::makeReadyFuture(VTCloudCoordinator::AccountAvailability::notSignedIn);
    }
};

TEST(CloudCoordinator, MadeOnlyByAnInstalledBackend)
{
    EXPECT_EQ(VTCloudCoordinator::make(nullptr), nullptr);
    EXPECT_EQ(VTCloudCoordinator::accountAvailability().result(), VTCloudCoordinator::AccountAvailability::unavailable);
    EXPECT_FALSE(VTCloudCoordinator::isBackendInstalled());

    // Declared before the archive and the coordinator, so the directory is deleted only after both
    // are destroyed.
    QTemporaryDir dir;
    const auto archive = PuzzleArchive::make(QUrl::fromLocalFile(dir.filePath(u"Puzzles"_s)), {});
    VTCloudCoordinator::installBackend(std::make_shared<RecordingBackend>());
    EXPECT_TRUE(VTCloudCoordinator::isBackendInstalled());
    const std::shared_ptr<VTCloudCoordinator> coordinator = VTCloudCoordinator::make(archive);
    EXPECT_EQ(VTCloudCoordinator::accountAvailability().result(), VTCloudCoordinator::AccountAvailability::notSignedIn);
    // The backend is held statically, so it must be taken out again for other tests. The
    // coordinator already made stays valid without it.
    VTCloudCoordinator::installBackend(nullptr);
    EXPECT_FALSE(VTCloudCoordinator::isBackendInstalled());
    ASSERT_TRUE(coordinator);
    // The unchecked cast is allowed because the installed backend makes only this type; the
    // assertion above rules out null first.
    EXPECT_EQ(std::static_pointer_cast<RecordingCoordinator>(coordinator)->m_archive, archive);

    // The archive's slot holds the abstract coordinator; its users call through it.
    archive->setCloudCoordinator(coordinator);
    archive->cloudCoordinator()->scheduleStepUpload();
    archive->cloudCoordinator()->uploadPuzzleIfEnabled(puzzle('a'), QUrl());
    EXPECT_EQ(std::static_pointer_cast<RecordingCoordinator>(coordinator)->m_calls, (QStringList {u"schedule"_s, u"upload a"_s}));
    // The coordinator holds the archive, so emptying the slot makes sure that the two cannot keep
    // each other alive.
    archive->setCloudCoordinator(nullptr);
    // Here the archive is a real one, so the null result comes from the absent backend and not
    // from a null argument as in the first check.
    EXPECT_EQ(VTCloudCoordinator::make(archive), nullptr);
}

} // namespace
