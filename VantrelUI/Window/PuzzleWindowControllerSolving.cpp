// The puzzle window while solving: the clue lists and current clue following the grid, the timer and what
// it records, and the completion road.

#include <VantrelUI/Window/PuzzleWindowController.h>

#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Logging.h>
#include <VantrelUI/Timer/PuzzleTimer.h>
#include <VantrelUI/Timer/TimerViewController.h>
#include <VantrelUI/VantrelUIBundle.h>
#include <VantrelUI/Window/PuzzleWindowServices.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <Gridscape/Clues/ClueListDataSource.h>
#include <Gridscape/Clues/ClueListTableView.h>
#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/View/PuzzleView.h>

#include <KTUIKit/Alerts/KTDefaultAlerts.h>
#include <KTUIKit/Tables/KTTableViewUtilities.h>
#include <KTUIKit/Web/KTWebContentLabel.h>

#include <Platform/Core/Dispatch/MainQueue.h>

#include <QFontDatabase>
#include <QPointer>

using namespace Qt::StringLiterals;

// MARK: - Current clue and clue lists

void PuzzleWindowController::updateCurrentClueLabel()
{
    // The clue is read from the selected row of the list for the grid's direction, not from the
    // puzzle, so the rows must be selected before this is called.
    if (!m_puzzleView || !m_currentClueLabel)
        return;
    const bool down = m_puzzleView->puzzleFocusDirection() == PuzzleFocusDirection::down;
    ClueListTableView *table = down ? m_downCluesTableView : m_acrossCluesTableView;
    ClueListDataSource *source = down ? m_downTableDataSource.get() : m_acrossTableDataSource.get();
    if (!table || !source)
        return;
    const int row = table->selectedRow();
    // With no row selected the label keeps the clue it had; it is not emptied.
    if (row < 0)
        return;
    const auto clue = source->clueAt(row);
    if (!clue)
        return;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(22);
    m_currentClueLabel->setHtmlString(clue->displayHTML(font, true, u"&nbsp;"_s, QString(), false, false, true));
}

void PuzzleWindowController::notesPopoverDidChange(QWidget *attachedPopover)
{
    // The same popover reported again only renews the band. A new one takes over the event filter,
    // so the former one no longer reaches this controller; null only removes the filter.
    if (m_notesPopover != attachedPopover) {
        if (m_notesPopover)
            m_notesPopover->removeEventFilter(this);
        m_notesPopover = attachedPopover;
        // It is placed and sized as it shows and again when its page changes.
        if (attachedPopover)
            attachedPopover->installEventFilter(this);
    }
    updateCurrentClueExcludedBand();
}

void PuzzleWindowController::updateCurrentClueExcludedBand()
{
    if (!m_currentClueLabel)
        return;
    // Room left between the words and the popover's edges.
    constexpr int BandMargin = 8;
    // Stays empty unless the popover really covers the clue, and passing it empty takes away an
    // earlier band.
    std::optional<KTWebContentLabel::Band> band;
    if (m_notesPopover && m_notesPopover->isVisible() && m_currentClueLabel->isVisible()) {
        const QRect cover = m_notesPopover->frameGeometry();
        // Both rectangles are in global coordinates, and the band is then made relative to the
        // label's left edge. With the label at 300 and a popover covering 400 to 599, the band
        // runs from 92 to 308, margins included. It may start below 0 when the popover begins left
        // of the label.
        const QRect clue(m_currentClueLabel->mapToGlobal(QPoint(0, 0)), m_currentClueLabel->size());
        // The popover hangs over the clue: the words keep to its left and right.
        if (cover.intersects(clue))
            band = KTWebContentLabel::Band {double(cover.left() - clue.left() - BandMargin), double(cover.right() + 1 - clue.left() + BandMargin)};
    }
    m_currentClueLabel->setExcludedBand(band);
}

void PuzzleWindowController::updateClueListHighlightState()
{
    if (!m_puzzleView)
        return;
    // The lists get opposite values, so only the one in the grid's direction highlights its clue;
    // the other still has its crossing clue selected.
    const bool down = m_puzzleView->puzzleFocusDirection() == PuzzleFocusDirection::down;
    if (m_acrossCluesTableView)
        m_acrossCluesTableView->setHighlightsSelectedClue(!down);
    if (m_downCluesTableView)
        m_downCluesTableView->setHighlightsSelectedClue(down);
}

void PuzzleWindowController::selectClueRow(ClueListTableView *table, const std::shared_ptr<const PuzzleWord> &word)
{
    if (!table)
        return;
    // The word's clue index serves as the row number, so the table must list its clues in the
    // puzzle's order. Without a word, as on a square with no crossing, the old selection is
    // cleared so that it does not point to a clue elsewhere.
    if (word)
        selectRowAndScrollToVisible(*table, int(word->clueArrayIndex()), 1);
    else
        table->deselectAll();
    table->viewport()->update();
}

void PuzzleWindowController::squareSelected(GridPosition square)
{
    if (!isWindowLoaded())
        return;
    const auto puzzle = gridPuzzle();
    if (!puzzle)
        return;
    // Puts the keyboard back on the grid, even when the selection came from a click in a clue
    // list.
    makePuzzleViewFirstResponder();
    const PuzzleFocusDirection direction = m_puzzleView->puzzleFocusDirection();
    const PuzzleFocusDirection other = direction == PuzzleFocusDirection::down ? PuzzleFocusDirection::across : PuzzleFocusDirection::down;
    // A square can belong to a word each way. The one in the grid's direction and the crossing one
    // each go to their own list, and either may be null.
    const auto word = puzzle->word(square, direction);
    const auto crossing = puzzle->word(square, other);
    ClueListTableView *directionTable = direction == PuzzleFocusDirection::down ? m_downCluesTableView : m_acrossCluesTableView;
    ClueListTableView *otherTable = direction == PuzzleFocusDirection::down ? m_acrossCluesTableView : m_downCluesTableView;
    // Both lists are brought up to date before the label, which reads its clue from the selected
    // row.
    selectClueRow(directionTable, word);
    selectClueRow(otherTable, crossing);
    updateCurrentClueLabel();
    // The selection is part of what the window restores, so each move marks the saved state as out
    // of date.
    if (PuzzleDocument *document = puzzleDocument())
        document->invalidateRestorableState();
}

bool PuzzleWindowController::puzzleViewSkipsToBlankAfterLetterEntry(const PuzzleGridController &)
{
    const auto &preferences = VantrelPreferences::sharedInstance();
    // Skipping to blanks has an effect only while typing moves the focus at all, so both
    // preferences must be on.
    return preferences.advanceFocusAfterEntry() && preferences.advanceToNextUnsolvedWhenAdvancing();
}

bool PuzzleWindowController::puzzleViewSkipsToBlankAfterChangingWords(const PuzzleGridController &)
{
    return VantrelPreferences::sharedInstance().jumpToBlankAfterNewWord();
}

bool PuzzleWindowController::puzzleViewSkipsToNextWordAfterFinishingWord(const PuzzleGridController &)
{
    const auto &preferences = VantrelPreferences::sharedInstance();
    // Depends on the advance preference in the same way: with advancing off, a finished word does
    // not lead to the next.
    return preferences.advanceFocusAfterEntry() && preferences.advanceToNextWordAfterCompletingWord();
}

void PuzzleWindowController::tableClueSelected(QObject *sender)
{
    auto *table = qobject_cast<platform::TableView *>(sender);
    if (!table)
        return;
    // Which list was clicked decides the source for the row. A sender that is neither table
    // changes nothing.
    ClueListDataSource *source = table == m_acrossCluesTableView ? m_acrossTableDataSource.get()
        : table == m_downCluesTableView                          ? m_downTableDataSource.get()
                                                                 : nullptr;
    if (!source)
        return;
    const int row = table->selectedRow();
    const auto puzzle = gridPuzzle();
    // A click on empty space (row -1) or on a clue without a word in the grid leaves the selection
    // alone, yet the grid still gets the keyboard below.
    if (row != -1 && puzzleDocument() && puzzle && m_puzzleView)
        if (const auto clue = source->clueAt(row); clue && clue->gridWord()) {
            const auto &word = clue->gridWord();
            // The direction goes first because squareSelected() reads it from the grid; in the
            // other order it could pick the clue of the crossing word.
            m_puzzleView->setPuzzleFocusDirection(word->direction());
            GridPosition target = word->startingSquare();
            // With the preference on, a word whose first two squares are complete is entered at
            // its third. A word with no incomplete square is entered at its start.
            if (VantrelPreferences::sharedInstance().jumpToBlankAfterNewWord())
                if (const auto blank = puzzle->firstIncompleteGridPosition(*word))
                    target = *blank;
            m_puzzleView->setSelectedSquare(target);
        }
    // Typing goes on into the grid.
    makePuzzleViewFirstResponder();
}

// MARK: - Timer

void PuzzleWindowController::showPuzzleTimer()
{
    // Stops a debug build when the layout made no container; a release build just returns.
    Q_ASSERT(m_timerViewContainer);
    if (!m_timerViewContainer)
        return;
    // The display is renewed on showing, so it does not wait for the next tick to be right.
    m_timerViewContainer->setVisible(true);
    if (m_timerViewController)
        m_timerViewController->updateTimerDisplay();
}

void PuzzleWindowController::hidePuzzleTimer()
{
    if (m_timerViewContainer)
        m_timerViewContainer->setVisible(false);
}

void PuzzleWindowController::togglePuzzleTimer()
{
    if (!m_timerViewContainer)
        return;
    // isHidden() asks about the container itself, so a shown timer in a window not yet on screen
    // does not count as hidden.
    if (m_timerViewContainer->isHidden())
        showPuzzleTimer();
    else
        hidePuzzleTimer();
}

void PuzzleWindowController::resetPuzzleTimer()
{
    // The timer itself pauses (a stop), resets and starts again when it ran: the delegate records each.
    m_puzzleTimer->reset();
    if (m_timerViewController)
        m_timerViewController->updateTimerDisplay();
}

void PuzzleWindowController::startPuzzleTimerAfterReactivation()
{
    const auto puzzle = gridPuzzle();
    // m_timerWasPaused means paused by losing the keyboard, not by the user. It begins true, so
    // the first activation starts the timer; a timer the user paused has it false and stays
    // paused.
    if (!m_timerWasPaused || !puzzle || puzzle->isCompleteAndCorrect())
        return;
    m_puzzleTimer->start();
    m_timerWasPaused = false;
}

void PuzzleWindowController::pausePuzzleTimerAfterDeactivation()
{
    // A timer the user paused is not running here, so the flag stays false and coming back to the
    // window does not start it.
    if (!m_puzzleTimer->isRunning() || m_timerWasPaused)
        return;
    m_puzzleTimer->pause();
    m_timerWasPaused = true;
}

void PuzzleWindowController::solverTypedIntoPuzzle()
{
    const auto puzzle = gridPuzzle();
    // A stopped timer with the flag false is one the user paused, and only that case goes on. With
    // the flag true, the next activation starts it anyway.
    if (m_puzzleTimer->isRunning() || m_timerWasPaused || !puzzle || puzzle->isCompleteAndCorrect())
        return;
    // Time must not run in a window without the keyboard, so the pause is turned into one that
    // startPuzzleTimerAfterReactivation() ends.
    if (!isWindowLoaded() || !window()->isActiveWindow()) {
        m_timerWasPaused = true; // the next activation starts it
        return;
    }
    m_puzzleTimer->start();
    if (m_timerViewController)
        m_timerViewController->updateTimerDisplay();
}

void PuzzleWindowController::puzzleTimerTicked(PuzzleTimer &timer)
{
    // The puzzle gets the time on every tick, so a save in the middle of a run writes the time
    // shown.
    if (const auto puzzle = gridPuzzle())
        puzzle->setElapsedSolvingTime(timer.elapsedTime());
    if (m_timerViewController)
        m_timerViewController->updateTimerDisplay();
}

void PuzzleWindowController::puzzleTimerDidStart(PuzzleTimer &timer)
{
    // The starting point for puzzleTimerDidStop(), which compares against it to see whether any
    // time was counted.
    m_elapsedAtTimerStart = timer.elapsedTime();
    if (const auto puzzle = gridPuzzle())
        puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::startTimer()));
    if (m_timerViewController)
        m_timerViewController->updateTimerDisplay();
}

void PuzzleWindowController::puzzleTimerDidStop(PuzzleTimer &timer)
{
    // The stop goes into the history before the document is marked changed, so a save made at that
    // moment already contains it.
    if (const auto puzzle = gridPuzzle())
        puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::stopTimer()));
    // Time counted while solving is kept: the document is saved with it (at once, so a quit or a close that
    // stopped the timer saves it too). A puzzle only looked at is left as it was.
    PuzzleDocument *document = puzzleDocument();
    // A run from 120 to 135 seconds marks a document the solver has changed; one that starts and
    // stops at 120 does not.
    if (document && document->isChangedBySolver() && timer.elapsedTime() > m_elapsedAtTimerStart)
        document->updateChangeCount(platform::Document::ChangeType::done);
    // Moved up to the present time, so a second stop without counting in between does not mark the
    // document again.
    m_elapsedAtTimerStart = timer.elapsedTime();
    if (m_timerViewController)
        m_timerViewController->updateTimerDisplay();
}

void PuzzleWindowController::puzzleTimerDidReset(PuzzleTimer &)
{
    if (const auto puzzle = gridPuzzle())
        puzzle->resetSolvingTimer();
}

// MARK: - Completion road

void PuzzleWindowController::puzzleCompletedCorrectly(const std::shared_ptr<CrosswordPuzzle> &puzzle)
{
    // Compares the object itself, so a message about a puzzle in another window, or about one this
    // grid no longer shows, is ignored.
    if (!puzzle || puzzle != gridPuzzle())
        return;
    // Stopping first puts the stop into the history, which the next step adds up. The time is in
    // turn adopted before the save, so the file holds the final figure.
    if (m_puzzleTimer->isRunning())
        m_puzzleTimer->pause();
    adoptCoalescedElapsedTime(true);
    m_puzzleView->updateOverlayImages();
    PuzzleDocument *document = puzzleDocument();
    // A file read with losses is not written over without the user asking: its solve is autosaved beside it.
    if (document && document->fileURL()) {
        // A document with no file yet skips both roads and is not saved here.
        if (document->autosavesInPlace())
            document->saveDocument();
        else
            (void)document->autosave();
    }
    const auto &preferences = VantrelPreferences::sharedInstance();
    const bool closes = preferences.closesWindowAfterSolving();
    // When a message is shown, closing is left to it, so the document stays open until the solver
    // has answered. Without a message it closes at once, or stays open if the preference says so.
    if (preferences.showsPuzzleCompletionMessage())
        showCompletionPanel(puzzle, closes);
    else if (closes && document)
        document->close();
}

void PuzzleWindowController::adoptCoalescedElapsedTime(bool allowLowering)
{
    const auto puzzle = gridPuzzle();
    if (!puzzle)
        return;
    // With 300 seconds in the history and 320 on the timer, the result is 300 if lowering is
    // allowed and 320 if not.
    double time = puzzle->coalescedElapsedSolvingTime();
    if (!allowLowering)
        time = std::max(time, m_puzzleTimer->elapsedTime());
    // Timer and puzzle get the same value, otherwise the next tick would overwrite the puzzle's
    // time with the timer's old count.
    m_puzzleTimer->setElapsedTime(time);
    puzzle->setElapsedSolvingTime(time);
    if (m_timerViewController)
        m_timerViewController->updateTimerDisplay();
}

void PuzzleWindowController::showCompletionPanel(const std::shared_ptr<CrosswordPuzzle> &puzzle, bool closingDocumentAfterwards)
{
    PuzzleDocument *document = puzzleDocument();
    std::function<void()> after;
    // Held weakly, as the document may be gone by the time the completion window closes. If the
    // document is to stay open, the handler is left empty.
    if (closingDocumentAfterwards)
        after = [weak = QPointer<PuzzleDocument>(document)] {
            if (weak)
                weak->close();
        };
    const bool showsTime = m_timerViewContainer && !m_timerViewContainer->isHidden();
    // The document keeps one completion window and shows it again. Its close handler is replaced
    // each time, even by an empty one, so an earlier wish to close the document does not linger.
    if (document)
        if (PuzzleCompletionWindow *existing = document->completionWindowController()) {
            existing->setShowsSolvingTimeByDefault(showsTime);
            existing->setWindowWillCloseHandler(after);
            existing->showWindow();
            return;
        }
    std::unique_ptr<PuzzleCompletionWindow> completion;
    if (const auto &factory = PuzzleWindowServices::completionWindowFactory()) {
        // A factory that throws is logged and then treated like no factory at all: the alert below
        // takes its place and carries the same closing step.
        try {
            completion = factory(puzzle, showsTime);
        } catch (const std::exception &error) {
            qCWarning(lcVantrelUI).noquote() << u"Could not make the completion window: "_s + QString::fromUtf8(error.what());
        }
    }
    if (!completion) {
        showCompletionAlert(after);
        return;
    }
    // The window belongs to the document and may outlast this controller, hence the weak pointer.
    completion->setSolveAnotherHandler([weak = QPointer<PuzzleWindowController>(this)] {
        if (weak)
            weak->openNextPuzzleOrWelcome();
    });
    completion->setWindowWillCloseHandler(after);
    // The plain pointer is taken before ownership moves to the document, since the unique pointer
    // is empty afterwards.
    PuzzleCompletionWindow *shown = completion.get();
    if (document)
        document->setCompletionWindowController(std::move(completion));
    shown->showWindow();
    if (!document)
        completion.reset();
}

void PuzzleWindowController::showCompletionAlert(std::function<void()> then)
{
    // Before the window is loaded there is nothing to attach a sheet to, so null is passed.
    QWidget *window = isWindowLoaded() ? this->window() : nullptr;
    ktRunSimpleChoicePanel(VantrelUILocalizedString(u"Congratulations!"_s),
        VantrelUILocalizedString(u"You have completed this puzzle. Would you like to solve another?"_s), VantrelUILocalizedString(u"Solve Another"_s),
        std::nullopt, VantrelUILocalizedString(u"Maybe Later"_s), KTSimpleAlertCancelButtonKeyboardEquivalent, window,
        [weak = QPointer<PuzzleWindowController>(this), then = std::move(then)](int response) {
            if (response == 1000) {
                // The sheet has ended before the next puzzle opens.
                platform::MainQueue::async([weak, then] {
                    // The next puzzle is asked for before the closing step runs, because the
                    // choice depends on this grid's puzzle. The closing step runs even if the
                    // controller has gone meanwhile.
                    if (weak)
                        weak->openNextPuzzleOrWelcome();
                    if (then)
                        then();
                });
                return;
            }
            // Any other answer opens nothing and goes straight to the closing step.
            if (then)
                then();
        });
}

void PuzzleWindowController::openNextPuzzleOrWelcome()
{
    PuzzleApplicationRouting *routing = PuzzleWindowServices::applicationRouting();
    if (!routing) {
        qCWarning(lcVantrelUI) << "No application to open the next puzzle";
        return;
    }
    const auto puzzle = gridPuzzle();
    // The source's identifier decides what comes next. A puzzle without one, or a grid without a
    // puzzle, leads to the screen for an untitled document.
    if (puzzle && puzzle->puzzleSourceUniqueIdentifier())
        routing->openNextPuzzleForSourceWithUniqueIdentifier(*puzzle->puzzleSourceUniqueIdentifier());
    else
        routing->presentUIForUntitledDocument();
}
