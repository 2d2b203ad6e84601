/*
 * Shows a connected flow as one child widget per column and turns mouse and wheel input into
 * scrolling. A gesture reports its phase and then its offsets to the shared
 * ConnectedColumnScrolling, whose scroll requests come back through the container to scrollTo(),
 * and each resulting move is reported in turn. A column's offset counts from the start of its own
 * range, while the flow's offsets count from its first item, so drawing and hit testing both
 * convert between the two. The model supplies the selection, and a click or an accessibility press
 * sends a picked row back to it.
 */
#include "ConnectedWrappedColumns.h"

#include "InlineClueItems.h"
#include "InlineClueListModel.h"

#include <Gridscape/GridscapeBundle.h>

#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/UI/Accessibility/AccessibilityCustomAction.h>
#include <Platform/UI/Accessibility/AccessibilityElement.h>
#include <Platform/UI/Animation/AnimationContext.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
namespace items = inlineclues::items;

namespace
{
// Points a wheel notch scrolls per line.
constexpr double WheelLineStep = 20;
} // namespace

ConnectedWrappedColumn::ConnectedWrappedColumn(ConnectedWrappedColumns *container, int column)
    : QWidget(container)
    , m_container(container)
    , m_column(column)
{
    // Painting stops at the visible height, so Qt must not assume that every pixel of the widget
    // gets filled.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// When the container is destroyed, Qt deletes this child after the container's own members are
// gone, so the cleanup uses only the column's own fields.
ConnectedWrappedColumn::~ConnectedWrappedColumn()
{
    stopSpring();
    if (m_wheelEndTimer)
        m_wheelEndTimer->invalidate();
}

ConnectedColumnScrolling &ConnectedWrappedColumn::scrolling() const
{
    return m_container->scrolling();
}

void ConnectedWrappedColumn::stopSpring()
{
    // The number is cleared before the call, so isAnimating() is already false while the spring is
    // being stopped.
    platform::AnimationContext::stopSpring(std::exchange(m_springID, 0));
}

// Every movement of the column passes through here. The offset is reported even when clamping left
// it unchanged, so the coordinator still hears from a column that is held at one end of its range.
void ConnectedWrappedColumn::setOffsetReporting(double offset)
{
    offset = std::clamp(offset, 0.0, scrolling().maximumOffset(m_column));
    if (offset != m_offset) {
        m_offset = offset;
        update();
    }
    scrolling().offsetChanged(m_column, m_offset);
}

void ConnectedWrappedColumn::scrollTo(double offset, bool animated)
{
    // A new request replaces a running spring; otherwise the old one would go on writing offsets
    // over the new ones.
    stopSpring();
    if (!animated) {
        setOffsetReporting(offset);
        return;
    }
    const double start = m_offset;
    const double target = std::clamp(offset, 0.0, scrolling().maximumOffset(m_column));
    // The animation may call back after the widget is gone, so it holds a guarded pointer instead
    // of `this`.
    QPointer<ConnectedWrappedColumn> self = this;
    const int id = platform::AnimationContext::animateSpring(this, target - start, [self, start, target](double progress) {
        if (!self)
            return;
        // From 100 to 40, a progress of 0.5 gives 70. At 1 the target itself is used, so rounding
        // cannot leave the column slightly off.
        self->setOffsetReporting(progress >= 1.0 ? target : start + (target - start) * progress);
        if (progress >= 1.0)
            self->m_springID = 0;
    });
    // A spring that already ended (no distance, or animations finishing at once) has no number.
    m_springID = id;
    if (id == 0 && m_offset != target)
        setOffsetReporting(target);
}

// In a column whose range starts at item 2, with items 20 tall and an offset of 30, item 4 lies at
// 80 - 40 - 30 = 10.
double ConnectedWrappedColumn::itemTop(int item) const
{
    const auto &flow = scrolling().flow();
    return flow.offsetOfPosition(item, m_column) - flow.offsetOfPosition(flow.columnRanges[size_t(m_column)].first, m_column) - m_offset;
}

std::optional<int> ConnectedWrappedColumn::itemAt(const QPointF &point) const
{
    const auto &flow = scrolling().flow();
    const double visible = scrolling().visibleHeights()[size_t(m_column)];
    if (point.y() >= visible || point.y() < 0)
        return std::nullopt;
    // This is itemTop() run backwards: with the same column, y = 15 gives 40 + 30 + 15 = 85,
    // position 4.25 and so item 4. A point past the last item gives the item count, which the
    // check below turns into no item.
    const double contentOffset = flow.offsetOfPosition(flow.columnRanges[size_t(m_column)].first, m_column) + m_offset + point.y();
    const int item = int(std::floor(flow.positionAtOffset(contentOffset, m_column)));
    if (item < 0 || item >= flow.itemCount())
        return std::nullopt;
    return item;
}

void ConnectedWrappedColumn::paintEvent(QPaintEvent *)
{
    const platform::DrawingAppearanceScope scope(this);
    QPainter painter(this);
    const auto &flow = scrolling().flow();
    const int count = flow.itemCount();
    if (count == 0)
        return;
    const double visible = scrolling().visibleHeights()[size_t(m_column)];
    painter.setClipRect(QRectF(0, 0, width(), visible));
    const auto &[rangeStart, rangeEnd] = flow.columnRanges[size_t(m_column)];
    // The range bounds the items this column can ever show. A range of 2 to 7.5 gives items 2 to
    // 7, and one ending exactly at 10 stops at item 9; the loop then skips those scrolled out of
    // view.
    const int first = std::min(count - 1, int(std::floor(rangeStart)));
    const int last = std::max(first, std::min(count - 1, int(std::ceil(rangeEnd)) - 1));
    InlineClueListModel *model = m_container->model();
    // The model is held by a guarded pointer and may be gone; the rows are then drawn without a
    // selection.
    const inlineclues::Selection selection = model ? model->selection() : inlineclues::Selection {};
    const items::RowStyle style {model ? model->highlightColor() : platform::Color(), platform::Appearance::effectiveAppearance(this).isDark()};
    for (int k = first; k <= last; ++k) {
        const QRectF rect(0, itemTop(k), width(), flow.itemHeights[size_t(m_column)][size_t(k)]);
        if (rect.bottom() < 0 || rect.top() > visible)
            continue;
        const inlineclues::WrappedLayoutItem &item = flow.items.at(k);
        if (const auto *row = item.row()) {
            items::drawRow(painter, rect, row->row, row->clueText, m_container->font(), m_container->numberColumnWidth(), selection.activeClueID == row->row.id,
                selection.crossingClueID == row->row.id, style);
        } else if (const auto *heading = item.heading()) {
            items::drawHeading(painter, rect, heading->section.title, m_container->font(), heading->topPadding);
        }
    }
}

void ConnectedWrappedColumn::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Below the visible height the next column already shows what lies there: the press goes nowhere.
    if (event->position().y() >= scrolling().visibleHeights()[size_t(m_column)]) {
        // Accepting keeps the press from passing on to the parent widget. As no press point is
        // stored, the move and release that follow are ignored too.
        event->accept();
        return;
    }
    // A press catches a column that is still springing, so the offset stored below is where it
    // really stands.
    stopSpring();
    m_pressPoint = event->position();
    m_pressOffset = m_offset;
    m_dragging = false;
    event->accept();
}

void ConnectedWrappedColumn::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPoint || !(event->buttons() & Qt::LeftButton))
        return;
    const double distance = event->position().y() - m_pressPoint->y();
    if (!m_dragging) {
        // Small movements stay a click. Once the threshold is passed, the column moves by the
        // whole distance since the press, not just by the part beyond the threshold.
        if (std::abs(distance) < QApplication::startDragDistance())
            return;
        m_dragging = true;
        // The phase goes out before the first offset, so the coordinator receives that offset as
        // part of a drag.
        scrolling().phaseChanged(m_column, ConnectedColumnScrolling::Phase::tracking);
    }
    // Measuring from the press avoids adding up rounding over many events. A press at y 100 with
    // offset 30, dragged to y 80, gives 50: content follows the pointer.
    setOffsetReporting(m_pressOffset - distance);
}

void ConnectedWrappedColumn::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressPoint)
        return;
    // The press is cleared first, so each way out below leaves no stale press behind.
    const QPointF press = *std::exchange(m_pressPoint, std::nullopt);
    if (m_dragging) {
        m_dragging = false;
        scrolling().phaseChanged(m_column, ConnectedColumnScrolling::Phase::idle);
        return;
    }
    InlineClueListModel *model = m_container->model();
    const std::optional<int> pressed = itemAt(press);
    // A click counts only when press and release fall on the same item, so sliding to a
    // neighbouring row picks nothing. Headings are passed over below.
    if (!model || !pressed || pressed != itemAt(event->position()))
        return;
    const auto *row = scrolling().flow().items.at(*pressed).row();
    if (!row)
        return;
    const QRectF rect(0, itemTop(*pressed), width(), scrolling().flow().itemHeights[size_t(m_column)][size_t(*pressed)]);
    if (items::rowHitRect(rect).contains(press))
        model->select(row->row);
}

void ConnectedWrappedColumn::wheelEvent(QWheelEvent *event)
{
    event->accept();
    // Pixel deltas are used as they come. Otherwise a notch counts as 120 units: at three lines
    // per notch it scrolls 3 * 20 = 60 points. A positive delta lowers the offset.
    double delta = event->pixelDelta().y();
    if (delta == 0)
        delta = event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * WheelLineStep;
    using Phase = ConnectedColumnScrolling::Phase;
    switch (event->phase()) {
    case Qt::ScrollBegin:
        stopSpring();
        // A new touch can begin while the last momentum is still being swallowed, so the flag is
        // reset here as well as at the end.
        m_swallowingMomentum = false;
        scrolling().phaseChanged(m_column, Phase::tracking);
        return;
    case Qt::ScrollUpdate:
        setOffsetReporting(m_offset - delta);
        return;
    case Qt::ScrollMomentum:
        // The fingers left the surface: the resting place is decided now and the column springs there; the
        // rest of the momentum is not needed.
        if (!m_swallowingMomentum) {
            m_swallowingMomentum = true;
            // There is no resting place when this column is not the driving one, and it then stays
            // where it is. With reduced motion it jumps instead of springing.
            if (const std::optional<double> resting = scrolling().settledOffset(m_column, m_offset))
                scrollTo(*resting, !platform::reducesMotion());
        }
        return;
    case Qt::ScrollEnd:
        m_swallowingMomentum = false;
        scrolling().phaseChanged(m_column, Phase::idle);
        return;
    case Qt::NoScrollPhase:
        break;
    }
    // A mouse wheel has no phases: a burst of events is one gesture that ends a moment after the last one.
    if (!m_wheelGesture) {
        m_wheelGesture = true;
        stopSpring();
        scrolling().phaseChanged(m_column, Phase::tracking);
    }
    setOffsetReporting(m_offset - delta);
    // Each event replaces the timer, so the gesture ends only after a pause of WheelGestureEnd.
    // Events at 0, 0.1 and 0.2 seconds end it at 0.35, and until then the tracking phase is not
    // reported again.
    if (m_wheelEndTimer)
        m_wheelEndTimer->invalidate();
    QPointer<ConnectedWrappedColumn> self = this;
    m_wheelEndTimer = platform::Timer::scheduledTimer(ConnectedWrappedColumns::WheelGestureEnd, false, [self](platform::Timer &) {
        if (!self)
            return;
        self->m_wheelGesture = false;
        self->scrolling().phaseChanged(self->m_column, Phase::idle);
    });
}

// Builds new elements on each call from the current offsets and selection, so a caller that keeps
// a list does not see later scrolling in it.
QList<std::shared_ptr<platform::AccessibilityElement>> ConnectedWrappedColumn::accessibilityElements() const
{
    QList<std::shared_ptr<platform::AccessibilityElement>> elements;
    const auto &flow = scrolling().flow();
    const double visible = scrolling().visibleHeights()[size_t(m_column)];
    InlineClueListModel *model = m_container->model();
    const inlineclues::Selection selection = model ? model->selection() : inlineclues::Selection {};
    auto *self = const_cast<ConnectedWrappedColumn *>(this);
    for (int k = 0; k < flow.itemCount(); ++k) {
        // The half point of tolerance below absorbs rounding at the edges. An item cut by the top
        // or the visible height gets no element in this column.
        const QRectF rect(0, itemTop(k), width(), flow.itemHeights[size_t(m_column)][size_t(k)]);
        // Only what this column shows: the rest belongs to the columns before and after it.
        if (rect.height() <= 0 || rect.top() < -0.5 || rect.bottom() > visible + 0.5)
            continue;
        auto element = platform::AccessibilityElement::create();
        element->setFrameInParentSpace(rect);
        const inlineclues::WrappedLayoutItem &item = flow.items.at(k);
        if (const auto *row = item.row()) {
            element->setRole(QAccessible::Button);
            element->setLabel(row->row.clue ? row->row.clue->accessibilityDescription() : QString());
            // A row that is both active and crossing is announced as the current clue.
            if (selection.activeClueID == row->row.id)
                element->setValue(GridscapeLocalizedString(u"Current clue"_s));
            else if (selection.crossingClueID == row->row.id)
                element->setValue(GridscapeLocalizedString(u"Crossing clue"_s));
            // The action may run long after this call, so it keeps its own copy of the row and a
            // guarded model pointer. It reports failure once the model is gone.
            const inlineclues::Row picked = row->row;
            QPointer<InlineClueListModel> guarded = model;
            element->setCustomActions({platform::AccessibilityCustomAction::create(QAccessibleActionInterface::pressAction(), [guarded, picked] {
                if (guarded)
                    guarded->select(picked);
                return bool(guarded);
            })});
        } else if (const auto *heading = item.heading()) {
            element->setRole(QAccessible::Heading);
            element->setLabel(heading->section.title);
        }
        element->setParentView(self);
        elements.append(element);
    }
    return elements;
}

QList<std::shared_ptr<platform::AccessibilityElement>> ConnectedWrappedColumn::selectedAccessibilityElements() const
{
    // The current clue is conveyed by its element's value, not as a selected element.
    return {};
}

ConnectedWrappedColumns::ConnectedWrappedColumns(
    inlineclues::ConnectedFlow flow, InlineClueListModel *model, QFont font, double numberColumnWidth, QWidget *parent)
    : QWidget(parent)
    , m_scrolling(std::move(flow))
    , m_model(model)
    , m_font(std::move(font))
    , m_numberColumnWidth(numberColumnWidth)
{
    QRegion columns;
    // Columns are appended in flow order, so a column's index in `m_columns` equals its index in
    // the flow, which columnView() and the scroll requests depend on.
    for (int c = 0; c < m_scrolling.flow().columnCount(); ++c) {
        auto *column = new ConnectedWrappedColumn(this, c);
        // Fractional frames are widened to whole pixels, so no edge of a column is cut off.
        column->setGeometry(m_scrolling.flow().columnFrames.at(c).toAlignedRect());
        columns += column->geometry();
        m_columns.append(column);
    }
    // Only the columns take clicks: the grid lies in the corner they leave free.
    setMask(columns);
    // The callbacks capture `this` without a guard, which holds because the coordinator is a
    // member and does not outlive the container. They use `m_columns`, filled just above.
    m_scrolling.scrollRequested = [this](const ConnectedColumnScrolling::ScrollRequest &request) {
        if (ConnectedWrappedColumn *column = columnView(request.column))
            column->scrollTo(request.offset, request.animated);
    };
    m_scrolling.visibleHeightsChanged = [this] {
        for (ConnectedWrappedColumn *column : std::as_const(m_columns))
            column->update();
    };
    if (m_model) {
        connect(m_model, &InlineClueListModel::selectionDidChange, this,
            [this](const inlineclues::Selection &selection) { m_scrolling.revealActiveClue(selection, m_model && m_model->isSelectionChosenInList(), true); });
        // The active and crossing rows are drawn in the highlight colour.
        for (const auto changed : {&InlineClueListModel::selectionChanged, &InlineClueListModel::highlightColorChanged}) {
            connect(m_model, changed, this, [this] {
                for (ConnectedWrappedColumn *column : std::as_const(m_columns))
                    column->update();
            });
        }
    }
}

ConnectedWrappedColumns::~ConnectedWrappedColumns() = default;

ConnectedWrappedColumn *ConnectedWrappedColumns::columnView(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column) : nullptr;
}

void ConnectedWrappedColumns::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag is set only when there is a model to reveal from. Hiding and showing the widget
    // again keeps the place the user scrolled to.
    if (m_shown || !m_model)
        return;
    m_shown = true;
    m_scrolling.revealActiveClue(m_model->selection(), m_model->isSelectionChosenInList(), false);
}
