/*
 * Joins the layout hooks to QWidget and derives Qt's size hint from them. The shorthands are
 * qualified with platform:: because the member of the same name would otherwise hide the free
 * function.
 */
#include "View.h"

#include <Platform/UI/Layout/ViewLayout.h>

#include <cmath>

namespace platform
{

View::View(QWidget *parent)
    : QWidget(parent)
{
}

View::~View() = default;

void View::updateConstraints() { }

void View::layout()
{
    LayoutHooks::layout();
}

QSizeF View::intrinsicContentSize() const
{
    // The inherited default asks sizeHint(), which without a QLayout asks this method again, so
    // falling back to it would recurse without end.
    return {NoIntrinsicMetric, NoIntrinsicMetric};
}

QMarginsF View::alignmentRectInsets() const
{
    return {};
}

bool View::isFlipped() const
{
    return true;
}

QSize View::sizeHint() const
{
    if (QWidget::layout())
        return QWidget::sizeHint();
    const QSizeF size = intrinsicContentSize();
    const QMarginsF insets = alignmentRectInsets();
    // Rounds up so that content is not cut; the 1e-6 absorbs floating-point noise, so 20.0000001
    // gives 20 but 20.2 gives 21.
    auto extent = [](double value, double inset) { return value < 0 ? -1 : int(std::ceil(value + inset - 1e-6)); };
    return {extent(size.width(), insets.left() + insets.right()), extent(size.height(), insets.top() + insets.bottom())};
}

void View::invalidateIntrinsicContentSize()
{
    platform::invalidateIntrinsicContentSize(this);
}

void View::setNeedsLayout(bool needsLayout)
{
    platform::setNeedsLayout(this, needsLayout);
}

bool View::needsLayout() const
{
    return platform::needsLayout(this);
}

void View::layoutSubtreeIfNeeded()
{
    platform::layoutSubtreeIfNeeded(this);
}

void View::setNeedsUpdateConstraints(bool needsUpdate)
{
    platform::setNeedsUpdateConstraints(this, needsUpdate);
}

bool View::needsUpdateConstraints() const
{
    return platform::needsUpdateConstraints(this);
}

void View::updateConstraintsForSubtreeIfNeeded()
{
    platform::updateConstraintsForSubtreeIfNeeded(this);
}

QSize View::fittingSize()
{
    return platform::fittingSize(this);
}

} // namespace platform
