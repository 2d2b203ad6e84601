#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Animation/AnimationTiming.h>
#include <Platform/UI/Layout/LayoutConstraint.h>

#include <QtCore/QRect>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace platform
{

/**
 * A group of animated changes sharing a duration and a timing curve:
 *
 * \code
 * AnimationContext::runAnimationGroup([&](AnimationContext &context) {
 *     context.setDuration(0.15);
 *     context.setConstant(extentConstraint, 0.0);
 * }, [] { … });
 * \endcode
 *
 * Changes made through the context (setFrame(), setConstant(), animate()) animate from their current value
 * with the duration and curve set at the time of the call; with allowsImplicitAnimation, frames that layout
 * applies while the changes run animate too. The completion handler runs on the main queue once every change
 * has finished, always after runAnimationGroup() has returned. Main thread only.
 */
class PLATFORMUI_EXPORT AnimationContext
{
public:
    static void runAnimationGroup(const std::function<void(AnimationContext &)> &changes, std::function<void()> completionHandler = {});
    /** The innermost group whose changes are running, or nullptr. */
    static AnimationContext *current();

    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    AnimationCurve timingFunction() const { return m_curve; }
    void setTimingFunction(AnimationCurve curve) { m_curve = curve; }
    bool allowsImplicitAnimation() const { return m_allowsImplicitAnimation; }
    void setAllowsImplicitAnimation(bool allows) { m_allowsImplicitAnimation = allows; }

    /** Moves `view` to `frame` (in its parent's coordinates). */
    void setFrame(QWidget *view, const QRect &frame);
    /** Moves a layout constraint's constant to `constant`; layout follows at every frame. */
    void setConstant(const LayoutConstraintPtr &constraint, double constant);
    /** Calls `step` with the eased progress (ending with 1.0) while `guard` (when given) exists. */
    void animate(QObject *guard, std::function<void(double progress)> step);

    /**
     * Moves something over `distance` points with a critically damped spring (springProgress()), outside any
     * group: `step` gets the progress, ending with exactly 1.0 once less than SpringRestingDistance remains,
     * while `guard` (when given) exists. Follows platform::Clock and ends at once when animations finish
     * immediately. Returns a number for stopSpring(), 0 when it already ended.
     */
    static int animateSpring(QObject *guard, double distance, std::function<void(double progress)> step);
    /** Stops a spring where it is; no further step runs. */
    static void stopSpring(int id);

    AnimationContext(const AnimationContext &) = delete;
    AnimationContext &operator=(const AnimationContext &) = delete;

private:
    struct Group;
    AnimationContext();
    ~AnimationContext();

    double m_duration = DefaultAnimationDuration;
    AnimationCurve m_curve = AnimationCurve::EaseInOut;
    bool m_allowsImplicitAnimation = false;
    std::shared_ptr<Group> m_group;
};

} // namespace platform
