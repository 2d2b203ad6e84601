// Crosswords scraped from web pages: building the puzzle, finding the JSON, and fetching pages from the
// loopback server.

#include "DownloadTestSupport.h"

#include <VantrelFoundation/Formats/WebScraper/WebCrosswordScraperClient.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <QStringEncoder>

using namespace downloadtest;
using namespace Qt::StringLiterals;
using Code = WebCrosswordScraperError::Code;
using Direction = ScrapedCrosswordClue::Direction;

namespace
{

// A publisher's own record, as a source using the scraper would declare it.
struct PagePuzzle
{
    // The side of a square grid: payloadOf copies it to both width and height, so 3 stands for
    // nine cells.
    qint64 size = 0;
    // One string for each cell, row by row from the top left.
    std::vector<std::string> grid;
    // Pairs of printed number and clue text. There is no matching down list, so a puzzle built
    // from such a page has across clues only.
    std::vector<std::pair<qint64, std::string>> across;
    std::string title;
};

void from_json(const nlohmann::json &json, PagePuzzle &puzzle)
{
    // Size and grid are required: at() throws when the key is absent, and get_to() throws when the
    // value has the wrong type. Neither is a WebCrosswordScraperError.
    json.at("size").get_to(puzzle.size);
    json.at("grid").get_to(puzzle.grid);
    // A page without "across" gives an empty array here and the loop does nothing. Each clue is
    // itself an array, so [1, "Top"] gives number 1 and text "Top"; a shorter array makes at()
    // throw.
    for (const auto &clue : json.value("across", nlohmann::json::array()))
        puzzle.across.emplace_back(clue.at(0).get<qint64>(), clue.at(1).get<std::string>());
    puzzle.title = json.value("title", std::string());
}

// Turns the decoded record into the neutral payload. PagesFromTheServer hands this function to its
// scraper, which is why it takes a page address that it has no use for.
ScrapedCrosswordPayload payloadOf(const PagePuzzle &page, const std::optional<QUrl> &)
{
    ScrapedCrosswordPayload payload;
    payload.width = payload.height = page.size;
    for (const std::string &cell : page.grid)
        payload.cells << QString::fromStdString(cell);
    // The direction is written on the clue as well as implied by the list it goes into. The two
    // have to agree, because a clue whose direction differs from its list is expected to be
    // skipped when the puzzle is built.
    for (const auto &[number, text] : page.across)
        payload.acrossClues.append(ScrapedCrosswordClue {number, QString::fromStdString(text), std::nullopt, Direction::across});
    payload.title = QString::fromStdString(page.title);
    return payload;
}

// The 3 × 3 grid whose centre alone is black.
ScrapedCrosswordPayload ring()
{
    ScrapedCrosswordPayload payload;
    payload.width = payload.height = 3;
    // Cells run row by row, so index 4 is column 1, row 1, the centre. The tests change single
    // cells by these indexes.
    payload.cells = {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"#"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s};
    return payload;
}

// Gives the code of the refusal, or nothing when the puzzle was built. Only the scraper's own
// error is caught; an exception of another type leaves the function and fails the test.
std::optional<Code> buildError(const ScrapedCrosswordPayload &payload, WebCrosswordScraperError *details = nullptr)
{
    try {
        (void)WebCrosswordScraperClient::makePuzzle(payload);
    } catch (const WebCrosswordScraperError &error) {
        // The error is copied out because the caught reference is gone once the handler ends. When
        // nothing is thrown, the caller's object keeps its old value.
        if (details)
            *details = error;
        return error.code();
    }
    return std::nullopt;
}

// The same grid as ring(), in the shape that from_json reads. Its title and its two across clues
// are what PagesFromTheServer looks for afterwards.
const QByteArray pageJSON = R"({"size": 3, "title": "Ring", "grid": ["a","b","c","d","#","e","f","g","h"], "across": [[1, "Top"], [3, "Bottom"]]})";

} // namespace

// Each case spoils a sound ring in one way and names the refusal that must follow, together with
// the details the error must carry.
TEST(WebCrosswordScraper, BuildingRefusals)
{
    struct Case
    {
        const char *name;
        std::function<void(ScrapedCrosswordPayload &)> change;
        std::optional<Code> expected;
        // Cases that name no details are compared with the fields of a plain network error, so an
        // unsupportedGridSize error has to report the same values as that one in the five fields
        // checked below.
        WebCrosswordScraperError details {Code::networkError};
    };
    const Case cases[] = {
        {"ThreeCellsForTwoByTwo",
            [](auto &p) {
                // A 2 × 2 grid needs 4 cells and gets 3, which the error must report as expected
                // 4, actual 3.
                p.width = p.height = 2;
                p.cells = {u"a"_s, u"b"_s, u"c"_s};
            },
            Code::invalidCellCount, WebCrosswordScraperError::invalidCellCount(4, 3)},
        {"ZeroWidthBeforeCounting",
            [](auto &p) {
                // The height stays 3, and 0 × 3 is 0, which agrees with the empty cell list. A
                // check of the count alone would let this through, so the size must be refused by
                // itself.
                p.width = 0;
                p.cells = {};
            },
            Code::unsupportedGridSize},
        {"BeyondWhatAnyReaderAccepts",
            [](auto &p) {
                // 3,000,000,000 is above the largest signed 32-bit value, 2,147,483,647, and the
                // cell list is empty. The answer must still be about the size, not about the count
                // of cells.
                p.width = p.height = 3'000'000'000;
                p.cells = {};
            },
            Code::unsupportedGridSize},
        {"HashAmongAlternatives", [](auto &p) { p.cells[0] = u"a|#"_s; }, Code::invalidCellValue, WebCrosswordScraperError::invalidCellValue(u"a|#"_s)},
        {"OnlyABar", [](auto &p) { p.cells[0] = u" | "_s; }, Code::invalidCellValue, WebCrosswordScraperError::invalidCellValue(u"|"_s)},
        {"ClueWithoutASquare",
            [](auto &p) {
                // The ring's numbers stop at 3, so 4 belongs to no square and the clue cannot be
                // placed.
                p.acrossClues = {{4, u"Nowhere"_s, std::nullopt, Direction::across}};
            },
            Code::missingClue, WebCrosswordScraperError::missingClue(4, Direction::across)},
        {"AcrossClueOfADownOnlySquare",
            [](auto &p) {
                // Square 2 is the top right corner. It has a white square to its left, so no
                // across word begins there; the number exists, but an across word for it has no
                // length.
                p.acrossClues = {{2, u"Side"_s, std::nullopt, Direction::across}};
            },
            Code::missingWordLength, WebCrosswordScraperError::missingWordLength(2, Direction::across)},
        {"ClueOfTheOtherDirectionIsSkipped",
            [](auto &p) {
                // The same number in the same list as the case before, but marked down. The clue
                // is passed over instead of refused, and the puzzle is built.
                p.acrossClues = {{2, u"Side"_s, std::nullopt, Direction::down}};
            },
            std::nullopt},
    };
    for (const Case &c : cases) {
        // A fresh ring for each case, so that no change carries over into the next one.
        ScrapedCrosswordPayload payload = ring();
        c.change(payload);
        WebCrosswordScraperError details(Code::networkError);
        EXPECT_EQ(buildError(payload, &details), c.expected) << c.name;
        // Details mean something only after a refusal; for a puzzle that was built, the local
        // error still holds its starting value.
        if (c.expected) {
            EXPECT_EQ(details.expected(), c.details.expected()) << c.name;
            EXPECT_EQ(details.actual(), c.details.actual()) << c.name;
            EXPECT_EQ(details.cellText(), c.details.cellText()) << c.name;
            EXPECT_EQ(details.number(), c.details.number()) << c.name;
            EXPECT_EQ(details.direction(), c.details.direction()) << c.name;
        }
    }
}

TEST(WebCrosswordScraper, GridNumberingCluesAndDate)
{
    ScrapedCrosswordPayload payload = ring();
    // A bar separates alternative answers. Spaces around them are dropped and letters raised, so "
    // a | b " must come out as A and B.
    payload.cells[0] = u" a | b "_s;
    // A full stop marks a black square just as "#" does, even with spaces around it. Index 4 is
    // the square at (1, 1) checked below.
    payload.cells[4] = u" . "_s;
    // The first clue has a marked-up form as well as its plain text. The plain text is what text()
    // must return, without the spaces and line break at its ends.
    payload.acrossClues = {{1, u"  Top row \n"_s, u"<i>Top</i> row"_s, Direction::across}, {3, u"Bottom"_s, std::nullopt, Direction::across}};
    payload.downClues = {{1, u"Left"_s, std::nullopt, Direction::down}, {2, u"Right"_s, std::nullopt, Direction::down}};
    payload.title = u"Ring"_s;
    // 22:00 in New York on 7 March is 8 March in UTC.
    payload.publicationDate = platform::Date::fromQDateTime(QDateTime(QDate(2024, 3, 8), QTime(3, 0), Qt::UTC));
    const auto puzzle = WebCrosswordScraperClient::makePuzzle(payload);

    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers(GridPosition {0, 0}), (QStringList {u"A"_s, u"B"_s}));
    EXPECT_FALSE(puzzle->isWhiteSquare(GridPosition {1, 1}));
    EXPECT_EQ(puzzle->title(), u"Ring"_s);
    // An assertion that stops the test, since the next check dereferences the date.
    ASSERT_TRUE(puzzle->publicationDate());
    // The day must be the one in New York; read in UTC, the same moment would give 8.
    EXPECT_EQ(puzzle->publicationDate()->dayOfMonth(), 7);

    struct Word
    {
        qint64 column, row, length, storedNumber;
    };
    // Compares the clues in order with the words they should lead to. The size check comes first
    // because the loop indexes the clue list by the expected length; when it fails it leaves only
    // this lambda, and the test goes on.
    const auto check = [](const CrosswordPuzzle::ClueList &clues, const std::vector<Word> &expected) {
        ASSERT_EQ(size_t(clues.size()), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto &word = clues[qsizetype(i)]->gridWord();
            EXPECT_EQ(word->startingSquare(), (GridPosition {expected[i].column, expected[i].row}));
            EXPECT_EQ(word->length(), expected[i].length);
            EXPECT_EQ(clues[qsizetype(i)]->number(), expected[i].storedNumber);
        }
    };
    // Numbered 1 at (0,0) across and down, 2 at (2,0) down, 3 at (0,2) across; stored numbers count from 0.
    check(puzzle->acrossClues(), {{0, 0, 3, 0}, {0, 2, 3, 2}});
    // The black centre cuts the middle row and the middle column into single squares, which make
    // no words. That leaves two words each way, and number 2 appears only among the down clues,
    // stored as 1.
    check(puzzle->downClues(), {{0, 0, 3, 0}, {2, 0, 3, 1}});
    EXPECT_EQ(puzzle->acrossClues().first()->text(), u"Top row"_s);
}

// Pages are searched both ways, by script id and by variable name. The cases fix what may vary
// (letter case, quotes, spacing, further attributes) and what may not: ids and names are matched
// literally, so the dot in "p.1" must not match the X in "pX1".
TEST(WebCrosswordScraper, FindingTheJSON)
{
    using Strategy = EmbeddedJSONExtractionStrategy;
    struct Case
    {
        const char *name;
        Strategy strategy;
        QString page;
        std::optional<QByteArray> expected; // nothing: extractionFailed
    };
    const Case cases[] = {
        {"ScriptTag", Strategy::scriptTag(u"puzzle"_s), u"<p>x</p><script id=\"puzzle\" type=\"application/json\">\n {\"a\": 1} \n</script>"_s, "{\"a\": 1}"},
        {"CapitalsSingleQuotesFurtherAttributes", Strategy::scriptTag(u"puzzle-data"_s),
            u"<SCRIPT type=\"application/json\" ID = 'puzzle-data' data-x=\"1\">[2]</SCRIPT>"_s, "[2]"},
        {"IdIsLiteral", Strategy::scriptTag(u"p.1"_s), u"<script id=\"pX1\">[1]</script><script id=\"p.1\">[2]</script>"_s, "[2]"},
        {"FirstOfTwo", Strategy::scriptTag(u"p"_s), u"<script id=\"p\">[1]</script><script id=\"p\">[2]</script>"_s, "[1]"},
        {"EmptyScript", Strategy::scriptTag(u"p"_s), u"<script id=\"p\"></script>"_s, std::nullopt},
        {"NoSuchScript", Strategy::scriptTag(u"p"_s), u"<script id=\"q\">[1]</script>"_s, std::nullopt},
        {"LetArray", Strategy::javaScriptVariable(u"grid"_s), u"<script>let grid = [1, 2, 3];\nrun(grid);</script>"_s, "[1, 2, 3]"},
        {"ConstObjectSpaced", Strategy::javaScriptVariable(u"window_data"_s), u"CONST window_data={\"a\":{\"b\":1}} ;"_s, "{\"a\":{\"b\":1}}"},
        {"NoSemicolon", Strategy::javaScriptVariable(u"grid"_s), u"<script>let grid = [1, 2, 3]\nrun(grid)</script>"_s, std::nullopt},
        {"NameIsLiteral", Strategy::javaScriptVariable(u"a.b"_s), u"var aXb = [1]; var a.b = [2];"_s, "[2]"},
    };
    // A refusal leaves `found` empty, so one comparison at the end serves both outcomes: an
    // unexpected error fails against the expected text, and unexpected text fails against nothing.
    for (const Case &c : cases) {
        std::optional<QByteArray> found;
        try {
            found = extractEmbeddedJSON(c.page, c.strategy);
        } catch (const WebCrosswordScraperError &error) {
            EXPECT_EQ(error.code(), Code::extractionFailed) << c.name;
        }
        EXPECT_EQ(found, c.expected) << c.name;
    }

    // JSON text with an unpaired surrogate has no UTF-8 form.
    try {
        // The high surrogate is followed by a quotation mark instead of a low surrogate. The
        // script element itself can be found, so the error has to be invalidEncoding and not
        // extractionFailed.
        extractEmbeddedJSON(u"<script id=\"p\">[\"\xD800\"]</script>"_s, Strategy::scriptTag(u"p"_s));
        // Reached only when nothing was thrown; without it, a call that returned normally would
        // pass unnoticed.
        ADD_FAILURE() << "an unpaired surrogate was encoded";
    } catch (const WebCrosswordScraperError &error) {
        EXPECT_EQ(error.code(), Code::invalidEncoding);
    }
}

// The declaration is 9 characters long, so the page holds 2,097,152 / 9 = 233,016 copies of it,
// with no closing brace or semicolon anywhere. Scanning to the end from each one would cost time
// that grows with the square of the page's length.
TEST(WebCrosswordScraper, AHostilePageIsGivenUpOn)
{
    // Two megabytes of declarations that never close: each one's lazy match runs to the end of the page.
    const QString hostile = QString(u"var p = {"_s).repeated(2 * 1024 * 1024 / 9);
    try {
        extractEmbeddedJSON(hostile, EmbeddedJSONExtractionStrategy::javaScriptVariable(u"p"_s));
        ADD_FAILURE() << "the hostile page gave JSON";
    } catch (const WebCrosswordScraperError &error) {
        // Giving up is reported with the same code as finding no JSON, so callers have one case to
        // handle.
        EXPECT_EQ(error.code(), Code::extractionFailed);
    }
}

TEST(WebCrosswordScraper, PageText)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        std::optional<QString> expected;
    };
    // These encoders write no byte order mark unless asked to, so the cases below add the mark by
    // hand and the case without one really has none.
    QStringEncoder big(QStringConverter::Utf16BE);
    QStringEncoder little(QStringConverter::Utf16LE);
    // In little endian UTF-16 the é becomes the bytes E9 00, which are not valid UTF-8, so the
    // text without a mark cannot be accepted as UTF-8 by mistake. The last character needs a
    // surrogate pair, which must survive.
    const QString text = u"Grille \u00E9t\u00E9 \U0001F600"_s;
    // Byte strings with explicit lengths may contain zero bytes, which would otherwise end them
    // early. After its mark, the odd case has one byte, half a UTF-16 unit; the last case has the
    // unit D800 followed by 0041, an ordinary letter, where a low surrogate is needed.
    const Case cases[] = {
        {"UTF8", text.toUtf8(), text},
        {"UTF16LittleEndianWithMark", QByteArray("\xFF\xFE", 2) + QByteArray(little.encode(text)), text},
        {"UTF16BigEndianWithMark", QByteArray("\xFE\xFF", 2) + QByteArray(big.encode(text)), text},
        {"UTF16WithoutMarkIsLittleEndian", QByteArray(little.encode(text)), text},
        {"OddByteCount", QByteArray("\xFF\xFE\x41", 3), std::nullopt},
        {"UnpairedSurrogate", QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebCrosswordScraperClient::pageText(c.body), c.expected) << c.name;
}

TEST(WebCrosswordScraper, PagesFromTheServer)
{
    struct Counting : EmbeddedJSONCrosswordPageScraper<PagePuzzle>
    {
        using EmbeddedJSONCrosswordPageScraper::EmbeddedJSONCrosswordPageScraper;
        // Counts the call and then scrapes as the base class does, so the test can tell a page
        // refused before scraping from one refused by it.
        ScrapedCrosswordPayload scrape(const QString &html, const std::optional<QUrl> &url) const override
        {
            ++*calls;
            return EmbeddedJSONCrosswordPageScraper::scrape(html, url);
        }
        // scrape() is const, so the count sits behind a pointer, where it can still be raised.
        std::shared_ptr<int> calls = std::make_shared<int>(0);
    };
    const QString scriptPage = u"<html><script id=\"xw\" type=\"application/json\">"_s + QString::fromUtf8(pageJSON) + u"</script></html>"_s;
    const QString variablePage = u"<script>var xw = "_s + QString::fromUtf8(pageJSON) + u";</script>"_s;
    QStringEncoder little(QStringConverter::Utf16LE);
    struct Case
    {
        const char *name;
        ScriptedResponse response;
        EmbeddedJSONExtractionStrategy strategy;
        std::optional<Code> error; // nothing: a puzzle titled "Ring"
        // Zero where the response must be refused before its text reaches the scraper: a 404, or a
        // body that cannot be decoded.
        int scrapes;
    };
    // The 404 carries the same good page as the first case, so only its status can be the reason
    // for refusal. The last body is a UTF-16 mark and one lone byte: too short for a UTF-16 unit,
    // and not UTF-8 either, since FF never occurs there.
    const Case cases[] = {
        {"ScriptTagPage", ScriptedResponse::text(200, scriptPage.toUtf8(), "text/html"), EmbeddedJSONExtractionStrategy::scriptTag(u"xw"_s), std::nullopt, 1},
        {"VariablePage", ScriptedResponse::text(200, variablePage.toUtf8(), "text/html"), EmbeddedJSONExtractionStrategy::javaScriptVariable(u"xw"_s),
            std::nullopt, 1},
        {"UTF16Page", ScriptedResponse::text(200, QByteArray("\xFF\xFE", 2) + QByteArray(little.encode(scriptPage)), "text/html; charset=utf-16"),
            EmbeddedJSONExtractionStrategy::scriptTag(u"xw"_s), std::nullopt, 1},
        {"NotFound", ScriptedResponse::text(404, scriptPage.toUtf8(), "text/html"), EmbeddedJSONExtractionStrategy::scriptTag(u"xw"_s), Code::invalidResponse,
            0},
        {"NoUnicodeEncoding", ScriptedResponse::text(200, QByteArray("\xFF\xFE\xFF", 3), "text/html"), EmbeddedJSONExtractionStrategy::scriptTag(u"xw"_s),
            Code::invalidEncoding, 0},
    };
    LoopbackOnlyGuard guard;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so the request count at the end belongs to this case alone.
        LoopbackHTTPServer server;
        server.setResponse("GET", "/puzzle", c.response);
        const auto scraper = std::make_shared<Counting>(c.strategy, payloadOf);
        // The client is a temporary that is gone after this statement, so the fetch must be able
        // to finish without it.
        auto future = WebCrosswordScraperClient().crosswordPuzzle(server.url(u"/puzzle"_s), scraper);
        // The test stops here if the wait runs out, because result() would otherwise block on an
        // unfinished future.
        ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
        std::optional<Code> error;
        std::shared_ptr<CrosswordPuzzle> puzzle;
        try {
            // result() throws again, in this thread, the exception that the work ended with.
            puzzle = future.result();
        } catch (const WebCrosswordScraperError &e) {
            error = e.code();
        }
        EXPECT_EQ(error, c.error);
        if (!c.error) {
            ASSERT_TRUE(puzzle);
            EXPECT_EQ(puzzle->title(), u"Ring"_s);
            EXPECT_EQ(puzzle->acrossClues().size(), 2);
        }
        EXPECT_EQ(*scraper->calls, c.scrapes);
        // One request whether the fetch succeeded or failed: a refused response must not be asked
        // for again.
        EXPECT_EQ(server.requests().size(), 1);
    }
}
