/*
 * Turns mouse, tool tip, menu and clipboard events on a crossword grid into changes of selection,
 * menu titles and answers. Pointer coordinates become squares through one clamping helper, and the
 * controller then moves the selection or opens a multi-letter entry. Clipboard commands work on
 * the active word; cut and paste first record the old entries for undo and only then hand the new
 * ones to the controller. While the grid is first responder, menu validation gives some items
 * word-specific titles, and their earlier titles are kept until focus loss, window closing or
 * destruction puts them back.
 */
#include <Gridscape/View/PuzzleView.h>

#include <Gridscape/GridscapeBundle.h>
#include <Gridscape/Preferences/GridscapeKeys.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <KTFoundation/Observers/KTMainActorUndo.h>

#include <Platform/UI/Events/KeyEvent.h>
#include <Platform/UI/Responders/ResponderChain.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTextBoundaryFinder>
#include <QToolTip>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

struct MenuTitle
{
    QString action;
    QString title;
};

// The titles shown while the grid has the focus, keyed by action name. They are passed through
// GridscapeLocalizedString when applied, so the texts here serve as lookup keys.
const QList<MenuTitle> &wordMenuTitles()
{
    static const QList<MenuTitle> titles {
        {u"cut:"_s, u"Cut Word"_s},
        {u"copy:"_s, u"Copy Word"_s},
        {u"paste:"_s, u"Paste Word"_s},
        {u"clear:"_s, u"Clear Word"_s},
    };
    return titles;
}

/** Whether a grapheme cluster is made only of control or format characters or line breaks. */
bool isInvisibleCluster(const QString &cluster)
{
    // Goes by code points, not UTF-16 units, so characters outside the basic plane get their true
    // category. One visible code point makes the whole cluster visible, such as a letter followed
    // by a format character.
    for (const uint point : cluster.toUcs4()) {
        switch (QChar::category(char32_t(point))) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            break;
        default:
            return false;
        }
    }
    return true;
}

// Index of the column or row that holds a coordinate, clamped to 0 to count - 1. With squares 30
// wide and 15 columns, 75 gives trunc(2.5) = 2, 1000 gives 33 and is clamped to 14, and -10 gives
// 0.
qint64 gridIndex(double coordinate, double extent, qint64 count)
{
    // Also keeps the upper bound of the clamp below from being less than its lower bound when the
    // count is 0.
    if (count < 2)
        return 0;
    const double quotient = std::trunc(coordinate / extent);
    // A zero extent yields infinity or NaN. Converting NaN to an integer is undefined, and
    // clamping would not remove it.
    if (!std::isfinite(quotient))
        return 0;
    return qint64(std::clamp(quotient, 0.0, double(count - 1)));
}

} // namespace

PuzzleView::PuzzleView(QWidget *parent)
    : AbstractPuzzleView(parent)
    , m_ownUndoManager(std::make_unique<platform::UndoManager>())
    , m_undoManager(m_ownUndoManager.get())
{
    auto &center = platform::NotificationCenter::defaultCenter();
    m_letterColorsObservation
        = center.addObserver(gridscape::LetterColorsChangedNotification, nullptr, [this](const platform::Notification &) { updateTextColors(); });
    m_cellStateObservation
        = center.addObserver(gridscape::CellStateIndicationChangedNotification, nullptr, [this](const platform::Notification &) { updateTextColors(); });

    // Checked whenever an item is validated, not once here, so a later change of puzzle or editing
    // mode takes effect. Copying needs only a puzzle and therefore also works in viewing mode.
    const auto modifiable = [this](const platform::UserInterfaceItem &) { return editingMode() != PuzzleViewEditingMode::viewing && puzzle() != nullptr; };
    const auto readable = [this](const platform::UserInterfaceItem &) { return puzzle() != nullptr; };
    setActionHandler(
        u"cut:"_s, [this](QObject *) { cut(); }, modifiable);
    setActionHandler(
        u"paste:"_s, [this](QObject *) { paste(); }, modifiable);
    setActionHandler(
        u"copy:"_s, [this](QObject *) { copy(); }, readable);
    setActionHandler(
        u"copyClue:"_s, [this](QObject *) { copyClue(); }, readable);
}

// The menu items are not the view's own, so they must get their titles back before the list of
// them is destroyed.
PuzzleView::~PuzzleView()
{
    restoreMenuNames();
}

// Null returns the view to its own undo manager. Steps already registered with the previous
// manager are not moved over.
void PuzzleView::setSharedUndoManager(platform::UndoManager *manager)
{
    m_undoManager = manager ? manager : m_ownUndoManager.get();
}

// A difference in width, not a ratio: 0 at the reference size, and negative for smaller squares.
double PuzzleView::zoomFactor() const
{
    return cellSize().width() - referenceCellDimensionSize;
}

void PuzzleView::updateTextColors()
{
    setNeedsDisplay();
}

// MARK: Mouse

qint64 PuzzleView::column(double x) const
{
    return puzzle() ? gridIndex(x, cellSize().width(), puzzle()->gridWidth()) : 0;
}

qint64 PuzzleView::row(double y) const
{
    return puzzle() ? gridIndex(y, cellSize().height(), puzzle()->gridHeight()) : 0;
}

void PuzzleView::mousePressEvent(QMouseEvent *event)
{
    if (editingMode() == PuzzleViewEditingMode::viewing || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) {
        AbstractPuzzleView::mousePressEvent(event);
        return;
    }
    event->accept();
    setFocus(Qt::MouseFocusReason);
    const QPointF point = event->position();
    const GridPosition square {column(point.x()), row(point.y())};
    const bool controlHeld = (platform::modifierFlagsFromQt(event->modifiers()) & platform::ModifierControl) != 0;
    // The square selected when the user clicked: committing an open entry moves the cursor on, possibly onto the
    // clicked square, which must not then count as a second click on the selected square. The entry may already
    // have ended as this click took the focus from the field.
    const GridPosition previous = selectionBeforeSpecialAnswerEnded().value_or(selectedSquare());
    // An open multi-letter entry is committed before anything else happens.
    endSpecialAnswerEntry();
    // By now the click has taken the focus and ended an open entry, even when the square itself
    // cannot be selected.
    if (!controller().canSelectSquare(square))
        return;
    // The square is selected before its entry opens, and the return keeps such a click from
    // changing the orientation.
    if (event->button() == Qt::RightButton || controlHeld) {
        userDrivenMoveToSquareIfPossible(square);
        controller().presentSpecialAnswerInput(square);
        return;
    }
    userDrivenMoveToSquareIfPossible(square);
    if (square == previous)
        controller().changeOrientationBasedOnUserAction();
}

// MARK: Tool tips

QString PuzzleView::toolTipText(QPointF point) const
{
    const std::shared_ptr<CrosswordPuzzle> &shown = puzzle();
    if (!shown)
        return {};
    const QSizeF size = cellSize();
    // Only points over the grid's squares have a tip (the tip rectangles of the squares, at the current size).
    if (!(size.width() > 0) || point.x() < 0 || point.y() < 0 || point.x() >= size.width() * double(shown->gridWidth())
        || point.y() >= size.height() * double(shown->gridHeight()))
        return {};
    // column() and row() clamp, so without the range test above a point beyond the grid would show
    // the tip of an edge square.
    const GridPosition square {column(point.x()), row(point.y())};
    if (shown->isBlackSquare(square))
        return {};
    const QString entry = shown->userEnteredAnswer(square);
    // A single letter is already readable in its square; only longer entries get a tip.
    return entry.size() > 1 ? entry : QString();
}

bool PuzzleView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipText(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            const GridPosition square {column(help->pos().x()), row(help->pos().y())};
            // Passing the square's rectangle makes Qt hide the tip once the pointer leaves that
            // square.
            QToolTip::showText(help->globalPos(), text, this, displayRect(square).toAlignedRect());
        }
        return true;
    }
    return AbstractPuzzleView::event(event);
}

// MARK: Menus

bool PuzzleView::validateUserInterfaceItem(const platform::UserInterfaceItem &item)
{
    // Validation doubles as the moment for retitling. The result still comes from the base class
    // alone, whatever the title.
    QAction *menuItem = item.menuItem();
    QWidget *top = window();
    if (menuItem && !item.action.isEmpty() && top && top->isActiveWindow() && platform::firstResponder(top) == this) {
        for (const MenuTitle &entry : wordMenuTitles()) {
            if (entry.action != item.action)
                continue;
            // Validation runs repeatedly. Saving the title only the first time keeps "Cut Word"
            // from being stored as the title to restore.
            const bool preserved
                = std::any_of(m_preservedMenuNames.cbegin(), m_preservedMenuNames.cend(), [menuItem](const auto &pair) { return pair.first == menuItem; });
            if (!preserved)
                m_preservedMenuNames.append({menuItem, menuItem->text()});
            menuItem->setText(GridscapeLocalizedString(entry.title));
        }
    }
    return AbstractPuzzleView::validateUserInterfaceItem(item);
}

void PuzzleView::restoreMenuNames()
{
    // Emptying the list first makes repeated calls harmless, which matters because several events
    // lead here, and lets the next validation save titles afresh.
    const auto preserved = std::exchange(m_preservedMenuNames, {});
    for (const auto &[item, title] : preserved) {
        if (item)
            item->setText(title);
    }
}

void PuzzleView::windowWillClose()
{
    restoreMenuNames();
    QToolTip::hideText();
}

bool PuzzleView::resignFirstResponder()
{
    restoreMenuNames();
    return true;
}

void PuzzleView::focusOutEvent(QFocusEvent *event)
{
    // A menu opening, or the menu bar taken from the keyboard, hands the focus back afterwards: the items keep
    // the titles they were given for the grid while they show.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::MenuBarFocusReason)
        restoreMenuNames();
    AbstractPuzzleView::focusOutEvent(event);
}

// MARK: Pasteboard

void PuzzleView::writeStringToPasteboard(const QString &text)
{
    QApplication::clipboard()->setText(text);
}

void PuzzleView::copy()
{
    const std::shared_ptr<CrosswordPuzzle> &shown = puzzle();
    const std::shared_ptr<const PuzzleWord> word = activeWord();
    if (shown && word)
        writeStringToPasteboard(shown->userEnteredAnswer(*word));
}

void PuzzleView::cut()
{
    const std::shared_ptr<CrosswordPuzzle> shown = puzzle();
    const std::shared_ptr<const PuzzleWord> word = activeWord();
    if (!shown || !word || editingMode() == PuzzleViewEditingMode::viewing)
        return;
    writeStringToPasteboard(shown->userEnteredAnswer(*word));
    // Must come before the answers change, because it reads the entries now in the puzzle.
    // Afterwards it would record the blanks.
    registerUndoForWordSquares(GridscapeLocalizedString(u"Cut"_s));
    controller().setAnswerString(PuzzleGridController::stringForBlankWord(word->length()), *word);
}

void PuzzleView::copyClue()
{
    const std::shared_ptr<CrosswordPuzzle> &shown = puzzle();
    const std::shared_ptr<const PuzzleWord> word = activeWord();
    const std::shared_ptr<PuzzleClue> clue = shown && word ? shown->clueForWord(word->startingSquare(), word->direction()) : nullptr;
    if (!clue) {
        beep();
        return;
    }
    writeStringToPasteboard(clue->text());
}

// Splits text into one upper-case entry per visible grapheme cluster, so a letter and its
// combining accent stay together. "ab", a line break and "c" give A, B, C; a space is kept as an
// entry. Upper-casing comes first because it can lengthen the text: "ß" becomes "SS" and fills two
// entries.
QStringList PuzzleView::pasteEntries(const QString &text)
{
    const QString upper = text.toUpper();
    QStringList entries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, upper);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QString cluster = upper.mid(start, end - start);
        // Advances even when the cluster is dropped, or the next one would begin with the
        // invisible characters.
        start = end;
        if (!cluster.isEmpty() && !isInvisibleCluster(cluster))
            entries.append(cluster);
    }
    return entries;
}

void PuzzleView::paste()
{
    const std::shared_ptr<CrosswordPuzzle> shown = puzzle();
    const std::shared_ptr<const PuzzleWord> word = activeWord();
    if (!shown || !word || editingMode() == PuzzleViewEditingMode::viewing)
        return;
    const QClipboard *clipboard = QApplication::clipboard();
    // Text with nothing to enter (empty, or only line breaks and invisible characters) changes nothing: no
    // step, no undo.
    const QStringList entries = pasteEntries(clipboard->text());
    if (entries.isEmpty())
        return;
    registerUndoForWordSquares(GridscapeLocalizedString(u"Paste"_s));
    controller().setAnswerEntries(entries, *word);
}

// Records one undo step per square of the active word, each putting back that square's present
// entry. Call it before changing the word.
void PuzzleView::registerUndoForWordSquares(const QString &actionName)
{
    const std::shared_ptr<CrosswordPuzzle> &shown = puzzle();
    const std::shared_ptr<const PuzzleWord> word = activeWord();
    if (!shown || !word || !m_undoManager)
        return;
    // The entry and square are captured by value, so the step holds the old text whatever the
    // puzzle contains later.
    for (const GridPosition &square : word->gridPositions()) {
        const QString entry = shown->userEnteredAnswer(square);
        ktRegisterUndoOnMainActor<PuzzleGridController>(
            *m_undoManager, &controller(), [entry, square](PuzzleGridController &grid) { grid.userDrivenSetAnswerString(entry, square, false); });
    }
    m_undoManager->setActionName(actionName);
}
