/*
 * Checks how HTML becomes attributed text: the characters produced, the character format of a run
 * and the paragraph format. converted() parses and converts a string, then formatOf() and
 * paragraphOf() find the run that covers a given piece of text, so the tables can name text
 * instead of positions. Expected sizes build on a default of 12 points. Further tests measure
 * drawn width, compare the compatibility mode with the other mode, and probe the nesting depth at
 * which the parser stops.
 */
#include <KTWebClientCore/Converter/KTHTMLConverter.h>
#include <KTWebClientCore/HTML/KTHTMLDocument.h>

#include <Platform/UI/Fonts/FontManager.h>

#include <QFontInfo>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// A failed parse is recorded and yields an empty result, so the caller's own expectations can
// still run without a null dereference. ASSERT_TRUE cannot be used here, as it needs a function
// returning void.
platform::AttributedString converted(const QString &html, bool compatibility = true)
{
    const auto document = KTHTMLDocument::makeWithHTMLString(html);
    EXPECT_TRUE(document) << html.toStdString();
    return document ? document->attributedString(compatibility) : platform::AttributedString();
}

/** The character format at the first occurrence of `text`. */
QTextCharFormat formatOf(const platform::AttributedString &styled, const QString &text)
{
    // Gives -1 for text that does not occur; no run covers that position, so the caller then gets
    // a default format.
    const qsizetype at = styled.string.indexOf(text);
    for (const auto &run : styled.runs) {
        // The end is exclusive: a run with start 2 and length 3 covers positions 2, 3 and 4.
        if (at >= run.start && at < run.start + run.length)
            return run.format;
    }
    return QTextCharFormat();
}

// Same lookup as formatOf(), but over paragraphRuns, which are kept separately from the character
// runs.
QTextBlockFormat paragraphOf(const platform::AttributedString &styled, const QString &text)
{
    const qsizetype at = styled.string.indexOf(text);
    for (const auto &run : styled.paragraphRuns) {
        if (at >= run.start && at < run.start + run.length)
            return run.format;
    }
    return QTextBlockFormat();
}

} // namespace

TEST(KTHTMLConverter, TextAndSpacing)
{
    struct Case
    {
        const char *name;
        QString html;
        QString text;
    };
    // A paragraph puts a line feed before and after its content, so two neighbours have two
    // between them: "\nxy\n\nz\n". The image in that row adds no character to the text.
    const Case cases[] = {
        {"a space between inline elements counts twice", u"<b>one</b> <i>two</i>"_s, u"one  two"_s},
        {"no space after a break", u"a<br> b"_s, u"a\nb"_s},
        {"no space at a paragraph's start", u"<p> x</p>"_s, u"\nx\n"_s},
        {"a space after an inline element", u"<p><b>a</b> c</p>"_s, u"\na c\n"_s},
        {"paragraphs and images", u"<p>x<img src=\"a.png\">y</p><p>z</p>"_s, u"\nxy\n\nz\n"_s},
        {"runs of spaces and tabs collapse, line feeds stay", u"<span>a \t b\nc</span>"_s, u"a b\nc"_s},
        {"comments give nothing", u"<span>a<!-- no -->b</span>"_s, u"ab"_s},
        {"a script's text is visited", u"<span>a<script>var x = 1;</script>b</span>"_s, u"avar x = 1;b"_s},
        {"a style's text is visited", u"<span>a<style>p { color: red }</style>b</span>"_s, u"ap { color: red }b"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(converted(c.html).string, c.text) << c.name;
    const auto document = KTHTMLDocument::makeWithHTMLString(u"<p>x</p>"_s);
    ASSERT_TRUE(document);
    EXPECT_EQ(converted(u"<title>T</title><p>x</p>"_s).string, u"T\nx\n"_s) << "the head's text is visited too";
}

// Each row converts a snippet and inspects the format at its text. Fields left out of a row keep
// their defaults, so a plain row also proves that no bold, italic, underline, strike-out or
// superscript slipped in.
TEST(KTHTMLConverter, Styles)
{
    struct Case
    {
        const char *name;
        QString html;
        QString text;
        // A CSS pixel count is used as the point size unchanged, so 20px gives 20, while 12pt is
        // scaled by 96/72 to 16.
        double pointSize;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strikeOut = false;
        // 1 is raised, -1 lowered and 0 on the baseline.
        int superscript = 0;
        // Left empty when the row does not check the family.
        QString family = QString();
    };
    // Super- and subscripts shrink by a factor of 1.2: 12 becomes 10, and 20 becomes 16.67. An
    // inner decoration replaces the outer one, so "s" inside "u" is struck out but not underlined.
    // The unit of "2em" is dropped, giving 2 and not 24. A size set by the font shorthand wins
    // over a later font-size, hence 20 and not 30. A declaration dropped for its extra colon does
    // not stop the next one from applying.
    const Case cases[] = {
        {"default", u"<span>x</span>"_s, u"x"_s, 12.0},
        {"12.5px is ignored", u"<span style=\"font-size: 12.5px\">x</span>"_s, u"x"_s, 12.0},
        {"2em reads as 2", u"<span style=\"font-size:2em\">x</span>"_s, u"x"_s, 2.0},
        {"12pt", u"<span style=\"font-size:12pt\">x</span>"_s, u"x"_s, 16.0},
        {"bold element", u"<b>x</b>"_s, u"x"_s, 12.0, true},
        {"weight 600 is not bold", u"<span style=\"font-weight:600\">x</span>"_s, u"x"_s, 12.0, false},
        {"weight 700 is", u"<span style=\"font-weight:700\">x</span>"_s, u"x"_s, 12.0, true},
        {"italic element", u"<em>x</em>"_s, u"x"_s, 12.0, false, true},
        {"oblique", u"<span style=\"font-style: oblique\">x</span>"_s, u"x"_s, 12.0, false, true},
        {"superscript", u"<sup>x</sup>"_s, u"x"_s, 10.0, false, false, false, false, 1},
        {"inside a superscript", u"<sup><b>x</b></sup>"_s, u"x"_s, 10.0, true, false, false, false, 1},
        {"subscript of 20px", u"<sub style=\"font-size:20px\">x</sub>"_s, u"x"_s, 16.67, false, false, false, false, -1},
        {"s inside u", u"<u>a<s>x</s></u>"_s, u"x"_s, 12.0, false, false, false, true},
        {"u alone", u"<u>x</u>"_s, u"x"_s, 12.0, false, false, true, false},
        {"a value with a colon is dropped", u"<span style=\"font-size: 20px:x; font-weight: bold\">x</span>"_s, u"x"_s, 12.0, true},
        {"the shorthand", u"<span style=\"font: bold 12px/1.5 'DejaVu Serif', serif\">x</span>"_s, u"x"_s, 12.0, true, false, false, false, 0,
            u"DejaVu Serif"_s},
        {"the shorthand before font-size", u"<span style=\"font: 20px 'Liberation Serif'; font-size: 30px\">x</span>"_s, u"x"_s, 20.0, false, false, false,
            false, 0, u"Liberation Serif"_s},
        {"a family list", u"<span style=\"font-family: Nonesuch, 'Liberation Mono'\">x</span>"_s, u"x"_s, 12.0, false, false, false, false, 0,
            u"Liberation Mono"_s},
        {"a generic family falls to the system font", u"<span style=\"font-family: serif\">x</span>"_s, u"x"_s, 12.0, false, false, false, false, 0,
            platform::FontManager::systemFont(12).family()},
    };
    for (const Case &c : cases) {
        const auto styled = converted(c.html);
        const QTextCharFormat format = formatOf(styled, c.text);
        const QFont font = format.font();
        // The tolerance is tight enough to tell the rounded 16.67 from an unrounded 16.6667.
        EXPECT_NEAR(font.pointSizeF(), c.pointSize, 0.001) << c.name;
        // QFontInfo describes the font that was actually matched, not the one requested, so the
        // result depends on the fonts installed.
        EXPECT_EQ(QFontInfo(font).bold(), c.bold) << c.name;
        EXPECT_EQ(QFontInfo(font).italic(), c.italic) << c.name;
        EXPECT_EQ(format.fontUnderline(), c.underline) << c.name;
        EXPECT_EQ(format.fontStrikeOut(), c.strikeOut) << c.name;
        // The shift is carried in the converter's own property, because the format's vertical
        // alignment has to stay normal.
        EXPECT_EQ(format.property(KTHTMLConverter::SuperscriptProperty).toInt(), c.superscript) << c.name;
        // Qt's super- and subscript alignment would shrink the reduced size again when drawing.
        EXPECT_EQ(format.verticalAlignment(), QTextCharFormat::AlignNormal) << c.name;
        if (!c.family.isEmpty()) {
            EXPECT_EQ(font.family(), c.family) << c.name;
        }
        EXPECT_FALSE(font.kerning()) << c.name;
        EXPECT_EQ(format.property(KTHTMLConverter::StrokeWidthProperty).toDouble(), 0.0) << c.name;
        EXPECT_FALSE(format.hasProperty(QTextFormat::TextOutline)) << c.name << ": a zero stroke draws no outline";
    }
}

TEST(KTHTMLConverter, SuperscriptsDrawAtTheirOwnSize)
{
    // Lays the text out as a single line in one format and returns its natural width, which makes
    // any scaling applied during layout visible.
    const auto widthOf = [](const QString &text, const QTextCharFormat &format) {
        QTextLayout layout(text);
        layout.setFormats({QTextLayout::FormatRange {0, int(text.size()), format}});
        // Lines can be created only between beginLayout() and endLayout().
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        // Read while the layout still exists, since the line refers to the layout's data.
        return line.naturalTextWidth();
    };
    const QString text = u"MMMMMMMM"_s;
    const QTextCharFormat superscript = formatOf(converted(u"<sup>"_s + text + u"</sup>"_s), text);
    QTextCharFormat plain;
    // Copies the already reduced font, so both comparison formats start from the same size as the
    // converted superscript.
    plain.setFont(superscript.font(), QTextCharFormat::FontPropertiesAll);
    // Qt shrinks text with its own superscript alignment when drawing: the reduced size would shrink twice.
    QTextCharFormat qtSuperscript = plain;
    qtSuperscript.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    // Establishes that Qt's alignment really narrows the text by more than a tenth; without that,
    // the equality below would prove nothing.
    ASSERT_LT(widthOf(text, qtSuperscript), widthOf(text, plain) * 0.9);
    EXPECT_DOUBLE_EQ(widthOf(text, superscript), widthOf(text, plain));
}

// The two spans have their own paragraph formats although no line break separates them, so "x" and
// "y" can be looked up independently.
TEST(KTHTMLConverter, ParagraphStyleAndLineHeight)
{
    // Line heights follow each span's font size: 1.5 × 12 = 18 for x and 150% of 20 = 30 for y. In
    // the second span line-height comes before font-size, so the height must be worked out after
    // both are known.
    const QString html = u"<span style=\"font: bold 12px/1.5 'DejaVu Sans', sans-serif\">x</span><span style=\"line-height: 150%; font-size: 20px\">y</span>"_s;
    const auto compatible = converted(html, true);
    const auto modern = converted(html, false);
    // These values must not depend on the mode; the line height checked afterwards is what
    // differs.
    for (const auto *styled : {&compatible, &modern}) {
        const QTextBlockFormat paragraph = paragraphOf(*styled, u"x"_s);
        EXPECT_EQ(paragraph.alignment(), Qt::AlignLeading);
        EXPECT_TRUE(paragraph.tabPositions().isEmpty());
        EXPECT_EQ(paragraph.layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(paragraph.property(platform::AttributedString::TabIntervalProperty).toDouble(), 36.0);
    }
    EXPECT_FALSE(paragraphOf(compatible, u"x"_s).hasProperty(QTextFormat::LineHeight)) << "no line height in the compatibility mode";
    EXPECT_EQ(paragraphOf(modern, u"x"_s).lineHeight(), 18.0);
    // Fixed means that 18 is an absolute height; under a proportional type the same number would
    // be read as a percentage. The getter returns an int, hence the cast.
    EXPECT_EQ(paragraphOf(modern, u"x"_s).lineHeightType(), int(QTextBlockFormat::FixedHeight));
    EXPECT_EQ(paragraphOf(modern, u"y"_s).lineHeight(), 30.0);

    struct Case
    {
        const char *value;
        // Empty when the value gives no usable height.
        std::optional<double> height;
    };
    // All rows use a font size of 12: a bare number, em and percent multiply it (1.5 gives 18, 2em
    // gives 24, 50% gives 6), px is taken as it is and 12pt becomes 16. Surrounding spaces and
    // letter case do not matter. Zero, negative numbers, unknown units and keywords give no
    // height.
    const Case cases[] = {{"1.5", 18.0}, {"2em", 24.0}, {"50%", 6.0}, {"14px", 14.0}, {"12pt", 16.0}, {" 3PX ", 3.0}, {"0", std::nullopt}, {"-2", std::nullopt},
        {"1.5vh", std::nullopt}, {"normal", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(KTHTMLConverter::lineHeight(QString::fromUtf8(c.value), 12.0), c.height) << c.value;
}

TEST(KTHTMLConverter, CSSPropertyIDsAndDeepDocuments)
{
    // 0 and 6 are the ends of the valid range; the neighbours 7 and -1 must give an empty result
    // instead of an out-of-range enumerator.
    EXPECT_EQ(ktCSSPropertyID(0), CSSPropertyID::fontFamily);
    EXPECT_EQ(ktCSSPropertyID(6), CSSPropertyID::verticalAlign);
    EXPECT_FALSE(ktCSSPropertyID(7));
    EXPECT_FALSE(ktCSSPropertyID(-1));

    // The parser's own nesting bound bounds the converter's recursion: 255 elements inside the body is the
    // deepest document whose text the parse keeps; one more and the parse gives up there.
    const auto nested = [](int depth) -> QString {
        // The b elements are left open, so each one nests inside the one before.
        QString html = u"<body>"_s;
        for (int i = 0; i < depth; ++i)
            html += u"<b>"_s;
        return html + u"deep</body>"_s;
    };
    const auto deepest = converted(nested(255));
    EXPECT_EQ(deepest.string, u"deep"_s);
    // The format still has to reach the text through all 255 levels.
    EXPECT_TRUE(QFontInfo(formatOf(deepest, u"deep"_s).font()).bold());
    EXPECT_FALSE(converted(nested(256)).string.contains(u"deep"_s));
    // Far beyond the bound the result is simply empty; recursion of that depth could exhaust the
    // stack.
    EXPECT_EQ(converted(nested(50000)).string, QString());
    // A paragraph without any text still produces one run, not none.
    EXPECT_EQ(converted(u"<p></p>"_s).runs.size(), 1);
}
