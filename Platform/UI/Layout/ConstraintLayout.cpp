/*
 * Connects Qt's layout protocol to the window's LayoutEngine. Size questions go through measured()
 * to the engine, a new geometry starts a layout unless a pass is already running, and an
 * invalidation is reported to the engine unless a SelfInvalidation guard is alive. Once the
 * container is managed by constraints, measured() gives no size and Qt's size limits are lifted.
 */
#include "ConstraintLayout.h"

#include "LayoutEngine.h"
#include "LayoutState_p.h"

#include <QtWidgets/QWidget>

namespace platform
{

namespace
{
// A counter lets guards nest. All layouts share it, so one guard silences the reports of every
// container.
int s_selfInvalidation = 0;
}

ConstraintLayout::SelfInvalidation::SelfInvalidation()
{
    ++s_selfInvalidation;
}

ConstraintLayout::SelfInvalidation::~SelfInvalidation()
{
    --s_selfInvalidation;
}

ConstraintLayout::ConstraintLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(QLayout::SetMinAndMaxSize);
    detail::bumpLayoutGeneration();
    detail::scheduleLayout(parent);
}

ConstraintLayout::~ConstraintLayout()
{
    detail::bumpLayoutGeneration();
}

// The layout owns the item it is given and keeps none, so it frees it at once; deleting a
// QWidgetItem leaves its widget alive.
void ConstraintLayout::addItem(QLayoutItem *item)
{
    // QLayout::addWidget() has already made the widget a child; constraints place it.
    delete item;
    detail::bumpLayoutGeneration();
}

int ConstraintLayout::count() const
{
    return 0;
}

QLayoutItem *ConstraintLayout::itemAt(int) const
{
    return nullptr;
}

QLayoutItem *ConstraintLayout::takeAt(int)
{
    return nullptr;
}

Qt::Orientations ConstraintLayout::expandingDirections() const
{
    return {};
}

// An invalid size means no answer: sizeHint() passes it on, while the minimum and maximum replace
// it with no limit. The kind is a LayoutEngine::Measure as an int, so the header does not need the
// engine's.
QSize ConstraintLayout::measured(int kind) const
{
    QWidget *widget = parentWidget();
    if (!widget || m_managed)
        return {};
    return LayoutEngine::of(widget)->measure(widget, LayoutEngine::Measure(kind));
}

QSize ConstraintLayout::sizeHint() const
{
    return measured(int(LayoutEngine::Measure::Fitting));
}

QSize ConstraintLayout::minimumSize() const
{
    const QSize size = measured(int(LayoutEngine::Measure::Minimum));
    return size.isValid() ? size : QSize(0, 0);
}

QSize ConstraintLayout::maximumSize() const
{
    const QSize size = measured(int(LayoutEngine::Measure::Maximum));
    return size.isValid() ? size : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void ConstraintLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    QWidget *widget = parentWidget();
    if (!widget)
        return;
    LayoutEngine *engine = LayoutEngine::of(widget);
    // Inside a pass the engine walks down to this container itself.
    if (!engine->isInLayoutPass())
        engine->layoutNow();
}

void ConstraintLayout::invalidate()
{
    // Qt's own state is reset even under a guard; only the report to the engine is held back.
    QLayout::invalidate();
    if (s_selfInvalidation > 0)
        return;
    // A child's size hint or size limits may have changed (Qt invalidates the parent's layout then).
    if (QWidget *widget = parentWidget()) {
        if (LayoutEngine *engine = LayoutEngine::existing(widget))
            engine->containerInvalidated(widget);
    }
}

void ConstraintLayout::setManagedByConstraints(bool managed)
{
    if (managed == m_managed)
        return;
    // The flag changes first because setSizeConstraint() invalidates the layout, and sizes asked
    // for from then on must follow the new state. The guard lasts to the end of the method, so it
    // also covers the limit changes below.
    m_managed = managed;
    const SelfInvalidation guard;
    // This precedes clearing the limits, since under SetMinAndMaxSize Qt would set them again.
    // Switching back lets Qt derive them from the constraints once more.
    setSizeConstraint(managed ? QLayout::SetNoConstraint : QLayout::SetMinAndMaxSize);
    if (managed) {
        // Limits set while the container was measured on its own would fight the solved frame.
        if (QWidget *widget = parentWidget()) {
            widget->setMinimumSize(0, 0);
            widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
    }
}

} // namespace platform
