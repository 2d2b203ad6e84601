#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <VantrelUI/Notes/PuzzleNotesController.h>
#include <VantrelUI/Timer/PuzzleTimerDelegate.h>
#include <VantrelUI/Window/PuzzleWindowSizing.h>

#include <Gridscape/Clues/ClueListTableView.h>
#include <Gridscape/Grid/PuzzleViewDelegate.h>
#include <Gridscape/View/PuzzleView.h>

#include <KTUIKit/Text/KTAutosizingTextField.h>
#include <KTUIKit/Views/KTPlacard.h>
#include <KTUIKit/Web/KTWebContentLabel.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Responders/ActionHandlers.h>
#include <Platform/UI/Windows/WindowController.h>
#include <Platform/UI/Windows/WindowDelegate.h>

#include <QPointer>
#include <QRect>
#include <QSplitter>

#include <functional>
#include <memory>

class ClueListDataSource;
class CrosswordPuzzle;
class PuzzleDocument;
class PuzzleTimer;
class PuzzleWord;
class QTimer;
class TimerViewController;

/**
 * The window in which a puzzle document is solved: the grid, the Across and Down clue lists beside it, the
 * current clue above it, the title, author and copyright, and the solving timer.
 *
 * The window is always sized so that the grid shows whole square cells of one integral size (at least 20
 * points): code asks through constrainedWindowSizeForProposedSize(), the window manager is given the cell as
 * size increment and the chrome as base size, and a user's resize is snapped once it settles. The clue tables
 * follow the grid's selection and direction; a click on a clue moves the grid there. The timer starts when the
 * window is first activated, pauses when the window or the application loses the keyboard (not for the
 * window's own sheets and dialogs), records its events into the puzzle's solving history, and stops for good
 * when the puzzle is solved, which starts the completion road (save, then the completion window or its alert,
 * or closing, as the preferences say).
 *
 * Actions the grid implements (check, reveal, …) reach the grid through this controller too, and menu items
 * are validated as the puzzle allows (no checking a scrambled puzzle). Main thread only.
 */
class VANTRELUI_EXPORT PuzzleWindowController : public platform::WindowController,
                                                public platform::ActionHandlers,
                                                public PuzzleViewDelegate,
                                                public PuzzleTimerDelegate,
                                                public ClueListHighlightStateUpdating,
                                                public platform::WindowResizeDelegate
{
    Q_OBJECT
public:
    /** The user's zoom: the cell size in points less the grid's reference cell size. */
    static inline const QString kUserPreferredZoomFactorKey = QStringLiteral("PuzzleZoomFactor");
    /** Restorable-state key of the window's frame before it went full screen. */
    static inline const QString FrameBeforeFullScreenKey = QStringLiteral("com.fenwary.vantrel.frameBeforeFullScreen");
    /** Points per cell one zoom step adds or removes. */
    static constexpr int ZoomStep = 4;

    explicit PuzzleWindowController(QObject *parent = nullptr);
    ~PuzzleWindowController() override;

    QString windowNibName() const override { return QStringLiteral("CrosswordDocument"); }
    /** Registers the "CrosswordDocument" layout (done by the first controller; tests may call it). */
    static void registerLayout();

    PuzzleDocument *puzzleDocument() const;
    /**
     * Shows the document's puzzle when the grid shows another one (the document read its file again, or took
     * the library's copy of an imported puzzle): the grid, the clue lists, the labels and the timer follow it,
     * the selected square and direction stay where the new grid has them, and a running timer goes on in the
     * new puzzle's history. Nothing before the window is loaded (it then takes the document's puzzle itself).
     */
    void adoptDocumentPuzzle();

    /** @name Outlets (made by the "CrosswordDocument" layout)
     * @{ */
    PuzzleView *puzzleView() const { return m_puzzleView; }
    ClueListTableView *acrossCluesTableView() const { return m_acrossCluesTableView; }
    ClueListTableView *downCluesTableView() const { return m_downCluesTableView; }
    ClueListDataSource *acrossTableDataSource() const { return m_acrossTableDataSource.get(); }
    ClueListDataSource *downTableDataSource() const { return m_downTableDataSource.get(); }
    QSplitter *contentAndCluesSplitView() const { return m_contentAndCluesSplitView; }
    QWidget *puzzleContentSubview() const { return m_puzzleContentSubview; }
    QWidget *cluesSubview() const { return m_cluesSubview; }
    QSplitter *acrossDownCluesSplitView() const { return m_acrossDownCluesSplitView; }
    KTPlacard *windowContentBox() const { return m_windowContentBox; }
    KTPlacard *clueListPlacard() const { return m_clueListPlacard; }
    KTAutosizingTextField *puzzleTitleAuthorTextField() const { return m_puzzleTitleAuthorTextField; }
    KTAutosizingTextField *puzzleCopyrightTextField() const { return m_puzzleCopyrightTextField; }
    KTWebContentLabel *currentClueLabel() const { return m_currentClueLabel; }
    QWidget *timerViewContainer() const { return m_timerViewContainer; }
    TimerViewController *timerViewController() const { return m_timerViewController.get(); }
    PuzzleTimer *puzzleTimer() const { return m_puzzleTimer.get(); }
    /** @} */

    /** @name Colours
     * @{ */
    static platform::Color puzzleWindowTextColor();
    static platform::Color puzzleWindowBackgroundColor();
    static platform::Color puzzleWindowBorderColor() { return puzzleWindowBackgroundColor(); }
    /** @} */

    /** @name Chrome
     * @{ */
    /** The display name without its extension. */
    static QString windowTitleForDocumentDisplayName(const QString &displayName);
    /** "title - author", or the author alone without a title. */
    static QString titleAuthorText(const QString &title, const QString &author);
    /** Puts the grid pane and the clue-lists pane in the order the clue-list location preference gives. */
    void reinstallContentAndCluesSubviews();
    void makePuzzleViewFirstResponder();
    /** @} */

    /** @name Sizing
     * @{ */
    /**
     * Resizes the window so the grid shows whole cells of the user's zoom (rounded to the backing), at least as
     * large as a small grid needs and no larger than lets the window fit its screen's available area, without
     * storing a zoom.
     */
    void adaptWindowSizeToIntegralPuzzleSize();
    /**
     * Places a new window: the first in the middle of its screen's available area, each later one a step
     * down and right of the window placed before it, back at the area's corner when it would leave the area.
     */
    void cascadeWindow();
    /**
     * Called once the window is first on screen, when its window manager's frame is known: a window that then
     * does not fit the screen's available area takes fewer points per cell and moves inside it.
     */
    void fitOnScreenOnceFramed();
    /** The window's frame size less the grid view's size. */
    QSizeF sizeOfNonPuzzleGridWindowContent() const;
    /** The grid's columns and rows, 0 counted as 1. */
    QSize currentPuzzleDimensions() const;
    QSizeF constrainedWindowSizeForProposedSize(QSizeF proposed);
    /** Gives the window the constrained size of its current frame. */
    void constrainWindowFrame();
    QSizeF windowWillResize(QWidget *window, const QSizeF &frameSize) override;
    /** The frame a maximise gives: the constrained size of \a defaultFrame, centred, its top edge kept. */
    QRect standardFrameForDefaultFrame(const QRect &defaultFrame);
    /** Whether a zoom to \a frame is allowed (only to a size the window would keep). */
    bool windowShouldZoomToFrame(const QRect &frame);
    /** Zooms in or out by one step (±4 points per cell); false when the window cannot change. */
    bool canZoomBy(int step);
    void zoomBy(int step);
    /** Full screen with the grid centred at its constrained width; the frame before it is kept. */
    void enterFullScreen();
    void exitFullScreen();
    bool isFullScreen() const { return m_fullScreen; }
    QRect frameBeforeFullScreen() const { return m_frameBeforeFullScreen; }
    void setFrameBeforeFullScreen(const QRect &frame) { m_frameBeforeFullScreen = frame; }
    const PuzzleWindowSizer &sizer() const { return m_sizer; }
    /** @} */

    /** @name Current clue and clue lists
     * @{ */
    void updateCurrentClueLabel();
    void updateClueListHighlightState() override;
    void notesPopoverDidChange(QWidget *attachedPopover) override;
    /** Keeps the current clue's words out from under the attached notes popover (the band it covers); none without one. */
    void updateCurrentClueExcludedBand();
    /** The action of both clue tables: moves the grid to the clicked clue. */
    void tableClueSelected(QObject *sender);
    /** @} */

    /** @name Grid delegate
     * @{ */
    void squareSelected(GridPosition square) override;
    bool puzzleViewSkipsToBlankAfterLetterEntry(const PuzzleGridController &grid) override;
    bool puzzleViewSkipsToBlankAfterChangingWords(const PuzzleGridController &grid) override;
    bool puzzleViewSkipsToNextWordAfterFinishingWord(const PuzzleGridController &grid) override;
    /** @} */

    /** @name Timer
     * @{ */
    void showPuzzleTimer();
    void hidePuzzleTimer();
    void togglePuzzleTimer();
    void resetPuzzleTimer();
    /** Starts the timer when it was paused by a deactivation and the puzzle is not solved. */
    void startPuzzleTimerAfterReactivation();
    /** Pauses a running timer that the user had not paused. */
    void pausePuzzleTimerAfterDeactivation();
    bool timerWasPaused() const { return m_timerWasPaused; }
    /**
     * The solver typed into the grid: a timer the user paused starts again (in a window without the keyboard it
     * starts when the window next takes it). A solved puzzle's timer stays as it is.
     */
    void solverTypedIntoPuzzle();
    void puzzleTimerTicked(PuzzleTimer &timer) override;
    void puzzleTimerDidStart(PuzzleTimer &timer) override;
    void puzzleTimerDidStop(PuzzleTimer &timer) override;
    void puzzleTimerDidReset(PuzzleTimer &timer) override;
    /** @} */

    /** @name Key state (the window's activation, the application's)
     * @{ */
    void windowDidBecomeKey();
    /** \a newKeyWindow is the window taking the keyboard, null when the application deactivated. */
    void windowDidResignKey(QWidget *newKeyWindow);
    /** @} */

    /** @name Completion road
     * @{ */
    /** The puzzle of the grid became complete and correct. */
    void puzzleCompletedCorrectly(const std::shared_ptr<CrosswordPuzzle> &puzzle);
    /** Sets the timer and the puzzle to the time the solving history adds up to (never lower unless allowed). */
    void adoptCoalescedElapsedTime(bool allowLowering);
    void showCompletionPanel(const std::shared_ptr<CrosswordPuzzle> &puzzle, bool closingDocumentAfterwards);
    /** "Congratulations!" as a sheet; "Solve Another" opens the next puzzle; then \a then runs. */
    void showCompletionAlert(std::function<void()> then);
    void openNextPuzzleOrWelcome();
    /** @} */

    /** @name Actions
     * Forwarded to the grid when the controller has no handler of its own.
     * @{ */
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateUserInterfaceItem(const platform::UserInterfaceItem &item) override;
    /** @} */

    /** @name Restorable state
     * @{ */
    void encodeRestorableState(QVariantMap &state) const;
    void restoreState(const QVariantMap &state);
    /** @} */

protected:
    void windowDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QWidget *buildLayout(QObject *owner);
    static void layOutNow(QWidget *root);
    void initializeClueListUI();
    void updateLabels();
    void updateHighlightColor(bool windowIsKey);
    void systemColorsChanged();
    PuzzleWindowGeometry geometry() const;
    double gridLineWidth(double cellSize) const;
    /** What the window manager adds around the window: known once shown, else as on another shown window. */
    QSize frameDecorations() const;
    void setWindowFrame(const QRect &frame);
    void applyWindowManagerHints();
    void userResizeSettled();
    std::shared_ptr<CrosswordPuzzle> gridPuzzle() const;
    void selectClueRow(ClueListTableView *table, const std::shared_ptr<const PuzzleWord> &word);

    QPointer<PuzzleView> m_puzzleView;
    QPointer<ClueListTableView> m_acrossCluesTableView;
    QPointer<ClueListTableView> m_downCluesTableView;
    std::unique_ptr<ClueListDataSource> m_acrossTableDataSource;
    std::unique_ptr<ClueListDataSource> m_downTableDataSource;
    QPointer<QSplitter> m_contentAndCluesSplitView;
    QPointer<QWidget> m_puzzleContentSubview;
    QPointer<QWidget> m_cluesSubview;
    QPointer<QSplitter> m_acrossDownCluesSplitView;
    QPointer<KTPlacard> m_windowContentBox;
    QPointer<KTPlacard> m_clueListPlacard;
    QPointer<KTAutosizingTextField> m_puzzleTitleAuthorTextField;
    QPointer<KTAutosizingTextField> m_puzzleCopyrightTextField;
    QPointer<KTWebContentLabel> m_currentClueLabel;
    // The notes popover while it hangs attached over the window (its moves and sizes are watched).
    QPointer<QWidget> m_notesPopover;
    QPointer<QWidget> m_timerViewContainer;
    std::unique_ptr<TimerViewController> m_timerViewController;
    std::unique_ptr<PuzzleTimer> m_puzzleTimer;
    bool m_timerWasPaused = true;
    /** The timer's count when it last started: a stop after it counted on keeps the time. */
    double m_elapsedAtTimerStart = 0;

    PuzzleWindowSizer m_sizer;
    // Whether the window was checked against the screen with its window manager's frame (known once shown).
    bool m_fittedOnceFramed = false;
    bool m_ignoreWindowResizeZoomFactor = false;
    bool m_isZooming = false;
    bool m_fullScreen = false;
    QRect m_frameBeforeFullScreen;
    QTimer *m_resizeSettleTimer = nullptr;
    QSize m_lastCodeSetSize;

    platform::ObserverToken m_clueListLocationObserver;
    platform::ObserverToken m_completionObserver;
    platform::ObserverToken m_contentClearedObserver;
    platform::ObserverToken m_focusDirectionObserver;
    QMetaObject::Connection m_applicationStateConnection;
    QMetaObject::Connection m_screenConnection;
};
