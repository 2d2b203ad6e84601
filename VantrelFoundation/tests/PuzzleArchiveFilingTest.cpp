// Filing puzzles into a real library, the folder indexes it keeps and the questions the calendar asks.

#include "PuzzleLibraryTestSupport.h"
#include "TestPrinters.h"

#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/PropertyList/Json.h>

#include <TestSupport.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <atomic>

using namespace PuzzleLibraryTesting;
using namespace Qt::StringLiterals;

namespace
{

// The parameter says whether the library is opened with its puzzle database. Each test runs both
// ways, so what it expects outside the withDatabase() branches must also hold when the folder
// index is the only record of a puzzle.
class ArchiveFiling : public LibraryTest, public ::testing::WithParamInterface<bool>
{
protected:
    bool withDatabase() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Library, ArchiveFiling, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool> &info) { return info.param ? std::string("WithDatabase") : std::string("WithoutDatabase"); });

TEST_P(ArchiveFiling, NativeBytesAreFiledUnchangedIndexedAndAnnounced)
{
    const auto source = daily();
    const auto archive = openLibrary({source}, withDatabase());
    const auto puzzle = smallPuzzle(u"Monday"_s, 2026, 1, 5);
    const QByteArray bytes = nativeBytes(*puzzle);
    QList<platform::Notification> posted;
    // The observer is added before the filing, and the list is checked after it without any
    // waiting: one filing is announced exactly once, by the time savePuzzle() returns.
    const platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        PuzzleArchive::archiveDidChangeNotification, nullptr, [&](const platform::Notification &n) { posted.append(n); });

    const std::optional<QUrl> url = archive->savePuzzle(PuzzleData(source, bytes, CrosswordFormat::vantrel, noonOf(2026, 1, 5)));

    ASSERT_TRUE(url);
    // The file name is made of the source's name and the day, as month-day-year without leading
    // zeros: January 5, 2026 gives "1-5-26".
    EXPECT_EQ(url->toLocalFile(), folderPath(u"Daily/Daily (1-5-26).vantrel"_s));
    // A document that is already native is stored byte for byte, not read and encoded again.
    EXPECT_EQ(readBytes(url->toLocalFile()), bytes);
    ASSERT_EQ(posted.size(), 1);
    const auto infos = archive->puzzleInfos(source);
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos[0].localFileName, u"Daily (1-5-26).vantrel"_s);
    EXPECT_EQ(infos[0].title, u"Monday"_s);
    // The index in memory already answered above, but its file is written with a delay. Without
    // the flush, Metadata.json might not hold the new entry yet.
    archive->flushPendingFileWrites();
    const SourceFolderMetadata stored = SourceFolderMetadata::decode(readBytes(folderPath(u"Daily/Metadata.json"_s)));
    EXPECT_EQ(stored.puzzleIndex.fileNames(), QStringList {u"Daily (1-5-26).vantrel"_s});
    const KTCalendarDate day(noonOf(2026, 1, 5).secondsSinceReferenceDate);
    EXPECT_EQ(archive->puzzleURL(*source, day), url);
    // isUnsolved() asks whether the day still lacks a puzzle, not whether the solver is done. The
    // untouched file therefore makes it false, while its progress is 0.0 and not absent.
    EXPECT_FALSE(archive->isUnsolved(*source, day));
    EXPECT_EQ(archive->completionProgress(source, day), 0.0);
    if (withDatabase()) {
        // Rows are found by content hash. The day is stored as a day number of the common era, not
        // as a time.
        const auto row = archive->puzzleDatabase()->getPuzzle(puzzle->contentHash());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->sourceID, u"daily-id"_s);
        EXPECT_EQ(row->localFileName, u"Daily (1-5-26).vantrel"_s);
        EXPECT_EQ(row->publishDate, puzzle->publicationDate()->dayOfCommonEra());
    }
}

TEST_P(ArchiveFiling, RefilingTheSamePuzzleKeepsItsProgress)
{
    const auto source = daily();
    const auto archive = openLibrary({source}, withDatabase());
    const auto puzzle = smallPuzzle(u"Monday"_s, 2026, 1, 5);
    const auto url = archive->savePuzzle(PuzzleData(source, nativeBytes(*puzzle), CrosswordFormat::vantrel, noonOf(2026, 1, 5)));
    ASSERT_TRUE(url);
    // Solve a square in the library copy, as a document would.
    auto solving = CrosswordPuzzle::fromLocalURL(*url);
    // One square is filled, so the library copy now differs from the bytes that will be filed a
    // second time.
    solving->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 0}, u"A"_s)));
    archive->flushPendingFileWrites();
    // The result holds something only when the write failed, hence ASSERT_FALSE for a success.
    ASSERT_FALSE(archive->writeLibraryFile(*url, nativeBytes(*solving)));
    const QByteArray solved = readBytes(url->toLocalFile());
    // With the row gone, the second filing has to recognise the puzzle by its file and also put
    // the row back, which the end of the test checks.
    if (withDatabase())
        archive->puzzleDatabase()->deletePuzzle(puzzle->contentHash());

    // The Sources menu downloads the same puzzle again.
    const auto again = archive->savePuzzle(PuzzleData(source, nativeBytes(*puzzle), CrosswordFormat::vantrel, noonOf(2026, 1, 5)));

    EXPECT_EQ(again, url);
    // The solved copy wins over the fresh download. Replacing it with the same puzzle's untouched
    // bytes would lose the solver's work.
    EXPECT_EQ(readBytes(url->toLocalFile()), solved);
    // One file in the folder shows that no numbered copy was made beside the first, as happens for
    // a different puzzle of the same name.
    EXPECT_EQ(QDir(folderPath(u"Daily"_s)).entryList({u"*.vantrel"_s}).size(), 1);
    if (withDatabase()) {
        const auto row = archive->puzzleDatabase()->getPuzzle(puzzle->contentHash());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->localFileName, url->fileName());
    }
}

TEST_P(ArchiveFiling, AnotherPuzzleOfTheSameNameGetsANumberedName)
{
    const auto source = daily();
    const auto archive = openLibrary({source}, withDatabase());
    // Both puzzles have the same source and day and so want the same file name, but their answers
    // and titles differ, which makes them different puzzles.
    const auto first = smallPuzzle(u"One"_s, 2026, 1, 5, u"ABCD"_s);
    const auto second = smallPuzzle(u"Two"_s, 2026, 1, 5, u"WXYZ"_s);
    const auto firstURL = archive->savePuzzle(PuzzleData(source, nativeBytes(*first), CrosswordFormat::vantrel, noonOf(2026, 1, 5)));
    const auto secondURL = archive->savePuzzle(PuzzleData(source, nativeBytes(*second), CrosswordFormat::vantrel, noonOf(2026, 1, 5)));

    ASSERT_TRUE(firstURL && secondURL);
    EXPECT_NE(firstURL, secondURL);
    // The number goes before the extension, so the second file is still a .vantrel document.
    EXPECT_EQ(secondURL->fileName(), u"Daily (1-5-26) 2.vantrel"_s);
    EXPECT_EQ(CrosswordPuzzle::fromLocalURL(*firstURL)->title(), u"One"_s);
    EXPECT_EQ(CrosswordPuzzle::fromLocalURL(*secondURL)->title(), u"Two"_s);
    EXPECT_EQ(archive->puzzleInfos(source).size(), 2);
    // Each row must name the file of its own puzzle. A row written with the name first wanted, and
    // not the numbered one, would lead the second puzzle to the first one's file.
    if (withDatabase()) {
        EXPECT_EQ(archive->puzzleDatabase()->getPuzzle(first->contentHash())->localFileName, firstURL->fileName());
        EXPECT_EQ(archive->puzzleDatabase()->getPuzzle(second->contentHash())->localFileName, secondURL->fileName());
    }
}

// The bytes come from a function, so a document such as the truncated one is built when its test
// runs and not when the parameters are registered. Lambdas without captures convert to this
// pointer type.
struct RefusedBytes
{
    const char *name;
    QByteArray (*bytes)();
};

class ArchiveFilingRefuses : public LibraryTest, public ::testing::WithParamInterface<RefusedBytes>
{
};

TEST_P(ArchiveFilingRefuses, NativeBytesThatDoNotReadAsADocument)
{
    const auto source = daily();
    const auto archive = openLibrary({source}, true);
    const QByteArray bytes = GetParam().bytes();
    // Only CrosswordPuzzleError is caught. Another exception leaves the test body and fails it, so
    // the refusal has to come with this type as well as this code.
    try {
        (void)archive->savePuzzle(bytes, source, noonOf(2026, 1, 5));
        FAIL() << "filed bytes no reader accepts";
    } catch (const CrosswordPuzzleError &error) {
        EXPECT_EQ(error.code(), CrosswordPuzzleError::Code::invalidPuzzleDataError);
    }
    // A refusal leaves nothing behind: no file, no row, and a day that still counts as unsolved.
    // Otherwise an error page could pass for the puzzle of that day.
    EXPECT_FALSE(QFileInfo::exists(folderPath(u"Daily/Daily (1-5-26).vantrel"_s)));
    EXPECT_TRUE(archive->puzzleDatabase()->allPuzzles().isEmpty());
    EXPECT_TRUE(archive->isUnsolved(*source, KTCalendarDate(noonOf(2026, 1, 5).secondsSinceReferenceDate)));
}

INSTANTIATE_TEST_SUITE_P(Library, ArchiveFilingRefuses,
    ::testing::Values(RefusedBytes {"HTMLErrorPage", [] { return QByteArray("<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>"); }},
        RefusedBytes {"TruncatedDocument",
            [] {
                // A real document cut in half begins like a valid one, so looking at the first
                // bytes alone would not be enough to refuse it.
                const QByteArray whole = nativeBytes(*smallPuzzle(u"Cut"_s, 2026, 1, 5));
                return whole.left(whole.size() / 2);
            }},
        RefusedBytes {"Empty", [] { return QByteArray(); }}),
    [](const ::testing::TestParamInfo<RefusedBytes> &info) { return std::string(info.param.name); });

TEST_F(LibraryTest, FixturePuzzlesOfEachFormatAreFiledAsNativeDocuments)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    struct Case
    {
        const char *file;
        CrosswordFormat format;
    };
    const QList<Case> cases {{"puz/kotwords__test-solved.puz", CrosswordFormat::acrossLite},
        {"nyt-json/lin313__crosswords_2023_01_05.json", CrosswordFormat::nytJSON}, {"uclick-xml/shortyz__usatodaytest.xml", CrosswordFormat::uclickXML}};
    // The second target carries the identifier for unsorted puzzles, so each format is filed into
    // a dated source and into the unsorted one.
    auto imported = source(u"Imported Puzzles"_s, PuzzleSource::unsortedPuzzleSourceUniqueID);
    const auto user = daily();
    const auto archive = openLibrary({user, imported}, true);
    int filed = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = vantrel::test::readFileBytes(fixtures / c.file);
        std::shared_ptr<CrosswordPuzzle> original;
        // The puzzle read straight from the fixture is the measure for the filed copies. If it
        // does not read, there is nothing to compare with, so the case is reported and the next
        // one goes on.
        try {
            original = CrosswordPuzzle::fromData(bytes, c.format.uti());
        } catch (const std::exception &error) {
            ADD_FAILURE() << "the fixture does not read: " << error.what();
            continue;
        }
        for (const auto &target : {user, imported}) {
            try {
                // The day moves on by one with each filing that succeeds: three fixtures in two
                // sources use February 1 to 6. No two filings share a day, so their names do not
                // compete.
                const auto url = archive->savePuzzle(PuzzleData(target, bytes, c.format, noonOf(2026, 2, 1 + filed)));
                ++filed;
                ASSERT_TRUE(url);
                const auto filedPuzzle = CrosswordPuzzle::fromLocalURL(*url);
                // The bytes change when another format is converted to the native one, but the
                // content hash must not, since it is what identifies the puzzle in the database.
                EXPECT_EQ(filedPuzzle->contentHash(), original->contentHash());
                EXPECT_TRUE(archive->puzzleDatabase()->getPuzzle(original->contentHash()));
            } catch (const std::exception &error) {
                // An exception from one target is recorded as a failure and the loop continues, so
                // one broken format does not hide the results of the others.
                ADD_FAILURE() << "filing failed: " << error.what();
            }
        }
    }
}

// Missing-puzzle records.

struct Freshness
{
    // A case gives the age of the puzzle when the miss was recorded and the time from then until
    // the question. Both matter: the first decides how long the record holds, the second whether
    // that time is over.
    const char *name;
    qint64 daysAfterPuzzle; // when the miss was recorded
    double secondsLater; // when it is asked
    bool fresh;
};

class MissingPuzzleFreshness : public LibraryTest, public ::testing::WithParamInterface<std::tuple<Freshness, bool>>
{
};

// A miss recorded one day after the puzzle's day holds for an hour, and one recorded ten days
// after it for thirty days. The end is exclusive: after 3599 seconds the first record is still
// fresh, after 3600 it is not.
TEST_P(MissingPuzzleFreshness, HoldsForAnHourOrAMonth)
{
    const auto [c, database] = GetParam();
    const auto clock = std::make_shared<platform::ManualClock>(noonOf(2026, 3, 10));
    platform::ScopedClock scoped(clock);
    const auto source = daily();
    const auto archive = openLibrary({source}, database);
    // The miss is recorded on March 10, and the puzzle's day is counted back from there: with 1 it
    // is March 9.
    const KTCalendarDate puzzleDay(noonOf(2026, 3, 10 - c.daysAfterPuzzle).secondsSinceReferenceDate);
    archive->recordMissingPuzzle(source, puzzleDay, 404);
    clock->advance(c.secondsLater);
    EXPECT_EQ(archive->isKnownMissingPuzzle(*source, puzzleDay), c.fresh);
    // While the record is fresh the day is not offered as unsolved, since there is nothing to
    // fetch. Once it is stale the day counts as unsolved again.
    EXPECT_EQ(archive->isUnsolved(*source, puzzleDay), !c.fresh);
}

// Four cases, each with and without the database, make eight tests. The two limits are therefore
// checked for records read from a row as well as for those kept in the folder's file.
INSTANTIATE_TEST_SUITE_P(Library, MissingPuzzleFreshness,
    ::testing::Combine(::testing::Values(Freshness {"YesterdayWithinTheHour", 1, 3599, true}, Freshness {"YesterdayAfterTheHour", 1, 3600, false},
                           Freshness {"TenDaysLaterWithinTheMonth", 10, 29 * 86400.0, true}, Freshness {"TenDaysLaterAfterTheMonth", 10, 30 * 86400.0, false}),
        ::testing::Bool()),
    [](const auto &info) { return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "WithDatabase" : "WithoutDatabase"); });

TEST_F(LibraryTest, ClearingAMissingDayRemovesEveryRecordOfIt)
{
    const auto source = daily();
    const auto archive = openLibrary({source}, true);
    const KTCalendarDate day(noonOf(2026, 3, 9).secondsSinceReferenceDate);
    archive->recordMissingPuzzle(source, day, 404);
    // Checked first, because clearing a record that was never made would also satisfy everything
    // below.
    ASSERT_TRUE(archive->isKnownMissingPuzzle(*source, day));
    archive->clearMissingPuzzle(*source, day);
    EXPECT_FALSE(archive->isKnownMissingPuzzle(*source, day));
    EXPECT_FALSE(archive->puzzleDatabase()->missingPuzzle(source->uniqueIdentifier(), day.dayOfCommonEra()));
    // A miss is kept both as a row and in this file, and both have to go. The file is read without
    // a flush, so it must be up to date when clearMissingPuzzle() returns.
    EXPECT_TRUE(SourceFolderMetadata::decodeMissingPuzzleInfos(readBytes(folderPath(u"Daily/MissingPuzzles.json"_s))).isEmpty());
}

TEST_F(LibraryTest, ClearingDeletesTheRowEvenWithoutARecordsFile)
{
    const auto source = daily();
    const auto archive = openLibrary({source}, true);
    const KTCalendarDate day(platform::Date::now().secondsSinceReferenceDate);
    // The row goes straight into the database, past the archive, which leaves the folder without a
    // MissingPuzzles.json.
    archive->puzzleDatabase()->insertMissingPuzzle(MissingPuzzleRecord {source->uniqueIdentifier(), day.dayOfCommonEra(), 404, platform::Date::now()});
    ASSERT_TRUE(archive->isKnownMissingPuzzle(*source, day));
    // The row alone was enough for the answer above, and asking did not create the file. This is
    // the state the clearing has to cope with.
    ASSERT_FALSE(QFileInfo::exists(folderPath(u"Daily/MissingPuzzles.json"_s)));

    archive->clearMissingPuzzle(*source, day);

    EXPECT_FALSE(archive->puzzleDatabase()->missingPuzzle(source->uniqueIdentifier(), day.dayOfCommonEra()));
    EXPECT_FALSE(archive->isKnownMissingPuzzle(*source, day));
}

TEST_F(LibraryTest, LocalFileURLNamesOnlyARegularFile)
{
    const auto source = daily();
    const auto archive = openLibrary({source}, true);
    const auto url = archive->savePuzzle(PuzzleData(source, nativeBytes(*smallPuzzle(u"M"_s, 2026, 1, 5)), CrosswordFormat::vantrel, noonOf(2026, 1, 5)));
    ASSERT_TRUE(url);
    // The URL is looked up from the source identifier and the file name alone. Below, one of them
    // is changed at a time and then put back, so each refusal has a single cause.
    PuzzleRecord record;
    record.sourceID = source->uniqueIdentifier();
    record.localFileName = url->fileName();
    EXPECT_EQ(archive->localFileURL(record), url);
    record.localFileName.clear();
    EXPECT_FALSE(archive->localFileURL(record)) << "the source folder is no puzzle file";
    // This name would lead out of the source's folder to the one above it, which exists but is a
    // folder and not a puzzle.
    record.localFileName = u".."_s;
    EXPECT_FALSE(archive->localFileURL(record));
    record.localFileName = url->fileName();
    record.sourceID.reset();
    EXPECT_FALSE(archive->localFileURL(record));
    record.sourceID = source->uniqueIdentifier();
    // The record is complete again and only the file is gone: a URL is given for a file that
    // exists, not for one that is merely on record.
    QFile::remove(url->toLocalFile());
    EXPECT_FALSE(archive->localFileURL(record));
}

// Date questions.

TEST_F(LibraryTest, CompletionAndTheNextIncompleteDay)
{
    // The clock stands at the 7th, so a search without a start begins there and not at the day the
    // test happens to run.
    const auto clock = std::make_shared<platform::ManualClock>(noonOf(2026, 1, 7));
    platform::ScopedClock scoped(clock);
    const auto source = daily();
    const auto archive = openLibrary({source}, true);
    const auto database = archive->puzzleDatabase();
    // The progress is set directly in the database. The answers serve only to make the puzzles
    // different from one another, and no square is filled.
    const auto file = [&](qint64 day, const QString &answers, double progress) {
        const auto puzzle = smallPuzzle(u"Day "_s + QString::number(day), 2026, 1, day, answers);
        ASSERT_TRUE(archive->savePuzzle(PuzzleData(source, nativeBytes(*puzzle), CrosswordFormat::vantrel, noonOf(2026, 1, day))));
        database->updatePuzzleCompletion(puzzle->contentHash(), progress, progress >= 1.0);
    };
    file(7, u"AAAA"_s, 1.0);
    file(6, u"BBBB"_s, 0.5);
    file(5, u"CCCC"_s, 1.0);
    // A second puzzle of the 5th, not finished: the day counts as its best.
    file(5, u"DDDD"_s, 0.5);
    const auto day = [](qint64 d) { return KTCalendarDate(noonOf(2026, 1, d).secondsSinceReferenceDate); };

    // The 5th has one puzzle at 1.0 and one at 0.5, and the better one counts.
    EXPECT_EQ(archive->completionProgress(source, day(5)), 1.0);
    EXPECT_EQ(archive->completionProgress(source, day(6)), 0.5);
    // A day without a puzzle has no progress at all, which is not the same as 0.0.
    EXPECT_FALSE(archive->completionProgress(source, day(4)));
    // Going back from the 7th, that day is finished, and the 6th at 0.5 is the first one that is
    // not.
    const auto next = archive->nextIncompleteDate(source, std::nullopt, std::nullopt);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->dayOfCommonEra(), day(6).dayOfCommonEra());
    // From the 5th, which counts as finished, the search reaches the 4th. A day without a puzzle
    // is incomplete too.
    const auto older = archive->nextIncompleteDate(source, day(5), std::nullopt);
    ASSERT_TRUE(older);
    EXPECT_EQ(older->dayOfCommonEra(), day(4).dayOfCommonEra());
    // The second date is the last day looked at. With both ends on the finished 5th nothing is
    // found, although the 4th would be next.
    EXPECT_FALSE(archive->nextIncompleteDate(source, day(5), day(5)));
    // This question passes over the 6th, because a started puzzle is there. Only a day without one
    // counts, and the first of those is the 4th.
    EXPECT_EQ(archive->latestUnsolvedDate(*source)->dayOfCommonEra(), day(4).dayOfCommonEra());
}

TEST_F(LibraryTest, TheUnsolvedWalkHealsAFileWithoutARow)
{
    const auto clock = std::make_shared<platform::ManualClock>(noonOf(2026, 1, 7));
    platform::ScopedClock scoped(clock);
    const auto source = daily();
    const auto archive = openLibrary({source}, true);
    const auto puzzle = smallPuzzle(u"Orphan"_s, 2026, 1, 7);
    ASSERT_TRUE(archive->savePuzzle(PuzzleData(source, nativeBytes(*puzzle), CrosswordFormat::vantrel, noonOf(2026, 1, 7))));
    // Only the row goes. The file and its entry in the folder index stay, so the puzzle can still
    // be found.
    archive->puzzleDatabase()->deletePuzzle(puzzle->contentHash());
    LogLines log;

    // The walk starts at the 7th, finds the file there, writes its row again and goes on to the
    // 6th, the first day without a puzzle.
    const auto next = archive->nextUnsolvedDate(*source, std::nullopt, std::nullopt);

    ASSERT_TRUE(next);
    EXPECT_EQ(next->dayOfCommonEra(), KTCalendarDate(noonOf(2026, 1, 6).secondsSinceReferenceDate).dayOfCommonEra());
    EXPECT_TRUE(log.contains(u"Healed missing database row for puzzle: 'Orphan'"_s));
    EXPECT_TRUE(archive->puzzleDatabase()->getPuzzle(puzzle->contentHash()));
}

// The answers for a span of days read at once are the day-by-day answers, over a library with a bit of
// everything: unfinished, finished and untouched puzzles, two puzzles of a day, fresh and stale missing
// records, a file without a row, a row without a file and empty days.
class CalendarAnswers : public LibraryTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // The clock is set before the library is opened, so that its work already happens on March
        // 20 and not on the real date.
        platform::Clock::setCurrent(m_clock);
        m_source = daily();
        openLibrary({m_source}, GetParam());
        // Days of March 2026 and the answers filled of four; -1 for a second, untouched puzzle of the day.
        const QList<std::pair<qint64, int>> files {
            {20, 0}, {19, 4}, {18, 4}, {17, 2}, {15, 4}, {14, 1}, {14, -1}, {12, 3}, {10, 4}, {9, 0}, {8, 4}, {6, 4}, {3, 2}, {2, 4}};
        int number = 0;
        for (const auto &[day, filled] : files) {
            // Fourteen entries get the letters A to N. Each puzzle thus has answers of its own,
            // and the two of the 14th, with F and G, are filed as different puzzles.
            const QChar letter(char16_t(u'A' + number++));
            const auto puzzle = smallPuzzle(u"Day "_s + QString::number(day), 2026, 3, day, QString(4, letter));
            puzzle->setNotificationsEnabled(false);
            // The marker -1 becomes 0 here and fills nothing. The grid is two squares wide, so a
            // count of 3 fills the first row and the first square of the second.
            for (int i = 0; i < std::max(filled, 0); ++i)
                puzzle->setUserAnswer(QString(letter), GridPosition::fromCellOffset(i, 2));
            // The answers were entered before the document was encoded, so the filed bytes carry
            // the solving state with them.
            const auto url = m_archive->savePuzzle(PuzzleData(m_source, nativeBytes(*puzzle), CrosswordFormat::vantrel, noonOf(2026, 3, day)));
            ASSERT_TRUE(url);
            // These two days make the records disagree. Only the library with a database can be in
            // this state, so without one both days stay ordinary.
            if (GetParam() && day == 12)
                m_archive->puzzleDatabase()->deletePuzzle(puzzle->contentHash()); // a file without a row
            if (GetParam() && day == 8)
                QFile::remove(url->toLocalFile()); // a row without a file
        }
        // Recorded now: the 19th's record is stale after the hour passes, the 5th's and 11th's are not.
        for (const qint64 day : {19, 11, 5})
            m_archive->recordMissingPuzzle(m_source, dayOf(day), 404);
        // Two hours are past the hour that a record made one day after the puzzle holds, but far
        // from the month that holds for the 11th and the 5th, nine and fifteen days back.
        m_clock->advance(2 * 3600.0);
    }
    void TearDown() override
    {
        // The base class is torn down while the manual clock is still current, so whatever the
        // library does at its end sees the same time as before.
        LibraryTest::TearDown();
        platform::Clock::setCurrent(nullptr);
    }
    static KTCalendarDate dayOf(qint64 day) { return KTCalendarDate(noonOf(2026, 3, day).secondsSinceReferenceDate); }
    // The measure for calendarFacts(): the same three facts, each asked through the archive's
    // question for a single day.
    PuzzleArchive::CalendarDayFacts dayByDay(const KTCalendarDate &date)
    {
        return PuzzleArchive::CalendarDayFacts {
            m_archive->isUnsolved(*m_source, date), m_archive->isKnownMissingPuzzle(*m_source, date), m_archive->completionProgress(m_source, date)};
    }
    // The walk nextIncompleteDate() makes, asked one day at a time.
    std::optional<qint64> nextIncompleteDayByDay(const std::optional<KTCalendarDate> &from, const std::optional<KTCalendarDate> &to)
    {
        // Without a start the walk begins at the source's latest puzzle day. Each step goes to the
        // puzzle day before, and the walk ends when the source has no earlier one.
        std::optional<KTCalendarDate> current = m_source->relativePuzzleDate(from ? *from : *m_source->dateForPuzzle(0), 0);
        for (; current; current = m_source->relativePuzzleDate(*current, -1)) {
            // The end day itself is still looked at, and only an earlier one stops the walk. A
            // start before the end therefore finds nothing: from the 5th to the 9th it stops at
            // once.
            if (to && current->dayOfCommonEra() < to->dayOfCommonEra())
                return std::nullopt;
            // A day known to be missing is passed over before its progress is asked, so such a day
            // never becomes the answer.
            if (m_archive->isKnownMissingPuzzle(*m_source, *current))
                continue;
            const std::optional<double> progress = m_archive->completionProgress(m_source, *current);
            // Two kinds of day count: one with a puzzle that is started or untouched but not
            // finished, and one without progress that is also unsolved. A day with neither is
            // passed over.
            if ((progress && *progress < 1.0) || (!progress && m_archive->isUnsolved(*m_source, *current)))
                return current->dayOfCommonEra();
        }
        return std::nullopt;
    }

    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(noonOf(2026, 3, 20));
    std::shared_ptr<PuzzleSource> m_source;
};

INSTANTIATE_TEST_SUITE_P(Library, CalendarAnswers, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool> &info) { return info.param ? std::string("WithDatabase") : std::string("WithoutDatabase"); });

TEST_P(CalendarAnswers, AMonthAtOnceAnswersAsDayByDay)
{
    QList<KTCalendarDate> days;
    // The days run backwards from the 31st, so index i stands for day 31 - i. The days after the
    // 20th lie ahead of the clock and are compared as well.
    for (qint64 day = 31; day >= 1; --day)
        days.append(KTCalendarDate(noonOf(2026, 3, day).secondsSinceReferenceDate));
    // The month is read before the single-day questions, so it meets the library as SetUp() left
    // it and not as those questions might have left it.
    const QList<PuzzleArchive::CalendarDayFacts> atOnce = m_archive->calendarFacts(m_source, days);
    ASSERT_EQ(atOnce.size(), days.size());
    for (qsizetype i = 0; i < days.size(); ++i) {
        SCOPED_TRACE(31 - i);
        // Comparing all three facts for each of the 31 days also catches an answer that was put at
        // the wrong index.
        const PuzzleArchive::CalendarDayFacts expected = dayByDay(days[i]);
        EXPECT_EQ(atOnce[i].isUnsolved, expected.isUnsolved);
        EXPECT_EQ(atOnce[i].isKnownMissingPuzzle, expected.isKnownMissingPuzzle);
        EXPECT_EQ(atOnce[i].completionProgress, expected.completionProgress);
    }
    // The library shows each kind of day.
    EXPECT_TRUE(atOnce[31 - 5].isKnownMissingPuzzle);
    EXPECT_FALSE(atOnce[31 - 19].isKnownMissingPuzzle) << "a stale record";
    // The 16th has neither a puzzle nor a record.
    EXPECT_TRUE(atOnce[31 - 16].isUnsolved);
    EXPECT_FALSE(atOnce[31 - 12].isUnsolved);
    // The first reading must not change what the second one says, whatever it kept or repaired on
    // the way.
    EXPECT_EQ(m_archive->calendarFacts(m_source, days), atOnce) << "asked again";
    // No days give no answers, and without a source the result is empty too, not one blank entry
    // per day.
    EXPECT_TRUE(m_archive->calendarFacts(m_source, {}).isEmpty());
    EXPECT_TRUE(m_archive->calendarFacts(nullptr, days).isEmpty());
}

TEST_P(CalendarAnswers, TheNextIncompleteDayIsTheDayByDayOne)
{
    // Twenty-one starts, none and each day from the 20th to the 1st, are combined with three ends,
    // which makes 63 searches. Starts that lie before the end are among them.
    std::vector<std::optional<KTCalendarDate>> bounds {std::nullopt};
    for (qint64 day = 20; day >= 1; --day)
        bounds.push_back(dayOf(day));
    for (const auto &from : bounds) {
        for (const auto &to : {std::optional<KTCalendarDate>(), std::optional<KTCalendarDate>(dayOf(9)), std::optional<KTCalendarDate>(dayOf(14))}) {
            // In the trace, 0 stands for a bound that was not given.
            SCOPED_TRACE(from ? from->dayOfCommonEra() : 0);
            SCOPED_TRACE(to ? to->dayOfCommonEra() : 0);
            const std::optional<KTCalendarDate> next = m_archive->nextIncompleteDate(m_source, from, to);
            const std::optional<qint64> expected = nextIncompleteDayByDay(from, to);
            EXPECT_EQ(next ? std::optional<qint64>(next->dayOfCommonEra()) : std::nullopt, expected);
        }
    }
}

// Folder indexes.

TEST_F(LibraryTest, AnEarlierIndexBecomesTheFolderMetadata)
{
    const auto source = daily();
    // No archive has worked on this library yet, so the source's folder has to be made by hand
    // before the old index can be put in it.
    QDir().mkpath(folderPath(u"Daily"_s));
    PuzzleIndex legacy;
    PuzzleInfo info;
    info.localFileName = u"Daily (1-1-26).vantrel"_s;
    info.title = u"Old"_s;
    info.downloadDate = platform::Date::fromSecondsSinceReferenceDate(100);
    legacy.insert(info.localFileName, info);
    QFile file(folderPath(u"Daily/Puzzles.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(platform::serializeJson(SourceFolderMetadata::indexToJSON(legacy)));
    file.close();
    // The archive is made only once Puzzles.json is in place, so when it first looks into the
    // folder it finds the old index and no Metadata.json.
    m_archive = PuzzleArchive::make(libraryURL(), {});
    settle();

    const auto index = m_archive->cachedPuzzleIndex(*source);

    ASSERT_TRUE(index);
    EXPECT_EQ(*index, legacy);
    // Read without a flush: asking for the index is enough to have the new file written.
    const SourceFolderMetadata metadata = SourceFolderMetadata::decode(readBytes(folderPath(u"Daily/Metadata.json"_s)));
    EXPECT_EQ(metadata.lastMaintenanceUpdate, 0);
    EXPECT_EQ(metadata.puzzleIndex, legacy);
}

TEST_F(LibraryTest, AnEntryCachedDuringTheUpdateSurvivesTheMerge)
{
    const auto source = daily();
    const auto archive = openLibrary({source}, false);
    // Filed before the hook is set, so the next filing starts from an index that already has one
    // entry.
    ASSERT_TRUE(archive->savePuzzle(PuzzleData(source, nativeBytes(*smallPuzzle(u"A"_s, 2026, 1, 5)), CrosswordFormat::vantrel, noonOf(2026, 1, 5))));
    PuzzleInfo extra;
    extra.localFileName = u"X.vantrel"_s;
    extra.title = u"X"_s;
    extra.downloadDate = platform::Date::fromSecondsSinceReferenceDate(5);
    // The hook stands in for a second pass that runs at the worst moment. The filing has read its
    // base, and an entry cached now is in neither that base nor its own result.
    archive->setIndexMergeHookForTesting([&] {
        // Another pass caches an index with one more file between the base read and the merge.
        PuzzleIndex index = *archive->cachedIndex(source->uniqueIdentifier());
        index.insert(extra.localFileName, extra);
        archive->registerSource(source, index);
    });

    const auto url
        = archive->savePuzzle(PuzzleData(source, nativeBytes(*smallPuzzle(u"B"_s, 2026, 1, 6, u"WXYZ"_s)), CrosswordFormat::vantrel, noonOf(2026, 1, 6)));
    // Removed as soon as the filing is over, because the hook refers to variables of this test.
    archive->setIndexMergeHookForTesting({});

    ASSERT_TRUE(url);
    const PuzzleIndex cached = *archive->cachedIndex(source->uniqueIdentifier());
    EXPECT_TRUE(cached.contains(u"X.vantrel"_s));
    EXPECT_TRUE(cached.contains(url->fileName()));
    // The puzzle of the 5th, the one of the 6th and the entry from the hook. Had the filing simply
    // stored its own result, X.vantrel would be lost.
    EXPECT_EQ(cached.size(), 3);
    archive->flushPendingFileWrites();
    // The folder's file is written from the merged index, so it must hold the entry from the hook
    // as well.
    EXPECT_EQ(SourceFolderMetadata::decode(readBytes(folderPath(u"Daily/Metadata.json"_s))).puzzleIndex, cached);
}

// Filing puts each entry into its place instead of sorting and writing the whole index each time; the
// folder's file, written a moment later, holds every entry in index order.
TEST_F(LibraryTest, FilingManyPuzzlesKeepsTheIndexInOrder)
{
    const auto source = daily();
    const auto archive = openLibrary({source}, true);
    QList<int> days;
    // 29 is prime, so the products leave each remainder from 1 to 28 exactly once: 11, 22, 4, 15
    // and so on. The days come out of order, and most entries have to go between others instead of
    // at an end.
    for (int day = 1; day <= 28; ++day)
        days.append((day * 11) % 29);
    for (const int day : std::as_const(days)) {
        // The remainder keeps the letter within A to Z. Days 27 and 28 repeat the answers of days
        // 1 and 2 and differ from them in title and date.
        const QString answers = QString(QChar(u'A' + day % 26)) + u"BCD"_s;
        ASSERT_TRUE(archive->savePuzzle(
            PuzzleData(source, nativeBytes(*smallPuzzle(QString::number(day), 2026, 1, day, answers)), CrosswordFormat::vantrel, noonOf(2026, 1, day))));
    }
    PuzzleIndex cached = *archive->cachedIndex(source->uniqueIdentifier());
    PuzzleIndex sorted = cached;
    // If filing put each entry where it belongs, sorting a copy changes nothing.
    PuzzleArchive::sortPuzzleIndex(sorted);
    EXPECT_EQ(cached.size(), 28);
    EXPECT_EQ(cached, sorted);
    archive->flushPendingFileWrites();
    EXPECT_EQ(SourceFolderMetadata::decode(readBytes(folderPath(u"Daily/Metadata.json"_s))).puzzleIndex, cached);
}

// The folder's index waits a moment after a filing, so that the puzzles filed meanwhile share one write of
// it: filing thousands of puzzles into a folder does not write its whole index once per puzzle. Whatever
// waits is written by a flush, and on its own once the delay has passed.
TEST_F(LibraryTest, PuzzlesFiledWithinTheDelayShareOneWriteOfTheFolderIndex)
{
    const auto clock = std::make_shared<platform::ManualClock>(noonOf(2026, 2, 1));
    platform::Clock::setCurrent(clock);
    // A shared pointer calls its deleter even when the pointer it was given is null. The real
    // clock thus comes back when the test ends, also when an ASSERT leaves it early.
    const std::shared_ptr<void> restoreClock(nullptr, [](void *) { platform::Clock::setCurrent(nullptr); });
    const auto source = daily();
    openLibrary({source}, true);
    const QString indexPath = folderPath(u"Daily/Metadata.json"_s);
    // Shared with the hook, which a write after a failed expectation may still call.
    const auto writes = std::make_shared<std::atomic<int>>(0);
    std::atomic<int> &indexWrites = *writes;
    // The hook is used as a counter here. It returns no error, so each write goes ahead, and only
    // writes of this folder's index are counted, not those of the puzzle files.
    LibraryFiles::setWriteFailureForTesting([writes, indexPath](const QString &path) -> std::optional<platform::Error> {
        if (path == indexPath)
            ++*writes;
        return std::nullopt;
    });
    const auto file = [&](int day) {
        const QString answers = QString(QChar(u'A' + day)) + u"BCD"_s;
        return m_archive->savePuzzle(
            PuzzleData(source, nativeBytes(*smallPuzzle(QString::number(day), 2026, 1, day, answers)), CrosswordFormat::vantrel, noonOf(2026, 1, day)));
    };

    for (int day = 1; day <= 3; ++day)
        ASSERT_TRUE(file(day));
    // Half the delay is too short for the write to start by itself, so the flush is what writes
    // the index: once, for three puzzles.
    clock->advance(PuzzleArchive::metadataWriteDelay / 2);
    settle();
    m_archive->flushPendingFileWrites();
    EXPECT_EQ(indexWrites.load(), 1);
    EXPECT_EQ(SourceFolderMetadata::decode(readBytes(indexPath)).puzzleIndex.size(), 3);

    ASSERT_TRUE(file(4));
    // The whole delay passes after the fourth filing. This time no flush follows, so the write has
    // to start on its own.
    clock->advance(PuzzleArchive::metadataWriteDelay);
    // The write runs on the archive's writer thread: waited for here, not flushed.
    QDeadlineTimer deadline(30000);
    // The limit counts real time, since the manual clock stands still while the other thread
    // works. It only keeps the test from hanging if the write never comes.
    while (indexWrites.load() < 2 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    EXPECT_EQ(indexWrites.load(), 2) << "the delay has passed";
    m_archive->flushPendingFileWrites();
    // A flush with nothing waiting must not write the same index again.
    EXPECT_EQ(indexWrites.load(), 2) << "nothing was left waiting";
    EXPECT_EQ(SourceFolderMetadata::decode(readBytes(indexPath)).puzzleIndex, *m_archive->cachedIndex(source->uniqueIdentifier()));

    // Filed and gone before the delay: the archive writes the index as it goes.
    ASSERT_TRUE(file(5));
    settle();
    // The clock has not moved since the fifth filing, so the delay cannot have caused the third
    // write. The result of openLibrary() was not kept, which leaves m_archive as the test's only
    // hold on the archive.
    m_archive.reset();
    settle();
    EXPECT_EQ(indexWrites.load(), 3);
    EXPECT_EQ(SourceFolderMetadata::decode(readBytes(indexPath)).puzzleIndex.size(), 5);
}

// A process ended between filing a file and writing the folder's index leaves a file the index does not
// name: the next launch indexes it.
TEST_F(LibraryTest, AFileTheStoredIndexLacksIsIndexedWhenTheIndexLoads)
{
    const auto source = daily();
    openLibrary({source}, true);
    ASSERT_TRUE(m_archive->savePuzzle(PuzzleData(source, nativeBytes(*smallPuzzle(u"A"_s, 2026, 1, 5)), CrosswordFormat::vantrel, noonOf(2026, 1, 5))));
    m_archive->flushPendingFileWrites();
    // A copy of the index that names only the first puzzle, kept to be put back later.
    const QByteArray stored = readBytes(folderPath(u"Daily/Metadata.json"_s));
    ASSERT_TRUE(
        m_archive->savePuzzle(PuzzleData(source, nativeBytes(*smallPuzzle(u"B"_s, 2026, 1, 6, u"WXYZ"_s)), CrosswordFormat::vantrel, noonOf(2026, 1, 6))));
    settle();
    // An archive writes its waiting index as it goes, with both puzzles in it. The old bytes can
    // therefore be put back only after this, or they would be overwritten.
    m_archive.reset();
    settle();
    // The index as the ended process left it.
    QFile file(folderPath(u"Daily/Metadata.json"_s));
    // Opening for writing alone empties the file first, so nothing of the longer index remains
    // behind the old one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stored);
    file.close();

    openLibrary({source}, true);
    const auto index = m_archive->cachedPuzzleIndex(*source);
    ASSERT_TRUE(index);
    // The puzzle of the 6th was found by its file and also put into its place, ahead of the older
    // one, instead of being added at the end.
    EXPECT_EQ(index->fileNames(), (QStringList {u"Daily (1-6-26).vantrel"_s, u"Daily (1-5-26).vantrel"_s}));
    // The repaired index is on disk as well, without a flush, so the next launch does not have to
    // find the file again.
    EXPECT_EQ(SourceFolderMetadata::decode(readBytes(folderPath(u"Daily/Metadata.json"_s))).puzzleIndex, *index);
}

TEST(PuzzleIndexMerge, UpdatedEntriesWinAndRemovalsStay)
{
    // The name serves as title too, which lets the test see whose entry survived. The seconds
    // become the download date, by which the merged entries are ordered.
    const auto info = [](const QString &name, double seconds) {
        PuzzleInfo i;
        i.localFileName = name;
        i.title = name;
        i.downloadDate = platform::Date::fromSecondsSinceReferenceDate(seconds);
        return i;
    };
    // Three states take part: the base a pass started from, the updated index it made of it, and
    // the current one that others have changed meanwhile. This pass removed "gone" and added
    // "new".
    PuzzleIndex base;
    base.insert(u"a"_s, info(u"a"_s, 1));
    base.insert(u"gone"_s, info(u"gone"_s, 2));
    PuzzleIndex updated;
    updated.insert(u"a"_s, info(u"a"_s, 1));
    updated.insert(u"new"_s, info(u"new"_s, 9));
    // Meanwhile the cache still has "gone", holds another version of "a" and has gained "other".
    PuzzleIndex current = base;
    current.insert(u"a"_s, info(u"stale"_s, 1));
    current.insert(u"other"_s, info(u"other"_s, 5));

    const PuzzleIndex merged = PuzzleArchive::mergePuzzleIndex(updated, base, current);

    // "gone" was in the base and not in the update, so it was removed and stays away. "other" was
    // in neither, so someone else added it and it is kept. The order is latest download first: 9,
    // 5, 1.
    EXPECT_EQ(merged.fileNames(), (QStringList {u"new"_s, u"other"_s, u"a"_s}));
    // Both sides have "a", and the updated entry replaces the one titled "stale".
    EXPECT_EQ(merged.find(u"a"_s)->title, u"a"_s);
}

TEST(PuzzleInfoEquality, PublicationZonesCountAndAbsentDatesMatch)
{
    PuzzleInfo a;
    a.localFileName = u"f"_s;
    a.title = u"t"_s;
    PuzzleInfo b = a;
    // Neither entry has a publication date yet, and two absent dates count as equal.
    EXPECT_EQ(a, b);
    a.publicationDate = KTGregorianDate(5, 1, 2026, newYork());
    b.publicationDate = KTGregorianDate(5, 1, 2026, *platform::TimeZone::fromIdentifier(u"Europe/Paris"_s));
    // The same calendar day in New York and in Paris is not the same publication date, so the time
    // zone takes part in the comparison.
    EXPECT_NE(a, b);
}

} // namespace
