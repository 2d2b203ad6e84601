// The grid view driven as a user drives it: keys and clicks through QTest on a shown window, the floating
// multi-letter field, the pasteboard commands with undo, tool tips and the Edit menu titles.

#include "PuzzleViewTestSupport.h"

#include <Gridscape/Preferences/StoredColorDefaults.h>

#include <VantrelFoundation/Model/SolvingStep.h>

#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Windows/Sheets.h>

#include <KTUIKit/Alerts/KTAlertPanel.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace gridtest;

namespace
{

// Positions are written column first, so the black squares marked # lie at (1, 1) and (3, 3). The
// squares, words and labels expected by the tests below follow from these rows, and changing a row
// means working them out again.
const QStringList FiveByFive {u"ABCDE"_s, u"F#GHI"_s, u"JKLMN"_s, u"OPQ#R"_s, u"STUVW"_s};

/** A shown window holding the grid (and a line edit to take the focus away). */
class GridWindow : public ::testing::Test
{
protected:
    // The order matters. The preferences are reset before the view exists, so settings left by an
    // earlier test cannot shape it, and the window is active before the view asks for the focus,
    // because Qt gives the keyboard to a widget of the active window. The closing turn of the
    // event loop delivers the pending show and focus events before the test body runs.
    void SetUp() override
    {
        resetGridPreferences();
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        view = new RecordingPuzzleView;
        // Five squares of 25 points and one point more make 126. The size is fixed so that the
        // layout cannot stretch the view and shift the squares.
        view->setFixedSize(126, 126);
        other = new QLineEdit;
        // Adding a widget to the layout makes it a child of the window, which deletes it; that is
        // why the fixture keeps plain pointers.
        layout->addWidget(view);
        layout->addWidget(other);
        auto input = std::make_unique<RecordingSpecialAnswerInput>();
        // Taken before the move, which leaves `input` empty. The view's side owns the object from
        // then on, and this pointer just watches it.
        field = input.get();
        view->setSpecialAnswerInput(std::move(input));
        alerts = std::make_shared<RecordingAlertPresenter>();
        view->setAlertPresenter(alerts);
        puzzle = puzzleFromRows(FiveByFive);
        view->setPuzzle(puzzle);
        window.show();
        QApplication::setActiveWindow(&window);
        view->setFocus();
        QApplication::processEvents();
    }

    // Asks the view on each call, so the point is right after a resize too. It is in the view's
    // own coordinates, as QTest::mouseClick expects.
    QPoint centre(qint64 column, qint64 row) const { return view->displayRect(GridPosition {column, row}).center().toPoint(); }
    // A blank square reads as a dot, and an entry of more than one QChar stands in brackets.
    QString row(int index) const { return entryRows(*puzzle).at(index); }
    /** Each character as a key press, the event loop finishing its turn after each (which closes its undo group). */
    void typeKeys(const QString &keys)
    {
        for (const QChar character : keys) {
            // toLatin1() turns a character outside Latin-1 into 0, so `keys` has to stay within
            // that set.
            QTest::keyClick(view, character.toLatin1());
            platform::MainQueue::drain();
        }
    }

    QWidget window;
    RecordingPuzzleView *view = nullptr;
    QLineEdit *other = nullptr;
    RecordingSpecialAnswerInput *field = nullptr;
    std::shared_ptr<RecordingAlertPresenter> alerts;
    std::shared_ptr<CrosswordPuzzle> puzzle;
};

TEST_F(GridWindow, TypingAWordFillsItAndTabMovesToTheNextWord)
{
    typeKeys(u"abcde"_s);
    EXPECT_EQ(row(0), u"ABCDE"_s);
    // F at (0, 1) has a black square to its right and makes no across word. Tab therefore passes
    // over it and lands on GHI, which starts at (2, 1).
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->activeWord()->startingSquare(), (GridPosition {2, 1}));
    // Backspace on the blank first square of a word goes back to the previous word's last square.
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(view->selectedSquare(), (GridPosition {4, 0}));
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(view->selectedSquare(), (GridPosition {3, 0}));
}

TEST_F(GridWindow, ClicksSelectSquaresAndAClickOnTheSelectedSquareSwitchesDirection)
{
    QTest::mouseClick(view, Qt::LeftButton, {}, centre(2, 2));
    EXPECT_EQ(view->selectedSquare(), (GridPosition {2, 2}));
    EXPECT_EQ(view->puzzleFocusDirection(), PuzzleFocusDirection::across);
    // The first click moved the selection here; this one finds the square already selected and so
    // turns the direction.
    QTest::mouseClick(view, Qt::LeftButton, {}, centre(2, 2));
    EXPECT_EQ(view->puzzleFocusDirection(), PuzzleFocusDirection::down);
    // A click on a black square changes nothing; one past the grid picks the nearest square.
    QTest::mouseClick(view, Qt::LeftButton, {}, centre(1, 1));
    EXPECT_EQ(view->selectedSquare(), (GridPosition {2, 2}));
    // Positions are clamped to the grid: 500 lies beyond the 126 points of the view and gives the
    // last column, 4, while -20 gives row 0.
    EXPECT_EQ(view->column(500), 4);
    EXPECT_EQ(view->row(-20), 0);
}

TEST_F(GridWindow, ControlClickAndRightClickOpenTheFieldAndAnotherClickCommitsIt)
{
    // Qt reports the Control key of a Mac as MetaModifier; ControlModifier would be the Command
    // key there.
    QTest::mouseClick(view, Qt::LeftButton, Qt::MetaModifier, centre(4, 2));
    ASSERT_TRUE(view->isPresentingSpecialAnswerInputView());
    EXPECT_EQ(view->selectedSquare(), (GridPosition {4, 2}));
    field->text = u"xyz"_s;
    // One click does two things: it commits "xyz" to the old square (4, 2), in capitals, and then
    // selects (0, 4).
    QTest::mouseClick(view, Qt::LeftButton, {}, centre(0, 4));
    EXPECT_FALSE(view->isPresentingSpecialAnswerInputView());
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {4, 2}), u"XYZ"_s);
    EXPECT_EQ(view->selectedSquare(), (GridPosition {0, 4}));

    QTest::mouseClick(view, Qt::RightButton, {}, centre(2, 3));
    EXPECT_TRUE(view->isPresentingSpecialAnswerInputView());
    EXPECT_EQ(field->presentations, 2);
    // A right click on a black square only ends the entry.
    QTest::mouseClick(view, Qt::RightButton, {}, centre(3, 3));
    EXPECT_FALSE(view->isPresentingSpecialAnswerInputView());
    // Still the two openings from the control click and the right click before, so the black
    // square did not open the field even for a moment.
    EXPECT_EQ(field->presentations, 2);
}

TEST_F(GridWindow, ClickingTheNextSquareWhileTheFieldIsOpenKeepsTheDirection)
{
    view->setSelectedSquare(GridPosition {1, 0});
    view->beginSpecialAnswerEntry();
    ASSERT_TRUE(view->isPresentingSpecialAnswerInputView());
    field->text = u"ab"_s;
    // Committing moves the cursor on to (2, 0), the square clicked: still not a click on the selected square.
    QTest::mouseClick(view, Qt::LeftButton, {}, centre(2, 0));
    EXPECT_FALSE(view->isPresentingSpecialAnswerInputView());
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), u"AB"_s);
    EXPECT_EQ(view->selectedSquare(), (GridPosition {2, 0}));
    // The click has to be judged against the selection from before the commit, (1, 0). Judged
    // afterwards it would find (2, 0) already selected, count as a second click there and turn the
    // direction to down.
    EXPECT_EQ(view->puzzleFocusDirection(), PuzzleFocusDirection::across);
}

// `cell` and `inset` are in points. The cell is the view size less one, divided by the five
// columns and rounded down: 121 gives 120 / 5 = 24, and 202 gives 201 / 5 = 40.2, so 40.
struct FieldInsetCase
{
    const char *name;
    int viewSize;
    double scale;
    double cell;
    double inset;
};

class FieldPlacement : public ::testing::TestWithParam<FieldInsetCase>
{
};

// The inset depends on the square's size in device pixels. A square of 24 pixels gets one pixel;
// squares of 40 and 48 pixels get two. At scale 2 a 24 point square is 48 pixels wide, and its two
// pixels are one point again, which is why the first and third cases expect the same inset.
TEST_P(FieldPlacement, TheFieldCoversTheSquareInsetByDevicePixelsAndFollowsResizes)
{
    const FieldInsetCase &c = GetParam();
    QWidget window;
    auto *view = new PuzzleView(&window);
    // Placed away from the window's corner, so a frame worked out without the view's own offset
    // would miss.
    view->setGeometry(10, 20, c.viewSize, c.viewSize);
    // Fixes the scale, so the result does not depend on the screen the tests run on.
    view->setBackingScaleOverride(c.scale);
    auto input = std::make_unique<RecordingSpecialAnswerInput>();
    RecordingSpecialAnswerInput *field = input.get();
    view->setSpecialAnswerInput(std::move(input));
    view->setPuzzle(puzzleFromRows(FiveByFive));
    window.resize(400, 400);
    window.show();
    ASSERT_EQ(view->cellSize().width(), c.cell);
    view->setSelectedSquare(GridPosition {2, 2});
    view->beginSpecialAnswerEntry();
    const QPointF origin = view->mapToGlobal(QPointF(2 * c.cell, 2 * c.cell));
    // The inset is taken off at the left and top only. With a cell of 24 and an inset of 1 the
    // frame starts 49 points into the view, is 23 wide and ends at 72, the right edge of the
    // square.
    EXPECT_EQ(field->frame, QRectF(origin.x() + c.inset, origin.y() + c.inset, c.cell - c.inset, c.cell - c.inset));
    EXPECT_GT(field->baselineOffset, 0);
    EXPECT_LT(field->baselineOffset, c.cell / 2);

    // No event loop turn follows before the checks, so the open field has to be moved while the
    // resize itself is handled.
    view->resize(c.viewSize * 2, c.viewSize * 2);
    const double bigger = view->cellSize().width();
    const QPointF moved = view->mapToGlobal(QPointF(2 * bigger, 2 * bigger));
    // Doubling the view gives cells of 48 or 80 points, at least 48 device pixels in each case, so
    // the inset is now two device pixels for all three: 2 points at scale 1, 1 point at scale 2.
    EXPECT_EQ(field->frame.topLeft(), moved + QPointF(2 / c.scale, 2 / c.scale));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FieldPlacement,
    ::testing::Values(FieldInsetCase {"SmallSquaresAtScaleOne", 121, 1.0, 24, 1.0}, FieldInsetCase {"LargeSquaresAtScaleOne", 202, 1.0, 40, 2.0},
        FieldInsetCase {"SmallSquaresAtScaleTwo", 121, 2.0, 24, 1.0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GridWindow, ASecondBeginOrASelectionChangeCommitsTheTypedTextAsOneEntry)
{
    view->setSelectedSquare(GridPosition {2, 2});
    view->beginSpecialAnswerEntry();
    field->text = u"star"_s;
    view->beginSpecialAnswerEntry();
    // Closes the undo group of the first entry. Without this the entry of "moon" could join it,
    // and the single undo at the end would take both back.
    platform::MainQueue::drain();
    EXPECT_FALSE(view->isPresentingSpecialAnswerInputView());
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {2, 2}), u"STAR"_s);
    EXPECT_EQ(view->sharedUndoManager().undoActionName(), u"Last Square Entry"_s);

    // The entry moved the cursor on, as a typed letter does.
    view->setSelectedSquare(GridPosition {2, 2});
    view->beginSpecialAnswerEntry();
    EXPECT_EQ(field->initialValue, u"STAR"_s);
    field->text = u"moon"_s;
    // Moving the selection must write "moon" to the square being left, (2, 2), and not to the new
    // one.
    view->setSelectedSquare(GridPosition {0, 0});
    platform::MainQueue::drain();
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {2, 2}), u"MOON"_s);
    // One undo goes from MOON straight back to STAR, so the four letters were recorded as one
    // change.
    view->sharedUndoManager().undo();
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {2, 2}), u"STAR"_s);
}

/** A shown window with the grid and the real floating multi-letter field. */
class FloatingField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = new PuzzleView(&window);
        view->setGeometry(0, 0, 126, 126);
        puzzle = puzzleFromRows(FiveByFive);
        view->setPuzzle(puzzle);
        window.resize(200, 200);
        window.show();
        auto input = std::make_unique<FloatingLineEditInput>();
        field = input.get();
        view->setSpecialAnswerInput(std::move(input));
    }

    /** Opens the field on `square`, emptied; null when it did not open. */
    QLineEdit *openFieldOn(GridPosition square)
    {
        // Selecting comes first, because the field opens on the selected square.
        view->setSelectedSquare(square);
        view->beginSpecialAnswerEntry();
        QLineEdit *edit = field->lineEdit();
        if (edit)
            edit->clear();
        return edit;
    }

    QWidget window;
    PuzzleView *view = nullptr;
    std::shared_ptr<CrosswordPuzzle> puzzle;
    FloatingLineEditInput *field = nullptr;
};

TEST_F(FloatingField, UpperCasesWhileTypingAndCommitsOnReturn)
{
    QLineEdit *edit = openFieldOn(GridPosition {2, 2});
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, u"ab"_s);
    EXPECT_EQ(edit->text(), u"AB"_s);
    // The field lies over the square.
    const QRect square = view->displayRect(GridPosition {2, 2}).toAlignedRect();
    // The line edit's geometry is relative to its parent, so the square is mapped to the window
    // before the two are compared. One pixel of slack on each side absorbs rounding.
    EXPECT_TRUE(QRect(view->mapTo(&window, square.topLeft()), square.size()).adjusted(-1, -1, 1, 1).contains(edit->geometry()));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(view->isPresentingSpecialAnswerInputView());
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {2, 2}), u"AB"_s);
}

TEST_F(FloatingField, ClickingTheNextSquareCommitsTheEntryAndKeepsTheDirection)
{
    // The real field: a click elsewhere takes the keyboard focus from it, which commits the entry (and moves
    // the cursor on) before the grid sees the click.
    QApplication::setActiveWindow(&window);
    // Without an active window the line edit could not take the focus, and the click would then
    // have no focus to take from it. The test stops here rather than fail later for that reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit *edit = openFieldOn(GridPosition {1, 0});
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, u"ab"_s);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->displayRect(GridPosition {2, 0}).center().toPoint());
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isPresentingSpecialAnswerInputView());
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), u"AB"_s);
    EXPECT_EQ(view->selectedSquare(), (GridPosition {2, 0}));
    // By the time the grid handles the press, the cursor already stands on (2, 0). The click must
    // still not count as one on the selected square, or the direction would be down.
    EXPECT_EQ(view->puzzleFocusDirection(), PuzzleFocusDirection::across);
}

TEST_F(FloatingField, WidensAroundTheSquareSoTheWholeEntryShows)
{
    QLineEdit *edit = openFieldOn(GridPosition {2, 2});
    ASSERT_NE(edit, nullptr);
    const QRect square(
        view->mapTo(&window, view->displayRect(GridPosition {2, 2}).toAlignedRect().topLeft()), view->displayRect(GridPosition {2, 2}).toAlignedRect().size());
    const QFontMetricsF metrics(edit->font(), edit);
    for (const QString &typed : {u"f"_s, u"fe"_s, u"feb"_s, u"febru"_s}) {
        // Types just the letters still missing: with FEB in the field and "febru" next, the last
        // two, "ru". The field thus grows step by step, as under a user's hands, and is measured
        // after each step.
        QTest::keyClicks(edit, typed.right(typed.size() - edit->text().size()));
        SCOPED_TRACE(typed.toStdString());
        ASSERT_EQ(edit->text(), typed.toUpper());
        // Every letter in the field's text area, which stays centred on the square and never narrower than it.
        // (QLineEdit keeps 2 points each side of its text.)
        EXPECT_GE(edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() - 4, metrics.horizontalAdvance(edit->text()));
        EXPECT_GE(edit->width(), square.width() - 1);
        // The field has to widen to both sides equally. The slack covers whole-pixel rounding of
        // the two centres.
        EXPECT_NEAR(edit->geometry().center().x(), square.center().x(), 1.5);
    }
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(view->puzzle()->userEnteredAnswer(GridPosition {2, 2}), u"FEBRU"_s);
}

TEST_F(GridWindow, CutEmptiesTheWordAndUndoBringsEveryLetterBack)
{
    typeKeys(u"abcde"_s);
    // The second square of the word, to show that cut takes the whole word and not just the part
    // from the cursor on.
    view->setSelectedSquare(GridPosition {1, 0});
    platform::sendAction(u"cut:"_s, view);
    platform::MainQueue::drain();
    EXPECT_EQ(QApplication::clipboard()->text(), u"ABCDE"_s);
    EXPECT_EQ(row(0), u"....."_s);
    EXPECT_EQ(view->sharedUndoManager().undoActionName(), u"Cut"_s);
    // A single undo restores all five letters, so the cut must be one undo group and not one for
    // each square.
    view->sharedUndoManager().undo();
    EXPECT_EQ(row(0), u"ABCDE"_s);
    platform::sendAction(u"copy:"_s, view);
    EXPECT_EQ(QApplication::clipboard()->text(), u"ABCDE"_s);
    platform::sendAction(u"copyClue:"_s, view);
    EXPECT_EQ(QApplication::clipboard()->text(), u"Across 1"_s);
}

struct PasteCase
{
    const char *name;
    QString clipboard;
    /** The top row afterwards; "....Z" (as before) for a text that is refused. */
    QString row;
    // A refused text must leave neither a solving step nor anything to undo.
    bool refused = false;
};

// GridWindow is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Pasting : public GridWindow, public ::testing::WithParamInterface<PasteCase>
{
};

TEST_P(Pasting, OneUserPerceivedCharacterPerSquareWithoutLineBreaks)
{
    // Z goes straight into the model and not through the view, so the undo manager stays empty and
    // canUndo() below speaks for the paste alone. Standing in the last square, it also shows that
    // squares beyond the pasted text keep their letters.
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(GridPosition {4, 0}, u"Z"_s)));
    QApplication::clipboard()->setText(GetParam().clipboard);
    platform::MainQueue::drain();
    const qsizetype stepsBefore = stepShorthands(*puzzle).size();
    platform::sendAction(u"paste:"_s, view);
    platform::MainQueue::drain();
    EXPECT_EQ(row(0), GetParam().row);
    if (GetParam().refused) {
        EXPECT_EQ(stepShorthands(*puzzle).size(), stepsBefore) << "a paste with nothing to enter recorded a step";
        EXPECT_FALSE(view->sharedUndoManager().canUndo());
        return;
    }
    // However many squares the text fills, the paste is one solving step and one undo.
    EXPECT_EQ(stepShorthands(*puzzle).size(), stepsBefore + 1);
    EXPECT_EQ(view->sharedUndoManager().undoActionName(), u"Paste"_s);
    view->sharedUndoManager().undo();
    EXPECT_EQ(row(0), u"....Z"_s);
}

// A space uses up a square and leaves it blank: "ab c" gives A, B, blank, C, with Z untouched. An
// accent stays with its letter and the two QChars of the emoji stay together, each filling one
// square. Line breaks and invisible characters use up no square, so a text made of nothing else is
// refused.
INSTANTIATE_TEST_SUITE_P(Texts, Pasting,
    ::testing::Values(PasteCase {"LettersAndSpace", u"ab c"_s, u"AB.CZ"_s}, PasteCase {"TrailingNewline", u"abc\n"_s, u"ABC.Z"_s},
        PasteCase {"CombiningAccent", u"e\u0301x"_s, u"[E\u0301]X...Z"_s.replace(u"...Z"_s, u"..Z"_s)},
        PasteCase {"Emoji", u"\U0001F642ok"_s, u"[\U0001F642]OK.Z"_s}, PasteCase {"DigitsAndPunctuation", u"1-2"_s, u"1-2.Z"_s},
        PasteCase {"Empty", u""_s, u"....Z"_s, true}, PasteCase {"OnlyALineBreak", u"\n"_s, u"....Z"_s, true},
        PasteCase {"OnlyInvisibleCharacters", u"\u200B\r\n"_s, u"....Z"_s, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GridWindow, EditMenuSaysWordWhileTheGridHasTheFocus)
{
    QAction cutItem(u"Cut"_s);
    QAction pasteItem(u"Paste"_s);
    const platform::UserInterfaceItem cutUI {u"cut:"_s, 0, &cutItem};
    const platform::UserInterfaceItem pasteUI {u"paste:"_s, 0, &pasteItem};
    ASSERT_TRUE(window.isActiveWindow());
    // The longer titles depend on the grid having the focus, so this is made sure of before
    // validating.
    ASSERT_EQ(platform::firstResponder(&window), view);
    EXPECT_TRUE(view->validateUserInterfaceItem(cutUI));
    EXPECT_TRUE(view->validateUserInterfaceItem(pasteUI));
    EXPECT_EQ(cutItem.text(), u"Cut Word"_s);
    EXPECT_EQ(pasteItem.text(), u"Paste Word"_s);
    // Nothing is validated again after this, so the plain titles have to come back through the
    // focus change itself.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(cutItem.text(), u"Cut"_s);
    EXPECT_EQ(pasteItem.text(), u"Paste"_s);
}

TEST_F(GridWindow, ViewingModeIsReadOnly)
{
    view->configureForViewingMode();
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
    QAction item(u"Item"_s);
    for (const QString &action : {u"cut:"_s, u"paste:"_s, u"clear:"_s, u"checkCurrentWord:"_s, u"revealEntirePuzzle:"_s,
             u"changeOrientationBasedOnUserAction:"_s, u"beginSpecialAnswerEntry:"_s})
        EXPECT_FALSE(view->validateUserInterfaceItem(platform::UserInterfaceItem {action, 0, &item})) << action.toStdString();
    for (const QString &action : {u"copy:"_s, u"copyClue:"_s})
        EXPECT_TRUE(view->validateUserInterfaceItem(platform::UserInterfaceItem {action, 0, &item})) << action.toStdString();
    // QTest hands the keys to the view itself, whatever its focus policy. Read-only therefore has
    // to hold in the key handling as well.
    QTest::keyClicks(view, u"abc"_s);
    QTest::mouseClick(view, Qt::LeftButton, {}, centre(2, 2));
    EXPECT_EQ(row(0), u"....."_s);
    EXPECT_EQ(view->selectedSquare(), (GridPosition {0, 0}));
}

TEST_F(GridWindow, CommandsReachTheGridByName)
{
    typeKeys(u"abxde"_s);
    // Typing has moved the cursor on, so it is put back on the wrong letter: X stands where the
    // answer is C. The actions below name no target and have to find the grid through the focus.
    view->setSelectedSquare(GridPosition {2, 0});
    EXPECT_TRUE(platform::sendAction(u"checkCurrentLetter:"_s));
    EXPECT_EQ(puzzle->cellStatus(GridPosition {2, 0}), PuzzleCellState::markedIncorrect);
    EXPECT_TRUE(platform::sendAction(u"clear:"_s));
    EXPECT_EQ(row(0), u"....."_s);
    EXPECT_TRUE(platform::sendAction(u"changeOrientationBasedOnUserAction:"_s));
    EXPECT_EQ(view->puzzleFocusDirection(), PuzzleFocusDirection::down);
}

TEST_F(GridWindow, ToolTipsShowMultiLetterEntriesAtTheCurrentSize)
{
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(GridPosition {2, 2}, u"ABC"_s)));
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(GridPosition {3, 2}, u"D"_s)));
    EXPECT_EQ(view->toolTipText(centre(2, 2)), u"ABC"_s);
    EXPECT_EQ(view->toolTipText(centre(3, 2)), QString());
    EXPECT_EQ(view->toolTipText(centre(1, 1)), QString());
    view->setFixedSize(252, 252);
    EXPECT_EQ(view->toolTipText(centre(2, 2)), u"ABC"_s);
    // With squares of 50 points, (60, 60) lies in the black square (1, 1). With the old 25 points
    // it lay in (2, 2), so a tip area left over from before the resize would answer ABC.
    EXPECT_EQ(view->toolTipText(QPointF(60, 60)), QString());
}

TEST_F(GridWindow, ResizingRefitsTheFontOnlyWhenTheSquaresChangeSize)
{
    const double before = view->letterFontPointSize();
    EXPECT_NEAR(before, 0.6 * 25, 0.5);
    // 126 / 5 is 25.2, still 25 when rounded down, so the font must stay exactly as it was. At 182
    // the division gives 181 / 5 = 36.2, so 36, and the font is fitted again.
    view->setFixedSize(127, 127);
    EXPECT_EQ(view->cellSize().width(), 25);
    EXPECT_EQ(view->letterFontPointSize(), before);
    view->setFixedSize(182, 182);
    EXPECT_EQ(view->cellSize().width(), 36);
    EXPECT_NEAR(view->letterFontPointSize(), 0.6 * 36, 0.5);
}

TEST_F(GridWindow, ZoomFactorCountsFromThirtyPointSquares)
{
    view->setFixedSize(182, 182);
    EXPECT_EQ(view->cellSize().width(), 36);
    // The factor is the square's width less 30 points: 36 - 30 = 6.
    EXPECT_EQ(view->zoomFactor(), 6);
}

TEST_F(GridWindow, AnswersUnavailableGoesToTheAlertPresenter)
{
    // Without answers there is nothing to check the entries against, so the command has to end in
    // an alert.
    puzzle->setHasPuzzleSpecifiedAnswers(false);
    platform::sendAction(u"checkEntirePuzzle:"_s);
    EXPECT_EQ(alerts->titles, QStringList {u"Puzzle Answers Unavailable"_s});
}

TEST_F(GridWindow, TheApplicationsAlertIsASheetOnTheGridsWindowClosedByReturn)
{
    // With no presenter set, the view falls back to the application's own alert.
    view->setAlertPresenter(nullptr);
    puzzle->setHasPuzzleSpecifiedAnswers(false);
    platform::sendAction(u"checkEntirePuzzle:"_s);
    QApplication::processEvents();
    auto *sheet = qobject_cast<KTAlertPanel *>(platform::attachedSheet(&window));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->messageText(), u"Puzzle Answers Unavailable"_s);
    EXPECT_FALSE(sheet->informativeText().isEmpty());
    ASSERT_EQ(sheet->buttons().size(), 1);
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(platform::attachedSheet(&window), nullptr);
}

TEST_F(GridWindow, PaintingSettlesAndDecodesNothing)
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // repaint() paints at once, so the counts read next already include this paint.
    view->repaint();
    const int paints = view->paints;
    const int decodes = view->overlayImageDecodeCount();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    // One late paint is allowed for. A view that asked for a new paint whenever it painted would
    // add far more in ten turns.
    EXPECT_LE(view->paints, paints + 1);
    EXPECT_EQ(view->overlayImageDecodeCount(), decodes);
}

TEST(StoredColors, ThePreferencesReadColoursThroughTheKitsArchive)
{
    StoredColorDefaults colors;
    const auto data = colors.archivedColorData(QColor(10, 200, 30));
    ASSERT_TRUE(data);
    const auto back = colors.unarchivedColor(*data);
    ASSERT_TRUE(back);
    // Compared as 8-bit RGB values, because QColor's own == also compares the colour spec and the
    // finer components.
    EXPECT_EQ(back->toRgb().rgb(), QColor(10, 200, 30).rgb());
    // Bytes that are no archive must give an empty result, not some default colour.
    EXPECT_FALSE(colors.unarchivedColor(QByteArray("not an archive")));
}

} // namespace
