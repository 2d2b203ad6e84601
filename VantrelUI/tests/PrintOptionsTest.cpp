// The print options view: its defaults, the stored-options dictionary both ways, the rules between its
// checkboxes (driven with clicks), and the signals that refresh a preview.

#include <VantrelUI/Printing/MacPageSetupView.h>
#include <VantrelUI/Printing/PageLayoutOwner.h>
#include <VantrelUI/Printing/PageSetupViewController.h>
#include <VantrelUI/Printing/PrintOptionSlider.h>

#include <KTFoundation/Errors/KTException.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

using V = MacPageSetupView;

// Tests compare this map as a whole with what the view reports, so an option added, dropped or
// given another default in the view has to be changed here as well.
QVariantMap defaults()
{
    return {{V::ShowCluesKey, true}, {V::ShowGridKey, true}, {V::ShowUserLettersKey, true}, {V::ShowSolutionLettersKey, false},
        {V::ForceFitToSinglePageKey, false}, {V::UseSeparatePagesKey, false}, {V::GridLayoutPositionKey, qint64(4)}, {V::PrinterInkGreyValueKey, 0.0},
        {V::PrinterInkGreyValueCluesKey, 0.0}, {V::ClueSizePriorityKey, 0.0}, {V::GridSizePriorityKey, 0.65}};
}

// The owner loads the view and the test window borrows it as a child. TearDown hands it back
// before the members are destroyed, because a QWidget deletes the children it still has.
class PrintOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner.loadPageSetupLayout();
        view = owner.pageSetupView();
        ASSERT_NE(view, nullptr);
        view->setParent(&window);
        // Changing a widget's parent hides it, so it has to be shown again explicitly.
        view->show();
        // At its preferred size the view has room for its controls, so that the simulated clicks
        // land on them.
        window.resize(view->sizeHint());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { owner.reclaimPageSetupView(); }
    static void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        // Check boxes and radio buttons react to a hit on their indicator or label, not on the
        // empty space beside it. A point 8 pixels from the left edge at half height hits the
        // indicator even when the layout stretches the button, where the centre might miss.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    QWidget window;
    PageLayoutOwner owner;
    MacPageSetupView *view = nullptr;
};

TEST_F(PrintOptionsTest, ANewViewHasTheDefaultOptionsInItsControls)
{
    EXPECT_EQ(view->configurationDictionary(), defaults());
    EXPECT_TRUE(view->printGridCheckbox->isChecked());
    EXPECT_TRUE(view->printGridLettersCheckbox->isChecked());
    EXPECT_FALSE(view->printGridSolutionCheckbox->isChecked());
    EXPECT_EQ(view->gridLayoutRadioButtons->checkedId(), 4);
    // In this group button 1 means that the sizes are adjustable and button 0 means fitting on a
    // single page, so 1 goes with the stored false of ForceFitToSinglePageKey.
    EXPECT_EQ(view->layoutPriorityMatrix->checkedId(), 1);
    EXPECT_TRUE(view->gridSizePrioritySlider->isEnabled());
    // The sliders' ranges hold the defaults.
    EXPECT_EQ(view->gridSizePrioritySlider->value(), 65);
    // Slider positions are whole numbers while the options are fractions: the grid size default
    // 0.65 appears as 65, the clue size default 0.0 as 0.
    EXPECT_EQ(view->clueSizePrioritySlider->value(), 0);
}

// One stored dictionary together with the grid state expected after it is applied. The name
// becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct StoredOptionsCase
{
    const char *name;
    QVariantMap stored;
    bool printsGrid;
    int position;
};

class StoredOptionsTest : public PrintOptionsTest, public ::testing::WithParamInterface<StoredOptionsCase>
{
};

TEST_P(StoredOptionsTest, TheGridPositionAndShowGridDecideTogether)
{
    const StoredOptionsCase &c = GetParam();
    // Start from grid printing off at position 3, so both "switched on" and "left alone" show.
    view->setPrintsPuzzleGrid(false);
    view->setGridLayoutPosition(3);
    // The dictionary may hold just some of the keys. Options it does not name keep their present
    // value, which is why the starting state set above matters for the result.
    view->setConfigurationDictionary(c.stored);
    EXPECT_EQ(view->printsPuzzleGrid(), c.printsGrid);
    EXPECT_EQ(view->gridLayoutPosition(), c.position);
    EXPECT_EQ(view->printGridCheckbox->isChecked(), c.printsGrid);
    // The property and the control are checked separately, since a value could be stored without
    // its radio button following.
    EXPECT_EQ(view->gridLayoutRadioButtons->checkedId(), c.position);
}

// Position 0 means no grid and puts the position back to 4, not to the 3 the test starts from. A
// valid position such as 2 switches the grid on, but a ShowGridKey in the same dictionary
// overrides that either way. Thus 0 with true prints the grid at 4, and 2 with false keeps 2
// without printing. The values 9, 2.5 and the text "2" are neither clamped, rounded nor converted:
// the grid stays off at position 3.
INSTANTIATE_TEST_SUITE_P(Cases, StoredOptionsTest,
    ::testing::Values(StoredOptionsCase {"PositionZeroMeansNoGrid", {{V::GridLayoutPositionKey, 0}}, false, 4},
        StoredOptionsCase {"PositionTwoAloneTurnsTheGridOn", {{V::GridLayoutPositionKey, 2}}, true, 2},
        StoredOptionsCase {"PositionTwoWithShowGridOffKeepsItOff", {{V::GridLayoutPositionKey, 2}, {V::ShowGridKey, false}}, false, 2},
        StoredOptionsCase {"ShowGridHasTheLastWordOverPositionZero", {{V::GridLayoutPositionKey, 0}, {V::ShowGridKey, true}}, true, 4},
        StoredOptionsCase {"PositionNineChangesNothing", {{V::GridLayoutPositionKey, 9}}, false, 3},
        StoredOptionsCase {"AFractionalPositionChangesNothing", {{V::GridLayoutPositionKey, 2.5}}, false, 3},
        StoredOptionsCase {"APositionAsTextChangesNothing", {{V::GridLayoutPositionKey, u"2"_s}}, false, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PrintOptionsTest, AFullDictionaryReadsBackEqual)
{
    // Apart from ShowGridKey, each value differs from its default, so an option that was ignored
    // would show up. The ink value 0.123456789 has to come back with its full precision, which a
    // value read back from a whole-number slider position would lose.
    const QVariantMap stored {{V::ShowCluesKey, false}, {V::ShowGridKey, true}, {V::ShowUserLettersKey, false}, {V::ShowSolutionLettersKey, true},
        {V::ForceFitToSinglePageKey, true}, {V::UseSeparatePagesKey, true}, {V::GridLayoutPositionKey, qint64(5)}, {V::PrinterInkGreyValueKey, 0.375},
        {V::PrinterInkGreyValueCluesKey, 0.123456789}, {V::ClueSizePriorityKey, -0.4}, {V::GridSizePriorityKey, 0.8125}};
    view->setConfigurationDictionary(stored);
    EXPECT_EQ(view->configurationDictionary(), stored);
    // The controls show it too.
    EXPECT_FALSE(view->printCluesCheckbox->isChecked());
    EXPECT_TRUE(view->printGridSolutionCheckbox->isChecked());
    // Button 0 and the disabled slider both follow from the stored true of
    // ForceFitToSinglePageKey, just as they would after a click.
    EXPECT_EQ(view->layoutPriorityMatrix->checkedId(), 0);
    EXPECT_FALSE(view->gridSizePrioritySlider->isEnabled());
}

TEST_F(PrintOptionsTest, UnknownKeysAndWronglyTypedValuesAreSkipped)
{
    // One unknown key and four wrong types: text for a flag, a flag for a number, a whole number
    // for a flag and text for a number. QVariant could convert several of these, for example 1 to
    // true or "0.3" to 0.3, so the view has to check the type before it takes a value. A skipped
    // entry leaves the option as it was.
    view->setConfigurationDictionary({{u"ShowAnswers"_s, true}, {V::ShowCluesKey, u"no"_s}, {V::PrinterInkGreyValueKey, true}, {V::ForceFitToSinglePageKey, 1},
        {V::GridSizePriorityKey, u"0.3"_s}});
    EXPECT_EQ(view->configurationDictionary(), defaults());
}

TEST_F(PrintOptionsTest, LettersAndSolutionTurnEachOtherOff)
{
    // By default the letters are on and the solution is off, so this click has to change both
    // options. The second click takes the same path in the other direction.
    click(view->printGridSolutionCheckbox);
    EXPECT_TRUE(view->hasSolution());
    EXPECT_FALSE(view->hasLetters());
    click(view->printGridLettersCheckbox);
    EXPECT_TRUE(view->hasLetters());
    EXPECT_FALSE(view->hasSolution());
    // Stored options are applied as they are.
    view->setConfigurationDictionary({{V::ShowUserLettersKey, true}, {V::ShowSolutionLettersKey, true}});
    EXPECT_TRUE(view->hasLetters());
    EXPECT_TRUE(view->hasSolution());
}

TEST_F(PrintOptionsTest, UncheckingTheGridDisablesItsPositionAndLetters)
{
    // The grid is on at the start, so the first click switches it off and the second one on again.
    // The dependent controls must follow both ways.
    click(view->printGridCheckbox);
    EXPECT_FALSE(view->printsPuzzleGrid());
    for (QAbstractButton *button : view->gridLayoutRadioButtons->buttons())
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_FALSE(view->printGridLettersCheckbox->isEnabled());
    EXPECT_FALSE(view->printGridSolutionCheckbox->isEnabled());
    click(view->printGridCheckbox);
    EXPECT_TRUE(view->printsPuzzleGrid());
    EXPECT_TRUE(view->printGridLettersCheckbox->isEnabled());
    EXPECT_TRUE(view->printGridSolutionCheckbox->isEnabled());
}

TEST_F(PrintOptionsTest, FittingOnOnePageDisablesBothSizeSliders)
{
    click(view->layoutPriorityMatrix->button(0));
    EXPECT_TRUE(view->forceFitToSinglePage());
    EXPECT_FALSE(view->gridSizePrioritySlider->isEnabled());
    EXPECT_FALSE(view->clueSizePrioritySlider->isEnabled());
    // The ink slider is no size control, so it has to stay usable while the two size sliders are
    // off.
    EXPECT_TRUE(view->inkSaverSlider->isEnabled());
    click(view->layoutPriorityMatrix->button(1));
    EXPECT_FALSE(view->forceFitToSinglePage());
    EXPECT_TRUE(view->gridSizePrioritySlider->isEnabled());
}

TEST_F(PrintOptionsTest, AScrambledPuzzleHasNoSolutionOptionWhateverTheGridDoes)
{
    // Clicks on the grid and letters boxes may each work out anew which controls are enabled. The
    // scrambled state has to win every time, or one of these clicks would bring the solution
    // option back.
    view->setIsScrambled(true);
    EXPECT_FALSE(view->printGridSolutionCheckbox->isEnabled());
    click(view->printGridCheckbox);
    click(view->printGridCheckbox);
    EXPECT_FALSE(view->printGridSolutionCheckbox->isEnabled());
    click(view->printGridLettersCheckbox); // letters off
    EXPECT_FALSE(view->printGridSolutionCheckbox->isEnabled());
    view->setIsScrambled(false);
    // The two grid clicks cancelled each other out, so grid printing is on and nothing but the
    // scrambled state was holding this box back.
    EXPECT_TRUE(view->printGridSolutionCheckbox->isEnabled());
}

TEST_F(PrintOptionsTest, EveryClickTellsItsOptionAndThePreview)
{
    PageSetupViewController controller;
    // Handing over the view connects its change signals to the controller's single preview signal.
    // The spies on the view check that the specific signals come as well.
    controller.setPageSetupView(view);
    QSignalSpy preview(&controller, &PageSetupViewController::previewAffectingValueChanged);
    QSignalSpy solution(view, &CrosswordPageSetupView::hasSolutionDidChange);
    QSignalSpy position(view, &MacPageSetupView::gridLayoutPositionDidChange);

    // The solution checkbox by itself refreshes the preview, like every other option.
    click(view->printGridSolutionCheckbox);
    ASSERT_EQ(solution.size(), 1);
    EXPECT_TRUE(solution.at(0).at(0).toBool());
    // At least one, not exactly one: switching the solution on also switches the letters off, and
    // that second change may refresh the preview too.
    EXPECT_GE(preview.size(), 1);

    preview.clear();
    click(view->gridLayoutRadioButtons->button(2));
    EXPECT_EQ(view->gridLayoutPosition(), 2);
    ASSERT_EQ(position.size(), 1);
    EXPECT_EQ(preview.size(), 1);

    preview.clear();
    view->inkSaverSlider->setFocus();
    QTest::keyClick(view->inkSaverSlider, Qt::Key_Right);
    // One arrow key moves the slider a single step, from the default 0.0 to 0.05.
    EXPECT_DOUBLE_EQ(view->inkValue(), 0.05);
    EXPECT_EQ(preview.size(), 1);

    // The list needs one common pointer type. The two check boxes are held in guarded pointers of
    // a derived class, so they are cast, while the group already returns the base type.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(view->printCluesCheckbox.data()),
             static_cast<QAbstractButton *>(view->printGridCheckbox.data()), view->layoutPriorityMatrix->button(0)}) {
        preview.clear();
        click(button);
        EXPECT_EQ(preview.size(), 1) << button->objectName().toStdString();
    }
    // Eleven is also the number of entries in defaults(), so a new option calls for a change in
    // both places.
    EXPECT_EQ(PageSetupViewController::keyPathsForValuesAffectingPreview().size(), 11);
    EXPECT_TRUE(controller.localizedSummaryItems().isEmpty());
}

TEST_F(PrintOptionsTest, AGridLayoutChangeFromAnythingButThePositionButtonsIsAProgrammingError)
{
    // A button group without buttons has no checked button, and the grid check box in the second
    // call is not a position group at all. Both must be refused before anything is stored, so the
    // position is still 4 afterwards.
    QButtonGroup unchecked;
    EXPECT_THROW(view->takePuzzleGridLayoutChange(&unchecked), KTException);
    EXPECT_THROW(view->takePuzzleGridLayoutChange(view->printGridCheckbox), KTException);
    EXPECT_EQ(view->gridLayoutPosition(), 4);
}

TEST_F(PrintOptionsTest, TheOwnerKeepsTheViewWhenAControllerLetsGo)
{
    // A QPointer turns null when its object is deleted, so it can be tested safely after the
    // controller has gone, where a plain pointer could not.
    QPointer<MacPageSetupView> kept = view;
    owner.reclaimPageSetupView();
    {
        PageSetupViewController controller;
        // The controller is destroyed at the end of this block while it still holds the view,
        // which is the moment under test.
        controller.setPageSetupView(view);
    }
    // A deletion asked for with deleteLater would otherwise wait for the event loop, and the check
    // below would pass before it took effect.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept.isNull());
    EXPECT_EQ(owner.pageSetupView(), kept.data());
}

} // namespace
