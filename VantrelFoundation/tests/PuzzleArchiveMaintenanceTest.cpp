// The one-time maintenance pass over the source folders and the background indexing.

#include "HeldClaim.h"
#include "PuzzleLibraryTestSupport.h"
#include "TestPrinters.h"

#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>

#include <KTFoundation/Files/KTFileOperations.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <thread>

using namespace PuzzleLibraryTesting;
using namespace Qt::StringLiterals;

namespace
{

class MaintenancePass : public LibraryTest
{
protected:
    void put(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(folderPath(name)).path());
        QFile file(folderPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList files(const QString &folder) const { return QDir(folderPath(folder)).entryList(QDir::Files, QDir::Name); }
    QString titleOf(const QString &name) const { return CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(folderPath(name)))->title(); }
    static QByteArray titled(const QString &title, const QString &answers) { return nativeBytes(*smallPuzzle(title, 2026, 1, 1, answers)); }
};

TEST_F(MaintenancePass, TwoMisnamedFilesSwapNamesThroughATemporary)
{
    put(u"Daily/Daily (1-5-26).vantrel"_s, titled(u"Daily, January 6, 2026"_s, u"AAAA"_s));
    put(u"Daily/Daily (1-6-26).vantrel"_s, titled(u"Daily, January 5, 2026"_s, u"BBBB"_s));

    openLibrary({daily()}, false);

    EXPECT_EQ(titleOf(u"Daily/Daily (1-5-26).vantrel"_s), u"Daily, January 5, 2026"_s);
    EXPECT_EQ(titleOf(u"Daily/Daily (1-6-26).vantrel"_s), u"Daily, January 6, 2026"_s);
    EXPECT_EQ(files(u"Daily"_s).filter(u".vantrel"_s).size(), 2) << files(u"Daily"_s).join(u", "_s).toStdString();
    EXPECT_EQ(SourceFolderMetadata::decode(readBytes(folderPath(u"Daily/Metadata.json"_s))).lastMaintenanceUpdate, 2);
}

TEST_F(MaintenancePass, ASwapWithAThirdFileInTheWayLosesNothing)
{
    put(u"Daily/Daily (1-5-26).vantrel"_s, titled(u"Daily, January 6, 2026"_s, u"AAAA"_s));
    put(u"Daily/Daily (1-6-26).vantrel"_s, titled(u"Daily, January 7, 2026"_s, u"BBBB"_s));
    put(u"Daily/Daily (1-7-26).vantrel"_s, titled(u"Daily, January 7, 2026"_s, u"CCCC"_s));

    openLibrary({daily()}, false);

    const QStringList names = files(u"Daily"_s);
    EXPECT_TRUE(names.filter(u".tmp"_s).isEmpty()) << names.join(u", "_s).toStdString();
    QStringList titles;
    for (const QString &name : names.filter(u".vantrel"_s))
        titles.append(titleOf(u"Daily/"_s + name));
    titles.sort();
    EXPECT_EQ(titles, (QStringList {u"Daily, January 6, 2026"_s, u"Daily, January 7, 2026"_s, u"Daily, January 7, 2026"_s}));
    EXPECT_EQ(titleOf(u"Daily/Daily (1-6-26).vantrel"_s), u"Daily, January 6, 2026"_s);
    EXPECT_EQ(titleOf(u"Daily/Daily (1-7-26).vantrel"_s), u"Daily, January 7, 2026"_s);
}

TEST_F(MaintenancePass, AcrossLiteTwinsAreRetiredIntoTheArchiveFolder)
{
    const auto acrossLite = smallPuzzle(u"Twin"_s, 2026, 1, 8, u"WXYZ"_s);
    QByteArray puzBytes;
    try {
        puzBytes = AcrossLiteEncoder::acrossLiteDataRepresentation(*acrossLite);
    } catch (const std::exception &error) {
        GTEST_SKIP() << "the small puzzle has no Across Lite form: " << error.what();
    }
    put(u"Daily/Daily (1-8-26).puz"_s, puzBytes);
    put(u"Daily/Daily (1-8-26).vantrel"_s, titled(u"Daily, January 8, 2026"_s, u"ABCD"_s));
    auto answered = smallPuzzle(u"Answered"_s, 2026, 1, 9, u"ABCD"_s);
    answered->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 0}, u"A"_s)));
    put(u"Daily/Daily (1-9-26).puz"_s, puzBytes);
    put(u"Daily/Daily (1-9-26).vantrel"_s, nativeBytes(*answered));

    const auto archive = openLibrary({daily()}, false);

    EXPECT_EQ(files(u"Daily"_s).filter(u".puz"_s), QStringList());
    EXPECT_EQ(files(u"Daily/"_s + PuzzleLibraryLayout::archivedAcrossLiteFolderName), (QStringList {u"Daily (1-8-26).puz"_s, u"Daily (1-9-26).puz"_s}));
    // The unanswered twin took the Across Lite puzzle; the answered one kept its own.
    EXPECT_EQ(CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(folderPath(u"Daily/Daily (1-8-26).vantrel"_s)))->contentHash(),
        CrosswordPuzzle::fromAcrossLiteData(puzBytes)->contentHash());
    EXPECT_EQ(titleOf(u"Daily/Daily (1-9-26).vantrel"_s), u"Answered"_s);
    const auto infos = archive->puzzleInfos(daily());
    EXPECT_EQ(infos.size(), 2);
}

TEST_F(MaintenancePass, EarlierUserPuzzleNamesAreRenamed)
{
    auto imported = source(u"Imported Puzzles"_s, PuzzleSource::unsortedPuzzleSourceUniqueID);
    const QString old = u"User Puzzle (Downloaded 05-01-2026 at 09-30-15-0042).vantrel"_s;
    put(u"Imported Puzzles/"_s + old, titled(u"Mine"_s, u"ABCD"_s));

    openLibrary({imported}, false);

    const QStringList names = files(u"Imported Puzzles"_s).filter(u".vantrel"_s);
    ASSERT_EQ(names.size(), 1);
    EXPECT_NE(names[0], old);
    EXPECT_TRUE(names[0].startsWith(PuzzleLibraryLayout::userPuzzleFileNamePrefix));
    EXPECT_TRUE(names[0].contains(u"30-15"_s)) << names[0].toStdString();
}

TEST_F(MaintenancePass, AFolderAtTheLatestVersionIsLeftAlone)
{
    put(u"Daily/Daily (1-5-26).vantrel"_s, titled(u"Daily, January 6, 2026"_s, u"AAAA"_s));
    SourceFolderMetadata metadata;
    metadata.lastMaintenanceUpdate = 2;
    put(u"Daily/Metadata.json"_s, metadata.encode());

    openLibrary({daily()}, true);

    EXPECT_EQ(files(u"Daily"_s).filter(u".vantrel"_s), QStringList {u"Daily (1-5-26).vantrel"_s});
}

// The pass runs in the background after the archive is made, so a puzzle may be filed into a folder before the
// pass reaches it. Its repairs are guesses about names earlier versions wrote; a filed puzzle whose copyright
// year is not the year of its day (an old puzzle filed for today) once lost its name's year to them, and with
// it the day's file.
TEST_F(MaintenancePass, APuzzleFiledBeforeThePassReachesItsFolderKeepsItsName)
{
    struct Case
    {
        const char *label;
        bool legacyFile;
    };
    for (const Case &c : {Case {"a new folder", false}, Case {"a folder an earlier version wrote", true}}) {
        SCOPED_TRACE(c.label);
        QDir(folderPath(u"Daily"_s)).removeRecursively();
        if (c.legacyFile)
            put(u"Daily/Daily (1-5-26).vantrel"_s, titled(u"Daily, January 6, 2026"_s, u"AAAA"_s));
        const auto source = daily();
        // The pass is held back until the puzzle is filed.
        const auto archive = PuzzleArchive::make<PuzzleArchiveTesting::RecordingArchive>(libraryURL(), {source});
        const auto puzzle = smallPuzzle(u"Keep The Change"_s, 2020, 3, 29, u"WXYZ"_s);
        puzzle->setCopyright(u"\u00A9 2020 Tester"_s);
        const auto url = archive->savePuzzle(PuzzleData(source, nativeBytes(*puzzle), CrosswordFormat::vantrel, noonOf(2026, 3, 16)));
        ASSERT_TRUE(url);
        ASSERT_EQ(url->fileName(), u"Daily (3-16-26).vantrel"_s);

        archive->runMaintenancePass();
        settle();

        const KTCalendarDate day(noonOf(2026, 3, 16).secondsSinceReferenceDate);
        ASSERT_EQ(archive->puzzleURL(*source, day), url) << files(u"Daily"_s).join(u", "_s).toStdString();
        const auto filed = CrosswordPuzzle::fromLocalURL(*url);
        EXPECT_EQ(filed->contentHash(), puzzle->contentHash());
        EXPECT_EQ(filed->publicationDate(), puzzle->publicationDate());
        if (c.legacyFile) {
            EXPECT_EQ(titleOf(u"Daily/Daily (1-6-26).vantrel"_s), u"Daily, January 6, 2026"_s) << "the earlier file is still repaired";
        }
        EXPECT_EQ(files(u"Daily"_s).filter(u".vantrel"_s).size(), c.legacyFile ? 2 : 1) << files(u"Daily"_s).join(u", "_s).toStdString();
        EXPECT_EQ(SourceFolderMetadata::decode(readBytes(folderPath(u"Daily/Metadata.json"_s))).lastMaintenanceUpdate, PuzzleArchive::latestMaintenanceVersion);
    }
}

TEST_F(MaintenancePass, BackgroundIndexingFindsFilesAddedByHand)
{
    const auto source = daily();
    const auto archive = openLibrary({source}, false);
    put(u"Daily/Daily (1-5-26).vantrel"_s, titled(u"By hand"_s, u"AAAA"_s));
    int posted = 0;
    const platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        PuzzleArchive::archiveDidChangeNotification, nullptr, [&](const platform::Notification &) { ++posted; });

    archive->runBackgroundIndexingPass();
    settle();

    const auto index = archive->cachedIndex(source->uniqueIdentifier());
    ASSERT_TRUE(index);
    EXPECT_EQ(index->fileNames(), QStringList {u"Daily (1-5-26).vantrel"_s});
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(SourceFolderMetadata::decode(readBytes(folderPath(u"Daily/Metadata.json"_s))).puzzleIndex, *index);
}

// A new archive has no cached index until a pass: its first pass compares with the folder's own "Metadata.json"
// and leaves an unchanged folder's file alone (it used to write every folder's index at every launch).
TEST_F(MaintenancePass, AnUnchangedFolderIsNotWrittenAgainByTheNextLaunch)
{
    const auto source = daily();
    {
        const auto first = openLibrary({source}, false);
        put(u"Daily/Daily (1-5-26).vantrel"_s, titled(u"Filed before"_s, u"AAAA"_s));
        first->runBackgroundIndexingPass();
        settle();
    }
    m_archive.reset();
    settle();
    const QString metadata = folderPath(u"Daily/Metadata.json"_s);
    const QByteArray written = readBytes(metadata);
    ASSERT_FALSE(SourceFolderMetadata::decode(written).puzzleIndex.isEmpty());
    // Back-dated, so a write within the same second still shows.
    const QDateTime longAgo(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
    {
        QFile file(metadata);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }

    const auto next = openLibrary({source}, false); // its creation starts a pass too
    next->runBackgroundIndexingPass();
    settle();
    EXPECT_EQ(QFileInfo(metadata).lastModified().toUTC(), longAgo) << "the unchanged index was written again";
    EXPECT_EQ(readBytes(metadata), written);
    // A change is still written.
    put(u"Daily/Daily (1-6-26).vantrel"_s, titled(u"Added by hand"_s, u"BBBB"_s));
    next->runBackgroundIndexingPass();
    settle();
    EXPECT_EQ(SourceFolderMetadata::decode(readBytes(metadata)).puzzleIndex.size(), 2);
}

TEST_F(MaintenancePass, AnUnchangedFileKeepsItsEntryEvenWhenItNoLongerReads)
{
    const auto source = daily();
    const auto archive = openLibrary({source}, false);
    put(u"Daily/Daily (1-5-26).vantrel"_s, titled(u"Kept"_s, u"AAAA"_s));
    const QString path = folderPath(u"Daily/Daily (1-5-26).vantrel"_s);
    const auto modified = [&] { return ktSimpleAttributesDictionaryAtPath(path)->value(KTFileModificationDateAttribute); };
    // Once through the file system, so setting the date again gives back the same value.
    ktSimpleChangeAttributes({{KTFileModificationDateAttribute, modified()}}, path);
    const QVariant stamp = modified();
    const PuzzleIndex first = archive->rebuildPuzzleIndex(u"Daily"_s, newYork(), std::nullopt);
    ASSERT_EQ(first.size(), 1);

    QFile::resize(path, 3);
    ktSimpleChangeAttributes({{KTFileModificationDateAttribute, stamp}}, path);
    ASSERT_EQ(modified(), stamp);

    EXPECT_EQ(archive->rebuildPuzzleIndex(u"Daily"_s, newYork(), first), first);
    EXPECT_TRUE(archive->rebuildPuzzleIndex(u"Daily"_s, newYork(), std::nullopt).isEmpty());
}

// The end of the program stops the passes (they use what the process takes down after main): a stopped archive's
// pass leaves every folder to the next launch, and one under way ends with the folder it is in.
TEST_F(MaintenancePass, AStoppedArchivesPassesLeaveTheFoldersToTheNextLaunch)
{
    struct Case
    {
        const char *label;
        void (PuzzleArchive::*pass)();
        bool stopped;
    };
    for (const Case &c :
        {Case {"indexing", &PuzzleArchive::runBackgroundIndexingPass, false}, Case {"indexing", &PuzzleArchive::runBackgroundIndexingPass, true},
            Case {"maintenance", &PuzzleArchive::runMaintenancePass, false}, Case {"maintenance", &PuzzleArchive::runMaintenancePass, true}}) {
        SCOPED_TRACE(std::string(c.label) + (c.stopped ? ", stopped" : ""));
        QDir(folderPath(u"Daily"_s)).removeRecursively();
        put(u"Daily/Daily (1-5-26).vantrel"_s, titled(u"By hand"_s, u"AAAA"_s));
        // Passes of its own are not started: only the one run here touches the folder.
        const auto archive = makeArchive({daily()});
        if (c.stopped)
            archive->stopBackgroundWork();
        ((*archive).*c.pass)();
        settle();
        EXPECT_EQ(QFile::exists(folderPath(u"Daily/Metadata.json"_s)), !c.stopped);
    }
}

TEST_F(MaintenancePass, AnIndexingPassStoppedPartWayEndsWithTheFolderItIsIn)
{
    QList<std::shared_ptr<PuzzleSource>> sources;
    for (const QString &name : {u"Alpha"_s, u"Bravo"_s, u"Charlie"_s}) {
        sources.append(source(name, name.toLower() + u"-id"_s));
        put(name + u'/' + name + u" (1-5-26).vantrel"_s, titled(name, u"AAAA"_s));
    }
    const auto archive = makeArchive(sources);
    const auto indexedFolders = [&] {
        int indexed = 0;
        for (const auto &s : std::as_const(sources))
            indexed += QFile::exists(folderPath(s->sourceName() + u"/Metadata.json"_s)) ? 1 : 0;
        return indexed;
    };

    // The pass waits for the library at its first folder, held by another party; the stop comes meanwhile.
    vantrel::test::HeldClaim library(libraryURL(), true);
    std::thread pass([&] { archive->runBackgroundIndexingPass(); });
    vantrel::test::waitForWaitingClaims(1);
    archive->stopBackgroundWork();
    library.release();
    pass.join();
    settle();

    EXPECT_LE(indexedFolders(), 1);
    archive->runBackgroundIndexingPass();
    settle();
    EXPECT_LE(indexedFolders(), 1) << "a pass ran after the stop";
}

} // namespace
