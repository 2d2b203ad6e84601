// Selection, typing direction and active word.

#include "GridTestSupport.h"

using namespace gridtest;
using gridscape::PuzzleViewFocusDirectionChangedNotification;
using gridscape::PuzzleViewSelectionChangedNotification;

namespace
{

// Across: 1 CAT, 4 OWL, 5 RED. Down: 1 CAR, 2 TOD, 3 SLY. (1,0) lies in an across word only, (4,0) in a
// down word only, (3,0) is black.
const QStringList SmallGrid {u"CAT#S"_s, u"A#OWL"_s, u"RED#Y"_s};

// Each test starts at (0,0) on 1 Across with empty records, so the notifications and delegate
// calls it finds are its own. The host's counters are not reset and still include the showing of
// the puzzle.
class PuzzleGridSelectionTest : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        grid.setPuzzleDelegate(&delegate);
        show(puzzleFromRows(SmallGrid));
        // Showing the puzzle selects a square itself, so these records must be emptied after
        // show(), not before.
        delegate.selectedSquares.clear();
        log.clear();
    }

    // Records both kinds in one list, so tests can check their order as well as their number. It
    // uses host, a member of the base, which is constructed before it.
    NotificationLog log {&host, {PuzzleViewSelectionChangedNotification, PuzzleViewFocusDirectionChangedNotification}};
};

TEST_F(PuzzleGridSelectionTest, ShowingAPuzzleSelectsTheFirstClueAndRedrawsEverything)
{
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0}));
    ASSERT_TRUE(grid.activeWord());
    EXPECT_EQ(grid.activeClue()->displayNumber(), 1);
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
    // Extra redraws of the whole view are allowed, but the accessibility layout must be rebuilt
    // exactly once.
    EXPECT_GE(host.wholeViewRedisplays, 1);
    EXPECT_EQ(host.accessibilityLayoutChanges, 1);
}

TEST_F(PuzzleGridSelectionTest, APuzzleWithoutCluesLeavesNoActiveWordAndSelectsTheCorner)
{
    auto unclued = CrosswordPuzzle::make(GridSize {3, 3});
    // Leaves the corner first, so that (0,0) below shows a reset and not a cursor that never
    // moved.
    grid.setSelectedSquare(GridPosition {2, 2});
    show(unclued);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0}));
    EXPECT_FALSE(grid.activeWord());
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
}

TEST_F(PuzzleGridSelectionTest, SelectingTheSelectedSquareAgainPostsOnceAndTellsTheDelegate)
{
    // The square and its word stay the same, yet one notification and one delegate call still go
    // out.
    grid.setSelectedSquare(GridPosition {0, 0});
    EXPECT_EQ(log.names(), QStringList {PuzzleViewSelectionChangedNotification});
    EXPECT_EQ(delegate.selectedSquares, (QList<GridPosition> {{0, 0}}));
}

TEST_F(PuzzleGridSelectionTest, AnotherWordOfTheSameDirectionPostsTheSelectionTwice)
{
    // This square lies in OWL, which starts at (2,1). Changing the word brings a second selection
    // notification, where staying in the same word gives one.
    grid.setSelectedSquare(GridPosition {3, 1});
    EXPECT_EQ(log.names(), (QStringList {PuzzleViewSelectionChangedNotification, PuzzleViewSelectionChangedNotification}));
    EXPECT_EQ(grid.activeWord()->startingSquare(), (GridPosition {2, 1}));
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
}

TEST_F(PuzzleGridSelectionTest, ASquareWithOnlyADownWordTurnsTheDirectionAndEndsRetyping)
{
    grid.setUserIsRetyping(true);
    // Only SLY runs through this square, so the direction has to turn. Its notification comes
    // before the two for the selection.
    grid.setSelectedSquare(GridPosition {4, 0});
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::down);
    EXPECT_EQ(log.names(),
        (QStringList {PuzzleViewFocusDirectionChangedNotification, PuzzleViewSelectionChangedNotification, PuzzleViewSelectionChangedNotification}));
    EXPECT_FALSE(grid.userIsRetyping());
}

TEST_F(PuzzleGridSelectionTest, ABlackSquareLeavesNoActiveWordAndReadsAcross)
{
    grid.setPuzzleFocusDirection(PuzzleFocusDirection::down);
    // Turning down at the corner posts a direction change of its own, which must not count below.
    log.clear();
    // A black square can be selected, but it has no word, so the direction falls back from down to
    // across.
    grid.setSelectedSquare(GridPosition {3, 0});
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {3, 0}));
    EXPECT_FALSE(grid.activeWord());
    EXPECT_EQ(log.count(PuzzleViewFocusDirectionChangedNotification), 1);
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
}

TEST_F(PuzzleGridSelectionTest, SquaresOutsideTheGridOnlyEndAMultiLetterEntry)
{
    grid.beginSpecialAnswerEntry();
    ASSERT_TRUE(grid.isPresentingSpecialAnswerInputView());
    // One square left of the grid, one below its 3 rows and one right of its 5 columns.
    for (const GridPosition outside : {GridPosition {-1, 0}, GridPosition {0, 3}, GridPosition {5, 0}}) {
        grid.setSelectedSquare(outside);
        EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0}));
    }
    EXPECT_FALSE(grid.isPresentingSpecialAnswerInputView());
    // Three attempts give one dismissal: the first closes the field, and the others find none
    // open.
    EXPECT_EQ(host.dismissals, 1);
    EXPECT_TRUE(delegate.selectedSquares.isEmpty());
    EXPECT_EQ(log.count(PuzzleViewFocusDirectionChangedNotification), 0);
}

TEST_F(PuzzleGridSelectionTest, ADirectionWithoutAWordAtTheCursorChangesNothing)
{
    // The square below is black, so the A of CAT has no down word to turn to.
    grid.setSelectedSquare(GridPosition {1, 0});
    log.clear();
    grid.setPuzzleFocusDirection(PuzzleFocusDirection::down);
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
    EXPECT_TRUE(log.names().isEmpty());
}

TEST_F(PuzzleGridSelectionTest, TogglingWithoutAnActiveWordTriesDown)
{
    grid.setSelectedSquare(GridPosition {2, 0});
    // The T belongs to both CAT and TOD, so with no active word either direction could be found
    // here.
    grid.setActiveWord(nullptr);
    grid.togglePuzzleFocusDirection();
    ASSERT_TRUE(grid.activeWord());
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::down);
    grid.togglePuzzleFocusDirection();
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
}

TEST_F(PuzzleGridSelectionTest, AWordOfTheOtherDirectionRebuildsAccessibilityOnce)
{
    // The count already includes the showing of the puzzle, so only the difference is compared.
    const int before = host.accessibilityLayoutChanges;
    grid.changeFocusToWord(puzzle->word(GridPosition {2, 0}, PuzzleFocusDirection::down), GridPosition {2, 1});
    EXPECT_EQ(host.accessibilityLayoutChanges, before + 1);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {2, 1}));
    EXPECT_EQ(grid.activeWord()->startingSquare(), (GridPosition {2, 0}));
    // From TOD to SLY the word changes but the direction stays down, so no second rebuild follows.
    grid.changeFocusToWord(puzzle->word(GridPosition {4, 0}, PuzzleFocusDirection::down), GridPosition {4, 2});
    EXPECT_EQ(host.accessibilityLayoutChanges, before + 1) << "same direction";
}

TEST_F(PuzzleGridSelectionTest, ASelectionRedrawsTheNewSquareTheOldSquareAndBothWords)
{
    host.redisplayedRects.clear();
    grid.setSelectedSquare(GridPosition {3, 1});
    const QRectF newSquare = grid.displayRect(GridPosition {3, 1});
    const QRectF oldSquare = grid.displayRect(GridPosition {0, 0});
    // Two squares and two words make at least four rectangles. The assertion also guards the
    // indexed reads below.
    ASSERT_GE(host.redisplayedRects.size(), 4);
    EXPECT_EQ(host.redisplayedRects.at(0), newSquare);
    EXPECT_EQ(host.redisplayedRects.at(1), oldSquare);
    // The order is fixed only for the two squares. CAT, the word left behind, and OWL, the new
    // one, may come anywhere in the list.
    EXPECT_TRUE(host.redisplayedRects.contains(grid.displayRect(*puzzle->word(GridPosition {0, 0}, PuzzleFocusDirection::across))));
    EXPECT_TRUE(host.redisplayedRects.contains(grid.displayRect(*grid.activeWord())));
}

TEST(PuzzleGridControllerWithoutPuzzleTest, EverySquareIsSelectableAndNothingIsSelected)
{
    TestHost host;
    PuzzleGridController grid(host);
    // Without a puzzle there are no bounds to test against, so even (-4,99) passes, but setting a
    // selection still leaves (0,0).
    EXPECT_TRUE(grid.canSelectSquare(GridPosition {-4, 99}));
    grid.setSelectedSquare(GridPosition {2, 2});
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0}));
    EXPECT_TRUE(grid.gridPositions().isEmpty());
    EXPECT_FALSE(grid.activeClue());
}

TEST(PuzzleGridDelegateTest, ADestroyedDelegateIsForgotten)
{
    // The host is declared before the grid, which is built on it, and so is destroyed after it.
    TestHost host;
    PuzzleGridController grid(host);
    auto delegate = std::make_unique<TestDelegate>();
    grid.setPuzzleDelegate(delegate.get());
    EXPECT_EQ(grid.puzzleDelegate(), delegate.get());
    // The grid does not own its delegate. Once that is destroyed, the grid must report null and
    // not the old address.
    delegate.reset();
    EXPECT_EQ(grid.puzzleDelegate(), nullptr);
    // Showing a puzzle and selecting a square are steps that would call a delegate, so both are
    // run with the old one gone.
    grid.setPuzzle(puzzleFromRows(SmallGrid));
    grid.setSelectedSquare(GridPosition {4, 0});
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {4, 0}));
}

} // namespace
