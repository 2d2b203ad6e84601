/*
 * Keeps the print options' controls, stored values and change signals in step. Clues, letters,
 * solution and the slider values live in their controls and are read back from them, while the
 * grid, one-page, separate-pages and scrambled flags are members. A click runs an action method,
 * which reads the control and hands the value to the matching setter; the setter updates controls
 * and emits its signal, which the constructor forwards to the preview signal unless it concerns
 * scrambling. The outlets must be filled before awakeFromLayout runs, and it must run once,
 * because it connects the outlets it finds at that moment.
 */
#include <VantrelUI/Printing/CrosswordPageSetupView.h>

#include <VantrelUI/Printing/PrintOptionSlider.h>

#include <QButtonGroup>
#include <QCheckBox>

CrosswordPageSetupView::CrosswordPageSetupView(QWidget *parent)
    : QWidget(parent)
{
    // Signal-to-signal connections drop the argument, so a preview needs to watch one signal. The
    // setters emit even when the value stays the same, and each emission is passed on.
    for (auto signal : {&CrosswordPageSetupView::hasCluesDidChange, &CrosswordPageSetupView::hasLettersDidChange, &CrosswordPageSetupView::hasSolutionDidChange,
             &CrosswordPageSetupView::printsPuzzleGridDidChange, &CrosswordPageSetupView::forceFitToSinglePageDidChange,
             &CrosswordPageSetupView::usesSeparatePagesDidChange})
        connect(this, signal, this, &CrosswordPageSetupView::previewAffectingValueChanged);
    // The signals with a double have another member pointer type than those with a bool, and one
    // braced list can't mix the two, hence the second loop.
    for (auto signal : {&CrosswordPageSetupView::inkValueDidChange, &CrosswordPageSetupView::inkValueForTextDidChange,
             &CrosswordPageSetupView::clueSizePriorityDidChange, &CrosswordPageSetupView::gridSizePriorityDidChange})
        connect(this, signal, this, &CrosswordPageSetupView::previewAffectingValueChanged);
}

CrosswordPageSetupView::~CrosswordPageSetupView() = default;

void CrosswordPageSetupView::setStateForCheckbox(QAbstractButton *checkbox, bool on)
{
    // A missing outlet is skipped, so setters can run before the layout exists. setChecked doesn't
    // emit clicked, the signal the actions listen to, so setting a box from code doesn't run its
    // action.
    if (checkbox)
        checkbox->setChecked(on);
}

bool CrosswordPageSetupView::hasClues() const
{
    // The QPointer is null before the layout fills it and again once the checkbox is destroyed;
    // both cases read as off.
    return printCluesCheckbox && printCluesCheckbox->isChecked();
}

void CrosswordPageSetupView::setHasClues(bool on)
{
    setStateForCheckbox(printCluesCheckbox, on);
    // The signal carries the argument, not a value read back, and is emitted even when there is no
    // checkbox to keep it.
    Q_EMIT hasCluesDidChange(on);
}

bool CrosswordPageSetupView::hasLetters() const
{
    return printGridLettersCheckbox && printGridLettersCheckbox->isChecked();
}

// Leaves the solution alone: letters and solution exclude each other in the click actions, not in
// the setters.
void CrosswordPageSetupView::setHasLetters(bool on)
{
    setStateForCheckbox(printGridLettersCheckbox, on);
    Q_EMIT hasLettersDidChange(on);
}

bool CrosswordPageSetupView::hasSolution() const
{
    return printGridSolutionCheckbox && printGridSolutionCheckbox->isChecked();
}

void CrosswordPageSetupView::setHasSolution(bool on)
{
    setStateForCheckbox(printGridSolutionCheckbox, on);
    Q_EMIT hasSolutionDidChange(on);
}

double CrosswordPageSetupView::inkValue() const
{
    return inkSaverSlider ? inkSaverSlider->doubleValue() : 0;
}

void CrosswordPageSetupView::setInkValue(double value)
{
    if (inkSaverSlider)
        inkSaverSlider->setDoubleValue(value);
    Q_EMIT inkValueDidChange(value);
}

double CrosswordPageSetupView::inkValueForText() const
{
    return inkSaverForCluesSlider ? inkSaverForCluesSlider->doubleValue() : 0;
}

void CrosswordPageSetupView::setInkValueForText(double value)
{
    if (inkSaverForCluesSlider)
        inkSaverForCluesSlider->setDoubleValue(value);
    Q_EMIT inkValueForTextDidChange(value);
}

double CrosswordPageSetupView::clueSizePriority() const
{
    return clueSizePrioritySlider ? clueSizePrioritySlider->doubleValue() : 0;
}

void CrosswordPageSetupView::setClueSizePriority(double value)
{
    if (clueSizePrioritySlider)
        clueSizePrioritySlider->setDoubleValue(value);
    Q_EMIT clueSizePriorityDidChange(value);
}

double CrosswordPageSetupView::gridSizePriority() const
{
    return gridSizePrioritySlider ? gridSizePrioritySlider->doubleValue() : 0;
}

void CrosswordPageSetupView::setGridSizePriority(double value)
{
    if (gridSizePrioritySlider)
        gridSizePrioritySlider->setDoubleValue(value);
    Q_EMIT gridSizePriorityDidChange(value);
}

void CrosswordPageSetupView::setPrintsPuzzleGrid(bool on)
{
    // Stored before the update below, because updateSolutionCheckboxEnabled reads the member and
    // would otherwise work with the previous state.
    m_printsPuzzleGrid = on;
    updatePuzzleGridOptionsForPrintPuzzleGridState(on);
    Q_EMIT printsPuzzleGridDidChange(on);
}

// Emits no signal itself, so awakeFromLayout can use it to show the stored state without
// announcing a change. Disabling a button doesn't uncheck it: with the grid off, hasLetters can
// still be true, and the choice is there again when the grid comes back.
void CrosswordPageSetupView::updatePuzzleGridOptionsForPrintPuzzleGridState(bool printsGrid)
{
    setStateForCheckbox(printGridCheckbox, printsGrid);
    if (gridLayoutRadioButtons) {
        for (QAbstractButton *button : gridLayoutRadioButtons->buttons())
            button->setEnabled(printsGrid);
    }
    if (printGridLettersCheckbox)
        printGridLettersCheckbox->setEnabled(printsGrid);
    updateSolutionCheckboxEnabled();
}

void CrosswordPageSetupView::updateSolutionCheckboxEnabled()
{
    // A scrambled solution is no solution to print, even when the grid is printed.
    if (printGridSolutionCheckbox)
        printGridSolutionCheckbox->setEnabled(m_printsPuzzleGrid && !m_scrambled);
}

void CrosswordPageSetupView::setForceFitToSinglePage(bool on)
{
    m_forceFitToSinglePage = on;
    if (layoutPriorityMatrix) {
        // Id 0 is the one-page choice and id 1 the other. The group is exclusive by default, so
        // checking one unchecks its partner.
        if (QAbstractButton *button = layoutPriorityMatrix->button(on ? 0 : 1))
            button->setChecked(true);
    }
    // The casts give both entries one type for the list; casting a null outlet yields null, which
    // the loop skips.
    for (QSlider *slider : {static_cast<QSlider *>(clueSizePrioritySlider.data()), static_cast<QSlider *>(gridSizePrioritySlider.data())}) {
        if (slider)
            slider->setEnabled(!on);
    }
    Q_EMIT forceFitToSinglePageDidChange(on);
}

void CrosswordPageSetupView::setUsesSeparatePages(bool on)
{
    m_usesSeparatePages = on;
    Q_EMIT usesSeparatePagesDidChange(on);
}

void CrosswordPageSetupView::setScrambled(bool scrambled)
{
    // The solution checkbox picks this up the next time its state is worked out, for example
    // through setPrintsPuzzleGrid.
    m_scrambled = scrambled;
    Q_EMIT scrambledDidChange(scrambled);
}

void CrosswordPageSetupView::setIsScrambled(bool scrambled)
{
    m_scrambled = scrambled;
    updateSolutionCheckboxEnabled();
    Q_EMIT scrambledDidChange(scrambled);
}

void CrosswordPageSetupView::puzzleGridVisibilityChanged()
{
    // The box has already toggled when clicked arrives, so isChecked is the new state. The setter
    // then also updates the options that depend on the grid.
    setPrintsPuzzleGrid(printGridCheckbox && printGridCheckbox->isChecked());
}

void CrosswordPageSetupView::clueListsSelected()
{
    setHasClues(printCluesCheckbox && printCluesCheckbox->isChecked());
}

void CrosswordPageSetupView::userLettersSelected()
{
    // Example: the solution is checked and the user checks the letters. The letters are announced
    // as on, then the solution is cleared and announced as off, so the preview signal fires twice.
    const bool on = printGridLettersCheckbox && printGridLettersCheckbox->isChecked();
    setHasLetters(on);
    if (on && hasSolution())
        setHasSolution(false);
    else if (!on)
        updateSolutionCheckboxEnabled();
}

void CrosswordPageSetupView::solutionSelected()
{
    const bool on = printGridSolutionCheckbox && printGridSolutionCheckbox->isChecked();
    // The click itself is told like every other option's, so the preview shows the solution at once.
    setHasSolution(on);
    // When the first signal goes out both boxes can still be checked, because the letters are
    // cleared here, after it. Unchecking the solution makes the letters available again, provided
    // the grid is printed.
    if (on && hasLetters())
        setHasLetters(false);
    else if (!on && printGridLettersCheckbox)
        printGridLettersCheckbox->setEnabled(m_printsPuzzleGrid);
}

void CrosswordPageSetupView::inkValueChanged()
{
    // The slider already holds the edited value; passing it through the setter is what announces
    // it. The other three slider actions work the same way.
    setInkValue(inkValue());
}

void CrosswordPageSetupView::inkValueForTextChanged()
{
    setInkValueForText(inkValueForText());
}

void CrosswordPageSetupView::clueSizePriorityChanged()
{
    setClueSizePriority(clueSizePriority());
}

void CrosswordPageSetupView::gridSizePriorityChanged()
{
    setGridSizePriority(gridSizePriority());
}

void CrosswordPageSetupView::forceFitToSinglePageValueChanged()
{
    // checkedId is -1 when no button is checked, which counts as not forced, as does a missing
    // group.
    setForceFitToSinglePage(layoutPriorityMatrix && layoutPriorityMatrix->checkedId() == 0);
}

// An outlet that is null here stays unconnected, even if it is filled later. A second call would
// add second connections, and each click would then be handled twice.
void CrosswordPageSetupView::awakeFromLayout()
{
    if (printGridCheckbox)
        connect(printGridCheckbox, &QCheckBox::clicked, this, &CrosswordPageSetupView::puzzleGridVisibilityChanged);
    if (printCluesCheckbox)
        connect(printCluesCheckbox, &QCheckBox::clicked, this, &CrosswordPageSetupView::clueListsSelected);
    if (printGridLettersCheckbox)
        connect(printGridLettersCheckbox, &QCheckBox::clicked, this, &CrosswordPageSetupView::userLettersSelected);
    if (printGridSolutionCheckbox)
        connect(printGridSolutionCheckbox, &QCheckBox::clicked, this, &CrosswordPageSetupView::solutionSelected);
    // Pairs each slider with its action so that one loop can connect them all; an outlet that is
    // null is passed over.
    const std::pair<PrintOptionSlider *, void (CrosswordPageSetupView::*)()> sliders[] = {
        {inkSaverSlider, &CrosswordPageSetupView::inkValueChanged},
        {inkSaverForCluesSlider, &CrosswordPageSetupView::inkValueForTextChanged},
        {clueSizePrioritySlider, &CrosswordPageSetupView::clueSizePriorityChanged},
        {gridSizePrioritySlider, &CrosswordPageSetupView::gridSizePriorityChanged},
    };
    for (const auto &[slider, action] : sliders) {
        if (slider)
            connect(slider, &PrintOptionSlider::valueEdited, this, action);
    }
    if (layoutPriorityMatrix)
        connect(layoutPriorityMatrix, &QButtonGroup::idClicked, this, &CrosswordPageSetupView::forceFitToSinglePageValueChanged);
    // The variable-held options were set before the controls existed: show them now.
    updatePuzzleGridOptionsForPrintPuzzleGridState(m_printsPuzzleGrid);
    // Done by hand instead of through setForceFitToSinglePage, which would emit a change although
    // the value is merely being shown.
    if (layoutPriorityMatrix) {
        if (QAbstractButton *button = layoutPriorityMatrix->button(m_forceFitToSinglePage ? 0 : 1))
            button->setChecked(true);
    }
    for (QSlider *slider : {static_cast<QSlider *>(clueSizePrioritySlider.data()), static_cast<QSlider *>(gridSizePrioritySlider.data())}) {
        if (slider)
            slider->setEnabled(!m_forceFitToSinglePage);
    }
}
