// The library layout: file names, the search for a source's puzzle file, hostile source names and the
// folder cache files.

#include "PuzzleArchiveTestSupport.h"
#include "TestPrinters.h"

#include <VantrelFoundation/Archive/PuzzleArchiveError.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>

#include <KTFoundation/Errors/KTDecodingError.h>
#include <KTFoundation/Files/KTFileOperations.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/Clock.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace PuzzleArchiveTesting;
using namespace Qt::StringLiterals;

namespace
{

// The user's time locale, as LC_TIME sets it (LC_ALL and LANG, which would win or stand in, are cleared).
class ScopedLocale
{
public:
    // Saves the three variables before changing one of them, then leaves LC_TIME as the single
    // source of the locale: "de_DE" becomes LC_TIME=de_DE.UTF-8. The environment belongs to the
    // whole process, so the object has to live as long as the calls that depend on it.
    explicit ScopedLocale(const char *name)
    {
        for (const char *variable : {"LC_ALL", "LC_TIME", "LANG"})
            m_previous.append({variable, qgetenv(variable), qEnvironmentVariableIsSet(variable)});
        qunsetenv("LC_ALL");
        qunsetenv("LANG");
        qputenv("LC_TIME", QByteArray(name) + ".UTF-8");
    }
    // Puts back the saved state, which also undoes changes a test makes to these variables inside
    // the scope, such as setting LC_ALL.
    ~ScopedLocale()
    {
        for (const auto &[variable, value, wasSet] : m_previous) {
            // qgetenv gives an empty array both for an unset variable and for one set to nothing.
            // The flag tells them apart, so a variable that was unset is removed again and not
            // left behind as empty.
            if (wasSet)
                qputenv(variable, value);
            else
                qunsetenv(variable);
        }
    }

private:
    struct Saved
    {
        const char *variable;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> m_previous;
};

// An instant built from UTC calendar parts. The default of noon falls on the same calendar day in
// the zones used here: 12:00 UTC is 07:00 in New York in winter and 21:00 in Tokyo.
platform::Date utc(int year, int month, int day, int hour = 12)
{
    platform::Calendar calendar;
    calendar.setTimeZone(platform::TimeZone::utc());
    platform::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    components.hour = hour;
    // The result is dereferenced unchecked, so callers must pass parts that form a real date.
    return *calendar.dateFromComponents(components);
}

// A daily source with a fixed identifier. The default name doubles as the folder name that the
// fixtures below write into, and the identifier is part of the user defaults key the search tests
// clear, so changing either affects them.
std::shared_ptr<PuzzleSource> grid(const QString &zone = u"America/New_York"_s, const QString &name = u"Morning Grid"_s)
{
    auto source = PuzzleSource::puzzleSourceWithName(name, u"https://example.com"_s, PuzzleSource::EveryDay);
    source->setUniqueIdentifier(u"GRID-1"_s);
    source->setPublicationTimeZone(platform::TimeZone::fromIdentifier(zone));
    return source;
}

// Creates the parent folders first, so a test can write into a source folder that does not exist
// yet. The file is closed when the helper returns, so its bytes are there for the archive to read.
// A failed ASSERT_TRUE ends this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a comparison with non-empty bytes fails for a
// missing file as well.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Enough of an Across Lite file for the quick test: the magic text at offset 2 of at least 63 bytes.
QByteArray acrossLiteBytes()
{
    // Two bytes, eleven of magic text and 64 of padding make 77, which clears the minimum of 63.
    QByteArray bytes(2, '\0');
    bytes += "ACROSS&DOWN";
    bytes += QByteArray(64, '\0');
    return bytes;
}

struct NameCase
{
    // Becomes the test's suffix, so it must be unique within the suite and consist of letters,
    // digits or underscores.
    const char *name;
    const char *zone;
    // An instant, not a day: the zone decides which calendar day ends up in the file name.
    platform::Date date;
    CrosswordFormat format;
    const char *pattern;
    const char *expected;
};

class PuzzleFileNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(PuzzleFileNames, DateInTheSourcesZone)
{
    const NameCase &c = GetParam();
    // Pins the locale, so the expected names do not depend on the machine running the test.
    ScopedLocale locale("en_US");
    EXPECT_EQ(
        PuzzleLibraryLayout::puzzleFileName(*grid(QString::fromUtf8(c.zone)), c.date, c.format, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected));
}

// The slashes a pattern produces come out as hyphens, as they could not stand in a file name:
// "M/d/yy" on 5 January 2026 gives 1-5-26. The dots of "dd.MM.yy" are kept. The extension follows
// the format, with .txt for an unknown one.
INSTANTIATE_TEST_SUITE_P(Names, PuzzleFileNames,
    ::testing::Values(
        // 02:00 UTC on the 6th is still the 5th five hours west of UTC.
        NameCase {"WestOfUTC", "America/New_York", utc(2026, 1, 6, 2), CrosswordFormat::vantrel, "M/d/yy", "Morning Grid (1-5-26).vantrel"},
        NameCase {"EastOfUTC", "Asia/Tokyo", utc(2026, 1, 6, 2), CrosswordFormat::vantrel, "M/d/yy", "Morning Grid (1-6-26).vantrel"},
        NameCase {"AcrossLite", "America/New_York", utc(2026, 12, 25), CrosswordFormat::acrossLite, "M/d/yy", "Morning Grid (12-25-26).puz"},
        NameCase {"NYTJSON", "America/New_York", utc(2026, 12, 25), CrosswordFormat::nytJSON, "M/d/yy", "Morning Grid (12-25-26).nytjson"},
        NameCase {"UclickXML", "America/New_York", utc(2026, 12, 25), CrosswordFormat::uclickXML, "M/d/yy", "Morning Grid (12-25-26).uclickxml"},
        NameCase {"Unknown", "America/New_York", utc(2026, 12, 25), CrosswordFormat::unknown, "M/d/yy", "Morning Grid (12-25-26).txt"},
        NameCase {"LocalPattern", "America/New_York", utc(2026, 1, 6, 2), CrosswordFormat::vantrel, "dd.MM.yy", "Morning Grid (05.01.26).vantrel"}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

// With the unsorted identifier the name is built from "User Puzzle" and the time of filing, and
// the source's own name does not appear. 02:00 UTC on the 6th is 9:00:00 PM on the 5th in New
// York.
TEST(PuzzleLibraryLayout, UserPuzzlesAreNamedByTheMomentOfFiling)
{
    ScopedLocale locale("en_US");
    auto user = grid();
    user->setUniqueIdentifier(PuzzleSource::unsortedPuzzleSourceUniqueID);
    const QString name = PuzzleLibraryLayout::puzzleFileName(*user, utc(2026, 1, 6, 2), CrosswordFormat::vantrel, u"M/d/yy"_s);
    // Start and end are checked separately, which leaves the character before PM open: locale data
    // may put an ordinary or a narrow no-break space there.
    EXPECT_TRUE(name.startsWith(u"User Puzzle (Downloaded 1-5-26, 9-00-00"_s)) << name.toStdString();
    EXPECT_TRUE(name.endsWith(u"PM).vantrel"_s)) << name.toStdString();
    EXPECT_FALSE(name.contains(u'/') || name.contains(u':'));
    // Two filed within one second share the name.
    EXPECT_EQ(PuzzleLibraryLayout::puzzleFileName(*user, utc(2026, 1, 6, 2).addingSeconds(0.4), CrosswordFormat::vantrel, u"M/d/yy"_s), name);
}

TEST(PuzzleLibraryLayout, TimeLocaleComesFromTheEnvironment)
{
    {
        ScopedLocale locale("de_DE");
        EXPECT_EQ(PuzzleLibraryLayout::userTimeLocale(), u"de_DE"_s);
        // LC_ALL takes precedence over the LC_TIME still set to de_DE. Both the encoding after the
        // dot and the modifier after the @ are cut off, leaving fr_FR.
        qputenv("LC_ALL", "fr_FR.UTF-8@euro");
        EXPECT_EQ(PuzzleLibraryLayout::userTimeLocale(), u"fr_FR"_s);
        // The C locale names no language or region, so the answer is an empty string and not "C".
        qputenv("LC_ALL", "C.UTF-8");
        EXPECT_EQ(PuzzleLibraryLayout::userTimeLocale(), QString());
    }
    // Needs XDG_DATA_HOME in the test environment, since the expected path is built from it:
    // /tmp/data would give /tmp/data/Vantrel/Puzzles.
    EXPECT_EQ(PuzzleLibraryLayout::defaultLibraryFolder(), QUrl::fromLocalFile(qEnvironmentVariable("XDG_DATA_HOME") + u"/Vantrel/Puzzles"_s));
}

TEST(PuzzleLibraryLayout, LocalShortDatePattern)
{
    {
        ScopedLocale locale("en_US");
        // The American locale answers with no pattern at all, while the German one below gives its
        // own. Callers have to handle the empty answer.
        EXPECT_EQ(PuzzleLibraryLayout::localShortDateFormat(), std::nullopt);
    }
    ScopedLocale locale("de_DE");
    EXPECT_EQ(PuzzleLibraryLayout::localShortDateFormat(), u"dd.MM.yy"_s);
}

// Searches a temporary library for the file of one source and date. The recorded first standard
// date lives in the process-wide user defaults, so it is removed before and after each test; a
// leftover would change which file names the next search accepts.
class PuzzleFileSearch : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        m_archive = makeArchive({m_source});
        platform::UserDefaults::standard().removeObject(firstDateKey());
    }
    void TearDown() override
    {
        platform::UserDefaults::standard().removeObject(firstDateKey());
        ArchiveTest::TearDown();
    }
    QString firstDateKey() const { return PuzzleLibraryLayout::firstStandardFilenameDateKeyPrefix + m_source->uniqueIdentifier(); }
    QString inFolder(const QString &name) const { return libraryURL().toLocalFile() + u"/Morning Grid/"_s + name; }
    // Runs the search inside exclusive access, which is where the library's URL is handed out. The
    // answer is reduced to the file name, so cases need not know the temporary folder. It stays
    // empty when the search finds nothing.
    std::optional<QString> find(platform::Date date)
    {
        std::optional<QUrl> found;
        m_archive->performWithExclusiveAccess(
            PuzzleArchive::exclusiveAccessTimeout, [&](const QUrl &library, const QUrl &) { found = m_archive->findPuzzleFile(*m_source, date, library); });
        if (!found)
            return std::nullopt;
        return found->fileName();
    }

    // Initialised when the fixture is constructed, so it already exists when SetUp hands it to
    // makeArchive.
    std::shared_ptr<PuzzleSource> m_source = grid();
    std::shared_ptr<RecordingArchive> m_archive;
};

struct SearchCase
{
    const char *name;
    // No value means the file is not created, while an empty array means it is created with zero
    // bytes. The search is expected to treat an empty native file like a missing one.
    std::optional<QByteArray> native;
    std::optional<QByteArray> acrossLite;
    std::optional<QString> found;
};

class PuzzleFileSearchOrder : public PuzzleFileSearch, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(PuzzleFileSearchOrder, NativeThenAcrossLite)
{
    // Under en_US both files carry the name of the standard pattern, so the order of the two
    // formats is the one thing tested.
    ScopedLocale locale("en_US");
    const SearchCase &c = GetParam();
    if (c.native)
        writeFile(inFolder(u"Morning Grid (1-5-26).vantrel"_s), *c.native);
    if (c.acrossLite)
        writeFile(inFolder(u"Morning Grid (1-5-26).puz"_s), *c.acrossLite);
    EXPECT_EQ(find(utc(2026, 1, 5)), c.found);
}

// "{}" is no complete puzzle, yet it is found: for a native file the search asks for content, not
// for a valid document. An empty one is passed over in favour of its .puz twin. The .puz file of
// 100 x characters is long enough but lacks the magic text, so it does not count.
INSTANTIATE_TEST_SUITE_P(Files, PuzzleFileSearchOrder,
    ::testing::Values(SearchCase {"NativeFile", QByteArray("{}"), acrossLiteBytes(), u"Morning Grid (1-5-26).vantrel"_s},
        SearchCase {"EmptyNativeWithAcrossLiteTwin", QByteArray(), acrossLiteBytes(), u"Morning Grid (1-5-26).puz"_s},
        SearchCase {"EmptyNativeAlone", QByteArray(), std::nullopt, std::nullopt},
        SearchCase {"NotAcrossLite", std::nullopt, QByteArray(100, 'x'), std::nullopt}, SearchCase {"Nothing", std::nullopt, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

// Follows one source through the change of naming: before a first standard date is recorded,
// locale names are found for any date; afterwards they are found up to and including that date.
TEST_F(PuzzleFileSearch, LocalePatternOnlyUpToTheFirstStandardName)
{
    ScopedLocale locale("de_DE");
    writeFile(inFolder(u"Morning Grid (05.01.26).vantrel"_s), "{}");
    writeFile(inFolder(u"Morning Grid (12.01.26).vantrel"_s), "{}");
    // Nothing recorded: every date may carry a name of the locale's pattern.
    EXPECT_TRUE(PuzzleLibraryLayout::mayUseLocalDateFormat(utc(2026, 1, 12), *m_source));
    EXPECT_EQ(find(utc(2026, 1, 12)), u"Morning Grid (12.01.26).vantrel"_s);

    // The recorded date is taken from the current clock, so a manual clock makes it exact.
    auto clock = std::make_shared<platform::ManualClock>(utc(2026, 1, 10));
    platform::ScopedClock scoped(clock);
    PuzzleLibraryLayout::recordFirstStandardFilenameDate(*m_source);
    // Thirty days later, on 9 February, a second call must not move the date. Otherwise locale
    // names for the days between would be accepted again.
    clock->advance(86400 * 30);
    PuzzleLibraryLayout::recordFirstStandardFilenameDate(*m_source); // the first one stays
    EXPECT_EQ(platform::UserDefaults::standard().dateForKey(firstDateKey()), utc(2026, 1, 10));
    // The limit is inclusive: on the 10th, the recorded day, a file may still have been named
    // before the change. From the 11th on the locale's pattern is out.
    EXPECT_TRUE(PuzzleLibraryLayout::mayUseLocalDateFormat(utc(2026, 1, 10), *m_source));
    EXPECT_FALSE(PuzzleLibraryLayout::mayUseLocalDateFormat(utc(2026, 1, 11), *m_source));
    EXPECT_EQ(find(utc(2026, 1, 5)), u"Morning Grid (05.01.26).vantrel"_s);
    // The file "12.01.26" found earlier is still in the folder, but its date now lies past the
    // limit, so its name is not tried.
    EXPECT_EQ(find(utc(2026, 1, 12)), std::nullopt);
    // A name of the standard pattern is found for the same date, which shows that the limit
    // applies to the locale's pattern alone.
    writeFile(inFolder(u"Morning Grid (1-12-26).vantrel"_s), "{}");
    EXPECT_EQ(find(utc(2026, 1, 12)), u"Morning Grid (1-12-26).vantrel"_s);
}

// Source names come from the user's source sheet and the maker's list: none may leave or collapse the
// library folder, and every valid one is kept as it is.
struct HostileName
{
    const char *name;
    QString sourceName;
    // The expected folder name, which also has to begin the names of the source's puzzle files.
    QString component;
};

class PuzzleLibraryHostileNames : public ArchiveTest, public ::testing::WithParamInterface<HostileName>
{
};

TEST_P(PuzzleLibraryHostileNames, StayOneFolderInsideTheLibrary)
{
    const HostileName &c = GetParam();
    EXPECT_EQ(PuzzleLibraryLayout::safePathComponent(c.sourceName), c.component);
    const auto source = grid(u"America/New_York"_s, c.sourceName);
    const auto archive = makeArchive({source});
    // Cleaned so that it can be compared as plain text with the parent path of the folder below.
    const QString library = QDir::cleanPath(libraryURL().toLocalFile());
    archive->performWithExclusiveAccess(PuzzleArchive::exclusiveAccessTimeout, [&](const QUrl &libraryFolder, const QUrl &) {
        const QUrl folder = archive->sourceFolderURL(c.sourceName, libraryFolder, true);
        // The parent must be the library itself. This catches a name that climbs out, such as
        // "../escape", and also one that would nest, such as "News/Daily".
        EXPECT_EQ(QFileInfo(folder.toLocalFile()).path(), library);
        EXPECT_EQ(folder.fileName(), c.component);
        EXPECT_TRUE(QFileInfo(folder.toLocalFile()).isDir());
        const QString fileName
            = PuzzleLibraryLayout::puzzleFileName(*source, utc(2026, 1, 5), CrosswordFormat::vantrel, PuzzleLibraryLayout::standardDateFormat);
        EXPECT_TRUE(fileName.startsWith(c.component + u" ("_s)) << fileName.toStdString();
        EXPECT_FALSE(fileName.contains(u'/'));
        // Writing the missing-puzzles file has to arrive at the same folder as sourceFolderURL, so
        // both must clean the source name in the same way.
        archive->writeMissingPuzzleFile(*source, {{u"1"_s, MissingPuzzleInfo {1, 404, {}}}}, libraryFolder);
        EXPECT_TRUE(QFileInfo::exists(library + u'/' + c.component + u"/MissingPuzzles.json"_s));
        EXPECT_EQ(archive->findPuzzleFile(*source, utc(2026, 1, 5), libraryFolder), std::nullopt);
    });
    // Nothing was made outside the library folder.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList {u"Puzzles"_s});
}

INSTANTIATE_TEST_SUITE_P(Names, PuzzleLibraryHostileNames,
    ::testing::Values(HostileName {"Slash", u"News/Daily"_s, u"News\u2215Daily"_s}, HostileName {"ParentPath", u"../escape"_s, u"..\u2215escape"_s},
        HostileName {"DotDot", u".."_s, u"\u2024\u2024"_s}, HostileName {"Dot", u"."_s, u"\u2024"_s}, HostileName {"Empty", QString(), u"Untitled Source"_s},
        HostileName {"OnlySlash", u"/"_s, u"\u2215"_s}, HostileName {"Nul", u"a"_s + QChar(0) + u"b"_s, u"a\uFFFDb"_s},
        HostileName {"Plain", u"Morning Grid"_s, u"Morning Grid"_s}, HostileName {"ThreeDots", u"..."_s, u"..."_s},
        HostileName {"Hidden", u".hidden"_s, u".hidden"_s}, HostileName {"Colon", u"Grid: Daily"_s, u"Grid: Daily"_s},
        HostileName {"NonASCII", u"Café ☕ שבץ"_s, u"Café ☕ שבץ"_s}),
    [](const ::testing::TestParamInfo<HostileName> &info) { return std::string(info.param.name); });

TEST(PuzzleLibraryLayout, PathsStayInsideTheirFolder)
{
    const QUrl folder = QUrl::fromLocalFile(u"/library/Puzzles"_s);
    EXPECT_EQ(PuzzleLibraryLayout::urlInside(folder, {u"Source"_s, u"a.vantrel"_s}), QUrl::fromLocalFile(u"/library/Puzzles/Source/a.vantrel"_s));
    // Here a bad component is refused and not rewritten as safePathComponent does, so callers must
    // clean a source name before they build a path from it.
    for (const QString &bad : {u".."_s, u"."_s, QString(), u"a/b"_s, u"/"_s})
        EXPECT_EQ(PuzzleLibraryLayout::urlInside(folder, {bad}), std::nullopt) << bad.toStdString();
    // The component "a" is fine; it is the folder that is refused, because it is not a local file.
    EXPECT_EQ(PuzzleLibraryLayout::urlInside(QUrl(u"https://example.com/"_s), {u"a"_s}), std::nullopt);
}

// The cache files, read from JSON written by hand.
class PuzzleLibraryCacheFiles : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        m_archive = makeArchive({m_source});
    }
    QString folderPath() const { return libraryURL().toLocalFile() + u"/Morning Grid"_s; }
    // Runs the body under exclusive access and passes on the library folder alone. A failed ASSERT
    // in a body leaves just that body, so statements after the call still run.
    template<typename Body>
    void inside(Body &&body)
    {
        m_archive->performWithExclusiveAccess(PuzzleArchive::exclusiveAccessTimeout, [&](const QUrl &library, const QUrl &) { body(library); });
    }

    std::shared_ptr<PuzzleSource> m_source = grid();
    std::shared_ptr<RecordingArchive> m_archive;
};

TEST_F(PuzzleLibraryCacheFiles, MetadataWrittenByHand)
{
    // The index is one flat array in which each file name is followed by its info, so the order of
    // the files survives. The first info carries the unknown key "somethingNewer", which must be
    // ignored so that files with additional keys stay readable.
    writeFile(folderPath() + u"/Metadata.json"_s,
        R"({"lastMaintenanceUpdate":2,"puzzleIndex":["Morning Grid (1-5-26).vantrel",{"localFileName":"Morning Grid (1-5-26).vantrel","title":"Monday ✓",)"
        R"("publicationDate":{"dayOfMonth":5,"month":1,"year":2026,"timeZone":{"identifier":"America/New_York"}},"downloadDate":789000000.5,)"
        R"("completionProgress":0.25,"contentModificationDate":789000100,"somethingNewer":[1,2]},)"
        R"("Morning Grid (1-6-26).vantrel",{"localFileName":"Morning Grid (1-6-26).vantrel","title":"Tuesday","publicationDate":null,)"
        R"("downloadDate":789100000,"completionProgress":1}]})");
    inside([&](const QUrl &library) {
        const SourceFolderMetadata metadata = m_archive->readMetadataFile(u"Morning Grid"_s, library);
        EXPECT_EQ(metadata.lastMaintenanceUpdate, 2);
        ASSERT_EQ(metadata.puzzleIndex.fileNames(), (QStringList {u"Morning Grid (1-5-26).vantrel"_s, u"Morning Grid (1-6-26).vantrel"_s}));
        const PuzzleInfo *monday = metadata.puzzleIndex.find(u"Morning Grid (1-5-26).vantrel"_s);
        // Stops before the pointer is used, as find answers null for an unknown name.
        ASSERT_TRUE(monday);
        EXPECT_EQ(monday->title, u"Monday ✓"_s);
        EXPECT_EQ(monday->publicationDate, KTGregorianDate(5, 1, 2026, *platform::TimeZone::fromIdentifier(u"America/New_York"_s)));
        // Half a second has an exact binary form, so the fraction can be compared for equality;
        // rounding to whole seconds would fail here.
        EXPECT_EQ(monday->downloadDate.secondsSinceReferenceDate, 789000000.5);
        EXPECT_EQ(monday->completionProgress, 0.25);
        EXPECT_TRUE(monday->isIncomplete());
        EXPECT_EQ(monday->contentModificationDate, platform::Date::fromSecondsSinceReferenceDate(789000100));
        const PuzzleInfo *tuesday = metadata.puzzleIndex.find(u"Morning Grid (1-6-26).vantrel"_s);
        ASSERT_TRUE(tuesday);
        // An explicit null for publicationDate and an absent contentModificationDate both read as
        // no value.
        EXPECT_FALSE(tuesday->publicationDate);
        EXPECT_FALSE(tuesday->contentModificationDate);
        // Progress 1 counts as complete, while Monday's 0.25 above counts as incomplete.
        EXPECT_FALSE(tuesday->isIncomplete());
    });
}

struct BrokenMetadata
{
    const char *name;
    const char *json;
};

// Inherits the archive and folder helpers of the cache file fixture and adds the broken JSON as
// its parameter.
class PuzzleLibraryBrokenMetadata : public PuzzleLibraryCacheFiles, public ::testing::WithParamInterface<BrokenMetadata>
{
};

TEST_P(PuzzleLibraryBrokenMetadata, IsRefused)
{
    writeFile(folderPath() + u"/Metadata.json"_s, GetParam().json);
    // The whole file is refused with a decoding error; no partly read index is returned.
    inside([&](const QUrl &library) { EXPECT_THROW((void)m_archive->readMetadataFile(u"Morning Grid"_s, library), KTDecodingError); });
}

// Each text breaks one rule of the format: a name without its info, the same name twice, a number
// in place of a name, a required key left out, or JSON that ends too early. A repeated name is an
// error and neither entry wins.
INSTANTIATE_TEST_SUITE_P(Files, PuzzleLibraryBrokenMetadata,
    ::testing::Values(BrokenMetadata {"OddArray", R"({"lastMaintenanceUpdate":0,"puzzleIndex":["a.vantrel"]})"},
        BrokenMetadata {"RepeatedName",
            R"({"lastMaintenanceUpdate":0,"puzzleIndex":["a.vantrel",{"localFileName":"a.vantrel","title":"","downloadDate":1,"completionProgress":0},)"
            R"("a.vantrel",{"localFileName":"a.vantrel","title":"","downloadDate":2,"completionProgress":0}]})"},
        BrokenMetadata {
            "NameNotText", R"({"lastMaintenanceUpdate":0,"puzzleIndex":[7,{"localFileName":"a","title":"","downloadDate":1,"completionProgress":0}]})"},
        BrokenMetadata {"MissingMaintenanceNumber", R"({"puzzleIndex":[]})"}, BrokenMetadata {"MissingIndex", R"({"lastMaintenanceUpdate":1})"},
        BrokenMetadata {"InfoWithoutTitle", R"({"lastMaintenanceUpdate":0,"puzzleIndex":["a",{"localFileName":"a","downloadDate":1,"completionProgress":0}]})"},
        BrokenMetadata {"NotJSON", "{\"lastMaintenanceUpdate\":"}),
    [](const ::testing::TestParamInfo<BrokenMetadata> &info) { return std::string(info.param.name); });

TEST_F(PuzzleLibraryCacheFiles, EarlierIndexWrittenByHand)
{
    // The earlier format is the bare index array, without the surrounding object and its
    // maintenance number.
    writeFile(folderPath() + u"/Puzzles.json"_s, R"(["b.puz",{"localFileName":"b.puz","title":"B","downloadDate":5,"completionProgress":0.5}])");
    inside([&](const QUrl &library) {
        // No Metadata.json exists here, so the failure is the platform's error and not a decoding
        // error as for a damaged file. The index is then read from Puzzles.json by its own method.
        EXPECT_THROW((void)m_archive->readMetadataFile(u"Morning Grid"_s, library), platform::ErrorException);
        const PuzzleIndex index = m_archive->readLegacyIndexFile(u"Morning Grid"_s, library);
        EXPECT_EQ(index.fileNames(), QStringList {u"b.puz"_s});
        EXPECT_EQ(index.find(u"b.puz"_s)->completionProgress, 0.5);
    });
}

TEST_F(PuzzleLibraryCacheFiles, MetadataIsWrittenCompactlyWithTheCachedMaintenanceNumber)
{
    PuzzleIndex index;
    index.insert(u"a.vantrel"_s, PuzzleInfo {u"a.vantrel"_s, u"T"_s, std::nullopt, platform::Date::fromSecondsSinceReferenceDate(100.5), 0.25, std::nullopt});
    // writeMetadataFile takes no maintenance number. The 2 in the expected file comes from this
    // cached value, kept under the source's name.
    m_archive->setCachedMaintenanceVersion(u"Morning Grid"_s, 2);
    // The write does not create the source folder, so it has to exist beforehand.
    QDir().mkpath(folderPath());
    inside([&](const QUrl &library) { m_archive->writeMetadataFile(u"Morning Grid"_s, index, library); });
    // Compared byte for byte, which fixes the key order and the absence of spaces. The two dates
    // without a value are left out and not written as null.
    EXPECT_EQ(readFile(folderPath() + u"/Metadata.json"_s),
        QByteArray(
            R"({"lastMaintenanceUpdate":2,"puzzleIndex":["a.vantrel",{"localFileName":"a.vantrel","title":"T","downloadDate":100.5,"completionProgress":0.25}]})"));
    // Reading the written file back must give an equal index and the same number.
    inside([&](const QUrl &library) { EXPECT_EQ(m_archive->readMetadataFile(u"Morning Grid"_s, library), (SourceFolderMetadata {2, index})); });
}

// Cache files are replaced atomically, and a replaced library file keeps its creation date, which the
// indexes read as the download date.
TEST_F(PuzzleLibraryCacheFiles, ReplacingAFileKeepsItsCreationDate)
{
    const QString path = folderPath() + u"/Metadata.json"_s;
    writeFile(path, "{}");
    const platform::Date created = platform::Date::fromSecondsSinceReferenceDate(600000000);
    // Gives the file a fixed creation date that a newly made file would not have, so the
    // comparison below can tell a kept date from a fresh one.
    ASSERT_TRUE(ktSimpleChangeAttributes({{KTFileCreationDateAttribute, QVariant::fromValue(created)}}, path));
    inside([&](const QUrl &library) { m_archive->writeMetadataFile(u"Morning Grid"_s, PuzzleIndex(), library); });
    EXPECT_EQ(ktSimpleAttributesDictionaryAtPath(path)->value(KTFileCreationDateAttribute).value<platform::Date>(), created);
    // Hidden files are listed too, so a temporary file left over from the replacement would show
    // up.
    EXPECT_EQ(QDir(folderPath()).entryList(QDir::Files | QDir::Hidden), QStringList {u"Metadata.json"_s});
}

TEST_F(PuzzleLibraryCacheFiles, MetadataIsNotWrittenIntoAMissingFolder)
{
    // A missing source folder makes the write throw, and the check after it makes sure that the
    // attempt did not create the folder.
    inside([&](const QUrl &library) { EXPECT_THROW(m_archive->writeMetadataFile(u"Morning Grid"_s, PuzzleIndex(), library), platform::ErrorException); });
    EXPECT_FALSE(QFileInfo::exists(folderPath()));
}

TEST_F(PuzzleLibraryCacheFiles, MissingPuzzlesWrittenByHand)
{
    // The keys are day numbers as text and repeat dayOfCommonEra. The second entry adds an unknown
    // key and writes its date with an exponent; both must be accepted.
    writeFile(folderPath() + u"/MissingPuzzles.json"_s,
        R"({"739000":{"dayOfCommonEra":739000,"statusCode":404,"recordedDate":789000000.5},"739001":{"dayOfCommonEra":739001,"statusCode":0,"recordedDate":1.0e9,"x":1}})");
    inside([&](const QUrl &library) {
        const MissingPuzzleInfos infos = m_archive->readMissingPuzzleFile(*m_source, library);
        EXPECT_EQ(infos.value(u"739000"_s), (MissingPuzzleInfo {739000, 404, platform::Date::fromSecondsSinceReferenceDate(789000000.5)}));
        EXPECT_EQ(infos.value(u"739001"_s), (MissingPuzzleInfo {739001, 0, platform::Date::fromSecondsSinceReferenceDate(1e9)}));
        // Reading also fills the cache, which is kept under the source's unique identifier and not
        // under its name.
        EXPECT_EQ(m_archive->cachedMissingPuzzleInfos(m_source->uniqueIdentifier()), infos);

        // An unreadable file changes nothing.
        writeFile(folderPath() + u"/MissingPuzzles.json"_s, R"({"739002":{"dayOfCommonEra":739002}})");
        // The entry lacks its status code and recorded date. The earlier infos have to stay
        // cached, so decoding must succeed before the cache is replaced.
        EXPECT_THROW((void)m_archive->readMissingPuzzleFile(*m_source, library), KTDecodingError);
        EXPECT_EQ(m_archive->cachedMissingPuzzleInfos(m_source->uniqueIdentifier()), infos);

        // The given map replaces the file's contents and is not merged into them: 739001 is not
        // passed, so it is gone from the file afterwards.
        m_archive->writeMissingPuzzleFile(*m_source, {{u"739000"_s, infos.value(u"739000"_s)}}, library);
    });
    EXPECT_EQ(
        readFile(folderPath() + u"/MissingPuzzles.json"_s), QByteArray(R"({"739000":{"dayOfCommonEra":739000,"statusCode":404,"recordedDate":789000000.5}})"));
}

TEST(PuzzleIndex, KeepsItsOrder)
{
    PuzzleIndex index;
    const PuzzleInfo info {u"x"_s, u"X"_s, std::nullopt, {}, 0.0, std::nullopt};
    index.insert(u"c"_s, info);
    index.insert(u"a"_s, info);
    index.insert(u"b"_s, info);
    PuzzleInfo changed = info;
    changed.title = u"changed"_s;
    // Inserting under an existing name replaces the info but keeps the place, so "a" stays second
    // and does not move to the end.
    index.insert(u"a"_s, changed);
    EXPECT_EQ(index.fileNames(), (QStringList {u"c"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(index.find(u"a"_s)->title, u"changed"_s);
    // The answer tells whether the name was present, so the second removal is false and does no
    // harm.
    EXPECT_TRUE(index.remove(u"c"_s));
    EXPECT_FALSE(index.remove(u"c"_s));
    EXPECT_EQ(index.fileNames(), (QStringList {u"a"_s, u"b"_s}));
    // Removing the first entry shifts the rest: "b" moves from third to second place. A lookup by
    // name must still reach its own info and not a neighbour's.
    EXPECT_EQ(index.find(u"b"_s)->title, u"X"_s);
    EXPECT_EQ(index.find(u"c"_s), nullptr);
}

} // namespace
