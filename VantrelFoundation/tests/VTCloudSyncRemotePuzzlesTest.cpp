// Remote Puzzle records filed into a real library and its database: where they go, what their rows hold, files
// never replaced (a collision files the puzzle beside), names and sources from outside that are refused, data that
// is no puzzle, a file that cannot be written passed over (noted for the next start), and a row that cannot be stored
// answering failed so the record comes again.

#include "CloudSyncLibraryTestSupport.h"
#include "PuzzleDatabaseTestSupport.h"
#include "PuzzleLibraryTestSupport.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Model/PuzzleDataLimits.h>

#include <Platform/Core/Files/AtomicFile.h>

#include <QDirIterator>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace PuzzleLibraryTesting;
using CloudSyncTesting::SyncLibraryTest;
namespace RemotePuzzleTesting
{

using Outcome = VTCloudSyncCoordinator::RemotePuzzleOutcome;

// Hands records built by hand straight to the coordinator, with no fetch or server between, and
// then looks at three results: the files in the library folder, the Puzzle rows and the activity
// log's count of skipped puzzles.
class RemotePuzzles : public SyncLibraryTest
{
protected:
    void SetUp() override
    {
        SyncLibraryTest::SetUp();
        // The configured source the tests rely on: its identifier is "daily-id", its name and
        // folder are "Daily". The base class has to be set up first, as the archive is used here.
        m_archive->registerSource(daily());
    }

    /** The Puzzle record of `puzzle` as the record store delivers it: every field, the file's bytes sent along. */
    platform::CloudRecord record(const CrosswordPuzzle &puzzle, const QString &sourceID = u"daily-id"_s, const QString &fileName = u"Daily (3-5-26).vantrel"_s,
        std::optional<QByteArray> bytes = std::nullopt)
    {
        // The record is named by the puzzle's content hash, the same key the Puzzle rows are
        // looked up by. Two records of one puzzle therefore always meet in one row, whatever title
        // or file name they carry.
        platform::CloudRecord result(u"Puzzle"_s, platform::CloudRecordID {puzzle.contentHash(), m_coordinator->zoneID()});
        result.setRecordChangeTag(u"1-remote"_s);
        result.setValue(u"sourceID"_s, sourceID);
        result.setValue(u"title"_s, puzzle.title());
        result.setValue(u"author"_s, puzzle.author());
        result.setValue(u"copyright"_s, u"© Elsewhere"_s);
        // A day number many years before 2026, the year of the test puzzles, so a row shows
        // whether its date came from the record or from the puzzle itself.
        result.setValue(u"publishDate"_s, qint64(700000));
        result.setValue(u"percentComplete"_s, 0.5);
        result.setValue(u"isCompleted"_s, false);
        result.setValue(u"localFileName"_s, fileName);
        // Bytes passed in replace only the file's content; the record's name and texts still
        // describe the puzzle. That is how a test sends damaged data under a valid hash.
        result.setValue(u"puzzleData"_s, platform::CloudAsset {QString(), bytes ? *bytes : nativeBytes(puzzle)});
        return result;
    }
    Outcome apply(const platform::CloudRecord &remote) { return m_coordinator->applyRemotePuzzleRecord(remote, db()); }

    /** A column of the puzzle's row as stored ("NULL" for none; empty when there is no row). */
    QString column(const QString &contentHash, const QString &name)
    {
        // A second connection to the database file reads what was really stored there, including
        // columns such as cloudRecordChangeTag and lastSyncDate that the tests do not read through
        // PuzzleRecord.
        PuzzleDatabaseTesting::RawConnection raw(databasePath());
        return raw.value(u"SELECT "_s + name + u" FROM Puzzle WHERE contentHash = '"_s + contentHash + u"'"_s);
    }
    qint64 skippedCount() const { return CloudSyncActivityLog::shared().state().skippedRemotePuzzleCount; }
    /** Every path below the library folder, links and hidden files included. */
    QStringList libraryContents() const
    {
        QStringList paths;
        // QDir::System brings in links whose target does not exist, which the iterator would
        // otherwise leave out. The paths are cut to be relative to the library folder, as in
        // "Daily/Daily (3-5-26).vantrel".
        QDirIterator it(libraryURL().toLocalFile(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next().mid(libraryURL().toLocalFile().size() + 1));
        // QDirIterator promises no order, and the tests compare the whole list.
        paths.sort();
        return paths;
    }
    // An ASSERT returns only from the function it stands in, so a failed write is reported here
    // but the calling test goes on.
    void writeFile(const QString &relativePath, const QByteArray &bytes) { ASSERT_TRUE(writeBytes(folderPath(relativePath), bytes)); }

    // The two puzzles share a date and differ in title and answers, so both could claim the file
    // name "Daily (3-5-26).vantrel" while having content hashes of their own.
    std::shared_ptr<CrosswordPuzzle> m_remote = smallPuzzle(u"Remote"_s, 2026, 3, 5);
    std::shared_ptr<CrosswordPuzzle> m_local = smallPuzzle(u"Local"_s, 2026, 3, 5, u"WXYZ"_s);
};

// ---- Where a puzzle is filed and what its row holds ------------------------------------------------------------

TEST_F(RemotePuzzles, FiledInTheFolderOfItsSourceOrOfItsCanonicalIdentifierWithItsRowMarkedSynced)
{
    struct Case
    {
        const char *name;
        QString sourceID;
        QString folder;
        QString storedSourceID;
    };
    // An alias is resolved before filing: a record that says "Daily" gets a row that says
    // "daily-id". An unknown source keeps its identifier, which also becomes the name of its
    // folder.
    const Case cases[] = {
        {"the source's identifier", u"daily-id"_s, u"Daily"_s, u"daily-id"_s},
        {"an alias of a configured source (its name)", u"Daily"_s, u"Daily"_s, u"daily-id"_s},
        {"a source not configured here", u"elsewhere-id"_s, u"elsewhere-id"_s, u"elsewhere-id"_s},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int k = ++n;
        // Each round needs a puzzle of its own, or it would find the row of the round before. For
        // k = 1, 2, 3 the answers are ABCE, ABCF and ABCG and the dates 1, 2 and 3 March.
        const auto puzzle = smallPuzzle(u"Remote "_s + QString::number(k), 2026, 3, k, u"ABC"_s + QChar(u'D' + k));
        const QString fileName = u"Remote "_s + QString::number(k) + u".vantrel"_s;
        ASSERT_EQ(apply(record(*puzzle, c.sourceID, fileName)), Outcome::applied);
        EXPECT_EQ(readBytes(folderPath(c.folder + u'/' + fileName)), nativeBytes(*puzzle));
        const std::optional<PuzzleRecord> row = db().getPuzzle(puzzle->contentHash());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->sourceID, c.storedSourceID);
        EXPECT_EQ(row->localFileName, fileName);
        EXPECT_EQ(row->title, puzzle->title());
        EXPECT_EQ(row->author, u"Tester"_s);
        EXPECT_EQ(row->copyright, u"© Elsewhere"_s);
        EXPECT_EQ(row->percentComplete, 0.5);
        EXPECT_EQ(row->dateAdded, platform::Date::now());
        EXPECT_EQ(column(puzzle->contentHash(), u"cloudRecordChangeTag"_s), u"1-remote"_s);
        EXPECT_NE(column(puzzle->contentHash(), u"lastSyncDate"_s), u"NULL"_s);
        EXPECT_EQ(m_archive->localFileURL(*row), QUrl::fromLocalFile(folderPath(c.folder + u'/' + fileName))) << "found again by the archive's rule";
    }
    EXPECT_EQ(unsyncedCount(), 0) << "a puzzle from the server is not sent back";
    EXPECT_EQ(skippedCount(), 0);
}

// The record's publishDate counts only when neither the puzzle nor the file name gives a date. A
// text that is missing or of another type is stored empty and a missing percentComplete as 0; none
// of these makes the record unusable.
TEST_F(RemotePuzzles, ThePuzzlesOwnPublicationDateWinsAndMissingTextsAreEmpty)
{
    platform::CloudRecord dated = record(*m_remote);
    ASSERT_EQ(apply(dated), Outcome::applied);
    EXPECT_EQ(db().getPuzzle(m_remote->contentHash())->publishDate, m_remote->publicationDate()->dayOfCommonEra()) << "not the record's 700000";

    // A puzzle without a date, in a file whose name carries none: the record's day.
    const auto undated = smallPuzzle(u"Undated"_s, 2026, 3, 5, u"QRST"_s);
    // The date is taken off before record() reads the puzzle, since the hash and the bytes sent
    // are both made from its state at that moment.
    undated->setPublicationDate(std::nullopt);
    platform::CloudRecord bare = record(*undated, u"daily-id"_s, u"Undated.vantrel"_s);
    bare.removeValue(u"title"_s);
    bare.removeValue(u"author"_s);
    bare.removeValue(u"percentComplete"_s);
    bare.setValue(u"copyright"_s, qint64(5)); // of another type: missing
    ASSERT_EQ(apply(bare), Outcome::applied);
    const std::optional<PuzzleRecord> row = db().getPuzzle(undated->contentHash());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->publishDate, 700000);
    // QString's comparison treats a null string and an empty one as equal, so these checks accept
    // either.
    EXPECT_EQ(row->title, QString());
    EXPECT_EQ(row->author, QString());
    EXPECT_EQ(row->copyright, QString());
    EXPECT_EQ(row->percentComplete, 0.0);
}

// Once the puzzle has its row and its file, another record of it changes neither the title, the
// progress nor the file. Only the sync marks move on, here the change tag from "1-remote" to
// "2-remote".
TEST_F(RemotePuzzles, AppliedTwiceWritesTheFileOnceAndOnlyMarksTheRowSyncedAgain)
{
    ASSERT_EQ(apply(record(*m_remote)), Outcome::applied);
    const QString path = folderPath(u"Daily/Daily (3-5-26).vantrel"_s);
    // Solved a little here meanwhile: the file and the row moved on.
    m_remote->setNotificationsEnabled(false);
    // An answer filled in changes the file's bytes but not the content hash, so the row is still
    // found by m_remote's hash below.
    m_remote->programmaticSetUserAnswer(u"A"_s, GridPosition {0, 0});
    const QByteArray solved = nativeBytes(*m_remote);
    writeFile(u"Daily/Daily (3-5-26).vantrel"_s, solved);
    // 0.75 differs from the 0.5 that the record carries, so progress overwritten by the record
    // would show in the comparison of the rows.
    db().updatePuzzleCompletion(m_remote->contentHash(), 0.75, false);
    const PuzzleRecord before = *db().getPuzzle(m_remote->contentHash());

    platform::CloudRecord again = record(*m_remote);
    again.setRecordChangeTag(u"2-remote"_s);
    again.setValue(u"title"_s, u"Renamed elsewhere"_s);
    // Time moves on a minute so that a dateAdded written anew would differ from the one in the row
    // saved before.
    m_clock->advance(60);
    EXPECT_EQ(apply(again), Outcome::applied);
    EXPECT_EQ(readBytes(path), solved);
    EXPECT_EQ(*db().getPuzzle(m_remote->contentHash()), before);
    EXPECT_EQ(column(m_remote->contentHash(), u"cloudRecordChangeTag"_s), u"2-remote"_s);
    EXPECT_EQ(libraryContents(), (QStringList {u"Daily"_s, u"Daily/Daily (3-5-26).vantrel"_s}));
}

// ---- A file already at the name ------------------------------------------------------------------------------------

TEST_F(RemotePuzzles, AFileAtTheNameIsNeverReplacedAndAnotherPuzzleThereSendsTheRemoteOneBeside)
{
    // The name in the record is a wish: it is used if it is free or already holds this puzzle.
    // Otherwise a number goes before the extension, giving "Daily (3-5-26) 2.vantrel", and the row
    // names the file really used.
    const QString name = u"Daily/Daily (3-5-26).vantrel"_s;
    const QString beside = u"Daily (3-5-26) 2.vantrel"_s;
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        QString filedAs;
    };
    const Case cases[] = {
        {"another puzzle", [&] { writeFile(name, nativeBytes(*m_local)); }, beside},
        {"a file that is no puzzle", [&] { writeFile(name, "not a puzzle"); }, beside},
        {"a folder", [&] { QDir().mkpath(folderPath(name)); }, beside},
        {"a link leading out of the library",
            [&] {
                // The folder has to exist before a link can be made in it. The link's target does
                // not exist, so a write that went through the link would create outside.vantrel,
                // which is checked for after the application.
                QDir().mkpath(folderPath(u"Daily"_s));
                QFile::link(m_dir.filePath(u"outside.vantrel"_s), folderPath(name));
            },
            beside},
        {"this very puzzle, solved a little",
            [&] {
                // The answer goes into a copy decoded from the bytes, so m_remote stays unsolved.
                // The record then sends an unsolved file, and the progress on disk must survive
                // it.
                const auto solved = CrosswordPuzzleDocument::fromVantrelJSONData(nativeBytes(*m_remote));
                solved->programmaticSetUserAnswer(u"A"_s, GridPosition {0, 0});
                writeFile(name, nativeBytes(*solved));
            },
            u"Daily (3-5-26).vantrel"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both the files and the row have to go between the cases. A row left from the case before
        // would point to the file filed then, and the name in the record would not be tried
        // afresh.
        QDir(libraryURL().toLocalFile()).removeRecursively();
        db().deletePuzzle(m_remote->contentHash());
        c.prepare();
        const QFileInfo before(folderPath(name));
        // A folder and a link without a target are not regular files and have no bytes to compare;
        // for them the test checks that they are still a folder or a link.
        const QByteArray existingBytes = before.isFile() ? readBytes(folderPath(name)) : QByteArray();

        ASSERT_EQ(apply(record(*m_remote)), Outcome::applied);
        EXPECT_EQ(QFileInfo(folderPath(name)).isSymLink(), before.isSymLink());
        EXPECT_EQ(QFileInfo(folderPath(name)).isDir(), before.isDir());
        if (before.isFile()) {
            EXPECT_EQ(readBytes(folderPath(name)), existingBytes) << "the file at the name stays as it was";
        }
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"outside.vantrel"_s))) << "a link is never followed";
        const std::optional<PuzzleRecord> row = db().getPuzzle(m_remote->contentHash());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->localFileName, c.filedAs);
        const std::optional<QUrl> found = m_archive->localFileURL(*row);
        ASSERT_TRUE(found);
        EXPECT_EQ(CrosswordPuzzle::fromLocalURL(*found)->contentHash(), m_remote->contentHash());

        // Once more: the puzzle's own file is found by its row, and no third file appears.
        const QStringList filed = libraryContents();
        EXPECT_EQ(apply(record(*m_remote)), Outcome::applied);
        EXPECT_EQ(libraryContents(), filed);
        EXPECT_EQ(db().getPuzzle(m_remote->contentHash())->localFileName, c.filedAs);
    }
    EXPECT_EQ(db().getPuzzle(m_local->contentHash()), std::nullopt) << "the other puzzle's file got no row from the record";
}

// ---- Names and sources from outside ----------------------------------------------------------------------------

const QString dailyID = u"daily-id"_s;
const QString usualName = u"Daily (3-5-26).vantrel"_s;

// A field without a value is removed from the record, while an empty text is sent as an empty
// text; both must be refused. The table spoils one field at a time and leaves the other usable, so
// a refusal can be put down to the field named.
struct HostileCase
{
    const char *name;
    std::optional<QString> sourceID;
    std::optional<QString> fileName;
};

class RemotePuzzleDestinations : public RemotePuzzles, public ::testing::WithParamInterface<HostileCase>
{
};

// A bad name or source is counted in the activity log, unlike unreadable puzzle data, which is
// skipped without being counted. Nothing is repaired or renamed: no file appears and no row is
// stored.
TEST_P(RemotePuzzleDestinations, ANameOrSourceThatCannotNameAPlaceInTheLibraryIsSkippedAndCounted)
{
    const HostileCase &c = GetParam();
    // Gives the record that names Metadata.json a file it could overwrite. It is written before
    // the contents are listed, so it belongs to the expected state.
    writeFile(u"Daily/Metadata.json"_s, "{}");
    const QStringList before = libraryContents();
    platform::CloudRecord remote = record(*m_remote);
    if (c.sourceID)
        remote.setValue(u"sourceID"_s, *c.sourceID);
    else
        remote.removeValue(u"sourceID"_s);
    if (c.fileName)
        remote.setValue(u"localFileName"_s, *c.fileName);
    else
        remote.removeValue(u"localFileName"_s);

    EXPECT_EQ(apply(remote), Outcome::skipped);
    EXPECT_EQ(skippedCount(), 1);
    EXPECT_EQ(libraryContents(), before);
    EXPECT_EQ(readBytes(folderPath(u"Daily/Metadata.json"_s)), "{}");
    // Two steps up from the Daily folder lead out of the library, where libraryContents() does not
    // look, so this needs a check of its own.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"evil.vantrel"_s)));
    EXPECT_EQ(db().getPuzzle(m_remote->contentHash()), std::nullopt);
}

// Lengths count in UTF-8 bytes, not characters: 127 é and ".puz" are 131 characters but 258 bytes.
// 245 x and ".puz" make 249 bytes, under 255, yet are refused too, because the temporary the file
// is written through needs a longer name.
INSTANTIATE_TEST_SUITE_P(HostileNames, RemotePuzzleDestinations,
    ::testing::Values(HostileCase {"NoFileName", dailyID, std::nullopt}, HostileCase {"EmptyFileName", dailyID, u""_s}, HostileCase {"Dot", dailyID, u"."_s},
        HostileCase {"DotDot", dailyID, u".."_s}, HostileCase {"Slash", dailyID, u"sub/x.vantrel"_s},
        HostileCase {"Climbing", dailyID, u"../../evil.vantrel"_s}, HostileCase {"FolderMetadata", dailyID, u"Metadata.json"_s},
        HostileCase {"MissingPuzzleRecords", dailyID, u"MissingPuzzles.json"_s}, HostileCase {"EarlierIndex", dailyID, u"Puzzles.json"_s},
        HostileCase {"NotAPuzzleExtension", dailyID, u"notes.txt"_s}, HostileCase {"NoExtension", dailyID, u"Daily"_s},
        HostileCase {"Nul", dailyID, u"x"_s + QChar(0) + u".vantrel"_s}, HostileCase {"Newline", dailyID, u"x\ny.vantrel"_s},
        HostileCase {"Delete", dailyID, u"x\x7fy.vantrel"_s}, HostileCase {"C1Control", dailyID, u"x\u0085y.vantrel"_s},
        HostileCase {"Over255Bytes", dailyID, QString(127, u'é') + u".puz"_s}, HostileCase {"TooLongForItsTemporary", dailyID, QString(245, u'x') + u".puz"_s},
        HostileCase {"NoSource", std::nullopt, usualName}, HostileCase {"EmptySource", u""_s, usualName}, HostileCase {"SourceDotDot", u".."_s, usualName},
        HostileCase {"SourceDot", u"."_s, usualName}, HostileCase {"SourceClimbing", u"../.."_s, usualName},
        HostileCase {"SourceWithSlash", u"a/b"_s, usualName}, HostileCase {"SourceNul", u"a"_s + QChar(0) + u"b"_s, usualName},
        HostileCase {"SourceTab", u"a\tb"_s, usualName}, HostileCase {"SourceOver255Bytes", QString(256, u'x'), usualName}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Data that is no puzzle --------------------------------------------------------------------------------

TEST_F(RemotePuzzles, ARecordWithoutReadablePuzzleDataIsSkippedUncountedAndWritesNothing)
{
    struct Case
    {
        const char *name;
        QString fileName;
        std::optional<platform::CloudRecordValue> asset;
    };
    // The extension of the file name decides how the bytes are read. The Across Lite bytes refused
    // here under ".vantrel" are applied at the end of the test under "Daily.puz". The last case is
    // one byte longer than MaximumDataSize.
    const Case cases[] = {
        {"no asset", usualName, std::nullopt},
        {"an asset without bytes or file", usualName, platform::CloudAsset {}},
        {"a field of another type", usualName, QString::fromLatin1(nativeBytes(*m_remote))},
        {"empty bytes", usualName, platform::CloudAsset {QString(), QByteArray()}},
        {"an error page", usualName, platform::CloudAsset {QString(), "<html>503 Service Unavailable</html>"}},
        {"Across Lite bytes under a native name", usualName, platform::CloudAsset {QString(), AcrossLiteEncoder::acrossLiteDataRepresentation(*m_remote)}},
        {"bytes past the readers' bound", usualName, platform::CloudAsset {QString(), QByteArray(PuzzleDataLimits::MaximumDataSize + 1, '{')}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::CloudRecord remote = record(*m_remote, u"daily-id"_s, c.fileName);
        if (c.asset)
            remote.setValue(u"puzzleData"_s, *c.asset);
        else
            remote.removeValue(u"puzzleData"_s);
        EXPECT_EQ(apply(remote), Outcome::skipped);
        // Not even the Daily folder is made, so the data has to be read as a puzzle before
        // anything is created on disk.
        EXPECT_EQ(libraryContents(), QStringList());
        EXPECT_EQ(db().getPuzzle(m_remote->contentHash()), std::nullopt);
    }
    // Checked once after all seven cases, which share one activity log; a single one counted would
    // show here.
    EXPECT_EQ(skippedCount(), 0);

    // Across Lite bytes under an Across Lite name are a puzzle.
    EXPECT_EQ(apply(record(*m_remote, u"daily-id"_s, u"Daily.puz"_s, AcrossLiteEncoder::acrossLiteDataRepresentation(*m_remote))), Outcome::applied);
}

// ---- Failures: a file passed over, a row that comes again ----------------------------------------------------------

TEST_F(RemotePuzzles, AFailedWriteIsPassedOverAFailedInsertAnswersFailedAndTheNextApplicationCompletesIt)
{
    const QString path = folderPath(u"Daily/Daily (3-5-26).vantrel"_s);
    // Answers an error for any path, so library writes fail as on a full disk. The hook is shared
    // by the whole program and stays until it is replaced by an empty one.
    LibraryFiles::setWriteFailureForTesting([](const QString &) -> std::optional<platform::Error> {
        return platform::Error::withDescription(platform::POSIXErrorDomain, ENOSPC, u"No space left on device"_s);
    });
    EXPECT_EQ(apply(record(*m_remote)), Outcome::notWritten);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(db().getPuzzle(m_remote->contentHash()), std::nullopt) << "no row without its file";
    const QList<CloudSyncActivityLog::PuzzleNote> notes = CloudSyncActivityLog::shared().state().remotePuzzlesNotWritten;
    ASSERT_EQ(notes.size(), 1) << "noted, to be fetched again at the next start";
    EXPECT_EQ(notes.at(0).reason, u"No space left on device"_s);
    // Besides the activity log, the database keeps the hash, as text in an entry stored the way
    // change tokens are but under a key of its own.
    EXPECT_TRUE(db().loadServerChangeToken(VTCloudSyncCoordinator::remotePuzzlesNotWrittenKey)->contains(m_remote->contentHash().toUtf8()));
    LibraryFiles::setWriteFailureForTesting({});

    {
        PuzzleDatabaseTesting::RawConnection raw(databasePath());
        // Makes SQLite refuse new Puzzle rows while files can still be written, which separates
        // the second kind of failure from the first. The block ends the extra connection before
        // the coordinator uses the database.
        raw.exec(u"CREATE TRIGGER refuse BEFORE INSERT ON Puzzle BEGIN SELECT RAISE(FAIL, 'disk I/O error'); END"_s);
    }
    // The answer tells the two failures apart: notWritten lets the sync go on past the record,
    // failed asks for the record again. The file is written before the row, so it is already there
    // when the insert fails.
    EXPECT_EQ(apply(record(*m_remote)), Outcome::failed);
    EXPECT_EQ(readBytes(path), nativeBytes(*m_remote)) << "written whole, through a temporary";
    EXPECT_EQ(db().getPuzzle(m_remote->contentHash()), std::nullopt);
    {
        PuzzleDatabaseTesting::RawConnection raw(databasePath());
        raw.exec(u"DROP TRIGGER refuse"_s);
    }

    // The file from the failed attempt has no row yet. It is recognised as this puzzle by its
    // content, so it keeps its name and gets its row, with no " 2" file beside it.
    EXPECT_EQ(apply(record(*m_remote)), Outcome::applied);
    EXPECT_EQ(db().getPuzzle(m_remote->contentHash())->localFileName, u"Daily (3-5-26).vantrel"_s);
    EXPECT_EQ(libraryContents(), (QStringList {u"Daily"_s, u"Daily/Daily (3-5-26).vantrel"_s})) << "no temporary left behind, no second file";
    EXPECT_EQ(skippedCount(), 0);
    EXPECT_TRUE(CloudSyncActivityLog::shared().state().remotePuzzlesNotWritten.isEmpty()) << "the note goes once it is written";
}

// ---- A page of records filed together --------------------------------------------------------------------------

/** A record of a page: a small puzzle of March 2026 (or bytes that are no puzzle) under a file name. */
struct PagePuzzle
{
    QString title;
    QString answers;
    QString fileName;
    // Sends an HTML page instead of the puzzle's bytes; title and answers still give the record
    // its hash.
    bool damaged = false;
};

struct PageCase
{
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores only.
    std::string name;
    /** Files in the Daily folder before the page arrives: name and the puzzle each holds. */
    QList<PagePuzzle> onDisk;
    QList<PagePuzzle> page;
    /** Writing a file of this name fails. */
    QString failingName;
    // One for each record of the page, in the page's order; rowFiles is matched by the same index.
    QList<Outcome> outcomes;
    /** For each record of the page, the file its row names; empty for none. */
    QStringList rowFiles;
    /** Every file of the Daily folder afterwards, with the title of the puzzle it holds. */
    QMap<QString, QString> folder;
};

// GoogleTest finds this by the argument's namespace and uses it when it describes a failed case.
// Without it the case would be printed as raw bytes.
void PrintTo(const PageCase &row, std::ostream *os)
{
    *os << row.name;
}

// These names stand above pageCases because its initialiser copies them, and the globals of one
// file are initialised from top to bottom.
const QString day5 = u"Daily (3-5-26).vantrel"_s;
const QString day5Beside = u"Daily (3-5-26) 2.vantrel"_s;
const QString day6 = u"Daily (3-6-26).vantrel"_s;
const QString day7 = u"Daily (3-7-26).vantrel"_s;

// Records of one page must take account of each other. When Mon and Other both name day5, Mon gets
// the name and Other goes to day5Beside; when Mon comes twice, both are applied but there is one
// file. A damaged or unwritable record in the middle leaves its neighbours as they would be
// without it.
const QList<PageCase> pageCases {
    {"NewPuzzles", {}, {{u"Mon"_s, u"ABCD"_s, day5}, {u"Tue"_s, u"EFGH"_s, day6}, {u"Wed"_s, u"IJKL"_s, day7}}, {},
        {Outcome::applied, Outcome::applied, Outcome::applied}, {day5, day6, day7}, {{day5, u"Mon"_s}, {day6, u"Tue"_s}, {day7, u"Wed"_s}}},
    {"TwoPuzzlesNamingOneFile", {}, {{u"Mon"_s, u"ABCD"_s, day5}, {u"Other"_s, u"EFGH"_s, day5}}, {}, {Outcome::applied, Outcome::applied}, {day5, day5Beside},
        {{day5, u"Mon"_s}, {day5Beside, u"Other"_s}}},
    {"OnePuzzleTwice", {}, {{u"Mon"_s, u"ABCD"_s, day5}, {u"Mon"_s, u"ABCD"_s, day5}}, {}, {Outcome::applied, Outcome::applied}, {day5, day5},
        {{day5, u"Mon"_s}}},
    {"ANameTakenByAnotherPuzzleAndOneByThisPuzzle", {{u"Local"_s, u"WXYZ"_s, day5}, {u"Tue"_s, u"EFGH"_s, day6}},
        {{u"Mon"_s, u"ABCD"_s, day5}, {u"Tue"_s, u"EFGH"_s, day6}}, {}, {Outcome::applied, Outcome::applied}, {day5Beside, day6},
        {{day5, u"Local"_s}, {day5Beside, u"Mon"_s}, {day6, u"Tue"_s}}},
    {"NoPuzzleInTheMiddle", {}, {{u"Mon"_s, u"ABCD"_s, day5}, {u"Bad"_s, u"ABCD"_s, day6, true}, {u"Wed"_s, u"IJKL"_s, day7}}, {},
        {Outcome::applied, Outcome::skipped, Outcome::applied}, {day5, QString(), day7}, {{day5, u"Mon"_s}, {day7, u"Wed"_s}}},
    {"AFailedWriteInTheMiddle", {}, {{u"Mon"_s, u"ABCD"_s, day5}, {u"Tue"_s, u"EFGH"_s, day6}, {u"Wed"_s, u"IJKL"_s, day7}}, day6,
        {Outcome::applied, Outcome::notWritten, Outcome::applied}, {day5, QString(), day7}, {{day5, u"Mon"_s}, {day7, u"Wed"_s}}},
};

class RemotePuzzlePages : public RemotePuzzles, public ::testing::WithParamInterface<PageCase>
{
};

TEST_P(RemotePuzzlePages, EachRecordIsFiledAsFilingItAloneWould)
{
    const PageCase &row = GetParam();
    // All the puzzles are dated 5 March, whatever day their file name carries; title and answers
    // are what tells them apart.
    const auto puzzleOf = [](const PagePuzzle &entry) { return smallPuzzle(entry.title, 2026, 3, 5, entry.answers); };
    // These files are put on disk without a row, so whether a name is taken by this puzzle or by
    // another can only be learned from the file's content.
    for (const PagePuzzle &entry : row.onDisk)
        writeFile(u"Daily/"_s + entry.fileName, nativeBytes(*puzzleOf(entry)));
    QList<platform::CloudRecord> page;
    for (const PagePuzzle &entry : row.page)
        page.append(record(*puzzleOf(entry), u"daily-id"_s, entry.fileName, entry.damaged ? std::optional<QByteArray>("<html>Gone</html>") : std::nullopt));
    if (!row.failingName.isEmpty()) {
        // Fails only the write whose path ends in a slash and the failing name. The slash keeps a
        // longer name with the same ending from matching. The name is copied into the hook, which
        // outlives this statement.
        LibraryFiles::setWriteFailureForTesting([name = row.failingName](const QString &path) -> std::optional<platform::Error> {
            if (!path.endsWith(u'/' + name))
                return std::nullopt;
            return platform::Error::withDescription(platform::POSIXErrorDomain, ENOSPC, u"No space left on device"_s);
        });
    }

    const QList<Outcome> outcomes = m_coordinator->applyRemotePuzzleRecords(page, db());
    // Taken off before the checks, as it would otherwise also fail the writes of the tests that
    // follow.
    LibraryFiles::setWriteFailureForTesting({});

    EXPECT_EQ(outcomes, row.outcomes);
    for (qsizetype i = 0; i < row.page.size(); ++i) {
        SCOPED_TRACE(i);
        const std::optional<PuzzleRecord> stored = row.page[i].damaged ? std::nullopt : db().getPuzzle(puzzleOf(row.page[i])->contentHash());
        // A record without a row gives an empty string, which is how rowFiles writes "none".
        EXPECT_EQ(stored ? stored->localFileName : QString(), row.rowFiles[i]);
    }
    // Hidden files are listed too, so a temporary left behind would appear as an extra entry. Each
    // file is opened as a puzzle to get its title, which a half-written one could not give. The
    // map sorts by name, so the order of the listing does not matter.
    QMap<QString, QString> folder;
    for (const QString &name : QDir(folderPath(u"Daily"_s)).entryList(QDir::Files | QDir::Hidden))
        folder.insert(name, CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(folderPath(u"Daily/"_s + name)))->title());
    EXPECT_EQ(folder, row.folder) << "whole puzzles only, no temporary left";
}

INSTANTIATE_TEST_SUITE_P(Pages, RemotePuzzlePages, ::testing::ValuesIn(pageCases), [](const auto &info) { return info.param.name; });

} // namespace RemotePuzzleTesting
