// The inline clue list's model bound to a real grid view: its font and limits, the sections, the active and
// crossing clues, picks handed back to the grid, and what it publishes.

#include "InlineClueTestSupport.h"

#include <QSignalSpy>

using namespace inlinetest;
using Selection = InlineClueListModel::Selection;

// The limits clamp the size of the application font and leave its family alone: 16 becomes 14
// within 10 to 14, becomes 18 within 18 to 24, and stays 16 within 12 to 20.
TEST(InlineClueListModelFont, FollowsTheApplicationFontWithinItsLimits)
{
    const ApplicationFontScope scope(testFont(16));
    struct Case
    {
        const char *name;
        std::optional<InlineClueListModel::FontSizeLimits> limits;
        double expectedSize;
    };
    const Case cases[] = {{"no limits", std::nullopt, 16}, {"cut at the upper bound", std::pair(10.0, 14.0), 14},
        {"raised to the lower bound", std::pair(18.0, 24.0), 18}, {"already inside", std::pair(12.0, 20.0), 16}};
    for (const Case &c : cases) {
        // A new model for each case keeps the limits of one case out of the next. It has no grid,
        // so the font must work before a grid is bound.
        InlineClueListModel model;
        EXPECT_TRUE(model.followsPreferredFont());
        EXPECT_EQ(model.font().pointSizeF(), 16) << c.name;
        model.setFontSizeLimits(c.limits);
        EXPECT_EQ(model.font().pointSizeF(), c.expectedSize) << c.name;
        EXPECT_EQ(model.font().family(), testFont().family()) << c.name;
    }
}

TEST_F(InlineClueFixture, LimitsRebuildTheSectionsOfAModelFollowingThePreferredFontOnly)
{
    const ApplicationFontScope scope(testFont(16));
    InlineClueListModel following;
    // The grid is bound before the spies are made, so the signals of the binding itself are not
    // counted.
    following.setPuzzleView(view.get());
    QSignalSpy sections(&following, &InlineClueListModel::sectionsChanged);
    QSignalSpy font(&following, &InlineClueListModel::fontChanged);
    following.setFontSizeLimits(std::pair(10.0, 14.0));
    EXPECT_EQ(font.count(), 1);
    EXPECT_EQ(sections.count(), 1) << "the rows' texts are in the new font";

    // The fixture's model has a fixed font, so limits must neither change it nor cause a rebuild.
    QSignalSpy fixedSections(model.get(), &InlineClueListModel::sectionsChanged);
    QSignalSpy fixedFont(model.get(), &InlineClueListModel::fontChanged);
    const QFont before = model->font();
    model->setFontSizeLimits(std::pair(18.0, 24.0));
    EXPECT_EQ(model->font(), before);
    EXPECT_EQ(fixedSections.count(), 0);
    EXPECT_EQ(fixedFont.count(), 0);
}

// The across section comes first. The expected numbers are those of an open grid of seven by
// seven: the top row takes 1 to 7, and the first squares of the rows below take 8 to 13, so only 1
// starts both an across and a down word.
TEST_F(InlineClueFixture, SectionsHoldTheCluesInPuzzleOrder)
{
    ASSERT_EQ(model->sections().size(), 2);
    const auto &acrossSection = model->sections().at(0);
    const auto &downSection = model->sections().at(1);
    EXPECT_EQ(acrossSection.direction, PuzzleFocusDirection::across);
    EXPECT_EQ(acrossSection.title, u"ACROSS"_s);
    EXPECT_EQ(acrossSection.accessibilityLabel, u"Across clues"_s);
    EXPECT_EQ(downSection.direction, PuzzleFocusDirection::down);
    EXPECT_EQ(downSection.title, u"DOWN"_s);
    EXPECT_EQ(downSection.accessibilityLabel, u"Down clues"_s);
    QStringList numbers;
    for (const auto &r : acrossSection.rows)
        numbers.append(r.numberText);
    EXPECT_EQ(numbers, (QStringList {u"1."_s, u"8."_s, u"9."_s, u"10."_s, u"11."_s, u"12."_s, u"13."_s}));
    EXPECT_EQ(downSection.rows.size(), 7);
    // The column is as wide as the widest number, rounded up to a whole unit. Measuring "10."
    // stands for the other two-digit numbers only while the font's digits are equally wide.
    EXPECT_EQ(model->numberColumnWidth(), std::ceil(QFontMetricsF(testFont()).horizontalAdvance(u"10."_s)));
    EXPECT_EQ(model->highlightColor(), view->highlightColor());
}

TEST_F(InlineClueFixture, ARowHoldsItsNumberAndItsTextWithoutNumberOrColour)
{
    setClueTexts(*puzzle, [](const PuzzleClue &clue) { return clue.displayNumber() == 12 ? u"Café in \"Tel Aviv\", שלום"_s : u"Other"_s; });
    // The texts were changed after the fixture bound the model, so the grid is bound again to
    // build the rows from the new ones.
    model->setPuzzleView(view.get());
    const auto &twelve = row(PuzzleFocusDirection::across, 12);
    EXPECT_EQ(twelve.id, across(12));
    EXPECT_EQ(twelve.numberText, u"12."_s);
    EXPECT_EQ(twelve.clueText.text, u"Café in “Tel Aviv”, שלום"_s) << "smart quotes, no number, no tab";
    // Without this check, a text with no formats would pass the loop below without testing
    // anything.
    ASSERT_FALSE(twelve.clueText.formats.isEmpty());
    for (const auto &range : twelve.clueText.formats) {
        // Ranges count in the UTF-16 units of the finished text, after the number and tab are
        // gone. A range still counted from the longer text would run past the end here.
        EXPECT_GE(range.start, 0);
        EXPECT_LE(range.start + range.length, twelve.clueText.text.size());
        EXPECT_FALSE(range.format.hasProperty(QTextFormat::ForegroundBrush));
    }
}

// The two sections exist even without clues, so code that reads them by index still finds both.
// With no number to measure, the width of the number column is 0.
TEST_F(InlineClueFixture, APuzzleWithoutCluesGivesTwoEmptySections)
{
    auto empty = CrosswordPuzzle::make(GridSize {3, 3});
    view->setPuzzle(empty);
    model->setPuzzleView(view.get());
    ASSERT_EQ(model->sections().size(), 2);
    EXPECT_TRUE(model->sections().at(0).rows.isEmpty());
    EXPECT_TRUE(model->sections().at(1).rows.isEmpty());
    EXPECT_EQ(model->numberColumnWidth(), 0);
}

TEST_F(InlineClueFixture, TheActiveAndCrossingCluesFollowTheGrid)
{
    struct Case
    {
        const char *name;
        std::optional<PuzzleFocusDirection> activeDirection;
        GridPosition square;
        std::optional<InlineClueListModel::ClueID> active;
        std::optional<InlineClueListModel::ClueID> crossing;
    };
    // Squares are column then row, counted from 0. In this grid the across number is the row plus
    // 7 for rows below the top, and the down number is the column plus 1: {2, 3} lies in across 10
    // and down 3.
    const Case cases[] = {
        {"across", PuzzleFocusDirection::across, {2, 3}, across(10), down(3)},
        {"down", PuzzleFocusDirection::down, {4, 5}, down(5), across(12)},
        {"no active word", std::nullopt, {2, 3}, std::nullopt, down(3)},
    };
    for (const Case &c : cases) {
        if (c.activeDirection) {
            view->changeFocusToWord(puzzle->word(c.square, *c.activeDirection), c.square);
        } else {
            view->setSelectedSquare(c.square);
            // The word is cleared after the square is selected, so the square stays while the
            // active clue goes. As the case before left down 5 active, this also shows that an old
            // active clue is removed.
            view->controller().setActiveWord(nullptr);
        }
        EXPECT_EQ(model->selection().activeClueID, c.active) << c.name;
        EXPECT_EQ(model->selection().crossingClueID, c.crossing) << c.name;
        // The changes came from the grid, so the list must not take them for its own picks.
        EXPECT_FALSE(model->isSelectionChosenInList()) << c.name;
    }
    // The lookup is by direction and searches both members, so it finds a clue whether it is the
    // active or the crossing one.
    const Selection selection {across(10), down(3)};
    EXPECT_EQ(selection.clueID(PuzzleFocusDirection::across), across(10));
    EXPECT_EQ(selection.clueID(PuzzleFocusDirection::down), down(3));
    EXPECT_EQ(Selection {}.clueID(PuzzleFocusDirection::down), std::nullopt);
}

TEST_F(InlineClueFixture, PickingAnInactiveRowMovesTheGridAndMarksOnlyTheFirstUpdate)
{
    gridtest::TestDelegate delegate;
    for (const bool skipsToBlank : {false, true}) {
        SCOPED_TRACE(skipsToBlank ? "to the first blank" : "to the start");
        view->setPuzzleDelegate(&delegate);
        delegate.skipsToBlankAfterChangingWords = skipsToBlank;
        // With the first square of across 11 filled, the two delegate settings lead to different
        // squares: {0, 4} for the start and {1, 4} for the first blank.
        puzzle->programmaticSetUserAnswer(u"A"_s, GridPosition {0, 4});
        // Each round begins in across 1, so that across 11 is inactive when it is picked.
        view->changeFocusToWord(puzzle->word({0, 0}, PuzzleFocusDirection::across), {0, 0});

        QList<std::pair<Selection, bool>> published;
        const auto connection = QObject::connect(model.get(), &InlineClueListModel::selectionDidChange, model.get(), [&](const Selection &selection) {
            // The flag is read while the signal is delivered, because it is false again once the
            // pick is over.
            published.append({selection, model->isSelectionChosenInList()});
        });
        model->select(row(PuzzleFocusDirection::across, 11));
        // The handler refers to a list that lives for one round only, so it is disconnected before
        // the round ends.
        QObject::disconnect(connection);

        const GridPosition expectedSquare = skipsToBlank ? GridPosition {1, 4} : GridPosition {0, 4};
        EXPECT_EQ(view->selectedSquare(), expectedSquare);
        ASSERT_FALSE(published.isEmpty());
        EXPECT_EQ(published.first().first.activeClueID, across(11));
        EXPECT_TRUE(published.first().second) << "the first update follows the pick";
        EXPECT_FALSE(model->isSelectionChosenInList()) << "later updates do not";
        // The crossing clue follows the square where the grid ended up: down 1 at column 0, down 2
        // at column 1.
        EXPECT_EQ(model->selection().crossingClueID, down(expectedSquare.column + 1));
        // The delegate is a local of this test, while the grid belongs to the fixture and outlives
        // it.
        view->setPuzzleDelegate(nullptr);
    }
}

TEST_F(InlineClueFixture, PickingTheActiveRowCallsTheCallbackOnceAfterTheFocusChange)
{
    // The focus starts in the middle of across 9, so the square seen by the callback tells whether
    // the grid had already moved to the start of the word.
    view->changeFocusToWord(puzzle->word({3, 2}, PuzzleFocusDirection::across), {3, 2});
    QList<GridPosition> squaresAtCall;
    model->setActiveClueChosenAgain([&] { squaresAtCall.append(view->selectedSquare()); });
    model->select(row(PuzzleFocusDirection::across, 9));
    EXPECT_EQ(squaresAtCall, (QList<GridPosition> {{0, 2}}));

    model->select(row(PuzzleFocusDirection::down, 2));
    EXPECT_EQ(squaresAtCall.size(), 1) << "not for a row that was not active";
    // The last pick made down 2 active, so picking it again takes the same path with no callback
    // set, which must be harmless.
    model->setActiveClueChosenAgain({});
    model->select(row(PuzzleFocusDirection::down, 2));
    EXPECT_EQ(model->selection().activeClueID, down(2));
}

// The notification is posted by hand with the bound grid's own sender, so it reaches the model
// though nothing moved. The model compares the new selection with the one it holds and stays
// silent when they are equal.
TEST_F(InlineClueFixture, ANotificationThatChangesNothingPublishesNothing)
{
    QSignalSpy changed(model.get(), &InlineClueListModel::selectionChanged);
    QSignalSpy didChange(model.get(), &InlineClueListModel::selectionDidChange);
    platform::NotificationCenter::defaultCenter().post(gridscape::PuzzleViewSelectionChangedNotification, view->notificationSender());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(didChange.count(), 0);
}

// Grids post to one shared notification center, so the model must tell them apart by sender. The
// other grid has clues with the same numbers, and following it would wrongly make across 12
// active.
TEST_F(InlineClueFixture, AnotherGridsNotificationsAreIgnored)
{
    PuzzleView other;
    other.resize(200, 200);
    other.setPuzzle(openGrid(7, 7));
    const Selection before = model->selection();
    QSignalSpy didChange(model.get(), &InlineClueListModel::selectionDidChange);
    other.changeFocusToWord(other.puzzle()->word({0, 5}, PuzzleFocusDirection::across), {0, 5});
    EXPECT_EQ(model->selection(), before);
    EXPECT_EQ(didChange.count(), 0);
}

TEST_F(InlineClueFixture, RebindingLeavesOneRegistrationAndUnbindingEmptiesEverything)
{
    model->setPuzzleView(view.get());
    model->setPuzzleView(view.get());
    QSignalSpy didChange(model.get(), &InlineClueListModel::selectionDidChange);
    view->changeFocusToWord(puzzle->word({0, 6}, PuzzleFocusDirection::across), {0, 6});
    EXPECT_EQ(didChange.count(), 1) << "one registration, one update per real change";

    QSignalSpy sections(model.get(), &InlineClueListModel::sectionsChanged);
    // Unbinding counts as a change of the sections and of the selection, so listeners are told
    // once about each. The focus change afterwards must add nothing, as the model no longer
    // listens.
    model->setPuzzleView(nullptr);
    EXPECT_TRUE(model->sections().isEmpty());
    EXPECT_EQ(model->selection(), Selection {});
    EXPECT_EQ(sections.count(), 1);
    EXPECT_EQ(didChange.count(), 2);
    view->changeFocusToWord(puzzle->word({0, 5}, PuzzleFocusDirection::across), {0, 5});
    EXPECT_EQ(didChange.count(), 2);
}

// There is no value to compare: the test fails only if the focus change reaches the destroyed
// model and crashes, so the registration must end with the model.
TEST_F(InlineClueFixture, AModelDestroyedBeforeItsGridIsNeverCalled)
{
    model.reset();
    view->changeFocusToWord(puzzle->word({0, 5}, PuzzleFocusDirection::across), {0, 5});
    SUCCEED();
}

TEST_F(InlineClueFixture, APickAfterTheGridWasGivenAnotherPuzzleLeavesTheGridAlone)
{
    // The row is kept as a copy, since giving the grid another puzzle may replace the sections it
    // came from.
    const InlineClueListModel::Row stale = row(PuzzleFocusDirection::across, 13);
    // An open grid of three by three has across clues 1, 4 and 5 only, so across 13 has no word to
    // move to. The pick must then neither change the focus nor run the callback.
    view->setPuzzle(openGrid(3, 3));
    // The state is read after the puzzle was replaced, so that only the effect of the pick is
    // compared.
    const auto activeBefore = view->activeWord();
    const GridPosition squareBefore = view->selectedSquare();
    int chosenAgain = 0;
    model->setActiveClueChosenAgain([&] { ++chosenAgain; });
    model->select(stale);
    EXPECT_EQ(view->activeWord(), activeBefore);
    EXPECT_EQ(view->selectedSquare(), squareBefore);
    EXPECT_EQ(chosenAgain, 0);
}
