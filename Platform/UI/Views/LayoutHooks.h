#pragma once

#include <PlatformUI/platformui_export.h>

#include <QtCore/QMarginsF>
#include <QtCore/QSizeF>

namespace platform
{

/**
 * The overridable steps of constraint-based layout, for any widget class: platform::View implements them, and
 * a class derived from a Qt widget (a scroll area, a line edit) mixes this interface in to take part the same
 * way. The layout engine finds it with dynamic_cast.
 *
 * Order within a window's layout pass: updateConstraints() runs for every widget whose constraints need an
 * update, subviews before their superview; then the engine solves; then layout() runs from the window down,
 * a superview before its subviews.
 */
class PLATFORMUI_EXPORT LayoutHooks
{
public:
    virtual ~LayoutHooks();

    /**
     * Brings the widget's own constraints up to date. Runs before layout while the widget's constraints are
     * marked as needing an update (they are at first, and after setNeedsUpdateConstraints()). The flag is
     * cleared before the call. The default does nothing.
     */
    virtual void updateConstraints();

    /**
     * Places the subviews. The default applies the solved frames to the subviews laid out by constraints;
     * an override calls it and may then adjust frames by hand. Runs when the widget needs layout (its size
     * changed, setNeedsLayout()) or a subview's solved frame changed.
     */
    virtual void layout();

    /**
     * The natural size of the widget's content (of its alignment rectangle); either component may be
     * NoIntrinsicMetric. The default answers the widget's sizeHint(), so a Qt widget keeps its natural size.
     * After a change, call platform::invalidateIntrinsicContentSize().
     */
    virtual QSizeF intrinsicContentSize() const;

    /** How far the frame reaches beyond the alignment rectangle that constraints place. Default none. */
    virtual QMarginsF alignmentRectInsets() const;

    /** Whether y grows downwards in the widget's own drawing arithmetic (Qt's top-left origin). Default true. */
    virtual bool isFlipped() const;
};

} // namespace platform
