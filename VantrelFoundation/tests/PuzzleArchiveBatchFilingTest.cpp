// Filing many puzzles at once: what each puzzle of a batch comes to, and what a process killed part-way leaves.

#include "PuzzleLibraryTestSupport.h"
#include "TestPrinters.h"

#include <VantrelFoundation/Database/PuzzleDatabase.h>

#include <Platform/Core/Files/AtomicFile.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

using namespace PuzzleLibraryTesting;
using namespace Qt::StringLiterals;

namespace
{

/** A small puzzle of the Daily source for one day of January 2026, or bytes that are no puzzle. */
struct BatchPuzzle
{
    QString title;
    // Sets the puzzle's own date and the date it is filed under, and so the file name: 5 gives
    // "Daily (1-5-26).vantrel".
    int day = 5;
    // Cases that need distinct puzzles vary the answers along with the title; equal title, day and
    // answers make the same puzzle twice.
    QString answers = u"ABCD"_s;
    // When set, title and answers go unused, but the day still dates the filing.
    bool damaged = false;
};

struct BatchCase
{
    std::string name;
    /** Filed one by one before the batch. */
    QList<BatchPuzzle> alreadyFiled;
    // Order matters: answeredNames and the results of savePuzzles are matched to this list by
    // index.
    QList<BatchPuzzle> batch;
    /** For each puzzle of the batch, the name of the file it is answered with; empty for an error. */
    QStringList answeredNames;
    /** Every puzzle file of the folder afterwards, each with the title it holds. */
    QMap<QString, QString> folder;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const BatchCase &row, std::ostream *os)
{
    *os << row.name;
}

// LibraryTest already brings in the GoogleTest base class, so only WithParamInterface is added;
// TestWithParam would inherit that base a second time.
class BatchFiling : public LibraryTest, public ::testing::WithParamInterface<BatchCase>
{
protected:
    static PuzzleData dataOf(const std::shared_ptr<PuzzleSource> &source, const BatchPuzzle &puzzle)
    {
        const QByteArray bytes
            = puzzle.damaged ? QByteArray("<html>Service unavailable</html>") : nativeBytes(*smallPuzzle(puzzle.title, 2026, 1, puzzle.day, puzzle.answers));
        // The date is passed beside the bytes, so a damaged puzzle reaches the archive with a
        // valid day and fails on its content alone.
        return PuzzleData(source, bytes, CrosswordFormat::vantrel, noonOf(2026, 1, puzzle.day));
    }
};

// In NameTakenByAnotherPuzzle, "Earlier" already holds "Daily (1-5-26).vantrel", so "Mon" of the
// same day is answered with "Daily (1-5-26) 2.vantrel". In OnePuzzleTwiceInTheBatch both entries
// are answered with the same name and the folder gains one file.
const QList<BatchCase> batchCases {
    {"NewPuzzles", {}, {{u"Mon"_s, 5}, {u"Tue"_s, 6, u"EFGH"_s}, {u"Wed"_s, 7, u"IJKL"_s}},
        {u"Daily (1-5-26).vantrel"_s, u"Daily (1-6-26).vantrel"_s, u"Daily (1-7-26).vantrel"_s},
        {{u"Daily (1-5-26).vantrel"_s, u"Mon"_s}, {u"Daily (1-6-26).vantrel"_s, u"Tue"_s}, {u"Daily (1-7-26).vantrel"_s, u"Wed"_s}}},
    {"NameTakenByAnotherPuzzle", {{u"Earlier"_s, 5, u"WXYZ"_s}}, {{u"Mon"_s, 5}, {u"Tue"_s, 6, u"EFGH"_s}},
        {u"Daily (1-5-26) 2.vantrel"_s, u"Daily (1-6-26).vantrel"_s},
        {{u"Daily (1-5-26).vantrel"_s, u"Earlier"_s}, {u"Daily (1-5-26) 2.vantrel"_s, u"Mon"_s}, {u"Daily (1-6-26).vantrel"_s, u"Tue"_s}}},
    {"DuplicateOfAnIndexedPuzzle", {{u"Mon"_s, 5}}, {{u"Mon"_s, 5}, {u"Tue"_s, 6, u"EFGH"_s}}, {u"Daily (1-5-26).vantrel"_s, u"Daily (1-6-26).vantrel"_s},
        {{u"Daily (1-5-26).vantrel"_s, u"Mon"_s}, {u"Daily (1-6-26).vantrel"_s, u"Tue"_s}}},
    {"BadPuzzleInTheMiddle", {}, {{u"Mon"_s, 5}, {u"Broken"_s, 6, u"ABCD"_s, true}, {u"Wed"_s, 7, u"IJKL"_s}},
        {u"Daily (1-5-26).vantrel"_s, QString(), u"Daily (1-7-26).vantrel"_s},
        {{u"Daily (1-5-26).vantrel"_s, u"Mon"_s}, {u"Daily (1-7-26).vantrel"_s, u"Wed"_s}}},
    {"TwoPuzzlesOfOneDayInTheBatch", {}, {{u"First"_s, 5}, {u"Second"_s, 5, u"WXYZ"_s}}, {u"Daily (1-5-26).vantrel"_s, u"Daily (1-5-26) 2.vantrel"_s},
        {{u"Daily (1-5-26).vantrel"_s, u"First"_s}, {u"Daily (1-5-26) 2.vantrel"_s, u"Second"_s}}},
    {"OnePuzzleTwiceInTheBatch", {}, {{u"Mon"_s, 5}, {u"Mon"_s, 5}}, {u"Daily (1-5-26).vantrel"_s, u"Daily (1-5-26).vantrel"_s},
        {{u"Daily (1-5-26).vantrel"_s, u"Mon"_s}}},
};

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Library, BatchFiling, ::testing::ValuesIn(batchCases), [](const ::testing::TestParamInfo<BatchCase> &info) { return info.param.name; });

// Files the earlier puzzles one at a time, then the batch in one call, and compares the outcome in
// each place it shows: the returned results, the database rows, the files in the folder, the index
// in memory and on disk, the missing-day record and the change notification.
TEST_P(BatchFiling, EachPuzzleIsFiledAsFilingItAloneWould)
{
    const BatchCase &row = GetParam();
    const auto source = daily();
    openLibrary({source}, true);
    const auto database = m_archive->puzzleDatabase();
    for (const BatchPuzzle &puzzle : row.alreadyFiled)
        ASSERT_TRUE(m_archive->savePuzzle(dataOf(source, puzzle)));
    // Bytes are kept, not just names, because a file rewritten with the same title would pass the
    // title check below.
    const QMap<QString, QByteArray> before = [&] {
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(folderPath(u"Daily"_s)).entryList({u"*.vantrel"_s}, QDir::Files))
            files.insert(name, readBytes(folderPath(u"Daily/"_s + name)));
        return files;
    }();
    const qint64 seventh = KTCalendarDate(noonOf(2026, 1, 7).secondsSinceReferenceDate).dayOfCommonEra();
    // Every case starts with 7 January recorded as missing. Only the cases that file a puzzle for
    // that day may clear the record; in the others it has to survive the batch.
    database->insertMissingPuzzle(MissingPuzzleRecord {u"daily-id"_s, seventh, 404, platform::Date::now()});
    QList<PuzzleData> batch;
    for (const BatchPuzzle &puzzle : row.batch)
        batch.append(dataOf(source, puzzle));
    int announced = 0;
    // Registered after the earlier puzzles were filed, so the saves made for them are not counted.
    const platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        PuzzleArchive::archiveDidChangeNotification, nullptr, [&](const platform::Notification &) { ++announced; });

    const QList<PuzzleArchive::FilingResult> results = m_archive->savePuzzles(batch);

    // This has to stop the test on a mismatch, since the loop uses the same index for the results
    // and the expected names.
    ASSERT_EQ(results.size(), row.batch.size());
    for (qsizetype i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        if (row.answeredNames[i].isEmpty()) {
            EXPECT_FALSE(results[i].url);
            ASSERT_TRUE(results[i].error);
            // The error is held as an exception pointer, so it is rethrown to check its type:
            // unreadable content gives CrosswordPuzzleError, unlike the failed write in the next
            // test.
            EXPECT_THROW(std::rethrow_exception(results[i].error), CrosswordPuzzleError);
            continue;
        }
        ASSERT_TRUE(results[i].url);
        EXPECT_FALSE(results[i].error);
        EXPECT_EQ(results[i].url->toLocalFile(), folderPath(u"Daily/"_s + row.answeredNames[i]));
        const auto filed = CrosswordPuzzle::fromLocalURL(*results[i].url);
        // The hash comes from the file read back from disk, so finding the row shows that file and
        // database agree. For a duplicate, it is the row of the copy filed first.
        const auto stored = database->getPuzzle(filed->contentHash());
        ASSERT_TRUE(stored) << "recorded";
        EXPECT_EQ(stored->localFileName, results[i].url->fileName());
        EXPECT_EQ(stored->sourceID, u"daily-id"_s);
    }
    // The folder holds what it held, untouched, and the batch's files, each indexed, the index on disk too.
    QMap<QString, QString> titles;
    // Hidden files are listed too, so a leftover temporary with a leading dot would be noticed.
    // JSON files are skipped because the folder also holds Metadata.json.
    for (const QString &name : QDir(folderPath(u"Daily"_s)).entryList({u"*"_s}, QDir::Files | QDir::Hidden)) {
        if (name.endsWith(u".json"_s))
            continue;
        titles.insert(name, CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(folderPath(u"Daily/"_s + name)))->title());
    }
    EXPECT_EQ(titles, row.folder) << "no other file, no temporary left";
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(readBytes(folderPath(u"Daily/"_s + it.key())), it.value()) << it.key().toStdString();
    QStringList indexed;
    for (const PuzzleInfo &info : m_archive->puzzleInfos(source))
        indexed.append(info.localFileName);
    // Compared as sets, since the index need not list its puzzles in file name order.
    EXPECT_EQ(QSet<QString>(indexed.cbegin(), indexed.cend()), QSet<QString>(row.folder.keyBegin(), row.folder.keyEnd()));
    // The index may still be waiting to be written, so it is flushed before Metadata.json is read.
    m_archive->flushPendingFileWrites();
    EXPECT_EQ(SourceFolderMetadata::decode(readBytes(folderPath(u"Daily/Metadata.json"_s))).puzzleIndex, *m_archive->cachedIndex(u"daily-id"_s));
    const bool filedTheSeventh = row.folder.contains(u"Daily (1-7-26).vantrel"_s);
    EXPECT_EQ(database->missingPuzzle(u"daily-id"_s, seventh).has_value(), !filedTheSeventh) << "a filed day is no longer missing";
    // Holds for every case, including those with a damaged puzzle or a duplicate in the batch.
    EXPECT_EQ(announced, 1) << "one announcement for the batch";
}

// The middle puzzle of three fails on writing rather than on its content; its neighbours on both
// sides must still be filed and recorded.
TEST_F(LibraryTest, AFailedWriteLeavesOnlyItsPuzzleUnfiled)
{
    const auto source = daily();
    openLibrary({source}, true);
    // Returning no error lets a write go ahead. Matching the end of the path picks out the file of
    // 6 January and leaves the other puzzles and the index alone.
    LibraryFiles::setWriteFailureForTesting([](const QString &path) -> std::optional<platform::Error> {
        if (!path.endsWith(u"(1-6-26).vantrel"_s))
            return std::nullopt;
        return platform::Error::withDescription(platform::POSIXErrorDomain, ENOSPC, u"No space left."_s);
    });

    const auto results
        = m_archive->savePuzzles({PuzzleData(source, nativeBytes(*smallPuzzle(u"Mon"_s, 2026, 1, 5)), CrosswordFormat::vantrel, noonOf(2026, 1, 5)),
            PuzzleData(source, nativeBytes(*smallPuzzle(u"Tue"_s, 2026, 1, 6, u"EFGH"_s)), CrosswordFormat::vantrel, noonOf(2026, 1, 6)),
            PuzzleData(source, nativeBytes(*smallPuzzle(u"Wed"_s, 2026, 1, 7, u"IJKL"_s)), CrosswordFormat::vantrel, noonOf(2026, 1, 7))});

    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results[0].url && results[2].url);
    EXPECT_FALSE(results[1].url);
    EXPECT_THROW(std::rethrow_exception(results[1].error), platform::ErrorException);
    // entryList sorts by name by default, which the order of the expected list relies on.
    EXPECT_EQ(QDir(folderPath(u"Daily"_s)).entryList({u"*.vantrel"_s}, QDir::Files | QDir::Hidden),
        (QStringList {u"Daily (1-5-26).vantrel"_s, u"Daily (1-7-26).vantrel"_s}));
    // The puzzle that could not be written must not leave a row behind either.
    EXPECT_EQ(m_archive->puzzleDatabase()->allPuzzles().size(), 2);
}

// A process filing batch after batch, killed at some moment of a batch: every file it left is whole, and each is
// in the database or named by its folder's index once that is loaded.
TEST_F(LibraryTest, AKilledBatchLeavesWholeFilesThatTheLibraryFinds)
{
    const auto source = daily();
    QProcess filer;
    filer.start(QString::fromUtf8(VANTREL_ARCHIVE_BATCH_FILER), {libraryURL().toLocalFile()});
    ASSERT_TRUE(filer.waitForStarted(10000));
    // The kill comes once at least 120 puzzles are reported filed; the returned count can be
    // higher and is the lower bound for the checks below.
    const qint64 filed = killStepWriterAfter(filer, 120);
    ASSERT_GE(filed, 120) << filer.readAllStandardError().toStdString();

    const QStringList names = QDir(folderPath(u"Daily"_s)).entryList({u"*.vantrel"_s}, QDir::Files);
    // There may be more files than were reported, because the interrupted batch can have written
    // some before the kill.
    ASSERT_GE(names.size(), filed);
    // The library is opened only after the kill and the listing, so the names are those the killed
    // process left.
    openLibrary({source}, true);
    const auto database = m_archive->puzzleDatabase();
    QSet<QString> recorded;
    for (const PuzzleRecord &record : database->allPuzzles())
        recorded.insert(record.localFileName);
    QSet<QString> indexed;
    for (const PuzzleInfo &info : m_archive->puzzleInfos(source))
        indexed.insert(info.localFileName);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_NO_THROW((void)CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(folderPath(u"Daily/"_s + name)))) << "whole";
        EXPECT_TRUE(recorded.contains(name) || indexed.contains(name));
        EXPECT_TRUE(indexed.contains(name)) << "found by the index";
    }
    // The bound is the reported count, not the number of files, as a file of the interrupted batch
    // may have no row.
    EXPECT_GE(recorded.size(), filed) << "every batch reported filed is recorded";
}

} // namespace
