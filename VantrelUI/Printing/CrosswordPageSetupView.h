#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QPointer>
#include <QWidget>

class PrintOptionSlider;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;

/**
 * The print options shown beside the print preview and in the page setup: whether to print the grid, the
 * solver's letters or the solution in it, the clue lists, whether everything must fit one page, how grid and
 * clues share the space, and how much ink grid and text use.
 *
 * Options held by a control (clues, letters, solution and the four sliders) exist once the layout has
 * connected that control (see MacPageSetupView); before that they read as off or 0 and setting them does
 * nothing. Every property has a change signal that fires whenever its setter runs (also when a click on its
 * control changes it), which is what refreshes a print preview. Main thread only.
 */
class VANTRELUI_EXPORT CrosswordPageSetupView : public QWidget
{
    Q_OBJECT
public:
    explicit CrosswordPageSetupView(QWidget *parent = nullptr);
    ~CrosswordPageSetupView() override;

    /** @name Options
     * @{ */
    bool hasClues() const;
    void setHasClues(bool on);
    bool hasLetters() const;
    void setHasLetters(bool on);
    bool hasSolution() const;
    void setHasSolution(bool on);
    double inkValue() const;
    void setInkValue(double value);
    double inkValueForText() const;
    void setInkValueForText(double value);
    double clueSizePriority() const;
    void setClueSizePriority(double value);
    double gridSizePriority() const;
    void setGridSizePriority(double value);
    bool printsPuzzleGrid() const { return m_printsPuzzleGrid; }
    /** Also shows the value in the grid checkbox and enables the grid's options only when the grid is printed. */
    void setPrintsPuzzleGrid(bool on);
    bool forceFitToSinglePage() const { return m_forceFitToSinglePage; }
    /** Also selects the matching layout choice and enables the two size sliders only when not forced. */
    void setForceFitToSinglePage(bool on);
    /** Grid and clues on separate pages (no control of its own). */
    bool usesSeparatePages() const { return m_usesSeparatePages; }
    void setUsesSeparatePages(bool on);
    bool scrambled() const { return m_scrambled; }
    /** Only stores the value. */
    void setScrambled(bool scrambled);
    /** Stores the value and enables the solution checkbox only when the solution is readable (and the grid printed). */
    void setIsScrambled(bool scrambled);
    /** @} */

    /** @name Outlets (connected by the layout "CrosswordPageSetup")
     * @{ */
    /** Tag 0: fit on one page; tag 1: not forced. */
    QPointer<QButtonGroup> layoutPriorityMatrix;
    QPointer<QCheckBox> printCluesCheckbox;
    QPointer<QCheckBox> printGridCheckbox;
    /** The grid's position on the page; each button's id is the position value. */
    QPointer<QButtonGroup> gridLayoutRadioButtons;
    QPointer<PrintOptionSlider> inkSaverSlider;
    QPointer<PrintOptionSlider> inkSaverForCluesSlider;
    QPointer<PrintOptionSlider> clueSizePrioritySlider;
    QPointer<PrintOptionSlider> gridSizePrioritySlider;
    QPointer<QCheckBox> printGridLettersCheckbox;
    QPointer<QCheckBox> printGridSolutionCheckbox;
    /** @} */

    /** @name Control actions
     * @{ */
    void puzzleGridVisibilityChanged();
    void clueListsSelected();
    /** Letters on turn the solution off. */
    void userLettersSelected();
    /** The solution on turns the letters off; the change reaches observers of hasSolution like any other option. */
    void solutionSelected();
    void inkValueChanged();
    void inkValueForTextChanged();
    void clueSizePriorityChanged();
    void gridSizePriorityChanged();
    void forceFitToSinglePageValueChanged();
    /** @} */

Q_SIGNALS:
    void hasCluesDidChange(bool on);
    void hasLettersDidChange(bool on);
    void hasSolutionDidChange(bool on);
    void inkValueDidChange(double value);
    void inkValueForTextDidChange(double value);
    void clueSizePriorityDidChange(double value);
    void gridSizePriorityDidChange(double value);
    void printsPuzzleGridDidChange(bool on);
    void forceFitToSinglePageDidChange(bool on);
    void usesSeparatePagesDidChange(bool on);
    void scrambledDidChange(bool scrambled);
    /** Any option that a print preview shows changed (every signal above but scrambledDidChange, and gridLayoutPositionDidChange of MacPageSetupView). */
    void previewAffectingValueChanged();

protected:
    /** Connects the controls' actions and shows the variable-held options in them (the layout calls it last). */
    void awakeFromLayout();
    void updatePuzzleGridOptionsForPrintPuzzleGridState(bool printsGrid);
    static void setStateForCheckbox(QAbstractButton *checkbox, bool on);

private:
    void updateSolutionCheckboxEnabled();

    bool m_forceFitToSinglePage = false;
    bool m_scrambled = false;
    bool m_printsPuzzleGrid = false;
    bool m_usesSeparatePages = false;
};
