// Importing an earlier file-only library, and the one-time repairs that follow activation.

#include "PuzzleDatabaseTestSupport.h"
#include "PuzzleLibraryTestSupport.h"
#include "TestPrinters.h"

#include <VantrelFoundation/Archive/LegacyPuzzleMigration.h>

#include <gtest/gtest.h>

#include <QDir>

using namespace PuzzleLibraryTesting;
using namespace Qt::StringLiterals;

namespace
{

// Fixture for tests that lay out a library of files on disk, then import it or open it as an
// archive. Files have to be in place before the import runs, because the tests compare its counts
// and rows with what was put there.
class LegacyLibrary : public LibraryTest
{
protected:
    // Takes a name relative to the library folder, such as "Daily/A.vantrel", and replaces a file
    // already there. A failed ASSERT here returns from this helper only: the test is marked
    // failed, but its body goes on.
    void put(const QString &name, const QByteArray &bytes)
    {
        // QFile does not create missing folders, so without this the open below would fail for the
        // first file of each folder.
        QDir().mkpath(QFileInfo(folderPath(name)).path());
        QFile file(folderPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Builds a native file whose solving history holds the given number of steps, each entering
    // the right letter. The date is the same for all these puzzles, so tests tell them apart by
    // their answers.
    static QByteArray puzzleWithSteps(const QString &answers, int steps)
    {
        auto puzzle = smallPuzzle(answers, 2026, 1, 5, answers);
        // Step i fills cell i % 4 of the 2 by 2 grid with the letter at the same offset: two steps
        // on "ABCD" enter A and B and leave half the grid open, four complete it. From the fifth
        // step on, the same letters are entered again.
        for (int i = 0; i < steps; ++i)
            puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(GridPosition::fromCellOffset(i % 4, 2), answers.mid(i % 4, 1))));
        return nativeBytes(*puzzle);
    }
    // Opens the database file at the test's database path, which the archive uses as well. Rows
    // written through it before activation are what the archive finds there, so a test can set up
    // an earlier launch.
    std::shared_ptr<PuzzleDatabase> freshDatabase() const { return PuzzleDatabase::open(QUrl::fromLocalFile(databasePath())); }
};

TEST_F(LegacyLibrary, AGeneratedLibraryIsImportedWithProgressEveryTenFiles)
{
    // 24 good files over two folders, one that does not parse, twins, hidden files and a nested folder.
    for (int i = 0; i < 12; ++i) {
        // Each file gets its own letter, A to L in the first folder and M to X in the second, so
        // that no two of the 24 share a content hash and each makes a puzzle row of its own.
        const QString answers = QString(4, QChar(u'A' + i));
        put(u"Daily/Daily ("_s + QString::number(i) + u").vantrel"_s, puzzleWithSteps(answers, i % 3));
        put(u"Weekly/Weekly ("_s + QString::number(i) + u").vantrel"_s, puzzleWithSteps(QString(4, QChar(u'M' + i)), 1));
    }
    // These bytes are no puzzle. Had the importer tried to read them, there would be a second
    // error and a total of 26, so the single error expected below also proves that the twin is
    // passed over.
    put(u"Weekly/Weekly (0).puz"_s, "twin superseded by its native file");
    // Unlike the twin and the hidden files, a file that fails to parse still counts towards the
    // total: 24 good files and this one make 25.
    put(u"Daily/Broken.vantrel"_s, "{ not a puzzle");
    put(u"Daily/.Hidden.vantrel"_s, puzzleWithSteps(u"ZZZZ"_s, 1));
    put(u".Hidden Folder/Secret.vantrel"_s, puzzleWithSteps(u"YYYY"_s, 1));
    put(u"Daily/Nested/Deep.vantrel"_s, puzzleWithSteps(u"XXXX"_s, 1));
    MissingPuzzleInfos missing;
    missing.insert(u"739000"_s, MissingPuzzleInfo {739000, 404, platform::Date::fromSecondsSinceReferenceDate(5)});
    put(u"Weekly/MissingPuzzles.json"_s, SourceFolderMetadata::encodeMissingPuzzleInfos(missing));
    const auto database = freshDatabase();
    QList<std::pair<qint64, qint64>> reported;

    // Only one folder is given a source ID. The other has none, so its puzzles are stored under
    // the folder name itself, as the queries at the end of the test check.
    LegacyPuzzleMigration migration(database, libraryURL(), {{u"Weekly"_s, u"weekly-id"_s}});
    const auto result = migration.migrate([&](qint64 done, qint64 total) { reported.append({done, total}); });

    // One call comes before the first file, one after every tenth and one at the end, even though
    // 25 is no multiple of ten. The file that does not parse moves the count on too.
    EXPECT_EQ(reported, (QList<std::pair<qint64, qint64>> {{0, 25}, {10, 25}, {20, 25}, {25, 25}}));
    EXPECT_EQ(result.puzzleCount, 24);
    // As many sessions as puzzles: the four files without a step (i % 3 == 0) get a session too.
    EXPECT_EQ(result.sessionCount, 24);
    // Twelve steps come from the second folder, one for each file. In the first, i % 3 gives 0, 1
    // and 2 steps four times each, which adds another 12.
    EXPECT_EQ(result.stepCount, 12 + (0 + 1 + 2) * 4);
    EXPECT_EQ(result.missingPuzzleCount, 1);
    ASSERT_EQ(result.errors.size(), 1);
    // Only the start is compared, because the parser's own message follows it.
    EXPECT_TRUE(result.errors[0].startsWith(u"Error migrating Broken.vantrel: "_s));
    // Completion is kept in two places, a flag outside the database and a record inside it, and a
    // successful import has to set both.
    EXPECT_TRUE(LegacyPuzzleMigration::isMigrationComplete());
    EXPECT_TRUE(database->hasRecordedLibraryImport());
    EXPECT_EQ(database->allPuzzles(u"weekly-id"_s).size(), 12);
    EXPECT_EQ(database->allPuzzles(u"Daily"_s).size(), 12);
    EXPECT_TRUE(database->isMissingPuzzle(u"weekly-id"_s, 739000));
}

TEST_F(LegacyLibrary, ProgressOfImportedFiles)
{
    struct Case
    {
        int steps;
        double progress;
    };
    const auto database = freshDatabase();
    put(u"Daily/None.vantrel"_s, puzzleWithSteps(u"ABCD"_s, 0));
    put(u"Daily/Half.vantrel"_s, puzzleWithSteps(u"EFGH"_s, 2));
    put(u"Daily/Full.vantrel"_s, puzzleWithSteps(u"IJKL"_s, 4));
    LegacyPuzzleMigration(database, libraryURL(), {}).migrate();
    for (const PuzzleRecord &row : database->allPuzzles()) {
        // Of four cells, 0, 2 and 4 are filled, which gives 0.0, 0.5 and 1.0. These are exact in
        // binary, so the comparison below needs no tolerance.
        const double expected = row.localFileName == u"None.vantrel"_s ? 0.0 : row.localFileName == u"Half.vantrel"_s ? 0.5 : 1.0;
        EXPECT_EQ(row.percentComplete, expected) << row.localFileName.toStdString();
        EXPECT_EQ(row.isCompleted, expected >= 1.0);
    }
    // The imported file was titled "ABCD" and this puzzle has an empty title, yet the session is
    // found: the hash does not depend on the title.
    const auto sessions = database->getSessions(smallPuzzle(u""_s, 2026, 1, 5, u"ABCD"_s)->contentHash());
    ASSERT_EQ(sessions.size(), 1);
    // The imported session claims no solving time, and its last change is the same as its start.
    EXPECT_EQ(sessions[0].elapsedTime, 0.0);
    EXPECT_EQ(sessions[0].lastModifiedDate, sessions[0].startDate);
}

// With no folder there is nothing to import, and the progress callback is not called at all, not
// even with a total of zero. The import still counts as complete, so it is not asked for again.
TEST_F(LegacyLibrary, AMissingLibraryFolderCountsAsImported)
{
    const auto database = freshDatabase();
    QDir(libraryURL().toLocalFile()).removeRecursively();
    int calls = 0;
    const auto result = LegacyPuzzleMigration(database, libraryURL(), {}).migrate([&](qint64, qint64) { ++calls; });
    EXPECT_EQ(result.puzzleCount, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(LegacyPuzzleMigration::isMigrationComplete());
}

// One folder that refuses to be listed, and what the import can still reach without it.
struct UnreadableCase
{
    const char *name;
    const char *folder; // relative to the library; "" is the library folder itself
    // Puzzles expected from the two files the test writes: none when the library folder itself
    // fails, one when only "Weekly" fails and "Daily" can still be read.
    qint64 imported;
};

// Runs the same test for each unreadable folder, on top of the file helpers of the plain fixture.
class LegacyLibraryUnreadable : public LegacyLibrary, public ::testing::WithParamInterface<UnreadableCase>
{
protected:
    void TearDown() override
    {
        // The hook is set for the whole process, not for one archive. Left in place, it would go
        // on failing listings in the base class's clean-up and in later tests.
        LibraryFiles::setListFailureForTesting({});
        LegacyLibrary::TearDown();
    }
};

// A folder that cannot be listed contributes nothing, but the import is done: at the next launch the
// database, with the history only it holds, is kept and the import does not run again.
TEST_P(LegacyLibraryUnreadable, TwoLaunchesKeepTheHistory)
{
    put(u"Daily/A.vantrel"_s, puzzleWithSteps(u"ABCD"_s, 1));
    put(u"Weekly/B.vantrel"_s, puzzleWithSteps(u"EFGH"_s, 1));
    // For the library folder the parameter is empty and the path ends in a slash. cleanPath
    // removes it, and the hook cleans the path it is given in the same way, so the two compare
    // equal.
    const QString unreadable = QDir::cleanPath(libraryURL().toLocalFile() + u'/' + QString::fromUtf8(GetParam().folder));
    // A folder that cannot be listed (the superuser reads every folder, so the listing is made to fail).
    LibraryFiles::setListFailureForTesting([unreadable](const QString &path) { return QDir::cleanPath(path) == unreadable; });
    const QString hash = smallPuzzle(u"ABCD"_s, 2026, 1, 5, u"ABCD"_s)->contentHash();

    // Each turn stands for one launch: it makes an archive over the same folders and database,
    // activates it and lets it go again. What the second turn finds is therefore what the first
    // one stored.
    for (int launch = 0; launch < 2; ++launch) {
        EXPECT_EQ(PuzzleArchive::needsMigration(), launch == 0) << "the library update shows at the first launch only";
        m_archive = PuzzleArchive::make(libraryURL(), {});
        settle();
        m_archive->activateDatabase();
        const auto database = m_archive->puzzleDatabase();
        ASSERT_TRUE(database);
        EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(PuzzleArchive::legacyMigrationCompleteDefaultKey));
        EXPECT_TRUE(database->hasRecordedLibraryImport());
        // The second launch expects one row more, the puzzle added by hand in the first. With
        // "Weekly" unreadable that is 1 and then 2; with the library folder unreadable, 0 and then
        // 1.
        EXPECT_EQ(database->allPuzzles().size(), GetParam().imported + launch);
        if (launch == 0) {
            // Solving that only the database keeps: a new session of a puzzle the library did not list, and a selection.
            database->insertPuzzle(PuzzleDatabaseTesting::puzzle('o'));
            ASSERT_TRUE(database->recordSolvingStep(u"later"_s, PuzzleDatabaseTesting::hash('o'), platform::Date::now(), 0, u"c0,0:A"_s, 0.25, false));
            database->saveSelection(GridPosition {1, 0}, PuzzleFocusDirection::down, PuzzleDatabaseTesting::hash('o'));
        } else {
            EXPECT_EQ(database->getSteps(u"later"_s).size(), 1);
            EXPECT_TRUE(database->selection(PuzzleDatabaseTesting::hash('o')));
            // When the library folder could not be listed, this puzzle was never imported and has
            // no session to look for.
            if (GetParam().imported > 0) {
                EXPECT_EQ(database->getSessions(hash).size(), 1);
            }
        }
        settle();
        m_archive.reset();
        settle();
    }
}

// The name of each case becomes part of the test's name, where GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Library, LegacyLibraryUnreadable,
    ::testing::Values(UnreadableCase {"LibraryFolder", "", 0}, UnreadableCase {"SourceFolder", "Weekly", 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LegacyLibrary, ActivationImportsOnceAndRecordsIt)
{
    put(u"Daily/A.vantrel"_s, puzzleWithSteps(u"ABCD"_s, 2));
    m_archive = PuzzleArchive::make(libraryURL(), {daily()});
    settle();
    QList<std::pair<qint64, qint64>> reported;
    m_archive->activateDatabase([&](qint64 done, qint64 total) { reported.append({done, total}); });
    settle();
    // A single file does not reach the step of ten, so only the opening and closing reports are
    // made.
    EXPECT_EQ(reported, (QList<std::pair<qint64, qint64>> {{0, 1}, {1, 1}}));
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(PuzzleArchive::legacyMigrationCompleteDefaultKey));
    const auto rows = m_archive->puzzleDatabase()->allPuzzles();
    ASSERT_EQ(rows.size(), 1);
    // The file lies in the folder "Daily", but its row carries the ID of the source: activation
    // passes on the folder names of the archive's sources.
    EXPECT_EQ(rows[0].sourceID, u"daily-id"_s);
    EXPECT_TRUE(m_archive->puzzleDatabase()->unsyncedSteps(10).isEmpty()) << "imported steps are not uploaded again";
}

// The import runs into a database that was in use (its record of the import lost): what it held and had not sent yet
// still goes up, and only what the import brought counts as synchronised.
TEST_F(LegacyLibrary, AnImportIntoADatabaseInUseLeavesItsUnsentStepsAndPuzzlesToGoUp)
{
    put(u"Daily/A.vantrel"_s, puzzleWithSteps(u"ABCD"_s, 2));
    {
        // Sets up one puzzle with a step still to be sent ('o') and one that is synchronised along
        // with its step ('s'). The block ends before the archive is made, so this handle on the
        // database is gone by then. No import is recorded, which is why activation runs one.
        const auto database = freshDatabase();
        database->insertPuzzle(PuzzleDatabaseTesting::puzzle('o'));
        ASSERT_TRUE(database->recordSolvingStep(u"unsent"_s, PuzzleDatabaseTesting::hash('o'), platform::Date::now(), 0, u"c0,0:A"_s, 0.25, false));
        database->insertPuzzle(PuzzleDatabaseTesting::puzzle('s'));
        database->updateSyncStatus(PuzzleDatabaseTesting::hash('s'), u"1-s"_s);
        ASSERT_TRUE(database->recordSolvingStep(u"sent"_s, PuzzleDatabaseTesting::hash('s'), platform::Date::now(), 0, u"c0,0:B"_s, 0.25, false));
        ASSERT_EQ(database->markStepsSynced({*database->getSteps(u"sent"_s).at(0).stepID}), 1);
    }
    m_archive = PuzzleArchive::make(libraryURL(), {daily()});
    settle();
    m_archive->activateDatabase();
    settle();
    const auto database = m_archive->puzzleDatabase();
    ASSERT_TRUE(database);
    ASSERT_EQ(database->allPuzzles().size(), 3) << "the library was imported";
    const QList<StepRecord> pending = database->unsyncedSteps(10);
    ASSERT_EQ(pending.size(), 1) << "the imported steps are not sent, the unsent one is";
    EXPECT_EQ(pending[0].sessionID, u"unsent"_s);
    QStringList awaiting;
    for (const PuzzleRecord &puzzle : database->unsyncedPuzzles())
        awaiting.append(puzzle.contentHash);
    EXPECT_EQ(awaiting, QStringList {PuzzleDatabaseTesting::hash('o')});
    // Of the four steps now stored, one is pending and one was sent before. The two from the
    // imported file are counted apart, as excluded.
    EXPECT_EQ(database->syncDiagnosticSummary(u"token"_s, 0).excludedStepCount, 2);
}

// Repairs.

class LibraryRepairs : public LegacyLibrary
{
protected:
    // The flags live in the standard user defaults, which outlast a single test. One left set
    // would make the repair it stands for be skipped, so they are removed before and after each
    // test.
    void SetUp() override
    {
        LegacyLibrary::SetUp();
        for (const QString &key : keys())
            platform::UserDefaults::standard().removeObject(key);
    }
    void TearDown() override
    {
        for (const QString &key : keys())
            platform::UserDefaults::standard().removeObject(key);
        LegacyLibrary::TearDown();
    }
    static QStringList keys()
    {
        return {PuzzleArchive::folderNameRepairDefaultKey, PuzzleArchive::completionRepairDefaultKey, PuzzleArchive::publishDateRepairDefaultKey,
            PuzzleArchive::replayedFileRepairDefaultKey};
    }
    // True once the repair stored under this key has been recorded as done.
    static bool flag(const QString &key) { return platform::UserDefaults::standard().boolForKey(key); }
    // The folder's names are as the maintenance pass leaves them: the repairs alone are under test.
    void maintained(const QString &folder)
    {
        SourceFolderMetadata metadata;
        // The version at which the maintenance pass leaves a folder alone. Otherwise it could
        // rename a file such as "Half.vantrel", and the rows that refer to it by name would no
        // longer find it.
        metadata.lastMaintenanceUpdate = 2;
        put(folder + u"/Metadata.json"_s, metadata.encode());
    }
};

TEST_F(LibraryRepairs, CompletionAndPublishDatesComeFromTheFiles)
{
    put(u"Daily/Half.vantrel"_s, puzzleWithSteps(u"ABCD"_s, 2));
    put(u"Daily/Close.vantrel"_s, puzzleWithSteps(u"EFGH"_s, 2));
    put(u"Daily/Full.vantrel"_s, puzzleWithSteps(u"IJKL"_s, 4));
    maintained(u"Daily"_s);
    const auto database = freshDatabase();
    // Stores a row with a chosen, possibly wrong, progress and day, and returns its hash. The hash
    // is worked out from the answers, so it matches the file written with the same answers above.
    const auto row = [&](const QString &answers, const QString &file, double stored, std::optional<qint64> day) {
        PuzzleRecord record;
        record.contentHash = smallPuzzle(u""_s, 2026, 1, 5, answers)->contentHash();
        record.sourceID = u"daily-id"_s;
        record.localFileName = file;
        record.percentComplete = stored;
        record.publishDate = day;
        database->insertPuzzle(record);
        return record.contentHash;
    };
    const qint64 day = smallPuzzle(u""_s, 2026, 1, 5)->publicationDate()->dayOfCommonEra();
    const QString half = row(u"ABCD"_s, u"Half.vantrel"_s, 0.4, std::nullopt);
    // The file gives 0.5. A difference of 0.00005 is too small to count as wrong, so this row
    // keeps its value and is not among the two repaired ones.
    const QString close = row(u"EFGH"_s, u"Close.vantrel"_s, 0.50005, day);
    // Wrong in both respects: the file is complete and its day is three days later.
    const QString full = row(u"IJKL"_s, u"Full.vantrel"_s, 0.5, day - 3);
    // No such file exists, so there is nothing to compare with. This is the one puzzle the log
    // reports as skipped.
    row(u"MNOP"_s, u"Gone.vantrel"_s, 0.0, std::nullopt);
    // The record and the flag together present the library as already imported. An import would
    // read the same files and could set the values before the repairs had anything to do.
    database->recordLibraryImport();
    platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
    LogLines log;

    openLibrary({daily()}, true);

    EXPECT_DOUBLE_EQ(m_archive->puzzleDatabase()->getPuzzle(half)->percentComplete, 0.5);
    EXPECT_FALSE(m_archive->puzzleDatabase()->getPuzzle(half)->isCompleted);
    EXPECT_DOUBLE_EQ(m_archive->puzzleDatabase()->getPuzzle(close)->percentComplete, 0.50005);
    EXPECT_TRUE(m_archive->puzzleDatabase()->getPuzzle(full)->isCompleted);
    EXPECT_EQ(m_archive->puzzleDatabase()->getPuzzle(half)->publishDate, day);
    EXPECT_EQ(m_archive->puzzleDatabase()->getPuzzle(full)->publishDate, day);
    EXPECT_TRUE(log.contains(u"Repaired completion progress for 2 puzzles (1 skipped without a local file)"_s));
    EXPECT_TRUE(log.contains(u"Repaired publish dates for 2 puzzles"_s));
    // All four flags are set, including those of repairs that found nothing to change here.
    for (const QString &key : keys())
        EXPECT_TRUE(flag(key)) << key.toStdString();
}

TEST_F(LibraryRepairs, FolderNameRepairWaitsForAUniqueSource)
{
    const auto database = freshDatabase();
    PuzzleRecord record;
    record.contentHash = QString(64, u'a');
    // The folder name stands where the source ID belongs, as the import leaves it for a folder
    // without a known source.
    record.sourceID = u"Daily"_s;
    database->insertPuzzle(record);
    database->recordLibraryImport();
    platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);

    openLibrary({}, true);
    // Without a source for "Daily" the row cannot be corrected. The flag stays unset so that a
    // later launch tries again, as the second half of the test does.
    EXPECT_FALSE(flag(PuzzleArchive::folderNameRepairDefaultKey));
    settle();
    m_archive.reset();
    settle();

    openLibrary({daily()}, true);
    EXPECT_TRUE(flag(PuzzleArchive::folderNameRepairDefaultKey));
    EXPECT_EQ(m_archive->puzzleDatabase()->getPuzzle(record.contentHash)->sourceID, u"daily-id"_s);
}

// The reverse of the completion repair: here the database knows more than the file, and its steps
// are written into the file.
TEST_F(LibraryRepairs, ReplayedFileRepairWritesDatabaseStepsIntoTheFile)
{
    put(u"Daily/A.vantrel"_s, puzzleWithSteps(u"ABCD"_s, 0));
    maintained(u"Daily"_s);
    const auto database = freshDatabase();
    const QString hash = smallPuzzle(u"ABCD"_s, 2026, 1, 5, u"ABCD"_s)->contentHash();
    PuzzleRecord record;
    record.contentHash = hash;
    record.sourceID = u"daily-id"_s;
    record.localFileName = u"A.vantrel"_s;
    database->insertPuzzle(record);
    // The puzzle row comes first, then the session that names its hash, then the steps that name
    // the session. The steps carry no ID of their own yet.
    database->insertSession(
        SessionRecord {u"S"_s, hash, platform::Date::fromSecondsSinceReferenceDate(10), platform::Date::fromSecondsSinceReferenceDate(10), 0});
    database->insertStep(StepRecord {std::nullopt, u"S"_s, 0, u"e@(0/0:A)"_s, platform::Date::fromSecondsSinceReferenceDate(11)}, true);
    // The text puts B into the cell {1, 0}, which is where the file is checked below.
    database->insertStep(StepRecord {std::nullopt, u"S"_s, 1, u"e@(1/0:B)"_s, platform::Date::fromSecondsSinceReferenceDate(12)}, true);
    database->recordLibraryImport();
    platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);

    openLibrary({daily()}, true);

    const auto puzzle = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(folderPath(u"Daily/A.vantrel"_s)));
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), u"B"_s);
    // Two of the four cells are filled, so the row has to show 0.5 and not the zero progress the
    // file had at the start.
    EXPECT_DOUBLE_EQ(m_archive->puzzleDatabase()->getPuzzle(hash)->percentComplete, 0.5);
    EXPECT_TRUE(flag(PuzzleArchive::replayedFileRepairDefaultKey));
}

} // namespace
