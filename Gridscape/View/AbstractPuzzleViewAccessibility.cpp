// The grid for assistive technologies: a group of word elements (in the typing direction's clue order, then
// the other direction's), each a group of square elements; choosing one moves the cursor, and the grid
// announces layout changes, focus moves and changed squares.

#include <Gridscape/View/AbstractPuzzleView.h>

#include <Gridscape/GridscapeBundle.h>
#include <Gridscape/View/PuzzleCellUIElement.h>
#include <Gridscape/View/PuzzleWordUIElement.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/UI/Accessibility/AccessibilityCustomAction.h>

#include <QAccessible>
#include <QFocusEvent>
#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace
{

bool sameWord(const PuzzleWord &a, const PuzzleWord &b)
{
    return a.startingSquare() == b.startingSquare() && a.direction() == b.direction() && a.length() == b.length();
}

} // namespace

QString AbstractPuzzleView::puzzleGridLabel()
{
    return GridscapeLocalizedString(u"Puzzle Answers"_s);
}

QString AbstractPuzzleView::changeFocusDirectionActionName()
{
    return GridscapeLocalizedString(u"Change puzzle focus direction"_s);
}

QList<std::shared_ptr<PuzzleWordUIElement>> AbstractPuzzleView::rebuiltPuzzleWordUIElements() const
{
    QList<std::shared_ptr<PuzzleWordUIElement>> elements;
    const std::shared_ptr<CrosswordPuzzle> &shown = puzzle();
    if (!shown)
        return elements;
    const PuzzleFocusDirection first = puzzleFocusDirection();
    const PuzzleFocusDirection second = first == PuzzleFocusDirection::across ? PuzzleFocusDirection::down : PuzzleFocusDirection::across;
    auto *self = const_cast<AbstractPuzzleView *>(this);
    for (const PuzzleFocusDirection direction : {first, second}) {
        for (const std::shared_ptr<PuzzleClue> &clue : shown->clues(direction)) {
            const std::shared_ptr<const PuzzleWord> word = clue ? clue->gridWord() : nullptr;
            if (!word)
                continue;
            auto element = std::make_shared<PuzzleWordUIElement>();
            element->setParentView(self);
            element->setFrameInParentSpace(displayRect(*word));
            element->setPuzzleWord(word);
            element->setPuzzleView(self);
            elements.append(element);
        }
    }
    return elements;
}

QList<std::shared_ptr<platform::AccessibilityElement>> AbstractPuzzleView::accessibilityElements() const
{
    if (!m_accessibilityChildrenCache) {
        m_accessibilityChildrenCache = rebuiltPuzzleWordUIElements();
        const_cast<AbstractPuzzleView *>(this)->sendAccessibilityLayoutChangedNotification();
    }
    QList<std::shared_ptr<platform::AccessibilityElement>> result;
    for (const auto &element : std::as_const(*m_accessibilityChildrenCache))
        result.append(element);
    return result;
}

QList<std::shared_ptr<platform::AccessibilityElement>> AbstractPuzzleView::selectedAccessibilityElements() const
{
    const std::shared_ptr<platform::AccessibilityElement> focused = accessibilityFocusedUIElement();
    if (!focused)
        return {};
    if (std::dynamic_pointer_cast<PuzzleWordUIElement>(focused))
        return {focused};
    if (const auto parent = focused->parentElement())
        return {parent};
    return {};
}

std::optional<QAccessible::Role> AbstractPuzzleView::accessibilityContainerRole() const
{
    return QAccessible::Grouping;
}

QList<std::shared_ptr<platform::AccessibilityCustomAction>> AbstractPuzzleView::accessibilityCustomActions() const
{
    QPointer<AbstractPuzzleView> view(const_cast<AbstractPuzzleView *>(this));
    return {platform::AccessibilityCustomAction::create(changeFocusDirectionActionName(), [view] {
        if (view)
            view->togglePuzzleFocusDirection();
        return true;
    })};
}

void AbstractPuzzleView::postAccessibilityEvent(QAccessibleEvent &event)
{
    QAccessible::updateAccessibility(&event);
}

bool AbstractPuzzleView::isAccessibilityActive() const
{
    return QAccessible::isActive();
}

void AbstractPuzzleView::dropAccessibilityChildrenCache()
{
    if (!m_accessibilityChildrenCache)
        return;
    // Clients that know the old elements learn that they are gone (a "remove" of the grid's children).
    if (isAccessibilityActive()) {
        for (const auto &element : std::as_const(*m_accessibilityChildrenCache)) {
            QAccessibleEvent event(element->accessibleInterface(), QAccessible::ObjectDestroyed);
            postAccessibilityEvent(event);
        }
    }
    m_accessibilityChildrenCache.reset();
}

void AbstractPuzzleView::sendAccessibilityLayoutChangedNotification()
{
    // Qt's bridge sends a reorder as a children-changed signal that names no object, which clients refuse. Each
    // word element is announced as created instead: an "add" of the grid's child that clients take.
    if (!m_accessibilityChildrenCache) {
        // The tree is built once the change is over (a new typing direction is set after the cache is dropped);
        // building it comes back here. A request before then builds it sooner.
        if (isAccessibilityActive())
            QMetaObject::invokeMethod(
                this, [this] { accessibilityElements(); }, Qt::QueuedConnection);
        return;
    }
    for (const auto &element : std::as_const(*m_accessibilityChildrenCache)) {
        QAccessibleEvent event(element->accessibleInterface(), QAccessible::ObjectCreated);
        postAccessibilityEvent(event);
    }
}

std::shared_ptr<PuzzleCellUIElement> AbstractPuzzleView::puzzleCellElement(GridPosition square) const
{
    const std::shared_ptr<CrosswordPuzzle> &shown = puzzle();
    if (!shown)
        return nullptr;
    const std::shared_ptr<const PuzzleWord> word = shown->word(square, puzzleFocusDirection());
    if (!word)
        return nullptr;
    for (const auto &element : accessibilityElements()) {
        const auto wordElement = std::dynamic_pointer_cast<PuzzleWordUIElement>(element);
        if (!wordElement)
            return nullptr;
        if (!wordElement->puzzleWord() || !sameWord(*wordElement->puzzleWord(), *word))
            continue;
        for (const auto &cell : wordElement->cellElements()) {
            if (cell->cellLocation() == square)
                return cell;
        }
    }
    return nullptr;
}

void AbstractPuzzleView::sendAccessibilityNotificationsForChangedCharacter(GridPosition square)
{
    // A square's value is its name and its text for assistive technologies; Qt's bridge passes on a value
    // change only for numeric values, so the change goes out as a changed name and text.
    if (const auto cell = puzzleCellElement(square))
        announceCellChange(*cell);
}

void AbstractPuzzleView::announceCellChange(PuzzleCellUIElement &cell)
{
    const QString before = cell.announcedDescription();
    const QString now = cell.description();
    if (now == before)
        return;
    cell.setAnnouncedDescription(now);
    QAccessibleTextUpdateEvent text(cell.accessibleInterface(), 0, before, now);
    postAccessibilityEvent(text);
    QAccessibleEvent name(cell.accessibleInterface(), QAccessible::NameChanged);
    postAccessibilityEvent(name);
}

void AbstractPuzzleView::announceAccessibilityFocus()
{
    // Building the tree only to announce a move nobody listens to would cost every keystroke; and a view
    // without the keyboard has no focus to announce.
    if (!isAccessibilityActive() || !hasFocus())
        return;
    if (const auto focused = accessibilityFocusedUIElement()) {
        QAccessibleEvent event(focused->accessibleInterface(), QAccessible::Focus);
        postAccessibilityEvent(event);
    }
}

void AbstractPuzzleView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Qt announces the view itself once the focus has arrived; the square under the cursor follows.
    if (isAccessibilityActive())
        QMetaObject::invokeMethod(this, &AbstractPuzzleView::announceAccessibilityFocus, Qt::QueuedConnection);
}

std::shared_ptr<platform::AccessibilityElement> AbstractPuzzleView::accessibilityFocusedUIElement() const
{
    const std::shared_ptr<PuzzleCellUIElement> cell = puzzleCellElement(selectedSquare());
    if (!cell)
        return nullptr;
    const auto chosen = m_explicitlySelectedAccessibilityWord.lock();
    if (chosen && cell->parentElement() == chosen)
        return chosen;
    return cell;
}

void AbstractPuzzleView::accessibilitySelectWordElement(const std::shared_ptr<PuzzleWordUIElement> &element)
{
    if (!element || !element->puzzleWord())
        return;
    const std::shared_ptr<const PuzzleWord> word = element->puzzleWord();
    if (word->direction() != puzzleFocusDirection())
        setPuzzleFocusDirection(word->direction());
    GridPosition target = word->startingSquare();
    if (const std::shared_ptr<CrosswordPuzzle> &shown = puzzle()) {
        for (const GridPosition &square : word->gridPositions()) {
            if (shown->isIncompleteUserAnswer(square)) {
                target = square;
                break;
            }
        }
    }
    userDrivenMoveToSquareIfPossible(target);
    // When the cursor's square had no word in the chosen direction, the switch above found nothing to
    // switch to: the chosen word becomes active directly.
    const std::shared_ptr<const PuzzleWord> active = activeWord();
    if (!active || !sameWord(*active, *word))
        changeFocusToWord(word, target);
    // The direction switch may have rebuilt the tree: the chosen word is the current tree's element for it.
    std::shared_ptr<PuzzleWordUIElement> current = element;
    for (const auto &candidate : accessibilityElements()) {
        const auto wordElement = std::dynamic_pointer_cast<PuzzleWordUIElement>(candidate);
        if (wordElement && wordElement->puzzleWord() && sameWord(*wordElement->puzzleWord(), *word)) {
            current = wordElement;
            break;
        }
    }
    m_explicitlySelectedAccessibilityWord = current;
    announceAccessibilityFocus();
}

void AbstractPuzzleView::accessibilitySelectCellElement(const std::shared_ptr<PuzzleCellUIElement> &cell)
{
    if (!cell)
        return;
    m_explicitlySelectedAccessibilityWord.reset();
    if (const auto parent = cell->parentElement())
        parent->setFocused(false);
    userDrivenMoveToSquareIfPossible(cell->cellLocation());
}

// MARK: Host notifications

void AbstractPuzzleView::accessibilityLayoutDidChange()
{
    dropAccessibilityChildrenCache();
    sendAccessibilityLayoutChangedNotification();
}

void AbstractPuzzleView::accessibilityCursorDidMove()
{
    // The user moved the cursor: its square is the focus again, also inside a word chosen as a whole.
    m_explicitlySelectedAccessibilityWord.reset();
    announceAccessibilityFocus();
}

void AbstractPuzzleView::accessibilityCellTextDidChange(GridPosition square, const QString &text)
{
    if (!m_accessibilityChildrenCache)
        return;
    if (const auto cell = puzzleCellElement(square)) {
        cell->setCellStringValue(text);
        // Announced now, while the square still has the focus: the cursor may move on after an entry.
        if (isAccessibilityActive())
            announceCellChange(*cell);
    }
}

void AbstractPuzzleView::accessibilityValueDidChange(GridPosition square, PuzzleFocusDirection)
{
    if (!m_accessibilityChildrenCache && !isAccessibilityActive())
        return;
    sendAccessibilityNotificationsForChangedCharacter(square);
}
