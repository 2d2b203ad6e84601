// The field-editor factory, the vertically centred cell, the autosizing field's font fitting and text offsets,
// and the dimension-hugging fields' intrinsic sizes while they are resized and typed into.

#include <KTUIKit/Text/KTAutosizingTextField.h>
#include <KTUIKit/Text/KTDimensionHuggingTextField.h>
#include <KTUIKit/Text/KTFieldEditor.h>
#include <KTUIKit/Text/KTVerticallyCenteredTextFieldCell.h>

#include <Platform/UI/Fonts/FontManager.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace
{

// Used as a width or height without limit when text is measured, so that it neither wraps early
// nor gets cut.
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Counts its own constructions, which shows that the factory builds the class it is asked for,
// through the constructor taking a parent. The count is shared by all instances, so a test has to
// reset it first.
class CountingEditor : public QTextEdit
{
public:
    explicit CountingEditor(QWidget *parent)
        : QTextEdit(parent)
    {
        ++constructed;
    }
    static inline int constructed = 0;
};

TEST(KTFieldEditor, FactoryMakesAConfiguredInstanceOfTheAskedClass)
{
    QWidget owner;
    CountingEditor::constructed = 0;
    CountingEditor *editor = ktFieldEditor<CountingEditor>(&owner);
    CountingEditor *another = ktFieldEditor<CountingEditor>(&owner);
    // Each call gives a new editor, even for the same owner, so two fields never end up sharing
    // one.
    EXPECT_NE(editor, another);
    EXPECT_EQ(CountingEditor::constructed, 2);
    EXPECT_EQ(editor->parentWidget(), &owner);
    EXPECT_TRUE(editor->property(KTFieldEditorProperty).toBool());
    EXPECT_TRUE(editor->tabChangesFocus());
    EXPECT_EQ(editor->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(editor->document()->documentMargin(), KTFieldEditorLinePadding);
    // The selection colours are compared with the application's palette and not with fixed values,
    // so the check holds under any theme.
    const QPalette system = QApplication::palette();
    EXPECT_EQ(editor->palette().color(QPalette::Active, QPalette::Highlight), system.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(editor->palette().color(QPalette::Active, QPalette::HighlightedText), system.color(QPalette::Active, QPalette::HighlightedText));
}

TEST(KTFieldEditor, ALineEditorGetsThePaddingAndTheSelectionColours)
{
    QLineEdit editor;
    QPalette odd = editor.palette();
    // Green stands in for a colour set earlier. Without it, a match with the application's
    // highlight could simply be the default palette and would not show that configuring replaces
    // it.
    odd.setColor(QPalette::Active, QPalette::Highlight, Qt::green);
    editor.setPalette(odd);
    ktConfigureAsFieldEditor(&editor);
    EXPECT_TRUE(editor.property(KTFieldEditorProperty).toBool());
    EXPECT_FALSE(editor.hasFrame());
    // The padding goes to the left and right only, since any above or below would shift the text
    // vertically.
    EXPECT_EQ(editor.textMargins(), QMargins(2, 0, 2, 0));
    EXPECT_EQ(editor.palette().color(QPalette::Active, QPalette::Highlight), QApplication::palette().color(QPalette::Active, QPalette::Highlight));
}

TEST(KTFieldEditor, TextIsTheFieldsStringValue)
{
    platform::TextField field;
    // QString treats null and empty as equal, so this accepts either from a field that has not
    // been given text.
    EXPECT_EQ(ktText(field), QString());
    ktSetText(field, u"Vantrel"_s);
    EXPECT_EQ(field.stringValue(), u"Vantrel"_s);
    EXPECT_EQ(ktText(field), u"Vantrel"_s);
}

TEST(KTVerticallyCenteredTextFieldCell, CentresTheTextInTallBounds)
{
    KTVerticallyCenteredTextFieldCell cell(u"Centred"_s);
    EXPECT_TRUE(cell.isVerticallyCentered());
    // Measured at an unlimited width so that the text stays on one line, which is the height the
    // centred rectangle must have.
    const double textHeight = cell.textSize(Infinity).height();
    const QRectF rect = cell.drawingRectForBounds(QRectF(0, 0, 100, 80));
    EXPECT_DOUBLE_EQ(rect.height(), textHeight);
    // The middle of 80 points is 40. The tolerance of one point leaves room for rounding the
    // position to a whole pixel.
    EXPECT_NEAR(rect.center().y(), 40, 1);
}

// ---- Autosizing field

double neededHeight(const QString &text, const QFont &font, int width)
{
    // Measures with a plain wrapping cell instead of the autosizing field, so the expected heights
    // do not come from the code under test. The huge height keeps the bounds from limiting the
    // result.
    platform::TextFieldCell cell(text);
    cell.setFont(font);
    cell.setWraps(true);
    return cell.cellSizeForBounds(QRectF(0, 0, width, std::numeric_limits<double>::max())).height();
}

// One bias with text that either leaves spare height or overflows. The two need different set-ups
// and follow different rules for the offset.
struct OffsetCase
{
    const char *name;
    KTDirectionHuggingBias bias;
    bool overflowing;
};

class KTAutosizingOffset : public ::testing::TestWithParam<OffsetCase>
{
};

TEST_P(KTAutosizingOffset, DrawingRectangleMovesBySpareHeight)
{
    const OffsetCase &c = GetParam();
    KTAutosizingTextField field;
    field.resize(200, 40);
    field.setDirectionBias(c.bias);
    if (c.overflowing) {
        // Making the smallest size equal to the preferred one takes away all room to shrink, so
        // the long text is certain to overflow.
        field.setMinimumFontSize(field.preferredFontSize());
        field.setStringValue(QString(u"overflowing text "_s).repeated(20));
    } else {
        field.setStringValue(u"Title"_s);
    }
    // The offset is computed by the field's own cell class, and the test needs that type to reach
    // the bias and the overriding rectangle method.
    auto *cell = dynamic_cast<KTAutosizingTextFieldCell *>(field.cell());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->directionBias(), c.bias);
    const QRectF bounds(0, 0, 200, 40);
    // Positive when the text leaves height over and negative when it overflows. If the text needed
    // 16 of the 40 points, the slack would be 24.
    const double slack = 40 - cell->cellSizeForBounds(bounds).height();
    // Naming the base class skips the override and gives the rectangle before it is moved. The
    // difference between the two is then the offset alone.
    const QRectF plain = cell->platform::TextFieldCell::drawingRectForBounds(bounds);
    const QRectF moved = cell->drawingRectForBounds(bounds);
    double expected = 0;
    if (c.overflowing) {
        ASSERT_LT(slack, 0);
        expected = slack; // up by the overflow in the flipped field, whatever the bias
    } else {
        ASSERT_GT(slack, 0);
        // Downward puts the text on the bottom edge; upward keeps it on the top edge rather than above it.
        expected = c.bias == KTDirectionHuggingBias::downward ? slack : 0;
    }
    EXPECT_DOUBLE_EQ(moved.top() - plain.top(), expected);
    EXPECT_EQ(moved.left(), plain.left());
    EXPECT_EQ(moved.size(), plain.size());
    // The accessibility frame has to move with the drawn text, or assistive tools would point
    // beside it. The given frame starts at 100, so the offset is added to that.
    EXPECT_DOUBLE_EQ(field.accessibilityFrameFor(QRectF(100, 100, 200, 40)).top(), 100 + expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, KTAutosizingOffset,
    ::testing::Values(OffsetCase {"Downward", KTDirectionHuggingBias::downward, false}, OffsetCase {"Upward", KTDirectionHuggingBias::upward, false},
        OffsetCase {"OverflowDownward", KTDirectionHuggingBias::downward, true}, OffsetCase {"OverflowUpward", KTDirectionHuggingBias::upward, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Where the text's ink lands in a 60-point field: upward on the top edge, downward on the bottom edge, always
// inside the field.
TEST(KTAutosizingTextField, SpareHeightPutsTheTextOnTheEdgeOfItsBias)
{
    // The text's place is read from the rendered pixels here, not from the cell's rectangles, so
    // drawing that ignored the computed offset would show.
    for (const KTDirectionHuggingBias bias : {KTDirectionHuggingBias::upward, KTDirectionHuggingBias::downward}) {
        KTAutosizingTextField field;
        field.resize(200, 60);
        field.setDirectionBias(bias);
        field.setStringValue(u"Title"_s);
        const QImage image = field.grab().toImage();
        // The top right corner is taken as background because the short title does not reach x
        // 199.
        const QColor background = image.pixelColor(199, 0);
        // Both start beyond the opposite end, so the first differing pixel sets them together. A
        // bottom still at -1 means that nothing was drawn.
        int top = image.height();
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) != background) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        SCOPED_TRACE(int(bias));
        ASSERT_GE(bottom, 0) << "the text is drawn inside the field";
        // In the 60-point field, upward text must begin in the first ten rows and downward text
        // must end in the last ones, below row 50.
        if (bias == KTDirectionHuggingBias::upward)
            EXPECT_LT(top, 10);
        else
            EXPECT_GT(bottom, 50);
    }
}

// The lowest row of device pixels anything is drawn in, -1 for none.
int lowestInkRow(const QImage &image)
{
    // Searching from the bottom row upward lets the first pixel that is not fully transparent end
    // the search. It needs an image cleared to transparent, as any filled background would count
    // as ink.
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return y;
    return -1;
}

// What \a draw paints on a clear image of \a size points at \a scale device pixels a point.
QImage drawnAt(QSize size, double scale, const std::function<void(QPainter &)> &draw)
{
    // The image has size times scale pixels but is painted in points: 200 × 30 points at scale 2
    // make 400 × 60 pixels. Rows found in it must therefore be compared with lengths multiplied by
    // the scale.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

struct OverflowCase
{
    const char *name;
    KTDirectionHuggingBias bias;
    double scale;
    // Makes the test framework show the case by its name when it prints the parameter, in place of
    // its raw bytes.
    friend void PrintTo(const OverflowCase &c, std::ostream *os) { *os << c.name; }
};

class KTAutosizingOverflow : public ::testing::TestWithParam<OverflowCase>
{
};

// Text that does not fit even at the smallest size moves up by the overflow so that its end stays in view: its
// last line is drawn down to its descenders on the field's bottom edge, not cut off with the field's height.
TEST_P(KTAutosizingOverflow, TheLastLineIsDrawnWithItsDescenders)
{
    const OverflowCase &c = GetParam();
    const QString text = QString(u"Joel Fagliano's jiggly puppy yoga "_s).repeated(3).trimmed();
    constexpr int Width = 200;
    constexpr int Height = 30;
    KTAutosizingTextField field;
    // With no smaller size allowed, the field keeps its font. The plain cell below can then use
    // the same font and wrap the text at the same places.
    field.setMinimumFontSize(field.preferredFontSize());
    field.resize(Width, Height);
    field.setDirectionBias(c.bias);
    field.setStringValue(text);
    const double needed = field.cell()->cellSizeForBounds(QRectF(0, 0, Width, Infinity)).height();
    // The margin of 5 points makes sure that a good part of the text lies outside, so a missing
    // shift cannot hide within the tolerance at the end.
    ASSERT_GT(needed, Height + 5) << "the text overflows the field";

    // Rendering without flags leaves out the window background and child widgets, so the image
    // stays clear wherever the field itself draws nothing.
    const QImage drawn = drawnAt(field.size(), c.scale, [&](QPainter &painter) { field.render(&painter, QPoint(), QRegion(), {}); });
    // The same text in a plain cell tall enough for it, where nothing is cut.
    platform::TextFieldCell whole(text);
    // Font, wrapping and width match the field's, so both pictures break the text into the same
    // lines and differ only by the vertical shift.
    whole.setFont(field.font());
    whole.setWraps(true);
    const QImage reference = drawnAt(QSize(Width, int(std::ceil(needed)) + 10), c.scale,
        [&](QPainter &painter) { whole.drawWithFrame(painter, QRectF(0, 0, Width, std::ceil(needed) + 10), nullptr); });
    const int referenceBottom = lowestInkRow(reference);
    // The text height less the descent is about where the last baseline lies. Ink below it proves
    // that the last line has descenders, without which cutting them off would go unnoticed.
    ASSERT_GT(referenceBottom, (needed - QFontMetricsF(field.font()).descent()) * c.scale) << "the last line has descenders";

    const int bottom = lowestInkRow(drawn);
    EXPECT_LT(bottom, Height * c.scale);
    // The field's text should be the reference moved up by the overflow. If it needed 48 points in
    // the 30-point field, that would be 18 points, or 36 pixel rows at scale 2.
    EXPECT_NEAR(bottom, referenceBottom - (needed - Height) * c.scale, 1.0) << "the last line ends on the field's bottom edge";
}

// Overflowing text goes the same way for both biases. Each is drawn at two densities, which tells
// a shift in points from one in pixels.
INSTANTIATE_TEST_SUITE_P(Cases, KTAutosizingOverflow,
    ::testing::Values(OverflowCase {"Upward", KTDirectionHuggingBias::upward, 1.0}, OverflowCase {"UpwardAtDoubleDensity", KTDirectionHuggingBias::upward, 2.0},
        OverflowCase {"Downward", KTDirectionHuggingBias::downward, 1.0}, OverflowCase {"DownwardAtDoubleDensity", KTDirectionHuggingBias::downward, 2.0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTAutosizingTextField, ShrinksHalfAPointAtATimeUntilTheTextFits)
{
    KTAutosizingTextField field;
    field.setPreferredFontSize(13);
    const QString text = u"The Sunday puzzle: a long title with its author"_s;
    const QFont base = field.font();
    auto needs = [&](double size, int width) { return neededHeight(text, platform::FontManager::convertFontToSize(base, size), width); };
    // A width at which the preferred size overflows 40 points and the minimum fits.
    int width = 400;
    // Text widths depend on the installed fonts, so the width is searched for and not fixed. It
    // shrinks from 400 until the text needs more than 40 points of height at size 13 but still
    // fits at size 10.
    while (width > 40 && !(needs(13, width) > 40 && needs(10, width) <= 40))
        --width;
    // Ending at 40 means that no such width was found. The check also keeps the later resize to 40
    // less than this width above zero.
    ASSERT_GT(width, 40);
    field.resize(width, 40);
    // A hidden widget receives its resize only when shown, so the field is shown before the part
    // that expects a new fit at once.
    field.show();
    field.setStringValue(text);
    const double size = field.font().pointSizeF();
    EXPECT_LT(size, 13);
    EXPECT_GE(size, field.minimumFontSize());
    // Sizes go down from 13 in steps of 0.5. A result of 11.5 gives 13 - 11.5 = 1.5, which leaves
    // no remainder.
    EXPECT_DOUBLE_EQ(std::fmod(13 - size, 0.5), 0.0);
    EXPECT_LE(needs(size, width), 40);
    // One step larger must no longer fit. Together with the check above, this proves that the fit
    // stops at the first size that works and does not shrink further than needed.
    EXPECT_GT(needs(size + 0.5, width), 40);

    // Short text at the preferred size keeps it.
    field.setStringValue(u"Short"_s);
    // The size was reduced for the text before, so each new value has to be fitted from the
    // preferred size again and not from the last result.
    EXPECT_DOUBLE_EQ(field.font().pointSizeF(), 13);

    // Text that never fits stops at the minimum.
    field.setStringValue(QString(u"never fits "_s).repeated(60));
    // The test sets no minimum, so 10 is the field's own default. The text still overflows at that
    // size.
    EXPECT_DOUBLE_EQ(field.font().pointSizeF(), 10.0);

    // A narrower field refits on resize.
    field.setStringValue(text);
    const double wide = field.font().pointSizeF();
    field.resize(width - 40, 40);
    EXPECT_LT(field.font().pointSizeF(), wide);
}

// A minimum of 14 above a preferred 11 leaves no range to shrink through. The field must settle on
// 11 without stepping and without growing to the minimum, even though the text overflows.
TEST(KTAutosizingTextField, MinimumAbovePreferredAppliesOnlyThePreferredSize)
{
    KTAutosizingTextField field;
    field.resize(100, 20);
    field.setPreferredFontSize(11);
    field.setMinimumFontSize(14);
    field.setStringValue(QString(u"long text "_s).repeated(30));
    EXPECT_DOUBLE_EQ(field.font().pointSizeF(), 11);
}

TEST(KTAutosizingTextField, AttributedRunsKeepTheirFontsAtTheFittedSize)
{
    KTAutosizingTextField field;
    field.resize(120, 30);
    field.setPreferredFontSize(14);
    platform::AttributedString value(u"Serif title by Sans author, a long enough line to shrink"_s);
    QTextCharFormat serif;
    serif.setFont(QFont(u"DejaVu Serif"_s, 14));
    QTextCharFormat sans;
    sans.setFont(QFont(u"DejaVu Sans"_s, 14));
    // The first run covers the 11 characters of "Serif title" and the second the rest, so the
    // character at index 20, read below, belongs to the second.
    value.addRun(0, 11, serif);
    value.addRun(11, value.length() - 11, sans);
    field.setAttributedStringValue(value);
    const platform::AttributedString fitted = field.attributedStringValue();
    ASSERT_EQ(fitted.string, value.string);
    const QFont first = fitted.fontAt(0).value();
    const QFont second = fitted.fontAt(20).value();
    // The family is the one each run asked for, so fitting must change the size in each run's font
    // and not put the field's font over the whole text.
    EXPECT_EQ(first.family(), u"DejaVu Serif"_s);
    EXPECT_EQ(second.family(), u"DejaVu Sans"_s);
    EXPECT_LT(first.pointSizeF(), 14);
    // Both runs started at 14 and must end at one common size, as separate fits would let them
    // drift apart.
    EXPECT_DOUBLE_EQ(first.pointSizeF(), second.pointSizeF());
}

TEST(KTAutosizingTextField, BiasFromRawValue)
{
    EXPECT_EQ(directionHuggingBiasFromRawValue(0), KTDirectionHuggingBias::upward);
    EXPECT_EQ(directionHuggingBiasFromRawValue(1), KTDirectionHuggingBias::downward);
    // Values on either side of the two known ones give no bias at all instead of falling back to a
    // default, so the caller has to decide.
    EXPECT_EQ(directionHuggingBiasFromRawValue(2), std::nullopt);
    EXPECT_EQ(directionHuggingBiasFromRawValue(-1), std::nullopt);
}

// ---- Dimension-hugging fields

const QString LongText = u"A height-hugging field wraps its text at the width it is given"_s;

TEST(KTDimensionHuggingTextField, HeightHuggingFollowsTheWidth)
{
    KTHeightHuggingTextField *field = KTHeightHuggingTextField::label(LongText);
    // Takes over the label so that it is deleted at the end of the test, also when a check fails.
    std::unique_ptr<KTHeightHuggingTextField> owner(field);
    field->show(); // a hidden widget hears of its new size only when shown
    EXPECT_FALSE(field->isEditable());
    EXPECT_EQ(platform::contentHuggingPriority(field, Qt::Vertical), 1000);
    EXPECT_EQ(platform::contentCompressionResistancePriority(field, Qt::Vertical), 1000);
    field->resize(400, 20);
    // The layout width follows the width the field is given. The intrinsic height depends on it,
    // because it decides where the text wraps.
    EXPECT_EQ(field->preferredMaxLayoutWidth(), 400);
    const QSizeF wide = field->intrinsicContentSize();
    // The field has no opinion on its width and leaves that to the layout. Asking for one would
    // work against the wrapping it is meant to do.
    EXPECT_EQ(wide.width(), platform::NoIntrinsicMetric);
    field->resize(120, 20);
    EXPECT_EQ(field->preferredMaxLayoutWidth(), 120);
    EXPECT_GT(field->intrinsicContentSize().height(), wide.height());
    // A height change alone leaves the layout width alone.
    field->setPreferredMaxLayoutWidth(77);
    field->resize(120, 90);
    EXPECT_EQ(field->preferredMaxLayoutWidth(), 77);
}

TEST(KTDimensionHuggingTextField, WidthHuggingAsksForItsTextOnOneLine)
{
    KTWidthHuggingTextField field;
    field.show();
    field.setStringValue(LongText);
    // Far too narrow for the text on purpose. The width asked for must stay that of the whole
    // line, the same as after the field is widened to 300.
    field.resize(50, 22);
    const QSizeF size = field.intrinsicContentSize();
    EXPECT_EQ(size.height(), platform::NoIntrinsicMetric);
    EXPECT_DOUBLE_EQ(size.width(), field.cell()->cellSizeForBounds(QRectF(0, 0, Infinity, 22)).width());
    field.resize(300, 22);
    EXPECT_DOUBLE_EQ(field.intrinsicContentSize().width(), size.width());
}

TEST(KTDimensionHuggingTextField, ConstraintLayoutFollowsTheTyping)
{
    QWidget window;
    window.resize(500, 60);
    auto *field = new KTWidthHuggingTextField(&window);
    field->setStringValue(u"ab"_s);
    // From here on the field's frame comes from the constraints and its intrinsic size. Left, top
    // and height are fixed below but no width is, so the text alone decides how wide the field
    // gets.
    platform::setTranslatesAutoresizingMaskIntoConstraints(field, false);
    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    platform::addConstraint(&window, LayoutAnchor(field, LayoutAttribute::Left).constraintEqualTo({&window, LayoutAttribute::Left}, 10));
    platform::addConstraint(&window, LayoutAnchor(field, LayoutAttribute::Top).constraintEqualTo({&window, LayoutAttribute::Top}, 10));
    platform::addConstraint(&window, LayoutAnchor(field, LayoutAttribute::Height).constraintEqualToConstant(24));
    window.show();
    platform::layoutSubtreeIfNeeded(&window);
    const int before = field->width();
    // Frames have whole points while the text width is fractional, so it is rounded up. Rounding
    // down would cut off the last letter.
    EXPECT_EQ(before, int(std::ceil(field->intrinsicContentSize().width())));

    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    ASSERT_TRUE(field->isEditing());
    QLineEdit *editor = field->currentEditor();
    // The click in the middle may leave the caret between the letters, so it is moved to the end.
    // Otherwise the typed text would not come out as "abcdefgh".
    QTest::keyClick(editor, Qt::Key_End);
    QList<int> widths;
    for (const QChar c : u"cdefgh"_s) {
        QTest::keyClick(editor, c.toLatin1());
        // Layout is run after each key, not once at the end, because the field must ask for more
        // room while it is still being edited.
        platform::layoutSubtreeIfNeeded(&window);
        widths.append(field->width());
    }
    EXPECT_EQ(field->stringValue(), u"abcdefgh"_s);
    // Each width must exceed the one before it, and the first must exceed the width before typing,
    // so a key that failed to widen the field is named by its number.
    for (qsizetype i = 0; i < widths.size(); ++i)
        EXPECT_GT(widths.at(i), i == 0 ? before : widths.at(i - 1)) << "after key " << i;
}

} // namespace
