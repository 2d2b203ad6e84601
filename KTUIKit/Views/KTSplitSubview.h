#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Layout/LayoutConstraint.h>
#include <Platform/UI/Views/View.h>

#include <limits>

class KTSplitView;

/**
 * A pane of a KTSplitView that knows its extent along the split (its width beside other panes, its height when
 * stacked), holds an optional minimum and maximum extent as constraints while it is expanded, remembers its
 * extent before a collapse, and collapses or expands itself, optionally animated. Every operation expects the
 * pane to be in a KTSplitView; collapsing and expanding need exactly two panes. Main thread only.
 */
class KTUIKIT_EXPORT KTSplitSubview : public platform::View
{
    Q_OBJECT
public:
    static constexpr double NoMaximum = std::numeric_limits<double>::max();
    /** A text view scrolled no further than this from its top is put back at its top after an animation. */
    static constexpr double TopScrollTolerance = 12.0;

    explicit KTSplitSubview(QWidget *parent = nullptr);
    ~KTSplitSubview() override;

    double minimumExtent() const { return m_minimumExtent; }
    void setMinimumExtent(double extent);
    double maximumExtent() const { return m_maximumExtent; }
    void setMaximumExtent(double extent);
    void setMinimumExtent(double minimum, double maximum);

    bool isAnimating() const { return m_isAnimating; }
    bool canCollapse() const { return m_canCollapse; }
    void setCanCollapse(bool canCollapse) { m_canCollapse = canCollapse; }
    double uncollapsedExtent() const { return m_uncollapsedExtent; }
    void setUncollapsedExtent(double extent) { m_uncollapsedExtent = extent; }

    KTSplitView *splitView() const;
    double currentExtent() const;
    /** Moves divider 0 so that this pane (the first or the last) gets \a extent. */
    void setCurrentExtent(double extent);
    bool isCollapsed() const;

    bool collapse() { return collapseWithAnimation(true); }
    bool expand() { return expandWithAnimation(true); }
    bool collapseWithAnimation(bool animate) { return expandOrCollapse(false, animate); }
    bool expandWithAnimation(bool animate) { return expandOrCollapse(true, animate); }

    /** Hides or shows the pane, telling the delegate when that changed. */
    void setVisible(bool visible) override;
    void updateConstraints() override;
    /** After a divider drag: remembers the extent (unless collapsed or not allowed) and tells the delegate. */
    virtual void viewDidEndLiveResize();

    /** The minimum and maximum constraints while installed (for inspection). */
    platform::LayoutConstraintPtr minimumExtentConstraint() const { return m_minimumConstraint; }
    platform::LayoutConstraintPtr maximumExtentConstraint() const { return m_maximumConstraint; }

private:
    bool expandOrCollapse(bool expand, bool animate);
    double dividerPositionForExtent(double extent) const;
    platform::LayoutAttribute extentAttribute() const;
    void updateLimitConstraint(platform::LayoutConstraintPtr &constraint, double limit, bool inForce, platform::LayoutRelation relation);

    double m_minimumExtent = 0;
    double m_maximumExtent = NoMaximum;
    platform::LayoutConstraintPtr m_minimumConstraint;
    platform::LayoutConstraintPtr m_maximumConstraint;
    platform::LayoutConstraintPtr m_animationConstraint;
    bool m_isAnimating = false;
    bool m_canCollapse = true;
    double m_uncollapsedExtent = 0;
};
