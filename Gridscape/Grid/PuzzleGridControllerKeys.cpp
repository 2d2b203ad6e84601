// Keystrokes: letters fill squares, typed numbers jump to clues, Return and Tab move between words, the
// arrows move the cursor or jump words, and a few control keys delete, switch direction, toggle a circle
// or cancel. What the grid cannot use beeps.

#include <Gridscape/Grid/PuzzleGridController.h>

#include <Gridscape/Grid/PuzzleGridHost.h>
#include <Gridscape/Grid/PuzzleViewDelegate.h>
#include <Gridscape/GridscapeBundle.h>
#include <Gridscape/Preferences/VantrelPreferences.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <KTFoundation/Observers/KTMainActorTimer.h>
#include <KTFoundation/Observers/KTMainActorUndo.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/Core/Undo/UndoManager.h>
#include <Platform/UI/Events/KeyEvent.h>

using namespace Qt::StringLiterals;
namespace KeyCharacter = platform::KeyCharacter;

namespace
{

// Any of these held makes the grid beep: they belong to menu shortcuts, never to typing.
constexpr platform::ModifierFlags ShortcutModifiers = platform::ModifierControl | platform::ModifierOption | platform::ModifierCommand;

constexpr char16_t LineFeed = 0x000A;
constexpr char16_t Asterisk = u'*';

// Arrow index 0 up, 1 down, 2 left, 3 right: the plain arrow's step.
constexpr qint64 ArrowAcrossStep[4] = {0, 0, -1, 1};
constexpr qint64 ArrowDownStep[4] = {-1, 1, 0, 0};

bool isLetter(char16_t character)
{
    return (character >= u'A' && character <= u'Z') || (character >= u'a' && character <= u'z');
}

int arrowIndex(char16_t character)
{
    return int(character - KeyCharacter::UpArrow);
}

qint64 decimalDigitCount(qint64 number)
{
    return QString::number(number).size();
}

} // namespace

void PuzzleGridController::keyDown(const platform::KeyEvent &event)
{
    if (event.type != platform::KeyEvent::Type::KeyDown || m_editingMode == PuzzleViewEditingMode::viewing)
        return;
    if (event.modifierFlags & ShortcutModifiers) {
        m_host.beep();
        return;
    }
    const QString characters = event.charactersIgnoringModifiers;
    if (characters.isEmpty()) {
        m_host.beep();
        return;
    }
    const char16_t character = characters.at(0).unicode();
    if (handleKeystroke(character))
        return;

    const bool shift = event.hasModifier(platform::ModifierShift);
    switch (character) {
    case KeyCharacter::UpArrow:
    case KeyCharacter::DownArrow:
    case KeyCharacter::LeftArrow:
    case KeyCharacter::RightArrow: {
        const int index = arrowIndex(character);
        const bool handled = shift ? moveFocusToWordForShiftedArrowKey(index) : moveFocusForArrowKey(index);
        if (!handled)
            m_host.beep();
        return;
    }
    case KeyCharacter::ForwardDelete:
        userDrivenSetAnswerString(QString(), m_selectedSquare, false);
        return;
    case KeyCharacter::Home:
        if (!moveFocusToStartOfActiveWord())
            m_host.beep();
        return;
    case KeyCharacter::End:
        if (!m_activeWord)
            m_host.beep();
        else if (m_puzzle)
            changeFocusToWord(m_activeWord, m_activeWord->endingSquare());
        return;
    default:
        m_host.beep();
        return;
    }
}

bool PuzzleGridController::handleKeystroke(char16_t character)
{
    return handleLetterKeystroke(character) || handleDigitKeystroke(character) || handleControlKeystroke(character);
}

bool PuzzleGridController::handleLetterKeystroke(char16_t character)
{
    if (!isLetter(character))
        return false;
    if (inDirectClueEntryMode()) {
        // A letter cancels a typed number; the letter itself is dropped (and beeps) so it cannot land in a
        // square the solver did not mean.
        exitDirectClueEntryMode(false);
        return false;
    }
    userDrivenSetAnswerString(QString(QChar(character)).toUpper(), m_selectedSquare, false);
    return true;
}

bool PuzzleGridController::handleDigitKeystroke(char16_t character)
{
    if (!QChar(character).isDigit())
        return false;
    // Only ASCII digits parse, so digits of other scripts beep like a number beyond the highest clue.
    const QString candidate = m_directClueNumber + QChar(character);
    bool ok = false;
    const qint64 number = candidate.toLongLong(&ok, 10);
    if (!ok || !isValidDirectClueNumber(number))
        return false;
    m_directClueNumber = candidate;
    restartDirectClueDismissalTimer();
    return true;
}

bool PuzzleGridController::handleControlKeystroke(char16_t character)
{
    if (!m_puzzle)
        return false;
    switch (character) {
    case KeyCharacter::Return:
    case KeyCharacter::Enter:
    case KeyCharacter::Tab:
    case LineFeed:
        return handleReturnOrTabKeystroke();
    case KeyCharacter::BackTab: {
        const std::shared_ptr<CrosswordPuzzle> puzzle = m_puzzle;
        moveFocusToPreviousWord(*puzzle);
        return true;
    }
    case KeyCharacter::Escape:
        if (!inDirectClueEntryMode())
            return false;
        exitDirectClueEntryMode(false);
        return true;
    case KeyCharacter::Space:
        if (VantrelPreferences::sharedInstance().spacebarSwitchesOrientation())
            changeOrientationBasedOnUserAction();
        else
            performDeleteAndMoveForwardAction();
        return true;
    case Asterisk:
        toggleCircle(m_selectedSquare);
        return true;
    case KeyCharacter::Delete:
        if (inDirectClueEntryMode()) {
            m_directClueNumber.chop(1);
            restartDirectClueDismissalTimer();
        } else {
            performDeleteAndMoveBackwardAction();
        }
        return true;
    default:
        return false;
    }
}

// The circle is part of the puzzle's content (and its content hash), so toggling it is undoable like every
// other change the grid makes.
void PuzzleGridController::toggleCircle(GridPosition square)
{
    if (!m_puzzle)
        return;
    if (platform::UndoManager *undoManager = m_host.undoManager()) {
        ktRegisterUndoOnMainActor<PuzzleGridController>(*undoManager, this, [square](PuzzleGridController &controller) { controller.toggleCircle(square); });
        undoManager->setActionName(GridscapeLocalizedString(u"Toggle Circle"_s));
    }
    m_puzzle->toggleCircle(square);
    setNeedsDisplayInSquare(square);
}

bool PuzzleGridController::handleReturnOrTabKeystroke()
{
    if (inDirectClueEntryMode()) {
        exitDirectClueEntryMode(true);
        return true;
    }
    // A Return typed to confirm a number the timer has just committed must not also move to the next word.
    if (m_lastDirectClueDismissalTimerFireDate) {
        const double elapsed = platform::Clock::current()->now().secondsSince(*m_lastDirectClueDismissalTimerFireDate);
        if (elapsed >= 0 && elapsed < ReturnSwallowWindow)
            return true;
    }
    if (const std::shared_ptr<CrosswordPuzzle> puzzle = m_puzzle)
        moveFocusToNextWord(*puzzle);
    return true;
}

bool PuzzleGridController::isValidDirectClueNumber(qint64 number) const
{
    return m_puzzle && number >= 1 && number <= m_puzzle->highestClueNumber();
}

void PuzzleGridController::restartDirectClueDismissalTimer()
{
    // The pending number is drawn over the grid.
    m_host.setNeedsDisplay();
    if (!m_puzzle || m_directClueNumber.isEmpty())
        return;
    const double delay = m_directClueNumber.size() < decimalDigitCount(m_puzzle->highestClueNumber()) ? LongClueNumberCommitDelay : ShortClueNumberCommitDelay;
    if (m_directClueDismissalTimer) {
        m_directClueDismissalTimer->setFireDate(platform::Clock::current()->now().addingSeconds(delay));
        return;
    }
    m_directClueDismissalTimer = ktScheduledMainActorTimer(delay, false, [controller = QPointer<PuzzleGridController>(this)](platform::Timer &timer) {
        if (controller)
            controller->directClueDismissalTimerFired(timer);
    });
}

void PuzzleGridController::directClueDismissalTimerFired(platform::Timer &timer)
{
    m_lastDirectClueDismissalTimerFireDate = timer.fireDate();
    exitDirectClueEntryMode(true);
    timer.invalidate();
    m_directClueDismissalTimer.reset();
}

void PuzzleGridController::exitDirectClueEntryMode(bool committing)
{
    bool ok = false;
    const qint64 number = m_directClueNumber.toLongLong(&ok, 10);
    if (committing && m_puzzle && ok && isValidDirectClueNumber(number)) {
        const GridPosition location = m_puzzle->clueLocation(number);
        const PuzzleFocusDirection current = puzzleFocusDirection();
        const PuzzleFocusDirection other = current == PuzzleFocusDirection::across ? PuzzleFocusDirection::down : PuzzleFocusDirection::across;
        const std::shared_ptr<const PuzzleWord> sameWord = m_puzzle->word(location, current);
        const std::shared_ptr<const PuzzleWord> otherWord = m_puzzle->word(location, other);
        // Keep the typing direction when its word starts at the clue's square, unless only the other word
        // still needs work.
        const bool keepDirection = sameWord && sameWord->startingSquare() == location
            && (m_puzzle->isIncompleteWord(*sameWord) || !otherWord || !m_puzzle->isIncompleteWord(*otherWord));
        const std::shared_ptr<const PuzzleWord> chosen = keepDirection ? sameWord : otherWord;
        if (chosen) {
            setActiveWord(chosen);
            setSelectedSquare(location);
        }
    }
    m_directClueNumber.clear();
    restartDirectClueDismissalTimer();
}

bool PuzzleGridController::moveFocusForArrowKey(int index)
{
    if (index < 0 || index > 3)
        return false;
    const bool pause = m_editingMode != PuzzleViewEditingMode::composing && VantrelPreferences::sharedInstance().pauseOnDirectionSwitchViaArrowKeys();
    return userDrivenChangeFocus(ArrowAcrossStep[index], ArrowDownStep[index], pause);
}

bool PuzzleGridController::moveFocusToWordForShiftedArrowKey(int index)
{
    if (!m_puzzle || index < 0 || index > 3)
        return false;
    const std::shared_ptr<CrosswordPuzzle> puzzle = m_puzzle;
    const PuzzleFocusDirection reference = puzzleFocusDirection();
    const bool vertical = index < 2;
    const bool alongReference = vertical == (reference == PuzzleFocusDirection::down);
    if (alongReference) {
        // Up and left go back a word, down and right on.
        if (index == 0 || index == 2)
            moveFocusToPreviousWord(*puzzle);
        else
            moveFocusToNextWord(*puzzle);
        return true;
    }

    // Across the typing direction: the word in the typing direction under the first white square that way.
    GridPosition square = m_selectedSquare;
    while (true) {
        square = square.relativeSquare(ArrowAcrossStep[index], ArrowDownStep[index]);
        if (!puzzle->isInPuzzleBounds(square))
            return false;
        if (puzzle->isWhiteSquare(square))
            break;
    }
    const std::shared_ptr<const PuzzleWord> word = puzzle->word(square, reference);
    if (!word)
        return false;
    GridPosition target = word->startingSquare();
    if (delegateSkipsToBlankAfterChangingWords()) {
        if (const auto incomplete = puzzle->firstIncompleteGridPosition(*word))
            target = *incomplete;
    }
    changeFocusToWord(word, target);
    return true;
}

bool PuzzleGridController::moveFocusToStartOfActiveWord()
{
    if (!m_activeWord)
        return false;
    if (m_puzzle) {
        const std::shared_ptr<const PuzzleWord> word = m_activeWord;
        GridPosition square = word->startingSquare();
        if (delegateSkipsToBlankAfterChangingWords()) {
            if (const auto incomplete = m_puzzle->firstIncompleteGridPosition(*word))
                square = *incomplete;
        }
        changeFocusToWord(word, square);
    }
    return true;
}
