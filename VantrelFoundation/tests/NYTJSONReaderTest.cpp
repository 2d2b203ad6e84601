/*
 * Checks that a crossword document in JSON is turned into the right puzzle, or refused with the
 * right error. Most tests take the small document from document(), change one thing in it and pass
 * it through read(), which writes it out as text and hands that to NYTJSONReader. Parameterised
 * suites do the same for answers, dates, damaged data and clue members. Real documents are read
 * from fixture files, and the fingerprint suite pins the complete result by digest. Because so
 * many tests share document(), a change to it reaches expectations and digests all over the file.
 */
#include "FixtureFiles.h"
#include "PuzzleFingerprint.h"
#include "TestSupport.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteDecoder.h>
#include <VantrelFoundation/Formats/NYTJSON/NYTJSONReader.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QLocale>

#include <cstring>
#include <filesystem>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace
{

/** A valid 3 × 2 document: top row white, bottom row black, white, black. */
Json document()
{
    // Cells are numbered row by row, so cell n is at column n % 3 and row n / 3. The Down clue
    // from 1 to 4 therefore runs through column 1, from row 0 to row 1. The details are chosen for
    // the tests: spaces around " Pet ", a date without leading zeros, one note that is a spoiler
    // and one that is not, and a Down clue without "formatted".
    return Json::parse(R"({
        "puzzle_meta": {"formatType": "Normal", "publishType": "Daily", "title": "", "printDate": "2024-1-5", "printDotw": 5,
            "editor": "E", "copyright": "2024", "height": 2, "width": 3, "notes": [{"txt": "secret", "spoiler": true}, {"txt": "Hello", "spoiler": false}],
            "links": [], "layoutExtra": [], "author": "Someone"},
        "puzzle_data": {"layout": [1, 3, 1, 0, 9, 0], "answers": ["C", "A", "T", null, "X", null],
            "clues": {"A": [{"clueNum": 1, "clueStart": 0, "clueEnd": 2, "value": " Pet ", "formatted": "<i>Pet</i>"}],
                      "D": [{"clueNum": 2, "clueStart": 1, "clueEnd": 4, "value": "Sum"}]}}
    })");
}

// Goes through text because the reader takes bytes. dump() writes no whitespace and puts the keys
// of each object in alphabetical order, so the order used in document() is not what the reader
// sees. No error object is passed, so a refusal arrives as a CrosswordPuzzleError exception.
std::shared_ptr<CrosswordPuzzle> read(const Json &json)
{
    const std::string text = json.dump();
    return NYTJSONReader::makePuzzle(QByteArray::fromStdString(text));
}

} // namespace

TEST(NYTJSONReaderTest, BuildsThePuzzle)
{
    const auto puzzle = read(document());
    EXPECT_EQ(puzzle->gridSize(), (GridSize {3, 2}));
    // Positions are given as column, then row: {0, 1} is cell 3, the first of the bottom row.
    EXPECT_TRUE(puzzle->isWhiteSquare({0, 0}));
    EXPECT_FALSE(puzzle->isWhiteSquare({0, 1}));
    // Column 1 of the top row, whose layout value is 3; the shaded square below it has the value
    // 9.
    EXPECT_TRUE(puzzle->isCircled({1, 0}));
    EXPECT_TRUE(puzzle->isShaded({1, 1}));
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({2, 0}), (QStringList {u"T"_s}));
    // ASSERT and not EXPECT, as the next line takes the first element.
    ASSERT_EQ(puzzle->acrossClues().size(), 1);
    const auto &clue = puzzle->acrossClues()[0];
    // The spaces around the value in the document are trimmed.
    EXPECT_EQ(clue->text(), u"Pet"_s);
    EXPECT_EQ(clue->htmlText(), u"<i>Pet</i>"_s);
    // The document's clueNum of 1 is stored counting from zero; displayNumber() gives it back as
    // printed.
    EXPECT_EQ(clue->number(), 0);
    // Both ends belong to the word: 2 - 0 + 1 = 3.
    EXPECT_EQ(clue->gridWord()->length(), 3);
    EXPECT_EQ(puzzle->downClues()[0]->gridWord()->startingSquare(), (GridPosition {1, 0}));
    // A Down clue steps by the width: (4 - 1) / 3 + 1 = 2.
    EXPECT_EQ(puzzle->downClues()[0]->gridWord()->length(), 2);
    // The spoiler note that comes first in the document is left out.
    EXPECT_EQ(puzzle->puzzleNotes(), u"Hello"_s);
    EXPECT_EQ(puzzle->publicationName(), u"NYT-Daily"_s);
    ASSERT_TRUE(puzzle->publicationDate());
    EXPECT_EQ(puzzle->publicationDate()->year(), 2024);
    EXPECT_EQ(puzzle->publicationDate()->month(), 1);
    EXPECT_EQ(puzzle->publicationDate()->dayOfMonth(), 5);
    // Only the beginning is compared, because the date that follows is written in the system's
    // language.
    EXPECT_TRUE(puzzle->title().startsWith(u"NY Times, "_s)) << puzzle->title().toStdString();
    EXPECT_EQ(puzzle->author(), u"Someone"_s);
    EXPECT_EQ(puzzle->copyright(), u"2024"_s);
    EXPECT_EQ(puzzle->importedPuzzleUTI(), u"com.fenwary.vantrel.nytjson"_s);
    EXPECT_EQ(puzzle->lastImportDataVersion(), 2);
    EXPECT_TRUE(puzzle->notificationsEnabled());
}

// Key spelling is free at each level separately: here a camel-case object holds a snake-case date.
// A search result, which wraps documents in a "results" list, is read as well.
TEST(NYTJSONReaderTest, CamelCaseKeysAndSearchResultsAreAccepted)
{
    Json camel = document();
    camel["puzzleMeta"] = camel["puzzle_meta"];
    camel["puzzleData"] = camel["puzzle_data"];
    camel.erase("puzzle_meta");
    camel.erase("puzzle_data");
    // A different month from the one in document(), so that a result of 2 can only come from the
    // renamed key.
    camel["puzzleMeta"]["print_date"] = "2024-02-03";
    camel["puzzleMeta"].erase("printDate");
    EXPECT_EQ(read(camel)->publicationDate()->month(), 2);

    // Json::array() is spelled out because nlohmann may take braces around a single Json value as
    // a copy of that value and not as a list.
    EXPECT_EQ(read(Json {{"status", "OK"}, {"results", Json::array({document()})}})->gridSize(), (GridSize {3, 2}));
    // A list without results has no puzzle to read and is refused.
    EXPECT_THROW(read(Json {{"status", "OK"}, {"results", Json::array()}}), CrosswordPuzzleError);
}

// A title is made up from the publish type and the date only when the document's own is empty. A
// given title wins, and when the date cannot be read either, the title stays empty and the
// document is still accepted.
TEST(NYTJSONReaderTest, PublishTypeAndTitle)
{
    Json json = document();
    json["puzzle_meta"]["publishType"] = "Mini";
    auto puzzle = read(json);
    EXPECT_TRUE(puzzle->title().startsWith(u"NY Times Mini, "_s));
    EXPECT_EQ(puzzle->publicationName(), u"NYT-Mini"_s);
    json["puzzle_meta"]["title"] = "Given";
    EXPECT_EQ(read(json)->title(), u"Given"_s);
    json["puzzle_meta"]["title"] = "";
    json["puzzle_meta"]["printDate"] = "soon";
    EXPECT_TRUE(read(json)->title().isEmpty());
}

// With a spoiler as the only note nothing is left to show. Of the two overlay keys "other" is
// unknown and is dropped without refusing the document.
TEST(NYTJSONReaderTest, SpoilerNotesAreNotShownAndOnlyKnownOverlaysAreKept)
{
    Json json = document();
    json["puzzle_meta"]["notes"] = Json::array({{{"txt", "spoiler"}, {"spoiler", true}}});
    json["puzzle_data"]["overlayImage"] = {{"onStart", "https://example.com/a.png"}, {"other", "x"}};
    const auto puzzle = read(json);
    EXPECT_TRUE(puzzle->puzzleNotes().isEmpty());
    // The result is optional, and the lines below use its value.
    ASSERT_TRUE(puzzle->overlayImageURLStrings());
    EXPECT_EQ(puzzle->overlayImageURLStrings()->size(), 1u);
    EXPECT_EQ(puzzle->overlayImageURLStrings()->at(CrosswordPuzzle::OverlayImageType::onStart), u"https://example.com/a.png"_s);
}

// An entry of the "answers" list and the accepted answers it must give, in order.
struct NYTAnswerCase
{
    const char *name;
    Json value;
    QStringList expected;
};

class NYTJSONAnswerTest : public testing::TestWithParam<NYTAnswerCase>
{
};

TEST_P(NYTJSONAnswerTest, DecodesOneCell)
{
    Json json = document();
    // Cell 0 is a white square, so its answers are kept whatever shape the entry has.
    json["puzzle_data"]["answers"][0] = GetParam().value;
    EXPECT_EQ(read(json)->puzzleSpecifiedAnswers({0, 0}), GetParam().expected);
}

// An entry without a usable first answer, that is null, an empty list or a list that starts with a
// number, gives "." and does not refuse the document. Order matters, as the first answer is the
// main one: "A" before "ABC" is turned round so that the longer text leads, while "AB", "C" and
// "A", "B" stay as they are.
INSTANTIATE_TEST_SUITE_P(Answers, NYTJSONAnswerTest,
    testing::Values(NYTAnswerCase {"Null", nullptr, {u"."_s}}, NYTAnswerCase {"EmptyArray", Json::array(), {u"."_s}},
        NYTAnswerCase {"NumberFirst", Json::array({1, "A"}), {u"."_s}}, NYTAnswerCase {"StandInFirst", Json::array({"A", "ABC"}), {u"ABC"_s, u"A"_s}},
        NYTAnswerCase {"RebusFirst", Json::array({"AB", "C"}), {u"AB"_s, u"C"_s}}, NYTAnswerCase {"Letters", Json::array({"A", "B"}), {u"A"_s, u"B"_s}}),
    [](const testing::TestParamInfo<NYTAnswerCase> &info) { return std::string(info.param.name); });

// A print date as text, and whether it is expected to give a date.
struct NYTDateCase
{
    const char *name;
    const char *text;
    bool hasDate;
};

class NYTJSONDateTest : public testing::TestWithParam<NYTDateCase>
{
};

// An unreadable date costs only the date: read() must still return a puzzle, since an exception
// would fail the test.
TEST_P(NYTJSONDateTest, ReadsOnlyWholeValidDates)
{
    Json json = document();
    json["puzzle_meta"]["printDate"] = GetParam().text;
    EXPECT_EQ(read(json)->publicationDate().has_value(), GetParam().hasDate);
}

// The results follow from splitting at the dashes and keeping the parts that are whole numbers:
// exactly three must remain, and they must form a real date. "Fri", an empty part and a lone sign
// are passed over. In "2024-1-5 " the last part has a space and is no number, which leaves two.
// The number 99999999999 does not fit in 32 bits but still counts as a fourth, so that date is
// refused and not read as 2024-1-5.
INSTANTIATE_TEST_SUITE_P(Dates, NYTJSONDateTest,
    testing::Values(NYTDateCase {"Short", "2024-1-5", true}, NYTDateCase {"YearMonth", "2024-01", false}, NYTDateCase {"February30", "2024-02-30", false},
        NYTDateCase {"WithTime", "2024-01-05T00:00", false}, NYTDateCase {"Digits", "20240105", false}, NYTDateCase {"WordsPassedOver", "Fri-2024-1-5", true},
        NYTDateCase {"RepeatedDashes", "2024--1-5-", true}, NYTDateCase {"PlusSigns", "+2024-+01-+05", true}, NYTDateCase {"LoneSign", "2024-+-1-5", true},
        NYTDateCase {"FourNumbers", "2024-1-5-7", false}, NYTDateCase {"TrailingSpace", "2024-1-5 ", false}, NYTDateCase {"NonASCIIDigits", "2024-1-٥", false},
        NYTDateCase {"Overflow", "2024-1-5-99999999999", false}, NYTDateCase {"LeadingZeros", "0000000000002024-0001-0005", true},
        NYTDateCase {"Empty", "", false}),
    [](const testing::TestParamInfo<NYTDateCase> &info) { return std::string(info.param.name); });

// Downloaded data is untrusted: whatever does not fit the board is refused, never read out of range.
struct NYTRefusedCase
{
    const char *name;
    // Changes the fresh document in place, so each case has one defect and cases cannot affect
    // each other.
    std::function<void(Json &)> damage;
};

class NYTJSONRefusedTest : public testing::TestWithParam<NYTRefusedCase>
{
};

// Only CrosswordPuzzleError is caught. An exception of another type, such as one from the JSON
// library, leaves the test body and is reported as a failure, so the reader has to translate its
// errors.
TEST_P(NYTJSONRefusedTest, FailsWithInvalidData)
{
    Json json = document();
    GetParam().damage(json);
    try {
        read(json);
        FAIL() << "accepted";
    } catch (const CrosswordPuzzleError &error) {
        EXPECT_EQ(error.code(), CrosswordPuzzleError::Code::invalidPuzzleDataError);
    }
}

// The first case is written out as a JSON string, valid JSON of the wrong shape. The numbers sit
// just past a limit: 256 is one more than a byte holds, clueEnd 6 is one past the last cell, 5,
// and a width of 1 << 30 times the height of 2 is 2^31, one more than a signed 32-bit number
// holds. An Across clue from 0 to 4 stays on the board but ends in the second row. Five answers
// for six cells are refused, whereas an empty list is allowed.
INSTANTIATE_TEST_SUITE_P(Damage, NYTJSONRefusedTest,
    testing::Values(NYTRefusedCase {"NotJSON", [](Json &json) { json = "not an object"; }},
        NYTRefusedCase {"MissingKey", [](Json &json) { json["puzzle_meta"].erase("editor"); }},
        NYTRefusedCase {"WrongType", [](Json &json) { json["puzzle_meta"]["width"] = "3"; }},
        NYTRefusedCase {"LayoutOutOfRange", [](Json &json) { json["puzzle_data"]["layout"][0] = 256; }},
        NYTRefusedCase {"BareNumberAnswer", [](Json &json) { json["puzzle_data"]["answers"][0] = 7; }},
        NYTRefusedCase {"ZeroWidth", [](Json &json) { json["puzzle_meta"]["width"] = 0; }},
        NYTRefusedCase {"NegativeHeight", [](Json &json) { json["puzzle_meta"]["height"] = -2; }},
        NYTRefusedCase {"AbsurdSize", [](Json &json) { json["puzzle_meta"]["width"] = 1 << 30; }},
        NYTRefusedCase {"ShortLayout", [](Json &json) { json["puzzle_data"]["layout"].erase(5); }},
        NYTRefusedCase {"ShortAnswers", [](Json &json) { json["puzzle_data"]["answers"].erase(5); }},
        NYTRefusedCase {"ClueOffBoard", [](Json &json) { json["puzzle_data"]["clues"]["A"][0]["clueEnd"] = 6; }},
        NYTRefusedCase {"NegativeStart", [](Json &json) { json["puzzle_data"]["clues"]["D"][0]["clueStart"] = -2; }},
        NYTRefusedCase {"AcrossOverTwoRows", [](Json &json) { json["puzzle_data"]["clues"]["A"][0]["clueEnd"] = 4; }},
        NYTRefusedCase {"BackwardsClue", [](Json &json) { json["puzzle_data"]["clues"]["D"][0]["clueEnd"] = 0; }},
        NYTRefusedCase {"LongAnswer", [](Json &json) { json["puzzle_data"]["answers"][0] = std::string(300, 'A'); }}),
    [](const testing::TestParamInfo<NYTRefusedCase> &info) { return std::string(info.param.name); });

// With 15 columns, cell 16 is 1 * 15 + 1, so column 1 of row 1, and the word from 16 to 20 has 5
// squares. The start is larger than in the small document, where a mix-up of rows and columns
// could go unnoticed.
TEST(NYTJSONReaderTest, LargeClueStartInAWideGrid)
{
    Json json = document();
    json["puzzle_meta"]["width"] = 15;
    json["puzzle_meta"]["height"] = 2;
    // Both lists need 15 * 2 = 30 entries, or the document would be refused for its size before
    // the clue matters.
    json["puzzle_data"]["layout"] = Json(std::vector<int>(30, 1));
    json["puzzle_data"]["answers"] = Json(std::vector<std::string>(30, "A"));
    json["puzzle_data"]["clues"]["A"] = Json::array({{{"clueNum", 7}, {"clueStart", 16}, {"clueEnd", 20}, {"value", "x"}}});
    json["puzzle_data"]["clues"]["D"] = Json::array();
    const auto clue = read(json)->acrossClues()[0];
    EXPECT_EQ(clue->gridWord()->startingSquare(), (GridPosition {1, 1}));
    EXPECT_EQ(clue->gridWord()->length(), 5);
    EXPECT_EQ(clue->number(), 6);
    EXPECT_EQ(clue->displayNumber(), 7);
}

// An empty list means that no answers were supplied. It is the one size other than the cell count
// that is accepted, and the layout is still read.
TEST(NYTJSONReaderTest, ADocumentWithoutAnswersReadsWithoutAcceptedAnswers)
{
    Json json = document();
    json["puzzle_data"]["answers"] = Json::array();
    const auto puzzle = read(json);
    EXPECT_FALSE(puzzle->hasPuzzleSpecifiedAnswers());
    EXPECT_TRUE(puzzle->isWhiteSquare({0, 0}));
}

// Follows the ways in other than calling makePuzzle() directly: the model, which picks the reader
// by the type identifier, and the conversion to Across Lite data.
TEST(NYTJSONReaderTest, ReachedThroughThePuzzleModelAndConvertedToAcrossLite)
{
    const QByteArray data = QByteArray::fromStdString(document().dump());
    const auto puzzle = CrosswordPuzzle::fromData(data, u"com.fenwary.vantrel.nytjson"_s);
    EXPECT_EQ(puzzle->acrossClues()[0]->text(), u"Pet"_s);
    const std::optional<QByteArray> acrossLite = NYTJSONReader::acrossLiteDataFromNYTJSONData(data);
    ASSERT_TRUE(acrossLite);
    EXPECT_TRUE(AcrossLiteDecoder::dataLooksLikeAcrossLitePuzzle(*acrossLite));
    // Valid JSON that is not a puzzle: the conversion reports failure by an empty result and does
    // not throw.
    EXPECT_FALSE(NYTJSONReader::acrossLiteDataFromNYTJSONData("[]"));
    platform::Error error;
    // With an error object passed in, makePuzzle() returns null and fills it, where the calls
    // without one throw.
    EXPECT_FALSE(NYTJSONReader::makePuzzle("{", &error));
    EXPECT_EQ(error.domain(), CrosswordPuzzleError::Domain);
}

// Takes one path for each fixture file.
class NYTJSONFixtureTest : public testing::TestWithParam<std::filesystem::path>
{
};

TEST_P(NYTJSONFixtureTest, ReadsPublisherDocumentsAndRefusesOtherShapes)
{
    VANTREL_SKIP_WITHOUT_FIXTURE(GetParam());
    const QByteArray data = vantrel::test::readFileBytes(GetParam());
    // Files with "converted" in their name have another shape, so the reader must refuse them. The
    // test ends here for them, as the checks below need a puzzle.
    if (GetParam().filename().string().find("converted") != std::string::npos) {
        EXPECT_THROW(NYTJSONReader::makePuzzle(data), CrosswordPuzzleError);
        return;
    }
    const auto puzzle = NYTJSONReader::makePuzzle(data);
    EXPECT_GT(puzzle->gridCellCount(), 0);
    EXPECT_FALSE(puzzle->acrossClues().isEmpty());
    EXPECT_FALSE(puzzle->downClues().isEmpty());
    EXPECT_TRUE(puzzle->publicationDate().has_value());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NYTJSONFixtureTest, testing::ValuesIn(fixtureFilesOrPlaceholder("nyt-json")), fixtureCaseName);

// Looks for features that the small document has only in single squares, or not at all. The counts
// need only be above zero, so the test does not depend on the exact board.
TEST(NYTJSONFixtureDetailTest, RebusCirclesAndShadingFromARealDocument)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const auto puzzle = NYTJSONReader::makePuzzle(vantrel::test::readFileBytes(fixtures / "nyt-json" / "lin313__crosswords_2023_02_12.json"));
    qsizetype rebus = 0, circled = 0, shaded = 0;
    for (const GridPosition &position : puzzle->gridPositions()) {
        // A comparison adds 1 when it is true. value(0) gives an empty string for a square without
        // answers, so such squares add nothing and need no check of their own.
        rebus += puzzle->puzzleSpecifiedAnswers(position).value(0).size() > 1;
        circled += puzzle->isCircled(position);
        shaded += puzzle->isShaded(position);
    }
    EXPECT_GT(rebus, 0);
    EXPECT_GT(circled, 0);
    EXPECT_GT(shaded, 0);
}

// Everything the reader builds, pinned by a digest of its fingerprint: reading faster must not read differently.
// The digests were recorded from the reader before its parse and its building of squares were sped up.
struct NYTFingerprintCase
{
    // Also the test's name, and what to look for when a digest has to be replaced.
    const char *name;
    /** A hand-made document, or empty for the fixture named by `fixture`. */
    std::function<Json()> document;
    // Null when `document` is set; the test does not look at it then.
    const char *fixture;
    const char *digest;
};

class NYTJSONFingerprintTest : public testing::TestWithParam<NYTFingerprintCase>
{
};

// The digest covers the whole fingerprint, so a mismatch shows that something changed but not
// what. The tests with single expectations above are the place to find out.
TEST_P(NYTJSONFingerprintTest, ReadsExactlyAsBefore)
{
    // A title made from the print date has the day and month names of the system's language.
    const QLocale::Language language = QLocale::system().language();
    // C is let through as well, because its day and month names are the English ones.
    if (language != QLocale::English && language != QLocale::C)
        GTEST_SKIP() << "the digests were recorded with English day and month names";
    QByteArray data;
    // An empty std::function is false, which selects the fixture file.
    if (GetParam().document) {
        data = QByteArray::fromStdString(GetParam().document().dump());
    } else {
        VANTREL_REQUIRE_FIXTURES(fixtures);
        data = vantrel::test::readFileBytes(fixtures / "nyt-json" / GetParam().fixture);
    }
    const auto puzzle = NYTJSONReader::makePuzzle(data);
    EXPECT_EQ(puzzleFingerprintDigest(*puzzle).toStdString(), GetParam().digest);
}

namespace
{

// The title in document() is already empty, so it is made from the type and the date. The "+03"
// also sends a signed number through the date reading.
Json withoutTitle()
{
    Json json = document();
    json["puzzle_meta"]["publishType"] = "Mini";
    json["puzzle_meta"]["printDate"] = "2023-+03-07";
    return json;
}

// The title's backslash and quotes have to be escaped in the JSON text, so reading it needs
// unescaping. The six answers include a list that starts with its short form, one that starts with
// the long one, a letter outside ASCII, a single space, and null and an empty list on the two
// black squares. The overlay keys mix both spellings.
Json rebusAndOverlays()
{
    Json json = document();
    json["puzzle_meta"]["title"] = "Given \u00e9 \\ \"quoted\"";
    json["puzzle_data"]["answers"] = Json::array({Json::array({"C", "CAT"}), "\u00c9", Json::array({"TT", "T"}), nullptr, " ", Json::array()});
    json["puzzle_data"]["overlayImage"] = {{"on_solve", "https://example.com/b.png"}, {"onStart", "https://example.com/a.png"}};
    return json;
}

// Uses plain white and black squares only, so neither circles nor shading enter this digest.
Json withoutAnswers()
{
    Json json = document();
    json["puzzle_data"]["answers"] = Json::array();
    json["puzzle_data"]["layout"] = Json::array({1, 1, 1, 0, 1, 0});
    return json;
}

// Two results that differ, so the digest also pins how a list with more than one is handled.
Json searchResult()
{
    return Json {{"status", "OK"}, {"results", Json::array({rebusAndOverlays(), document()})}};
}

} // namespace

// The first five cases are built from document(), so changing that function can change their
// digests even when the reader is untouched. A new digest should be recorded only when the
// difference in the puzzle is intended.
INSTANTIATE_TEST_SUITE_P(Documents, NYTJSONFingerprintTest,
    testing::Values(NYTFingerprintCase {"Small", document, nullptr, "9b0097f731cee76437726df91d65ef7546c51b84d477ddff1497aa41544c9dd2"},
        NYTFingerprintCase {"TitleFromTheDate", withoutTitle, nullptr, "27b8d7e22e86cea8c49d68e0338b754d604b352fe964b665abbc92fe51849272"},
        NYTFingerprintCase {"RebusAndOverlays", rebusAndOverlays, nullptr, "44f69e8245dd78de6e643e623cb49669dec7549a3413bb7f65bd3ce03021d769"},
        NYTFingerprintCase {"WithoutAnswers", withoutAnswers, nullptr, "fa792dda2322adc9a4e8efd176ff2d12a8f000b4cdd960a4033847c3aa64b6d4"},
        NYTFingerprintCase {"SearchResult", searchResult, nullptr, "156d3ddcc128277b3f5c6cf44861f968e136ac1d0de93fbcd4cdcb674f89f5d1"},
        NYTFingerprintCase {"Sunday", nullptr, "lin313__crosswords_2023_02_12.json", "5f5fed7fdee01e8697f4b006ec3bd373d7f014c93ac73271fcafa77d9195766a"},
        NYTFingerprintCase {"Weekday", nullptr, "lin313__crosswords_2023_01_05.json", "6c8cd23e7a46126d403cb213e5af9c8c509e7401c8e1d06d1b0739b820b04a57"},
        NYTFingerprintCase {"NewYear", nullptr, "lin313__crosswords_2023_01_01.json", "a9361fa8bffdbc3b3c39056287632f2816f74fd8e17a90a4de474dbdce6ecf6b"},
        NYTFingerprintCase {
            "Empty", nullptr, "lin313__crosswords_empty_2023_01_05_empty.json", "70d6fecdfeea994ff2a3fcd3c5e268ca63bc098099ccf9c8d00dca45893ec404"},
        NYTFingerprintCase {"Mini", nullptr, "lin313__crosswords_mini_2023_01_26.json", "95165e4059c1ef7d8cd3431fd777a28413da55896df4a034f16b6c03d9b96c74"}),
    [](const testing::TestParamInfo<NYTFingerprintCase> &info) { return std::string(info.param.name); });

// A clue's members are found in one walk over them: a later duplicate still wins, snake-case keys still match,
// and a damaged clue is still refused for its first problem in reading order.
struct NYTClueMemberCase
{
    // As in the other suites, this is used as the test's name and must be unique here.
    const char *name;
    /** Text replaced in the compact document (keys in alphabetical order) and its replacement. */
    const char *from;
    // May be empty, which removes the text.
    const char *to;
    /** The first Across clue's text, or empty when the document is refused. */
    const char16_t *text;
    // Compared in full, unlike an excerpt; left empty when the clue is accepted.
    const char16_t *reason;
};

class NYTJSONClueMemberTest : public testing::TestWithParam<NYTClueMemberCase>
{
};

// Edits the written text and not the Json value, because a Json object holds one value per key and
// could not carry a duplicate, and would sort its keys again.
TEST_P(NYTJSONClueMemberTest, ReadsOrRefusesTheClue)
{
    std::string text = document().dump();
    // Finds the first occurrence. "A" is written before "D", so a member that both clues have is
    // changed in the Across clue, the one the expectations are about.
    const size_t at = text.find(GetParam().from);
    // Stops here if document() no longer contains the text; replace() would throw for this
    // position.
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, std::strlen(GetParam().from), GetParam().to);
    const QByteArray data = QByteArray::fromStdString(text);
    // Looks at the first character: an empty text, not a null pointer, marks a case that must be
    // refused.
    if (*GetParam().text) {
        EXPECT_EQ(NYTJSONReader::makePuzzle(data)->acrossClues()[0]->text(), QString::fromUtf16(GetParam().text));
        return;
    }
    try {
        (void)NYTJSONReader::makePuzzle(data);
        FAIL() << "accepted";
    } catch (const CrosswordPuzzleError &error) {
        EXPECT_EQ(error.reason(), QString::fromUtf16(GetParam().reason));
    }
}

// Key matching ignores case as well as underscores, as "CLUE_START" shows, and a null "formatted"
// counts as absent. The reasons name the path in camel case although the document says
// "puzzle_data". In FirstProblemInReadingOrder clueEnd is missing and the value is a number; the
// missing member must be reported, even though the walk meets the wrong value without having seen
// any clueEnd.
INSTANTIATE_TEST_SUITE_P(Clues, NYTJSONClueMemberTest,
    testing::Values(NYTClueMemberCase {"LaterDuplicateWins", R"("value":" Pet ")", R"("value":" Pet ","value":"Dog")", u"Dog", u""},
        NYTClueMemberCase {"SnakeCaseKeys", R"("clueEnd":2,"clueNum":1,"clueStart":0)", R"("clue_end":2,"clue_num":1,"CLUE_START":0)", u"Pet", u""},
        NYTClueMemberCase {"NullFormatting", R"("formatted":"<i>Pet</i>")", R"("formatted":null)", u"Pet", u""},
        NYTClueMemberCase {"MissingEnd", R"("clueEnd":2,)", "", u"", u"\u201CpuzzleData.clues.A[0].clueEnd\u201D is missing"},
        NYTClueMemberCase {"NumberAsText", R"("clueNum":1)", R"("clueNum":"1")", u"", u"\u201CpuzzleData.clues.A[0].clueNum\u201D is not a whole number"},
        NYTClueMemberCase {"FirstProblemInReadingOrder", R"("clueEnd":2,"clueNum":1,"clueStart":0,"formatted":"<i>Pet</i>","value":" Pet ")",
            R"("clueNum":1,"clueStart":0,"formatted":"<i>Pet</i>","value":7)", u"", u"\u201CpuzzleData.clues.A[0].clueEnd\u201D is missing"},
        NYTClueMemberCase {"TextValue", R"("value":" Pet ")", R"("value":7)", u"", u"\u201CpuzzleData.clues.A[0].value\u201D is not a text"}),
    [](const testing::TestParamInfo<NYTClueMemberCase> &info) { return std::string(info.param.name); });
