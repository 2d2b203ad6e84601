// The web content label without its page: which content it draws itself, the styled text it reads from clue
// markup, how it fits, wraps and keeps out of the excluded band, and what a label drawing styled text puts on
// the screen (colours, appearance, band, fallback while a page loads) without ever starting the web engine.

#include "WebTestSupport.h"

#include <KTUIKit/Web/KTStyledLabelText.h>
#include <KTUIKit/Web/KTWebContentLabel.h>
#include <KTUIKit/Web/KTWebContentLabelWebView.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Appearance/Appearance.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// A clue as the puzzle window hands it to its current-clue label.
const QString ClueHTML = u"<div class='clue' style='display: flex; align-items: baseline;  font-family: -apple-system;'><span class='clueNumber'>14a."
                         "</span><span class='clueNumberSpacer'>&nbsp;</span><span class='clueText'>Bird's \"nest\" in <i>Swan Lake</i>, say</span></div>"_s;

QString clueWithText(const QString &text)
{
    return u"<div class='clue' style='display: flex; align-items: baseline;  font-family: -apple-system;'><span class='clueNumber'>3d.</span>"
           "<span class='clueNumberSpacer'>&nbsp;</span><span class='clueText'>"_s
        + text + u"</span></div>"_s;
}

QFont testFont()
{
    return QFont(u"DejaVu Sans"_s, 9);
}

struct MarkupCase
{
    const char *name;
    const char *html;
    bool withoutPage;
};

class StyledLabelMarkup : public ::testing::TestWithParam<MarkupCase>
{
};

TEST_P(StyledLabelMarkup, OnlyTextAndInlineFormattingGoWithoutAPage)
{
    const MarkupCase &c = GetParam();
    EXPECT_EQ(KTStyledLabelText::canShowWithoutWebPage(QString::fromUtf8(c.html)), c.withoutPage) << c.html;
}

INSTANTIATE_TEST_SUITE_P(Cases, StyledLabelMarkup,
    ::testing::Values(MarkupCase {"PlainText", "Whom Uncle Sam wants, on an old poster", true}, MarkupCase {"Empty", "", true},
        MarkupCase {"InlineFormatting", "<b>Bold</b>, <i>it</i>, <sub>2</sub>, <sup>n</sup>, <s>x</s><br><small>s</small> <tt>t</tt> &amp; &eacute;", true},
        MarkupCase {"ClueRow",
            "<div class='clue' style='display: flex; align-items: baseline;  font-family: -apple-system;'><span class='clueNumber'>1."
            "</span><span class='clueNumberSpacer'>&nbsp;</span><span class='clueText'>Clue</span></div>",
            true},
        MarkupCase {"RightToLeftText", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d", true},
        MarkupCase {"Colour", "<span style='color: #c00; font-weight: bold'>red</span>", true},
        MarkupCase {"Picture", "Star <img alt='a star' src='data:image/png;base64,AAAA'>", false},
        MarkupCase {
            "PictureInAClueRow", "<div style='display: flex; align-items: center'><span>1.</span><span>Clue <img src='https://x/y.svg'></span></div>", false},
        MarkupCase {"Link", "<a href='https://example.org'>there</a>", false}, MarkupCase {"Table", "<table><tr><td>a</td></tr></table>", false},
        MarkupCase {"List", "<ul><li>a</li></ul>", false}, MarkupCase {"LayoutStyle", "<span style='position: absolute; left: 40px'>moved</span>", false},
        MarkupCase {"Background", "<span style='background-color: yellow'>marked</span>", false},
        MarkupCase {"FlexInside", "<span>a <span style='display: flex'>b</span></span>", false},
        MarkupCase {"FlexBesideText", "before <div style='display: flex'><span>1.</span><span>Clue</span></div>", false},
        MarkupCase {"OtherAttribute", "<span dir='rtl'>text</span>", false}, MarkupCase {"Comment", "a<!-- b -->c", false},
        MarkupCase {"Unbalanced", "<b>a</i>", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StyledLabelText, AClueRowBecomesALeadAndSmartenedTextWithItsFormats)
{
    const KTStyledLabelText text = KTStyledLabelText::fromHTML(ClueHTML);
    EXPECT_EQ(text.text(), u"14a.\u00a0Bird\u2019s \u201cnest\u201d in Swan Lake, say"_s);
    EXPECT_EQ(text.leadLength(), 5);
    EXPECT_EQ(text.plainText(), text.text());
    bool italic = false;
    for (const QTextLayout::FormatRange &range : text.formats()) {
        const QString piece = text.text().mid(range.start, range.length);
        if (range.format.fontItalic())
            italic = piece == u"Swan Lake"_s;
        // The interface font's web name is left to the label's own font.
        EXPECT_FALSE(range.format.fontFamilies().toStringList().contains(u"-apple-system"_s)) << piece.toStdString();
    }
    EXPECT_TRUE(italic);

    const KTStyledLabelText broken = KTStyledLabelText::fromHTML(u"one<br>two"_s);
    EXPECT_EQ(broken.text(), u"one\u2028two"_s);
    EXPECT_EQ(broken.plainText(), u"one two"_s);
    EXPECT_EQ(broken.leadLength(), 0);
    // Read without a page, a picture is its alternative text.
    EXPECT_EQ(KTStyledLabelText::fromHTML(u"Star <img alt='a star' src='data:,'> (4)"_s).text(), u"Star a star (4)"_s);
}

struct FitCase
{
    const char *name;
    const char *text;
    double width;
    double expectedSize; // 0: any size below the start
};

class StyledLabelFitting : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(StyledLabelFitting, TheLargestHalfPointThatFitsBetweenTheMinimumAndTheStart)
{
    const FitCase &c = GetParam();
    const QSizeF box(c.width, 41);
    const KTStyledLabelLayout layout
        = KTStyledLabelLayout::fitted(KTStyledLabelText::fromHTML(clueWithText(QString::fromUtf8(c.text))), testFont(), box, 9, 44 / 1.7, std::nullopt);
    if (c.expectedSize > 0)
        EXPECT_EQ(layout.fontSize(), c.expectedSize);
    else
        EXPECT_LT(layout.fontSize(), 25.5);
    EXPECT_EQ(std::fmod(layout.fontSize() * 2, 1.0), 0.0) << layout.fontSize();
    if (layout.fontSize() > 9) {
        EXPECT_TRUE(layout.fits());
        const std::optional<QRectF> bounds = layout.contentBounds();
        ASSERT_TRUE(bounds.has_value());
        EXPECT_GE(bounds->left(), -0.5);
        EXPECT_LE(bounds->right(), box.width() + 0.5);
        // The block of lines is centred: as much room above as below.
        EXPECT_NEAR(bounds->top(), box.height() - bounds->bottom(), 6.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StyledLabelFitting,
    ::testing::Values(FitCase {"ShortClueKeepsTheLargestSize", "Egg", 700, 25.5}, FitCase {"LongClueShrinks", "Whom Uncle Sam wants, on an old poster", 300, 0},
        FitCase {"NothingFitsGivesTheMinimum", "Antidisestablishmentarianism pneumonoultramicroscopicsilicovolcanoconiosis", 60, 9}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StyledLabelLayout, WrappedLinesStartUnderTheTextNotUnderTheNumber)
{
    const KTStyledLabelText text = KTStyledLabelText::fromHTML(clueWithText(u"Whom Uncle Sam wants, on an old poster of the First World War"_s));
    const KTStyledLabelLayout layout = KTStyledLabelLayout::fitted(text, testFont(), QSizeF(260, 80), 12, 12, std::nullopt);
    const QList<QRectF> lines = layout.lineRects();
    ASSERT_GE(lines.size(), 3) << "the number, then at least two lines of text";
    const double textLeft = lines.at(1).left();
    EXPECT_NEAR(lines.at(0).left(), 0, 0.5);
    EXPECT_GT(textLeft, lines.at(0).width() - 0.5);
    // The number alone, with its non-breaking space, stands before the text ("3d. " is some 25 points at 12).
    EXPECT_LT(textLeft, 36) << "the text's first word went into the number's column";
    for (qsizetype i = 2; i < lines.size(); ++i)
        EXPECT_NEAR(lines.at(i).left(), textLeft, 0.5) << "line " << i;
    // The number sits on the first line of the text.
    EXPECT_NEAR(lines.at(0).bottom(), lines.at(1).bottom(), 1.0);
    // Lines are 1.1 times the font size apart.
    EXPECT_NEAR(lines.at(2).top() - lines.at(1).top(), 13.2, 0.05);
}

struct BandCase
{
    const char *name;
    double start;
    double end;
};

class StyledLabelBand : public ::testing::TestWithParam<BandCase>
{
};

TEST_P(StyledLabelBand, NoWordEntersTheBand)
{
    const BandCase &c = GetParam();
    const KTStyledLabelText text = KTStyledLabelText::fromHTML(clueWithText(u"Whom Uncle Sam wants, on an old poster"_s));
    const KTStyledLabelLayout layout = KTStyledLabelLayout::fitted(text, testFont(), QSizeF(600, 41), 9, 16, KTStyledLabelLayout::Band {c.start, c.end});
    const QList<QRectF> lines = layout.lineRects();
    ASSERT_FALSE(lines.isEmpty());
    for (const QRectF &line : lines)
        EXPECT_TRUE(line.right() <= c.start + 0.5 || line.left() >= c.end - 0.5) << line.left() << "–" << line.right();
    EXPECT_TRUE(layout.fits());
}

INSTANTIATE_TEST_SUITE_P(Cases, StyledLabelBand,
    ::testing::Values(BandCase {"Middle", 200, 340}, BandCase {"OverTheNumber", 0, 40}, BandCase {"NearTheStart", 40, 120}, BandCase {"Narrow", 150, 152}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StyledLabelLayout, AMiddleBandKeepsOneLineWithWordsOnBothSides)
{
    const KTStyledLabelText text = KTStyledLabelText::fromHTML(clueWithText(u"Whom Uncle Sam wants, on an old poster"_s));
    const KTStyledLabelLayout without = KTStyledLabelLayout::fitted(text, testFont(), QSizeF(700, 41), 14, 14, std::nullopt);
    const KTStyledLabelLayout with = KTStyledLabelLayout::fitted(text, testFont(), QSizeF(700, 41), 14, 14, KTStyledLabelLayout::Band {150, 250});
    const QList<QRectF> lines = with.lineRects();
    EXPECT_EQ(without.lineRects().size(), 2); // the number and the text
    ASSERT_EQ(lines.size(), 3) << "the number, the text before the band and the text after it";
    EXPECT_LE(lines.at(1).right(), 150.5);
    EXPECT_GE(lines.at(2).left(), 249.5);
    EXPECT_NEAR(lines.at(1).center().y(), lines.at(2).center().y(), 0.5);
}

// The drawn label: what it puts on the screen, read back from its pixels.

/** The columns of \a image (in points) holding pixels near \a color. */
QList<int> inkColumns(const QImage &image, const QColor &color)
{
    QList<int> columns;
    const double ratio = image.devicePixelRatio();
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) + std::abs(pixel.blue() - color.blue()) < 90) {
                const int point = int(x / ratio);
                if (columns.isEmpty() || columns.last() != point)
                    columns.append(point);
                break;
            }
        }
    }
    return columns;
}

/** A window holding a label 44 points high over a plain background, as the puzzle window holds its current clue. */
struct LabelWindow
{
    explicit LabelWindow(std::optional<platform::Appearance::Name> appearance = std::nullopt)
    {
        if (appearance)
            platform::Appearance::setAppearance(&window, platform::Appearance::named(*appearance));
        window.resize(640, 60);
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        label = new KTWebContentLabel;
        label->setFixedHeight(44);
        label->setLabelFont(testFont());
        layout->addWidget(label);
        window.show();
    }
    /** Sets \a html and waits for the label's update. */
    bool show(const QString &html)
    {
        QSignalSpy updated(label, &KTWebContentLabel::contentUpdated);
        label->setHtmlString(html);
        return webtest::waitUntil([&] { return !updated.isEmpty(); }, 30);
    }
    /** What the label draws over \a background (the window's own by default), at twice the resolution. */
    QImage picture(QColor background = {}) const
    {
        QImage image(window.size() * 2, QImage::Format_ARGB32);
        image.setDevicePixelRatio(2);
        image.fill(background.isValid() ? background : window.palette().color(QPalette::Window));
        label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    QWidget window;
    KTWebContentLabel *label = nullptr;
};

TEST(StyledLabelDrawing, APlainClueIsDrawnInTheLabelColourWithoutTheWebEngine)
{
    struct Case
    {
        const char *name;
        platform::Appearance::Name appearance;
        bool highlighted;
    };
    for (const Case &c : {Case {"light", platform::Appearance::Name::Light, false}, Case {"dark", platform::Appearance::Name::Dark, false},
             Case {"highlighted", platform::Appearance::Name::Light, true}}) {
        SCOPED_TRACE(c.name);
        LabelWindow shown(c.appearance);
        shown.label->setHighlighted(c.highlighted);
        ASSERT_TRUE(shown.show(ClueHTML));
        platform::MainQueue::drain();
        EXPECT_FALSE(shown.label->usesWebPage());
        EXPECT_EQ(shown.label->webView(), nullptr) << "plain styled text started the web engine";
        // As the page reports it: the number's non-breaking space stays.
        EXPECT_EQ(shown.label->plainTextString(), u"14a.\u00a0Bird\u2019s \u201cnest\u201d in Swan Lake, say"_s);
        EXPECT_EQ(shown.label->toolTip(), shown.label->plainTextString());

        // The text is in the label's colour: the platform's text colour of the appearance, white when highlighted.
        const QColor expected = c.highlighted ? QColor(Qt::white) : shown.window.palette().color(QPalette::Active, QPalette::ButtonText);
        // A highlighted label sits on a selected row's dark background.
        const QImage image = shown.picture(c.highlighted ? QColor(0, 70, 160) : QColor());
        const QList<int> columns = inkColumns(image, expected);
        ASSERT_GT(columns.size(), 100) << "the clue is not drawn in " << expected.name().toStdString();
        // Where the ink is, the label reports its content bounds.
        const std::optional<QRectF> bounds = shown.label->contentBounds();
        ASSERT_TRUE(bounds.has_value());
        EXPECT_NEAR(columns.first(), bounds->left(), 3);
        EXPECT_NEAR(columns.last(), bounds->right(), 3);
    }
}

TEST(StyledLabelDrawing, NoInkFallsInTheExcludedBandAndTheTextMovesBackWhenItGoes)
{
    LabelWindow shown;
    const QColor ink = shown.window.palette().color(QPalette::Active, QPalette::ButtonText);
    ASSERT_TRUE(shown.show(clueWithText(u"Whom Uncle Sam wants, on an old poster, or so they say"_s)));
    const QList<int> before = inkColumns(shown.picture(), ink);
    // Antialiasing may reach a point into the band's edges.
    const auto inBand = [](int column) { return column > 161 && column < 329; };
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), inBand));

    QSignalSpy updated(shown.label, &KTWebContentLabel::contentUpdated);
    shown.label->setExcludedBand(KTWebContentLabel::Band {160, 330});
    ASSERT_TRUE(webtest::waitUntil([&] { return !updated.isEmpty(); }, 30));
    const QList<int> with = inkColumns(shown.picture(), ink);
    EXPECT_FALSE(std::any_of(with.begin(), with.end(), inBand)) << QStringList([&] {
        QStringList found;
        for (int column : with)
            if (inBand(column))
                found << QString::number(column);
        return found;
    }())
                                                                       .join(u' ')
                                                                       .toStdString();
    EXPECT_TRUE(std::any_of(with.begin(), with.end(), [](int column) { return column > 330; })) << "the text goes on after the band";

    shown.label->setExcludedBand(std::nullopt);
    ASSERT_TRUE(webtest::waitUntil([&] { return updated.size() == 2; }, 30));
    EXPECT_EQ(inkColumns(shown.picture(), ink), before);
    EXPECT_EQ(shown.label->webView(), nullptr);
}

TEST(StyledLabelDrawing, AClueWithAPictureStartsThePageAndShowsItsTextUntilThePageHasIt)
{
    LabelWindow shown;
    ASSERT_TRUE(shown.show(ClueHTML));
    const QString picture = clueWithText(
        u"Star <img alt='a star' src='data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%2210%22 height=%2210%22/%3E'> (4)"_s);
    QSignalSpy updated(shown.label, &KTWebContentLabel::contentUpdated);
    shown.label->setHtmlString(picture);
    EXPECT_TRUE(shown.label->usesWebPage());
    // Before the page can show it, the label draws the clue with the picture's description in its place.
    ASSERT_TRUE(webtest::waitUntil([&] { return shown.label->styledLayout().lineRects().size() == 2; }, 30));
    EXPECT_FALSE(shown.label->showsWebContent());

    ASSERT_TRUE(webtest::waitUntil([&] { return !updated.isEmpty(); }));
    ASSERT_NE(shown.label->webView(), nullptr);
    EXPECT_TRUE(shown.label->showsWebContent());
    EXPECT_TRUE(shown.label->webView()->isVisible());
    EXPECT_TRUE(shown.label->plainTextString().startsWith(u"3d.\u00a0Star"_s)) << shown.label->plainTextString().toStdString();

    // A plain clue after it is drawn by the label again, with the page put aside.
    ASSERT_TRUE(shown.show(ClueHTML));
    EXPECT_FALSE(shown.label->showsWebContent());
    EXPECT_FALSE(shown.label->webView()->isVisible());
    EXPECT_EQ(shown.label->plainTextString(), u"14a.\u00a0Bird\u2019s \u201cnest\u201d in Swan Lake, say"_s);
    EXPECT_GT(inkColumns(shown.picture(), shown.window.palette().color(QPalette::Active, QPalette::ButtonText)).size(), 100);
}

} // namespace
