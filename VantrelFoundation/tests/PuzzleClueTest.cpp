/*
 * Follows a crossword clue from its JSON form to the HTML and formatted text that are displayed.
 * Decoding and encoding go through a CrosswordCodingContext, which supplies the grid width, the
 * direction and the next clue index, so those tests check both the clue and what happens to the
 * context. The display tests build clues directly and compare the markup exactly, because clue
 * text may carry HTML that has to be filtered, balanced or escaped first. The formatted text is
 * then checked for fonts and colours that fit the desktop.
 */
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <KTFoundation/Errors/KTDecodingError.h>

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>

using Json = nlohmann::ordered_json;

namespace
{

// Returns the word shared and immutable, the form in which a clue holds it. The number can stay 0
// because these tests read the number from the clue, not from the word.
std::shared_ptr<const PuzzleWord> word(qint64 column, qint64 row, qint64 length, PuzzleFocusDirection direction, qint64 number = 0)
{
    return std::make_shared<const PuzzleWord>(GridPosition {column, row}, length, direction, number, 0);
}

QString q(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Fixes the point size, so results do not depend on the desktop's setting. QFontDatabase needs a
// running QGuiApplication, so do not call this from a static initialiser.
QFont systemFont(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    return font;
}

// Renders with the last flag set, which gives a div without a font size, so the 22 points do not
// show up in the expected strings.
QString mainAreaHTML(const PuzzleClue &clue)
{
    return clue.displayHTML(systemFont(22), false, QStringLiteral("&nbsp;"), QString(), false, false, true);
}

} // namespace

TEST(PuzzleClueTest, InitialiserTrimsButDecodingKeepsText)
{
    const PuzzleClue clue(q(u"  Capital of France\n"), std::nullopt, 0, word(0, 0, 5, PuzzleFocusDirection::across));
    EXPECT_EQ(clue.text(), q(u"Capital of France"));
    EXPECT_EQ(clue.copy()->text(), clue.text());
    EXPECT_EQ(clue.copy()->gridWord(), clue.gridWord()); // copies share the word

    CrosswordCodingContext context {15, PuzzleFocusDirection::across, 0};
    // The surrounding blanks and the newline are part of the stored text; trimming them here would
    // change a puzzle that is merely read and written again.
    const auto decoded = PuzzleClue::fromJSON(Json::parse(R"j({"num":1,"text":"  Capital of France\n","html":null,"start":0,"end":4})j"), &context);
    EXPECT_EQ(decoded->text(), q(u"  Capital of France\n"));
}

TEST(PuzzleClueTest, DecodingBuildsTheWordFromTheContext)
{
    CrosswordCodingContext context {15, PuzzleFocusDirection::across, 7};
    const auto across = PuzzleClue::fromJSON(Json::parse(R"j({"num":1,"text":"Same","html":"Same","start":0,"end":2})j"), &context);
    // Numbers count from 1 in the JSON and from 0 in the clue: num 1 becomes number 0.
    EXPECT_EQ(across->number(), 0);
    // HTML identical to the text adds nothing, so it is dropped and the clue counts as plain.
    EXPECT_EQ(across->htmlText(), std::nullopt);
    EXPECT_EQ(across->gridWord()->startingSquare(), (GridPosition {0, 0}));
    // Start and end are both inclusive: 2 - 0 + 1 = 3 cells.
    EXPECT_EQ(across->gridWord()->length(), 3);
    // The clue takes index 7 from the context, which then moves on to 8, so clues have to be
    // decoded in the order of their array.
    EXPECT_EQ(across->gridWord()->clueArrayIndex(), 7);
    EXPECT_EQ(context.nextClueIndex, 8);

    context.clueDirection = PuzzleFocusDirection::down;
    const auto down = PuzzleClue::fromJSON(Json::parse(R"j({"num":12,"text":"T","html":"<i>T</i>","start":17,"end":47})j"), &context);
    // Offsets count cells row by row: 17 = 1 * 15 + 2 is column 2, row 1. Going down, one step is
    // a whole row, so the length is (47 - 17) / 15 + 1 = 3.
    EXPECT_EQ(down->gridWord()->startingSquare(), (GridPosition {2, 1}));
    EXPECT_EQ(down->gridWord()->length(), 3);
    EXPECT_TRUE(down->gridWord()->isDown());
    EXPECT_EQ(down->htmlText(), q(u"<i>T</i>"));
    EXPECT_EQ(down->displayNumber(), 12);

    // HTML that is not text is no HTML.
    const auto numberHTML = PuzzleClue::fromJSON(Json::parse(R"j({"num":2,"text":"T","html":5,"start":0,"end":0})j"), &context);
    EXPECT_EQ(numberHTML->htmlText(), std::nullopt);
}

TEST(PuzzleClueTest, DecodingFailuresLeaveTheContextAlone)
{
    // In order: no number, a number given as a string, text that is not a string, no start, a
    // fractional end, a number whose conversion to counting from 0 would overflow, and a pair of
    // offsets whose difference would overflow.
    const char *badObjects[] = {
        R"j({"text":"T","start":0,"end":2})j",
        R"j({"num":"1","text":"T","start":0,"end":2})j",
        R"j({"num":1,"text":3,"start":0,"end":2})j",
        R"j({"num":1,"text":"T","end":2})j",
        R"j({"num":1,"text":"T","start":0,"end":2.5})j",
        R"j({"num":-9223372036854775808,"text":"T","start":0,"end":2})j",
        R"j({"num":1,"text":"T","start":-9223372036854775807,"end":9223372036854775807})j",
    };
    for (const char *bad : badObjects) {
        // A fresh context for each object, so an index consumed by one failure cannot hide in the
        // next.
        CrosswordCodingContext context {1, PuzzleFocusDirection::down, 3};
        EXPECT_THROW(PuzzleClue::fromJSON(Json::parse(bad), &context), KTDecodingError) << bad;
        EXPECT_EQ(context.nextClueIndex, 3) << bad;
    }
    const Json good = Json::parse(R"j({"num":1,"text":"T","start":0,"end":2})j");
    // A width of 0 would mean dividing by zero when offsets become rows and columns, so even a
    // well-formed clue is refused.
    CrosswordCodingContext zeroWidth {0, PuzzleFocusDirection::across, 0};
    EXPECT_THROW(PuzzleClue::fromJSON(good, &zeroWidth), KTDecodingError);
    // A null context raises the clue's own error type, which keeps a caller's mistake apart from
    // bad data.
    EXPECT_THROW(PuzzleClue::fromJSON(good, nullptr), PuzzleClueError);
}

TEST(PuzzleClueTest, EncodingWritesCellOffsets)
{
    const PuzzleClue clue(q(u"Clue"), std::nullopt, 4, word(2, 1, 3, PuzzleFocusDirection::across));
    CrosswordCodingContext context {15, PuzzleFocusDirection::across, 0};
    // The string comparison also fixes the key order, which ordered_json keeps as inserted, and
    // requires an explicit null for absent HTML. Number 4 is written as 5, and column 2 of row 1
    // as 1 * 15 + 2 = 17.
    EXPECT_EQ(clue.toJSON(&context).dump(), R"j({"num":5,"text":"Clue","html":null,"start":17,"end":19})j");
    EXPECT_THROW((void)clue.toJSON(nullptr), PuzzleClueError);

    const PuzzleClue down(q(u"Clue"), q(u"<b>Clue</b>"), 0, word(2, 1, 3, PuzzleFocusDirection::down));
    // The context still says across, yet the end follows the word's own direction: the last cell
    // is in row 3, so 3 * 15 + 2 = 47.
    const Json json = down.toJSON(&context);
    EXPECT_EQ(json["end"], 47);
    // Decoding under an across context would read 17 to 47 as 31 cells in a row, so only the HTML
    // is compared here.
    EXPECT_EQ(PuzzleClue::fromJSON(json, &context)->htmlText(), q(u"<b>Clue</b>"));
}

TEST(PuzzleClueTest, AccessibilityAndScriptingDirection)
{
    const PuzzleClue down(q(u"River to the Rhine"), std::nullopt, 11, word(0, 0, 3, PuzzleFocusDirection::down));
    // Spoken numbers count from 1 like printed ones, so number 11 is read as 12.
    EXPECT_EQ(down.accessibilityDescription(), q(u"12 down, River to the Rhine"));
    EXPECT_EQ(down.directionForAppleScript(), 0x446F776EU);
    EXPECT_EQ(PuzzleClue(q(u"x"), std::nullopt, 0, word(0, 0, 3, PuzzleFocusDirection::across)).directionForAppleScript(), 0x61587373U);
}

TEST(PuzzleClueTest, DisplayHTMLForms)
{
    const PuzzleClue clue(q(u"Capital of France"), std::nullopt, 0, word(0, 0, 5, PuzzleFocusDirection::across));
    // The empty extra style leaves two blanks before font-family. The spacer is inserted as
    // markup, so &nbsp; is not escaped again.
    EXPECT_EQ(mainAreaHTML(clue).toStdString(),
        "<div class='clue' style='display: flex; align-items: baseline;  font-family: -apple-system;'><span class='clueNumber'>1.</span>"
        "<span class='clueNumberSpacer'>&nbsp;</span><span class='clueText'>Capital of France</span></div>");
    // The second argument adds the direction letter to the number, giving 1a. With the last flag
    // off, the clue becomes a span with its own background and font size, and the extra style
    // lands between them.
    EXPECT_EQ(clue.displayHTML(systemFont(13), true, QStringLiteral(" "), QStringLiteral("color: red;"), false, false, false).toStdString(),
        "<span class='clue' style='display: flex; align-items: baseline; background-color: transparent; color: red; font-family: -apple-system; "
        "font-size: 13.0px;'><span class='clueNumber'>1a.</span><span class='clueNumberSpacer'> </span><span class='clueText'>Capital of France</span></span>");
}

TEST(PuzzleClueTest, ImagesGainThePlainClueAsAlternativeText)
{
    // The same markup serves as the clue's HTML and as the argument, so the result depends on the
    // argument and the plain text Fruit alone.
    const auto html = [](const char16_t *markup) {
        return PuzzleClue(q(u"Fruit"), q(markup), 0, word(0, 0, 5, PuzzleFocusDirection::across)).addingPlainTextToImageDescriptions(q(markup));
    };
    EXPECT_EQ(html(u"<img src=\"https://e.test/a.png\">"), q(u"<img alt=\"(Plain text clue: Fruit)\" src=\"https://e.test/a.png\">"));
    // An alternative text that matches the plain clue apart from case and outer blanks already
    // says enough and is left untouched.
    EXPECT_EQ(html(u"<img src=\"https://e.test/a.png\" alt=\" fruit \">"), q(u"<img src=\"https://e.test/a.png\" alt=\" fruit \">"));
    // A different description is kept and the plain clue is appended to it, inside the quote style
    // the tag already uses.
    EXPECT_EQ(html(u"<img alt='An apple' src=\"https://e.test/a.png\">"), q(u"<img alt='An apple (Plain text clue: Fruit)' src=\"https://e.test/a.png\">"));
    // An empty description is filled as if it were missing. Each image in the markup is handled,
    // and the tag name keeps its case.
    EXPECT_EQ(html(u"<img alt=\"\"><IMG>"), q(u"<img alt=\"(Plain text clue: Fruit)\"><IMG alt=\"(Plain text clue: Fruit)\">"));

    // The plain clue's own quotes cannot end the attribute.
    const PuzzleClue quoted(q(u"Say \"cheese\" <now>"), q(u"<img src=\"https://e.test/a.png\">"), 0, word(0, 0, 5, PuzzleFocusDirection::across));
    EXPECT_FALSE(quoted.addingPlainTextToImageDescriptions(*quoted.htmlText()).contains(q(u"<now>")));
}

TEST(PuzzleClueTest, ImportantNoteBecomesTheImagesAlternativeText)
{
    const PuzzleClue clue(q(u"Picture clue"), q(u"Picture clue *This puzzle has an important note* <img src='https://e.test/p.png' alt='Depiction of '>"), 2,
        word(0, 0, 5, PuzzleFocusDirection::across));
    const QString html = mainAreaHTML(clue);
    // The asterisks split the HTML into three pieces: the clue, the note and the image. The first
    // piece replaces the image's description and is no longer shown as text. Since it equals the
    // plain clue, no plain text suffix follows.
    EXPECT_TRUE(html.contains(q(u"<span class='clueText'> <img src=\"https://e.test/p.png\" alt=\"Picture clue\"></span>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(q(u"align-items: center;")));

    // Not three pieces: the note is cut out of its line instead.
    const PuzzleClue other(q(u"Other"), q(u"A *This puzzle has an important note* B * C\nNext line"), 0, word(0, 0, 5, PuzzleFocusDirection::across));
    // The extra asterisk makes four pieces, so the line is cut up to its last asterisk and only "
    // C" remains of it. The next line survives, with the newline turned into a br.
    EXPECT_TRUE(mainAreaHTML(other).contains(q(u"<span class='clueText'> C<br>Next line</span>"))) << mainAreaHTML(other).toStdString();
}

namespace
{

struct HostileCase
{
    const char *name;
    const char16_t *text;
    // Without a value the clue is plain text, and its markup characters have to come out escaped
    // rather than filtered.
    std::optional<const char16_t *> html;
    const char16_t *expectedBody; // what ends up inside the clueText span
};

} // namespace

// Clue texts come from downloaded files: nothing in them may become script or break out of the clue markup.
class PuzzleClueHostileTest : public testing::TestWithParam<HostileCase>
{
};

TEST_P(PuzzleClueHostileTest, RendersAsTextOrHarmlessMarkup)
{
    const HostileCase &c = GetParam();
    const PuzzleClue clue(q(c.text), c.html ? std::optional<QString>(q(*c.html)) : std::nullopt, 0, word(0, 0, 5, PuzzleFocusDirection::across));
    const QString html = mainAreaHTML(clue);
    const QString prefix = q(u"<span class='clueText'>");
    const qsizetype start = html.indexOf(prefix);
    // Both checks must be fatal: the slice below relies on the prefix being found and on the exact
    // closing tags.
    ASSERT_GE(start, 0);
    ASSERT_TRUE(html.endsWith(q(u"</span></div>"))) << html.toStdString();
    // 13 is the length of the closing span and div tags, 7 + 6, so the body is exactly what lies
    // between the clueText span's tags.
    const QString body = html.sliced(start + prefix.size(), html.size() - start - prefix.size() - 13);
    EXPECT_EQ(body.toStdString(), q(c.expectedBody).toStdString());
    EXPECT_FALSE(html.contains(q(u"<script"), Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains(q(u"onerror"), Qt::CaseInsensitive));
}

// Plain text is escaped whole, while HTML is filtered: a script goes together with its content,
// and an image with an event handler disappears entirely. Stray closing tags are dropped and open
// ones closed, so the clue cannot end its surrounding span early. In the note case the heading
// loses its tags and has its quotes escaped before it enters the attribute. The names become test
// names, so keep them unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Clues, PuzzleClueHostileTest,
    testing::Values(HostileCase {"ScriptInPlainText", u"<script>alert(1)</script>", std::nullopt, u"&lt;script&gt;alert(1)&lt;/script&gt;"},
        HostileCase {"MarkupInPlainText", u"Use <b> & </div>", std::nullopt, u"Use &lt;b&gt; &amp; &lt;/div&gt;"},
        HostileCase {"ScriptInHTML", u"Clue", u"<i>Clue</i><script>alert(1)</script>", u"<i>Clue</i>"},
        HostileCase {"EventHandlerImage", u"Clue", u"<img src=x onerror=alert(1)>Clue", u"Clue"},
        HostileCase {"UnbalancedHTML", u"Clue", u"</span></div><b>Clue", u"<b>Clue</b>"},
        HostileCase {"NoteTextWithQuotes", u"Clue",
            u"Say \"hi\" <b>now</b> *This puzzle has an important note* <img src=\"https://e.test/p.png\" alt=\"Depiction of \">",
            u" <img src=\"https://e.test/p.png\" alt=\"Say &quot;hi&quot; now (Plain text clue: Clue)\">"}),
    [](const testing::TestParamInfo<HostileCase> &info) { return std::string(info.param.name); });

TEST(PuzzleClueTest, DisplayTextOfPlainClue)
{
    const QFont font = systemFont(12);
    const PuzzleClue clue(q(u"Capital of France"), std::nullopt, 0, word(0, 0, 5, PuzzleFocusDirection::across));
    const PuzzleClue::DisplayText display = clue.displayText(font, false, QStringLiteral("\t"), QString(), false, false, false);
    EXPECT_EQ(display.text, q(u"1.\tCapital of France"));
    ASSERT_EQ(display.formats.size(), 1);
    // A plain clue needs a single format, which has to cover the number and the spacer as well as
    // the text.
    EXPECT_EQ(display.formats.first().length, display.text.size());
    EXPECT_EQ(display.formats.first().format.font().family(), font.family());
    // The text colour comes from the application palette, so the clue stays readable when the
    // desktop theme changes it.
    EXPECT_EQ(display.formats.first().format.foreground().color(), QGuiApplication::palette().color(QPalette::Active, QPalette::Text));

    const PuzzleClue down(q(u"River"), std::nullopt, 11, word(0, 0, 5, PuzzleFocusDirection::down));
    EXPECT_EQ(down.displayText(font, true, QStringLiteral(" "), QString(), false, false, false).text, q(u"12d. River"));
}

TEST(PuzzleClueTest, DisplayTextOfHTMLClueKeepsFormattingAndNoScript)
{
    const PuzzleClue clue(q(u"Bold move"), q(u"<b>Bold</b> move<script>document.write('x')</script><img src=\"http://127.0.0.1:9/never.png\">"), 0,
        word(0, 0, 5, PuzzleFocusDirection::across));
    const PuzzleClue::DisplayText display = clue.displayText(systemFont(12), false, QStringLiteral("\t"), QString(), false, false, false);
    // Only the start is compared, which leaves room for whatever the image contributes after the
    // words.
    EXPECT_TRUE(display.text.startsWith(q(u"1.\tBold move"))) << display.text.toStdString();
    EXPECT_FALSE(display.text.contains(q(u"document")));
    bool boldFound = false;
    for (const QTextLayout::FormatRange &range : display.formats) {
        EXPECT_EQ(range.format.foreground().color(), QGuiApplication::palette().color(QPalette::Active, QPalette::Text));
        // Expects a range that covers exactly the bold word; if the format spilled over to its
        // neighbours, no range would match and boldFound would stay false.
        if (display.text.sliced(range.start, range.length) == q(u"Bold"))
            boldFound = range.format.fontWeight() >= QFont::Bold;
    }
    EXPECT_TRUE(boldFound);
}

// Qt draws the rich text, so the web's name for the system font must become the desktop's UI family.
TEST(PuzzleClueTest, DisplayTextDrawsInTheDesktopsFamily)
{
    const PuzzleClue clue(q(u"Slanted"), q(u"<i>Slanted</i>"), 0, word(0, 0, 5, PuzzleFocusDirection::across));
    const QFont font = systemFont(15);
    // Precondition for the rest: the HTML names the web's system font, so any desktop family found
    // below comes from displayText().
    ASSERT_TRUE(clue.displayHTML(font, false, q(u" "), QString(), false, false, false).contains(q(u"font-family: -apple-system;")));
    for (const bool mainArea : {true, false}) {
        const PuzzleClue::DisplayText display = clue.displayText(font, false, q(u" "), QString(), false, false, mainArea);
        ASSERT_FALSE(display.formats.isEmpty());
        for (const QTextLayout::FormatRange &range : display.formats) {
            // QFontInfo gives the family actually used for drawing, which can differ from the one
            // the QFont asks for.
            EXPECT_EQ(range.format.fontFamilies().toStringList().value(0), QFontInfo(font).family()) << display.text.toStdString();
            // The size is compared only here, because the main area's markup carries no font size.
            if (!mainArea) {
                EXPECT_DOUBLE_EQ(range.format.fontPointSize(), 15);
            }
        }
    }

    QFont serif(q(u"DejaVu Serif"), 14);
    // When the family is not installed, QFontInfo reports its substitute. The skip leaves the test
    // at this point with the checks above already made, so keep this part last.
    if (QFontInfo(serif).family() != q(u"DejaVu Serif"))
        GTEST_SKIP() << "DejaVu Serif is not installed";
    serif.setBold(true);
    // The HTML joins family and weight into one font name, which is not a family name Qt lists.
    // The formatted text therefore has to return to the plain family.
    EXPECT_TRUE(clue.displayHTML(serif, false, q(u" "), QString(), false, false, true).contains(q(u"font-family: DejaVuSerif-Bold;")));
    const PuzzleClue::DisplayText display = clue.displayText(serif, false, q(u" "), QString(), false, false, true);
    for (const QTextLayout::FormatRange &range : display.formats)
        EXPECT_EQ(range.format.fontFamilies().toStringList().value(0), q(u"DejaVu Serif"));
}
