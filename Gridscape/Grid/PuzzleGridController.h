#pragma once

#include <Gridscape/Grid/PuzzleGridGeometry.h>
#include <Gridscape/Grid/PuzzleViewEditingMode.h>
#include <Gridscape/gridscape_export.h>

#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/Model/PuzzleFocusDirection.h>

#include <Platform/Core/Dates/Date.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CrosswordPuzzle;
class PuzzleClue;
class PuzzleGridHost;
class PuzzleViewDelegate;
class PuzzleWord;
class SolvingStep;

namespace platform
{
struct KeyEvent;
class Timer;
} // namespace platform

/**
 * The crossword grid's state and rules, without a widget: the puzzle shown, the editing mode, the selected
 * square and the active word, retyping, the typed clue number and its timer, the delegate, the letter font
 * size, and every rule of selection, cursor movement, answer entry with undo, keystrokes, check, reveal and
 * clear, and multi-letter entry. The grid view owns one and forwards to it; tests drive it with key events
 * as data.
 *
 * What the rules need from their view (redrawing, the beep, the alert, the floating multi-letter field,
 * accessibility, the undo manager) goes through the PuzzleGridHost given at construction, which must outlive
 * the controller. Every change to the puzzle is a solving step of the model (or, while composing, a change
 * of the puzzle's own answers) and one undo entry of the host's undo manager.
 *
 * Main thread only. Deferred work (the automatic check of a typed letter, the clue-number timer) follows
 * platform::MainQueue and platform::Clock and ends quietly once the controller is gone.
 */
class GRIDSCAPE_EXPORT PuzzleGridController : public QObject
{
public:
    /** The typed clue number waits this long for more digits when the puzzle has numbers with more digits… */
    static constexpr double LongClueNumberCommitDelay = 0.7;
    /** …and this long when it already has as many digits as the highest clue number. */
    static constexpr double ShortClueNumberCommitDelay = 0.3;
    /** A Return, Enter or Tab this soon after a clue number committed by its timer is swallowed. */
    static constexpr double ReturnSwallowWindow = 0.2;
    /** The letter font size before any fitting (the system font's size). */
    static constexpr double InitialFontPointSize = 14.0;

    /**
     * A controller in solving mode with no puzzle; \a host is not owned and must outlive it. The constructor
     * does not call the host, so a view may make its controller while it is itself being constructed, and
     * then calls refitFontIfCellSizeChanged() once it has its size.
     */
    explicit PuzzleGridController(PuzzleGridHost &host, QObject *parent = nullptr);
    ~PuzzleGridController() override;

    PuzzleGridHost &host() const { return m_host; }

    /** @name State
     * @{ */
    const std::shared_ptr<CrosswordPuzzle> &puzzle() const { return m_puzzle; }
    /**
     * Shows \a puzzle: refits the letter font, makes the first clue's word active and selects its first
     * square (column 0, row 0 without clues), tells accessibility and redraws everything. Null only drops
     * the puzzle; the selection and active word stay as they were.
     */
    void setPuzzle(std::shared_ptr<CrosswordPuzzle> puzzle);

    /** The delegate, or null once it has been destroyed. */
    PuzzleViewDelegate *puzzleDelegate() const;
    /** Sets the delegate, held weakly; the object must also be a QObject (null clears it). */
    void setPuzzleDelegate(PuzzleViewDelegate *delegate);

    PuzzleViewEditingMode editingMode() const { return m_editingMode; }
    void setEditingMode(PuzzleViewEditingMode mode) { m_editingMode = mode; }
    /** Viewing mode without the word highlight; redraws the active word. */
    void configureForViewingMode();

    /** Whether the active word is drawn highlighted; a change redraws the active word. */
    bool highlightsFocusedWord() const { return m_highlightsFocusedWord; }
    void setHighlightsFocusedWord(bool highlights);

    /** While true the advance after a letter does not skip filled squares. */
    bool userIsRetyping() const { return m_userIsRetyping; }
    void setUserIsRetyping(bool retyping) { m_userIsRetyping = retyping; }
    /** @} */

    /** @name Selection, typing direction and active word
     * @{ */
    GridPosition selectedSquare() const { return m_selectedSquare; }
    /**
     * Selects \a square: ends a multi-letter entry in progress; then, for a square inside the grid, makes the
     * word through it active (in the current direction, else the other), redraws, tells the delegate, posts
     * gridscape::PuzzleViewSelectionChangedNotification and moves the accessibility focus. Nothing without a
     * puzzle; only the multi-letter entry ends for a square outside the grid.
     */
    void setSelectedSquare(GridPosition square);

    const std::shared_ptr<const PuzzleWord> &activeWord() const { return m_activeWord; }
    /** The active word before the latest change. */
    const std::shared_ptr<const PuzzleWord> &lastActiveWord() const { return m_lastActiveWord; }
    /** Makes \a word active as it is (the selection does not move); see activeWordDidChange(). */
    void setActiveWord(std::shared_ptr<const PuzzleWord> word);
    /**
     * After the active word was replaced: when it really changed, redraws the old word, posts the focus-direction
     * notification (when the direction changed or there was no word before or after), ends retyping and posts the
     * selection notification; always redraws the new word.
     */
    void activeWordDidChange();

    /** The clue of the active word; null without one or without a puzzle. */
    std::shared_ptr<PuzzleClue> activeClue() const;
    /** The clue of \a word; null without a puzzle. */
    std::shared_ptr<PuzzleClue> clue(const PuzzleWord &word) const;

    /** The active word's direction; across without an active word. */
    PuzzleFocusDirection puzzleFocusDirection() const;
    /** Makes the word through the selected square in \a direction active; nothing when there is none. */
    void setPuzzleFocusDirection(PuzzleFocusDirection direction);
    /** Tries down when the active word runs across or there is none, else across. */
    void togglePuzzleFocusDirection();
    /** Makes \a word active and selects \a square. */
    void changeFocusToWord(const std::shared_ptr<const PuzzleWord> &word, GridPosition square);
    /** True without a puzzle; else whether the square is white (squares outside the grid are not). */
    bool canSelectSquare(GridPosition square) const;
    /** @} */

    /** @name Cursor movement
     * @{ */
    /**
     * The first incomplete square of \a word after \a baseSquare toward the word's end, else from its start,
     * else \a baseSquare; \a baseSquare itself when it is incomplete, or, with \a honoringRetyping, while retyping.
     */
    GridPosition nextUnsolvedSquareForSquare(const PuzzleWord &word, GridPosition baseSquare, bool honoringRetyping) const;
    /** The same in the active word, honouring retyping; \a square itself without an active word or a puzzle. */
    GridPosition nextUnsolvedSquareFromSquareInActiveWord(GridPosition square) const;
    /** Selects \a square when it is a white square of the grid, then starts retyping when the active word is complete. */
    bool userDrivenMoveToSquareIfPossible(GridPosition square);
    /** The advance after an entry; with \a skipToUnsolvedIfAllowed the delegate decides about skipping. */
    void changeFocusToNextSquare(bool skipToUnsolvedIfAllowed);
    /** One square on in the active word (staying on its last square). */
    void changeFocusToNextSquare();
    void changeFocusToNextUnsolvedSquare();
    /** One square back in the active word (staying on its first square). */
    void changeFocusToPreviousSquare();
    /**
     * An arrow key's move by (\a acrossBy, \a downBy): first switches the direction when the move runs the
     * other way (spending the key press on the switch when \a pauseOnChange or the switch moved the cursor),
     * then jumps over black squares to the next white square in the line; at the grid's edge the cursor stays.
     * False only without a puzzle, for a zero move, or when the final selection fails.
     */
    bool userDrivenChangeFocus(qint64 acrossBy, qint64 downBy, bool pauseOnChange);
    /** The next word in word order (all across clues, then all down clues, as a ring); the delegate may skip complete words. */
    void moveFocusToNextWord(const CrosswordPuzzle &puzzle);
    void moveFocusToPreviousWord(const CrosswordPuzzle &puzzle);
    /** Menu and key actions: moveFocusToNextWord() / moveFocusToPreviousWord() with the puzzle shown. */
    void changeFocusToNextWord();
    void changeFocusToPreviousWord();
    /** @} */

    /** @name Answer entry, deletion and undo
     * @{ */
    /**
     * Sets the entry of \a square to \a text (unchanged; empty clears): registers the undo "Last Square Entry",
     * then applies a change step (or, while composing, replaces the square's accepted answers), keeps check
     * marks current, runs the follow-up of a letter (end of retyping, automatic check, cursor advance) and
     * redraws. With \a selectCell the square is selected afterwards.
     */
    void userDrivenSetAnswerString(const QString &text, GridPosition square, bool selectCell);
    /** The follow-up after a non-empty entry outside composing: end of retyping, automatic check, advance. */
    void userEnteredAnswer(GridPosition square);
    /** Registers the undo of the coming change of \a square under \a actionName. */
    void registerUndoForSquareEntry(GridPosition square, const QString &actionName);
    /** Clears \a square without selecting it. */
    void deleteContent(GridPosition square);
    /** The space bar's clearing: clear and move on; on a blank last square move to the next word instead. */
    void performDeleteAndMoveForwardAction();
    /** The Delete key: clear and move back; on a blank first square move to the previous word's last square instead. */
    void performDeleteAndMoveBackwardAction();
    /** @} */

    /** @name Check, reveal, clear and the direction switch (menu commands; none changes a grid in viewing mode)
     * @{ */
    void checkCurrentLetter();
    void checkCurrentWord();
    void checkEntirePuzzle();
    void revealCurrentLetter();
    void revealCurrentWord();
    void revealEntirePuzzle();
    /** Reveals the squares marked incorrect (a reveal step over no squares when there are none). */
    void revealIncorrectLetters();
    /** Blanks the active word in one change step, undoable as "Clear". */
    void clear();
    /** Switches the typing direction at the cursor, possibly moving it to the new word's first blank. */
    void changeOrientationBasedOnUserAction();

    /**
     * Checks \a squares in one step, then posts "CompleteAndCorrectPuzzleNotification" (sender: the puzzle)
     * when the puzzle is complete and correct, also when it already was. Without an answer key the alert
     * is shown instead and nothing is recorded.
     */
    void applyCheck(const QList<GridPosition> &squares);
    /** Reveals \a squares in one step; without an answer key the alert is shown instead. */
    void applyReveal(const QList<GridPosition> &squares);
    /** The "Puzzle Answers Unavailable" alert, when the view is in a window. */
    void presentAnswersUnavailableAlert();
    /** Writes \a text into \a word's squares, one character per square (as many as both have), as one change step. */
    void setAnswerString(const QString &text, const PuzzleWord &word);
    /** Writes entry i into square i of \a word (as many as both have), as one change step. */
    void setAnswerEntries(const QStringList &entries, const PuzzleWord &word);
    /** The undo and redo of clear: writes \a text into \a word and registers the way back. */
    void restoreAnswerString(const QString &text, const std::shared_ptr<const PuzzleWord> &word);
    /** One space per square. */
    static QString stringForBlankWord(qint64 length);
    /** @} */

    /** @name Keystrokes and typed clue numbers
     * @{ */
    /** The event entry point: ignored in viewing mode; beeps for Control, Option, Command and keys the grid cannot use. */
    void keyDown(const platform::KeyEvent &event);
    /** Letters, digits and control characters; returns whether the character was consumed. */
    bool handleKeystroke(char16_t character);
    bool inDirectClueEntryMode() const { return !m_directClueNumber.isEmpty(); }
    /** The digits of the clue number typed so far. */
    const QString &directClueNumber() const { return m_directClueNumber; }
    /** The fire date of the last timer that committed a clue number. */
    const std::optional<platform::Date> &lastDirectClueDismissalTimerFireDate() const { return m_lastDirectClueDismissalTimerFireDate; }
    /** Ends the typed clue number, jumping to its clue when \a committing and the number is valid. */
    void exitDirectClueEntryMode(bool committing);
    /** 1 ≤ \a number ≤ the puzzle's highest clue number; false without a puzzle. */
    bool isValidDirectClueNumber(qint64 number) const;
    /** Redraws and (re)starts the commit timer for the typed number. */
    void restartDirectClueDismissalTimer();
    /** Arrow keys: 0 up, 1 down, 2 left, 3 right. */
    bool moveFocusForArrowKey(int arrowIndex);
    bool moveFocusToWordForShiftedArrowKey(int arrowIndex);
    /** Home: the active word's first square (or first blank, when the delegate skips to blanks); false without an active word. */
    bool moveFocusToStartOfActiveWord();
    /** Return, Enter, Tab: commit a typed number, or move to the next word; always consumed. */
    bool handleReturnOrTabKeystroke();
    /** @} */

    /** @name Multi-letter entry
     * @{ */
    /** Opens the floating field over the selected square (or, when it is open, closes it and commits its text). */
    void beginSpecialAnswerEntry();
    /** Opens the floating field over \a square, starting with its entry; nothing without a window. */
    void presentSpecialAnswerInput(GridPosition square);
    /** Closes an open field, committing its text. */
    void endSpecialAnswerEntry();
    /** The field's text at the end of an entry: upper-cased and written into the square where the entry began, as one entry. */
    void specialAnswerInputDidEnd(const QString &text);
    bool isPresentingSpecialAnswerInputView() const { return m_isPresentingSpecialAnswerInputView; }
    /** The square the open field belongs to. */
    GridPosition specialAnswerSquare() const { return m_specialAnswerSquare; }
    /** @} */

    /** @name Geometry in the host's view
     * @{ */
    QSizeF cellSize() const;
    double puzzleGridLineWidth() const;
    QRectF displayRect(GridPosition square) const;
    QRectF displayRect(const PuzzleWord &word) const;
    QRectF displayRect(const QList<GridPosition> &squares) const;
    QRectF insetDisplayRect(GridPosition square) const;
    PuzzleGridGeometry::IndexRange rowRange(const QRectF &rect) const;
    PuzzleGridGeometry::IndexRange columnRange(const QRectF &rect) const;
    /** Every square of the puzzle in grid order; empty without a puzzle. */
    QList<GridPosition> gridPositions() const;
    void setNeedsDisplayInSquare(GridPosition square);
    /** Redraws the union of the squares' rectangles with one request. */
    void setNeedsDisplayInSquares(const QList<GridPosition> &squares);
    /** @} */

    /** @name Letter font size
     * @{ */
    double fontPointSize() const { return m_fontPointSize; }
    void setFontPointSize(double pointSize) { m_fontPointSize = pointSize; }
    /** The square size the font was last fitted to. */
    QSizeF cellSizeForCurrentInterface() const { return m_cellSizeForCurrentInterface; }
    /** Fits the font size to the current square width (nothing for squares of no size). */
    void adjustFontSizeForCurrentCellSize();
    /** After the view's size changed: refits the font when the square size changed; returns whether it did. */
    bool refitFontIfCellSizeChanged();
    /** @} */

private:
    friend class AutoIncorrectSweep;

    /** What an entry changes: the solver's entry (a change step) or, while composing, the square's accepted answers. */
    enum class EntryTarget {
        solverEntry,
        answerKey,
    };
    void setSquareText(const QString &text, GridPosition square, bool selectCell, EntryTarget target);
    void selectSquare(GridPosition square);
    void switchOrientation();
    void setNeedsDisplayInWord(const PuzzleWord &word);
    void postNotification(const QString &name);
    void queueCheck(const std::shared_ptr<CrosswordPuzzle> &puzzle, GridPosition square);
    void applyStep(const SolvingStep &step);
    bool delegateSkipsToBlankAfterChangingWords();
    void registerUndoForSpecifiedAnswers(GridPosition square, const QString &actionName);
    void restorePuzzleSpecifiedAnswers(const QStringList &answers, GridPosition square);
    void toggleCircle(GridPosition square);
    void directClueDismissalTimerFired(platform::Timer &timer);
    bool handleLetterKeystroke(char16_t character);
    bool handleDigitKeystroke(char16_t character);
    bool handleControlKeystroke(char16_t character);

    PuzzleGridHost &m_host;
    std::shared_ptr<CrosswordPuzzle> m_puzzle;
    QPointer<QObject> m_delegateObject;
    PuzzleViewDelegate *m_delegate = nullptr;
    PuzzleViewEditingMode m_editingMode = PuzzleViewEditingMode::solving;
    bool m_userIsRetyping = false;
    bool m_highlightsFocusedWord = true;
    double m_fontPointSize = InitialFontPointSize;
    QSizeF m_cellSizeForCurrentInterface;
    std::shared_ptr<const PuzzleWord> m_lastActiveWord;
    std::shared_ptr<const PuzzleWord> m_activeWord;
    GridPosition m_selectedSquare;
    std::shared_ptr<platform::Timer> m_directClueDismissalTimer;
    std::optional<platform::Date> m_lastDirectClueDismissalTimerFireDate;
    QString m_directClueNumber;
    bool m_isPresentingSpecialAnswerInputView = false;
    GridPosition m_specialAnswerSquare;
};
