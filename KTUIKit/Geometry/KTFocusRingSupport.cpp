/*
 * Finds the rectangle a view's focus ring surrounds by asking the nearest overriding ancestor, and
 * paints that rectangle as a mask.
 */
#include "KTFocusRingSupport.h"

#include "KTRectGeometry.h"

#include <Platform/UI/Layout/ViewLayout.h>

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

KTFocusRingOverridingAncestor::~KTFocusRingOverridingAncestor() = default;

QRectF ktFocusRingMaskBoundsRespectingOverridingAncestor(const QWidget *view)
{
    if (!view)
        return {};
    const QRectF bounds(view->rect());
    for (const QWidget *ancestor = view->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // The interface is not a QObject, so qobject_cast cannot find it. In a flipped view,
        // insets of -2 on all edges turn 100 × 20 bounds into 104 × 24 at (-2, -2).
        if (const auto *overriding = dynamic_cast<const KTFocusRingOverridingAncestor *>(ancestor)) {
            // Applied in the view's own coordinates, so which edge is the top depends on its flipping.
            const KTEdgeInsets insets = overriding->insetsForOverriddenFocusRingBounds();
            return platform::isFlipped(view) ? inset(bounds, insets, EdgeInsetsOriginOrientation::verticalTop) : KTRectByApplyingEdgeInsets(bounds, insets);
        }
        // The window itself has been asked by now; a parent beyond it is not.
        if (ancestor->isWindow())
            break;
    }
    return bounds;
}

void ktDrawFocusRingMaskRespectingOverridingAncestor(const QWidget *view, QPainter &painter)
{
    painter.fillRect(ktFocusRingMaskBoundsRespectingOverridingAncestor(view), Qt::black);
}
