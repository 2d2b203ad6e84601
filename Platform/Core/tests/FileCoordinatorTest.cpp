/*
 * Checks how claims on files and folders wait for, refuse or run beside one another, within this
 * process and between processes. A test usually takes one claim, asks for a second and looks both
 * at whether the accessor ran and at the returned error. A limit of 0.0 seconds turns waiting into
 * an immediate refusal. Tests that need a real wait put it on a second thread and go on once the
 * waiting claim is counted. Further tests follow the lock files on disk and the messages sent to
 * registered presenters.
 */
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/SerialQueue.h>
#include <Platform/Core/Files/FileCoordinator.h>
#include <Platform/Core/Files/PrivateRuntimeFolder.h>

#include "ClaimHoldingProcess.h"
#include "HeldClaim.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace platform;
using vantrel::test::HeldClaim;
using vantrel::test::waitForWaitingClaims;
using namespace Qt::StringLiterals;

namespace
{

// Gives each test its own temporary folder tree, so claims of one test do not meet paths of
// another.
class FileCoordinatorTest : public ::testing::Test
{
protected:
    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(m_dir.filePath(relative)); }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Only folders are made. The files named in the tests are never created, so claims work on
        // paths where nothing exists yet.
        QDir(m_dir.path()).mkpath(u"Library/Source"_s);
        QDir(m_dir.path()).mkpath(u"Library/Other"_s);
        QDir(m_dir.path()).mkpath(u"LibraryTwo"_s);
    }
    QTemporaryDir m_dir;
};

// Whether a second claim is granted at once while a first one is held.
struct ClaimPair
{
    const char *name;
    const char *heldPath;
    bool heldWrites;
    const char *askedPath;
    bool askedWrites;
    bool grantedAtOnce;
};

// Joins the folder tree of the fixture with the table of claim pairs.
class FileCoordinatorRules : public FileCoordinatorTest, public ::testing::WithParamInterface<ClaimPair>
{
};

TEST_P(FileCoordinatorRules, GrantOrWait)
{
    const ClaimPair &pair = GetParam();
    HeldClaim held(url(QString::fromUtf8(pair.heldPath)), pair.heldWrites);
    FileCoordinator coordinator;
    bool ran = false;
    const auto access = [&](const QUrl &) { ran = true; };
    const QUrl asked = url(QString::fromUtf8(pair.askedPath));
    // With no time to wait, the outcome is known on return: either the accessor ran and there is
    // no error, or it did not run and the error is a cancellation. Both signs are checked so that
    // they cannot disagree.
    const auto error = pair.askedWrites ? coordinator.coordinateWriting(asked, access, 0.0) : coordinator.coordinateReading(asked, access, 0.0);
    EXPECT_EQ(ran, pair.grantedAtOnce);
    EXPECT_EQ(error.has_value(), !pair.grantedAtOnce);
    if (error) {
        EXPECT_TRUE(FileCoordinator::isCancellation(*error));
    }
}

// A claim on a folder covers what lies inside it, in both directions. Two readers share only when
// they name the same item; a folder reader and a reader inside it still take turns. LibraryTwo
// begins with the same letters as Library but is a separate folder, so paths must be compared by
// whole components and not as plain text.
INSTANTIATE_TEST_SUITE_P(Claims, FileCoordinatorRules,
    ::testing::Values(ClaimPair {"FolderWriterExcludesReaderInside", "Library", true, "Library/Source/a.vantrel", false, false},
        ClaimPair {"FileReaderExcludesFolderWriter", "Library/Source/a.vantrel", false, "Library", true, false},
        ClaimPair {"FolderReaderAndReaderInsideTakeTurns", "Library", false, "Library/Source", false, false},
        ClaimPair {"ReadersShareOneItem", "Library/Source/a.vantrel", false, "Library/Source/a.vantrel", false, true},
        ClaimPair {"WriterExcludesReaderOfSameItem", "Library/Source/a.vantrel", true, "Library/Source/a.vantrel", false, false},
        ClaimPair {"SiblingWritersRunTogether", "Library/Source/a.vantrel", true, "Library/Source/b.vantrel", true, true},
        ClaimPair {"SiblingFoldersRunTogether", "Library/Source", true, "Library/Other", true, true},
        ClaimPair {"NamePrefixIsNotInside", "Library", true, "LibraryTwo", true, true}),
    [](const ::testing::TestParamInfo<ClaimPair> &info) { return std::string(info.param.name); });

TEST_F(FileCoordinatorTest, WaitingClaimRunsWhenTheHolderFinishes)
{
    HeldClaim held(url(u"Library"_s), true);
    // Written on the waiting thread and read here while that thread may still run, so it is
    // atomic. The error is a plain value because it is read only after the join.
    std::atomic<bool> ran = false;
    std::optional<Error> error;
    std::thread waiter([&] {
        FileCoordinator coordinator;
        error = coordinator.coordinateWriting(url(u"Library/Source/a.vantrel"_s), [&](const QUrl &) { ran = true; });
    });
    // Until the claim is known to be waiting, a false flag could just mean that the thread had not
    // started.
    waitForWaitingClaims(1);
    EXPECT_FALSE(ran);
    held.release();
    waiter.join();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(error);
}

TEST_F(FileCoordinatorTest, TimeOutCancelsAWaitingClaimInVirtualTime)
{
    auto clock = std::make_shared<ManualClock>(Date::fromSecondsSinceReferenceDate(1000));
    // The manual clock is put in place before the waiter starts, so that its ten second limit is
    // measured on this clock and the test need not spend real time.
    ScopedClock scoped(clock);
    HeldClaim held(url(u"Library"_s), true);
    std::atomic<bool> ran = false;
    std::optional<Error> error;
    std::thread waiter([&] {
        FileCoordinator coordinator;
        error = coordinator.coordinateReading(
            url(u"Library"_s), [&](const QUrl &) { ran = true; }, 10.0);
    });
    waitForWaitingClaims(1);
    // 9.5 seconds leave the claim waiting. The further 0.5 reaches the limit of 10.0 exactly, and
    // that is enough to cancel it.
    clock->advance(9.5);
    EXPECT_EQ(FileCoordinator::waitingClaimCount(), 1);
    clock->advance(0.5);
    waiter.join();
    EXPECT_FALSE(ran);
    ASSERT_TRUE(error);
    EXPECT_TRUE(FileCoordinator::isCancellation(*error));
    EXPECT_EQ(FileCoordinator::waitingClaimCount(), 0);
}

TEST_F(FileCoordinatorTest, CancelEndsOnlyWaitingClaims)
{
    HeldClaim held(url(u"Library"_s), true);
    FileCoordinator coordinator;
    std::optional<Error> error;
    // The accessor fails the test if it is ever called. The folder stays held until after the
    // join, so the waiter can only come back by being cancelled.
    std::thread waiter([&] { error = coordinator.coordinateWriting(url(u"Library"_s), [](const QUrl &) { FAIL() << "a cancelled claim ran"; }); });
    waitForWaitingClaims(1);
    // Cancelling comes from this thread while the same coordinator is blocked on the other one.
    // The count above makes sure there is a waiting claim to end.
    coordinator.cancel();
    waiter.join();
    ASSERT_TRUE(error);
    EXPECT_TRUE(FileCoordinator::isCancellation(*error));
}

TEST_F(FileCoordinatorTest, AccessorExceptionPassesThroughAndEndsTheClaim)
{
    FileCoordinator coordinator;
    // The exception reaches the caller as it was thrown and is not turned into a returned error.
    EXPECT_THROW((void)coordinator.coordinateWriting(
                     url(u"Library"_s), [](const QUrl &) { throw std::runtime_error("disk full"); }, 0.0),
        std::runtime_error);
    bool ran = false;
    // A second writer on the same folder with no time to wait gets through only if the throwing
    // claim was given up while the exception passed.
    EXPECT_FALSE(coordinator.coordinateWriting(
        url(u"Library"_s), [&](const QUrl &) { ran = true; }, 0.0));
    EXPECT_TRUE(ran);
}

TEST_F(FileCoordinatorTest, ReadingAndWritingHandsBothURLs)
{
    FileCoordinator coordinator;
    QUrl reading, writing;
    // Both URLs name the same folder. A writer otherwise excludes a reader of the same item, so
    // the two halves of one call must not wait for each other.
    const auto error = coordinator.coordinateReadingAndWriting(url(u"Library"_s), url(u"Library"_s), [&](const QUrl &r, const QUrl &w) {
        reading = r;
        writing = w;
    });
    EXPECT_FALSE(error);
    EXPECT_EQ(reading, url(u"Library"_s));
    EXPECT_EQ(writing, url(u"Library"_s));
    // A URL that is not a local file cannot be claimed and gives an error.
    EXPECT_TRUE(coordinator.coordinateWriting(QUrl(u"https://example.com/a"_s), [](const QUrl &) {}));
}

TEST_F(FileCoordinatorTest, LockFilesAreOnePerCanonicalPath)
{
    const auto direct = FileCoordinator::lockFilePath(url(u"Library/Source"_s));
    // The detour through Other and the closing slash both have to fall away, leaving
    // Library/Source. Two spellings with two lock files would let two processes hold the same
    // folder at once.
    const auto roundabout = FileCoordinator::lockFilePath(url(u"Library/Other/../Source/"_s));
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct, roundabout);
    EXPECT_NE(direct, FileCoordinator::lockFilePath(url(u"Library"_s)));
    EXPECT_FALSE(FileCoordinator::lockFilePath(QUrl(u"https://example.com/"_s)));
}

// The lock files live in the user's private folder and only while a claim holds them, here or in another
// process: the last holder removes each.
TEST_F(FileCoordinatorTest, LockFilesArePrivateAndGoWithTheirLastHolder)
{
    // Asking for a path takes no claim, so the names are known before the files exist and can be
    // looked for afterwards.
    const auto item = FileCoordinator::lockFilePath(url(u"Library/Source/a.vantrel"_s));
    const auto folder = FileCoordinator::lockFilePath(url(u"Library/Source"_s));
    ASSERT_TRUE(item && folder);
    const std::optional<std::filesystem::path> privateFolder = privateRuntimeFolder();
    ASSERT_TRUE(privateFolder);
    EXPECT_EQ(item->parent_path(), *privateFolder / "vantrel-file-coordination");

    FileCoordinator coordinator;
    // Claiming the file also puts a lock file in place for the folder around it, which is how
    // claims on a folder and on its contents find each other.
    EXPECT_FALSE(coordinator.coordinateWriting(url(u"Library/Source/a.vantrel"_s), [&](const QUrl &) {
        EXPECT_TRUE(std::filesystem::exists(*item));
        EXPECT_TRUE(std::filesystem::exists(*folder));
    }));
    EXPECT_FALSE(std::filesystem::exists(*item));
    EXPECT_FALSE(std::filesystem::exists(*folder));

    // The folder's lock file is shared with another process, which outlasts our claim.
    vantrel::test::ClaimHoldingProcess other(QStringLiteral(VANTREL_FILE_COORDINATOR_HELPER), u"write"_s, m_dir.filePath(u"Library/Source/b.vantrel"_s));
    ASSERT_TRUE(other.waitUntilClaimed());
    // The two files are siblings, so this claim is granted at once although the other process is
    // still writing. When it ends, the item's lock file goes but the folder's must stay, since the
    // other process still relies on it.
    EXPECT_FALSE(coordinator.coordinateWriting(
        url(u"Library/Source/a.vantrel"_s), [](const QUrl &) {}, 0.0));
    EXPECT_FALSE(std::filesystem::exists(*item));
    EXPECT_TRUE(std::filesystem::exists(*folder)) << "still held by the other process";
    // The checks below follow without any further waiting, so they need the other process to have
    // dropped its claim by the time this returns.
    other.release();
    EXPECT_FALSE(std::filesystem::exists(*folder));
    EXPECT_FALSE(std::filesystem::exists(*FileCoordinator::lockFilePath(url(u"Library/Source/b.vantrel"_s))));
}

TEST_F(FileCoordinatorTest, ClaimsOfAnotherProcessAreHonoured)
{
    vantrel::test::ClaimHoldingProcess other(QStringLiteral(VANTREL_FILE_COORDINATOR_HELPER), u"write"_s, m_dir.filePath(u"Library"_s));
    ASSERT_TRUE(other.waitUntilClaimed());

    FileCoordinator coordinator;
    bool ranInside = false;
    // The other process holds the parent folder, so a reader deep inside it is refused just as it
    // would be within one process.
    const auto inside = coordinator.coordinateReading(
        url(u"Library/Source/a.vantrel"_s), [&](const QUrl &) { ranInside = true; }, 0.0);
    EXPECT_FALSE(ranInside);
    ASSERT_TRUE(inside);
    EXPECT_TRUE(FileCoordinator::isCancellation(*inside));

    bool ranBeside = false;
    EXPECT_FALSE(coordinator.coordinateWriting(
        url(u"LibraryTwo"_s), [&](const QUrl &) { ranBeside = true; }, 0.0));
    EXPECT_TRUE(ranBeside);

    std::atomic<bool> ranLater = false;
    // This claim asks for the very folder the other process holds and is given no explicit limit,
    // so it waits until that process lets go.
    std::thread waiter([&] { EXPECT_FALSE(coordinator.coordinateWriting(url(u"Library"_s), [&](const QUrl &) { ranLater = true; })); });
    // The count covers claims waiting here, even when their holder is in another process.
    waitForWaitingClaims(1);
    other.release();
    waiter.join();
    EXPECT_TRUE(ranLater);
}

TEST_F(FileCoordinatorTest, TheOtherProcessHonoursOurClaims)
{
    const QString helper = QStringLiteral(VANTREL_FILE_COORDINATOR_HELPER);
    FileCoordinator coordinator;
    // The helper processes are started inside the accessor, because our claim lasts only as long
    // as that call.
    const auto error = coordinator.coordinateReading(url(u"Library/Source/a.vantrel"_s), [&](const QUrl &) {
        vantrel::test::ClaimHoldingProcess folder(helper, u"try-write"_s, m_dir.filePath(u"Library"_s));
        EXPECT_FALSE(folder.waitUntilClaimed());
        vantrel::test::ClaimHoldingProcess sameFile(helper, u"try-read"_s, m_dir.filePath(u"Library/Source/a.vantrel"_s));
        EXPECT_FALSE(sameFile.waitUntilClaimed()); // between processes every claim counts as a writer's
        // A sibling file is still free, so the refusals above come from the overlap and not from
        // the helper being unable to claim at all.
        vantrel::test::ClaimHoldingProcess sibling(helper, u"try-write"_s, m_dir.filePath(u"Library/Source/b.vantrel"_s));
        EXPECT_TRUE(sibling.waitUntilClaimed());
    });
    EXPECT_FALSE(error);
    // The same request that was refused inside the accessor now succeeds, which shows that our
    // claim ended with the call.
    vantrel::test::ClaimHoldingProcess folder(helper, u"try-write"_s, m_dir.filePath(u"Library"_s));
    EXPECT_TRUE(folder.waitUntilClaimed());
}

// A presenter recording the messages it hears, on its own queue.
class RecordingPresenter : public FilePresenter
{
public:
    // Registering comes in the body, after the queue, mutex and list have been built, so a message
    // arriving at once finds them ready.
    explicit RecordingPresenter(QUrl url)
        : m_url(std::move(url))
    {
        FileCoordinator::addFilePresenter(this);
    }
    // The coordinator holds a bare pointer, so the presenter has to sign off before its members
    // are destroyed.
    ~RecordingPresenter() override { FileCoordinator::removeFilePresenter(this); }

    std::optional<QUrl> presentedItemURL() const override { return m_url; }
    SerialQueue &presentedItemOperationQueue() override { return m_queue; }
    void presentedItemDidChange() override
    {
        EXPECT_TRUE(m_queue.isCurrent());
        // Messages are recorded on the presenter's queue while the test thread reads the list, so
        // both sides take the mutex.
        std::lock_guard lock(m_mutex);
        m_heard.append(u"changed"_s);
    }
    void presentedSubitemDidChange(const QUrl &url) override
    {
        EXPECT_TRUE(m_queue.isCurrent());
        std::lock_guard lock(m_mutex);
        m_heard.append(u"subitem "_s + url.fileName());
    }
    // What it heard so far, once every message queued before has run.
    QStringList heard()
    {
        // The queue is serial, so when this empty task has run, the messages queued before it have
        // run too. The lock is taken afterwards; holding it here would block those messages and
        // the wait would never end.
        m_queue.sync([] {});
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

private:
    QUrl m_url;
    SerialQueue m_queue {u"com.example.presenter"_s};
    std::mutex m_mutex;
    QStringList m_heard;
};

TEST_F(FileCoordinatorTest, PresentersHearOfOtherPartiesWrites)
{
    // Presenters are counted for the whole process, so the test compares with the number found at
    // the start.
    const int before = FileCoordinator::filePresenterCount();
    RecordingPresenter folder(url(u"Library"_s));
    RecordingPresenter file(url(u"Library/Source/a.vantrel"_s));
    RecordingPresenter unrelated(url(u"LibraryTwo"_s));
    EXPECT_EQ(FileCoordinator::filePresenterCount(), before + 3);

    FileCoordinator anybody;
    // One write and one read follow, yet one message is expected: reading announces nothing. The
    // file's own presenter hears a change, and the presenter two levels up hears which item inside
    // it changed.
    EXPECT_FALSE(anybody.coordinateWriting(url(u"Library/Source/a.vantrel"_s), [](const QUrl &) {}));
    EXPECT_FALSE(anybody.coordinateReading(url(u"Library/Source/a.vantrel"_s), [](const QUrl &) {}));
    EXPECT_EQ(file.heard(), QStringList {u"changed"_s});
    EXPECT_EQ(folder.heard(), QStringList {u"subitem a.vantrel"_s});
    EXPECT_TRUE(unrelated.heard().isEmpty());

    // A presenter never hears of its own coordinator's writes.
    FileCoordinator filesOwn(&file);
    EXPECT_FALSE(filesOwn.coordinateWriting(url(u"Library/Source/a.vantrel"_s), [](const QUrl &) {}));
    EXPECT_EQ(file.heard(), QStringList {u"changed"_s});
    // Leaving out the writer's own presenter affects no one else, so the folder hears of this
    // second write as well.
    EXPECT_EQ(folder.heard(), (QStringList {u"subitem a.vantrel"_s, u"subitem a.vantrel"_s}));
}

TEST_F(FileCoordinatorTest, RemovedPresentersHearNothing)
{
    FileCoordinator anybody;
    QStringList heard;
    {
        RecordingPresenter file(url(u"Library/Source/a.vantrel"_s));
        // The destructor removes the presenter again, so removing one that is no longer registered
        // has to be harmless.
        FileCoordinator::removeFilePresenter(&file);
        EXPECT_FALSE(anybody.coordinateWriting(url(u"Library/Source/a.vantrel"_s), [](const QUrl &) {}));
        heard = file.heard();
    }
    EXPECT_TRUE(heard.isEmpty());
}

} // namespace
