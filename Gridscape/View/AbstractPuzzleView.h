#pragma once

#include <Gridscape/Grid/PuzzleGridController.h>
#include <Gridscape/Grid/PuzzleGridHost.h>
#include <Gridscape/Grid/PuzzleViewEditingMode.h>
#include <Gridscape/gridscape_export.h>

#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/Model/PuzzleFocusDirection.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Accessibility/AccessibilityContainer.h>
#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Responders/ActionHandlers.h>

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class CrosswordPuzzle;
class KTImage;
class QAccessibleEvent;
class PuzzleAlertPresenter;
class PuzzleViewDelegate;
class PuzzleWord;
class PuzzleWordUIElement;
class PuzzleCellUIElement;
class SpecialAnswerInput;

namespace platform
{
class Timer;
}

/**
 * The crossword grid as a widget: it shows a puzzle through the grid's one renderer and hosts the grid's rules
 * (PuzzleGridController), turning what they ask for into repaints, the beep, alerts, the floating multi-letter
 * field and accessibility notifications. Keys are translated once into platform key events and handed to the
 * rules. The members other parts of the application call (selection, typing direction, geometry) forward to
 * the controller, so each rule has one implementation.
 *
 * It also keeps what only drawing needs: the colours and drawing switches, the overlay pictures of the puzzle
 * and their animation, and the accessibility tree of words and squares.
 *
 * Commands reach it by name through the responder chain ("checkCurrentLetter:", "clear:", …). Main thread only.
 */
class GRIDSCAPE_EXPORT AbstractPuzzleView : public QWidget, public PuzzleGridHost, public platform::ActionHandlers, public platform::AccessibilityContainer
{
public:
    explicit AbstractPuzzleView(QWidget *parent = nullptr);
    ~AbstractPuzzleView() override;

    PuzzleGridController &controller() { return *m_controller; }
    const PuzzleGridController &controller() const { return *m_controller; }

    /** @name State
     * @{ */
    const std::shared_ptr<CrosswordPuzzle> &puzzle() const;
    /** Shows \a puzzle (null only drops it): refits the font, selects the first clue's first square, redraws. */
    virtual void setPuzzle(std::shared_ptr<CrosswordPuzzle> puzzle);
    PuzzleViewDelegate *puzzleDelegate() const;
    void setPuzzleDelegate(PuzzleViewDelegate *delegate);
    PuzzleViewEditingMode editingMode() const;
    virtual void setEditingMode(PuzzleViewEditingMode mode);
    /** Viewing mode without the word highlight. */
    void configureForViewingMode();
    bool userIsRetyping() const;
    void setUserIsRetyping(bool retyping);
    /** True once construction is over; resizes refit the font only from then on. */
    bool finishedInitialization() const { return m_finishedInitialization; }
    /** @} */

    /** @name Selection and typing direction (forwards to the controller)
     * @{ */
    GridPosition selectedSquare() const;
    void setSelectedSquare(GridPosition square);
    std::shared_ptr<const PuzzleWord> activeWord() const;
    PuzzleFocusDirection puzzleFocusDirection() const;
    void setPuzzleFocusDirection(PuzzleFocusDirection direction);
    void togglePuzzleFocusDirection();
    void changeFocusToWord(const std::shared_ptr<const PuzzleWord> &word, GridPosition square);
    void changeFocusToNextWord();
    void changeFocusToPreviousWord();
    bool userDrivenMoveToSquareIfPossible(GridPosition square);
    void userDrivenSetAnswerString(const QString &text, GridPosition square, bool selectCell);
    /** @} */

    /** @name Geometry (forwards to the controller)
     * @{ */
    QSizeF cellSize() const;
    double puzzleGridLineWidth() const;
    QRectF displayRect(GridPosition square) const;
    QRectF displayRect(const PuzzleWord &word) const;
    QRectF displayRect(const QList<GridPosition> &squares) const;
    QRectF insetDisplayRect(GridPosition square) const;
    QList<GridPosition> gridPositions() const;
    /** @} */

    /** @name Letter font
     * @{ */
    /** The face of the letters and numbers (their sizes follow the squares): the application font unless set. */
    QFont fontFace() const;
    /** Null puts back the application font. */
    void setFontFace(std::optional<QFont> face);
    /** The letter font: the font face at the fitted size, sized in device-independent pixels. */
    QFont letterFont() const;
    double letterFontPointSize() const;
    void setLetterFontPointSize(double pointSize);
    /** Fits the letter font to the current square width. */
    void adjustFontSizeForCurrentCellSize();
    /** The clue-number font: bold, half the letter font's size. */
    QFont clueNumberFont() const;
    /**
     * \a font at \a pointSize points of the grid, where one point is one device-independent pixel of
     * \a device (so letters keep their proportion to the squares whatever the desktop's DPI setting).
     */
    static QFont fontSizedForDevice(QFont font, double pointSize, const QPaintDevice *device);
    /** @} */

    /** @name Colours and drawing switches
     * Colour and switch changes that affect the whole grid redraw the whole view; the highlight redraws the
     * active word. The others are set by their owner, which asks for redisplay itself.
     * @{ */
    platform::Color highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const platform::Color &color);
    platform::Color puzzleGridFillColor() const { return m_puzzleGridFillColor; }
    void setPuzzleGridFillColor(const platform::Color &color);
    platform::Color puzzleGridStructureColor() const { return m_puzzleGridStructureColor; }
    void setPuzzleGridStructureColor(const platform::Color &color);
    platform::Color puzzleGridBackgroundColor() const { return m_puzzleGridBackgroundColor; }
    void setPuzzleGridBackgroundColor(const platform::Color &color);
    bool drawsClueNumbers() const { return m_drawsClueNumbers; }
    void setDrawsClueNumbers(bool draws);
    bool drawsSolutionLetters() const { return m_drawsSolutionLetters; }
    void setDrawsSolutionLetters(bool draws);
    bool highlightsFocusedWord() const;
    void setHighlightsFocusedWord(bool highlights);

    const std::optional<platform::Color> &solvedCellFillColor() const { return m_solvedCellFillColor; }
    void setSolvedCellFillColor(const std::optional<platform::Color> &color) { m_solvedCellFillColor = color; }
    const std::optional<platform::Color> &incorrectCellFillColor() const { return m_incorrectCellFillColor; }
    /** Also derives the settled incorrect colour: the same colour at half the saturation. */
    void setIncorrectCellFillColor(const std::optional<platform::Color> &color);
    const std::optional<platform::Color> &settledIncorrectCellFillColor() const { return m_settledIncorrectCellFillColor; }
    const std::optional<platform::Color> &revealedCellFillColor() const { return m_revealedCellFillColor; }
    void setRevealedCellFillColor(const std::optional<platform::Color> &color) { m_revealedCellFillColor = color; }
    const std::optional<platform::Color> &settledCellFillColor() const { return m_settledCellFillColor; }
    void setSettledCellFillColor(const std::optional<platform::Color> &color) { m_settledCellFillColor = color; }
    const std::optional<QHash<GridPosition, double>> &recentEntryStrengths() const { return m_recentEntryStrengths; }
    void setRecentEntryStrengths(std::optional<QHash<GridPosition, double>> strengths) { m_recentEntryStrengths = std::move(strengths); }
    /** Which letters the grid draws (when it draws letters): the solver's entries, or each square's first accepted answer. */
    enum class ShownAnswers { userEntries, solution };
    ShownAnswers shownAnswers() const { return m_shownAnswers; }
    void setShownAnswers(ShownAnswers answers);
    bool showsCellStatusSymbols() const { return m_showsCellStatusSymbols; }
    void setShowsCellStatusSymbols(bool shows) { m_showsCellStatusSymbols = shows; }
    bool hidesSolvedCellText() const { return m_hidesSolvedCellText; }
    void setHidesSolvedCellText(bool hides) { m_hidesSolvedCellText = hides; }

    /** The letter colour of \a square: by its check mark when the preferences colour letters, else the default. */
    platform::Color colorForPuzzleAnswer(GridPosition square) const;
    /** Light: the grid structure colour; dark: the text colour. */
    platform::Color defaultPuzzleTextColor() const;
    /** Text in the selected square: light the text background colour, dark the text colour. */
    platform::Color colorForHighlightedPuzzleText() const;
    /** @} */

    /** @name Drawing
     * @{ */
    /**
     * Draws the grid's part inside \a dirtyRect (view coordinates) with \a painter, under the view's effective
     * appearance. Works on any paint device (the widget, a QImage at any device pixel ratio, a printer); draws
     * nothing without a puzzle. Drawing never requests drawing and decodes nothing.
     */
    void drawGrid(QPainter &painter, const QRectF &dirtyRect) const;
    /**
     * Renders at \a scale device pixels per point instead of the screen's (for images made off screen, such
     * as replay frames at double density); nothing goes back to the screen's.
     */
    void setBackingScaleOverride(std::optional<double> scale);
    /** Draws the pending clue number centred over the view. */
    virtual void drawDirectClueNumberString(QPainter &painter, const QString &digits) const;
    /** @} */

    /** @name Overlay pictures
     * @{ */
    const std::shared_ptr<KTImage> &startingOverlayImage() const { return m_startingOverlayImage; }
    const std::shared_ptr<KTImage> &solvedOverlayImage() const { return m_solvedOverlayImage; }
    /** The solved picture once the puzzle is complete and correct (when there is one), else the starting picture. */
    std::shared_ptr<KTImage> currentOverlayImage() const;
    bool isAnimatingOverlayImage() const { return m_isAnimatingOverlayImage; }
    int currentOverlayImageFrame() const { return m_currentOverlayImageFrame; }
    int currentOverlayImageLoopCount() const { return m_currentOverlayImageLoopCount; }
    /** How far the picture reaches past the grid's inner edge, per point of view size. */
    static constexpr double nytAdjustmentFactor = 1.0 / 163.0;
    /** Where the picture is drawn and the rectangle it is clipped to. */
    QRectF overlayImageRect() const;
    QRectF overlayImageClipRect() const;
    /**
     * Decodes the pictures when the puzzle's picture bytes changed and starts or stops the frame timer for the
     * picture now current; redraws the whole view when the picture shown changes.
     */
    void updateOverlayImages() override;
    /** How many pictures have been decoded since the view was made (decoding happens only when bytes change). */
    int overlayImageDecodeCount() const { return m_overlayImageDecodeCount; }
    /** @} */

    /** @name Multi-letter entry
     * @{ */
    /** Installs the floating field (the view does not share it); null puts back the stand-in. */
    void setSpecialAnswerInput(std::unique_ptr<SpecialAnswerInput> input);
    SpecialAnswerInput &specialAnswerInput() const { return *m_specialAnswerInput; }
    bool isPresentingSpecialAnswerInputView() const;
    void beginSpecialAnswerEntry();
    void endSpecialAnswerEntry();
    /** The field's frame over \a square in screen coordinates; empty without a window. */
    QRectF specialAnswerInputFrame(GridPosition square) const;
    /** The distance from the field's bottom edge to the letter baseline of \a square. */
    double specialAnswerTextBaselineOffset(GridPosition square, const QRectF &frame) const;
    void suspendSpecialAnswerEntry();
    void resumeSpecialAnswerEntry();
    /** While the field is open: moves it over the selected square again, with the current font. */
    void updateSpecialAnswerUIAsNeeded();
    /** The square selected when a multi-letter entry ended during the current turn of the event loop. */
    std::optional<GridPosition> selectionBeforeSpecialAnswerEnded() const { return m_selectionBeforeSpecialAnswerEnded; }
    /** @} */

    /** Installs how alerts are shown; null puts back the stand-in. */
    void setAlertPresenter(std::shared_ptr<PuzzleAlertPresenter> presenter);

    /** @name Accessibility
     * @{ */
    /** The localized "Puzzle Answers": the view's accessible name. */
    static QString puzzleGridLabel();
    QList<std::shared_ptr<platform::AccessibilityElement>> accessibilityElements() const override;
    QList<std::shared_ptr<platform::AccessibilityElement>> selectedAccessibilityElements() const override;
    /** The word elements, built again from the current puzzle and typing direction. */
    QList<std::shared_ptr<PuzzleWordUIElement>> rebuiltPuzzleWordUIElements() const;
    /** Drops the element tree; the next request builds a new one. */
    void dropAccessibilityChildrenCache();
    void sendAccessibilityLayoutChangedNotification();
    /** The cell element of \a square in the word of the typing direction; null for a black square or without a puzzle. */
    std::shared_ptr<PuzzleCellUIElement> puzzleCellElement(GridPosition square) const;
    void sendAccessibilityNotificationsForChangedCharacter(GridPosition square);
    /** The element an assistive technology sees focused: the chosen word element, else the selected square's. */
    std::shared_ptr<platform::AccessibilityElement> accessibilityFocusedUIElement() const;
    /** An assistive technology chose a word: the cursor moves to its first incomplete square. */
    void accessibilitySelectWordElement(const std::shared_ptr<PuzzleWordUIElement> &word);
    /** An assistive technology chose a square: the cursor moves there. */
    void accessibilitySelectCellElement(const std::shared_ptr<PuzzleCellUIElement> &cell);
    std::shared_ptr<PuzzleWordUIElement> explicitlySelectedAccessibilityWord() const { return m_explicitlySelectedAccessibilityWord.lock(); }
    std::optional<QAccessible::Role> accessibilityContainerRole() const override;
    /** The view's own action: "Change puzzle focus direction". */
    QList<std::shared_ptr<platform::AccessibilityCustomAction>> accessibilityCustomActions() const override;
    /** The localized "Change puzzle focus direction". */
    static QString changeFocusDirectionActionName();
    /** @} */

    /** @name PuzzleGridHost
     * @{ */
    QSizeF viewSize() const override;
    double backingScale() const override;
    void setNeedsDisplayInRect(const QRectF &rect) override;
    void setNeedsDisplay() override;
    void beep() override;
    bool hasWindow() const override;
    platform::UndoManager *undoManager() override { return nullptr; }
    void presentAnswersUnavailableAlert(const QString &title, const QString &message) override;
    void presentSpecialAnswerInput(GridPosition square, const QString &initialValue) override;
    void dismissSpecialAnswerInput() override;
    void makeWindowKeyAndOrderFront() override;
    void accessibilityLayoutDidChange() override;
    void accessibilityCursorDidMove() override;
    void accessibilityCellTextDidChange(GridPosition square, const QString &text) override;
    void accessibilityValueDidChange(GridPosition square, PuzzleFocusDirection direction) override;
    const void *notificationSender() const override { return static_cast<const QWidget *>(this); }
    /** @} */

protected:
    /** Hands an accessibility event to the platform; a subclass may watch them. */
    virtual void postAccessibilityEvent(QAccessibleEvent &event);
    /** Whether an assistive technology listens (the tree is built for announcements only then). */
    virtual bool isAccessibilityActive() const;
    /** While the view has the keyboard: tells assistive technologies which element is focused now. */
    void announceAccessibilityFocus();
    /** Tells assistive technologies of a changed description of \a cell (its name and its text). */
    void announceCellChange(PuzzleCellUIElement &cell);
    void focusInEvent(QFocusEvent *event) override;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void registerCommands();
    void overlayImageTimerFired(platform::Timer &timer);
    void stopOverlayAnimation();

    std::unique_ptr<PuzzleGridController> m_controller;
    bool m_finishedInitialization = false;
    std::optional<double> m_backingScaleOverride;

    platform::Color m_highlightColor;
    platform::Color m_puzzleGridStructureColor;
    platform::Color m_puzzleGridFillColor;
    platform::Color m_puzzleGridBackgroundColor;
    bool m_drawsClueNumbers = true;
    bool m_drawsSolutionLetters = true;
    std::optional<platform::Color> m_solvedCellFillColor;
    std::optional<platform::Color> m_incorrectCellFillColor;
    std::optional<platform::Color> m_settledIncorrectCellFillColor;
    std::optional<platform::Color> m_revealedCellFillColor;
    std::optional<platform::Color> m_settledCellFillColor;
    std::optional<QHash<GridPosition, double>> m_recentEntryStrengths;
    bool m_showsCellStatusSymbols = true;
    bool m_hidesSolvedCellText = false;
    ShownAnswers m_shownAnswers = ShownAnswers::userEntries;
    std::optional<QFont> m_fontFace;

    std::optional<std::map<int, QByteArray>> m_decodedOverlayBytes;
    std::shared_ptr<KTImage> m_startingOverlayImage;
    std::shared_ptr<KTImage> m_solvedOverlayImage;
    std::shared_ptr<KTImage> m_shownOverlayImage;
    std::shared_ptr<platform::Timer> m_overlayImageAnimationTimer;
    bool m_isAnimatingOverlayImage = false;
    int m_currentOverlayImageFrame = 0;
    int m_currentOverlayImageLoopCount = 0;
    int m_overlayImageDecodeCount = 0;

    std::unique_ptr<SpecialAnswerInput> m_specialAnswerInput;
    std::optional<GridPosition> m_selectionBeforeSpecialAnswerEnded;
    std::shared_ptr<PuzzleAlertPresenter> m_alertPresenter;

    mutable std::optional<QList<std::shared_ptr<PuzzleWordUIElement>>> m_accessibilityChildrenCache;
    std::weak_ptr<PuzzleWordUIElement> m_explicitlySelectedAccessibilityWord;
};
