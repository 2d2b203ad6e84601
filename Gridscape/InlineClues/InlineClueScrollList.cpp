/*
 * Paints one list of headings and clue rows by hand, keeps its scroll position, turns clicks into
 * selections and describes its entries to accessibility clients. setContent stores the entries,
 * and measure turns them into parallel arrays of tops and heights in content coordinates.
 * Painting, hit testing, accessibility and the shared frame record subtract m_offset from the tops
 * to get viewport positions. m_offset may be fractional, while the scroll bar holds its rounded
 * value. Scrolling from code goes through setOffset and movement of the bar arrives in
 * scrollContentsBy; both then refresh the frame record, the accessibility cache and the drawing.
 */
#include "InlineClueScrollList.h"

#include "InlineClueItems.h"
#include "InlineClueListModel.h"

#include <Gridscape/GridscapeBundle.h>

#include <Platform/UI/Accessibility/AccessibilityCustomAction.h>
#include <Platform/UI/Accessibility/AccessibilityElement.h>
#include <Platform/UI/Animation/AnimationContext.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
namespace items = inlineclues::items;

namespace
{
// The soft edge under a pinned header and the fade over a list's bottom edge.
constexpr double PinnedHeaderFade = 4;
constexpr double BottomFadeHeight = 8;
// A pinned header sits this far below the list's top.
constexpr double PinnedHeaderTopPadding = 8;

QColor windowColor(const QWidget *widget)
{
    // The Active group is read whatever the window's state, so the background does not change when
    // the window loses focus.
    return platform::Appearance::effectiveAppearance(widget).palette().color(QPalette::Active, QPalette::Window);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}
} // namespace

InlineClueScrollList::InlineClueScrollList(InlineClueListModel *model, ScrolledRowFrames *frames, QString listKey, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
    , m_frames(frames)
    , m_listKey(std::move(listKey))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paintEvent fills the background itself, in the colour of the list's effective appearance.
    viewport()->setAutoFillBackground(false);
    if (m_model) {
        // This signal carries the new selection and drives the scrolling; the next one just
        // refreshes what is drawn and described.
        connect(m_model, &InlineClueListModel::selectionDidChange, this, [this](const inlineclues::Selection &selection) { selectionDidChange(selection); });
        connect(m_model, &InlineClueListModel::selectionChanged, this, [this] {
            dropAccessibilityCache();
            viewport()->update();
        });
        // The colour affects neither row heights nor accessibility, so a repaint is enough.
        connect(m_model, &InlineClueListModel::highlightColorChanged, viewport(), qOverload<>(&QWidget::update));
    }
}

InlineClueScrollList::~InlineClueScrollList() = default;

void InlineClueScrollList::setContent(Content content)
{
    m_content = std::move(content);
    if (!m_content.scrolls)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No real width equals -1, so measure cannot return early, even when the new content has as
    // many entries as the old.
    m_measuredWidth = -1;
    dropAccessibilityCache();
    measure();
    viewport()->update();
}

double InlineClueScrollList::pinnedHeaderHeight() const
{
    // Zero without a pinned header, so callers can add it unconditionally. With one it includes
    // the room above the heading.
    return m_content.pinnedHeader ? PinnedHeaderTopPadding + items::headingHeight(m_content.font, 0) : 0;
}

void InlineClueScrollList::measure()
{
    // Rows are measured at the width they are drawn at: the scroll bar, when shown, takes its room from them.
    const double listWidth = viewport()->width();
    // Row heights depend on the width, so a change of height alone needs no new measuring. The
    // scroll range does depend on the height, which is why resizeEvent calls updateScrollRange as
    // well.
    if (listWidth == m_measuredWidth && m_tops.size() == size_t(m_content.entries.size()))
        return;
    m_measuredWidth = listWidth;
    m_tops.clear();
    m_heights.clear();
    // Entries start below the pinned header. With a top padding of 8, no pinned header and a first
    // heading 20 high, the tops begin 8, 28.
    double y = m_content.topPadding + pinnedHeaderHeight();
    for (const Entry &entry : std::as_const(m_content.entries)) {
        const double height = entry.row ? items::rowHeight(entry.text, m_content.font, m_content.numberColumnWidth, listWidth)
                                        : items::headingHeight(m_content.font, entry.topPadding);
        m_tops.push_back(y);
        m_heights.push_back(height);
        y += height;
    }
    m_contentHeight = y + m_content.bottomPadding;
    updateScrollRange();
}

void InlineClueScrollList::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    // Unblocked, setValue would come back through scrollContentsBy, which replaces m_offset with
    // the bar's whole number: 12.4 would become 12.
    const QSignalBlocker blocker(bar);
    // Rounded up so that the bar can reach the very end. A maximum of 100.3 gives a range to 101,
    // and scrollContentsBy clamps 101 back to 100.3.
    bar->setRange(0, int(std::ceil(maximumOffset())));
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setSingleStep(20);
    // The content may have shrunk or the viewport grown since the offset was set, so it is brought
    // back into range before the bar and the frame record use it.
    m_offset = std::clamp(m_offset, 0.0, maximumOffset());
    bar->setValue(int(std::lround(m_offset)));
    recordFrames();
}

double InlineClueScrollList::offset() const
{
    return m_offset;
}

double InlineClueScrollList::maximumOffset() const
{
    // This holds a list that does not scroll at offset 0, whatever position is asked for.
    if (!m_content.scrolls)
        return 0;
    // Content 500 high in a viewport of 300 scrolls as far as 200; content shorter than the
    // viewport gives 0 instead of a negative limit.
    return std::max(0.0, m_contentHeight - viewport()->height());
}

void InlineClueScrollList::setOffset(double offset)
{
    // Clamping before the comparison means that a request past the end, made when the list is
    // already there, causes no redraw.
    offset = std::clamp(offset, 0.0, maximumOffset());
    if (offset == m_offset)
        return;
    m_offset = offset;
    {
        const QSignalBlocker blocker(verticalScrollBar());
        verticalScrollBar()->setValue(int(std::lround(m_offset)));
    }
    recordFrames();
    dropAccessibilityCache();
    viewport()->update();
}

void InlineClueScrollList::scrollContentsBy(int, int)
{
    // The scroll bar moved (dragged or wheeled): it holds whole points.
    m_offset = std::clamp(double(verticalScrollBar()->value()), 0.0, maximumOffset());
    recordFrames();
    dropAccessibilityCache();
    viewport()->update();
}

double InlineClueScrollList::entryTop(int index) const
{
    // An index without a measured entry gives 0, so callers need no bounds check of their own.
    return index >= 0 && size_t(index) < m_tops.size() ? m_tops[size_t(index)] : 0;
}

double InlineClueScrollList::entryHeight(int index) const
{
    return index >= 0 && size_t(index) < m_heights.size() ? m_heights[size_t(index)] : 0;
}

void InlineClueScrollList::recordFrames()
{
    if (!m_frames || !m_content.scrolls)
        return;
    ScrolledRowFrames::List &list = m_frames->list(m_listKey);
    // Frames are stored in viewport coordinates, so they have to be written again after each
    // change of offset: a top of 120 at offset 100 is recorded as y 20. Clearing first removes
    // rows of earlier content. Rows scrolled out of view are recorded too, with positions outside
    // the viewport.
    list.frames.clear();
    for (qsizetype i = 0; i < m_content.entries.size() && size_t(i) < m_tops.size(); ++i) {
        const Entry &entry = m_content.entries.at(i);
        if (entry.row)
            list.frames.insert(entry.row->id, QRectF(0, m_tops[size_t(i)] - m_offset, viewport()->width(), m_heights[size_t(i)]));
    }
    list.viewportHeight = viewport()->height();
    list.pinnedHeaderBottom = std::max(0.0, pinnedHeaderHeight());
}

// Scrolls to the first entry with this id and does nothing if the list has none.
void InlineClueScrollList::scrollToRow(const inlineclues::ClueID &row, double anchorY, bool animated)
{
    for (qsizetype i = 0; i < m_content.entries.size(); ++i) {
        const Entry &entry = m_content.entries.at(i);
        if (!entry.row || entry.row->id != row)
            continue;
        const double height = entryHeight(int(i));
        // An anchor of 0 aims for the top of the viewport, 0.5 for the middle and 1 for the
        // bottom. A row 40 high at top 500 in a viewport of 240 with anchor 0.5 gives 500 - 0.5 *
        // 200 = 400. The clamp keeps rows near either end from scrolling past it.
        const double target = std::clamp(entryTop(int(i)) - anchorY * (viewport()->height() - height), 0.0, maximumOffset());
        // A jump without animation takes a new number too, so the steps of an animation still
        // running no longer match and leave the offset alone.
        const int generation = ++m_animationGeneration;
        if (!animated) {
            setOffset(target);
            return;
        }
        const double start = m_offset;
        platform::AnimationContext::runAnimationGroup([&](platform::AnimationContext &context) {
            context.animate(this, [this, generation, start, target](double progress) {
                // The last step uses the target itself, so rounding in the interpolation cannot
                // leave the list slightly off.
                if (generation == m_animationGeneration)
                    setOffset(progress >= 1.0 ? target : start + (target - start) * progress);
            });
        });
        return;
    }
}

void InlineClueScrollList::apply(const std::optional<ScrolledRowFrames::ScrollRequest> &request)
{
    if (request && m_content.scrolls)
        scrollToRow(request->row, request->anchorY, request->animated);
}

void InlineClueScrollList::centerSelection()
{
    if (!m_model || !m_content.scrollTarget)
        return;
    // Unlike selectionDidChange, this ignores where the rows are now and how the clue was chosen.
    // It serves the first show and resizes, when earlier positions no longer count.
    apply(ScrolledRowFrames::centerSelection(m_content.scrollTarget(m_model->selection())));
}

void InlineClueScrollList::selectionDidChange(const inlineclues::Selection &selection)
{
    if (!m_model || !m_content.scrollTarget || !m_content.scrolls || !m_frames)
        return;
    QList<inlineclues::ClueID> rowIDs;
    for (const Entry &entry : std::as_const(m_content.entries)) {
        if (entry.row)
            rowIDs.append(entry.row->id);
    }
    // The decision rests on the recorded frames, so these must be current by now; recordFrames
    // sees to that after measuring and scrolling. An empty result leaves the list where it is.
    apply(ScrolledRowFrames::scrollToSelection(
        m_content.scrollTarget(selection), rowIDs, m_frames->list(m_listKey), m_model->isSelectionChosenInList(), platform::reducesMotion()));
}

void InlineClueScrollList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // measure returns early when the width is unchanged, so the range is updated separately for
    // the new height. Before the first show nothing is centred, as showEvent does it then.
    measure();
    updateScrollRange();
    dropAccessibilityCache();
    if (m_shown)
        centerSelection();
}

void InlineClueScrollList::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // Showing the list again after it was hidden keeps the scroll position the reader left.
    if (m_shown)
        return;
    m_shown = true;
    measure();
    updateScrollRange();
    centerSelection();
}

void InlineClueScrollList::paintEvent(QPaintEvent *event)
{
    // Has to live until the end of the function, so that all the drawing below happens within it.
    const platform::DrawingAppearanceScope scope(this);
    QPainter painter(viewport());
    const QRectF dirty = event->rect();
    const double width = viewport()->width();
    const QColor window = windowColor(this);
    painter.fillRect(dirty, window);

    const inlineclues::Selection selection = m_model ? m_model->selection() : inlineclues::Selection {};
    const items::RowStyle style {m_model ? m_model->highlightColor() : platform::Color(), platform::Appearance::effectiveAppearance(this).isDark()};
    for (qsizetype i = 0; i < m_content.entries.size() && size_t(i) < m_tops.size(); ++i) {
        const QRectF rect(0, m_tops[size_t(i)] - m_offset, width, m_heights[size_t(i)]);
        // Entries wholly above or below the area to repaint are skipped, so a small update does
        // not draw the whole list.
        if (rect.bottom() < dirty.top() || rect.top() > dirty.bottom())
            continue;
        const Entry &entry = m_content.entries.at(i);
        if (entry.row) {
            const bool active = selection.activeClueID == entry.row->id;
            const bool crossing = selection.crossingClueID == entry.row->id;
            items::drawRow(painter, rect, *entry.row, entry.text, m_content.font, m_content.numberColumnWidth, active, crossing, style);
        } else {
            items::drawHeading(painter, rect, entry.section.title, m_content.font, entry.topPadding);
        }
    }

    if (m_content.pinnedHeader) {
        // Rows scrolling under the header disappear behind it and its soft lower edge.
        const double bottom = pinnedHeaderHeight();
        painter.fillRect(QRectF(0, 0, width, bottom), window);
        QLinearGradient fade(0, bottom, 0, bottom + PinnedHeaderFade);
        fade.setColorAt(0, window);
        fade.setColorAt(1, withAlpha(window, 0));
        painter.fillRect(QRectF(0, bottom, width, PinnedHeaderFade), fade);
        items::drawHeading(
            painter, QRectF(0, PinnedHeaderTopPadding, width, bottom - PinnedHeaderTopPadding), m_content.pinnedHeader->title, m_content.font, 0);
    }
    // Painted last to lie over the rows. In a viewport 300 high it runs from clear at 292 to the
    // solid window colour at 300.
    if (m_content.scrolls) {
        const double height = viewport()->height();
        QLinearGradient fade(0, height - BottomFadeHeight, 0, height);
        fade.setColorAt(0, withAlpha(window, 0));
        fade.setColorAt(1, window);
        painter.fillRect(QRectF(0, height - BottomFadeHeight, width, BottomFadeHeight), fade);
    }
}

// Takes a point in viewport coordinates and gives no row for a heading or an empty place.
std::optional<inlineclues::Row> InlineClueScrollList::rowAt(const QPointF &point) const
{
    // The pinned header and the bottom fade cover the rows under them and take no clicks themselves.
    if (m_content.pinnedHeader && point.y() < pinnedHeaderHeight())
        return std::nullopt;
    for (qsizetype i = 0; i < m_content.entries.size() && size_t(i) < m_tops.size(); ++i) {
        const Entry &entry = m_content.entries.at(i);
        if (!entry.row)
            continue;
        // Built from the same tops and offset as in paintEvent, so a hit matches the row on
        // screen.
        const QRectF rect(0, m_tops[size_t(i)] - m_offset, viewport()->width(), m_heights[size_t(i)]);
        if (items::rowHitRect(rect).contains(point))
            return entry.row;
    }
    return std::nullopt;
}

void InlineClueScrollList::mousePressEvent(QMouseEvent *event)
{
    // The press is just remembered; the choice is made on release, when both ends of the click are
    // known.
    if (event->button() == Qt::LeftButton)
        m_pressPoint = event->position();
    QAbstractScrollArea::mousePressEvent(event);
}

void InlineClueScrollList::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken and cleared in one step, whichever button was released, so a later release cannot pair
    // up with an old press.
    const std::optional<QPointF> press = std::exchange(m_pressPoint, std::nullopt);
    if (event->button() != Qt::LeftButton || !press || !m_model) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // Press and release must fall on the same row, so dragging to another row or off the rows
    // selects nothing. Both points are looked up now, with the offset at the time of release.
    const std::optional<inlineclues::Row> pressed = rowAt(*press);
    const std::optional<inlineclues::Row> released = rowAt(event->position());
    if (pressed && released && pressed->id == released->id)
        m_model->select(*pressed);
    event->accept();
}

void InlineClueScrollList::wheelEvent(QWheelEvent *event)
{
    if (!m_content.scrolls) {
        // An ignored wheel event passes on to the parent widget, which can then scroll instead.
        event->ignore();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

// Call this after a change to the content, the row positions or the selection, because the cached
// elements hold fixed frames and values. The selected elements need no reset here: their reader
// calls accessibilityElements first, which renews them.
void InlineClueScrollList::dropAccessibilityCache()
{
    m_accessibilityCache.reset();
}

std::optional<QAccessible::Role> InlineClueScrollList::accessibilityContainerRole() const
{
    return QAccessible::Grouping;
}

// Makes one element for each measured entry and one for a pinned header. An entry joins the group
// opened most recently, or the top level if none has been opened. The result is kept, so repeated
// queries return the same elements until the cache is dropped.
QList<std::shared_ptr<platform::AccessibilityElement>> InlineClueScrollList::accessibilityElements() const
{
    if (m_accessibilityCache)
        return *m_accessibilityCache;
    const inlineclues::Selection selection = m_model ? m_model->selection() : inlineclues::Selection {};
    const QString current = GridscapeLocalizedString(u"Current clue"_s);
    const QString crossing = GridscapeLocalizedString(u"Crossing clue"_s);
    auto *self = const_cast<InlineClueScrollList *>(this);
    const double width = viewport()->width();
    const QPoint origin = viewport()->pos();

    struct Group
    {
        std::shared_ptr<platform::AccessibilityElement> container;
        QList<std::pair<int, std::shared_ptr<platform::AccessibilityElement>>> children;
        QList<std::shared_ptr<platform::AccessibilityElement>> selected;
    };
    QList<Group> groups;
    Group top;
    const auto addTo = [&](Group &group, int priority, const std::shared_ptr<platform::AccessibilityElement> &element) {
        group.children.append({priority, element});
    };
    const auto sorted = [](QList<std::pair<int, std::shared_ptr<platform::AccessibilityElement>>> children) {
        // Higher priorities come first, so 2, 3, 1 becomes 3, 2, 1. The sort is stable, so equal
        // priorities keep the order of the entries.
        std::stable_sort(children.begin(), children.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QList<std::shared_ptr<platform::AccessibilityElement>> elements;
        for (const auto &child : children)
            elements.append(child.second);
        return elements;
    };

    if (m_content.pinnedHeader) {
        auto heading = platform::AccessibilityElement::create();
        heading->setRole(QAccessible::Heading);
        heading->setLabel(m_content.pinnedHeader->title);
        // Adding the viewport's position turns viewport coordinates into those of this widget.
        heading->setFrameInParentSpace(QRectF(origin.x(), origin.y() + PinnedHeaderTopPadding, width, pinnedHeaderHeight() - PinnedHeaderTopPadding));
        // One more than the number of rows puts the heading ahead of rows numbered from that count
        // down to 1.
        addTo(top, int(m_content.pinnedHeader->rows.size()) + 1, heading);
    }
    for (qsizetype i = 0; i < m_content.entries.size() && size_t(i) < m_tops.size(); ++i) {
        const Entry &entry = m_content.entries.at(i);
        if (entry.opensAccessibilityGroup) {
            Group group;
            group.container = platform::AccessibilityElement::create();
            group.container->setRole(QAccessible::Grouping);
            group.container->setLabel(entry.section.accessibilityLabel);
            groups.append(group);
        }
        // The reference is taken after a new group has been appended, since appending can move the
        // groups in memory.
        Group &target = groups.isEmpty() ? top : groups.last();
        auto element = platform::AccessibilityElement::create();
        element->setFrameInParentSpace(QRectF(origin.x(), origin.y() + m_tops[size_t(i)] - m_offset, width, m_heights[size_t(i)]));
        if (entry.row) {
            const bool active = selection.activeClueID == entry.row->id;
            // If a clue is both active and crossing, it is described as the current one alone.
            const bool isCrossing = !active && selection.crossingClueID == entry.row->id;
            element->setRole(QAccessible::Button);
            element->setLabel(entry.row->clue ? entry.row->clue->accessibilityDescription() : QString());
            if (active)
                element->setValue(current);
            else if (isCrossing)
                element->setValue(crossing);
            if (active || selection.crossingClueID == entry.row->id)
                target.selected.append(element);
            const inlineclues::Row row = *entry.row;
            // The action may run after the model is gone, so it holds a guarded pointer and its
            // own copy of the row, and reports false when there is nothing left to act on.
            QPointer<InlineClueListModel> model = m_model;
            element->setCustomActions({platform::AccessibilityCustomAction::create(QAccessibleActionInterface::pressAction(), [model, row] {
                if (model)
                    model->select(row);
                return bool(model);
            })});
        } else {
            element->setRole(QAccessible::Heading);
            element->setLabel(entry.section.title);
        }
        addTo(target, entry.sortPriority, element);
    }

    // Elements outside the groups come first, then the group containers in the order they were
    // opened.
    QList<std::shared_ptr<platform::AccessibilityElement>> elements = sorted(top.children);
    for (Group &group : groups) {
        group.container->setChildren(sorted(group.children));
        group.container->setSelectedChildren(group.selected);
        group.container->setParentView(self);
        elements.append(group.container);
    }
    for (const auto &element : std::as_const(elements))
        element->setParentView(self);
    // Selected rows inside a group are reported by its container, so just those at the top level
    // are kept here.
    self->m_selectedAccessibilityCache = top.selected;
    m_accessibilityCache = elements;
    return elements;
}

QList<std::shared_ptr<platform::AccessibilityElement>> InlineClueScrollList::selectedAccessibilityElements() const
{
    // Called for its side effect: it refills m_selectedAccessibilityCache if the elements have
    // been dropped.
    accessibilityElements();
    return m_selectedAccessibilityCache;
}
