// The overlay text input: every way an entry ends (with the text and how often the handler runs), the
// symmetric widening while typing, the centring rule, and where the text baseline lands.

#include <KTUIKit/Overlay/KTOverlayInputTextField.h>
#include <KTUIKit/Overlay/KTOverlayInputTextFieldCell.h>
#include <KTUIKit/Overlay/KTOverlayInputViewController.h>
#include <KTUIKit/Overlay/KTOverlayInputWindow.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

/** The square the entry floats over, in the host window's coordinates. */
const QRect Square(120, 90, 32, 32);

// Hosts the overlay in a real, active dialog and records what each entry reports. A test calls
// present(), types into the field's editor and ends the entry in some way; the handler then adds
// the text to the list, so the list shows both the texts and how often the handler ran. The grid
// holds the focus before an entry, and the second widget gives the focus somewhere else to go. The
// members are public because the ending cases reach them from lambdas outside the class.
class OverlayInputTest : public ::testing::Test
{
public:
    // Also called a second time within one test, to replace a destroyed window, so it sets every
    // pointer afresh. Keyboard focus takes effect only in an active window, which is why the wait
    // comes before the grid is focused.
    void SetUp() override
    {
        window = std::make_unique<QDialog>();
        window->resize(400, 260);
        grid = new QWidget(window.get());
        grid->setGeometry(0, 0, 400, 200);
        grid->setFocusPolicy(Qt::StrongFocus);
        other = new QWidget(window.get());
        other->setGeometry(0, 210, 400, 50);
        other->setFocusPolicy(Qt::StrongFocus);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        grid->setFocus(Qt::OtherFocusReason);
        font = QFont(u"DejaVu Sans"_s);
        font.setPixelSize(20);
    }

    // The controller takes its frame in screen coordinates. The grid lies at the window's origin,
    // so the square has the same coordinates in the grid and in the window, which lets later
    // checks compare it with window positions.
    QRectF squareOnScreen() const { return QRectF(QRectF(Square).translated(QPointF(grid->mapToGlobal(QPoint(0, 0))))); }

    // Opens an entry, or closes the one that is open, since the controller treats a second call as
    // an ending.
    void present(const QString &initialValue = u"RE"_s)
    {
        controller.presentInputView(squareOnScreen(), font, initialValue, window.get(), [this](KTOverlayInputViewController *sender, const QString &text) {
            EXPECT_EQ(sender, &controller);
            texts.append(text);
        });
    }

    // Looked up on each call instead of being stored, so that typing after editing has been
    // restarted goes to the current editor. Null when there is no field or it is not being edited.
    QLineEdit *editor() const { return controller.textField() ? controller.textField()->currentEditor() : nullptr; }

    // Handles Latin-1 characters only, because toLatin1() gives zero for others. The ASSERT leaves
    // just this helper when there is no editor; the calling test goes on.
    void type(const QString &keys)
    {
        ASSERT_NE(editor(), nullptr);
        for (const QChar c : keys)
            QTest::keyClick(editor(), c.toLatin1());
    }

    /** The overlay's frame in the host window's coordinates. */
    QRect overlayGeometry() const { return controller.overlayWindow()->geometry(); }

    std::unique_ptr<QDialog> window;
    QWidget *grid = nullptr;
    QWidget *other = nullptr;
    QFont font;
    KTOverlayInputViewController controller;
    QStringList texts;
};

// ---- How an entry ends ----------------------------------------------------------------------------------

struct EndingCase
{
    const char *name;
    // Performs the ending on the running fixture. It is called while the entry is open and the
    // text reads "REbus".
    std::function<void(OverlayInputTest &)> end;
    /** Whether the focus goes back to the grid (the keys and a program's own call) or stays where it went. */
    bool focusReturnsToGrid;
};

class OverlayInputEndingTest : public OverlayInputTest, public ::testing::WithParamInterface<EndingCase>
{
};

TEST_P(OverlayInputEndingTest, EndsOnceWithTheTypedText)
{
    present();
    ASSERT_TRUE(controller.isBeingPresented());
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor()->hasFocus());
    EXPECT_EQ(editor()->completer(), nullptr) << "the field never offers completions";
    // Clears any selection and puts the caret after "RE", so that "bus" is appended and not typed
    // over the initial value.
    QTest::keyClick(editor(), Qt::Key_End);
    type(u"bus"_s);

    GetParam().end(*this);

    EXPECT_FALSE(controller.isBeingPresented());
    EXPECT_EQ(texts, QStringList {u"REbus"_s});
    // The false cases check nothing about the grid here; the click case checks its own target
    // inside its lambda.
    if (GetParam().focusReturnsToGrid) {
        EXPECT_TRUE(grid->hasFocus());
    }
    // Nothing later ends it again.
    controller.dismissInputView();
    // Delivers events still queued from the ending, such as a late focus change, which could
    // otherwise report the text a second time after the test had looked.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts.size(), 1);
    EXPECT_FALSE(window->isHidden()) << "an Escape that ended the entry must not reach the window underneath";
}

INSTANTIATE_TEST_SUITE_P(Ways, OverlayInputEndingTest,
    ::testing::Values(EndingCase {"Return", [](OverlayInputTest &t) { QTest::keyClick(t.editor(), Qt::Key_Return); }, true},
        EndingCase {"Enter", [](OverlayInputTest &t) { QTest::keyClick(t.editor(), Qt::Key_Enter); }, true},
        EndingCase {"Tab", [](OverlayInputTest &t) { QTest::keyClick(t.editor(), Qt::Key_Tab); }, true},
        EndingCase {"ShiftTab", [](OverlayInputTest &t) { QTest::keyClick(t.editor(), Qt::Key_Backtab, Qt::ShiftModifier); }, true},
        EndingCase {"Escape", [](OverlayInputTest &t) { QTest::keyClick(t.editor(), Qt::Key_Escape); }, true},
        EndingCase {"ClickElsewhere",
            [](OverlayInputTest &t) {
                // The widget accepts focus by click, so this one click both takes the focus from
                // the editor and ends the entry.
                QTest::mouseClick(t.other, Qt::LeftButton, {}, QPoint(5, 5));
                EXPECT_TRUE(t.other->hasFocus());
            },
            false},
        EndingCase {"WindowDeactivates", [](OverlayInputTest &) { QApplication::setActiveWindow(nullptr); }, false},
        EndingCase {"PresentingAgain", [](OverlayInputTest &t) { t.present(u"other"_s); }, true},
        EndingCase {"ProgramDismisses", [](OverlayInputTest &t) { t.controller.dismissInputView(); }, true}),
    [](const ::testing::TestParamInfo<EndingCase> &info) { return std::string(info.param.name); });

// Dismissing with no entry open adds nothing, so two calls leave one "QU". After that the list
// grows by one for each entry that closes. The "TWO" passed by the call that closes "ONE" is
// dropped, and is reported only once a further call has opened it and Return has ended it.
TEST_F(OverlayInputTest, AnUntouchedEntryReportsItsInitialValueOnceAndPresentingAgainAfterAnEndOpensANewEntry)
{
    present(u"QU"_s);
    controller.dismissInputView();
    controller.dismissInputView();
    EXPECT_EQ(texts, QStringList {u"QU"_s});

    // The first call after a presentation closes it and opens nothing; the next one opens.
    present(u"ONE"_s);
    present(u"TWO"_s);
    EXPECT_FALSE(controller.isBeingPresented());
    EXPECT_EQ(texts, (QStringList {u"QU"_s, u"ONE"_s}));
    present(u"TWO"_s);
    EXPECT_TRUE(controller.isBeingPresented());
    EXPECT_EQ(controller.textField()->stringValue(), u"TWO"_s);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(texts, (QStringList {u"QU"_s, u"ONE"_s, u"TWO"_s}));
}

TEST_F(OverlayInputTest, HidingTheControllersViewSuspendsTheEntryWithoutEndingIt)
{
    present(u""_s);
    type(u"ab"_s);
    // Hiding the view takes the focus off the editor, yet unlike a click elsewhere this must not
    // count as an ending.
    controller.view()->hide();
    EXPECT_TRUE(controller.isBeingPresented());
    EXPECT_TRUE(texts.isEmpty());

    controller.view()->show();
    // Showing the view is followed by focusing the field and restarting the editing by hand. The
    // End key then places the caret after the kept "ab", so the result is "abc".
    controller.textField()->setFocus(Qt::OtherFocusReason);
    controller.textField()->beginEditing();
    QTest::keyClick(editor(), Qt::Key_End);
    type(u"c"_s);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(texts, QStringList {u"abc"_s});
}

TEST_F(OverlayInputTest, TheHostWindowClosingUnderAnEntryLeavesAControllerThatPresentsAgain)
{
    present();
    // Destroys the grid and the other widget along with the dialog, leaving the fixture's pointers
    // to them dangling. SetUp() must run before present(), which maps the square through the grid.
    window.reset();
    EXPECT_FALSE(controller.isBeingPresented());

    SetUp();
    present(u"NEW"_s);
    ASSERT_TRUE(controller.isBeingPresented());
    // The overlay must belong to the new dialog and not hold on to the destroyed one.
    EXPECT_EQ(controller.overlayWindow()->parentWidget(), window.get());
    QTest::keyClick(editor(), Qt::Key_Return);
    // Looks at the last text only, so the test does not settle whether closing the host reported
    // the first entry.
    EXPECT_EQ(texts.last(), u"NEW"_s);
}

// ---- Placement and widening ------------------------------------------------------------------------------

TEST_F(OverlayInputTest, TheFieldStartsOverTheSquareAndWidensEquallyToBothSidesWhileTyping)
{
    present(u""_s);
    KTOverlayInputTextField *field = controller.textField();
    const QRect fieldInWindow(field->mapTo(window.get(), QPoint(0, 0)), field->size());
    EXPECT_EQ(fieldInWindow.size(), Square.size());
    EXPECT_EQ(fieldInWindow.bottomLeft(), Square.bottomLeft()) << "the field's lower-left corner lands on the square's";

    const QRect start = overlayGeometry();
    QRect previous = start;
    // Remembers whether any letter widened the overlay. The loop accepts an unchanged width, since
    // a letter may still fit, so without this flag a field that never grew would pass.
    bool widened = false;
    for (const QChar c : u"ABCDEFGHIJKLMNOP"_s) {
        type(QString(c));
        const QRect now = overlayGeometry();
        EXPECT_EQ(now.top(), start.top()) << "after " << c.toLatin1();
        EXPECT_EQ(now.height(), start.height()) << "after " << c.toLatin1();
        EXPECT_GE(now.width(), previous.width()) << "after " << c.toLatin1();
        // Equal growth on both sides, to the pixel the rounding of a half allows.
        EXPECT_NEAR((now.left() + now.right() + 1) / 2.0, QRectF(Square).center().x(), 1.0) << "after " << c.toLatin1();
        // QRect's right() is the last pixel inside, one less than the outer edge, which is why the
        // centre check above adds one: a frame covering 120 to 151 gives (120 + 151 + 1) / 2 =
        // 136, the square's centre. Here both values are differences, so the one cancels out.
        EXPECT_NEAR(start.left() - now.left(), now.right() - start.right(), 1.0) << "after " << c.toLatin1();
        widened = widened || now.width() > start.width();
        previous = now;
    }
    EXPECT_TRUE(widened);
    // Growing is not enough: the field must hold all sixteen letters at their measured width.
    EXPECT_GE(field->width(), int(std::ceil(QFontMetricsF(font).horizontalAdvance(u"ABCDEFGHIJKLMNOP"_s))));

    // Deleting does not narrow it while the entry lasts.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(editor(), Qt::Key_Backspace);
    // The previous frame is the one after the last typed letter, so ten deletions must leave the
    // widest width in place.
    EXPECT_EQ(overlayGeometry().width(), previous.width());
}

TEST_F(OverlayInputTest, FollowingTheSquareMovesTheOpenOverlay)
{
    present(u"A"_s);
    // The square goes from (120, 90) to (184, 122), keeping its size.
    const QRect moved = Square.translated(64, 32);
    controller.setPresentationFrame(QRectF(QRectF(moved).translated(QPointF(grid->mapToGlobal(QPoint(0, 0))))));
    KTOverlayInputTextField *field = controller.textField();
    EXPECT_EQ(QRect(field->mapTo(window.get(), QPoint(0, 0)), field->size()), moved);
    // The midpoint has to follow the frame, because the overlay is centred on it; a stale one
    // would pull the overlay back towards the old square when it next widens.
    EXPECT_EQ(controller.initialPresentationMidpoint(), QRectF(controller.presentationFrame()).center());
    EXPECT_TRUE(controller.isBeingPresented());
}

struct CentringCase
{
    const char *name;
    QPointF midpoint;
    QRectF requested;
    QRectF expected;
};

class OverlayWindowCentringTest : public ::testing::TestWithParam<CentringCase>
{
};

// The left edge becomes the midpoint's x less half the width: 100 - 25 = 75. The midpoint's y
// never moves the frame.
TEST_P(OverlayWindowCentringTest, MovesOnlySidewaysOntoTheMidpoint)
{
    KTOverlayInputWindow window;
    window.setInitialPresentationMidpoint(GetParam().midpoint);
    EXPECT_EQ(window.centredFrame(GetParam().requested), GetParam().expected);
}

// A midpoint counts as unset only when both coordinates are zero. With (0, 7) the zero x is taken
// as a real position, giving 0 - 25 = -25.
INSTANTIATE_TEST_SUITE_P(Rule, OverlayWindowCentringTest,
    ::testing::Values(CentringCase {"NoMidpoint", {0, 0}, {10, 20, 50, 30}, {10, 20, 50, 30}},
        CentringCase {"Midpoint", {100, 500}, {10, 20, 50, 30}, {75, 20, 50, 30}}, CentringCase {"OnlyXSet", {100, 0}, {10, 20, 50, 30}, {75, 20, 50, 30}},
        CentringCase {"OnlyYSet", {0, 7}, {10, 20, 50, 30}, {-25, 20, 50, 30}}, CentringCase {"AlreadyCentred", {35, 1}, {10, 20, 50, 30}, {10, 20, 50, 30}}),
    [](const ::testing::TestParamInfo<CentringCase> &info) { return std::string(info.param.name); });

// ---- The baseline ------------------------------------------------------------------------------------------

TEST(OverlayInputTextFieldCellTest, WithoutAnOffsetTheCellIsVerticallyCentred)
{
    KTOverlayInputTextFieldCell cell(u"Ab"_s);
    // The base cell serves as the reference. Both cells need the same text and font, since the
    // centred rectangle depends on the line's height.
    KTVerticallyCenteredTextFieldCell plain(u"Ab"_s);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(18);
    cell.setFont(font);
    plain.setFont(font);
    const QRectF bounds(0, 0, 60, 40);
    EXPECT_EQ(cell.drawingRectForBounds(bounds), plain.drawingRectForBounds(bounds));
}

struct BaselineCase
{
    const char *name;
    double offsetFromCenter;
    double boundsHeight;
};

class OverlayInputBaselineTest : public ::testing::TestWithParam<BaselineCase>
{
};

// The baseline is the line's top plus the font's ascent, and must land at the centre of the bounds
// plus the offset: 30 + 12 = 42 in the tall square, 40 - 10 = 30 for the roomy line.
TEST_P(OverlayInputBaselineTest, TheLineSitsOnTheRequestedBaselineAndIsNeverShorterThanItsLetters)
{
    KTOverlayInputTextFieldCell cell(u"Hg"_s);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(18);
    cell.setFont(font);
    const QFontMetricsF metrics(font);
    const QRectF bounds(0, 0, 60, GetParam().boundsHeight);
    // The qualified call bypasses the override and gives the plain centred rectangle, which
    // supplies the left edge, the width and the lower limit for the line.
    const QRectF r = cell.KTVerticallyCenteredTextFieldCell::drawingRectForBounds(bounds);
    cell.setTextBaselineOffsetFromCenter(GetParam().offsetFromCenter);
    const QRectF line = cell.drawingRectForBounds(bounds);

    EXPECT_DOUBLE_EQ(line.top() + metrics.ascent(), bounds.center().y() + GetParam().offsetFromCenter);
    EXPECT_EQ(line.left(), r.left());
    EXPECT_EQ(line.width(), r.width());
    const double smallest = metrics.ascent() + 0.5 * metrics.descent();
    // The line takes the room down to 2 above the rectangle's bottom, at most one line spacing and
    // at least the smallest height. In the cramped case the baseline is at 38 of 40: even a
    // rectangle reaching the bottom leaves 40 - 2 - (38 - ascent), just the ascent, so the
    // smallest height wins.
    const double expected = std::max(std::min(r.bottom() - 2.0 - line.top(), metrics.lineSpacing()), smallest);
    EXPECT_DOUBLE_EQ(line.height(), expected);
    EXPECT_GE(line.height(), smallest);
}

INSTANTIATE_TEST_SUITE_P(Offsets, OverlayInputBaselineTest,
    ::testing::Values(BaselineCase {"AtTheCentre", 0, 40}, BaselineCase {"LowInATallSquare", 12, 60}, BaselineCase {"RoomyLine", -10, 80},
        BaselineCase {"CrampedAtTheBottom", 18, 40}),
    [](const ::testing::TestParamInfo<BaselineCase> &info) { return std::string(info.param.name); });

/** The lowest row of the image with a dark pixel (the text is black on white): the baseline of "H". */
int lowestInkRow(const QImage &image)
{
    // Scans from the bottom row up, so the first hit is the lowest. The limit of 100 skips the
    // pale pixels that smoothing leaves at the edges of a letter.
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                return y;
    // An image without ink gives -1, which the caller turns into row 0, far enough from 22 to fail
    // its check.
    return -1;
}

TEST_F(OverlayInputTest, TheTypedTextSitsOnTheBaselineTheClientAsksFor)
{
    // 22 pixels down from the top of a 32-pixel square: 6 below its centre.
    controller.setTextBaselineOffset(22.0);
    present(u"H"_s);
    auto *cell = dynamic_cast<KTOverlayInputTextFieldCell *>(controller.textField()->cell());
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->textBaselineOffsetFromCenter().has_value());
    // The client measures down from the square's top, the cell from its centre, so the controller
    // subtracts half the height.
    EXPECT_DOUBLE_EQ(*cell->textBaselineOffsetFromCenter(), 22.0 - 16.0);

    // The cell's own drawing puts the foot of the "H" on that line.
    KTOverlayInputTextField *field = controller.textField();
    // During editing the text is shown by the line edit. Editing has to end first for the image to
    // contain the cell's own drawing.
    field->endEditing();
    QImage image(field->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Leaving out the window background flag keeps the white fill wherever the field paints
    // nothing, so dark pixels come from the text.
    field->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // A baseline at 22 means that the last inked row is 21; adding one turns the row into the edge
    // below it.
    EXPECT_NEAR(lowestInkRow(image) + 1, 22.0, 1.0);

    // Half the square's height puts the baseline at the field's centre; none centres the text.
    controller.setTextBaselineOffset(16.0);
    // The field is already there, so a new offset has to reach its cell at once and not just at
    // the next presentation.
    EXPECT_DOUBLE_EQ(*cell->textBaselineOffsetFromCenter(), 0.0);
    controller.setTextBaselineOffset(std::nullopt);
    EXPECT_FALSE(cell->textBaselineOffsetFromCenter().has_value());
}

} // namespace
