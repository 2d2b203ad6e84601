// Puzzle data the readers refuse, and the reason each refusal gives the window that opened the file.

#include "AcrossLiteTestFiles.h"

#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Formats/UclickXML/UclickXMLReader.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/PuzzleDataLimits.h>

#include <Platform/Core/Errors/Error.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{

QByteArray testData(const char *name)
{
    QFile file(QStringLiteral(VANTREL_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing test data ") + name);
    return file.readAll();
}

QString uti(CrosswordFormat::Case format)
{
    return CrosswordFormat(format).uti();
}

/** `levels` containers, each the first value of the one around it, then their closings. */
QByteArray nested(const QByteArray &open, const QByteArray &close, int levels)
{
    return open.repeated(levels) + close.repeated(levels);
}

struct RefusalCase
{
    const char *name;
    CrosswordFormat::Case format;
    std::function<QByteArray()> data;
    QString reason;
};

class PuzzleRefusalTest : public testing::TestWithParam<RefusalCase>
{
};

} // namespace

TEST_P(PuzzleRefusalTest, SaysWhy)
{
    const RefusalCase &c = GetParam();
    platform::Error error;
    EXPECT_EQ(CrosswordPuzzle::fromData(c.data(), uti(c.format), &error), nullptr);
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(error.localizedFailureReason().contains(c.reason)) << error.localizedFailureReason().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Readers, PuzzleRefusalTest,
    testing::Values(
        RefusalCase {"AcrossLiteWrongMagic", CrosswordFormat::acrossLite, []() -> QByteArray { return QByteArray(100, 'x'); }, u"not an Across Lite file"_s},
        RefusalCase {"AcrossLiteZeroWidth", CrosswordFormat::acrossLite,
            []() -> QByteArray {
                AcrossLiteTestFile file;
                file.width = 0;
                file.height = 3;
                file.strings = {"Title", "Author", "Copyright", "", ""};
                return file.bytes();
            },
            u"the grid is 0 squares wide"_s},
        RefusalCase {"AcrossLiteHeaderClaimsMoreThanFollows", CrosswordFormat::acrossLite, []() -> QByteArray { return testData("truncated-header.puz"); },
            u"the file is truncated"_s},
        RefusalCase {
            "AcrossLiteCutInTheGrids", CrosswordFormat::acrossLite, []() -> QByteArray { return testData("truncated-grids.puz"); }, u"the file is truncated"_s},
        RefusalCase {"AcrossLiteTooLarge", CrosswordFormat::acrossLite,
            []() -> QByteArray { return testData("blank-squares.puz") + QByteArray(17 * 1024 * 1024, '\0'); }, u"larger than 16 MB"_s},
        RefusalCase {"NYTWrappedInAList", CrosswordFormat::nytJSON, []() -> QByteArray { return testData("nyt-wrapped-in-list.json"); },
            u"the document is a list, not a puzzle"_s},
        RefusalCase {"NYTClueOutsideTheGrid", CrosswordFormat::nytJSON, []() -> QByteArray { return testData("nyt-clue-outside.json"); },
            u"clue 14 Across points outside the grid"_s},
        RefusalCase {"NYTMissingMetadata", CrosswordFormat::nytJSON, []() -> QByteArray { return QByteArray(R"({"puzzle_data": {}})"); },
            u"\u201CpuzzleMeta\u201D is missing"_s},
        RefusalCase {"NYTNotJSON", CrosswordFormat::nytJSON, []() -> QByteArray { return QByteArray("crossword"); }, u"not valid JSON"_s},
        RefusalCase {"NYTZeroWidth", CrosswordFormat::nytJSON,
            []() -> QByteArray { return testData("nyt-clue-outside.json").replace("\"width\": 2", "\"width\": 0"); }, u"the grid is 0 squares wide"_s},
        RefusalCase {"UclickWrongRoot", CrosswordFormat::uclickXML, []() -> QByteArray { return testData("uclick-wrong-root.xml"); },
            u"root element is \u201Cpuzzle\u201D, not \u201Ccrossword\u201D"_s},
        RefusalCase {"UclickNotXML", CrosswordFormat::uclickXML, []() -> QByteArray { return QByteArray(4096, '\0'); }, u"the data is not XML"_s},
        RefusalCase {"UclickNoWidth", CrosswordFormat::uclickXML, []() -> QByteArray { return QByteArray("<crossword><Height v=\"3\"/></crossword>"); },
            u"the document gives no width"_s},
        RefusalCase {"UclickTooLarge", CrosswordFormat::uclickXML, []() -> QByteArray { return QByteArray(17 * 1024 * 1024, ' '); }, u"larger than 16 MB"_s},
        RefusalCase {"NativeZeroWidth", CrosswordFormat::vantrel,
            []() -> QByteArray { return testData("native-minimal.vantrel").replace("\"width\":2", "\"width\":0"); }, u"the grid is 0 squares wide"_s},
        RefusalCase {"NativeHugeArea", CrosswordFormat::vantrel,
            []() -> QByteArray { return testData("native-minimal.vantrel").replace("\"width\":2", "\"width\":1000000000"); }, u"the grid is too large"_s},
        RefusalCase {"NativeTooLarge", CrosswordFormat::vantrel, []() -> QByteArray { return "{\"notes\":\"" + QByteArray(17 * 1024 * 1024, 'x') + "\"}"; },
            u"larger than 16 MB"_s},
        RefusalCase {"NYTTooLarge", CrosswordFormat::nytJSON, []() -> QByteArray { return "{\"notes\":\"" + QByteArray(17 * 1024 * 1024, 'x') + "\"}"; },
            u"larger than 16 MB"_s},
        RefusalCase {"NativeNotJSON", CrosswordFormat::vantrel, []() -> QByteArray { return QByteArray("{\"width\": "); }, u"not valid JSON"_s},
        RefusalCase {"NativeMissingMember", CrosswordFormat::vantrel, []() -> QByteArray { return QByteArray("{}"); }, u"is missing"_s}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

namespace
{

struct NestingCase
{
    const char *name;
    std::function<QByteArray(int levels)> data;
};

class JSONNestingTest : public testing::TestWithParam<std::tuple<CrosswordFormat::Case, NestingCase>>
{
};

} // namespace

// Outside JSON nested 100,000 levels deep, wherever the nesting sits, is refused before it can exhaust the stack.
TEST_P(JSONNestingTest, DeepNestingIsRefused)
{
    const auto &[format, c] = GetParam();
    platform::Error error;
    EXPECT_EQ(CrosswordPuzzle::fromData(c.data(100000), uti(format), &error), nullptr);
    EXPECT_TRUE(error.localizedFailureReason().contains(u"nested more than 256 levels deep"_s)) << error.localizedFailureReason().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Positions, JSONNestingTest,
    testing::Combine(testing::Values(CrosswordFormat::vantrel, CrosswordFormat::nytJSON),
        testing::Values(NestingCase {"Arrays", [](int levels) -> QByteArray { return nested("[", "]", levels); }},
            NestingCase {"Objects", [](int levels) -> QByteArray { return nested("{\"a\":", "}", levels - 1) + "0"; }},
            NestingCase {"MemberThenAnother", [](int levels) -> QByteArray { return "{\"a\":" + nested("[", "]", levels) + ",\"b\":1}"; }},
            NestingCase {"ObjectsInArrays", [](int levels) -> QByteArray { return nested("[{\"a\":", "}]", levels / 2); }},
            NestingCase {"InsideARealDocument",
                [](int levels) -> QByteArray {
                    const QByteArray deep = "{\"v\":\"1\",\"deep\":" + nested("[", "]", levels) + ",";
                    return testData("native-minimal.vantrel").replace("{\"v\":\"1\",", deep);
                }})),
    [](const testing::TestParamInfo<std::tuple<CrosswordFormat::Case, NestingCase>> &info) {
        return std::string(std::get<0>(info.param) == CrosswordFormat::vantrel ? "Native" : "NYT") + std::get<1>(info.param).name;
    });

TEST(PuzzleRefusalTest, UnmatchedEndTagsThroughTheUclickReader)
{
    QByteArray text = "<crossword><Width v=\"3\"/>";
    text += QByteArray("<a></z>").repeated(200000);
    text += "</crossword>";
    platform::Error error;
    // Whether the recovering parse keeps something or not, nothing may crash and nothing usable comes out.
    EXPECT_EQ(UclickXMLReader::makePuzzle(text, &error), nullptr);
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
}

// Files named only .json or .xml are not taken for puzzles: the name does not say which reader would know them.
TEST(PuzzleRefusalTest, FilesNamedOnlyJSONOrXMLSayWhy)
{
    for (const QString &name : {u"Daily.json"_s, u"Daily.xml"_s}) {
        try {
            (void)CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(u"/nowhere/"_s + name), testData("nyt-wrapped-in-list.json"));
            ADD_FAILURE() << name.toStdString();
        } catch (const CrosswordPuzzleError &error) {
            EXPECT_EQ(error.reason(), u"the file name does not say which kind of puzzle it holds"_s);
        }
    }
}

// A name that names no format leaves the choice to the bytes, which only Across Lite's magic makes certain: such a
// file (saved without its extension, or under another) reads as Across Lite, and anything else is still refused.
TEST(PuzzleRefusalTest, ANameThatSaysNothingLeavesTheFormatToTheAcrossLiteMagic)
{
    const QByteArray acrossLite = testData("blank-squares.puz");
    ASSERT_FALSE(acrossLite.isEmpty());
    for (const QString &name : {u"download"_s, u"download.puz.bin"_s, u"Daily (3-7-24)"_s}) {
        const auto puzzle = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(u"/nowhere/"_s + name), acrossLite);
        ASSERT_TRUE(puzzle) << name.toStdString();
        EXPECT_GT(puzzle->gridSize().width, 1) << name.toStdString();
    }
    for (const QByteArray &other : {testData("nyt-wrapped-in-list.json"), QByteArray("just text")}) {
        try {
            (void)CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(u"/nowhere/download"_s), other);
            ADD_FAILURE() << other.left(20).toStdString();
        } catch (const CrosswordPuzzleError &error) {
            EXPECT_EQ(error.reason(), u"the file name does not say which kind of puzzle it holds"_s);
        }
    }
}

// What is behind a puzzle's name is judged before anything is read: a FIFO would wait for a writer for ever,
// a device never ends, and a file past the readers' limit would be read whole before being refused.
struct LocalFileCase
{
    const char *name;
    std::function<bool(const QString &path)> make;
    QString reason;
};

class PuzzleLocalFileRefusalTest : public testing::TestWithParam<LocalFileCase>
{
};

TEST_P(PuzzleLocalFileRefusalTest, RefusedBeforeReading)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"Daily (1-5-26).puz"_s);
    ASSERT_TRUE(GetParam().make(path));
    try {
        (void)CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(path));
        ADD_FAILURE() << "read";
    } catch (const CrosswordPuzzleError &error) {
        EXPECT_EQ(error.reason(), GetParam().reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PuzzleLocalFileRefusalTest,
    testing::Values(
        LocalFileCase {"FIFO", [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }, u"it is not a regular file"_s},
        LocalFileCase {"DeviceBehindASymbolicLink", [](const QString &path) { return QFile::link(u"/dev/zero"_s, path); }, u"it is not a regular file"_s},
        LocalFileCase {"SparseFilePastTheLimit",
            [](const QString &path) {
                // Far more than memory holds, taking no room on the disk: reading it first cannot end well.
                QFile file(path);
                return file.open(QIODevice::WriteOnly) && file.resize(qint64(1) << 40);
            },
            u"the file is larger than 16 MB"_s},
        LocalFileCase {"JustPastTheLimit",
            [](const QString &path) {
                QFile file(path);
                return file.open(QIODevice::WriteOnly) && file.resize(PuzzleDataLimits::MaximumDataSize + 1);
            },
            u"the file is larger than 16 MB"_s},
        // At the limit the file is read and judged by its content.
        LocalFileCase {"ExactlyTheLimit",
            [](const QString &path) {
                QFile file(path);
                return file.open(QIODevice::WriteOnly) && file.resize(PuzzleDataLimits::MaximumDataSize);
            },
            u"not an Across Lite file"_s},
        LocalFileCase {"Missing", [](const QString &) { return true; }, u"the file cannot be read"_s}),
    [](const auto &info) { return std::string(info.param.name); });
