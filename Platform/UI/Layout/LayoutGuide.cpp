/*
 * Ties layout guides to the engine of their view's window: a guide is a QObject child of its view,
 * and adding, removing or destroying one bumps the layout generation, which makes an engine
 * re-read its items.
 */
#include "LayoutGuide.h"

#include "LayoutEngine.h"
#include "LayoutState_p.h"

#include <QtWidgets/QWidget>

namespace platform
{

LayoutGuide::LayoutGuide() = default;

LayoutGuide::~LayoutGuide()
{
    detail::bumpLayoutGeneration();
}

QWidget *LayoutGuide::owningView() const
{
    QObject *owner = parent();
    return owner && owner->isWidgetType() ? static_cast<QWidget *>(owner) : nullptr;
}

QRectF LayoutGuide::frame() const
{
    QWidget *owner = owningView();
    LayoutEngine *engine = LayoutEngine::existing(owner);
    if (!engine)
        return {};
    const std::optional<QRectF> guide = engine->solvedAlignmentRect(this);
    const std::optional<QRectF> view = engine->solvedAlignmentRect(owner);
    if (!guide || !view)
        return {};
    // Both solved rectangles are in window coordinates, so the view's origin is subtracted: a
    // guide at x 120 in a view at x 100 is reported at x 20.
    return guide->translated(-view->topLeft());
}

void addLayoutGuide(QWidget *view, LayoutGuide *guide)
{
    if (!view || !guide)
        return;
    guide->setParent(view);
    detail::bumpLayoutGeneration();
    detail::scheduleLayout(view);
}

void removeLayoutGuide(QWidget *view, LayoutGuide *guide)
{
    if (!view || !guide || guide->parent() != view)
        return;
    guide->setParent(nullptr);
    detail::bumpLayoutGeneration();
    detail::scheduleLayout(view);
}

QList<LayoutGuide *> layoutGuides(const QWidget *view)
{
    return view ? view->findChildren<LayoutGuide *>(QString(), Qt::FindDirectChildrenOnly) : QList<LayoutGuide *>();
}

} // namespace platform
