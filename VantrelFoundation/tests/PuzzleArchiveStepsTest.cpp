// Solving steps through a real archive: the rows and the file each step writes, failed writes, and
// reconciling a file with the database.

#include "PuzzleLibraryTestSupport.h"
#include "TestPrinters.h"

#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>

#include <KTFoundation/Files/KTFileOperations.h>

#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <atomic>
#include <csignal>
#include <unistd.h>

using namespace PuzzleLibraryTesting;
using namespace Qt::StringLiterals;

namespace
{

// Runs solving steps against an archive opened on real files, comparing three places a step ends
// up: the puzzle in memory, the database rows and the library file. A fixture files one puzzle and
// opens its library copy; the tests then apply steps to that copy and flush the archive before
// they read the file back. The derived fixtures add a clock moved by hand, for rewrites that wait,
// or a file and a database whose steps differ, for reconciling. Tests that look at rows need the
// database activated when the library is opened.
class SolvingSteps : public LibraryTest
{
protected:
    /** Files a fresh puzzle for the Imported Puzzles source and opens its library copy as a document would. */
    std::shared_ptr<CrosswordPuzzle> filedPuzzle(bool activate)
    {
        // The archive has to exist before the puzzle is saved, and the hash is taken from the copy
        // read back from disk. The returned puzzle is that copy, not the one built here, so steps
        // applied to it belong to the file at m_url.
        m_imported = source(u"Imported Puzzles"_s, PuzzleSource::unsortedPuzzleSourceUniqueID);
        openLibrary({m_imported}, activate);
        const auto puzzle = smallPuzzle(u"Steps"_s, 2026, 1, 5);
        m_url = *m_archive->savePuzzle(PuzzleData(m_imported, nativeBytes(*puzzle), CrosswordFormat::vantrel, noonOf(2026, 1, 5)));
        auto opened = CrosswordPuzzle::fromLocalURL(m_url);
        m_hash = opened->contentHash();
        return opened;
    }
    // Needs an activated database and a puzzle that already has a local session, so call it only
    // after a step has been applied: both are dereferenced unchecked.
    QList<StepRecord> rowsOf(const CrosswordPuzzle &puzzle) const { return m_archive->puzzleDatabase()->getSteps(*puzzle.solvingHistory().localSessionID()); }

    std::shared_ptr<PuzzleSource> m_imported;
    QUrl m_url;
    QString m_hash;
};

TEST_F(SolvingSteps, EachStepIsStoredAndWrittenToTheLibraryFile)
{
    const auto puzzle = filedPuzzle(true);
    int announced = 0;
    const platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        PuzzleArchive::archiveDidChangeNotification, nullptr, [&](const platform::Notification &) { ++announced; });
    // Read before any step, so that the comparison at the end shows the rewrite carried the
    // creation date over to the new contents.
    const auto created = ktSimpleAttributesDictionaryAtPath(m_url.toLocalFile())->value(KTFileCreationDateAttribute);

    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 0}, u"A"_s)));
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({1, 0}, u"B"_s)));
    // Draining runs the work queued for the main thread, and the flush then forces out the rewrite
    // that would otherwise wait for its delay. Only after both can the file and the announcement
    // count be checked.
    platform::MainQueue::drain();
    m_archive->flushPendingFileWrites();

    const QList<StepRecord> rows = rowsOf(*puzzle);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].stepIndex, 0);
    EXPECT_EQ(rows[1].stepIndex, 1);
    // The row holds the step in its shorthand text, the same form that SolvingStep::fromShorthand
    // reads when steps are rebuilt.
    EXPECT_EQ(rows[1].stepData, SolvingStep(SolvingStep::Action::change({1, 0}, u"B"_s)).shorthandDescription());
    EXPECT_EQ(announced, 2);
    const auto reread = CrosswordPuzzle::fromLocalURL(m_url);
    EXPECT_EQ(reread->userEnteredAnswer(GridPosition {1, 0}), u"B"_s);
    EXPECT_EQ(ktSimpleAttributesDictionaryAtPath(m_url.toLocalFile())->value(KTFileCreationDateAttribute), created);
    const auto row = m_archive->puzzleDatabase()->getPuzzle(m_hash);
    // Two entries give 0.5, as the grid has four cells to fill: (0,0), (1,0), (0,1) and (1,1).
    EXPECT_DOUBLE_EQ(row->percentComplete, 0.5);
}

// The file rewrite waits a moment so that the steps of a typing solver share it; nothing waiting is lost.
class DelayedRewrites : public SolvingSteps
{
protected:
    // The order matters. The manual clock is current before the archive is made, so the rewrite
    // delay is measured on it. The bytes are read and the counting hook is set only after the
    // puzzle has been filed, so that first save is not counted in m_writes.
    void SetUp() override
    {
        SolvingSteps::SetUp();
        platform::Clock::setCurrent(m_clock);
        m_puzzle = filedPuzzle(true);
        m_before = readBytes(m_url.toLocalFile());
        LibraryFiles::setWriteFailureForTesting([this](const QString &path) -> std::optional<platform::Error> {
            if (path == m_url.toLocalFile())
                ++m_writes;
            // An empty result means no simulated failure: the hook only counts and the write goes
            // ahead.
            return std::nullopt;
        });
    }
    // The base fixture is torn down while the manual clock is still current, and only then is the
    // clock given up. The other order would let teardown see a different time from the one the
    // waiting rewrites were scheduled on.
    void TearDown() override
    {
        SolvingSteps::TearDown();
        platform::Clock::setCurrent(nullptr);
    }
    // Fills three of the four cells, leaving (1,1) for a test that needs a later step. It neither
    // drains nor flushes, so the rewrite is still waiting when it returns.
    void applyThreeSteps()
    {
        m_puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 0}, u"A"_s)));
        m_puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({1, 0}, u"B"_s)));
        m_puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 1}, u"C"_s)));
    }
    /** The library file holds the three steps' entries and history. */
    void expectTheFileHoldsThreeSteps() const
    {
        // Reads from disk and not from m_puzzle, so it also works once the puzzle or the archive
        // is gone. The steps are summed over all sessions, which makes the check independent of
        // how they are divided among them.
        const auto reread = CrosswordPuzzle::fromLocalURL(m_url);
        EXPECT_EQ(reread->userEnteredAnswer(GridPosition {0, 0}), u"A"_s);
        EXPECT_EQ(reread->userEnteredAnswer(GridPosition {0, 1}), u"C"_s);
        qsizetype steps = 0;
        for (const auto &session : reread->solvingHistory().sessions())
            steps += session.timedSolvingSteps().size();
        EXPECT_EQ(steps, 3);
    }

    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(800000000));
    std::shared_ptr<CrosswordPuzzle> m_puzzle;
    QByteArray m_before;
    // Atomic so that the count holds whichever thread the archive calls the hook on.
    std::atomic<int> m_writes {0};
};

// Follows one rewrite through its delay: three steps leave one rewrite pending, half the delay
// leaves it waiting, and the second half releases it. A fourth step then has to start a new delay
// of its own, for two writes in total.
TEST_F(DelayedRewrites, StepsWithinTheDelayShareOneWriteOfTheFile)
{
    applyThreeSteps();
    platform::MainQueue::drain();
    EXPECT_EQ(rowsOf(*m_puzzle).size(), 3) << "the rows are written at once";
    EXPECT_EQ(m_archive->pendingFileRewriteCount(), 1);

    m_clock->advance(PuzzleArchive::puzzleFileRewriteDelay / 2);
    EXPECT_EQ(m_archive->pendingFileRewriteCount(), 1);
    m_clock->advance(PuzzleArchive::puzzleFileRewriteDelay / 2);
    EXPECT_EQ(m_archive->pendingFileRewriteCount(), 0) << "the delay has passed";
    // A pending count of zero says only that the rewrite is no longer waiting. The flush comes
    // before the write count and the file are checked, so that the write itself is finished.
    m_archive->flushPendingFileWrites();

    EXPECT_EQ(m_writes.load(), 1);
    expectTheFileHoldsThreeSteps();

    m_puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({1, 1}, u"D"_s)));
    EXPECT_EQ(m_archive->pendingFileRewriteCount(), 1) << "a later step schedules the next write";
    m_clock->advance(PuzzleArchive::puzzleFileRewriteDelay);
    m_archive->flushPendingFileWrites();
    EXPECT_EQ(m_writes.load(), 2);
    EXPECT_EQ(CrosswordPuzzle::fromLocalURL(m_url)->userEnteredAnswer(GridPosition {1, 1}), u"D"_s);
}

// The ways a waiting rewrite can be let go. Each has to end in exactly one write holding all three
// steps.
enum class Release {
    DelayPassesAfterThePuzzleCloses,
    Flushed,
    ArchiveDestroyed,
};

// The name becomes the suffix of the generated test name, so it has to be unique in the suite and
// made of characters GoogleTest accepts there.
struct ReleaseCase
{
    const char *name;
    Release release;
};

class WaitingRewrites : public DelayedRewrites, public ::testing::WithParamInterface<ReleaseCase>
{
};

TEST_P(WaitingRewrites, AreWrittenWhole)
{
    applyThreeSteps();
    EXPECT_EQ(readBytes(m_url.toLocalFile()), m_before) << "nothing is written before the delay";
    switch (GetParam().release) {
    case Release::DelayPassesAfterThePuzzleCloses:
        // Drops the fixture's reference before the delay passes. The archive must still be able to
        // write the steps, so the rewrite cannot depend on the document staying open.
        m_puzzle.reset();
        m_clock->advance(PuzzleArchive::puzzleFileRewriteDelay);
        m_archive->flushPendingFileWrites();
        break;
    case Release::Flushed:
        // The clock is not moved here: a flush has to write what is waiting without regard to the
        // time left.
        m_archive->flushPendingFileWrites();
        break;
    case Release::ArchiveDestroyed:
        // Destroying the archive has to write what is waiting, as no later call could. The checks
        // below use only the hook's count and the file, so they need no archive.
        m_archive.reset();
        break;
    }
    EXPECT_EQ(m_writes.load(), 1);
    expectTheFileHoldsThreeSteps();
}

INSTANTIATE_TEST_SUITE_P(Library, WaitingRewrites,
    ::testing::Values(ReleaseCase {"DelayPassesAfterThePuzzleCloses", Release::DelayPassesAfterThePuzzleCloses}, ReleaseCase {"Flushed", Release::Flushed},
        ReleaseCase {"ArchiveDestroyed", Release::ArchiveDestroyed}),
    [](const auto &info) { return std::string(info.param.name); });

// The stored index is the larger of the requested one and the highest stored plus one, with an
// empty session starting at 0. So 3 behind a stored 7 becomes 8, -2 in an empty session becomes 0,
// and 5 ahead of a stored 1 stays 5, leaving a gap.
struct IndexCase
{
    const char *name;
    // Empty when the session has no steps yet, which differs from a highest index of 0.
    std::optional<qint64> highestStored;
    qint64 stepIndex;
    qint64 storedAs;
};

class StepIndices : public SolvingSteps, public ::testing::WithParamInterface<IndexCase>
{
};

TEST_P(StepIndices, NeverAtOrBelowAStoredIndex)
{
    const IndexCase c = GetParam();
    filedPuzzle(true);
    const auto database = m_archive->puzzleDatabase();
    const QString session = u"S"_s;
    // The session is inserted first because the seeded step refers to it. The seed writes Z and
    // the recorded step A, so the last check can tell them apart.
    database->insertSession(SessionRecord {session, m_hash, platform::Date::now(), platform::Date::now(), 0});
    if (c.highestStored)
        database->insertStep(StepRecord {std::nullopt, session, *c.highestStored, u"e@(0/0:Z)"_s, platform::Date::now()}, true);

    EXPECT_TRUE(database->recordSolvingStep(session, m_hash, platform::Date::now(), c.stepIndex, u"e@(0/0:A)"_s, 0.5, false));

    EXPECT_EQ(database->maximumStepIndex(session), c.storedAs);
    // The new step comes last because its index is the highest, which also shows that it was added
    // and did not replace the stored one.
    EXPECT_EQ(database->getSteps(session).constLast().stepData, u"e@(0/0:A)"_s);
}

INSTANTIATE_TEST_SUITE_P(Library, StepIndices,
    ::testing::Values(IndexCase {"FirstStep", std::nullopt, 0, 0}, IndexCase {"BehindTheStoredOnes", 7, 3, 8}, IndexCase {"Negative", std::nullopt, -2, 0},
        IndexCase {"Ahead", 1, 5, 5}),
    [](const auto &info) { return std::string(info.param.name); });

// Recording a step makes the session if there is none, but needs a row for the puzzle. With the
// row present, session S is stored and the puzzle is marked completed. Without one the call
// returns false, logs, and leaves neither a session nor a step behind.
TEST_F(SolvingSteps, CompletionAndAPuzzleWithoutARow)
{
    filedPuzzle(true);
    const auto database = m_archive->puzzleDatabase();
    EXPECT_TRUE(database->recordSolvingStep(u"S"_s, m_hash, platform::Date::now(), 0, u"e@(0/0:A)"_s, 1.0, true));
    EXPECT_TRUE(database->getPuzzle(m_hash)->isCompleted);
    LogLines log;
    // No puzzle was filed under this hash, so the whole record has to be refused, including the
    // session it would otherwise have started.
    EXPECT_FALSE(database->recordSolvingStep(u"T"_s, QString(64, u'0'), platform::Date::now(), 0, u"e@(0/0:A)"_s, 0.5, false));
    EXPECT_FALSE(database->getSession(u"T"_s));
    EXPECT_TRUE(database->getSteps(u"T"_s).isEmpty());
    EXPECT_FALSE(log.lines().isEmpty());
}

// The first step is written normally, so the file to be preserved already has a step in it. Only
// the second write fails, which shows that the old contents, and not merely the imported puzzle,
// survive.
TEST_F(SolvingSteps, AFailedWriteLeavesThePreviousFileWholeAndIsLogged)
{
    const auto puzzle = filedPuzzle(true);
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 0}, u"A"_s)));
    m_archive->flushPendingFileWrites();
    const QByteArray before = readBytes(m_url.toLocalFile());
    LibraryFiles::setWriteFailureForTesting([&](const QString &path) -> std::optional<platform::Error> {
        // Only writes to this puzzle's file fail. Other paths get an empty result and go ahead.
        if (path == m_url.toLocalFile())
            return platform::Error::withDescription(platform::POSIXErrorDomain, ENOSPC, u"No space left on device"_s);
        return std::nullopt;
    });
    LogLines log;

    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({1, 0}, u"B"_s)));
    m_archive->flushPendingFileWrites();

    EXPECT_EQ(readBytes(m_url.toLocalFile()), before);
    EXPECT_NO_THROW(CrosswordPuzzle::fromLocalURL(m_url));
    EXPECT_TRUE(log.contains(u"Failed to write puzzle library file "_s));
    // Rows are stored separately from the file, so the database is ahead by one step here.
    // Reconciling can later replay such a step into the puzzle.
    EXPECT_EQ(rowsOf(*puzzle).size(), 2) << "the rows keep the step the file lacks";
}

TEST_F(SolvingSteps, AReadOnlyFolderKeepsTheFileAndLogs)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const auto puzzle = filedPuzzle(true);
    const QByteArray before = readBytes(m_url.toLocalFile());
    const QString folder = QFileInfo(m_url.toLocalFile()).path();
    // Write permission is taken from the folder and not from the file. Replacing a file by way of
    // a new one beside it needs the right to change the folder, so this alone makes the write
    // fail.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    LogLines log;
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 0}, u"A"_s)));
    m_archive->flushPendingFileWrites();
    // Given back before the checks, so that a failing expectation or the removal of the test's
    // folder does not meet a read-only folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readBytes(m_url.toLocalFile()), before);
    EXPECT_TRUE(log.contains(u"Failed to write puzzle library file "_s));
}

// Reconciling.

class Reconciling : public SolvingSteps
{
protected:
    void SetUp() override
    {
        SolvingSteps::SetUp();
        m_puzzle = filedPuzzle(true);
        m_session = u"S"_s;
        m_start = platform::Date::fromSecondsSinceReferenceDate(1000);
    }
    // Puts the steps into the puzzle in memory, under the test's session and not the local one.
    // Each text must parse, as the result is dereferenced. Step i gets the time 1001 + i, the same
    // as in databaseSteps, so a step given to both sides agrees in text and time.
    void fileSteps(const QStringList &texts)
    {
        for (qsizetype i = 0; i < texts.size(); ++i)
            m_puzzle->replaySolvingStep(*SolvingStep::fromShorthand(texts[i]), m_session, m_start, platform::Date::fromSecondsSinceReferenceDate(1001 + i));
    }
    // Inserts rows directly, without touching the puzzle, so the two sides can be made to differ.
    // The session goes in before its steps, and the position in the list becomes the step index.
    // The texts are not parsed, so a row may hold one that is no step.
    void databaseSteps(const QStringList &texts)
    {
        const auto database = m_archive->puzzleDatabase();
        database->insertSession(SessionRecord {m_session, m_hash, m_start, m_start, 0});
        for (qsizetype i = 0; i < texts.size(); ++i)
            database->insertStep(StepRecord {std::nullopt, m_session, i, texts[i], platform::Date::fromSecondsSinceReferenceDate(1001 + i)}, true);
    }
    // Gives the steps of the test's session in the same shorthand as databaseTexts, so both sides
    // can be compared with one list. Other sessions are left out.
    QStringList fileTexts() const
    {
        QStringList texts;
        for (const auto &session : m_puzzle->solvingHistory().sessions()) {
            if (session.sessionID() == m_session)
                for (const auto &timed : session.timedSolvingSteps())
                    texts.append(timed.step.shorthandDescription());
        }
        return texts;
    }
    QStringList databaseTexts() const
    {
        QStringList texts;
        for (const StepRecord &row : m_archive->puzzleDatabase()->getSteps(m_session))
            texts.append(row.stepData);
        return texts;
    }

    std::shared_ptr<CrosswordPuzzle> m_puzzle;
    QString m_session;
    platform::Date m_start;
};

// The result counts steps replayed into the puzzle, not rows stored, so it is 0 although c is
// added to the database. The new row continues the numbering: a and b have 0 and 1, c gets 2.
TEST_F(Reconciling, FileStepsMissingFromTheDatabaseAreStored)
{
    const QString a = u"e@(0/0:A)"_s, b = u"e@(1/0:B)"_s, c = u"e@(0/1:C)"_s;
    fileSteps({a, b, c});
    databaseSteps({a, b});
    EXPECT_EQ(m_archive->reconcileSteps(*m_puzzle, m_url), 0);
    EXPECT_EQ(databaseTexts(), (QStringList {a, b, c}));
    EXPECT_EQ(m_archive->puzzleDatabase()->getSteps(m_session).constLast().stepIndex, 2);
    EXPECT_EQ(m_archive->reconcileSteps(*m_puzzle, m_url), 0) << "a second pass changes nothing";
    EXPECT_EQ(databaseTexts().size(), 3);
}

TEST_F(Reconciling, DatabaseStepsMissingFromTheFileAreReplayed)
{
    const QString a = u"e@(0/0:A)"_s, b = u"e@(1/0:B)"_s, c = u"e@(0/1:C)"_s, d = u"e@(1/1:D)"_s;
    fileSteps({a, b});
    // Three rows are missing from the puzzle, but the last one holds no step that can be replayed.
    // It is passed over without stopping the others, so the result is 2 and not 3.
    databaseSteps({a, b, c, d, u";"_s});
    LogLines log;
    EXPECT_EQ(m_archive->reconcileSteps(*m_puzzle, m_url), 2);
    EXPECT_EQ(fileTexts(), (QStringList {a, b, c, d}));
    EXPECT_EQ(m_puzzle->userEnteredAnswer(GridPosition {1, 1}), u"D"_s);
    EXPECT_TRUE(log.contains(u"Reconciled 2 steps for puzzle 'Steps'"_s));
}

// Steps are matched by how often they occur, not just by whether they occur. The puzzle has a
// twice and the database once, so one more row is due; a plain set comparison would find nothing
// missing.
TEST_F(Reconciling, RepeatedStepsCountAsMany)
{
    const QString a = u"e@(0/0:A)"_s;
    fileSteps({a, a});
    databaseSteps({a});
    m_archive->reconcileSteps(*m_puzzle, m_url);
    EXPECT_EQ(databaseTexts(), (QStringList {a, a}));
}

TEST_F(Reconciling, UnexplainedEntriesBecomeAFoundSession)
{
    // The answers are set directly and with notifications off, so the grid has entries that no
    // step in the history or the database accounts for.
    m_puzzle->setNotificationsEnabled(false);
    m_puzzle->setUserAnswer(u"A"_s, GridPosition {0, 0});
    m_puzzle->setUserAnswer(u"B"_s, GridPosition {1, 0});
    m_puzzle->setUserAnswer(u"C"_s, GridPosition {0, 1});
    const auto [found, corrected] = m_archive->reconcileEntries(*m_puzzle, m_url);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(corrected, 0);
    const auto sessions = m_archive->puzzleDatabase()->getSessions(m_hash);
    // Entries without steps are stored under a session of their own, known by the prefix of its
    // identifier. Its steps begin with f where typed ones begin with e, and are numbered from 0,
    // so three entries end at index 2.
    const auto foundSession = std::find_if(sessions.cbegin(), sessions.cend(), [](const SessionRecord &s) { return s.sessionID.startsWith(u"FOUND-"_s); });
    ASSERT_NE(foundSession, sessions.cend());
    const auto rows = m_archive->puzzleDatabase()->getSteps(foundSession->sessionID);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].stepIndex, 2);
    EXPECT_EQ(rows[0].stepData, u"f@(0/0:A)"_s);
}

// A history with a step that cannot be understood cannot prove what the grid should hold.
// Reconciling then has to leave both kinds of difference as they are: an emptied cell the history
// would fill with A, and a Q no step explains. No session may be added either.
TEST_F(Reconciling, AHistoryFromAnUnknownVersionLeavesTheGridAlone)
{
    const QString a = u"e@(0/0:A)"_s;
    fileSteps({a});
    m_puzzle->replaySolvingStep(SolvingStep(SolvingStep::Action::unknown(u"q@(9)"_s)), m_session, m_start, platform::Date::fromSecondsSinceReferenceDate(1005));
    m_puzzle->setNotificationsEnabled(false);
    m_puzzle->setUserAnswer(QString(), GridPosition {0, 0}); // stale against the history
    m_puzzle->setUserAnswer(u"Q"_s, GridPosition {1, 1}); // unexplained
    const QString sessionsBefore = QString::number(m_puzzle->solvingHistory().sessions().size());
    LogLines log;

    const auto result = m_archive->reconcileEntries(*m_puzzle, m_url);

    EXPECT_EQ(result, (std::pair<qint64, qint64> {0, 0}));
    EXPECT_EQ(m_puzzle->userEnteredAnswer(GridPosition {0, 0}), QString());
    EXPECT_EQ(m_puzzle->userEnteredAnswer(GridPosition {1, 1}), u"Q"_s);
    EXPECT_EQ(QString::number(m_puzzle->solvingHistory().sessions().size()), sessionsBefore);
    EXPECT_TRUE(log.contains(u"Puzzle 'Steps' has solving steps from an unknown app version; leaving its grid untouched"_s));
}

// A puzzle that was written normally has to come back with nothing to repair. Each reconciling
// pass runs on the copy read from disk, and the copy is then compared with the puzzle in memory,
// including (1,1), which stays empty in both.
TEST_F(Reconciling, TheFileReadAgainReconcilesToTheSameGridAndHistory)
{
    m_puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 0}, u"A"_s)));
    m_puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({1, 0}, u"B"_s)));
    m_puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 1}, u"C"_s)));
    platform::MainQueue::drain();
    m_archive->flushPendingFileWrites();

    const auto reread = CrosswordPuzzle::fromLocalURL(m_url);
    EXPECT_EQ(m_archive->reconcileSteps(*reread, m_url), 0);
    EXPECT_FALSE(m_archive->reconcileStepTimes(*reread));
    EXPECT_EQ(m_archive->reconcileEntries(*reread, m_url), (std::pair<qint64, qint64> {0, 0}));
    for (const GridPosition position : {GridPosition {0, 0}, GridPosition {1, 0}, GridPosition {0, 1}, GridPosition {1, 1}})
        EXPECT_EQ(reread->userEnteredAnswer(position), m_puzzle->userEnteredAnswer(position));
    EXPECT_EQ(reread->solvingHistory().sessions().size(), m_puzzle->solvingHistory().sessions().size());
}

TEST_F(SolvingSteps, WithoutADatabaseTheFileStillKeepsEveryStep)
{
    // The database is not activated, so the file is the only store. Reconciling must then report
    // nothing to do, and the puzzle listing has to come from the folder.
    const auto puzzle = filedPuzzle(false);
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 0}, u"A"_s)));
    m_archive->flushPendingFileWrites();
    const auto reread = CrosswordPuzzle::fromLocalURL(m_url);
    EXPECT_EQ(reread->userEnteredAnswer(GridPosition {0, 0}), u"A"_s);
    EXPECT_EQ(m_archive->reconcileSteps(*reread, m_url), 0);
    EXPECT_EQ(m_archive->reconcileEntries(*reread, m_url), (std::pair<qint64, qint64> {0, 0}));
    const auto infos = m_archive->puzzleInfos(m_imported);
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos[0].localFileName, m_url.fileName());
}

// The callback's return value decides whether the file is written: true writes, false gives
// unchanged even though the title was altered in memory. When it is written, the format follows
// the bytes found in the file and not its extension.
TEST_F(SolvingSteps, UpdatingAPuzzleFileWritesItInItsOwnFormat)
{
    using Outcome = PuzzleArchive::PuzzleFileUpdate::Outcome;
    filedPuzzle(false);
    const auto rename = [](CrosswordPuzzle &puzzle) {
        puzzle.setTitle(u"Renamed"_s);
        return true;
    };
    EXPECT_EQ(m_archive->updatePuzzleFile(m_url, rename).outcome, Outcome::written);
    EXPECT_EQ(CrosswordPuzzle::fromLocalURL(m_url)->title(), u"Renamed"_s);
    // Taken after the rename, this serves twice: as the bytes the refused update must leave alone,
    // and as the native document put under a .puz name below.
    const QByteArray before = readBytes(m_url.toLocalFile());
    EXPECT_EQ(m_archive
                  ->updatePuzzleFile(m_url,
                      [](CrosswordPuzzle &puzzle) {
                          puzzle.setTitle(u"Not written"_s);
                          return false;
                      })
                  .outcome,
        Outcome::unchanged);
    EXPECT_EQ(readBytes(m_url.toLocalFile()), before);

    // An Across Lite file stays Across Lite, unless its bytes are a native document, which stays native.
    const QString folder = QFileInfo(m_url.toLocalFile()).path();
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool native;
    };
    const Case cases[] = {
        {"Across Lite bytes", AcrossLiteEncoder::acrossLiteDataRepresentation(*CrosswordPuzzle::fromLocalURL(m_url)), false},
        {"native bytes", before, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same path, the second replacing the first, so only the bytes can
        // account for a different result.
        const QUrl puz = QUrl::fromLocalFile(folder + u"/Twin.puz"_s);
        ASSERT_TRUE(writeBytes(puz.toLocalFile(), c.bytes));
        EXPECT_EQ(m_archive
                      ->updatePuzzleFile(puz,
                          [](CrosswordPuzzle &puzzle) {
                              puzzle.setTitle(u"Twin"_s);
                              return true;
                          })
                      .outcome,
            Outcome::written);
        const QByteArray written = readBytes(puz.toLocalFile());
        EXPECT_EQ(CrosswordPuzzleDocument::dataLooksLikeJSON(written), c.native);
        EXPECT_EQ(CrosswordPuzzle::fromLocalURL(puz)->title(), u"Twin"_s);
    }
}

// A library file of a format the archive has no writer for (NYT JSON here) is never written, neither over
// with another format nor beside: the steps stay in the database, which replays them when it is opened.
TEST_F(SolvingSteps, AFileOfAFormatWithoutAWriterIsNeverWritten)
{
    const QByteArray json = smallNYTJSON();
    m_imported = source(u"Imported Puzzles"_s, PuzzleSource::unsortedPuzzleSourceUniqueID);
    // The file is placed in the source's folder and closed before the library is opened, so the
    // archive meets it as a file already there and not as one it saved itself.
    QDir().mkpath(folderPath(u"Imported Puzzles"_s));
    const QUrl url = QUrl::fromLocalFile(folderPath(u"Imported Puzzles/Grid.nytjson"_s));
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();
    openLibrary({m_imported}, true);

    // Opened and solved as a document would: the steps reach the database.
    const auto puzzle = CrosswordPuzzle::fromLocalURL(url);
    m_archive->reconcileSteps(*puzzle, url);
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 0}, u"A"_s)));
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({1, 0}, u"B"_s)));
    platform::MainQueue::drain();
    m_archive->flushPendingFileWrites();
    const QString hash = puzzle->contentHash();
    ASSERT_EQ(m_archive->puzzleDatabase()->getSteps(*puzzle->solvingHistory().localSessionID()).size(), 2);

    // The database's steps written into the library's copy, as the replayed-file repair does.
    const auto sessions = m_archive->puzzleDatabase()->getSessions(hash);
    const PuzzleArchive::PuzzleFileUpdate update = m_archive->updatePuzzleFile(
        url, [&](CrosswordPuzzle &copy) { return m_archive->replayDatabaseSteps(copy, sessions, *m_archive->puzzleDatabase()) > 0; });

    EXPECT_EQ(update.outcome, PuzzleArchive::PuzzleFileUpdate::Outcome::unwritableFormat);
    EXPECT_EQ(readBytes(url.toLocalFile()), json);
    // Looks for any file named Grid with any ending, so a second copy saved beside the original in
    // another format would show up.
    EXPECT_EQ(QDir(folderPath(u"Imported Puzzles"_s)).entryList({u"Grid*"_s}, QDir::Files), QStringList {u"Grid.nytjson"_s});
    EXPECT_EQ(m_archive->puzzleDatabase()->getPuzzle(hash)->localFileName, u"Grid.nytjson"_s);
    const auto reopened = CrosswordPuzzle::fromLocalURL(url);
    m_archive->reconcileSteps(*reopened, url);
    EXPECT_EQ(reopened->userEnteredAnswer({1, 0}), u"B"_s) << "nothing lost: opening replays the stored steps";
}

// A separate process applies steps to the same library and is killed in the middle. The file may
// be behind, as its rewrite waits, so the history is counted after reconciling with the database.
// With a target of 25, at least 24 steps have to be there.
TEST_F(SolvingSteps, AKilledProcessLosesAtMostTheLastStep)
{
    const auto puzzle = filedPuzzle(true);
    Q_UNUSED(puzzle);
    const qint64 target = 25;
    QProcess writer;
    writer.start(QString::fromUtf8(VANTREL_ARCHIVE_STEP_WRITER), {libraryURL().toLocalFile(), m_url.toLocalFile()});
    ASSERT_TRUE(writer.waitForStarted(10000));
    // Returns how many steps the process had applied, which can be more than the target. Fewer
    // means that the writer stopped by itself, so its error output is shown.
    const qint64 applied = killStepWriterAfter(writer, target);
    ASSERT_GE(applied, target) << writer.readAllStandardError().toStdString();

    // The file is whole, and with the database it holds every step but at most the last.
    const auto reread = CrosswordPuzzle::fromLocalURL(m_url);
    m_archive->reconcileSteps(*reread, m_url);
    qint64 steps = 0;
    for (const auto &session : reread->solvingHistory().sessions())
        steps += session.timedSolvingSteps().size();
    EXPECT_GE(steps, target - 1);
}

} // namespace
