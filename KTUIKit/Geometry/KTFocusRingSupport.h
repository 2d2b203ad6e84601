#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTFoundation/Geometry/KTGeometry.h>

#include <QtCore/QRectF>

class QPainter;
class QWidget;

/**
 * Implemented by a view that widens or narrows the focus ring of the views inside it (the placard answers its
 * negated border widths, so a field filling it is ringed around the placard's borders).
 */
class KTUIKIT_EXPORT KTFocusRingOverridingAncestor
{
public:
    virtual ~KTFocusRingOverridingAncestor();
    virtual KTEdgeInsets insetsForOverriddenFocusRingBounds() const = 0;
};

/**
 * The rectangle a focus ring of `view` surrounds, in the view's coordinates: its bounds, changed by the insets
 * of the nearest ancestor that implements KTFocusRingOverridingAncestor (the bounds alone when none does).
 * The top inset moves the top edge and the bottom inset the bottom edge, in a flipped view as in an unflipped
 * one.
 */
KTUIKIT_EXPORT QRectF ktFocusRingMaskBoundsRespectingOverridingAncestor(const QWidget *view);
/** Fills that rectangle in solid black as the focus-ring mask. */
KTUIKIT_EXPORT void ktDrawFocusRingMaskRespectingOverridingAncestor(const QWidget *view, QPainter &painter);
