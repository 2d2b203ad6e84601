// The archive object: creation, the shared instance, the solving-step observer, the indexing timer and the
// activation of its database.

#include "PuzzleArchiveTestSupport.h"
#include "PuzzleDatabaseTestSupport.h"
#include "TestPrinters.h"

#include <VantrelFoundation/Model/PuzzleNotifications.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <mutex>

using namespace PuzzleArchiveTesting;
using namespace Qt::StringLiterals;

namespace
{

// Collects the messages of the library's logging category while it lives.
class LogCapture
{
public:
    // Qt takes a plain function as its message handler, so the lines live in static members and
    // start out empty for each capture. As they are shared, only one capture should be alive at a
    // time. The previous handler is kept so that the destructor can put it back.
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const
    {
        // Returns a copy made under the lock, because Qt calls the handler on whichever thread
        // logs.
        std::lock_guard lock(s_mutex);
        return s_lines;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // Matches by prefix, so subcategories count too. Messages of other categories are dropped
        // while the capture lives, as nothing is passed on to the previous handler. The text is
        // stored unformatted, which lets a test compare whole lines.
        if (QByteArrayView(context.category).startsWith("vantrel")) {
            std::lock_guard lock(s_mutex);
            s_lines.append(message);
        }
    }
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

using PuzzleArchiveObject = ArchiveTest;

// Five sources go in and three stay. The group has children and no folder of its own, so it is
// dropped, and of the two with the identifier W the later one wins. A folder name leads to an
// identifier only if one source has it: Weekly gives W, while Daily, shared by D1 and D2, is
// returned unchanged, as is a name that is already an identifier.
TEST_F(PuzzleArchiveObject, CreationKeepsTheSourcesThatHaveFolders)
{
    const auto group = source(u"Group"_s, u"G"_s);
    group->setChildSourceIdentifiers(QStringList {u"D1"_s});
    const auto first = source(u"Daily"_s, u"D1"_s);
    const auto second = source(u"Daily"_s, u"D2"_s);
    const auto weekly = source(u"Weekly"_s, u"W"_s);
    const auto replaced = source(u"Old Weekly"_s, u"W"_s);
    const auto archive = makeArchive({group, first, second, replaced, weekly});

    EXPECT_TRUE(QFileInfo(libraryURL().toLocalFile()).isDir());
    const auto sources = archive->puzzleSources();
    EXPECT_EQ(sources.size(), 3);
    EXPECT_FALSE(sources.contains(u"G"_s));
    EXPECT_EQ(sources.value(u"W"_s), weekly);
    EXPECT_EQ(archive->uniqueSourceIDsByFolderName(), (QHash<QString, QString> {{u"Weekly"_s, u"W"_s}}));
    EXPECT_EQ(archive->canonicalSourceID(u"Weekly"_s), u"W"_s);
    EXPECT_EQ(archive->canonicalSourceID(u"Daily"_s), u"Daily"_s);
    EXPECT_EQ(archive->canonicalSourceID(u"D1"_s), u"D1"_s);
    EXPECT_EQ(archive->calls(), (QStringList {u"maintenance"_s, u"indexing"_s}));
    EXPECT_EQ(archive->localSolvingFolder(), libraryURL());
    EXPECT_EQ(archive->databaseURL(), QUrl::fromLocalFile(databasePath()));
    EXPECT_EQ(archive->presentedItemURL(), libraryURL());
    // Creating the archive does not open the database; that waits for activateDatabase.
    EXPECT_EQ(archive->puzzleDatabase(), nullptr);
}

// The shared instance does not keep the archive alive. Once the owner lets go, shared() is null
// again and the archive has taken itself off the list of file presenters, which is why the count
// is read just before the release.
TEST_F(PuzzleArchiveObject, SharedIsReleasedWithItsOwner)
{
    EXPECT_EQ(PuzzleArchive::shared(), nullptr);
    auto archive = makeArchive();
    PuzzleArchive::setShared(archive);
    EXPECT_EQ(PuzzleArchive::shared(), archive);
    const int presenters = platform::FileCoordinator::filePresenterCount();
    archive.reset();
    EXPECT_EQ(PuzzleArchive::shared(), nullptr);
    EXPECT_EQ(platform::FileCoordinator::filePresenterCount(), presenters - 1);
}

TEST_F(PuzzleArchiveObject, PresenterQueueIsMadeOnceAndKept)
{
    const auto archive = makeArchive();
    platform::SerialQueue &queue = archive->presentedItemOperationQueue();
    EXPECT_EQ(&archive->presentedItemOperationQueue(), &queue);
    bool ranThere = false;
    // Runs on the queue and waits for it, so the flag is set before it is checked and the local
    // variable is still there when the block runs.
    queue.sync([&] { ranThere = queue.isCurrent(); });
    EXPECT_TRUE(ranThere);
}

class PuzzleArchiveSolvingSteps : public ArchiveTest
{
protected:
    // The puzzle is passed as the sender, and the archive takes it from there and not from the
    // user info. The pointer type has to match what the archive expects to find.
    void post(const QVariantMap &userInfo)
    {
        platform::NotificationCenter::defaultCenter().post(PuzzleNotification::solvingStepDidApply(), static_cast<const void *>(m_puzzle.get()), userInfo);
    }
    // A full set of values, made up and unrelated to m_puzzle, so a test can tell values taken
    // from the notification from values asked of the puzzle. The step index is a qint64 on
    // purpose, since its type is checked.
    QVariantMap completeInfo() const
    {
        return {{PuzzleNotificationKey::contentHash(), u"hash"_s}, {PuzzleNotificationKey::sessionID(), u"session"_s},
            {PuzzleNotificationKey::stepIndex(), qint64(4)}, {PuzzleNotificationKey::stepData(), u"c0,0:A"_s},
            {PuzzleNotificationKey::completionProgress(), 0.5}};
    }
    std::shared_ptr<CrosswordPuzzle> m_puzzle = CrosswordPuzzle::make(GridSize {3, 3});
};

// The progress in the notification is used if there is one, here 0.5. If it is missing, the
// archive asks the puzzle itself, and the step is still handed on. Nothing is drained before the
// check, so this happens during the post.
TEST_F(PuzzleArchiveSolvingSteps, EachStepIsHandedOnWithItsCompletion)
{
    const auto archive = makeArchive();
    post(completeInfo());
    QVariantMap withoutProgress = completeInfo();
    withoutProgress.remove(PuzzleNotificationKey::completionProgress());
    post(withoutProgress);
    const auto persisted = archive->persisted();
    ASSERT_EQ(persisted.size(), 2);
    EXPECT_EQ(persisted[0].puzzle, m_puzzle.get());
    EXPECT_EQ(persisted[0].contentHash, u"hash"_s);
    EXPECT_EQ(persisted[0].sessionID, u"session"_s);
    EXPECT_EQ(persisted[0].stepIndex, 4);
    EXPECT_EQ(persisted[0].stepData, u"c0,0:A"_s);
    EXPECT_EQ(persisted[0].completionProgress, 0.5);
    EXPECT_EQ(persisted[1].completionProgress, m_puzzle->completionProgress());
}

// Each of the four required values is left out in turn; the progress is not among them, as it has
// a fallback. An index given as text is refused although it could be converted, and so is a
// complete notification without a puzzle as its sender.
TEST_F(PuzzleArchiveSolvingSteps, IncompleteNotificationsPersistNothing)
{
    const auto archive = makeArchive();
    for (const QString &key :
        {PuzzleNotificationKey::contentHash(), PuzzleNotificationKey::sessionID(), PuzzleNotificationKey::stepIndex(), PuzzleNotificationKey::stepData()}) {
        QVariantMap info = completeInfo();
        info.remove(key);
        post(info);
    }
    QVariantMap wrongType = completeInfo();
    wrongType.insert(PuzzleNotificationKey::stepIndex(), u"4"_s);
    post(wrongType);
    platform::NotificationCenter::defaultCenter().post(PuzzleNotification::solvingStepDidApply(), nullptr, completeInfo());
    EXPECT_TRUE(archive->persisted().isEmpty());
}

// Here the notification comes from the puzzle itself and not from post, so this shows that what a
// real step sends has everything the archive requires.
TEST_F(PuzzleArchiveSolvingSteps, AStepAppliedToAPuzzleReachesTheArchive)
{
    const auto archive = makeArchive();
    m_puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 0}, u"A"_s)));
    ASSERT_EQ(archive->persisted().size(), 1);
    EXPECT_EQ(archive->persisted()[0].contentHash, m_puzzle->contentHash());
}

TEST_F(PuzzleArchiveSolvingSteps, NothingHappensOnceTheArchiveIsGone)
{
    auto archive = makeArchive();
    // A weak reference shows that the observer does not keep the archive alive. The post
    // afterwards must not reach the destroyed object.
    std::weak_ptr<RecordingArchive> weak = archive;
    archive.reset();
    post(completeInfo());
    EXPECT_TRUE(weak.expired());
}

TEST_F(PuzzleArchiveObject, IndexingTimerFiresEveryMinuteOnTheMainThread)
{
    auto clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(1000));
    // Has to be in place before the archive is made, so that its timer is set on the manual clock.
    platform::ScopedClock scoped(clock);
    auto archive = makeArchive();
    clock->advance(59);
    platform::MainQueue::drain();
    EXPECT_EQ(archive->timerFirings(), 0);
    clock->advance(1);
    platform::MainQueue::drain();
    EXPECT_EQ(archive->timerFirings(), 1);
    // Two more minutes in one jump give two firings, not one, so the total is 3: the timer makes
    // up for each interval that has passed.
    clock->advance(120);
    platform::MainQueue::drain();
    EXPECT_EQ(archive->timerFirings(), 3);
    // The timer has to end with the archive. There is nothing left to count, so the test passes if
    // ten more minutes cause no call into the destroyed object.
    archive.reset();
    clock->advance(600);
    platform::MainQueue::drain();
}

// Activation

class PuzzleArchiveActivation : public ArchiveTest
{
protected:
    void setFlag() { platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true); }
    // Checks that the key is stored at all, not what its value is.
    bool flagIsSet() const { return platform::UserDefaults::standard().existsInPersistentDomain(PuzzleArchive::legacyMigrationCompleteDefaultKey); }

    // A database from an earlier run: puzzle "a" with a step not yet uploaded.
    void storeEarlierDatabase(bool recordsFinishedImport)
    {
        // The handle is local, so this use of the database ends before a test makes its archive
        // and opens the same path.
        const auto database = PuzzleDatabase::open(QUrl::fromLocalFile(databasePath()));
        database->insertPuzzle(PuzzleDatabaseTesting::puzzle('a'));
        database->insertSession(PuzzleDatabaseTesting::session(u"s1"_s, 'a'));
        // The last argument says whether the step counts as uploaded. It is false here, so a test
        // can see that activation does not quietly mark it as done.
        database->insertStep(PuzzleDatabaseTesting::step(u"s1"_s, 0, 1), false);
        database->saveSelection(GridPosition {1, 1}, PuzzleFocusDirection::down, PuzzleDatabaseTesting::hash('a'));
        if (recordsFinishedImport)
            database->recordLibraryImport();
    }
};

// The flag alone is enough to skip the import, even though this database has no record of one. The
// list of calls goes straight from creation to the repairs.
TEST_F(PuzzleArchiveActivation, WithTheFlagSetTheDatabaseIsKept)
{
    storeEarlierDatabase(false);
    setFlag();
    EXPECT_FALSE(PuzzleArchive::needsMigration());
    const auto archive = makeArchive();
    archive->activateDatabase();
    const auto database = archive->puzzleDatabase();
    ASSERT_TRUE(database);
    EXPECT_TRUE(database->getPuzzle(PuzzleDatabaseTesting::hash('a')));
    EXPECT_EQ(database->unsyncedSteps(10).size(), 1);
    EXPECT_EQ(archive->calls(), (QStringList {u"maintenance"_s, u"indexing"_s, u"folderNameRepair"_s, u"backgroundRepairs"_s}));
}

// With neither flag nor database, the import runs before the repairs and reports progress. Success
// is recorded twice, in the user defaults and in the database, so that either can later stand in
// for the other.
TEST_F(PuzzleArchiveActivation, FirstActivationImportsAndSetsTheFlag)
{
    EXPECT_TRUE(PuzzleArchive::needsMigration());
    const auto archive = makeArchive();
    PuzzleRecord imported = PuzzleDatabaseTesting::puzzle('i');
    archive->m_importedPuzzle = imported;
    QList<std::pair<qint64, qint64>> progress;
    archive->activateDatabase([&](qint64 done, qint64 total) { progress.append({done, total}); });
    EXPECT_EQ(progress.size(), 1);
    EXPECT_TRUE(flagIsSet());
    EXPECT_FALSE(PuzzleArchive::needsMigration());
    const auto database = archive->puzzleDatabase();
    ASSERT_TRUE(database);
    EXPECT_TRUE(database->hasRecordedLibraryImport());
    EXPECT_TRUE(database->unsyncedPuzzles().isEmpty()); // imported rows count as synchronised
    EXPECT_EQ(archive->calls(), (QStringList {u"maintenance"_s, u"indexing"_s, u"import"_s, u"folderNameRepair"_s, u"backgroundRepairs"_s}));
}

// A database without the record of a finished import (an interrupted import, or one used while the flag
// was missing) may hold history no file has: the import goes on in it, and nothing in it is deleted.
TEST_F(PuzzleArchiveActivation, AnUnfinishedImportGoesOnInTheSameDatabase)
{
    // Neither the flag nor the record is there, so the import has to run. Puzzle i comes from it,
    // while puzzle a with its step and selection must still be there afterwards. This is a normal
    // course, so no database problem is left to report.
    storeEarlierDatabase(false);
    const auto archive = makeArchive();
    archive->m_importedPuzzle = PuzzleDatabaseTesting::puzzle('i');
    archive->activateDatabase();
    const auto database = archive->puzzleDatabase();
    ASSERT_TRUE(database);
    EXPECT_TRUE(database->getPuzzle(PuzzleDatabaseTesting::hash('i')));
    EXPECT_TRUE(database->getPuzzle(PuzzleDatabaseTesting::hash('a')));
    EXPECT_EQ(database->getSteps(u"s1"_s).size(), 1);
    EXPECT_TRUE(database->selection(PuzzleDatabaseTesting::hash('a')));
    EXPECT_TRUE(database->hasRecordedLibraryImport());
    EXPECT_TRUE(flagIsSet());
    EXPECT_FALSE(archive->takeDatabaseProblem());
}

// Lost user defaults no longer cost a finished import: the database says so itself.
TEST_F(PuzzleArchiveActivation, LostFlagKeepsADatabaseThatRecordsItsImport)
{
    // The opposite of the flag being enough: here the record in the database stands in for it.
    // Activation sets the flag again and does not import, which would have treated the waiting
    // step as already uploaded.
    storeEarlierDatabase(true);
    const auto archive = makeArchive();
    archive->activateDatabase();
    EXPECT_TRUE(flagIsSet());
    const auto database = archive->puzzleDatabase();
    ASSERT_TRUE(database);
    EXPECT_TRUE(database->getPuzzle(PuzzleDatabaseTesting::hash('a')));
    EXPECT_EQ(database->unsyncedSteps(10).size(), 1); // still to be uploaded, not excluded
    EXPECT_TRUE(database->selection(PuzzleDatabaseTesting::hash('a')));
    EXPECT_FALSE(archive->calls().contains(u"import"_s));
}

TEST_F(PuzzleArchiveActivation, DatabaseThatCannotBeOpened)
{
    // The library folder's parent is a plain file, so no database can be made beside it.
    QFile plain(m_dir.filePath(u"plain"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const auto archive = PuzzleArchive::make<RecordingArchive>(QUrl::fromLocalFile(m_dir.filePath(u"plain/Puzzles"_s)), {});
    // Made after the archive, so the comparison with exactly one line covers the activation only.
    LogCapture log;
    archive->activateDatabase();
    EXPECT_EQ(log.lines(), QStringList {u"Failed to open puzzle database: Failed to open database at "_s + m_dir.filePath(u"plain/Puzzles.db"_s)});
    EXPECT_EQ(archive->puzzleDatabase(), nullptr);
    // A failed opening must not count as a finished import. The flag stays unset and neither the
    // import nor the repairs are called, so a later activation can start over.
    EXPECT_FALSE(flagIsSet());
    EXPECT_EQ(archive->calls(), (QStringList {u"maintenance"_s, u"indexing"_s}));
    // Taking the problem also clears it, so the second call finds nothing and it is shown to the
    // user once at most.
    const std::optional<platform::Error> problem = archive->takeDatabaseProblem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->code(), PuzzleArchive::DatabaseUnusable);
    EXPECT_FALSE(archive->takeDatabaseProblem()) << "told once";
}

} // namespace
