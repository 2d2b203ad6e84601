/*
 * Arranges widgets in three groups along one axis, one group per gravity. An outer box layout
 * holds an inner one for each group with stretches between them, which push the groups to the
 * start, the middle and the end. m_views records the widgets of each group beside the layouts, and
 * setViews() keeps the two in step; orientation and spacing are applied to the outer and inner
 * layouts alike.
 */
#include "StackView.h"

#include <QtWidgets/QBoxLayout>

namespace platform
{

namespace
{

QBoxLayout::Direction direction(Qt::Orientation orientation, Qt::LayoutDirection)
{
    // Leading to trailing follows the widget's layout direction, which QBoxLayout already honours.
    return orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
}

} // namespace

StackView::StackView(Qt::Orientation orientation, QWidget *parent)
    : View(parent)
    , m_orientation(orientation)
    , m_layout(new QBoxLayout(direction(orientation, layoutDirection()), this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    for (int i = 0; i < 3; ++i) {
        m_areas[i] = new QBoxLayout(direction(orientation, layoutDirection()));
        m_areas[i]->setContentsMargins(0, 0, 0, 0);
        m_areas[i]->setSpacing(8);
        m_layout->addLayout(m_areas[i]);
        // Stretches go between the groups but not after the last: group 0, stretch, group 1,
        // stretch, group 2.
        if (i < 2)
            m_layout->addStretch(1);
    }
}

StackView::~StackView() = default;

int StackView::areaIndex(Gravity gravity)
{
    // Gravity values 1 to 3 map to indexes 0 to 2. Another value gives -1, on which setViews()
    // does nothing and views() returns an empty list.
    const int raw = int(gravity);
    return raw >= 1 && raw <= 3 ? raw - 1 : -1;
}

void StackView::setOrientation(Qt::Orientation orientation)
{
    m_orientation = orientation;
    m_layout->setDirection(direction(orientation, layoutDirection()));
    for (QBoxLayout *area : m_areas)
        area->setDirection(direction(orientation, layoutDirection()));
}

double StackView::spacing() const
{
    return m_layout->spacing();
}

void StackView::setSpacing(double spacing)
{
    // Box layouts space in whole units, so the fraction is cut off: 8.9 is stored, and read back
    // by spacing(), as 8.
    m_layout->setSpacing(int(spacing));
    for (QBoxLayout *area : m_areas)
        area->setSpacing(int(spacing));
}

QMargins StackView::edgeInsets() const
{
    return m_layout->contentsMargins();
}

void StackView::setEdgeInsets(const QMargins &insets)
{
    m_layout->setContentsMargins(insets);
}

void StackView::setViews(const QList<QWidget *> &views, Gravity gravity)
{
    const int index = areaIndex(gravity);
    if (index < 0)
        return;
    for (const QPointer<QWidget> &old : std::as_const(m_views[index])) {
        if (!old)
            continue;
        m_areas[index]->removeWidget(old);
        // A view that is also in the new list stays parented and shown and is just added again in
        // its new place. One that is dropped ends up hidden and without a parent, so the stack
        // view no longer deletes it.
        if (!views.contains(old.data())) {
            old->hide();
            old->setParent(nullptr);
        }
    }
    m_views[index].clear();
    for (QWidget *view : views) {
        if (!view)
            continue;
        m_areas[index]->addWidget(view);
        view->show();
        m_views[index].append(view);
    }
    updateGeometry();
}

QList<QWidget *> StackView::views(Gravity gravity) const
{
    QList<QWidget *> result;
    const int index = areaIndex(gravity);
    if (index < 0)
        return result;
    // The pointers are weak, so a view destroyed elsewhere is left out here.
    for (const QPointer<QWidget> &view : m_views[index])
        if (view)
            result.append(view);
    return result;
}

QList<QWidget *> StackView::arrangedSubviews() const
{
    return views(Gravity::Top) + views(Gravity::Center) + views(Gravity::Bottom);
}

} // namespace platform
