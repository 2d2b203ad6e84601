/*
 * Lays out panes and draggable dividers by turning the pane list into layout constraints.
 * rebuildConstraints() makes the whole set anew whenever a pane is added, removed, hidden or shown
 * or the orientation changes. A divider has no object of its own: its position is read back from
 * the geometry of the pane before it, and moving it means changing that pane's constraint in
 * m_holding, which has one entry per divider. Mouse handling finds a divider with dividerAt() and
 * moves it through setPosition().
 */
#include "SplitView.h"

#include <Platform/UI/Appearance/DrawingAppearanceScope.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <utility>

namespace platform
{

namespace
{

// With thin dividers the mouse takes a few points either side of the divider.
constexpr double GrabMargin = 3.0;

} // namespace

SplitView::SplitView(QWidget *parent)
    : View(parent)
{
    // Without tracking, move events come only while a button is held, and mouseMoveEvent() could
    // not change the cursor on hover.
    setMouseTracking(true);
}

SplitView::~SplitView()
{
    // These three lists together hold the constraints that rebuildConstraints() added.
    platform::removeConstraints(this, m_chain + m_holding + m_collapsed);
}

void SplitView::setVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    rebuildConstraints();
}

void SplitView::addSubview(QWidget *view)
{
    if (!view)
        return;
    // A pane keeps the extent it comes with until a divider moves (the last pane takes what is left).
    view->setParent(this);
    platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    m_panes.append(view);
    view->installEventFilter(this);
    // setParent() hides a widget it moves to a new parent, and a hidden pane counts as collapsed,
    // so the pane is shown before the rebuild.
    view->show();
    rebuildConstraints();
}

QList<QWidget *> SplitView::panes() const
{
    // Panes destroyed in the meantime are skipped, so an index into this list counts living panes.
    QList<QWidget *> result;
    for (const QPointer<QWidget> &pane : m_panes) {
        if (pane)
            result.append(pane);
    }
    return result;
}

bool SplitView::isSubviewCollapsed(const QWidget *pane) const
{
    // isHidden() tells whether the pane itself was hidden; isVisible() would also be false while
    // the split view is not on screen.
    return pane && pane->isHidden();
}

void SplitView::rebuildConstraints()
{
    // While this is set, eventFilter() ignores panes being shown or hidden. The old value is put
    // back at the end, so a nested call does not clear the flag for the outer one.
    const bool rebuilding = std::exchange(m_rebuilding, true);
    platform::removeConstraints(this, m_chain + m_holding + m_collapsed);
    // The divider positions live in the constants of the old holding constraints. They are saved
    // by index before the lists are cleared, so a pane that is hidden and shown again gets its
    // extent back.
    QList<double> holdingExtents;
    for (const LayoutConstraintPtr &holding : m_holding)
        holdingExtents.append(holding->constant());
    m_chain.clear();
    m_holding.clear();
    m_collapsed.clear();
    const QList<QWidget *> all = panes();
    const LayoutAttribute leading = m_vertical ? LayoutAttribute::Left : LayoutAttribute::Top;
    const LayoutAttribute trailing = m_vertical ? LayoutAttribute::Right : LayoutAttribute::Bottom;
    const LayoutAttribute acrossStart = m_vertical ? LayoutAttribute::Top : LayoutAttribute::Left;
    const LayoutAttribute acrossEnd = m_vertical ? LayoutAttribute::Bottom : LayoutAttribute::Right;
    const LayoutAttribute extent = m_vertical ? LayoutAttribute::Width : LayoutAttribute::Height;
    for (int i = 0; i < all.size(); ++i) {
        QWidget *pane = all[i];
        m_chain.append(LayoutConstraint::create(pane, acrossStart, LayoutRelation::Equal, this, acrossStart));
        m_chain.append(LayoutConstraint::create(pane, acrossEnd, LayoutRelation::Equal, this, acrossEnd));
        // Each pane starts one divider after the previous one ends. Side by side in a width of 402
        // with divider thickness 1 and holding extents 100 and 150, the panes cover 0 to 100, 101
        // to 251 and 252 to 402.
        if (i == 0)
            m_chain.append(LayoutConstraint::create(pane, leading, LayoutRelation::Equal, this, leading));
        else
            m_chain.append(LayoutConstraint::create(pane, leading, LayoutRelation::Equal, all[i - 1], trailing, 1.0, dividerThickness()));
        if (i == all.size() - 1)
            m_chain.append(LayoutConstraint::create(pane, trailing, LayoutRelation::Equal, this, trailing));
        else {
            // A pane without a saved extent starts from its present size. This is the case for the
            // former last pane, which had no holding constraint until another pane was added after
            // it.
            const double start = i < holdingExtents.size() ? holdingExtents[i] : (m_vertical ? pane->width() : pane->height());
            auto holding = LayoutConstraint::create(pane, extent, LayoutRelation::Equal, std::max(0.0, start));
            holding->setPriority(DividerHoldingPriority);
            m_holding.append(holding);
        }
        // A collapsed pane gives up its extent, against everything but required constraints.
        auto collapsed = LayoutConstraint::create(pane, extent, LayoutRelation::Equal, 0.0);
        collapsed->setPriority(999);
        collapsed->setIdentifier(QStringLiteral("collapsed"));
        if (pane->isHidden())
            m_collapsed.append(collapsed);
        m_chain.append(LayoutConstraint::create(pane, extent, LayoutRelation::GreaterThanOrEqual, 0.0));
    }
    platform::addConstraints(this, m_chain + m_holding + m_collapsed);
    platform::setNeedsLayout(this);
    update();
    m_rebuilding = rebuilding;
}

void SplitView::adjustSubviews()
{
    // The divider thickness is built into the constants of the chain, so a changed
    // dividerThickness() takes effect through a rebuild.
    rebuildConstraints();
    platform::layoutSubtreeIfNeeded(this);
}

double SplitView::extentOf(const QWidget *pane) const
{
    return m_vertical ? pane->width() : pane->height();
}

double SplitView::nearEdgeOf(const QWidget *pane) const
{
    return m_vertical ? pane->x() : pane->y();
}

double SplitView::positionOfDividerAtIndex(int index) const
{
    const QList<QWidget *> all = panes();
    if (index < 0 || index >= all.size() - 1)
        return 0;
    // A collapsed pane counts as having no extent even if its geometry has not been laid out again
    // yet.
    return nearEdgeOf(all[index]) + (all[index]->isHidden() ? 0.0 : extentOf(all[index]));
}

double SplitView::minPossiblePositionOfDividerAtIndex(int index) const
{
    const QList<QWidget *> all = panes();
    if (index < 0 || index >= all.size() - 1)
        return 0;
    return nearEdgeOf(all[index]);
}

double SplitView::maxPossiblePositionOfDividerAtIndex(int index) const
{
    const QList<QWidget *> all = panes();
    if (index < 0 || index >= all.size() - 1)
        return 0;
    const QWidget *next = all[index + 1];
    // The last pane ends at the split view's own edge; another pane's end is read from its
    // geometry. Two panes in a width of 402 with thickness 1 let divider 0 go up to 401.
    const double farEdge = index + 1 == all.size() - 1 ? (m_vertical ? width() : height()) : nearEdgeOf(next) + extentOf(next);
    return farEdge - dividerThickness();
}

void SplitView::setPosition(double position, int index)
{
    if (index < 0 || index >= m_holding.size())
        return;
    // The limits below are read from the panes' geometry, so pending layout has to be done first.
    platform::layoutSubtreeIfNeeded(this);
    // std::clamp needs a lower bound no greater than the upper one; when there is no room between
    // the panes' edges the inner std::max makes both equal to the minimum.
    const double clamped = std::clamp(
        position, minPossiblePositionOfDividerAtIndex(index), std::max(minPossiblePositionOfDividerAtIndex(index), maxPossiblePositionOfDividerAtIndex(index)));
    // The constraint holds an extent, not a position. With pane 1 starting at 101, moving divider
    // 1 to 300 stores 199. Constraints of higher priority on the panes can still keep the divider
    // from getting there.
    m_holding[index]->setConstant(clamped - minPossiblePositionOfDividerAtIndex(index));
    platform::layoutSubtreeIfNeeded(this);
    update();
}

QRectF SplitView::dividerRect(int index) const
{
    const double position = positionOfDividerAtIndex(index);
    return m_vertical ? QRectF(position, 0, dividerThickness(), height()) : QRectF(0, position, width(), dividerThickness());
}

int SplitView::dividerAt(const QPointF &point) const
{
    // A divider 1 thick can be grabbed over a strip 7 wide. Where two strips overlap, as around a
    // collapsed pane, the lower index wins.
    for (int index = 0; index < m_holding.size(); ++index) {
        const QRectF grab
            = m_vertical ? dividerRect(index).adjusted(-GrabMargin, 0, GrabMargin, 0) : dividerRect(index).adjusted(0, -GrabMargin, 0, GrabMargin);
        if (grab.contains(point))
            return index;
    }
    return -1;
}

void SplitView::viewDidEndLiveResize()
{
    Q_EMIT liveResizeEnded();
}

bool SplitView::event(QEvent *event)
{
    // A pane given to another parent (or deleted) is no longer a pane.
    if (event->type() == QEvent::ChildRemoved) {
        // The child may be partly destroyed by now, so its address is compared and nothing is
        // called on it. A pointer already cleared by the destruction is caught by isNull().
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (m_panes.removeIf([child](const QPointer<QWidget> &pane) { return pane.isNull() || pane.data() == child; }) > 0)
            rebuildConstraints();
    }
    return View::event(event);
}

bool SplitView::eventFilter(QObject *watched, QEvent *event)
{
    // Hiding a pane collapses it and showing it expands it again.
    if ((event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent) && !m_rebuilding) {
        const bool isPane = std::any_of(m_panes.cbegin(), m_panes.cend(), [watched](const QPointer<QWidget> &pane) { return pane.data() == watched; });
        if (isPane)
            rebuildConstraints();
    }
    return View::eventFilter(watched, event);
}

void SplitView::paintEvent(QPaintEvent *)
{
    if (dividerThickness() <= 0)
        return;
    DrawingAppearanceScope scope(this);
    QPainter painter(this);
    for (int index = 0; index < m_holding.size(); ++index)
        painter.fillRect(dividerRect(index), palette().color(QPalette::Mid));
}

void SplitView::mousePressEvent(QMouseEvent *event)
{
    m_draggedDivider = event->button() == Qt::LeftButton ? dividerAt(event->position()) : -1;
    if (m_draggedDivider < 0) {
        View::mousePressEvent(event);
        return;
    }
    const double along = m_vertical ? event->position().x() : event->position().y();
    // Keeps the distance between pointer and divider so the divider does not jump: pressed at 102
    // with the divider at 100, the offset is 2, and a move to 150 asks for position 148.
    m_dragOffset = along - positionOfDividerAtIndex(m_draggedDivider);
}

void SplitView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_draggedDivider < 0) {
        const bool over = dividerAt(event->position()) >= 0;
        if (over)
            setCursor(m_vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
        else
            unsetCursor();
        View::mouseMoveEvent(event);
        return;
    }
    const double along = m_vertical ? event->position().x() : event->position().y();
    setPosition(along - m_dragOffset, m_draggedDivider);
}

void SplitView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_draggedDivider < 0) {
        View::mouseReleaseEvent(event);
        return;
    }
    const double along = m_vertical ? event->position().x() : event->position().y();
    setPosition(along - m_dragOffset, m_draggedDivider);
    // Cleared before the notification, so an override of viewDidEndLiveResize() runs with the
    // final position applied and no drag under way.
    m_draggedDivider = -1;
    viewDidEndLiveResize();
}

} // namespace platform
