// The settings window: each control writes its user default, the no-documents choice and its migration from
// the two older keys, the skip choices following their checkbox, the tab shown last, the puzzle folder, the
// check-mark colours with their sample grid (read without the library), the appearance, and syncing with no
// cloud service and with one whose account the test controls.

#include "PreferencesTestSupport.h"

#include <Vantrel/App/AppDelegate.h>
#include <Vantrel/App/VantrelMainMenu.h>
#include <Vantrel/Preferences/PreferenceWindowController.h>

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleCellState.h>

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <Gridscape/View/PuzzleView.h>

#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/Application/KTApplicationDelegate.h>
#include <KTUIKit/Application/KTMainMenu.h>
#include <KTUIKit/Controllers/KTColorPicker.h>
#include <KTUIKit/Extensions/KTButtonTitleAlignment.h>

#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Responders/ActionBinding.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vantrel::test;

namespace
{

// The store is shared by the whole process. The fixture removes just the keys listed in
// touchedDefaults(), so a value written under another key stays until a test puts it back.
platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

/** Counts a notification from any sender while it lives. */
class NotificationCounter
{
public:
    // The handler captures this, so a counter has to stay at one address while its token lives.
    // The tests keep it as a local variable and don't move it.
    explicit NotificationCounter(const QString &name)
        : m_token(platform::NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const platform::Notification &notification) {
            ++count;
            sender = notification.sender;
        }))
    {
    }
    int count = 0;
    // The sender of the latest notification, null until one arrives. It is kept for comparing
    // addresses with the controller and is not dereferenced.
    const void *sender = nullptr;

private:
    // Declared last, so count and sender have their initial values before the observer is
    // registered, and the token is destroyed before them.
    platform::ObserverToken m_token;
};

// MARK: Checkboxes

struct CheckboxCase
{
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // characters GoogleTest accepts there.
    const char *name;
    // A pointer to member, because the cases are built before a window exists. The test applies it
    // to the outlets of its own controller.
    QCheckBox *PreferencesOutlets::*checkbox;
    QString key;
};

// Combines the fixture with WithParamInterface and not with TestWithParam, since
// PreferencesFixture already derives from ::testing::Test.
class PreferenceCheckbox : public PreferencesFixture, public ::testing::WithParamInterface<CheckboxCase>
{
};

// Goes through both stored states, so neither the registered default nor the box's starting state
// can decide the result. With false stored, the box shows unchecked and the click must store true;
// with true stored, the reverse.
TEST_P(PreferenceCheckbox, WritesItsKeyAtOnceAndIsShownFromIt)
{
    const CheckboxCase &c = GetParam();
    QCheckBox *box = outlets().*c.checkbox;
    ASSERT_NE(box, nullptr);
    for (const bool stored : {false, true}) {
        // Written straight to the store, behind the window's back, so the refresh on the next line
        // is what has to bring the value into the box.
        defaults().setValue(c.key, stored);
        controller->updateUserInterface();
        EXPECT_EQ(box->isChecked(), stored) << "shown from the stored value";
        box->click();
        EXPECT_TRUE(defaults().existsInPersistentDomain(c.key));
        EXPECT_EQ(defaults().boolForKey(c.key), !stored) << "written by the click";
    }
}

// Each row pairs an outlet with the key it must write. The lambda names the tests after the cases
// in place of their index, which makes a failure easy to place.
INSTANTIATE_TEST_SUITE_P(Preferences, PreferenceCheckbox,
    ::testing::Values(CheckboxCase {"LoadLastSaved", &PreferencesOutlets::loadLastSavedButton, u"LoadLastSaved"_s},
        CheckboxCase {"AutoIncorrect", &PreferencesOutlets::autoIncorrectButton, u"AutoIncorrect"_s},
        CheckboxCase {"AfterGoToNewWord", &PreferencesOutlets::afterGoToNewWordButton, u"AfterGoToNewWord"_s},
        CheckboxCase {"AdvanceWordAfterCompletingWord", &PreferencesOutlets::moveToNewWordAfterFillButton, u"AdvanceWordAfterCompletingWord"_s},
        CheckboxCase {"PauseOnDirection", &PreferencesOutlets::pauseOnDirectionButton, u"PauseOnDirection"_s},
        CheckboxCase {"SkipAfterEntering", &PreferencesOutlets::advanceFocusAfterEntryButton, u"SkipAfterEntering"_s},
        CheckboxCase {"AutoStartTimer", &PreferencesOutlets::autoShowTimerButton, u"AutoStartTimer"_s},
        CheckboxCase {"AutoShowPuzzleNotes", &PreferencesOutlets::autoShowPuzzleNotesButton, u"AutoShowPuzzleNotes"_s},
        CheckboxCase {"ShowPuzzleCompletionMessage", &PreferencesOutlets::showPuzzleCompletionCheckbox, u"ShowPuzzleCompletionMessage"_s},
        CheckboxCase {"CloseWindowAfterSolving", &PreferencesOutlets::closeWindowAfterSolvingCheckbox, u"CloseWindowAfterSolving"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// MARK: Choices among several

struct ChoiceCase
{
    const char *name;
    QButtonGroup *PreferencesOutlets::*matrix;
    // The button's id in its group, not its position in the list of buttons. The same number
    // serves to find the button and to check which one is selected.
    int cell;
    QString key;
    // The value expected in the store, whose kind depends on the key: a number for
    // ClueListLocation and SkipToNext, an option name for PuzzleAutoOpenBehavior, a boolean for
    // SpacebarSwitchesDirection.
    QVariant written;
};

class PreferenceChoice : public PreferencesFixture, public ::testing::WithParamInterface<ChoiceCase>
{
};

// Checks both directions: a click on the cell must store its value, and a refresh must turn the
// stored value back into the same cell.
TEST_P(PreferenceChoice, WritesTheCellsValueAndShowsItAgain)
{
    const ChoiceCase &c = GetParam();
    QButtonGroup *matrix = outlets().*c.matrix;
    ASSERT_NE(matrix, nullptr);
    ASSERT_NE(matrix->button(c.cell), nullptr);
    // Start from another cell, so the click changes something.
    for (QAbstractButton *other : matrix->buttons())
        if (matrix->id(other) != c.cell) {
            // One click elsewhere is enough. Without it a cell that is already selected by default
            // would be clicked with no change, and the check below could not tell whether the
            // click wrote anything.
            other->click();
            break;
        }
    matrix->button(c.cell)->click();
    ASSERT_TRUE(defaults().existsInPersistentDomain(c.key));
    EXPECT_EQ(defaults().objectForKey(c.key), c.written);

    // Moves the selection without a click, to cell 1 when the case is cell 0 and to cell 0
    // otherwise. The store has to keep the case's value, or the refresh could not return to it.
    matrix->button(c.cell == 0 ? 1 : 0)->setChecked(true);
    controller->updateUserInterface();
    EXPECT_EQ(matrix->checkedId(), c.cell) << "the stored value picks the cell again";
}

// The ids run from 0 within each group. Only the choice for no open puzzle has three cells; the
// two for the spacebar map 0 to false and 1 to true.
INSTANTIATE_TEST_SUITE_P(Preferences, PreferenceChoice,
    ::testing::Values(ChoiceCase {"ClueListsBefore", &PreferencesOutlets::clueListLocationMatrix, 0, u"ClueListLocation"_s, qint64(0)},
        ChoiceCase {"ClueListsAfter", &PreferencesOutlets::clueListLocationMatrix, 1, u"ClueListLocation"_s, qint64(1)},
        ChoiceCase {"WelcomeWindow", &PreferencesOutlets::oNewPuzzlesMethodMatrix, 0, u"PuzzleAutoOpenBehavior"_s, u"PuzzleChooser"_s},
        ChoiceCase {"OpenPanel", &PreferencesOutlets::oNewPuzzlesMethodMatrix, 1, u"PuzzleAutoOpenBehavior"_s, u"StandardFileChooser"_s},
        ChoiceCase {"Nothing", &PreferencesOutlets::oNewPuzzlesMethodMatrix, 2, u"PuzzleAutoOpenBehavior"_s, u"None"_s},
        ChoiceCase {"SkipFilledSquares", &PreferencesOutlets::advanceFocusMatrix, 0, u"SkipToNext"_s, qint64(0)},
        ChoiceCase {"NextSquare", &PreferencesOutlets::advanceFocusMatrix, 1, u"SkipToNext"_s, qint64(1)},
        ChoiceCase {"SpaceClears", &PreferencesOutlets::spacebarBehaviorMatrix, 0, u"SpacebarSwitchesDirection"_s, false},
        ChoiceCase {"SpaceSwitches", &PreferencesOutlets::spacebarBehaviorMatrix, 1, u"SpacebarSwitchesDirection"_s, true}),
    [](const auto &info) { return std::string(info.param.name); });

using PreferencesWindow = PreferencesFixture;

// One click must post one notification, with the controller as its sender.
TEST_F(PreferencesWindow, TheClueListChoiceTellsTheOpenWindows)
{
    NotificationCounter moved(gridscape::ClueListLocationChangedNotification);
    outlets().clueListLocationMatrix->button(0)->click();
    EXPECT_EQ(moved.count, 1);
    EXPECT_EQ(moved.sender, controller);
    // Created after the first click, so it counts only what the two checkbox clicks below post.
    NotificationCounter other(gridscape::CellStateIndicationChangedNotification);
    outlets().loadLastSavedButton->click();
    outlets().autoShowTimerButton->click();
    EXPECT_EQ(other.count, 0) << "the other behaviour controls post nothing";
}

// The skip choice depends on the advance checkbox for being enabled, but not for its value.
// Turning advance off must leave SkipToNext at 0, and turning it on again must offer the same
// choice.
TEST_F(PreferencesWindow, TurningAdvanceOffDisablesTheSkipChoicesAndKeepsTheStoredOne)
{
    // Stores a known choice first, so the later checks for 0 compare with something this test
    // wrote and not with a registered default.
    outlets().advanceFocusMatrix->button(0)->click();
    // The steps below rely on the checkbox starting out checked; from an unchecked box the next
    // click would turn advancing on.
    ASSERT_TRUE(outlets().advanceFocusAfterEntryButton->isChecked());
    outlets().advanceFocusAfterEntryButton->click();
    EXPECT_FALSE(defaults().boolForKey(u"SkipAfterEntering"_s));
    for (QAbstractButton *cell : outlets().advanceFocusMatrix->buttons())
        EXPECT_FALSE(cell->isEnabled());
    EXPECT_EQ(defaults().integerForKey(u"SkipToNext"_s), 0);
    // A refresh while the choices are disabled must still select the stored cell, not clear the
    // selection.
    controller->updateUserInterface();
    EXPECT_EQ(outlets().advanceFocusMatrix->checkedId(), 0);
    outlets().advanceFocusAfterEntryButton->click();
    for (QAbstractButton *cell : outlets().advanceFocusMatrix->buttons())
        EXPECT_TRUE(cell->isEnabled());
    EXPECT_EQ(defaults().integerForKey(u"SkipToNext"_s), 0);
}

// The skip choices are indented by a constraint whose constant must equal the distance from the
// checkbox's edge to its title. That distance is measured at run time, so no fixed number is
// expected here.
TEST_F(PreferencesWindow, TheSkipChoicesLineUpWithTheCheckboxTitle)
{
    controller->showWindow();
    // The measurement is taken on a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    const QCheckBox *advance = outlets().advanceFocusAfterEntryButton;
    const auto offset = titleLeadingOffset(advance);
    // The offset is optional, so its presence is asserted before it is dereferenced below.
    ASSERT_TRUE(offset.has_value());
    EXPECT_EQ(outlets().advanceFocusMatrixLeadingConstraint->constant(), *offset);
    controller->window()->close();
}

TEST_F(PreferencesWindow, FitsAScreenOf1080PixelsAtScaleTwoWithItsTitleBarAndAPanel)
{
    // At scale 2 a 1920 × 1080 screen is 540 points tall; a title bar and a desktop panel take some 56 of them.
    controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    // That leaves 540 - 56 = 484 points for the height. The width limit on the next line is the
    // full 1920 / 2 = 960, with nothing taken off.
    EXPECT_LE(controller->window()->height(), 540 - 56);
    EXPECT_LE(controller->window()->width(), 960);
    controller->window()->close();
}

// MARK: What shows when no puzzle is open

struct MigrationCase
{
    const char *name;
    // An invalid variant means the key is not set at all, which is a different case from a stored
    // false. The same holds for the next field.
    QVariant welcome;
    QVariant open;
    QString expected;
};

class AutoOpenMigration : public PreferencesFixture, public ::testing::WithParamInterface<MigrationCase>
{
};

// Sets up one combination of the older keys beside an option already stored, then checks the
// answer, the stored option and the removal of both older keys.
TEST_P(AutoOpenMigration, TheOlderKeysBecomeOneOptionAndGo)
{
    const MigrationCase &c = GetParam();
    // An option is already stored when the older keys are read. The cases that expect
    // PuzzleChooser or None show that the older keys take precedence over it.
    defaults().setValue(u"PuzzleAutoOpenBehavior"_s, u"StandardFileChooser"_s);
    if (c.welcome.isValid())
        defaults().setValue(u"DisplayWelcomeDialog"_s, c.welcome);
    if (c.open.isValid())
        defaults().setValue(u"DisplayOpenDialog"_s, c.open);
    // This call is more than a read: it also stores the option it works out and removes the older
    // keys, which the lines after it check.
    EXPECT_EQ(LegacyPreferenceWindowController::savedNewPuzzlesUserPreference(), c.expected);
    EXPECT_EQ(defaults().stringForKey(u"PuzzleAutoOpenBehavior"_s), c.expected);
    // Once the older keys are gone, later calls answer with the stored option, so the user's next
    // choice is not overridden by them.
    EXPECT_FALSE(defaults().objectForKey(u"DisplayWelcomeDialog"_s).isValid());
    EXPECT_FALSE(defaults().objectForKey(u"DisplayOpenDialog"_s).isValid());
}

// The welcome key decides first: true gives PuzzleChooser whatever the other key says. Otherwise
// the open key gives StandardFileChooser for true and None for false. So welcome false with open
// true ends as StandardFileChooser.
INSTANTIATE_TEST_SUITE_P(Preferences, AutoOpenMigration,
    ::testing::Values(MigrationCase {"BothOn", true, true, u"PuzzleChooser"_s}, MigrationCase {"OnlyOpenOff", {}, false, u"None"_s},
        MigrationCase {"OnlyOpenOn", {}, true, u"StandardFileChooser"_s}, MigrationCase {"WelcomeOffOpenOn", false, true, u"StandardFileChooser"_s},
        MigrationCase {"OnlyWelcomeOn", true, {}, u"PuzzleChooser"_s}, MigrationCase {"BothOff", false, false, u"None"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Covers the state after a migration, in which the stored option is the only source, and the
// mapping between options and the cell numbers 0 to 2.
TEST_F(PreferencesWindow, WithoutOlderKeysTheStoredOptionIsAnsweredAndTagsMapBothWays)
{
    EXPECT_EQ(LegacyPreferenceWindowController::savedNewPuzzlesUserPreference(), u"PuzzleChooser"_s) << "the registered default";
    EXPECT_TRUE(LegacyPreferenceWindowController::shouldShowPuzzleChooserForAutoOpen());
    defaults().setValue(u"PuzzleAutoOpenBehavior"_s, u"StandardFileChooser"_s);
    EXPECT_TRUE(LegacyPreferenceWindowController::shouldShowStandardFileDialogForAutoOpen());
    EXPECT_FALSE(LegacyPreferenceWindowController::shouldShowPuzzleChooserForAutoOpen());
    EXPECT_EQ(LegacyPreferenceWindowController::tagForSavedNewPuzzlesOption(), 1);
    defaults().setValue(u"PuzzleAutoOpenBehavior"_s, u"Something else"_s);
    // An unknown option gets tag 0, the cell of the puzzle chooser, yet the next line expects that
    // the chooser is not shown for it. The tag therefore can't be used to decide what opens.
    EXPECT_EQ(LegacyPreferenceWindowController::tagForSavedNewPuzzlesOption(), 0);
    EXPECT_FALSE(LegacyPreferenceWindowController::shouldShowPuzzleChooserForAutoOpen());
    EXPECT_EQ(LegacyPreferenceWindowController::optionForSavedNewPuzzlesTag(2), u"None"_s);
    // Tags outside 0 to 2, on either side, fall back to PuzzleChooser. A group with no selected
    // button reports -1, so that value can occur.
    EXPECT_EQ(LegacyPreferenceWindowController::optionForSavedNewPuzzlesTag(3), u"PuzzleChooser"_s);
    EXPECT_EQ(LegacyPreferenceWindowController::optionForSavedNewPuzzlesTag(-1), u"PuzzleChooser"_s);
}

// MARK: Tabs, folder, menu

TEST_F(PreferencesWindow, TheTabShownLastIsShownAgainByTheNextWindow)
{
    // Selecting the tab from code must store its identifier just as a change of index does in the
    // next step.
    controller->selectSourcesTab();
    EXPECT_EQ(defaults().stringForKey(u"SelectedPreferencePaneKey"_s), u"Sources"_s);
    outlets().tabView->setCurrentIndex(2);
    EXPECT_EQ(defaults().stringForKey(u"SelectedPreferencePaneKey"_s), u"Appearance"_s);

    // A second controller with a window of its own, which can learn the last tab only from the
    // store. Calling window() is what loads it, so the result is discarded.
    PreferenceWindowController another;
    (void)another.window();
    EXPECT_EQ(another.outlets().tabView->currentWidget()->property("identifier").toString(), u"Appearance"_s);

    // Stored after the other windows have been loaded, so that only the third one reads it.
    defaults().setValue(u"SelectedPreferencePaneKey"_s, u"No such tab"_s);
    PreferenceWindowController third;
    (void)third.window();
    EXPECT_EQ(third.outlets().tabView->currentIndex(), 0) << "an unknown identifier leaves the first tab";
}

// Separates two things: the field and the PuzzleFolder key follow the user's choice, while
// puzzleFolder() goes on answering the default folder.
TEST_F(PreferencesWindow, AChosenFolderIsStoredButTheLibraryStaysInTheDefaultFolder)
{
    const QString chosen = libraryPath() + u"/Elsewhere"_s;
    controller->updateUserSelectedPuzzleFolderPath(chosen);
    EXPECT_EQ(outlets().puzzleFolderField->text(), chosen);
    EXPECT_EQ(defaults().stringForKey(u"PuzzleFolder"_s), chosen);
    EXPECT_EQ(controller->puzzleFolder(), LegacyPreferenceWindowController::defaultPuzzlesFolderPath());
    EXPECT_TRUE(LegacyPreferenceWindowController::defaultPuzzlesFolderPath().endsWith(u"/Vantrel/Puzzles"_s));
    controller->updateUserInterface();
    // The refresh must fill the field from the stored choice, not from puzzleFolder(), which would
    // replace the chosen path with the default one.
    EXPECT_EQ(outlets().puzzleFolderField->text(), chosen);
}

// Follows the settings item from the menu to the window: the item must carry the showPreferences:
// action, and the delegate must perform that action on the shared controller.
TEST_F(PreferencesWindow, TheWindowCarriesTheMainMenuAndTheSettingsItemOpensIt)
{
    buildVantrelMainMenu();
    EXPECT_NE(controller->window()->findChild<KTMainMenuBar *>(), nullptr);
    EXPECT_EQ(controller->window()->windowTitle(), KTApplicationDelegate::KTSettingsWindowName());
    QMenu *application = vantrelTopLevelMenu(u"Vantrel"_s);
    ASSERT_NE(application, nullptr);
    // Found by the start of its title, so anything that follows the word in the menu doesn't
    // matter. If nothing matches it stays null and the assertion after the loop stops the test.
    QAction *settings = nullptr;
    for (QAction *item : application->actions())
        if (item->text().startsWith(u"Settings"_s))
            settings = item;
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(platform::itemAction(settings), u"showPreferences:"_s);

    // The delegate answers the item with the shared window (here the test's, made first).
    ASSERT_EQ(&PreferenceWindowController::sharedInstance(), controller);
    AppDelegate delegate;
    ASSERT_TRUE(delegate.respondsToAction(u"showPreferences:"_s));
    delegate.performAction(u"showPreferences:"_s, settings);
    EXPECT_TRUE(controller->window()->isVisible());
    controller->window()->close();
    // Goes back to the first tab, so that finding Sources selected below can only be the work of
    // showSourcesPrefs:. The window was closed just before for the same reason, to make its
    // visibility prove something.
    outlets().tabView->setCurrentIndex(0);
    // This action has to work without a sender, unlike the call above, which passes the menu item.
    delegate.performAction(u"showSourcesPrefs:"_s, nullptr);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(outlets().tabView->currentWidget()->property("identifier").toString(), u"Sources"_s);
    controller->window()->close();
}

// MARK: Colours

TEST_F(PreferencesWindow, SymbolIndicationShowsTheSymbolColoursAndAPickChangesOnlyThatColour)
{
    // Counts both switches below, one to colour and one to symbol, hence the expected count of 2.
    NotificationCounter indication(gridscape::CellStateIndicationChangedNotification);
    // Colour is chosen first so that the click on the symbol button is a real change. The store
    // holds 1 for colour and 0 for symbol.
    outlets().showByColorRadioButton->click();
    EXPECT_EQ(defaults().integerForKey(u"CellState"_s), 1);
    EXPECT_EQ(outlets().correctedColorLabel->text(), u"Corrected text color:"_s);
    outlets().showBySymbolRadioButton->click();
    EXPECT_EQ(defaults().integerForKey(u"CellState"_s), 0);
    EXPECT_EQ(indication.count, 2);
    EXPECT_EQ(indication.sender, controller);
    EXPECT_EQ(outlets().correctedColorLabel->text(), u"Corrected symbol color:"_s);
    EXPECT_EQ(outlets().incorrectColorLabel->text(), u"Incorrect symbol color:"_s);
    EXPECT_EQ(outlets().revealedColorLabel->text(), u"Revealed symbol color:"_s);

    VantrelPreferences &preferences = VantrelPreferences::sharedInstance();
    // Asserted before the optional is dereferenced on the next line.
    ASSERT_TRUE(VantrelPreferences::defaultIncorrectSymbolColor().has_value()) << "the colour archive is installed";
    EXPECT_EQ(outlets().incorrectColorPicker->color().toQColor(), *VantrelPreferences::defaultIncorrectSymbolColor());
    // Taken before the pick, to compare afterwards. With symbols showing, the pickers edit the
    // symbol colours, and the letter colour kept beside each must not move.
    const std::optional<QColor> letterColor = preferences.incorrectColor();
    const QColor purple(128, 0, 128);
    outlets().incorrectColorPicker->colorWell()->setColor(platform::Color::fromQColor(purple));
    // Setting the well's colour is only half of a pick; handing the well to the picker is the step
    // that carries the colour on to the preferences.
    outlets().incorrectColorPicker->takeColor(outlets().incorrectColorPicker->colorWell());
    EXPECT_EQ(preferences.incorrectSymbolColor(), purple);
    EXPECT_EQ(preferences.incorrectColor(), letterColor) << "the letter colour stays";
    EXPECT_EQ(outlets().incorrectColorPicker->color().toQColor(), purple);
}

// Changes one letter colour and one symbol colour as samples of the two groups, then expects the
// button to return both to their defaults.
TEST_F(PreferencesWindow, ResetReturnsAllSixColoursAndThePickersFollow)
{
    VantrelPreferences &preferences = VantrelPreferences::sharedInstance();
    const QColor teal(0, 128, 128);
    preferences.setCorrectedColor(teal);
    preferences.setRevealedSymbolColor(teal);
    // The colours were set on the preferences directly, so the window needs a refresh to show
    // them. The picker shows the revealed symbol colour here because the window starts out marking
    // with symbols.
    controller->updateUserInterface();
    EXPECT_EQ(outlets().revealedColorPicker->color().toQColor(), teal);
    outlets().resetColorsButton->click();
    EXPECT_EQ(preferences.correctedColor(), VantrelPreferences::defaultCorrectedColor());
    EXPECT_EQ(preferences.revealedSymbolColor(), VantrelPreferences::defaultRevealedSymbolColor());
    // No refresh comes between the click and this check, so the reset itself has to update the
    // pickers.
    EXPECT_EQ(outlets().revealedColorPicker->color().toQColor(), *VantrelPreferences::defaultRevealedSymbolColor()) << "the pickers follow at once";
    ASSERT_TRUE(outlets().revealedColorPicker->defaultColor().has_value());
    EXPECT_EQ(outlets().revealedColorPicker->defaultColor()->toQColor(), *VantrelPreferences::defaultRevealedSymbolColor());
}

TEST_F(PreferencesWindow, TheDarkItemSwitchesTheAppearanceAndIsShownAgain)
{
    QComboBox *scheme = outlets().colorSchemePopUpButton;
    // The item is looked up by the style number in its data, not by its position, so reordering
    // the menu doesn't break the test. Setting the index from code is followed by an explicit call
    // to the action.
    scheme->setCurrentIndex(scheme->findData(2));
    controller->colorSchemePopupSelected();
    EXPECT_EQ(ktDefaultAppearanceStyle(), KTUserInterfaceAppearanceStyle::dark);
    EXPECT_EQ(defaults().integerForKey(u"KTUserInterfaceAppearanceStyle"_s), 2);
    EXPECT_TRUE(ktIsDarkMode());

    PreferenceWindowController reopened;
    (void)reopened.window();
    EXPECT_EQ(reopened.outlets().colorSchemePopUpButton->currentData().toInt(), 2);

    // Choosing 0 must remove the key and not store a zero. It also puts the style, which is shared
    // by the whole process, back to unspecified for the tests that follow.
    scheme->setCurrentIndex(scheme->findData(0));
    controller->colorSchemePopupSelected();
    EXPECT_EQ(ktDefaultAppearanceStyle(), KTUserInterfaceAppearanceStyle::unspecified);
    EXPECT_FALSE(defaults().existsInPersistentDomain(u"KTUserInterfaceAppearanceStyle"_s));
}

// MARK: The sample grid

TEST_F(PreferencesWindow, TheSampleGridShowsTheSamplePuzzleWithEveryMark)
{
    const PuzzleView *view = outlets().oCellStateDemoView;
    ASSERT_NE(view, nullptr);
    const auto puzzle = view->puzzle();
    ASSERT_NE(puzzle, nullptr);
    EXPECT_EQ(puzzle->gridWidth(), 5);
    EXPECT_EQ(puzzle->gridHeight(), 5);
    EXPECT_EQ(puzzle->title(), u"Preview"_s);
    // Positions are column, row.
    EXPECT_EQ(puzzle->cellStatus(GridPosition {2, 0}), PuzzleCellState::markedCorrected);
    EXPECT_EQ(puzzle->cellStatus(GridPosition {2, 2}), PuzzleCellState::markedIncorrect);
    EXPECT_EQ(puzzle->cellStatus(GridPosition {4, 1}), PuzzleCellState::markedRevealed);
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {2, 2}), u"O"_s);
    EXPECT_FALSE(puzzle->localPuzzleURL().has_value()) << "read from the bytes, not from a file or a document";
    const double line = view->puzzleGridLineWidth();
    // Five cells plus the grid line rounded up to a whole pixel: a line of 0.5 would add 1, so
    // that the last line is not cut off.
    EXPECT_EQ(view->width(), int(5 * PuzzleView::referenceCellDimensionSize + std::ceil(line)));
}

/** The database file and the library folder's files, as bytes, to compare before and after. */
QMap<QString, QByteArray> libraryContents(const QString &libraryFolder, const QString &databasePath)
{
    // Maps each path to a SHA-256 digest, so comparing two maps finds files that were added,
    // removed or altered without keeping their contents in memory.
    QMap<QString, QByteArray> contents;
    // SQLite keeps recent changes in the -wal file and its index in -shm, so a write may leave the
    // main file untouched. A file that does not exist gets no entry, and its later appearance
    // counts as a difference.
    for (const QString &path : QStringList {databasePath, databasePath + u"-wal"_s, databasePath + u"-shm"_s}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            contents.insert(path, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    // Directories and hidden entries are included, so even an empty folder created by the window
    // would show up.
    QDirIterator files(libraryFolder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        // A directory can't be opened for reading and gets an empty value, which records only that
        // it exists. If the database lies inside this folder, its entry is simply replaced by the
        // same digest.
        contents.insert(path, file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) : QByteArray());
    }
    return contents;
}

TEST_F(PreferencesWindow, ShowingTheWindowLeavesTheLibraryAndItsDatabaseUnchanged)
{
    // A window of its own, loaded only now, with the library's database open.
    aggregator->puzzleArchive()->activateDatabase();
    // Lets the work queued by opening the database finish before the first snapshot; otherwise its
    // own writes would look like changes made by the window.
    settlePreferences();
    const QString database = aggregator->puzzleArchive()->databaseURL().toLocalFile();
    // Without the file, both snapshots would lack the database and match while proving nothing
    // about it.
    ASSERT_TRUE(QFile::exists(database));
    const auto before = libraryContents(libraryPath(), database);

    PreferenceWindowController fresh;
    fresh.setPuzzleAggregator(aggregator);
    fresh.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.window()));
    ASSERT_NE(fresh.outlets().oCellStateDemoView->puzzle(), nullptr);
    // Brings up the Appearance tab, and the wait after it gives the event loop time for painting
    // and timers.
    fresh.outlets().tabView->setCurrentIndex(2);
    QTest::qWait(50);
    settlePreferences();
    fresh.window()->close();
    // Runs what closing the window may have queued, so that a late write is still caught by the
    // comparison.
    settlePreferences();
    EXPECT_EQ(libraryContents(libraryPath(), database), before);
    EXPECT_TRUE(aggregator->puzzleArchive()->puzzleInfos(aggregator->unsortedPuzzleSource()).isEmpty()) << "the sample was not filed";
}

// Needs neither a window nor user defaults, so it uses no fixture and parses the bundled resource
// directly.
TEST(PreviewPuzzle, TheResourceIsOurFiveByFiveSample)
{
    const auto data = platform::Bundle::mainBundle().resourceData(u"Preview"_s, u"puz"_s);
    ASSERT_TRUE(data.has_value());
    const auto puzzle = CrosswordPuzzle::fromAcrossLiteData(*data);
    ASSERT_NE(puzzle, nullptr);
    EXPECT_EQ(puzzle->acrossClues().size(), 5);
    EXPECT_EQ(puzzle->downClues().size(), 5);
    // A word square without black squares: the same five words read across and down, which gives
    // five clues each way. For example, column 2 of row 1 is the P of TAPER.
    const QStringList rows {u"STARE"_s, u"TAPER"_s, u"APNEA"_s, u"REEDS"_s, u"ERASE"_s};
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(puzzle->puzzleSpecifiedAnswers(GridPosition {column, row}).value(0), QString(rows.at(row).at(column)));
}

// MARK: Syncing

using PreferencesSync = PreferencesFixture;

TEST_F(PreferencesSync, WithoutACloudServiceTheCheckboxIsOffAndDisabledWithTheExplanation)
{
    defaults().setValue(u"CloudKitSyncingEnabled"_s, true);
    controller->updateUserInterface();
    // Checked before the queue runs, while the answer is still outstanding. Settling below is what
    // delivers it and turns the checkbox off.
    EXPECT_TRUE(outlets().syncPuzzlesCheckbox->isEnabled()) << "counted as available until the first answer";
    settlePreferences();
    EXPECT_EQ(controller->cloudAccountAvailability(), VTCloudCoordinator::AccountAvailability::unavailable);
    EXPECT_FALSE(outlets().syncPuzzlesCheckbox->isEnabled());
    EXPECT_FALSE(outlets().syncPuzzlesCheckbox->isChecked());
    // Asks isHidden() because the window is not shown in this test, and isVisible() would be false
    // for its children whatever their own state.
    EXPECT_FALSE(outlets().cloudAccountStatusField->isHidden());
    EXPECT_EQ(outlets().cloudAccountStatusField->text(), u"Syncing is unavailable right now."_s);
    EXPECT_FALSE(outlets().cloudAccountStatusField->text().contains(u"iCloud"_s));
    // The checkbox is cleared only on screen. If the window stored that state, the setting would
    // be lost by the time a service became available, which the next test depends on.
    EXPECT_TRUE(defaults().boolForKey(u"CloudKitSyncingEnabled"_s)) << "the stored setting is not changed by the window";
}

TEST_F(PreferencesSync, SigningInAndComingBackRestoresTheStoredSetting)
{
    auto backend = std::make_shared<FakeCloudBackend>();
    backend->availability = VTCloudCoordinator::AccountAvailability::notSignedIn;
    // TearDown installs a null backend again, so the tests need not undo this themselves.
    VTCloudCoordinator::installBackend(backend);
    defaults().setValue(u"CloudKitSyncingEnabled"_s, true);
    controller->updateUserInterface();
    settlePreferences();
    EXPECT_FALSE(outlets().syncPuzzlesCheckbox->isEnabled());
    EXPECT_FALSE(outlets().syncPuzzlesCheckbox->isChecked());
    EXPECT_FALSE(outlets().cloudAccountStatusField->isHidden());
    EXPECT_EQ(outlets().cloudAccountStatusField->text(), u"To sync, enter your sync server, user name and password below."_s);

    backend->availability = VTCloudCoordinator::AccountAvailability::available;
    // Changing the backend's field tells the window nothing. The notification is what makes it ask
    // again and pick up the new answer.
    platform::NotificationCenter::defaultCenter().post(VTCloudCoordinator::accountChangedNotification);
    settlePreferences();
    EXPECT_TRUE(outlets().syncPuzzlesCheckbox->isEnabled());
    EXPECT_TRUE(outlets().syncPuzzlesCheckbox->isChecked());
    EXPECT_TRUE(outlets().cloudAccountStatusField->isHidden());

    // A click is the user's own choice, so unlike the automatic switching above it must reach the
    // stored setting and be remembered as chosen.
    outlets().syncPuzzlesCheckbox->click();
    EXPECT_FALSE(VTCloudCoordinator::isSyncEnabled());
    EXPECT_TRUE(VTCloudCoordinator::userHasChosenSyncPreference());
    outlets().syncPuzzlesCheckbox->click();
    EXPECT_TRUE(VTCloudCoordinator::isSyncEnabled());

    // An unchanged answer changes nothing, not even the checkbox a refresh would set.
    outlets().syncPuzzlesCheckbox->setChecked(false);
    const int asked = backend->questions;
    controller->refreshCloudAccountAvailability();
    settlePreferences();
    // Proves that the refresh did ask the backend once more, so the checkbox left alone on the
    // next line comes from comparing answers and not from a refresh that did nothing.
    EXPECT_EQ(backend->questions, asked + 1);
    EXPECT_FALSE(outlets().syncPuzzlesCheckbox->isChecked());
}

// Holds the backend's answers back to control their order: first the controller goes before its
// answer comes, then the fixture's controller stays and receives one.
TEST_F(PreferencesSync, AnAnswerArrivingAfterTheWindowWentIsDropped)
{
    auto backend = std::make_shared<FakeCloudBackend>();
    backend->holdAnswers = true;
    // Differs from the state a new controller assumes, so it is an answer that would have to
    // change the controls if its controller were still there.
    backend->availability = VTCloudCoordinator::AccountAvailability::unavailable;
    VTCloudCoordinator::installBackend(backend);
    // Allocated on the heap so that it can be deleted while its question is still held.
    auto *doomed = new PreferenceWindowController();
    (void)doomed->window();
    EXPECT_EQ(doomed->cloudAccountAvailability(), VTCloudCoordinator::AccountAvailability::available);
    delete doomed;
    backend->release();
    // Future continuations may be queued as events, so they have to run here for a use of the
    // deleted controller to show itself.
    settlePreferences();
    SUCCEED() << "nothing touched the deleted controller";

    // While the controller lives, a held answer applies when it comes.
    EXPECT_FALSE(outlets().syncPuzzlesCheckbox->isEnabled()) << "no cloud service answered before the backend came";
    // release() reads this field when it answers, not when the question is asked, so it must be
    // set before the release below.
    backend->availability = VTCloudCoordinator::AccountAvailability::available;
    controller->refreshCloudAccountAvailability();
    settlePreferences();
    // Settling runs the queues but can't finish a held promise, so the earlier unavailable state
    // must still stand.
    EXPECT_FALSE(outlets().syncPuzzlesCheckbox->isEnabled()) << "not before the answer";
    backend->release();
    settlePreferences();
    EXPECT_TRUE(outlets().syncPuzzlesCheckbox->isEnabled());
    EXPECT_TRUE(outlets().cloudAccountStatusField->isHidden());
}

} // namespace
