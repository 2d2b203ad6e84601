/*
 * Supplies the default layout steps, which find the widget behind the interface by a cast, so an
 * object that is no QWidget gets no layout and no intrinsic size.
 */
#include "LayoutHooks.h"

#include <Platform/UI/Layout/LayoutTypes.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <QtWidgets/QWidget>

namespace platform
{

LayoutHooks::~LayoutHooks() = default;

void LayoutHooks::updateConstraints() { }

void LayoutHooks::layout()
{
    if (auto *widget = dynamic_cast<QWidget *>(this))
        layoutSubviews(widget);
}

QSizeF LayoutHooks::intrinsicContentSize() const
{
    const auto *widget = dynamic_cast<const QWidget *>(this);
    if (!widget)
        return {NoIntrinsicMetric, NoIntrinsicMetric};
    const QSize hint = widget->sizeHint();
    // Each axis is judged alone: a hint of 80 by -1 keeps the width 80.
    return {hint.width() < 0 ? NoIntrinsicMetric : double(hint.width()), hint.height() < 0 ? NoIntrinsicMetric : double(hint.height())};
}

QMarginsF LayoutHooks::alignmentRectInsets() const
{
    return {};
}

bool LayoutHooks::isFlipped() const
{
    return true;
}

} // namespace platform
