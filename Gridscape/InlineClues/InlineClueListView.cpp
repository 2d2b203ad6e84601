/*
 * Fills a widget with clue lists or clue columns and recreates these children whenever the model's
 * content, the layout or the resolved arrangement changes. A rebuild deletes the old children,
 * resolves the arrangement from the layout and the current size, builds new children and then
 * places them. A resize merely moves the existing children, or in the wrapping arrangement leaves
 * them alone, unless the arrangement or the computed wrapped layout has changed. The lists share
 * the view's model and its record of row frames, where a list is told apart by its key.
 */
#include "InlineClueListView.h"

#include "ConnectedWrappedColumns.h"
#include "InlineClueItems.h"
#include "InlineClueListModel.h"
#include "InlineClueScrollList.h"

#include <QFrame>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
namespace items = inlineclues::items;

namespace
{
// The narrowest width at which the two section lists stand side by side.
constexpr double LeastSideBySideWidth = 340;
// The continuous list and the section lists leave this much room at their ends.
constexpr double ListEndPadding = 8;

// Rounds the edges rather than the width and height, so two frames that meet at a fraction still
// meet in pixels. A frame from 10.4 to 20.6 gets left 10 and width 21 - 10 = 11, and a neighbour
// starting at 20.6 starts at 21.
QRect pixelRect(const QRectF &frame)
{
    const int left = int(std::lround(frame.left()));
    const int top = int(std::lround(frame.top()));
    return QRect(left, top, int(std::lround(frame.right())) - left, int(std::lround(frame.bottom())) - top);
}
} // namespace

InlineClueListView::Arrangement InlineClueListView::arrangement(const Layout &layout, const QSizeF &size)
{
    switch (layout.kind) {
    case Layout::Kind::wrapping:
        return Arrangement::wrapping;
    case Layout::Kind::continuous:
        return Arrangement::continuous;
    case Layout::Kind::sideBySide:
        return Arrangement::sideBySide;
    case Layout::Kind::topAndBottom:
        return Arrangement::topAndBottom;
    case Layout::Kind::automatic:
        break;
    }
    // Both conditions must hold: 400 by 300 gives side by side, while 400 by 500 is taller than
    // wide and 300 by 200 is too narrow, so these two stack.
    return size.width() >= LeastSideBySideWidth && size.width() >= size.height() ? Arrangement::sideBySide : Arrangement::topAndBottom;
}

InlineClueListView::InlineClueListView(InlineClueListModel *model, Layout layout, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_layout(layout)
{
    if (m_model) {
        // A new puzzle, font or number width changes what every list holds and how tall its rows are.
        connect(m_model, &InlineClueListModel::sectionsChanged, this, &InlineClueListView::rebuild);
        connect(m_model, &InlineClueListModel::fontChanged, this, &InlineClueListView::rebuild);
        connect(m_model, &InlineClueListModel::numberColumnWidthChanged, this, &InlineClueListView::rebuild);
    }
    // This first build uses whatever size the widget has before it is laid out; resizeEvent
    // corrects the arrangement when the real size arrives. Without a model the builders return
    // early and the view stays empty.
    rebuild();
}

InlineClueListView::~InlineClueListView() = default;

QSize InlineClueListView::sizeHint() const
{
    return QSize(320, 480);
}

void InlineClueListView::setListLayout(const Layout &layout)
{
    // An equal layout keeps the current lists with their scroll positions. A different one
    // recreates them, even if it resolves to the same arrangement.
    if (layout == m_layout)
        return;
    m_layout = layout;
    rebuild();
}

QList<InlineClueScrollList *> InlineClueListView::lists() const
{
    return m_lists;
}

// The children are deleted at once, so pointers obtained from lists(), divider() or
// connectedColumns() must not be kept across a rebuild.
void InlineClueListView::clearChildren()
{
    for (InlineClueScrollList *list : std::as_const(m_lists))
        delete list;
    m_lists.clear();
    // The null left behind also tells buildSectionLists that a divider has yet to be made, and
    // placeChildren that there is none to place.
    delete std::exchange(m_divider, nullptr);
    delete std::exchange(m_connectedColumns, nullptr);
    m_wrappedLayout.reset();
}

InlineClueScrollList *InlineClueListView::makeList(const QString &key)
{
    auto *list = new InlineClueScrollList(m_model, &m_frames, key, this);
    // The order of appending is the order in which placeChildren lays the lists out, left to right
    // or top to bottom.
    m_lists.append(list);
    return list;
}

void InlineClueListView::rebuild()
{
    // The old children go first because the builders append to m_lists and test m_divider. Placing
    // comes last because it divides the area by the number of lists.
    clearChildren();
    m_arrangement = arrangement(m_layout, size());
    switch (m_arrangement) {
    case Arrangement::continuous:
        buildContinuous();
        break;
    case Arrangement::sideBySide:
    case Arrangement::topAndBottom:
        buildSectionLists(m_arrangement);
        break;
    case Arrangement::wrapping:
        buildWrapping();
        break;
    }
    placeChildren();
}

void InlineClueListView::buildContinuous()
{
    if (!m_model)
        return;
    InlineClueScrollList::Content content;
    content.font = m_model->font();
    content.numberColumnWidth = m_model->numberColumnWidth();
    content.topPadding = ListEndPadding;
    content.bottomPadding = ListEndPadding;
    // One list holds all the sections, so it can follow just one clue: the active one.
    content.scrollTarget = [](const inlineclues::Selection &selection) { return selection.activeClueID; };
    const QList<inlineclues::Section> &sections = m_model->sections();
    for (qsizetype s = 0; s < sections.size(); ++s) {
        const inlineclues::Section &section = sections.at(s);
        const int count = int(section.rows.size());
        // The heading gets priority count + 1 and row i gets count - i, so a section of 3 rows has
        // 4, 3, 2, 1 and is read from the top down. The final flag opens an accessibility group
        // that the following rows join.
        content.entries.append({section, s == 0 ? 0.0 : items::HeadingSpacing, std::nullopt, {}, count + 1, true});
        for (int i = 0; i < count; ++i) {
            const inlineclues::Row &row = section.rows.at(i);
            content.entries.append({section, 0, row, row.clueText, count - i, false});
        }
    }
    makeList(u"continuous"_s)->setContent(std::move(content));
}

void InlineClueListView::buildSectionLists(Arrangement arrangement)
{
    if (!m_model)
        return;
    const QList<inlineclues::Section> &sections = m_model->sections();
    for (qsizetype s = 0; s < sections.size(); ++s) {
        const inlineclues::Section &section = sections.at(s);
        if (arrangement == Arrangement::topAndBottom && s > 0 && !m_divider) {
            m_divider = new QFrame(this);
            m_divider->setFrameShape(QFrame::HLine);
            m_divider->setFrameShadow(QFrame::Plain);
        }
        InlineClueScrollList::Content content;
        content.font = m_model->font();
        content.numberColumnWidth = m_model->numberColumnWidth();
        content.bottomPadding = ListEndPadding;
        // The pinned header replaces the heading entry that buildContinuous adds, so the entries
        // below are rows alone.
        content.pinnedHeader = section;
        const PuzzleFocusDirection direction = section.direction;
        // Each list follows the selected clue of its own direction. The direction is copied into
        // the closure, which outlives the section reference.
        content.scrollTarget = [direction](const inlineclues::Selection &selection) { return selection.clueID(direction); };
        const int count = int(section.rows.size());
        for (int i = 0; i < count; ++i) {
            const inlineclues::Row &row = section.rows.at(i);
            content.entries.append({section, 0, row, row.clueText, count - i, false});
        }
        InlineClueScrollList *list = makeList(u"section-"_s + rawValue(direction));
        list->setAccessibleName(section.accessibilityLabel);
        list->setContent(std::move(content));
    }
}

void InlineClueListView::buildWrapping()
{
    if (!m_model)
        return;
    inlineclues::WrappedLayout layout = m_model->wrappedLayout(QSizeF(size()), m_layout.gridSize, m_layout.besideColumnCount);
    if (layout.connectedFlow) {
        m_connectedColumns = new ConnectedWrappedColumns(*layout.connectedFlow, m_model, layout.font, layout.numberColumnWidth, this);
        m_connectedColumns->setGeometry(rect());
        m_connectedColumns->show();
    } else {
        for (const inlineclues::WrappedLayoutColumn &column : std::as_const(layout.columns)) {
            InlineClueScrollList::Content content;
            content.font = layout.font;
            content.numberColumnWidth = layout.numberColumnWidth;
            content.scrolls = column.scrolls;
            // The padding is as high as the fade a scrolling list paints over its bottom edge, so
            // the last row is clear of it at the end of the scroll. A list that does not scroll
            // has no fade.
            content.bottomPadding = column.scrolls ? ListEndPadding : 0;
            QList<inlineclues::ClueID> rowIDs;
            for (const inlineclues::WrappedLayoutItem &item : column.items) {
                const int priority = layout.itemCount - item.readingIndex;
                if (const auto *row = item.row()) {
                    rowIDs.append(row->row.id);
                    // A row can leave its section empty, since the list reads an entry's section
                    // just for headings and for entries that open a group.
                    content.entries.append({{}, 0, row->row, row->clueText, priority, false});
                } else if (const auto *heading = item.heading()) {
                    content.entries.append({heading->section, heading->topPadding, std::nullopt, {}, priority, false});
                }
            }
            // A selected clue may sit in another column, so a column offers a target only if it
            // holds the clue, trying the active one before the crossing one.
            content.scrollTarget = [rowIDs](const inlineclues::Selection &selection) -> std::optional<inlineclues::ClueID> {
                if (selection.activeClueID && rowIDs.contains(*selection.activeClueID))
                    return selection.activeClueID;
                if (selection.crossingClueID && rowIDs.contains(*selection.crossingClueID))
                    return selection.crossingClueID;
                return std::nullopt;
            };
            InlineClueScrollList *list = makeList(u"wrapped-"_s + QString::number(column.id));
            // The frame has to be set here, because in this arrangement placeChildren does not
            // move the lists.
            list->setGeometry(pixelRect(column.frame));
            list->setContent(std::move(content));
        }
    }
    // Moved last, as the code above still reads from it. placeChildren takes the mask from it and
    // resizeEvent compares it with a fresh layout.
    m_wrappedLayout = std::move(layout);
}

void InlineClueListView::placeChildren()
{
    const QRect area = rect();
    switch (m_arrangement) {
    case Arrangement::continuous:
        for (InlineClueScrollList *list : std::as_const(m_lists))
            list->setGeometry(area);
        break;
    case Arrangement::sideBySide: {
        const int count = int(m_lists.size());
        for (int i = 0; i < count; ++i) {
            // Both edges are derived from the whole width, so rounding leaves no gap: two lists in
            // a width of 101 span 0 to 50 and 50 to 101.
            const int left = area.width() * i / count;
            const int right = area.width() * (i + 1) / count;
            m_lists.at(i)->setGeometry(left, 0, right - left, area.height());
        }
        break;
    }
    case Arrangement::topAndBottom: {
        const int count = int(m_lists.size());
        const int dividers = m_divider ? 1 : 0;
        // The divider's pixel is taken off before the height is shared. At a height of 101 two
        // lists get 50 each, with the divider at y 50 and the second list from y 51.
        const int available = area.height() - dividers;
        int y = 0;
        for (int i = 0; i < count; ++i) {
            if (i > 0 && m_divider) {
                m_divider->setGeometry(0, y, area.width(), 1);
                ++y;
            }
            const int height = available * (i + 1) / count - available * i / count;
            m_lists.at(i)->setGeometry(0, y, area.width(), height);
            y += height;
        }
        break;
    }
    case Arrangement::wrapping: {
        if (m_connectedColumns)
            m_connectedColumns->setGeometry(area);
        // The grid sits in the top-left corner, under or over this view: only the columns take clicks.
        QRegion columns;
        if (m_wrappedLayout) {
            for (const inlineclues::WrappedLayoutColumn &column : std::as_const(m_wrappedLayout->columns))
                columns += pixelRect(column.frame);
            if (m_wrappedLayout->connectedFlow) {
                for (const QRectF &frame : std::as_const(m_wrappedLayout->connectedFlow->columnFrames))
                    columns += pixelRect(frame);
            }
        }
        // Qt takes an empty mask as no mask, which would let the whole view catch clicks meant for
        // the grid, so one pixel stands in.
        if (columns.isEmpty())
            columns = QRect(0, 0, 1, 1);
        setMask(columns);
        break;
    }
    }
    // A mask left over from wrapping would clip the other arrangements.
    if (m_arrangement != Arrangement::wrapping)
        clearMask();
    // Children created while the view is already visible stay hidden until they are shown
    // explicitly.
    for (InlineClueScrollList *list : std::as_const(m_lists))
        list->show();
    if (m_divider)
        m_divider->show();
}

void InlineClueListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // An automatic layout can flip here: at a height of 300, growing from 330 to 350 wide turns
    // stacked lists into side by side ones. rebuild also places the children, so nothing more is
    // needed after it.
    const Arrangement wanted = arrangement(m_layout, size());
    if (wanted != m_arrangement) {
        rebuild();
        return;
    }
    if (m_arrangement == Arrangement::wrapping && m_model) {
        const inlineclues::WrappedLayout layout = m_model->wrappedLayout(QSizeF(size()), m_layout.gridSize, m_layout.besideColumnCount);
        // Rebuilding only on a real difference keeps the lists and their scroll positions through
        // resizes that do not affect the columns.
        if (!m_wrappedLayout || !(layout == *m_wrappedLayout))
            rebuild();
        return;
    }
    placeChildren();
}

void InlineClueListView::paintEvent(QPaintEvent *) { }
