// The welcome window's source list: the tree of enabled sources and groups, which groups stay expanded and
// which row stays selected between showings, the arrow keys in the list, the buttons, and the application's
// no-documents choice that brings the window up.

#include "WelcomeTestSupport.h"

#include <Vantrel/App/AppDelegate.h>
#include <Vantrel/Welcome/WelcomePanel.h>
#include <Vantrel/Welcome/WelcomeViewController.h>
#include <Vantrel/Welcome/WelcomeWindowController.h>

#include <Gridscape/Calendar/VantrelCalendarPicker.h>
#include <Gridscape/Preferences/GridscapeKeys.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace welcome_test;

namespace
{

/** The outline as text: one entry per row, members indented by two spaces. */
QStringList rows(WelcomeViewController &controller)
{
    QStringList shown;
    auto *outline = controller.puzzleSourcesOutlineView();
    // The outline counts just the rows on show, so members of a collapsed group are missing from
    // the result. The level sets the indent: Daily under Times is at level 1 and reads "  Daily",
    // while Solo at level 0 reads "Solo".
    for (int row = 0; row < outline->numberOfRows(); ++row)
        shown.append(QString(outline->levelForRow(row) * 2, u' ') + controller.sourceItem(row)->displayName());
    return shown;
}

// Returns the first row with that name, which matters for a source standing under two groups. A
// member of a collapsed group has no row and gives -1, so a test must expand the group before it
// looks the member up.
int rowNamed(WelcomeViewController &controller, const QString &name)
{
    for (int row = 0; row < controller.puzzleSourcesOutlineView()->numberOfRows(); ++row)
        if (controller.sourceItem(row)->displayName() == name)
            return row;
    return -1;
}

// An absent key comes back as an invalid QVariant, which lets a test tell "nothing was written"
// from an empty list.
QVariant stored(const QString &key)
{
    return platform::UserDefaults::standard().objectForKey(key);
}

class WelcomeWindowTest : public ::testing::Test
{
protected:
    // The defaults are shared by the whole process, so the slate is wiped on both sides: before,
    // so that earlier leftovers cannot fold a group or select a row, and after, so that this test
    // leaves nothing behind.
    void SetUp() override { forgetRememberedChoices(); }
    void TearDown() override { forgetRememberedChoices(); }

    /** Two groups (Times of Daily and Weekly, Club of Mini and Cryptic) around a lone source. */
    QList<Source> groupedSources()
    {
        // Each call makes new source objects with the same identifiers. Two controllers filled
        // from separate calls therefore share no pointers, and what one remembers can reach the
        // other through the identifiers alone.
        return {group(u"Times"_s, {u"Daily"_s, u"Weekly"_s}), source(u"Daily"_s), source(u"Weekly"_s), source(u"Solo"_s),
            group(u"Club"_s, {u"Mini"_s, u"Cryptic"_s}), source(u"Mini"_s), source(u"Cryptic"_s)};
    }
};

// The tree.

struct TreeCase
{
    // Becomes the suffix of the test's name, so it has to be unique within the suite and made of
    // letters and digits.
    const char *name;
    QList<Source> sources;
    // Written as rows() writes them, with two leading spaces for a member.
    QStringList expectedRows;
};

class WelcomeTree : public ::testing::TestWithParam<TreeCase>
{
protected:
    // A list of expanded groups left by another test would hide member rows that the cases expect.
    void SetUp() override { forgetRememberedChoices(); }
};

TEST_P(WelcomeTree, GroupsShowOnlyWithTwoEnabledMembersAndMembersStandUnderEveryGroupThatShows)
{
    WelcomeViewController controller;
    controller.setPuzzleSources(GetParam().sources);
    EXPECT_EQ(rows(controller), GetParam().expectedRows);
    // Ties the two views of the tree together: a root is a group exactly when the children map has
    // an entry under its identifier. A group that was dropped is not among the roots, so this loop
    // does not visit it.
    for (const Source &root : controller.rootItems())
        EXPECT_EQ(controller.isGroupItem(root), controller.groupChildren().contains(root->uniqueIdentifier()));
}

// A member counts as enabled when a source with its identifier is in the list. In
// GroupWithOneEnabledMember "ID-Gone" matches nothing, which leaves G with B alone, so G drops out
// and B follows X. In SourceUnderTwoGroups five sources give six rows, because B stands under both
// G and H.
INSTANTIATE_TEST_SUITE_P(Welcome, WelcomeTree,
    ::testing::Values(
        TreeCase {"GroupOfTwo", {source(u"A"_s), group(u"G"_s, {u"B"_s, u"C"_s}), source(u"B"_s), source(u"C"_s)}, {u"A"_s, u"G"_s, u"  B"_s, u"  C"_s}},
        TreeCase {"MembersInTheGroupsOrder", {group(u"G"_s, {u"C"_s, u"B"_s}), source(u"B"_s), source(u"C"_s)}, {u"G"_s, u"  C"_s, u"  B"_s}},
        // A lone enabled member stands at the top level at its own place in the list.
        TreeCase {"GroupWithOneEnabledMember", {source(u"A"_s), group(u"G"_s, {u"B"_s, u"Gone"_s}), source(u"X"_s), source(u"B"_s)}, {u"A"_s, u"X"_s, u"B"_s}},
        TreeCase {"GroupOfNoEnabledSource", {group(u"G"_s, {u"Gone"_s, u"Lost"_s}), source(u"A"_s)}, {u"A"_s}},
        TreeCase {"SourceUnderTwoGroups", {group(u"G"_s, {u"A"_s, u"B"_s}), group(u"H"_s, {u"B"_s, u"C"_s}), source(u"A"_s), source(u"B"_s), source(u"C"_s)},
            {u"G"_s, u"  A"_s, u"  B"_s, u"H"_s, u"  B"_s, u"  C"_s}},
        TreeCase {"Empty", {}, {}}),
    [](const ::testing::TestParamInfo<TreeCase> &info) { return std::string(info.param.name); });

// Remembered expansion and selection.

TEST_F(WelcomeWindowTest, EveryGroupStartsExpandedAndACollapsedGroupStaysCollapsedNextTime)
{
    {
        // The inner block destroys this controller before the next one is made, so the second
        // showing can learn of the collapsed group from the stored defaults alone.
        WelcomeViewController controller;
        controller.setPuzzleSources(groupedSources());
        EXPECT_EQ(rows(controller), (QStringList {u"Times"_s, u"  Daily"_s, u"  Weekly"_s, u"Solo"_s, u"Club"_s, u"  Mini"_s, u"  Cryptic"_s}));
        // A screen reader reads each row as its source's name.
        QAccessibleInterface *outline = QAccessible::queryAccessibleInterface(controller.puzzleSourcesOutlineView());
        // Has to be fatal, since the lines below go through both pointers.
        ASSERT_TRUE(outline && outline->tableInterface());
        // Row 1 is Daily, the first member below Times at row 0.
        QAccessibleInterface *daily = outline->tableInterface()->cellAt(1, 0);
        ASSERT_NE(daily, nullptr);
        EXPECT_EQ(daily->text(QAccessible::Name), u"Daily"_s);
        EXPECT_FALSE(stored(WelcomeViewController::expandedGroupsDefaultsKey).isValid()) << "showing alone writes nothing";
        controller.puzzleSourcesOutlineView()->collapseItem(QVariant::fromValue(controller.rootItems().first()));
        // The defaults hold the groups that are expanded, not the ones that were folded:
        // collapsing Times leaves Club as the single entry.
        EXPECT_EQ(stored(WelcomeViewController::expandedGroupsDefaultsKey).toStringList(), QStringList {u"ID-Club"_s});
    }
    WelcomeViewController next;
    next.setPuzzleSources(groupedSources());
    EXPECT_EQ(rows(next), (QStringList {u"Times"_s, u"Solo"_s, u"Club"_s, u"  Mini"_s, u"  Cryptic"_s}));
    next.puzzleSourcesOutlineView()->expandItem(QVariant::fromValue(next.rootItems().first()));
    // The stored order follows the source list and not the order of the clicks. Times was expanded
    // last and still comes first.
    EXPECT_EQ(stored(WelcomeViewController::expandedGroupsDefaultsKey).toStringList(), (QStringList {u"ID-Times"_s, u"ID-Club"_s}));
}

TEST_F(WelcomeWindowTest, TheSelectedRowIsRememberedAndAMemberOfACollapsedGroupIsShownAgain)
{
    // An empty list is not the same as no list. With nothing stored every group starts expanded,
    // as the test above shows; with an empty list every group starts folded.
    platform::UserDefaults::standard().setValue(WelcomeViewController::expandedGroupsDefaultsKey, QVariantList {});
    {
        WelcomeViewController controller;
        controller.setPuzzleSources(groupedSources());
        EXPECT_EQ(controller.puzzleSourcesOutlineView()->selectedRow(), -1) << "nothing remembered, nothing selected";
        EXPECT_FALSE(controller.selectedCalendarSources());
        // Cryptic has no row until Club is open. Afterwards the rows are Times, Solo, Club, Mini
        // and Cryptic, so rowNamed() finds it at row 4.
        controller.puzzleSourcesOutlineView()->expandItem(QVariant::fromValue(controller.rootItems().last()));
        controller.puzzleSourcesOutlineView()->selectRowIndexes({rowNamed(controller, u"Cryptic"_s)}, false);
        EXPECT_EQ(stored(WelcomeViewController::selectedSourceDefaultsKey).toString(), u"ID-Cryptic"_s);
    }
    // The member's group was folded since (by another showing).
    platform::UserDefaults::standard().setValue(WelcomeViewController::expandedGroupsDefaultsKey, QVariantList {});
    // Expanding Club above stored its identifier, which is why the list was emptied again.
    // Otherwise Cryptic would be visible because Club was remembered as open, and the test would
    // say nothing about the remembered selection opening it.
    WelcomeViewController next;
    next.setPuzzleSources(groupedSources());
    const int row = next.puzzleSourcesOutlineView()->selectedRow();
    // Stops the test at -1, which would otherwise be passed on as a row to sourceItem().
    ASSERT_GE(row, 0);
    EXPECT_EQ(next.sourceItem(row)->displayName(), u"Cryptic"_s);
    EXPECT_EQ(next.parentGroup(next.sourceItem(row))->displayName(), u"Club"_s);
    // Just the group that holds the remembered row is opened; Times stays folded.
    EXPECT_EQ(rows(next), (QStringList {u"Times"_s, u"Solo"_s, u"Club"_s, u"  Mini"_s, u"  Cryptic"_s}));

    // Collapsing the group moves the selection to the group's row; the calendar then shows both members.
    next.puzzleSourcesOutlineView()->collapseItem(QVariant::fromValue(next.rootItems().last()));
    EXPECT_EQ(next.sourceItem(next.puzzleSourcesOutlineView()->selectedRow())->displayName(), u"Club"_s);
    ASSERT_TRUE(next.selectedCalendarSources());
    EXPECT_EQ(next.selectedCalendarSources()->sources.size(), 2);
    // A selection moved by the collapse is remembered like one made by hand, so the stored
    // identifier changes from Cryptic's to the group's.
    EXPECT_EQ(stored(WelcomeViewController::selectedSourceDefaultsKey).toString(), u"ID-Club"_s);

    // A remembered identifier that no longer names a source selects nothing.
    platform::UserDefaults::standard().setValue(WelcomeViewController::selectedSourceDefaultsKey, u"ID-Gone"_s);
    WelcomeViewController unknown;
    unknown.setPuzzleSources(groupedSources());
    EXPECT_EQ(unknown.puzzleSourcesOutlineView()->selectedRow(), -1);
}

// Keys and buttons, in a shown window.

class ShownWelcomeWindow : public WelcomeWindowTest
{
protected:
    // The order counts. The base class clears the defaults before a controller can read them, and
    // the opener and the sources are in place before the window shows. If the window does not
    // become active, the fatal assertion keeps the test body from running, because key clicks and
    // focus checks depend on an active window.
    void SetUp() override
    {
        WelcomeWindowTest::SetUp();
        controller = std::make_unique<WelcomeWindowController>();
        view = controller->welcomeViewController();
        // Records the request in place of opening a puzzle. The lambda captures the fixture, so
        // the controller must not outlive it; TearDown() destroys the controller first.
        view->setPuzzleOpener([this](const Source &source, const KTCalendarDate &date) { opened.append({source, date}); });
        controller->setPuzzleSources(groupedSources());
        controller->showCentred();
        QApplication::setActiveWindow(controller->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    }
    void TearDown() override
    {
        // The controller goes before the defaults are cleared, so that nothing it might still
        // write can survive into the next test. From here on view dangles.
        controller.reset();
        WelcomeWindowTest::TearDown();
    }
    void select(const QString &name)
    {
        // The name must belong to a row on show, because rowNamed() gives -1 otherwise and that is
        // passed on unchecked. The focus is set as well, since the tests look at whether a key
        // moved it away from the list.
        view->puzzleSourcesOutlineView()->selectRowIndexes({rowNamed(*view, name)}, false);
        view->puzzleSourcesOutlineView()->setFocus();
    }
    // Needs a selected row: the item is dereferenced without a check.
    QString selectedName() { return view->sourceItem(view->puzzleSourcesOutlineView()->selectedRow())->displayName(); }

    std::unique_ptr<WelcomeWindowController> controller;
    // Borrowed from the controller and valid until TearDown() resets it.
    WelcomeViewController *view = nullptr;
    QList<std::pair<Source, KTCalendarDate>> opened;
};

TEST_F(ShownWelcomeWindow, TheArrowKeysFoldGroupsAndMoveOnToTheCalendar)
{
    auto *outline = view->puzzleSourcesOutlineView();
    // Left on a member folds its group and selects the group.
    select(u"Weekly"_s);
    QTest::keyClick(outline, Qt::Key_Left);
    // Times has lost its two members, so seven rows have become five.
    EXPECT_EQ(rows(*view), (QStringList {u"Times"_s, u"Solo"_s, u"Club"_s, u"  Mini"_s, u"  Cryptic"_s}));
    EXPECT_EQ(selectedName(), u"Times"_s);
    // Right on a folded group unfolds it and keeps the focus in the list.
    QTest::keyClick(outline, Qt::Key_Right);
    EXPECT_TRUE(outline->isItemExpanded(QVariant::fromValue(view->rootItems().first())));
    EXPECT_TRUE(outline->hasFocus());
    // Right on an unfolded group, or on a member, goes on to the calendar.
    QTest::keyClick(outline, Qt::Key_Right);
    EXPECT_TRUE(view->puzzleDatePicker()->hasFocus());
    // select() brings the focus back to the list first. Without that the calendar would still hold
    // it from the key before, and the next check would pass even if Right did nothing on a member.
    select(u"Mini"_s);
    QTest::keyClick(outline, Qt::Key_Right);
    EXPECT_TRUE(view->puzzleDatePicker()->hasFocus());
    // Left on a top-level source is the list's own.
    select(u"Solo"_s);
    // The handler is called directly because its return value is the point: false leaves the key
    // to the outline's own handling. Solo is neither a group nor a member of one, so there is
    // nothing to fold.
    platform::KeyEvent left;
    left.characters = left.charactersIgnoringModifiers = QString(QChar(platform::KeyCharacter::LeftArrow));
    EXPECT_FALSE(view->receivedKeyDownEvent(*outline, left));
    // An event that carries no characters must be declined too, so the handler cannot count on a
    // first character being there.
    platform::KeyEvent none;
    EXPECT_FALSE(view->receivedKeyDownEvent(*outline, none));
    // Seven rows mean that both groups are still unfolded after the two declined events.
    EXPECT_EQ(rows(*view).size(), 7);
}

TEST_F(ShownWelcomeWindow, OpenWithoutASelectedRowLeavesTheWindowUp)
{
    view->puzzleSourcesOutlineView()->deselectAll();
    QTest::mouseClick(view->openButton(), Qt::LeftButton);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(opened.isEmpty());
    // A refused Open is not a cancel: the window stays up and the flag stays clear.
    EXPECT_FALSE(controller->wasCancelled());
}

TEST_F(ShownWelcomeWindow, OpenEndsTheWindowAndAsksForTheSelectedSourcesPuzzleOfTheDay)
{
    select(u"Solo"_s);
    // Read before the click, so that the opener's date is compared with what the calendar showed
    // while the window was up.
    const KTCalendarDate date = view->puzzleDatePicker()->date();
    QTest::mouseClick(view->openButton(), Qt::LeftButton);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_EQ(controller->window()->result(), QDialog::Accepted);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first->displayName(), u"Solo"_s);
    // Compared by day, so a difference in the time of day does not matter.
    EXPECT_TRUE(opened[0].second.isInSameDayAs(date));
    EXPECT_FALSE(controller->wasCancelled());
}

TEST_F(ShownWelcomeWindow, CancelAndEscapeEndTheWindowCancelled)
{
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(controller->wasCancelled());
    EXPECT_TRUE(opened.isEmpty());

    // The flag is still set from the Cancel button. Left so, the last check would pass even if
    // Escape did not cancel. The same controller and window are then shown a second time.
    controller->setWasCancelled(false);
    controller->showCentred();
    QApplication::setActiveWindow(controller->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    QTest::keyClick(controller->window(), Qt::Key_Escape);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(controller->wasCancelled());
}

TEST_F(ShownWelcomeWindow, TheWindowIsFramelessAndCarriesTheMainMenuBehindItsButton)
{
    EXPECT_TRUE(controller->window()->windowFlags().testFlag(Qt::FramelessWindowHint));
    ASSERT_NE(view->menuButton(), nullptr);
    EXPECT_NE(view->menuButton()->menu(), nullptr);
    EXPECT_FALSE(view->morePuzzlesButton()->isVisible()) << "this version has no more-puzzles page";
}

// The no-documents choice.

class ChoiceDelegate : public AppDelegate
{
public:
    // What the delegate would have put up, in order. The overrides below log here in place of
    // running a panel or a modal window, so the tests do not wait for a user.
    QStringList presented;
    bool cancelWelcome = true;

protected:
    void runOpenPanel() override { presented.append(u"open panel"_s); }
    void runWelcomeWindow(WelcomeWindowController &controller) override
    {
        presented.append(u"welcome window"_s);
        // Ends the run as the Cancel button's path would report it, which the delegate then sees
        // as a cancelled window. With cancelWelcome off the run simply returns and does not count
        // as cancelled.
        if (cancelWelcome)
            controller.welcomeViewController()->stopModalAndCancel();
    }
    // A fixed source, so that the list does not depend on a puzzle library.
    QList<std::shared_ptr<PuzzleSourceUI>> userEnabledPuzzleSources() override { return {source(u"Imported"_s, 0)}; }
};

// The two filesGiven values differ in whether a window is really on show, not in what the delegate
// is told: both report that the launch opened something.
enum class Situation { plainLaunch, filesGivenAndShown, filesGivenButNoneOpened, restoredWindowShown, afterACancelledWelcomeWindow };

struct ChoiceCase
{
    const char *name;
    QString choice;
    Situation situation;
    QStringList expected;
};

class NoDocumentsChoice : public ::testing::TestWithParam<ChoiceCase>
{
protected:
    void SetUp() override { forgetRememberedChoices(); }
    // forgetRememberedChoices() does not cover this key, so it is removed here.
    void TearDown() override { platform::UserDefaults::standard().removeObject(gridscape::kNewPuzzleAutoOpenBehavior); }
};

TEST_P(NoDocumentsChoice, IsPresentedOnceAtLaunchUnlessSomethingIsShownOrAWelcomeWindowWasCancelled)
{
    const ChoiceCase &c = GetParam();
    platform::UserDefaults::standard().setValue(gridscape::kNewPuzzleAutoOpenBehavior, c.choice);
    ChoiceDelegate delegate;
    QWidget shown;
    // A plain widget stands in for a puzzle's window; being visible is all that is needed of it.
    if (c.situation == Situation::filesGivenAndShown || c.situation == Situation::restoredWindowShown) {
        shown.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    }
    if (c.situation == Situation::afterACancelledWelcomeWindow) {
        // Runs through the override, which cancels at once. The log is then cleared so that it
        // holds just what comes after the cancellation.
        delegate.showWelcomeWindow();
        ASSERT_TRUE(delegate.userCancelledWelcomeWindow());
        delegate.presented.clear();
    }
    // True for three of the five situations. filesGivenButNoneOpened passes true and still expects
    // a window, so the flag alone must not silence the choice; a visible window does.
    const bool launchOpenedSomething = c.situation != Situation::plainLaunch && c.situation != Situation::afterACancelledWelcomeWindow;
    delegate.presentUIForNoDocumentsRestored(launchOpenedSomething);
    EXPECT_EQ(delegate.presented, c.expected);
    // Never twice.
    delegate.presentUIForNoDocumentsRestored(launchOpenedSomething);
    // FileDialogPlainLaunch shows that this is a rule of its own: no welcome window ran there, so
    // no cancellation can explain why the second call adds nothing.
    EXPECT_EQ(delegate.presented, c.expected);
}

const QString chooser = gridscape::kNewPuzzleAutoOpenPuzzleChooserOption;
const QString fileDialog = gridscape::kNewPuzzleAutoOpenStandardFileOption;
const QString none = gridscape::kNewPuzzleAutoOpenNoneOption;
const QStringList welcome {u"welcome window"_s};
const QStringList panel {u"open panel"_s};

// At launch both None and an unknown value fall back to the welcome window when nothing is on
// show. A cancelled welcome window holds back the open panel as well as a second welcome window.
INSTANTIATE_TEST_SUITE_P(Welcome, NoDocumentsChoice,
    ::testing::Values(ChoiceCase {"ChooserPlainLaunch", chooser, Situation::plainLaunch, welcome},
        ChoiceCase {"FileDialogPlainLaunch", fileDialog, Situation::plainLaunch, panel},
        // A launch never ends with no window.
        ChoiceCase {"NonePlainLaunch", none, Situation::plainLaunch, welcome},
        ChoiceCase {"UnknownValuePlainLaunch", u"Sometimes"_s, Situation::plainLaunch, welcome},
        ChoiceCase {"ChooserFilesGiven", chooser, Situation::filesGivenAndShown, {}},
        ChoiceCase {"FileDialogFilesGiven", fileDialog, Situation::filesGivenAndShown, {}},
        ChoiceCase {"NoneFilesGiven", none, Situation::filesGivenAndShown, {}},
        ChoiceCase {"ChooserFilesGivenNoneOpened", chooser, Situation::filesGivenButNoneOpened, welcome},
        ChoiceCase {"FileDialogFilesGivenNoneOpened", fileDialog, Situation::filesGivenButNoneOpened, panel},
        ChoiceCase {"NoneFilesGivenNoneOpened", none, Situation::filesGivenButNoneOpened, welcome},
        ChoiceCase {"ChooserRestored", chooser, Situation::restoredWindowShown, {}}, ChoiceCase {"NoneRestored", none, Situation::restoredWindowShown, {}},
        ChoiceCase {"ChooserAfterCancel", chooser, Situation::afterACancelledWelcomeWindow, {}},
        ChoiceCase {"FileDialogAfterCancel", fileDialog, Situation::afterACancelledWelcomeWindow, {}}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return std::string(info.param.name); });

TEST(WelcomeChoice, AfterLaunchTheNoneChoiceShowsNothingAndAnOpenedPuzzleDoesNotCountAsCancelled)
{
    // This test has no fixture, so it clears the slate itself.
    forgetRememberedChoices();
    ChoiceDelegate delegate;
    platform::UserDefaults::standard().setValue(gridscape::kNewPuzzleAutoOpenBehavior, none);
    // Not the launch path: here None is taken at its word, whereas
    // presentUIForNoDocumentsRestored() turns it into the welcome window.
    delegate.presentUIForUntitledDocument();
    EXPECT_TRUE(delegate.presented.isEmpty()) << "a solved puzzle's window asks for nothing with None";
    platform::UserDefaults::standard().setValue(gridscape::kNewPuzzleAutoOpenBehavior, chooser);
    // Lets the run return without cancelling, as it would after a puzzle was opened.
    delegate.cancelWelcome = false;
    delegate.presentUIForUntitledDocument();
    EXPECT_EQ(delegate.presented, welcome);
    EXPECT_FALSE(delegate.userCancelledWelcomeWindow());
    ASSERT_NE(delegate.welcomeWindowController(), nullptr);
    EXPECT_FALSE(delegate.welcomeWindowController()->window()->isVisible()) << "closed after its run";
    platform::UserDefaults::standard().removeObject(gridscape::kNewPuzzleAutoOpenBehavior);
}

} // namespace
