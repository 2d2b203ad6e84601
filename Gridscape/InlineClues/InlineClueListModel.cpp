/*
 * Keeps a clue list in step with the grid it is bound to. Binding a grid registers for its
 * selection notifications, builds the sections from its puzzle and then reads its selection; later
 * notifications lead back to updateSelectionFromPuzzleView(). A pick travels the other way:
 * select() records the clue and asks the grid to move its focus, and the next selection update
 * decides whether the new active clue came from that pick. Values are stored before their signals
 * go out, and the wrapped layout cache is emptied whenever the font or the sections are renewed.
 */
#include "InlineClueListModel.h"

#include "InlineClueItems.h"

#include <Gridscape/Grid/PuzzleViewDelegate.h>
#include <Gridscape/GridscapeBundle.h>
#include <Gridscape/Preferences/GridscapeKeys.h>
#include <Gridscape/View/AbstractPuzzleView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <QApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace inlineclues
{

// Direction and number both count, since one square can start an Across and a Down clue with the
// same number.
size_t qHash(const ClueID &id, size_t seed) noexcept
{
    return qHashMulti(seed, rawValue(id.direction), id.number);
}

namespace
{
bool sameText(const PuzzleClue::DisplayText &a, const PuzzleClue::DisplayText &b)
{
    return a.text == b.text && a.formats == b.formats;
}
} // namespace

bool Row::operator==(const Row &other) const
{
    return id == other.id && clue == other.clue && numberText == other.numberText && sameText(clueText, other.clueText);
}

// The content carries its own clue text beside the row's, scaled for the layout it belongs to, so
// the same row at two scales compares unequal.
bool WrappedLayoutItem::RowContent::operator==(const RowContent &other) const
{
    return row == other.row && sameText(clueText, other.clueText);
}

// The active clue is asked first. With 5 Across active and 3 Down crossing, asking for down gives
// 3 Down; a direction neither clue has gives no value.
std::optional<ClueID> Selection::clueID(PuzzleFocusDirection direction) const
{
    if (activeClueID && activeClueID->direction == direction)
        return activeClueID;
    if (crossingClueID && crossingClueID->direction == direction)
        return crossingClueID;
    return std::nullopt;
}

} // namespace inlineclues

namespace
{
// The grid's own highlight until a grid is bound.
const platform::Color SystemBlue = platform::Color::fromSRGB(0.0, 122.0 / 255.0, 1.0);

InlineClueListModel::ClueID clueID(const PuzzleClue &clue)
{
    return {clue.gridWord()->direction(), clue.number()};
}
} // namespace

InlineClueListModel::InlineClueListModel(std::optional<QFont> font, QObject *parent)
    : QObject(parent)
    , m_highlightColor(SystemBlue)
    , m_font(font.value_or(defaultFont()))
    , m_followsPreferredFont(!font)
{
}

InlineClueListModel::~InlineClueListModel() = default;

QFont InlineClueListModel::defaultFont()
{
    return QApplication::font();
}

QFont InlineClueListModel::preferredClueFont() const
{
    QFont preferred = defaultFont();
    if (!m_fontSizeLimits)
        return preferred;
    const double size = preferred.pointSizeF();
    if (!(size > 0))
        return preferred;
    // With limits of 12 and 16, a 20-point font becomes 16 and a 13-point font stays as it is. The
    // upper limit is applied last, so it wins if the two are given in the wrong order.
    const double clamped = std::min(std::max(size, m_fontSizeLimits->first), m_fontSizeLimits->second);
    if (clamped == size)
        return preferred;
    preferred.setPointSizeF(size * (clamped / size));
    return preferred;
}

// Only the font and the layout cache change here. The sections' texts and the number column width
// were made with the previous font, so the caller has to run reloadSections() afterwards.
void InlineClueListModel::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    // Layouts are keyed by the point size alone: one of another family or weight would be taken for this font's.
    m_wrappedLayoutCache.clear();
    Q_EMIT fontChanged();
}

void InlineClueListModel::setFontSizeLimits(std::optional<FontSizeLimits> limits)
{
    m_fontSizeLimits = limits;
    // A font given to the constructor is not refitted, so neither it nor the sections change here.
    if (!m_followsPreferredFont)
        return;
    setFont(preferredClueFont());
    reloadSections();
}

AbstractPuzzleView *InlineClueListModel::puzzleView() const
{
    return m_puzzleView.data();
}

void InlineClueListModel::setPuzzleView(AbstractPuzzleView *view)
{
    m_puzzleView = view;
    // The sections are rebuilt before the selection is read, so a listener told of the new
    // selection finds the new puzzle's rows already in place.
    observePuzzleViewSelection();
    reloadSections();
    updateSelectionFromPuzzleView();
}

PuzzleClue::DisplayText InlineClueListModel::measurableClueText(const PuzzleClue &clue) const
{
    PuzzleClue::DisplayText text = clue.displayText(m_font, false, u"\t"_s, QString(), true, false, false);
    const qsizetype tab = text.text.indexOf(u'\t');
    if (tab >= 0) {
        // The number is drawn in a column of its own, so everything through the first tab is cut
        // and the format ranges move with the text. With "12." before the tab the cut is 4: a
        // range at 0 of length 4 ends at 0 and is dropped, one at 0 of length 10 keeps length 6,
        // and one at 6 of length 3 moves to 2.
        const int cut = int(tab) + 1;
        text.text.remove(0, cut);
        QList<QTextLayout::FormatRange> kept;
        for (QTextLayout::FormatRange range : std::as_const(text.formats)) {
            const int end = range.start + range.length - cut;
            range.start = std::max(0, range.start - cut);
            range.length = end - range.start;
            if (range.length > 0)
                kept.append(range);
        }
        text.formats = kept;
    }
    // The list colours the text itself, by its appearance.
    for (QTextLayout::FormatRange &range : text.formats)
        range.format.clearForeground();
    return text;
}

void InlineClueListModel::reloadSections()
{
    const std::shared_ptr<CrosswordPuzzle> puzzle = m_puzzleView ? m_puzzleView->puzzle() : nullptr;
    m_sectionsPuzzle = puzzle;
    QList<Section> sections;
    bool highlightColorDiffers = false;
    bool numberColumnWidthDiffers = false;
    // Without a puzzle the sections become empty, while the highlight colour and number column
    // width keep their last values.
    if (puzzle) {
        if (!(m_puzzleView->highlightColor() == m_highlightColor)) {
            m_highlightColor = m_puzzleView->highlightColor();
            highlightColorDiffers = true;
        }
        const auto makeSection = [&](PuzzleFocusDirection direction, const QString &title, const QString &label, const CrosswordPuzzle::ClueList &clues) {
            Section section {direction, GridscapeLocalizedString(title), GridscapeLocalizedString(label), {}};
            section.rows.reserve(clues.size());
            for (const std::shared_ptr<PuzzleClue> &clue : clues) {
                if (!clue)
                    continue;
                section.rows.append(Row {clueID(*clue), clue, QString::number(clue->displayNumber()) + u'.', measurableClueText(*clue)});
            }
            return section;
        };
        sections = {
            makeSection(PuzzleFocusDirection::across, u"ACROSS"_s, u"Across clues"_s, puzzle->acrossClues()),
            makeSection(PuzzleFocusDirection::down, u"DOWN"_s, u"Down clues"_s, puzzle->downClues()),
        };
        const double width = inlineclues::items::numberColumnWidth(sections, m_font);
        if (width != m_numberColumnWidth) {
            m_numberColumnWidth = width;
            numberColumnWidthDiffers = true;
        }
    }
    // The comparison comes before the move, as the new list is used up by it; the flag then
    // decides on the signal further down.
    const bool sectionsDiffer = sections != m_sections;
    if (sectionsDiffer)
        m_sections = std::move(sections);
    // Every change is in place, and no layout of the old sections is left, before the first signal: a view laying
    // out at the number width's signal would otherwise cache the old sections under the key the new ones use.
    m_wrappedLayoutCache.clear();
    if (highlightColorDiffers)
        Q_EMIT highlightColorChanged();
    if (numberColumnWidthDiffers)
        Q_EMIT numberColumnWidthChanged();
    if (sectionsDiffer)
        Q_EMIT sectionsChanged();
}

void InlineClueListModel::observePuzzleViewSelection()
{
    // The previous registration is dropped before the early return, so binding no grid does not
    // leave the model listening to the old one.
    m_selectionObserver.reset();
    if (!m_puzzleView)
        return;
    m_selectionObserver = platform::NotificationCenter::defaultCenter().addObserver(gridscape::PuzzleViewSelectionChangedNotification,
        m_puzzleView->notificationSender(), [this](const platform::Notification &) { updateSelectionFromPuzzleView(); });
}

void InlineClueListModel::updateSelectionFromPuzzleView()
{
    Selection selection;
    const std::shared_ptr<CrosswordPuzzle> puzzle = m_puzzleView ? m_puzzleView->puzzle() : nullptr;
    if (puzzle) {
        const std::shared_ptr<const PuzzleWord> active = m_puzzleView->activeWord();
        if (active) {
            if (const auto clue = puzzle->clueForWord(active->startingSquare(), active->direction()))
                selection.activeClueID = clueID(*clue);
        }
        // The crossing direction is the opposite of the active word's; without an active word,
        // down is tried. The word is looked up at the selected square, not at the active word's
        // start, because the crossing clue follows the cursor along the word.
        const PuzzleFocusDirection crossing
            = !active || active->direction() == PuzzleFocusDirection::across ? PuzzleFocusDirection::down : PuzzleFocusDirection::across;
        if (const auto word = puzzle->word(m_puzzleView->selectedSquare(), crossing)) {
            if (const auto clue = puzzle->clueForWord(word->startingSquare(), word->direction()))
                selection.crossingClueID = clueID(*clue);
        }
    }
    // A recorded pick counts for one update: it is compared with the new active clue and then
    // forgotten, so a later move in the grid is not mistaken for a pick. This happens before the
    // early return, so the flag is refreshed even when the selection stays equal.
    m_isSelectionChosenInList = selection.activeClueID && m_clueIDChosenInList && *selection.activeClueID == *m_clueIDChosenInList;
    m_clueIDChosenInList.reset();
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
    Q_EMIT selectionDidChange(m_selection);
}

void InlineClueListModel::select(const Row &row)
{
    // Read before the focus moves, since the move can update m_selection; afterwards a newly
    // picked clue would look as if it had been active already.
    const bool chosenAgain = m_selection.activeClueID && *m_selection.activeClueID == row.id;
    // Recorded ahead of the focus change so that the selection update it causes can recognise the
    // pick.
    m_clueIDChosenInList = row.id;
    const std::shared_ptr<CrosswordPuzzle> puzzle = m_puzzleView ? m_puzzleView->puzzle() : nullptr;
    // A row of a puzzle the grid no longer shows names squares that may not exist in the grid's puzzle.
    if (puzzle && puzzle == m_sectionsPuzzle.lock() && row.clue && row.clue->gridWord()) {
        const std::shared_ptr<const PuzzleWord> &word = row.clue->gridWord();
        GridPosition square = word->startingSquare();
        PuzzleViewDelegate *delegate = m_puzzleView->puzzleDelegate();
        if (delegate && delegate->puzzleViewSkipsToBlankAfterChangingWords(m_puzzleView->controller())) {
            // A word with no incomplete square gives no position, and the focus then goes to its
            // starting square.
            if (const std::optional<GridPosition> blank = puzzle->firstIncompleteGridPosition(*word))
                square = *blank;
        }
        m_puzzleView->changeFocusToWord(word, square);
    }
    if (chosenAgain && m_activeClueChosenAgain)
        m_activeClueChosenAgain();
}
