/*
 * Describes one square of the grid to assistive technologies, as text put together from the
 * puzzle's current state. The name, the value and the text content go through the same
 * description, which first rereads the square through the view. The custom actions lead back to
 * the view: one switches the typing direction, the other moves the cursor to this square.
 */
#include <Gridscape/View/PuzzleCellUIElement.h>

#include <Gridscape/GridscapeBundle.h>
#include <Gridscape/View/AbstractPuzzleView.h>
#include <Gridscape/View/PuzzleView.h>
#include <Gridscape/View/PuzzleWordUIElement.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <Platform/UI/Accessibility/AccessibilityCustomAction.h>

#include <QAccessibleActionInterface>

using namespace Qt::StringLiterals;

PuzzleCellUIElement::PuzzleCellUIElement()
{
    setRole(QAccessible::EditableText);
}

void PuzzleCellUIElement::refreshFromPuzzle()
{
    // Without a view or a puzzle the fields keep what they last held, so a description is still
    // possible.
    if (!m_puzzleView || !m_puzzleView->puzzle())
        return;
    const CrosswordPuzzle &puzzle = *m_puzzleView->puzzle();
    // An entry made of blanks alone counts as empty and is later described as "blank"; other
    // entries are kept untrimmed.
    m_cellStringValue = puzzle.userEnteredAnswer(m_cellLocation).trimmed().isEmpty() ? QString() : puzzle.userEnteredAnswer(m_cellLocation);
    m_isCircled = puzzle.isCircled(m_cellLocation);
    m_isShaded = puzzle.isShaded(m_cellLocation);
    m_cellState = puzzle.cellStatus(m_cellLocation);
}

QString PuzzleCellUIElement::description()
{
    // The reread replaces whatever setCellStringValue() stored while a puzzle is there. An empty
    // shaded, circled square gives "blank, shaded, circled"; a wrong A that was checked gives "A,
    // marked incorrect", before localization.
    refreshFromPuzzle();
    QString text = m_cellStringValue.isEmpty() ? GridscapeLocalizedString(u"blank"_s) : m_cellStringValue;
    if (m_isShaded)
        text += GridscapeLocalizedString(u", shaded"_s);
    if (m_isCircled)
        text += GridscapeLocalizedString(u", circled"_s);
    // A mark left on a square that was emptied is not shown in the grid, and is not read out either.
    if (m_cellStringValue.isEmpty())
        return text;
    if (m_cellState == PuzzleCellState::markedIncorrect)
        text += GridscapeLocalizedString(u", marked incorrect"_s);
    else if (m_cellState == PuzzleCellState::markedCorrected)
        text += GridscapeLocalizedString(u", marked corrected"_s);
    else if (m_cellState == PuzzleCellState::markedRevealed)
        text += GridscapeLocalizedString(u", marked revealed"_s);
    return text;
}

QVariant PuzzleCellUIElement::value() const
{
    // The cast is needed because describing the square also updates its stored fields.
    return const_cast<PuzzleCellUIElement *>(this)->description();
}

QString PuzzleCellUIElement::label() const
{
    return const_cast<PuzzleCellUIElement *>(this)->description();
}

std::optional<QString> PuzzleCellUIElement::contentText() const
{
    return const_cast<PuzzleCellUIElement *>(this)->description();
}

bool PuzzleCellUIElement::isFocused() const
{
    if (platform::AccessibilityElement::isFocused())
        return true;
    // When the word was chosen as a whole, the view names the word element as focused, so this
    // comparison fails for its squares.
    return m_puzzleView && m_puzzleView->accessibilityFocusedUIElement().get() == this;
}

QList<std::shared_ptr<platform::AccessibilityCustomAction>> PuzzleCellUIElement::customActions() const
{
    // The actions hold the element weakly: they neither keep it alive after the tree is rebuilt
    // nor run on one that is gone, and then report false.
    const std::weak_ptr<const platform::AccessibilityElement> weakSelf = weak_from_this();
    const auto direction = platform::AccessibilityCustomAction::create(AbstractPuzzleView::changeFocusDirectionActionName(), [weakSelf] {
        const auto self = weakSelf.lock();
        const auto word = self ? std::dynamic_pointer_cast<PuzzleWordUIElement>(self->parentElement()) : nullptr;
        // The view is reached through the parent word here, so a square without a word element
        // above it cannot switch the direction.
        auto *view = word ? dynamic_cast<PuzzleView *>(word->parentView()) : nullptr;
        if (!view)
            return false;
        view->togglePuzzleFocusDirection();
        return true;
    });
    // Choosing the square through the assistive technology moves the cursor there.
    const auto choose = platform::AccessibilityCustomAction::create(QAccessibleActionInterface::setFocusAction(), [weakSelf] {
        // The weak pointer is to a const element, while moving the cursor needs a mutable one.
        const auto self = std::const_pointer_cast<platform::AccessibilityElement>(weakSelf.lock());
        const auto cell = std::dynamic_pointer_cast<PuzzleCellUIElement>(self);
        if (!cell || !cell->puzzleView())
            return false;
        cell->puzzleView()->accessibilitySelectCellElement(cell);
        return true;
    });
    return {direction, choose};
}
