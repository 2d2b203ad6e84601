#pragma once

#include <VantrelUI/Printing/CrosswordPageSetupView.h>

#include <QRect>
#include <QString>
#include <QVariantMap>

/**
 * The print options view the document uses: the options of CrosswordPageSetupView plus the grid's position on
 * the page, and all of them read and written as one dictionary (the form stored in the user defaults under
 * "DefaultVantrelPrintingOptionsV2").
 *
 * Made by the layout "CrosswordPageSetup" (see PageLayoutOwner), which builds the controls with the defaults:
 * clues, grid and the solver's letters printed, no solution, grid at position 4 (bottom right), ink 0 for grid
 * and text, grid size 0.65, clue size 0, not forced onto one page, no separate pages. Main thread only.
 */
class VANTRELUI_EXPORT MacPageSetupView : public CrosswordPageSetupView
{
    Q_OBJECT
public:
    /** @name Keys of the options dictionary
     * @{ */
    static inline const QString ShowCluesKey = QStringLiteral("ShowClues");
    static inline const QString ShowGridKey = QStringLiteral("ShowGrid");
    static inline const QString ShowUserLettersKey = QStringLiteral("ShowUserLetters");
    static inline const QString ShowSolutionLettersKey = QStringLiteral("ShowSolutionLetters");
    static inline const QString ForceFitToSinglePageKey = QStringLiteral("ForceFitToSinglePage");
    static inline const QString UseSeparatePagesKey = QStringLiteral("UseSeparatePages");
    static inline const QString GridLayoutPositionKey = QStringLiteral("GridLayoutPosition");
    static inline const QString PrinterInkGreyValueKey = QStringLiteral("PrinterInkGreyValue");
    static inline const QString PrinterInkGreyValueCluesKey = QStringLiteral("PrinterInkGreyValueClues");
    static inline const QString ClueSizePriorityKey = QStringLiteral("ClueSizePriority");
    static inline const QString GridSizePriorityKey = QStringLiteral("GridSizePriority");
    /** @} */

    /** The layout's name. */
    static inline const QString LayoutName = QStringLiteral("CrosswordPageSetup");

    /** A view with the default options; its controls come from the layout. */
    explicit MacPageSetupView(const QRect &frame, QWidget *parent = nullptr);
    ~MacPageSetupView() override;

    /** The grid's position on the page (GridPagePosition's raw value, 0 to 5). */
    int gridLayoutPosition() const { return m_gridLayoutPosition; }
    /** Stores the value and selects the position button with that id. */
    void setGridLayoutPosition(int position);
    /**
     * The position buttons' action: \a sender must be the position button group with a position 0 to 5
     * selected. \throws KTException (a programming error) otherwise.
     */
    void takePuzzleGridLayoutChange(QObject *sender);

    /** All eleven options: Booleans as bool, the sliders' values as double, the position as an integer. */
    QVariantMap configurationDictionary() const;
    /**
     * Applies stored options. A "GridLayoutPosition" of 1 to 5 becomes the position (and prints the grid when
     * the dictionary says nothing of "ShowGrid"); 0 turns grid printing off and puts the position back to 4;
     * any other value is ignored. Then each other known key with a value of its type is applied, so "ShowGrid"
     * has the last word. Unknown keys and values of another type are skipped.
     */
    void setConfigurationDictionary(const QVariantMap &dictionary);

    /** Builds the view and its controls for \a owner (a PageLayoutOwner, or none). */
    static QWidget *buildLayout(QObject *owner);
    /** Registers the layout "CrosswordPageSetup" (once). */
    static void registerLayout();

Q_SIGNALS:
    void gridLayoutPositionDidChange(int position);

private:
    int m_gridLayoutPosition = 4;
};
