#pragma once

#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/Model/GridSize.h>
#include <VantrelFoundation/Model/PuzzleCellAttributes.h>
#include <VantrelFoundation/Model/PuzzleCellState.h>
#include <VantrelFoundation/Model/PuzzleFocusDirection.h>
#include <VantrelFoundation/Model/PuzzleReaderRegistry.h>
#include <VantrelFoundation/Model/RemoteSolvingStep.h>
#include <VantrelFoundation/Model/SolvingHistory.h>
#include <VantrelFoundation/Model/SolvingStep.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <KTFoundation/Dates/KTGregorianDate.h>
#include <KTFoundation/Scripting/KTContainableObject.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Dates/TimeZone.h>
#include <Platform/Core/Errors/Error.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PuzzleClue;
class PuzzleWord;
class SolvingStepDelegate;

/**
 * The in-memory crossword: grid size, per-square attributes, marks, accepted answers and the solver's
 * entries, the across and down clue lists, the descriptive texts, publication data, where the puzzle came
 * from, its solving history and its overlay images.
 *
 * Held by std::shared_ptr and shared (document, grid view, archive); never copied. A puzzle is used by one
 * thread at a time and has no locks; it posts its notifications (PuzzleNotification) synchronously on the
 * calling thread through platform::NotificationCenter::defaultCenter(), with the puzzle's address as sender.
 *
 * Change notifications ("PuzzleStatusChangedNotification", "PuzzleContentChangedNotification",
 * "PuzzleContentClearedNotification", "CompleteAndCorrectPuzzleNotification") are posted only while
 * notificationsEnabled() is true; builders (readers, the native document) switch it off while they fill a
 * puzzle and restore it afterwards. "SolvingStepDidApplyNotification" is posted whatever the switch says.
 *
 * Every factory makes the puzzle with std::make_shared, so code handed a puzzle it did not make (a reader
 * filling one, for instance) may call shared_from_this(), for example to set the puzzle as the scripting
 * container of its clues under "allClues".
 *
 * Per-square tables are keyed by GridPosition. A square without an attribute entry is black; without a mark
 * it is unmarked; without accepted answers it accepts only the blank entry; without an entry it is blank.
 * Entries may exist for positions outside the grid or for black squares; the reading operations decide what
 * they count for.
 *
 * \code
 * auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
 * puzzle->setNotificationsEnabled(false);
 * puzzle->setPuzzleSpecifiedAnswers({u"A"_s}, GridPosition {0, 0});
 * puzzle->setNotificationsEnabled(true);
 * puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change({0, 0}, u"A"_s)));
 * \endcode
 */
class VANTRELFOUNDATION_EXPORT CrosswordPuzzle : public KTContainableObject, public std::enable_shared_from_this<CrosswordPuzzle>
{
public:
    /** The two overlay pictures a puzzle can carry. */
    enum class OverlayImageType {
        onStart,
        onSolve,
    };

    using CellAttributeMap = QHash<GridPosition, PuzzleCellAttributes>;
    using CellStatusMap = QHash<GridPosition, PuzzleCellState>;
    using AnswerListMap = QHash<GridPosition, QStringList>;
    using AnswerMap = QHash<GridPosition, QString>;
    using ClueList = QList<std::shared_ptr<PuzzleClue>>;

    /** Whether the puzzle's accepted answers can be used to judge the solver's entries. */
    enum class SolutionState {
        /** The accepted answers are the solution. */
        available,
        /** The file said it carries no solution (Across Lite 0x0002): its answers are placeholders. */
        notProvided,
        /** The solution is scrambled (Across Lite 0x0004) until unlocked with its key. */
        scrambled,
    };

    /** Where the grid and the solving history disagree (see gridHistoryDiscrepancies()). */
    struct GridHistoryDiscrepancies
    {
        /** Squares holding a non-empty answer the history does not account for; the text is the grid's answer. */
        QList<std::pair<GridPosition, QString>> foundEntries;
        /** Squares where the history implies a non-empty answer the grid lacks; the text is the history's, untrimmed. */
        QList<std::pair<GridPosition, QString>> staleEntries;
        /** Squares whose mark differs from the one the history implies; the state is the history's. */
        QList<std::pair<GridPosition, PuzzleCellState>> staleMarks;
        /** The history holds an action this version does not know (retired navigation actions excepted). */
        bool historyContainsUnrecognizedActions = false;

        bool operator==(const GridHistoryDiscrepancies &) const = default;
    };

    /** @name Construction
     * Every factory returns a puzzle whose notifications are enabled. Failures throw CrosswordPuzzleError
     * (invalidPuzzleDataError) or pass on the reader's own error unchanged.
     * @{ */
    /**
     * A puzzle of the given size: every square white, blank and without accepted answers; title "Untitled
     * Puzzle", copyright "All Rights Reserved", author "Me" (localised); a solving history with one new empty
     * local session. A width or height of 0 gives a grid without squares (whatever the other dimension says;
     * every walk over the grid then ends at once).
     * \throws CrosswordPuzzleError (invalidPuzzleDataError) for a negative width or height or a grid of more
     * than GridSize::MaximumSquareCount squares, before anything is allocated.
     */
    explicit CrosswordPuzzle(GridSize size);
    /** A 15 × 15 puzzle. */
    CrosswordPuzzle();
    ~CrosswordPuzzle() override;
    CrosswordPuzzle(const CrosswordPuzzle &) = delete;
    CrosswordPuzzle &operator=(const CrosswordPuzzle &) = delete;

    /** std::make_shared of CrosswordPuzzle(size). */
    [[nodiscard]] static std::shared_ptr<CrosswordPuzzle> make(GridSize size = GridSize {15, 15});

    /**
     * Builds a puzzle from bytes with the reader the type identifier names, compared exactly: the native
     * identifier, NYT JSON, the Across Lite identifiers (bytes that look like a native document are read as
     * one), Uclick XML. Readers come from PuzzleReaderRegistry.
     * \throws CrosswordPuzzleError for an unknown identifier or a format without a registered reader; the
     * reader's error otherwise.
     */
    [[nodiscard]] static std::shared_ptr<CrosswordPuzzle> fromData(const QByteArray &data, const QString &utiType);
    /** fromData() for the platform boundary: null on failure, with the error stored in `error` when given. */
    [[nodiscard]] static std::shared_ptr<CrosswordPuzzle> fromData(const QByteArray &data, const QString &utiType, platform::Error *error) noexcept;

    /**
     * Reads an Across Lite file: a 1 × 1 puzzle filled by the registered Across Lite reader with notifications off.
     * \throws CrosswordPuzzleError (invalidPuzzleDataError) when the bytes fail the format's quick test or the
     * reader refuses them.
     */
    [[nodiscard]] static std::shared_ptr<CrosswordPuzzle> fromAcrossLiteData(const QByteArray &data);
    /** fromAcrossLiteData() for the platform boundary: null on failure, with the error stored in `error` when given. */
    [[nodiscard]] static std::shared_ptr<CrosswordPuzzle> fromAcrossLiteData(const QByteArray &data, platform::Error *error) noexcept;

    /**
     * Reads the whole local file, then as fromLocalURL(url, data, publicationTimeZone).
     * \throws CrosswordPuzzleError (invalidPuzzleDataError) when the file cannot be read.
     */
    [[nodiscard]] static std::shared_ptr<CrosswordPuzzle> fromLocalURL(const QUrl &url, const std::optional<platform::TimeZone> &publicationTimeZone = {});
    /**
     * The format of a local file: the one its extension names, else the one its first bytes are (an Across
     * Lite file saved without its extension); nothing when neither says. Reads at most the first 4 KiB, without
     * waiting, and only from a regular file. Never throws.
     */
    [[nodiscard]] static std::optional<PuzzleReaderRegistry::Format> formatOfLocalFile(const QUrl &url);
    /**
     * Chooses the format by the file's extension (by the bytes when the extension names none), builds the puzzle from `data`, remembers the URL, and when
     * the puzzle has no publication date takes it from the last parenthesised run of digits and hyphens in the
     * file name ("Daily (2024-03-05).puz"), at noon in `publicationTimeZone` (New York when none is given).
     * \throws CrosswordPuzzleError (invalidPuzzleDataError) for an unknown format or empty bytes; the reader's error.
     */
    [[nodiscard]] static std::shared_ptr<CrosswordPuzzle> fromLocalURL(
        const QUrl &url, const QByteArray &data, const std::optional<platform::TimeZone> &publicationTimeZone = {});

    /**
     * The publication date a file name carries in its last parenthesised run of digits and hyphens, read with
     * the locale's short numeric date style at noon in the zone (New York when none is given); nothing when
     * the name has no such run or the text does not parse.
     */
    [[nodiscard]] static std::optional<KTGregorianDate> publicationDateFromFileName(
        const QString &fileName, const std::optional<platform::TimeZone> &publicationTimeZone = {});
    /** @} */

    /** @name Stored properties
     * @{ */
    const std::optional<QUrl> &localPuzzleURL() const { return m_localPuzzleURL; }
    void setLocalPuzzleURL(std::optional<QUrl> url) { m_localPuzzleURL = std::move(url); }
    /** Type identifier of the foreign file the puzzle was read from (set by the foreign readers). */
    const std::optional<QString> &importedPuzzleUTI() const { return m_importedPuzzleUTI; }
    void setImportedPuzzleUTI(std::optional<QString> uti) { m_importedPuzzleUTI = std::move(uti); }
    /** The bytes of that foreign file, kept so the puzzle can be rebuilt from them. */
    const std::optional<QByteArray> &importedPuzzleData() const { return m_importedPuzzleData; }
    void setImportedPuzzleData(std::optional<QByteArray> data) { m_importedPuzzleData = std::move(data); }
    const std::optional<platform::Date> &lastImportDate() const { return m_lastImportDate; }
    void setLastImportDate(std::optional<platform::Date> date) { m_lastImportDate = date; }
    const std::optional<qint64> &lastImportDataVersion() const { return m_lastImportDataVersion; }
    void setLastImportDataVersion(std::optional<qint64> version) { m_lastImportDataVersion = version; }
    /**
     * The puzzle rebuilt from importedPuzzleData() and importedPuzzleUTI(), worked out on the first read and
     * kept (a failed rebuild, or missing data, is kept as null).
     */
    std::shared_ptr<CrosswordPuzzle> reimportedPuzzle() const;
    const std::optional<QString> &puzzleSourceUniqueIdentifier() const { return m_puzzleSourceUniqueIdentifier; }
    void setPuzzleSourceUniqueIdentifier(std::optional<QString> identifier) { m_puzzleSourceUniqueIdentifier = std::move(identifier); }

    GridSize gridSize() const { return m_gridSize; }
    /**
     * Sets the grid's dimensions; the per-square tables are left as they are (readers set the squares next).
     * \throws CrosswordPuzzleError (invalidPuzzleDataError) for a negative dimension or more than
     * GridSize::MaximumSquareCount squares; the size is then unchanged.
     */
    void setGridSize(GridSize size);
    qint64 gridWidth() const { return m_gridSize.width; }
    qint64 gridHeight() const { return m_gridSize.height; }
    /** width × height (0 when either is 0). */
    qint64 gridCellCount() const { return qint64(m_squares.size()); }
    /** width × height. */
    qint64 gridByteCount() const { return gridCellCount(); }

    const std::optional<QString> &publicationName() const { return m_publicationName; }
    void setPublicationName(std::optional<QString> name) { m_publicationName = std::move(name); }
    const std::optional<KTGregorianDate> &publicationDate() const { return m_publicationDate; }
    void setPublicationDate(std::optional<KTGregorianDate> date);
    const std::optional<platform::Date> &downloadDate() const { return m_downloadDate; }
    void setDownloadDate(std::optional<platform::Date> date) { m_downloadDate = date; }
    const QString &author() const { return m_author; }
    void setAuthor(QString author) { m_author = std::move(author); }
    const QString &title() const { return m_title; }
    void setTitle(QString title) { m_title = std::move(title); }
    const QString &copyright() const { return m_copyright; }
    void setCopyright(QString copyright) { m_copyright = std::move(copyright); }
    const QString &puzzleNotes() const { return m_puzzleNotes; }
    void setPuzzleNotes(QString notes) { m_puzzleNotes = std::move(notes); }
    /** The solution is scrambled and cannot be checked; a scrambled puzzle is never complete and correct. */
    bool isScrambled() const { return m_solutionState == SolutionState::scrambled; }
    /** Sets the state to scrambled (true) or available (false); forgets the cached completeness. */
    void setIsScrambled(bool scrambled);
    /** Whether the accepted answers are the solution, placeholders for a solution not given, or scrambled. */
    SolutionState solutionState() const { return m_solutionState; }
    /** Every assignment forgets the cached completeness. */
    void setSolutionState(SolutionState state);
    /** The accepted answers can judge entries: neither scrambled nor withheld. A puzzle without them is never complete and correct. */
    bool hasCheckableSolution() const { return m_solutionState == SolutionState::available; }
    /**
     * The checksum a scrambled solution was locked with (the checksum of the solution before scrambling),
     * kept so that the puzzle written back out can still be unlocked with its key; 0 when unknown.
     */
    quint16 scrambledSolutionChecksum() const { return m_scrambledSolutionChecksum; }
    void setScrambledSolutionChecksum(quint16 checksum) { m_scrambledSolutionChecksum = checksum; }
    /**
     * The state a file stored for its solving timer beside the elapsed time (Across Lite: 0 running, 1
     * stopped), kept to be written back; nothing when the file stored none.
     */
    const std::optional<qint64> &storedTimerState() const { return m_storedTimerState; }
    void setStoredTimerState(std::optional<qint64> state) { m_storedTimerState = state; }
    bool isDiagramless() const { return m_isDiagramless; }
    void setIsDiagramless(bool diagramless) { m_isDiagramless = diagramless; }

    const SolvingHistory &solvingHistory() const { return m_solvingHistory; }
    SolvingHistory &solvingHistory() { return m_solvingHistory; }
    void setSolvingHistory(SolvingHistory history) { m_solvingHistory = std::move(history); }

    const std::optional<std::map<OverlayImageType, QString>> &overlayImageURLStrings() const { return m_overlayImageURLStrings; }
    void setOverlayImageURLStrings(std::optional<std::map<OverlayImageType, QString>> urlStrings) { m_overlayImageURLStrings = std::move(urlStrings); }
    const std::optional<std::map<OverlayImageType, QByteArray>> &overlayImageData() const { return m_overlayImageData; }
    void setOverlayImageData(std::optional<std::map<OverlayImageType, QByteArray>> data) { m_overlayImageData = std::move(data); }

    /** Told of every applied step; held weakly. */
    std::shared_ptr<SolvingStepDelegate> solvingStepDelegate() const { return m_solvingStepDelegate.lock(); }
    void setSolvingStepDelegate(const std::shared_ptr<SolvingStepDelegate> &delegate) { m_solvingStepDelegate = delegate; }
    /** @} */

    /** @name Notifications
     * @{ */
    /** The switch for the puzzle's change notifications; true once construction ends. */
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    void setNotificationsEnabled(bool enabled) { m_notificationsEnabled = enabled; }
    /** Posts "PuzzleStatusChangedNotification" when notifications are enabled. */
    void sendNotificationForPuzzleStatusChanged() const;
    /** Posts "PuzzleContentChangedNotification" when notifications are enabled. */
    void sendNotificationForPuzzleContentChanged() const;
    /** @} */

    /** @name Positions and attributes
     * @{ */
    /** Every square of the grid in grid order: rows from the top, columns from the left within a row. */
    QList<GridPosition> gridPositions() const;
    /** 0 ≤ row < height and 0 ≤ column < width. */
    bool isInPuzzleBounds(GridPosition position) const;

    /** The attribute table: every square (inside the grid or not) that was given attributes. Built on each call. */
    CellAttributeMap cellAttributes() const;
    /** Replaces the whole table; forgets the cached completeness and posts nothing. */
    void setCellAttributes(CellAttributeMap attributes);
    /** The stored attributes, or the empty set (black). */
    PuzzleCellAttributes cellAttributes(GridPosition position) const;
    /** Stores the attributes, forgets the cached completeness, posts "PuzzleStatusChangedNotification". */
    void setCellAttributes(PuzzleCellAttributes attributes, GridPosition position);
    void addCellAttributes(PuzzleCellAttributes attributes, GridPosition position);
    void removeCellAttributes(PuzzleCellAttributes attributes, GridPosition position);
    /**
     * Makes the square white or black; either way its entry becomes blank and its accepted answers empty.
     * Posts nothing.
     */
    void setIsWhiteSquare(bool white, GridPosition position);
    /** setIsWhiteSquare(true, …) for every square of the grid. Posts nothing. */
    void setAllSquaresToWhite();
    bool isWhiteSquare(GridPosition position) const;
    /** The squares of gridPositions() that are white, in grid order. */
    QList<GridPosition> whiteGridPositions() const;
    /** True without an attribute entry or when `white` is absent. */
    bool isBlackSquare(GridPosition position) const;
    void setCircled(bool circled, GridPosition position);
    bool isCircled(GridPosition position) const;
    void toggleCircle(GridPosition position);
    void setShaded(bool shaded, GridPosition position);
    bool isShaded(GridPosition position) const;
    void toggleShaded(GridPosition position);
    /** @} */

    /** @name Marks
     * Marks never touch the cached completeness.
     * @{ */
    /** The mark table: every square that was given a mark. Built on each call. */
    CellStatusMap cellStatus() const;
    /** Replaces the whole table; posts nothing. */
    void setCellStatus(const CellStatusMap &status);
    /** The stored mark, or `none`. */
    PuzzleCellState cellStatus(GridPosition position) const;
    /** Stores the mark and posts "PuzzleStatusChangedNotification". */
    void setCellStatus(PuzzleCellState state, GridPosition position);
    /** setCellStatus(none, …); the given mark is not consulted. */
    void clearCellStatus(PuzzleCellState state, GridPosition position);
    /** The mark is exactly `markedIncorrect`. */
    bool isMarkedIncorrect(GridPosition position) const;
    /** Marks the square revealed (true); false takes the mark off a square marked exactly revealed and leaves other marks. */
    void setMarkedRevealed(bool revealed, GridPosition position);
    /** The mark is exactly `markedRevealed`. */
    bool isMarkedRevealed(GridPosition position) const;
    /** @} */

    /** @name Accepted answers
     * @{ */
    /**
     * Whether the puzzle carries real answers: some square accepts two or more texts, or one that is neither
     * blank nor the placeholder "X" (a grid of blank squares carries none).
     */
    bool hasPuzzleSpecifiedAnswers() const { return m_hasPuzzleSpecifiedAnswers; }
    /** Sets the flag directly (builders that know better); forgets the cached completeness. */
    void setHasPuzzleSpecifiedAnswers(bool hasAnswers);
    /** The table of accepted answers: every square that was given a list. Built on each call. */
    AnswerListMap puzzleSpecifiedAnswers() const;
    /** Stores the square's accepted answers (the first is the one revealed) and recomputes hasPuzzleSpecifiedAnswers(). Posts nothing. */
    void setPuzzleSpecifiedAnswers(QStringList answers, GridPosition position);
    /** The stored answers of a white square; the empty list for any other square. */
    QStringList puzzleSpecifiedAnswers(GridPosition position) const;
    /** Recomputes hasPuzzleSpecifiedAnswers() from every stored list and forgets the cached completeness. */
    void updateHasPuzzleSpecifiedAnswers();
    /**
     * The letter a file showed in its solution grid for a square whose accepted answer it gave elsewhere (a
     * rebus square, or any square of a scrambled grid): kept apart from the answer so that writing the file
     * back shows the same letter. Nothing for other squares; changing the square's answers or colour forgets it.
     */
    std::optional<QChar> solutionGridLetter(GridPosition position) const;
    void setSolutionGridLetter(std::optional<QChar> letter, GridPosition position);
    /** @} */

public:
    /** @name Entries
     * Stored entries are always trimmed of white space and line ends.
     * @{ */
    /** The entry table: every square that was given an entry. Built on each call. */
    AnswerMap userEnteredAnswers() const;
    /** Stores the entry trimmed and forgets the cached completeness; records no step and posts nothing. */
    void programmaticSetUserAnswer(const QString &answer, GridPosition position);
    /**
     * Stores the texts at the positions, paired by index (as many as the shorter list). A square marked
     * incorrect, corrected or revealed is re-checked by a recorded check step. Then posts status changed,
     * content changed and, when this made the puzzle complete and correct, "CompleteAndCorrectPuzzleNotification".
     */
    void setUserAnswers(const QStringList &answers, const QList<GridPosition> &positions);
    /** setUserAnswers() for one square. */
    void setUserAnswer(const QString &answer, GridPosition position);
    /** The stored entry of a white square; the empty text for any other square. */
    QString userEnteredAnswer(GridPosition position) const;
    /** The entries of the word's squares concatenated, a single space for each blank square. */
    QString userEnteredAnswer(const PuzzleWord &word) const;
    /** userEnteredAnswer(position) trimmed is empty. */
    bool isBlankUserAnswer(GridPosition position) const;
    /** Removes every entry and mark (attributes and accepted answers stay); posts "PuzzleContentClearedNotification". */
    void clearUserAnswers();
    /** No stored entry has any character (untrimmed; entries of black squares count too). */
    bool hasNoUserAnswers() const;
    /** @} */

    /** @name Solving steps
     * @{ */
    /**
     * Applies a step made here: files it in the local session, carries out its actions, tells the delegate and
     * posts "SolvingStepDidApplyNotification" (whatever notificationsEnabled() says).
     */
    void applySolvingStep(const SolvingStep &step);
    /**
     * Plays a step already stored elsewhere into the grid and files it (into the named session when an ID is
     * given, else the local one) without telling the delegate, announcing it or recording further steps.
     */
    void replaySolvingStep(
        const SolvingStep &step, const std::optional<QString> &sessionID, std::optional<platform::Date> sessionStartDate, platform::Date stepDate);
    /**
     * Replays fetched steps, skipping those whose text the named session already holds within 0.05 s of their
     * date, then repairs the grid from the history as correctGridFromHistory() does.
     */
    void replayRemoteSteps(const QList<RemoteSolvingStep> &steps, const std::optional<QString> &sessionID, std::optional<platform::Date> sessionStartDate);
    /** @} */

    /** @name Content hash
     * @{ */
    /**
     * The puzzle's identity: SHA-256, as 64 lowercase hex digits, over the grid size, the accepted answers and
     * attributes of every square and the numbers and texts of the clues. Entries, marks, history and the
     * descriptive texts play no part. Worked out on the first read after a change of what it covers and kept.
     */
    QString contentHash() const;
    /** The exact bytes contentHash() digests (for tests and diagnostics). */
    QByteArray contentHashInput() const;
    /** @} */

    /** @name Completion, progress and correctness
     * An entry is accepted at a square when, trimmed, it equals one of the square's accepted answers trimmed,
     * ignoring case and diacritics, or when both it and the list of accepted answers are empty.
     * @{ */
    /** The solving history's stored elapsed time, in seconds. */
    double elapsedSolvingTime() const { return m_solvingHistory.elapsedSolvingTime(); }
    void setElapsedSolvingTime(double seconds) { m_solvingHistory.setElapsedSolvingTime(seconds); }
    /** The solving time to show: the history's derived time after a timer reset, else the larger of it and the stored time. */
    double coalescedElapsedSolvingTime() const;
    /** Applies a step that resets the timer. */
    void resetSolvingTimer();
    /** 0 without entries, 1 when solved (or, without real answers, when every white square is filled and none marked incorrect), else 0.5. */
    double completionProgress() const;
    /** The square's entry is blank or marked exactly incorrect (true for a square that is not white). */
    bool isIncompleteUserAnswer(GridPosition position) const;
    /** The white squares that still need work, in grid order. */
    QList<GridPosition> incompleteSquares() const;
    bool isIncomplete() const;
    /** The first square of the word that still needs work. */
    std::optional<GridPosition> firstIncompleteGridPosition(const PuzzleWord &word) const;
    bool isIncompleteWord(const PuzzleWord &word) const;
    /** The user's entry at the square is accepted. */
    bool isCorrectAnswer(GridPosition position) const;
    /** The given text would be accepted at the square. */
    bool isAcceptedAnswer(const QString &answer, GridPosition position) const;
    /**
     * Every white square holds an accepted answer; never true while the solution is scrambled or withheld,
     * nor for a grid whose white squares carry no real answer (none, blanks, or only the placeholder "X"),
     * which cannot be judged. A grid
     * without white squares is complete and correct. Cached until a change of attributes, answers, entries or
     * the scrambled flag.
     */
    bool isCompleteAndCorrect() const;
    /** @} */

    /** @name Grid and history reconciliation
     * @{ */
    /** Replays the whole history on a scratch grid and lists where the real grid differs. Changes nothing. */
    GridHistoryDiscrepancies gridHistoryDiscrepancies() const;
    /** The found entries of gridHistoryDiscrepancies(). */
    QList<std::pair<GridPosition, QString>> foundEntryDiscrepancies() const;
    /** Writes the stale entries (trimmed) and stale marks into the grid; returns how many were written. Found entries are not applied. */
    qint64 applyGridHistoryDiscrepancies(const GridHistoryDiscrepancies &discrepancies);
    /** applyGridHistoryDiscrepancies(gridHistoryDiscrepancies()); a result above 0 means the grid changed. */
    qint64 correctGridFromHistory();
    /**
     * Clears the incorrect marks of white squares whose entries are now accepted; returns how many. Nothing
     * while the solution is scrambled or withheld.
     */
    qint64 clearStaleIncorrectMarks();
    /** @} */

    /** @name Clues and words
     * Clue numbers are stored zero-based; every number here is the displayed one (stored + 1).
     * @{ */
    const ClueList &acrossClues() const { return m_acrossClues; }
    /** Replaces the across list and rebuilds the clue caches. */
    void setAcrossClues(ClueList clues);
    const ClueList &downClues() const { return m_downClues; }
    /** Replaces the down list and rebuilds the clue caches. */
    void setDownClues(ClueList clues);
    /** Replaces both lists and rebuilds the clue caches once (for builders that make both at a time). */
    void setClues(ClueList acrossClues, ClueList downClues);
    /** The across clues followed by the down clues. */
    ClueList allClues() const;
    /** The across list for `across`, the down list for `down`. */
    const ClueList &clues(PuzzleFocusDirection direction) const;
    /** The largest displayed clue number, 0 without clues; overwritten by every cache update. */
    qint64 highestClueNumber() const { return m_highestClueNumber; }
    void setHighestClueNumber(qint64 number) { m_highestClueNumber = number; }
    /** The displayed number of the first clue whose word starts on the square; 0 when none does. */
    qint64 clueNumber(GridPosition position) const;
    /** The first clue of the direction whose word covers the square. */
    std::shared_ptr<PuzzleClue> clueForWord(GridPosition position, PuzzleFocusDirection direction) const;
    /** The clue a freshly shown puzzle starts on: the first across or first down clue, whichever has the lower number (ties: across). */
    std::shared_ptr<PuzzleClue> firstClue() const;
    /**
     * The word reached by stepping `offset` clues from `word`, continuing from the last across clue to the
     * first down clue and round. Null only when there are no clues.
     */
    std::shared_ptr<const PuzzleWord> word(const PuzzleWord &word, qint64 offset) const;
    std::shared_ptr<const PuzzleWord> nextWord(const PuzzleWord &word) const;
    std::shared_ptr<const PuzzleWord> previousWord(const PuzzleWord &word) const;
    /** The word of clueForWord(position, direction). */
    std::shared_ptr<const PuzzleWord> word(GridPosition position, PuzzleFocusDirection direction) const;
    /** Rebuilds highestClueNumber() and the clue-number locations; builders that fill the lists otherwise call it when done. */
    void updateCachedClueInformation();
    /** The starting square of the displayed clue number; column 0, row 0 when the number is unknown. */
    GridPosition clueLocation(qint64 clueNumber) const;
    /** @} */

private:
    // The native document reads and writes every stored property directly, and the Across Lite reader and
    // writer walk the squares in place: every file read, saved or uploaded goes through them.
    friend class CrosswordPuzzleDocument;
    friend class AcrossLiteDecoder;
    friend struct AcrossLiteSquares;

    void forgetCompleteness() { m_cachedCompleteAndCorrectValue.reset(); }
    // What the content hash covers changed (size, attributes, accepted answers, clues).
    void forgetContent()
    {
        m_cachedCompleteAndCorrectValue.reset();
        m_cachedContentHash.reset();
    }

    // One square's entries in the four per-square tables. `present` says which tables hold an entry for it, so
    // the tables read exactly as maps would (a square never given a mark has no mark entry).
    struct Square
    {
        enum : quint8 {
            HasAttributes = 0x01,
            HasStatus = 0x02,
            HasAnswers = 0x04,
            HasEntry = 0x08,
        };
        QString entry;
        QStringList answers;
        PuzzleCellAttributes attributes;
        PuzzleCellState status;
        quint8 present = 0;
        // The solution grid's own letter for the square when it differs in kind from the answer (0: none).
        char16_t gridLetter = 0;
    };
    // The square of a position: the grid's own storage inside the grid, a side table outside it (entries may
    // name any position). find…() answers null where nothing was stored; slot() makes room.
    const Square *findSquare(GridPosition position) const;
    Square *findSquare(GridPosition position);
    Square &slot(GridPosition position);
    // The cell offset of a position inside the grid, or -1.
    qint64 offsetOf(GridPosition position) const
    {
        if (position.column < 0 || position.row < 0 || position.column >= m_gridSize.width || position.row >= m_gridSize.height)
            return -1;
        return position.row * m_gridSize.width + position.column;
    }
    GridPosition positionOf(qint64 offset) const { return GridPosition {offset % m_gridSize.width, offset / m_gridSize.width}; }
    bool isWhiteSquareAt(const Square &square) const { return square.attributes.contains(PuzzleCellAttributes::white); }
    bool isAcceptedAt(const QString &trimmedEntry, const Square *square) const;
    void storeEntry(GridPosition position, QString trimmedEntry);
    void storeStatus(GridPosition position, PuzzleCellState state);
    void storeAttributes(GridPosition position, PuzzleCellAttributes attributes);
    void clearEntriesAndMarks();
    template<typename Value, typename Read>
    QHash<GridPosition, Value> tableOf(quint8 flag, Read &&read) const;
    // Moves every stored square to its place in a grid of the new size.
    void relayoutSquares(GridSize size);
    void storePuzzleSpecifiedAnswers(GridPosition position, QStringList answers);
    void post(const QString &name) const;
    void postIfEnabled(const QString &name) const;

    // Steps (CrosswordPuzzleSteps.cpp).
    enum class StepMode {
        apply,
        replay,
    };
    void performActions(const SolvingStep &step, StepMode mode);
    void checkSquare(GridPosition position);
    void revealSquare(GridPosition position, StepMode mode);
    void resetPuzzleContent();

    std::optional<QUrl> m_localPuzzleURL;
    std::optional<QString> m_importedPuzzleUTI;
    std::optional<QByteArray> m_importedPuzzleData;
    std::optional<platform::Date> m_lastImportDate;
    std::optional<qint64> m_lastImportDataVersion;
    mutable std::optional<std::shared_ptr<CrosswordPuzzle>> m_reimportedPuzzle;
    std::optional<QString> m_puzzleSourceUniqueIdentifier;
    GridSize m_gridSize;
    std::optional<QString> m_publicationName;
    std::optional<KTGregorianDate> m_publicationDate;
    std::optional<platform::Date> m_downloadDate;
    QString m_author;
    QString m_title;
    QString m_copyright;
    QString m_puzzleNotes;
    SolutionState m_solutionState = SolutionState::available;
    quint16 m_scrambledSolutionChecksum = 0;
    std::optional<qint64> m_storedTimerState;
    bool m_isDiagramless = false;
    qint64 m_highestClueNumber = 0;
    // The starting square of each displayed clue number, sorted by number: built for every puzzle read, where a
    // hash table cost more than the clues' own numbering.
    std::vector<std::pair<qint64, GridPosition>> m_clueLocationsByNumber;
    SolvingHistory m_solvingHistory;
    bool m_notificationsEnabled = false;
    // The squares of the grid by cell offset, and the squares outside it that were given something.
    std::vector<Square> m_squares;
    QHash<GridPosition, Square> m_outsideSquares;
    bool m_hasPuzzleSpecifiedAnswers = false;
    // How many stored lists are real answers, kept up to date square by square so that filling a grid one
    // square at a time stays linear instead of rescanning every list on each change.
    qint64 m_realAnswerListCount = 0;
    mutable std::optional<bool> m_cachedCompleteAndCorrectValue;
    // Every applied step announces the hash; it only changes when the content does.
    mutable std::optional<QString> m_cachedContentHash;
    ClueList m_acrossClues;
    ClueList m_downClues;
    std::optional<std::map<OverlayImageType, QString>> m_overlayImageURLStrings;
    std::optional<std::map<OverlayImageType, QByteArray>> m_overlayImageData;
    std::weak_ptr<SolvingStepDelegate> m_solvingStepDelegate;
};
