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

using namespace gridtest;

namespace
{

const QStringList FiveByFive {u"ABCDE"_s, u"F#GHI"_s, u"JKLMN"_s, u"OPQ#R"_s, u"STUVW"_s};

class GridAccessibility : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetGridPreferences();
        view.listensForAccessibility = true;
        puzzle = puzzleFromRows(FiveByFive);
        view.resize(126, 126);
        view.setPuzzle(puzzle);
    }

    std::shared_ptr<PuzzleWordUIElement> wordElement(GridPosition start, PuzzleFocusDirection direction) const
    {
        for (const auto &element : view.accessibilityElements()) {
            auto word = std::dynamic_pointer_cast<PuzzleWordUIElement>(element);
            if (word && word->puzzleWord()->startingSquare() == start && word->puzzleWord()->direction() == direction)
                return word;
        }
        return nullptr;
    }

    std::shared_ptr<CrosswordPuzzle> puzzle;
    RecordingPuzzleView view;
};

TEST_F(GridAccessibility, TheTreeListsTheTypingDirectionsWordsFirst)
{
    const auto elements = view.accessibilityElements();
    ASSERT_EQ(elements.size(), puzzle->acrossClues().size() + puzzle->downClues().size());
    auto first = std::dynamic_pointer_cast<PuzzleWordUIElement>(elements.first());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->puzzleWord()->direction(), PuzzleFocusDirection::across);
    EXPECT_EQ(first->children().size(), 5);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->role(), QAccessible::Grouping);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->childCount(), elements.size());

    view.accessibilityEvents.clear();
    view.setPuzzleFocusDirection(PuzzleFocusDirection::down);
    EXPECT_TRUE(view.accessibilityEvents.contains(QAccessible::ObjectReorder));
    first = std::dynamic_pointer_cast<PuzzleWordUIElement>(view.accessibilityElements().first());
    EXPECT_EQ(first->puzzleWord()->direction(), PuzzleFocusDirection::down);
}

TEST_F(GridAccessibility, WordLabelsReadClueLengthLettersAndTheNextSquare)
{
    const auto row0 = wordElement({0, 0}, PuzzleFocusDirection::across);
    ASSERT_TRUE(row0);
    EXPECT_TRUE(row0->label().contains(u"5 squares, all blank, square 1 selected"_s)) << row0->label().toStdString();

    puzzle->addCellAttributes(PuzzleCellAttributes::circled, GridPosition {3, 2});
    view.userDrivenSetAnswerString(u"J"_s, GridPosition {0, 2}, false);
    const auto row2 = wordElement({0, 2}, PuzzleFocusDirection::across);
    EXPECT_TRUE(row2->label().endsWith(u"J, blank, blank, blank, circled, blank, square 2 selected"_s)) << row2->label().toStdString();
}

TEST_F(GridAccessibility, SquareDescriptionsFollowChecksAndClears)
{
    view.setSelectedSquare(GridPosition {0, 2});
    view.userDrivenSetAnswerString(u"X"_s, GridPosition {2, 2}, false);
    const auto cell = view.puzzleCellElement(GridPosition {2, 2});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->value().toString(), u"X"_s);
    view.accessibilityEvents.clear();
    view.controller().checkCurrentWord();
    EXPECT_EQ(cell->value().toString(), u"X, marked incorrect"_s);
    EXPECT_TRUE(view.accessibilityEvents.contains(QAccessible::ValueChanged));
    view.controller().clear();
    platform::MainQueue::drain();
    EXPECT_EQ(cell->value().toString(), u"blank"_s);
    // A black square has no element, so nothing is announced for it.
    EXPECT_FALSE(view.puzzleCellElement(GridPosition {1, 1}));
}

TEST_F(GridAccessibility, ChoosingAWordOrASquareMovesTheCursorAndTheFocus)
{
    view.userDrivenSetAnswerString(u"C"_s, GridPosition {2, 0}, false);
    const auto down = wordElement({2, 0}, PuzzleFocusDirection::down);
    ASSERT_TRUE(down);
    auto *wordInterface = down->accessibleInterface();
    ASSERT_TRUE(wordInterface->actionInterface());
    ASSERT_TRUE(wordInterface->actionInterface()->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
    wordInterface->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(view.puzzleFocusDirection(), PuzzleFocusDirection::down);
    EXPECT_EQ(view.selectedSquare(), (GridPosition {2, 1}));
    auto focusedWord = std::dynamic_pointer_cast<PuzzleWordUIElement>(view.accessibilityFocusedUIElement());
    ASSERT_TRUE(focusedWord);
    EXPECT_EQ(focusedWord->puzzleWord()->startingSquare(), (GridPosition {2, 0}));

    const auto cell = view.puzzleCellElement(GridPosition {2, 3});
    ASSERT_TRUE(cell);
    cell->accessibleInterface()->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(view.selectedSquare(), (GridPosition {2, 3}));
    EXPECT_FALSE(view.explicitlySelectedAccessibilityWord());
    EXPECT_EQ(view.accessibilityFocusedUIElement(), view.puzzleCellElement(GridPosition {2, 3}));
}

TEST_F(GridAccessibility, TheDirectionActionWorksAtEveryLevel)
{
    const QString name = AbstractPuzzleView::changeFocusDirectionActionName();
    const auto toggleThrough = [&](QAccessibleInterface *interface) {
        const PuzzleFocusDirection before = view.puzzleFocusDirection();
        ASSERT_TRUE(interface->actionInterface());
        ASSERT_TRUE(interface->actionInterface()->actionNames().contains(name));
        interface->actionInterface()->doAction(name);
        EXPECT_NE(view.puzzleFocusDirection(), before);
    };
    toggleThrough(QAccessible::queryAccessibleInterface(&view));
    toggleThrough(std::dynamic_pointer_cast<PuzzleWordUIElement>(view.accessibilityElements().first())->accessibleInterface());
    toggleThrough(view.puzzleCellElement(view.selectedSquare())->accessibleInterface());

    // A square element outside a grid answers false and changes nothing.
    auto loose = std::make_shared<PuzzleCellUIElement>();
    bool answered = true;
    for (const auto &action : loose->customActions()) {
        if (action->name() == name)
            answered = action->perform();
    }
    EXPECT_FALSE(answered);
}

TEST_F(GridAccessibility, SelectionAndEntryPostFocusAndValueEvents)
{
    view.accessibilityEvents.clear();
    view.setSelectedSquare(GridPosition {0, 2});
    EXPECT_TRUE(view.accessibilityEvents.contains(QAccessible::Focus));
    view.accessibilityEvents.clear();
    view.controller().keyDown(platform::KeyEvent::keyDown(u"j"_s));
    EXPECT_TRUE(view.accessibilityEvents.contains(QAccessible::ValueChanged));
    view.accessibilityEvents.clear();
    view.setPuzzle(puzzleFromRows({u"AB"_s, u"CD"_s}));
    EXPECT_TRUE(view.accessibilityEvents.contains(QAccessible::ObjectReorder));
}

TEST(GridAccessibilityWithoutClues, NoCluesMeansNoChildren)
{
    resetGridPreferences();
    RecordingPuzzleView view;
    view.resize(40, 40);
    view.setPuzzle(puzzleFromRows({u"A#"_s, u"#B"_s}));
    EXPECT_TRUE(view.accessibilityElements().isEmpty());
    EXPECT_EQ(AbstractPuzzleView::puzzleGridLabel(), u"Puzzle Answers"_s);
}

} // namespace
