/*
 * Checks that styled text is stored by character range, flowed through a series of containers and
 * drawn where its paragraph styles say. A storage holds the characters, their formats and the
 * paragraph styles; a layout manager shares it and fills its containers in the order they were
 * added, each starting where the previous one stopped. Changes to the storage or to a container
 * show up in the next question asked of the layout. Positions are checked through character ranges
 * and line rectangles, or by drawing into an image and measuring the painted pixels, with
 * tolerances for font differences and smoothed edges.
 */
#include <Platform/UI/Text/TextContainerView.h>
#include <Platform/UI/Text/TextLayoutManager.h>
#include <Platform/UI/Text/TextStorage.h>

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextImageFormat>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{
// Sizes are in points. The layout counts one unit per point, so they can be compared with
// container sizes directly.
QFont sans(qreal size, bool bold = false)
{
    QFont font(u"Liberation Sans"_s);
    font.setPointSizeF(size);
    font.setBold(bold);
    return font;
}

QTextCharFormat formatWithFont(const QFont &font)
{
    QTextCharFormat format;
    // Copies every property of the font into the format, so nothing is left for the storage's
    // default font to fill in.
    format.setFont(font);
    return format;
}

// A text of several paragraphs long enough to need a few columns.
std::shared_ptr<TextStorage> paragraphs(int count, qreal size = 12)
{
    auto storage = std::make_shared<TextStorage>(sans(size));
    for (int i = 0; i < count; ++i)
        storage->append(u"Paragraph %1 holds a few words that wrap inside a narrow column of text.\r"_s.arg(i + 1));
    return storage;
}

// The characters the containers hold follow each other without gap or overlap.
void expectContiguousRanges(TextLayoutManager &layout)
{
    // Runs through the containers in order, expecting each to start where the last one ended. An
    // empty container passes too, as long as it sits at that position. The final check ties the
    // sum to the layout's own count, so text that did not fit is allowed.
    int next = 0;
    for (int i = 0; i < layout.textContainerCount(); ++i) {
        const TextRange range = layout.characterRange(i);
        EXPECT_EQ(range.location, next) << "container " << i;
        next = range.end();
    }
    EXPECT_EQ(next, layout.placedCharacterCount());
}

QRect inkBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A pixel counts as ink if it is both painted and dark. The alpha test is needed
            // because a fully transparent pixel reads as black and would otherwise count.
            if (qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 160)
                bounds = bounds.united(QRect(x, y, 1, 1));
        }
    }
    // Empty when no ink was found. The right edge of a QRect is its last column, so callers add 1
    // to get the position where the ink ends.
    return bounds;
}
} // namespace

TEST(TextStorage, ParagraphsEndAtEachKindOfSeparator)
{
    TextStorage storage;
    storage.append(u"one\rtwo\nthree\r\nfour\u2029\rlast"_s);
    // Each range is a start and a length that includes the separator. "three\r\n" is 7 long
    // because the pair ends one paragraph, while the "\r" right after the paragraph separator is
    // an empty paragraph of length 1. The last paragraph needs no separator.
    const QList<TextRange> expected {{0, 4}, {4, 4}, {8, 7}, {15, 5}, {20, 1}, {21, 4}};
    EXPECT_EQ(storage.paragraphRanges(), expected);
}

TEST(TextStorage, CharactersWithoutAFormatTakeTheDefaultFontAndFormatsAreCompletedByIt)
{
    TextStorage storage(sans(12));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // The run covers characters 3 and 4, "cd", and sets only the weight. The family and size must
    // come from the default font.
    storage.append(u"ab\tcd"_s, {{3, 2, bold}});
    EXPECT_EQ(storage.charFormat(0).font().pointSizeF(), 12);
    EXPECT_EQ(storage.charFormat(2).font().family(), u"Liberation Sans"_s);
    EXPECT_EQ(storage.charFormat(3).font().pointSizeF(), 12) << "the bold run keeps the default size";
    EXPECT_TRUE(storage.charFormat(4).font().bold());

    // Asks for "b", the tab and "c". Runs are cut to the range and counted from its start: two
    // default characters at 0, then one bold character at 2, which is character 3 of the text.
    const QList<QTextLayout::FormatRange> runs = storage.formats({1, 3});
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].start, 0);
    EXPECT_EQ(runs[0].length, 2);
    EXPECT_EQ(runs[1].start, 2);
    EXPECT_EQ(runs[1].length, 1);
}

TEST(TextStorage, ConvertingFontsReachesEveryCharacterAndKeepsTheFace)
{
    TextStorage storage(sans(12));
    // The tab has no format of its own, so it shows whether characters in the default font are
    // converted as well. It is character 0, "ACROSS" starts at 1 and "clue" at 8.
    storage.append(u"\t"_s);
    storage.append(u"ACROSS\r"_s, formatWithFont(sans(10, true)));
    QFont italicSerif(u"DejaVu Serif"_s);
    italicSerif.setPointSizeF(14);
    italicSerif.setItalic(true);
    storage.append(u"clue"_s, formatWithFont(italicSerif));
    const quint64 before = storage.revision();
    storage.convertFontsToSize(7.25);
    // The revision must grow when only formats change, not just when characters do.
    EXPECT_GT(storage.revision(), before);
    for (int i = 0; i < storage.length(); ++i)
        EXPECT_EQ(storage.charFormat(i).font().pointSizeF(), 7.25) << "character " << i;
    EXPECT_TRUE(storage.charFormat(1).font().bold());
    EXPECT_TRUE(storage.charFormat(8).font().italic());
    EXPECT_EQ(storage.charFormat(8).font().family(), u"DejaVu Serif"_s);
    // The default font changes too, so text appended later without a format gets the new size.
    EXPECT_EQ(storage.defaultFont().pointSizeF(), 7.25);
}

TEST(TextStorage, ParagraphStyleAndMergedFormatsApplyToTheirRangeOnly)
{
    TextStorage storage;
    storage.append(u"first\rsecond\r"_s);
    ParagraphStyle indented;
    indented.headIndent = 20;
    // Characters 6 to 12 are exactly the second paragraph with its separator.
    storage.setParagraphStyle({6, 7}, indented);
    EXPECT_EQ(storage.paragraphStyle(0), ParagraphStyle());
    EXPECT_EQ(storage.paragraphStyle(6), indented);

    QTextCharFormat grey;
    grey.setForeground(QColor(128, 128, 128));
    // Covers characters 2 to 6, across the paragraph boundary. The checks look at both ends of the
    // range and at the neighbours 1 and 7 just outside it.
    storage.mergeCharFormat({2, 5}, grey);
    EXPECT_FALSE(storage.charFormat(1).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(storage.charFormat(2).foreground().color(), QColor(128, 128, 128));
    EXPECT_EQ(storage.charFormat(6).foreground().color(), QColor(128, 128, 128));
    EXPECT_FALSE(storage.charFormat(7).hasProperty(QTextFormat::ForegroundBrush));
}

TEST(TextLayoutManager, TextFlowsThroughTheContainersInOrderAndOverflowsWhenTheyRunOut)
{
    auto storage = paragraphs(12);
    TextLayoutManager layout(storage);
    layout.addTextContainer({150, 120});
    layout.addTextContainer({200, 120});
    EXPECT_FALSE(layout.isTextFullyPlaced());
    // Kept for the checks below: the overflow container must start at this character, and removing
    // it must bring the count back to this number.
    const int placed = layout.placedCharacterCount();
    EXPECT_GT(placed, 0);
    EXPECT_LT(placed, storage->length());
    expectContiguousRanges(layout);
    EXPECT_GT(layout.characterRange(0).length, 0);
    EXPECT_GT(layout.characterRange(1).length, 0);
    EXPECT_LE(layout.usedHeight(0), 120);
    EXPECT_LE(layout.usedRect(1).right(), 200.001);
    // A character that found no place has no container and a line height of 0, so callers must
    // allow for both.
    EXPECT_FALSE(layout.containerForCharacter(storage->length() - 1));
    EXPECT_EQ(layout.lineHeight(storage->length() - 1), 0);

    // An overflow container takes the rest.
    const int overflow = layout.addTextContainer({200, 10000});
    EXPECT_TRUE(layout.isTextFullyPlaced());
    EXPECT_EQ(layout.placedCharacterCount(), storage->length());
    EXPECT_EQ(layout.characterRange(overflow).location, placed);
    EXPECT_EQ(layout.containerForCharacter(storage->length() - 1), overflow);
    expectContiguousRanges(layout);

    layout.removeTextContainer(overflow);
    EXPECT_FALSE(layout.isTextFullyPlaced());
    EXPECT_EQ(layout.placedCharacterCount(), placed);
}

TEST(TextLayoutManager, ResizingAContainerLaysOutAgainFromIt)
{
    auto storage = paragraphs(8);
    TextLayoutManager layout(storage);
    for (int i = 0; i < 3; ++i)
        layout.addTextContainer({180, 150});
    // The last container is high enough for whatever the others push out, so the text stays fully
    // placed while they are resized.
    layout.addTextContainer({180, 10000});
    const TextRange firstBefore = layout.characterRange(0);
    const TextRange secondBefore = layout.characterRange(1);

    layout.setContainerSize(1, {180, 60});
    EXPECT_EQ(layout.characterRange(0), firstBefore) << "a container before the change keeps its text";
    EXPECT_EQ(layout.characterRange(1).location, secondBefore.location);
    // The second container keeps its starting character but holds less at 60 high than at 150. The
    // rest moves on to the containers after it.
    EXPECT_LT(layout.characterRange(1).length, secondBefore.length);
    EXPECT_TRUE(layout.isTextFullyPlaced());
    expectContiguousRanges(layout);

    // With no height the first container takes no line but stays in the sequence, so the second
    // one now starts at character 0.
    layout.setContainerSize(0, {180, 0});
    EXPECT_EQ(layout.characterRange(0).length, 0) << "a line never goes into a container too low for it";
    EXPECT_EQ(layout.characterRange(1).location, 0);
    expectContiguousRanges(layout);

    layout.removeAllTextContainers();
    EXPECT_EQ(layout.placedCharacterCount(), 0);
    // With no containers nothing is placed, and a text that is not empty does not count as fully
    // placed.
    EXPECT_FALSE(layout.isTextFullyPlaced());
}

TEST(TextLayoutManager, ChangingTheTextLaysEverythingOutAgain)
{
    auto storage = paragraphs(6, 12);
    TextLayoutManager layout(storage);
    layout.addTextContainer({200, 10000});
    const qreal tall = layout.usedHeight(0);
    // Only the storage is touched. The layout must notice by itself that its earlier result no
    // longer holds. At half the size, lines are half as high and hold more words, so a limit of
    // 0.7 leaves ample room for rounding.
    storage->convertFontsToSize(6);
    EXPECT_LT(layout.usedHeight(0), tall * 0.7);
    storage->append(u"One more paragraph.\r"_s);
    EXPECT_EQ(layout.placedCharacterCount(), storage->length());
}

TEST(TextLayoutManager, LinesAreAsHighAsTheirLargestFontAndOnePointIsOneUnit)
{
    auto storage = std::make_shared<TextStorage>(sans(12));
    storage->append(u"small\r"_s);
    storage->append(u"big"_s, formatWithFont(sans(24)));
    storage->append(u" and small\r"_s);
    // A paragraph consisting only of its separator, at character 20: the first line holds
    // characters 0 to 5 and the second 6 to 19.
    storage->append(u"\r"_s, formatWithFont(sans(30)));
    storage->append(u"end"_s);
    TextLayoutManager layout(storage);
    layout.addTextContainer({1000, 1000});

    const qreal small = layout.lineHeight(0);
    const qreal big = layout.lineHeight(6);
    // Font metrics are in pixels of the font's resolution. Multiplying by 72 and dividing by the
    // dpi turns them into points: at 96 dpi, about 18.4 pixels become 13.8.
    EXPECT_NEAR(small, QFontMetricsF(sans(12)).height() * 72.0 / QFontMetricsF(sans(12)).fontDpi(), 1.5);
    EXPECT_NEAR(small, 13.8, 1.0) << "a 12-point font is about 14 units high";
    EXPECT_NEAR(big, 2 * small, 2.0);
    EXPECT_EQ(layout.lineHeight(8), big) << "the whole line shares the height";
    EXPECT_NEAR(layout.lineHeight(20), 30 * small / 12, 2.0) << "an empty paragraph is as high as its ending character";
    // Lines are stacked without gaps, so the third starts at the sum of the first two heights.
    // Even without visible text it spans the container's full width.
    EXPECT_EQ(layout.lineFragmentRect(20)->top(), small + big);
    EXPECT_EQ(layout.lineFragmentRect(20)->width(), 1000);
}

TEST(TextLayoutManager, TabStopsAndIndentsPlaceNumbersAndWrappedLines)
{
    // A clue line: right tab at N for the number, left tab at N + S for the text, wrapped lines at N + S.
    auto storage = std::make_shared<TextStorage>(sans(12));
    const qreal numberColumn = 30;
    const qreal textStart = 34;
    ParagraphStyle style;
    style.tabStops = {{numberColumn, TextTabStop::Alignment::Right}, {textStart, TextTabStop::Alignment::Left}};
    style.headIndent = textStart;
    // A negative tail indent counts from the container's right edge, so lines end by 160 - 8 =
    // 152.
    style.tailIndent = -8;
    // The first tab leads to the right-aligned stop, so "7." ends at 30. The second leads to the
    // left stop at 34, where the text starts.
    storage->append(u"\t7.\tA clue that is long enough to wrap over several lines of the column\r"_s, QList<QTextLayout::FormatRange>(), style);
    TextLayoutManager layout(storage);
    layout.addTextContainer({160, 1000});

    QImage image(160, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        layout.draw(painter, 0, {0, 0});
    }
    const qreal lineHeight = layout.lineHeight(0);
    // The number's ink ends at the right tab stop.
    const QRect number = inkBounds(image.copy(0, 0, int(textStart) - 1, int(lineHeight)));
    EXPECT_NEAR(number.right() + 1, numberColumn, 1.5);
    // Each line's ink starts at the left tab stop or the head indent and ends before the tail indent.
    const QRect firstText = inkBounds(image.copy(int(textStart) - 1, 0, 160 - int(textStart) + 1, int(lineHeight)));
    // The cut-out begins at column 33, so that offset is added back to get the position in the
    // whole image.
    EXPECT_NEAR(firstText.left() + textStart - 1, textStart, 1.5);
    // Takes the second line's band, leaving out a pixel row or so at both edges to keep ink of the
    // neighbouring lines away.
    const QRect wrapped = inkBounds(image.copy(0, int(lineHeight) + 1, 160, int(lineHeight) - 2));
    EXPECT_NEAR(wrapped.left(), textStart, 1.5);
    const QRect all = inkBounds(image);
    EXPECT_LE(all.right() + 1, 160 - 8 + 1);
    EXPECT_GE(layout.usedHeight(0), 3 * lineHeight - 0.5);
}

// One run of the test: its name, the setting to apply and whether the first word is then expected
// beside the number.
struct TabGlueCase
{
    const char *name;
    bool keep;
    bool firstWordOnNumberLine;
};

class TabGlue : public testing::TestWithParam<TabGlueCase>
{
};

TEST_P(TabGlue, TheFirstWordStaysWithTheNumberOnlyWhenTabsAreKept)
{
    auto storage = std::make_shared<TextStorage>(sans(12));
    ParagraphStyle style;
    style.tabStops = {{20, TextTabStop::Alignment::Right}, {24, TextTabStop::Alignment::Left}};
    style.headIndent = 24;
    const QString line = u"\t12.\tExtraordinarily words"_s;
    storage->append(line + u'\r', QList<QTextLayout::FormatRange>(), style);
    // Wide enough for the number and its tabs, too narrow for the first word after them.
    const qreal wordWidth = QFontMetricsF(sans(12)).horizontalAdvance(u"Extraordinarily"_s) * 72.0 / QFontMetricsF(sans(12)).fontDpi();
    TextLayoutManager layout(storage);
    layout.setKeepsTabsWithNeighbours(GetParam().keep);
    layout.addTextContainer({24 + wordWidth * 0.8, 1000});

    const int firstWord = int(line.indexOf(u"Extra"_s));
    // The first line starts at 0, so a top of 0 means the word begins beside the number. Otherwise
    // it must have moved to a later line.
    EXPECT_EQ(layout.lineFragmentRect(firstWord)->top() == 0, GetParam().firstWordOnNumberLine);
    EXPECT_EQ(layout.lineFragmentRect(1)->top(), 0) << "the number is on the first line";
    EXPECT_EQ(storage->string(), line + u'\r') << "the stored text keeps no joiners";
    EXPECT_TRUE(layout.isTextFullyPlaced());
}

// The third argument names each run after its case. The framework requires these names to be
// unique and made of plain letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(TextLayoutManager, TabGlue, testing::Values(TabGlueCase {"Kept", true, true}, TabGlueCase {"Free", false, false}),
    [](const testing::TestParamInfo<TabGlueCase> &info) { return std::string(info.param.name); });

TEST(TextLayoutManager, AWordWiderThanTheColumnBreaksBetweenCharacters)
{
    auto storage = std::make_shared<TextStorage>(sans(12));
    storage->append(u"Pneumonoultramicroscopicsilicovolcanoconiosis"_s);
    TextLayoutManager layout(storage);
    layout.addTextContainer({60, 1000});
    EXPECT_TRUE(layout.isTextFullyPlaced());
    EXPECT_LE(layout.usedRect(0).right(), 60.001);
    // A width of 60 forces a single word of 45 letters onto at least three lines. The half unit is
    // slack for rounding.
    EXPECT_GT(layout.usedHeight(0), 3 * layout.lineHeight(0) - 0.5);
}

TEST(TextLayoutManager, PicturesTakeTheirSizeAndAreDrawn)
{
    QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0, 0, 255));
    QTextImageFormat pictureFormat;
    pictureFormat.setProperty(TextStorage::AttachmentImageProperty, picture);

    auto storage = std::make_shared<TextStorage>(sans(12));
    storage->append(u"Before "_s);
    storage->append(QString(QChar::ObjectReplacementCharacter), pictureFormat);
    storage->append(u" after\rnext line\r"_s);
    storage->append(QString(QChar::ObjectReplacementCharacter), QTextImageFormat()); // a picture that never arrived
    storage->append(u"x"_s);
    // The second placeholder has no image in its format, so it is not listed as an attachment. The
    // picture is character 7, after the seven characters of "Before ".
    ASSERT_EQ(storage->attachmentIndexes(), QList<int> {7});
    // Half the picture's own 40 by 30. The layout must use this size both for the line height and
    // for drawing.
    storage->setAttachmentSize(7, {20, 15});

    TextLayoutManager layout(storage);
    layout.addTextContainer({300, 300});
    const qreal plain = layout.lineHeight(10);
    EXPECT_GT(layout.lineHeight(0), plain * 0.9);
    EXPECT_GE(layout.lineHeight(0), 15);

    QImage image(300, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        layout.draw(painter, 0, {0, 0});
    }
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            blue += image.pixel(x, y) == qRgb(0, 0, 255);
    }
    // About 20 × 15 = 300 pixels should be blue. Only pure blue is counted, so blended edge pixels
    // of the scaled picture may be missing, hence the margin.
    EXPECT_NEAR(blue, 20 * 15, 40);
}

TEST(TextLayoutManager, NaturalSizeHasNoWidthLimit)
{
    auto storage = std::make_shared<TextStorage>(sans(11, true));
    storage->append(u"A rather long puzzle title for the header\nBy Someone"_s);
    const QSizeF size = TextLayoutManager::naturalSize(storage);
    TextLayoutManager layout(storage);
    layout.addTextContainer({10000, 10000});
    // The line feed starts a second paragraph, so the natural height is two lines. The huge
    // container gives the same lines without wrapping.
    EXPECT_NEAR(size.height(), 2 * layout.lineHeight(0), 0.01);
    EXPECT_GT(size.width(), 150);
}

TEST(TextContainerView, DrawsItsContainerInTheFormatsColour)
{
    auto storage = paragraphs(4);
    // The format is built by a lambda called on the spot and merged over the whole text, so fonts
    // and other properties stay as they were.
    storage->mergeCharFormat({0, storage->length()}, [] {
        QTextCharFormat red;
        red.setForeground(QColor(200, 0, 0));
        return red;
    }());
    auto layout = std::make_shared<TextLayoutManager>(storage);
    layout->addTextContainer({150, 60});
    layout->addTextContainer({150, 60});

    // Shows container 1, which has text only because the four paragraphs overflow the first
    // container's 60 units. The view gets the container's size, so one unit is one point of the
    // widget.
    TextContainerView second(layout, 1);
    second.resize(150, 60);
    const QImage image = second.grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Accepts smoothed reds but not a white or grey background, whose green is as strong
            // as its red.
            red += c.red() > 150 && c.green() < 80;
        }
    }
    EXPECT_GT(red, 50);
}
