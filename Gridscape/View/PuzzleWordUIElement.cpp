/*
 * Presents one word of the grid to assistive technologies as a group element with one child
 * element per square. The label, the child list and the selected child all draw on cellElements(),
 * which builds the cells once and then returns the same objects, so they can be compared by
 * pointer with the view's focused element. The view and the word therefore have to be set before
 * the first request for cells. The view is held through a QPointer, so label and selection come
 * back empty once it is gone.
 */
#include <Gridscape/View/PuzzleWordUIElement.h>

#include <Gridscape/GridscapeBundle.h>
#include <Gridscape/View/AbstractPuzzleView.h>
#include <Gridscape/View/PuzzleCellUIElement.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/UI/Accessibility/AccessibilityCustomAction.h>

#include <QAccessibleActionInterface>

using namespace Qt::StringLiterals;

PuzzleWordUIElement::PuzzleWordUIElement()
{
    setRole(QAccessible::Grouping);
}

// Only the coordinate along the word's direction counts: in an across word starting at column 3, a
// square in column 5 gives 5 - 3 + 1 = 3. Nothing checks that the square lies in the word, so one
// outside it can give a number below 1 or above the length.
qint64 PuzzleWordUIElement::squareNumberInWordForPuzzleSquare(GridPosition square) const
{
    if (!m_puzzleWord)
        return 0;
    const GridPosition start = m_puzzleWord->startingSquare();
    return m_puzzleWord->isAcross() ? square.column - start.column + 1 : square.row - start.row + 1;
}

QString PuzzleWordUIElement::label() const
{
    if (!m_puzzleView || !m_puzzleView->puzzle() || !m_puzzleWord)
        return {};
    const CrosswordPuzzle &puzzle = *m_puzzleView->puzzle();
    const std::shared_ptr<PuzzleClue> clue = puzzle.clueForWord(m_puzzleWord->startingSquare(), m_puzzleWord->direction());
    if (!clue)
        return {};
    QStringList parts;
    parts.append(clue->accessibilityDescription());
    parts.append(GridscapeLocalizedString(u"%ld squares"_s).replace(u"%ld"_s, QString::number(m_puzzleWord->length())));

    const QList<std::shared_ptr<PuzzleCellUIElement>> cells = cellElements();
    QStringList values;
    bool anything = false;
    // Values are gathered for every square, but a single entry, circle or shading anywhere is
    // enough to have them all read out; only a word with none of these is shortened to "all
    // blank".
    for (const auto &cell : cells) {
        values.append(cell->value().toString());
        anything = anything || !cell->cellStringValue().isEmpty() || cell->isCircled() || cell->isShaded();
    }
    parts.append(anything ? values.join(u", "_s) : GridscapeLocalizedString(u"all blank"_s));

    // Active means that the view holds this very word object, since the pointers are compared and
    // not the squares.
    const bool isActive = m_puzzleView->activeWord().get() == m_puzzleWord.get();
    const GridPosition target = m_puzzleView->controller().nextUnsolvedSquareForSquare(*m_puzzleWord, m_puzzleWord->startingSquare(), isActive);
    parts.append(GridscapeLocalizedString(u"square %ld selected"_s).replace(u"%ld"_s, QString::number(squareNumberInWordForPuzzleSquare(target))));
    return parts.join(u", "_s);
}

QList<std::shared_ptr<PuzzleCellUIElement>> PuzzleWordUIElement::cellElements() const
{
    if (m_cellCache)
        return *m_cellCache;
    QList<std::shared_ptr<PuzzleCellUIElement>> cells;
    if (m_puzzleView && m_puzzleView->puzzle() && m_puzzleWord) {
        // A const method gets a pointer to const here, and the cast makes it usable as the cells'
        // parent. shared_from_this() requires that a shared_ptr already owns this element.
        const auto self = std::const_pointer_cast<platform::AccessibilityElement>(shared_from_this());
        for (const GridPosition &square : m_puzzleWord->gridPositions()) {
            auto cell = std::make_shared<PuzzleCellUIElement>();
            cell->setCellLocation(square);
            cell->setPuzzleView(m_puzzleView);
            cell->setParentElement(self);
            // Frames are kept in the view's coordinates, from which the element's screen frame is computed.
            cell->setFrameInParentSpace(m_puzzleView->displayRect(square));
            cell->setAnnouncedDescription(cell->description());
            cells.append(cell);
        }
    }
    // An empty list is stored as well, and setting another view or word later does not discard it.
    m_cellCache = cells;
    return cells;
}

QList<std::shared_ptr<platform::AccessibilityElement>> PuzzleWordUIElement::children() const
{
    QList<std::shared_ptr<platform::AccessibilityElement>> result;
    for (const auto &cell : cellElements())
        result.append(cell);
    return result;
}

QList<std::shared_ptr<platform::AccessibilityElement>> PuzzleWordUIElement::selectedChildren() const
{
    if (!m_puzzleView)
        return {};
    const auto focused = m_puzzleView->accessibilityFocusedUIElement();
    for (const auto &cell : cellElements()) {
        if (cell == focused)
            return {cell};
    }
    return {};
}

bool PuzzleWordUIElement::isFocused() const
{
    // Focus counts from either side: the element's own state, or the view naming this element as
    // its focused one.
    if (platform::AccessibilityElement::isFocused())
        return true;
    return m_puzzleView && m_puzzleView->accessibilityFocusedUIElement().get() == this;
}

QList<std::shared_ptr<platform::AccessibilityCustomAction>> PuzzleWordUIElement::customActions() const
{
    QList<std::shared_ptr<platform::AccessibilityCustomAction>> actions = platform::AccessibilityElement::customActions();
    QPointer<AbstractPuzzleView> view = m_puzzleView;
    actions.append(platform::AccessibilityCustomAction::create(AbstractPuzzleView::changeFocusDirectionActionName(), [view] {
        if (view)
            view->togglePuzzleFocusDirection();
        return true;
    }));
    // Choosing the word through the assistive technology moves the cursor to its first incomplete square.
    const std::weak_ptr<const platform::AccessibilityElement> weakSelf = weak_from_this();
    // The action holds the element weakly, so keeping the action does not keep the element alive.
    // Once the element is gone, lock() gives null, both casts pass the null on and the action
    // reports false.
    actions.append(platform::AccessibilityCustomAction::create(QAccessibleActionInterface::setFocusAction(), [weakSelf] {
        const auto word = std::dynamic_pointer_cast<PuzzleWordUIElement>(std::const_pointer_cast<platform::AccessibilityElement>(weakSelf.lock()));
        if (!word || !word->puzzleView())
            return false;
        word->puzzleView()->accessibilitySelectWordElement(word);
        return true;
    }));
    return actions;
}
