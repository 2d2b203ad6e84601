// The grid for assistive technologies: the tree of word and square elements, their labels and descriptions,
// choosing words and squares, the direction action at every level, and the events the grid posts.

#include "PuzzleViewTestSupport.h"

#include <Gridscape/View/PuzzleCellUIElement.h>
#include <Gridscape/View/PuzzleWordUIElement.h>

#include <VantrelFoundation/Model/PuzzleCellAttributes.h>
#include <VantrelFoundation/Model/PuzzleWord.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <Platform/UI/Accessibility/AccessibilityCustomAction.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>

#include <functional>

using namespace gridtest;

namespace
{

// The # marks a black square: here (1, 1) and (3, 3), as column and row. Rows 0, 2 and 4 are
// unbroken words of five squares.
const QStringList FiveByFive {u"ABCDE"_s, u"F#GHI"_s, u"JKLMN"_s, u"OPQ#R"_s, u"STUVW"_s};

class GridAccessibility : public ::testing::Test
{
protected:
    // Preferences are shared between tests, so they are reset before the view is given its puzzle.
    // The listening flag is also set first, so that it already holds when the puzzle arrives. A
    // side of 126 gives squares of (126 - 1) / 5 = 25 points.
    void SetUp() override
    {
        resetGridPreferences();
        view.listensForAccessibility = true;
        puzzle = puzzleFromRows(FiveByFive);
        view.resize(126, 126);
        view.setPuzzle(puzzle);
    }

    // Searches the top level of the view's tree for a word. Start and direction are both needed,
    // because a square such as (0, 0) begins an across word and a down word. The result is null if
    // no word matches, and the shared pointer keeps the element alive when the view rebuilds its
    // tree.
    std::shared_ptr<PuzzleWordUIElement> wordElement(GridPosition start, PuzzleFocusDirection direction) const
    {
        for (const auto &element : view.accessibilityElements()) {
            auto word = std::dynamic_pointer_cast<PuzzleWordUIElement>(element);
            if (word && word->puzzleWord()->startingSquare() == start && word->puzzleWord()->direction() == direction)
                return word;
        }
        return nullptr;
    }

    // Shared with the view, so a test can change the puzzle directly and read the effect through
    // the elements. Declared before the view, it is destroyed after it.
    std::shared_ptr<CrosswordPuzzle> puzzle;
    RecordingPuzzleView view;
};

TEST_F(GridAccessibility, TheTreeListsTheTypingDirectionsWordsFirst)
{
    const auto elements = view.accessibilityElements();
    // Words of both directions are listed at once; the typing direction decides which group comes
    // first.
    ASSERT_EQ(elements.size(), puzzle->acrossClues().size() + puzzle->downClues().size());
    auto first = std::dynamic_pointer_cast<PuzzleWordUIElement>(elements.first());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->puzzleWord()->direction(), PuzzleFocusDirection::across);
    EXPECT_EQ(first->children().size(), 5);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->role(), QAccessible::Grouping);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Name), AbstractPuzzleView::puzzleGridLabel());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->childCount(), elements.size());

    // The rebuilt tree reaches clients as the old words gone and each new word created (Qt's bridge sends a
    // reorder in a form they refuse).
    QList<QAccessibleInterface *> before;
    for (const auto &element : elements)
        before.append(element->accessibleInterface());
    // The two lists run in parallel, with the target of event i at index i, so they have to be
    // cleared together.
    view.accessibilityEvents.clear();
    view.accessibilityEventTargets.clear();
    // Changing the typing direction reorders the groups, and the view replaces its word elements
    // to show that.
    view.setPuzzleFocusDirection(PuzzleFocusDirection::down);
    EXPECT_FALSE(view.accessibilityEvents.contains(QAccessible::ObjectReorder));
    EXPECT_EQ(view.accessibilityEvents.count(QAccessible::ObjectDestroyed), elements.size());
    const auto after = view.accessibilityElements();
    QList<QAccessibleInterface *> created;
    for (qsizetype i = 0; i < view.accessibilityEvents.size(); ++i) {
        if (view.accessibilityEvents.at(i) == QAccessible::ObjectCreated)
            created.append(view.accessibilityEventTargets.at(i));
    }
    // The sizes must match before the loop below indexes both lists. The created events also have
    // to arrive in the order of the new tree.
    ASSERT_EQ(created.size(), after.size());
    for (qsizetype i = 0; i < after.size(); ++i)
        EXPECT_EQ(created.at(i), after.at(i)->accessibleInterface());
    first = std::dynamic_pointer_cast<PuzzleWordUIElement>(after.first());
    EXPECT_EQ(first->puzzleWord()->direction(), PuzzleFocusDirection::down);
}

TEST_F(GridAccessibility, WordLabelsReadClueLengthLettersAndTheNextSquare)
{
    const auto row0 = wordElement({0, 0}, PuzzleFocusDirection::across);
    ASSERT_TRUE(row0);
    // Squares in a label count from 1, while GridPosition counts from 0. In an empty grid the
    // first square of the word is the one named as selected.
    EXPECT_TRUE(row0->label().contains(u"5 squares, all blank, square 1 selected"_s)) << row0->label().toStdString();

    puzzle->addCellAttributes(PuzzleCellAttributes::circled, GridPosition {3, 2});
    view.userDrivenSetAnswerString(u"J"_s, GridPosition {0, 2}, false);
    const auto row2 = wordElement({0, 2}, PuzzleFocusDirection::across);
    // The circle is read right after its own square, the fourth one at column 3. J fills the first
    // square, so the label names square 2, the first blank one.
    EXPECT_TRUE(row2->label().endsWith(u"J, blank, blank, blank, circled, blank, square 2 selected"_s)) << row2->label().toStdString();
}

TEST_F(GridAccessibility, SquareDescriptionsFollowChecksAndClears)
{
    // Makes row 2 the current word, which is what checkCurrentWord() examines. The solution at (2,
    // 2) is L, so the X entered there is wrong.
    view.setSelectedSquare(GridPosition {0, 2});
    view.userDrivenSetAnswerString(u"X"_s, GridPosition {2, 2}, false);
    const auto cell = view.puzzleCellElement(GridPosition {2, 2});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->value().toString(), u"X"_s);
    // Drops the events of typing the X, so the TextUpdated and NameChanged found below come from
    // the check.
    view.accessibilityEvents.clear();
    view.controller().checkCurrentWord();
    EXPECT_EQ(cell->value().toString(), u"X, marked incorrect"_s);
    // A screen reader reads a square as a text field: by its name and its text, both the description.
    QAccessibleInterface *square = cell->accessibleInterface();
    EXPECT_EQ(square->role(), QAccessible::EditableText);
    EXPECT_TRUE(square->state().editable) << "else it reads as read-only";
    EXPECT_EQ(square->text(QAccessible::Name), u"X, marked incorrect"_s);
    ASSERT_TRUE(square->textInterface());
    // An end offset of -1 asks for the text up to its end.
    EXPECT_EQ(square->textInterface()->text(0, -1), u"X, marked incorrect"_s);
    EXPECT_TRUE(view.accessibilityEvents.contains(QAccessible::TextUpdated));
    EXPECT_TRUE(view.accessibilityEvents.contains(QAccessible::NameChanged));
    view.controller().clear();
    // The clear has to be finished before the value is read. The element is still the one fetched
    // at the start: its value follows the puzzle.
    platform::MainQueue::drain();
    EXPECT_EQ(cell->value().toString(), u"blank"_s);
    // A black square has no element, so nothing is announced for it.
    EXPECT_FALSE(view.puzzleCellElement(GridPosition {1, 1}));
}

TEST_F(GridAccessibility, ChoosingAWordOrASquareMovesTheCursorAndTheFocus)
{
    // Fills the first square of the down word in column 2. Choosing that word must then put the
    // cursor on its first blank square, (2, 1), and not on its start.
    view.userDrivenSetAnswerString(u"C"_s, GridPosition {2, 0}, false);
    const auto down = wordElement({2, 0}, PuzzleFocusDirection::down);
    ASSERT_TRUE(down);
    auto *wordInterface = down->accessibleInterface();
    ASSERT_TRUE(wordInterface->actionInterface());
    ASSERT_TRUE(wordInterface->actionInterface()->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
    wordInterface->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(view.puzzleFocusDirection(), PuzzleFocusDirection::down);
    EXPECT_EQ(view.selectedSquare(), (GridPosition {2, 1}));
    // After a word is chosen the focus rests on the word element, although the cursor is on a
    // square inside it.
    auto focusedWord = std::dynamic_pointer_cast<PuzzleWordUIElement>(view.accessibilityFocusedUIElement());
    ASSERT_TRUE(focusedWord);
    EXPECT_EQ(focusedWord->puzzleWord()->startingSquare(), (GridPosition {2, 0}));

    // Looked up after the direction has changed, because that change replaces the elements.
    const auto cell = view.puzzleCellElement(GridPosition {2, 3});
    ASSERT_TRUE(cell);
    cell->accessibleInterface()->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(view.selectedSquare(), (GridPosition {2, 3}));
    // Choosing a square ends the explicit choice of a word, and this lets the focus move from the
    // word to the square's element.
    EXPECT_FALSE(view.explicitlySelectedAccessibilityWord());
    EXPECT_EQ(view.accessibilityFocusedUIElement(), view.puzzleCellElement(GridPosition {2, 3}));
}

TEST_F(GridAccessibility, TheDirectionActionWorksAtEveryLevel)
{
    const QString name = AbstractPuzzleView::changeFocusDirectionActionName();
    // Finds the action by name, performs it and expects the typing direction to flip. A failed
    // ASSERT leaves just this lambda, so the later calls would still run.
    const auto toggleThrough = [&](QAccessibleInterface *interface) {
        const PuzzleFocusDirection before = view.puzzleFocusDirection();
        ASSERT_TRUE(interface->actionInterface());
        ASSERT_TRUE(interface->actionInterface()->actionNames().contains(name));
        interface->actionInterface()->doAction(name);
        EXPECT_NE(view.puzzleFocusDirection(), before);
    };
    toggleThrough(QAccessible::queryAccessibleInterface(&view));
    // The earlier toggle replaced the elements, so they are fetched anew here. The temporary
    // shared pointers live until the end of the full statement and keep the element alive while
    // its action runs.
    toggleThrough(std::dynamic_pointer_cast<PuzzleWordUIElement>(view.accessibilityElements().first())->accessibleInterface());
    toggleThrough(view.puzzleCellElement(view.selectedSquare())->accessibleInterface());

    // A square element outside a grid answers false and changes nothing.
    auto loose = std::make_shared<PuzzleCellUIElement>();
    // Starts as true, so the test also fails if the loose element does not offer the action at
    // all.
    bool answered = true;
    for (const auto &action : loose->customActions()) {
        if (action->name() == name)
            answered = action->perform();
    }
    EXPECT_FALSE(answered);
}

// While the grid has the keyboard, every move of the cursor focuses its square's element (in the word of the
// typing direction), within a word as across words; a typed letter is announced while its square has the focus.
TEST_F(GridAccessibility, TheFocusFollowsTheCursorIntoEachSquare)
{
    // A widget gets the keyboard focus when it is visible and in the active window, hence the
    // three calls before the check.
    view.show();
    QApplication::setActiveWindow(&view);
    view.setFocus();
    ASSERT_TRUE(view.hasFocus());
    // Gives the target of the latest focus event, or null if none was posted. A move may post more
    // than one, and the last is where a client ends up.
    const auto lastFocus = [&]() -> QAccessibleInterface * {
        const qsizetype at = view.accessibilityEvents.lastIndexOf(QAccessible::Focus);
        return at >= 0 ? view.accessibilityEventTargets.at(at) : nullptr;
    };
    // One way of moving the cursor, with the square it must reach. The function is run inside the
    // loop, after the recorded events are cleared.
    struct Move
    {
        const char *name;
        std::function<void()> move;
        GridPosition square;
    };
    // The moves build on one another: (0, 0) to (1, 0), then by arrow to (2, 0), then to (0, 2).
    // The last one changes the direction and stays on (0, 2).
    const QList<Move> moves {
        {"within the word",
            [&] {
                view.setSelectedSquare(GridPosition {1, 0});
            },
            {1, 0}},
        {"by arrow within the word", [&] { view.controller().keyDown(platform::KeyEvent::keyDown(platform::KeyCharacter::RightArrow)); }, {2, 0}},
        {"to another word",
            [&] {
                view.setSelectedSquare(GridPosition {0, 2});
            },
            {0, 2}},
        {"to the other direction", [&] { view.setPuzzleFocusDirection(PuzzleFocusDirection::down); }, {0, 2}},
    };
    for (const Move &move : moves) {
        SCOPED_TRACE(move.name);
        view.accessibilityEvents.clear();
        view.accessibilityEventTargets.clear();
        move.move();
        ASSERT_EQ(view.selectedSquare(), move.square);
        // Fetched after the move, since a change of direction replaces the elements.
        const auto cell = view.puzzleCellElement(move.square);
        ASSERT_TRUE(cell);
        EXPECT_EQ(lastFocus(), cell->accessibleInterface());
        EXPECT_EQ(cell->accessibleInterface()->state().focused, true);
        // A square can lie in an across and a down word. The focused element must be the one under
        // the word of the typing direction.
        EXPECT_EQ(std::dynamic_pointer_cast<PuzzleWordUIElement>(cell->parentElement())->puzzleWord()->direction(), view.puzzleFocusDirection());
    }

    // Back to across, so that typing at (0, 2) moves the cursor right to (1, 2).
    view.setPuzzleFocusDirection(PuzzleFocusDirection::across);
    // Kept from before the key press, because the letter must be announced on the square it was
    // typed into and not on the one the cursor moves to.
    const auto typedCell = view.puzzleCellElement(GridPosition {0, 2});
    view.accessibilityEvents.clear();
    view.accessibilityEventTargets.clear();
    view.controller().keyDown(platform::KeyEvent::keyDown(u"j"_s));
    const qsizetype text = view.accessibilityEvents.indexOf(QAccessible::TextUpdated);
    ASSERT_GE(text, 0);
    EXPECT_EQ(view.accessibilityEventTargets.at(text), typedCell->accessibleInterface());
    EXPECT_LT(text, view.accessibilityEvents.lastIndexOf(QAccessible::Focus)) << "announced before the cursor moves on";
    EXPECT_EQ(lastFocus(), view.puzzleCellElement(GridPosition {1, 2})->accessibleInterface());
    EXPECT_EQ(typedCell->accessibleInterface()->textInterface()->text(0, -1), u"J"_s);

    // Without the keyboard the grid announces no focus.
    view.clearFocus();
    view.accessibilityEvents.clear();
    view.setSelectedSquare(GridPosition {2, 2});
    EXPECT_FALSE(view.accessibilityEvents.contains(QAccessible::Focus));
}

TEST(GridAccessibilityWithoutClues, NoCluesMeansNoChildren)
{
    resetGridPreferences();
    RecordingPuzzleView view;
    view.resize(40, 40);
    // The two white squares touch only at a corner, so neither belongs to a word of two letters.
    // Without words there are no clues and the tree stays empty.
    view.setPuzzle(puzzleFromRows({u"A#"_s, u"#B"_s}));
    EXPECT_TRUE(view.accessibilityElements().isEmpty());
    EXPECT_EQ(AbstractPuzzleView::puzzleGridLabel(), u"Puzzle Answers"_s);
}

} // namespace
