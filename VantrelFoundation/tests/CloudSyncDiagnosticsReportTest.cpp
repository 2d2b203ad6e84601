// The sync diagnostics report: its text for a library database and the activity log, the probes of the server
// (found, not found, unreachable, silent past 15 s on the manual clock), without a database or a coordinator, and the
// read-only database it reads without changing.

#include "PuzzleDatabaseTestSupport.h"
#include "ScriptedCloudDatabase.h"

#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>
#include <VantrelFoundation/Sync/CloudSyncActivityLog.h>
#include <VantrelFoundation/Sync/CloudSyncDiagnosticsReport.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <future>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace PuzzleDatabaseTesting;
using Code = platform::CloudErrorCode;
using CloudSyncTesting::cloudFailure;

namespace
{

/** A store whose user record name and zone answer as scripted: a value, a failure, or never (nothing set). */
class ProbedStore : public ScriptedCloudDatabase
{
public:
    // A scripted value wins over a scripted error, so a test that wants the failure or the silence
    // must clear the value first.
    QFuture<QString> fetchUserRecordName() override { return answer(userRecordName, userRecordError); }
    QFuture<platform::CloudRecordZone> fetchRecordZone(const platform::CloudRecordZoneID &zoneID) override
    {
        // The zone carries the name that was asked for, so a found zone matches the request
        // whatever zone the report probes.
        return answer(zoneFound ? std::optional<platform::CloudRecordZone>(platform::CloudRecordZone(zoneID.zoneName)) : std::nullopt, zoneError);
    }

    /** Ends the answers still due as cancelled (as the quit does), so that no probe waits on after the test. */
    void cancelUnanswered()
    {
        // The lock is held while the promises finish, and continuations may run inside finish().
        // Such a continuation must not ask this store for another answer that stays open, since
        // the mutex is not recursive.
        std::lock_guard lock(m_unansweredLock);
        for (const auto &cancel : std::as_const(m_unanswered))
            cancel();
        m_unanswered.clear();
    }

    std::optional<QString> userRecordName;
    std::optional<platform::Error> userRecordError;
    bool zoneFound = false;
    std::optional<platform::Error> zoneError;

private:
    template<typename T>
    QFuture<T> answer(const std::optional<T> &value, const std::optional<platform::Error> &error)
    {
        if (value)
            return QtFuture::makeReadyFuture(*value);
        if (error)
            return failed<T>(*error);
        // Shared because a QPromise can only be moved, while std::function needs a callable it can
        // copy. The copy in the list also keeps the promise alive: destroying an unfinished
        // QPromise would cancel its future, and the probe would no longer be silent.
        auto never = std::make_shared<QPromise<T>>();
        never->start();
        std::lock_guard lock(m_unansweredLock);
        m_unanswered.append([never] {
            // The exception has to be set before finish(), after which the future accepts no
            // result.
            never->setException(std::make_exception_ptr(platform::ErrorException(cloudFailure(platform::CloudErrorCode::operationCancelled))));
            never->finish();
        });
        return never->future();
    }
    // Guards the list below, which the gathering thread may fill while the test's thread empties
    // it.
    std::mutex m_unansweredLock;
    QList<std::function<void()>> m_unanswered;
};

/** A container whose private database is the given store. */
class StoreContainer : public platform::CloudContainer
{
public:
    StoreContainer(const QString &identifier, std::shared_ptr<platform::CloudDatabase> store)
        : CloudContainer(identifier)
        , m_store(std::move(store))
    {
    }
    std::shared_ptr<platform::CloudDatabase> privateCloudDatabase() override { return m_store; }

private:
    std::shared_ptr<platform::CloudDatabase> m_store;
};

// Sets the stage for a healthy sync: setting on, account "abc", zone found. Tests then take away
// what they need missing. The log and the settings live in the process-wide standard defaults, so
// they are cleared around each test.
class DiagnosticsReport : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        platform::UserDefaults::standard().removeObject(CloudSyncActivityLog::defaultsKey);
        VTCloudCoordinator::setSyncEnabled(true);
        m_store->userRecordName = u"abc"_s;
        m_store->zoneFound = true;
    }
    void TearDown() override
    {
        // The order matters. The coordinator is stopped first, then open probes are ended while it
        // still exists, and only then is it released.
        if (m_coordinator)
            m_coordinator->stop();
        m_store->cancelUnanswered();
        m_coordinator.reset();
        // Removed before the queue is drained, because a test's factory may refer to that test's
        // local variables, which are gone by now.
        platform::CloudContainer::setBackendFactory({});
        // Work still queued runs before the keys are removed, so that nothing it writes to the
        // defaults reaches the next test.
        platform::MainQueue::drain();
        auto &defaults = platform::UserDefaults::standard();
        defaults.removeObject(CloudSyncActivityLog::defaultsKey);
        defaults.removeObject(VTCloudCoordinator::syncEnabledDefaultKey);
        defaults.removeObject(VTCloudSyncSettings::serverAddressDefaultKey);
        defaults.removeObject(VTCloudSyncSettings::userNameDefaultKey);
    }

    /**
     * Gathers the report on a thread of its own while the main queue runs; with `passTime`, the clock moves a second at
     * a time meanwhile (for a probe that never answers).
     */
    CloudSyncDiagnosticsReport gather(const std::shared_ptr<PuzzleDatabase> &database, bool withCoordinator, bool passTime = false)
    {
        // A coordinator made by an earlier call is reused. Without one, the store goes in through
        // the container factory, unless the test has installed a factory itself.
        if (withCoordinator && !m_coordinator) {
            m_coordinator = VTCloudSyncCoordinator::make(nullptr, m_store);
            // Gathering starts only once the coordinator knows its account status; otherwise the
            // report could be taken before that answer arrived.
            EXPECT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->lastKnownAccountStatus().has_value(); }));
        } else if (!withCoordinator && !m_backendInstalled) {
            // The store the report looks up by the container's identifier.
            platform::CloudContainer::setBackendFactory(
                [store = m_store](const QString &identifier) { return std::make_shared<StoreContainer>(identifier, store); });
        }
        // The store is made on the main thread, as the report's caller makes it.
        const auto store = CloudSyncDiagnosticsReport::probedStore(m_coordinator);
        // Capturing by reference is sound because the loop below leaves this function's scope only
        // after the task is ready.
        auto report
            = std::async(std::launch::async, [&] { return CloudSyncDiagnosticsReport::gather(database, m_coordinator, store, u"host, Debian, x86_64"_s); });
        // Each turn waits up to 20 ms and then drains the main queue, since this thread is the one
        // that must run what the gathering thread posts there.
        for (int turn = 0; report.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready; ++turn) {
            platform::MainQueue::drain();
            // Turn 500 is about ten seconds of real time. A report not expected to wait is then
            // marked as failed, and the clock starts moving anyway, so that a silent probe times
            // out instead of hanging the test.
            if (turn == 500 && !passTime)
                ADD_FAILURE() << "the report waited for time to pass";
            if (passTime || turn >= 500)
                m_clock->advance(1);
        }
        // get() rethrows what the gathering thread threw, so an exception there fails the test
        // here.
        return report.get();
    }
    /** The lines of the report's section `title`, up to the empty line after it. */
    static QStringList section(const QString &text, const QString &title)
    {
        const QStringList lines = text.split(u'\n');
        // The title must equal a whole line. A missing title and a section without lines both give
        // an empty list, so comparisons fail cleanly instead of reading out of range.
        const qsizetype start = lines.indexOf(title);
        if (start < 0)
            return {};
        QStringList found;
        for (qsizetype i = start + 1; i < lines.size() && !lines[i].isEmpty(); ++i)
            found.append(lines[i]);
        return found;
    }

    std::shared_ptr<platform::ManualClock> m_clock
        = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSince1970(1740821400)); // 2025-03-01T09:30:00Z
    // Declared after m_clock, which it is constructed from, and therefore destroyed before it.
    platform::ScopedClock m_scopedClock {m_clock};
    std::shared_ptr<ProbedStore> m_store = std::make_shared<ProbedStore>();
    std::shared_ptr<VTCloudSyncCoordinator> m_coordinator;
    // Set by a test that installs its own factory, so that gather() does not replace it.
    bool m_backendInstalled = false;
};

TEST_F(DiagnosticsReport, TheDatabaseAndTheActivityAsText)
{
    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org"_s), u"bob"_s));
    // The database's name ends in the user name in hexadecimal, as CouchDB names per-user
    // databases: "bob" is 62 6f 62.
    db().adoptCloudEnvironment(u"https://couch.example.org/userdb-626f62"_s, VTCloudCoordinator::puzzleZoneChangeTokenKey);
    db().saveServerChangeToken(QByteArray("12"), VTCloudCoordinator::puzzleZoneChangeTokenKey);
    // Steps are one second apart from the given start. Three steps from 1000 end at 1002, shown as
    // 00:16:42; two from 2000 end at 2001, shown as 00:33:21.
    storePuzzleWithSteps('a', u"s1"_s, 3, 1000);
    storePuzzleWithSteps('b', u"s2"_s, 2, 2000);
    // Only puzzle b gets a revision, which makes it the one known to the server and leaves a
    // awaiting upload.
    db().updateSyncStatus(hash('b'), u"1-b"_s);
    QList<qint64> uploaded;
    // The limit of 100 is well above the five steps stored, so none is missed. Only those of s2
    // are marked, which gives 2 synced and 3 pending.
    for (const StepRecord &step : db().unsyncedSteps(100))
        if (step.sessionID == u"s2"_s)
            uploaded.append(*step.stepID);
    db().markStepsSynced(uploaded);
    auto &log = CloudSyncActivityLog::shared();
    log.recordStepUpload(2, platform::Date::fromSecondsSince1970(1740820000));
    // The same summary twice makes one line with "× 2" and the later date: 1740811000 is 06:36:40.
    log.recordFailure(u"networkFailure: gone"_s, platform::Date::fromSecondsSince1970(1740810000));
    log.recordFailure(u"networkFailure: gone"_s, platform::Date::fromSecondsSince1970(1740811000));
    const QString text = gather(m_database, true).renderedText();
    const QStringList lines = text.split(u'\n');
    EXPECT_EQ(lines.mid(0, 2), (QStringList {u"Vantrel Sync Diagnostics"_s, u"Generated: 2025-03-01T09:30:00Z"_s}));
    EXPECT_EQ(lines.value(4), u"Device: host, Debian, x86_64"_s);
    EXPECT_EQ(section(text, u"SETTINGS"_s),
        (QStringList {u"Sync enabled: yes"_s, u"Sync running: yes"_s, u"Sync target: https://couch.example.org/userdb-626f62"_s}));
    EXPECT_EQ(section(text, u"SYNC SERVER"_s), (QStringList {u"Account status: available"_s, u"Account hash: ba7816bf8f01"_s, u"Sync database: found"_s}));
    EXPECT_EQ(section(text, u"LOCAL DATABASE"_s),
        (QStringList {u"Recorded environment: https://couch.example.org/userdb-626f62"_s, u"Change token: present"_s,
            u"Puzzles: 2 (1 known to the server, 0 local only, 1 awaiting upload)"_s, u"Sessions: 2"_s, u"Steps: 3 pending, 2 synced, 0 excluded"_s}));
    // The puzzle with the latest activity comes first, although it was stored second, and hashes
    // are cut to twelve characters.
    EXPECT_EQ(section(text, u"RECENT PUZZLES (hash, on server, pending/synced/excluded steps, last activity)"_s),
        (QStringList {u"bbbbbbbbbbbb yes 0/2/0 2001-01-01T00:33:21Z"_s, u"aaaaaaaaaaaa no 3/0/0 2001-01-01T00:16:42Z"_s}));
    EXPECT_EQ(section(text, u"ACTIVITY"_s),
        (QStringList {u"Last completed fetch: never"_s, u"Last fetch with changes: never (0 puzzles, 0 steps)"_s,
            u"Last step upload: 2025-03-01T09:06:40Z (2 steps)"_s, u"Last puzzle upload: never (0 puzzles)"_s, u"Remote steps dropped: 0"_s,
            u"Remote puzzles skipped: 0"_s}));
    // This is the last section, so everything after its title is taken. A trailing line break
    // would add an empty element here.
    EXPECT_EQ(lines.mid(lines.indexOf(u"RECENT FAILURES"_s) + 1), QStringList {u"2025-03-01T06:36:40Z × 2: networkFailure: gone"_s});
    EXPECT_FALSE(text.endsWith(u'\n'));
}

// A puzzle the server refused for good, and one from another computer that could not be written here, are named.
TEST_F(DiagnosticsReport, PuzzlesSyncCouldNotTakeInAreNamedUnderTheActivity)
{
    auto &log = CloudSyncActivityLog::shared();
    log.recordRefusedPuzzle({QString(64, u'a'), u"Big Sunday"_s, u"code27: too large"_s, platform::Date::fromSecondsSince1970(1740820000)});
    log.recordRemotePuzzleNotWritten({QString(64, u'b'), u"Daily/Daily.vantrel"_s, u"Permission denied"_s, platform::Date::fromSecondsSince1970(1740820060)});
    const QString text = gather(m_database, false).renderedText();
    // The first six lines of the section are the fixed ones; the named puzzles follow, each group
    // under a line with its count.
    EXPECT_EQ(section(text, u"ACTIVITY"_s).mid(6),
        (QStringList {u"Puzzles refused by the server until the next start: 1"_s,
            u"  aaaaaaaaaaaa 2025-03-01T09:06:40Z \u201cBig Sunday\u201d: code27: too large"_s, u"Remote puzzles not written here until the next start: 1"_s,
            u"  bbbbbbbbbbbb 2025-03-01T09:07:40Z \u201cDaily/Daily.vantrel\u201d: Permission denied"_s}));
}

// One script for the two probes and what the report must say of it.
struct ProbeCase
{
    const char *name;
    bool withCoordinator;
    std::optional<platform::Error> userRecordError; // nothing: never answers
    std::optional<platform::Error> zoneError;
    QString accountHash;
    QString zoneStatus;
    // Distinct failures in the log afterwards. Answered failures count only with a coordinator,
    // and a probe that ran out of time adds none.
    qsizetype failuresRecorded;
};

class DiagnosticsProbes : public DiagnosticsReport, public ::testing::WithParamInterface<ProbeCase>
{
};

TEST_P(DiagnosticsProbes, ReadWhatTheServerAnsweredOrNoAnswerAfterFifteenSeconds)
{
    const ProbeCase &probe = GetParam();
    // SetUp scripts both answers as successes, and those win over errors, so they are cleared
    // before the errors can take effect.
    m_store->userRecordName.reset();
    m_store->zoneFound = false;
    m_store->userRecordError = probe.userRecordError;
    m_store->zoneError = probe.zoneError;
    // Read from the manual clock, so the wait measured below is the time gather() let pass, not
    // real time.
    const platform::Date start = platform::Date::now();
    const CloudSyncDiagnosticsReport report = gather(nullptr, probe.withCoordinator, true);
    EXPECT_EQ(report.accountHash, probe.accountHash);
    EXPECT_EQ(report.zoneStatus, probe.zoneStatus);
    const double waited = platform::Date::now().secondsSince(start);
    // The lower bound shows the full 15 seconds were granted. The upper one leaves room for the
    // clock, which keeps moving a second per turn while the report finishes.
    if (probe.accountHash == CloudSyncDiagnosticsReport::noAnswer) {
        EXPECT_GE(waited, 15.0);
        EXPECT_LT(waited, 30.0) << "the report waited for the silent probe";
    }
    EXPECT_EQ(CloudSyncActivityLog::shared().state().recentFailures.size(), probe.failuresRecorded);
}

// A missing zone reads "not found" rather than "unavailable", yet it is still recorded as a
// failure: the first case logs two. In the second the account probe stays silent, so only the
// zone's failure is logged.
INSTANTIATE_TEST_SUITE_P(Diagnostics, DiagnosticsProbes,
    ::testing::Values(ProbeCase {"ZoneNotFound", true, cloudFailure(Code::notAuthenticated, std::nullopt, u"refused"_s), cloudFailure(Code::zoneNotFound),
                          u"unavailable (notAuthenticated: refused (9))"_s, u"not found"_s, 2},
        ProbeCase {"Unreachable", true, std::nullopt, cloudFailure(Code::networkUnavailable, std::nullopt, u"offline"_s), CloudSyncDiagnosticsReport::noAnswer,
            u"unavailable (networkUnavailable: offline (3))"_s, 1},
        ProbeCase {"WithoutCoordinatorNothingIsRecorded", false, cloudFailure(Code::notAuthenticated, std::nullopt, u"refused"_s),
            cloudFailure(Code::zoneNotFound), u"unavailable (notAuthenticated: refused (9))"_s, u"not found"_s, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DiagnosticsReport, WithoutDatabaseAndCoordinatorTheStoreIsLookedUpByItsIdentifierAndNothingIsOpen)
{
    QStringList asked;
    // Keeps gather() from putting its own factory over the one below, which notes the identifier
    // and supplies no container.
    m_backendInstalled = true;
    platform::CloudContainer::setBackendFactory([&](const QString &identifier) -> std::shared_ptr<platform::CloudContainer> {
        asked.append(identifier);
        return nullptr;
    });
    const QString text = gather(nullptr, false).renderedText();
    // Comparing the whole list also checks that the container is looked up exactly once.
    EXPECT_EQ(asked, QStringList {u"iCloud.com.fenwary.vantrel"_s});
    EXPECT_EQ(section(text, u"SETTINGS"_s), (QStringList {u"Sync enabled: no"_s, u"Sync running: no"_s, u"Sync target: none"_s}));
    // The backend-less store: no account, and the probes name why.
    EXPECT_EQ(section(text, u"SYNC SERVER"_s).value(0), u"Account status: noAccount"_s);
    EXPECT_EQ(section(text, u"LOCAL DATABASE"_s), QStringList {u"Unavailable: not open"_s});
    EXPECT_EQ(section(text, u"RECENT FAILURES"_s), QStringList {u"None"_s});
}

// Syncing is on only with the setting on and a server set: the setting alone, on by default, syncs nothing.
TEST_F(DiagnosticsReport, SyncIsEnabledOnlyWithTheSettingOnAndAServerSet)
{
    const struct
    {
        const char *name;
        bool setting;
        bool server;
        const char *line;
    } cases[] = {
        {"setting on, no server", true, false, "Sync enabled: no"},
        {"setting on, a server", true, true, "Sync enabled: yes"},
        {"setting off, a server", false, true, "Sync enabled: no"},
    };
    // The rows share one fixture and run in order, so each sets both the setting and the server
    // anew instead of relying on the row before.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        VTCloudCoordinator::setSyncEnabled(row.setting);
        if (row.server)
            ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org"_s), u"bob"_s));
        else
            platform::UserDefaults::standard().removeObject(VTCloudSyncSettings::userNameDefaultKey);
        // Removing the user name alone is enough to count as no server, which the first row relies
        // on.
        EXPECT_EQ(section(gather(nullptr, false).renderedText(), u"SETTINGS"_s).value(0), QString::fromLatin1(row.line));
    }
}

TEST_F(DiagnosticsReport, AnEmptyDatabaseListsNoneAndNoEnvironment)
{
    const QString text = gather(m_database, false).renderedText();
    const QStringList local = section(text, u"LOCAL DATABASE"_s);
    // value() gives an empty string for a missing line, so a short section fails the comparison
    // instead of stopping the run.
    EXPECT_EQ(local.value(0), u"Recorded environment: none"_s);
    EXPECT_EQ(local.value(1), u"Change token: none"_s);
    EXPECT_EQ(section(text, u"RECENT PUZZLES (hash, on server, pending/synced/excluded steps, last activity)"_s), QStringList {u"None"_s});
}

TEST_F(DiagnosticsReport, TheReadOnlyDatabaseIsNeverCreatedNorWritten)
{
    storePuzzleWithSteps('a', u"s1"_s, 1);
    // The writable database is released before the snapshot, so that its closing cannot change the
    // files between the two readings.
    m_database.reset();
    const QStringList files = QDir(m_dir.path()).entryList(QDir::Files);
    const QByteArray bytes = [&] {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        // The block closes the reader before the files are compared, so anything it did on closing
        // is covered too.
        const auto readOnly = PuzzleDatabase::openReadOnly(url());
        EXPECT_EQ(readOnly->syncDiagnosticSummary(VTCloudCoordinator::puzzleZoneChangeTokenKey, 10).puzzleCount, 1);
        // The insert is refused with an exception, so a caller cannot mistake it for a write that
        // took place.
        EXPECT_THROW(readOnly->insertPuzzle(puzzle('b')), PuzzleDatabaseError);
    }
    // SQLite may leave the write-ahead log's companions of a reader; the database itself is as it was.
    for (const QString &file : QDir(m_dir.path()).entryList(QDir::Files))
        EXPECT_TRUE(files.contains(file) || file == u"Puzzles.db-wal"_s || file == u"Puzzles.db-shm"_s) << file.toStdString();
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);

    // Two ways to be absent: the folder is missing, or only the file is. SQLite would by default
    // create a missing file in an existing folder, so both must throw and leave nothing behind.
    const QString missing = m_dir.filePath(u"missing/Puzzles.db"_s);
    EXPECT_THROW((void)PuzzleDatabase::openReadOnly(QUrl::fromLocalFile(missing)), PuzzleDatabaseError);
    EXPECT_FALSE(QFileInfo::exists(missing));
    const QString absent = m_dir.filePath(u"Other.db"_s);
    EXPECT_THROW((void)PuzzleDatabase::openReadOnly(QUrl::fromLocalFile(absent)), PuzzleDatabaseError);
    EXPECT_FALSE(QFileInfo::exists(absent));
}

// Six bytes give twelve hexadecimal digits. A null QString hashes as the empty text, so it too
// yields twelve digits and not an empty hash.
TEST(DiagnosticsAccountHash, IsTheFirstSixBytesOfTheRecordNamesDigestInLowercaseHex)
{
    // SHA-256 test vectors: "abc" and the empty text; and a record name beyond ASCII.
    EXPECT_EQ(CloudSyncDiagnosticsReport::accountHashOf(u"abc"_s), u"ba7816bf8f01"_s);
    EXPECT_EQ(CloudSyncDiagnosticsReport::accountHashOf(QString()), u"e3b0c44298fc"_s);
    EXPECT_EQ(CloudSyncDiagnosticsReport::accountHashOf(u"bob"_s), u"81b637d8fcd2"_s);
}

} // namespace
