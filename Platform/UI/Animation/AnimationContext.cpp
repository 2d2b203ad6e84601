/*
 * Runs animated changes as a group and posts one completion handler when the last has ended.
 * runAnimationGroup() keeps a context on a stack while the caller's changes run; setFrame() and
 * setConstant() turn a change into a step function for animate(), which hands it to the shared
 * driver. Animations can outlive the context, so their count sits in a shared Group.
 */
#include "AnimationContext.h"

#include "AnimationDriver_p.h"
#include "ViewAnimation.h"

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Logging.h>

#include <QtWidgets/QWidget>

#include <vector>

namespace platform
{

namespace
{
std::vector<AnimationContext *> &stack()
{
    static std::vector<AnimationContext *> contexts;
    return contexts;
}
} // namespace

struct AnimationContext::Group
{
    int pending = 0;
    bool changesDone = false;
    bool completed = false;
    std::function<void()> completion;

    // Called after each end of an animation and once the changes have run. Until `changesDone` is
    // set, an animation that ends at once may bring `pending` back to 0 while more are still to
    // start. A group without animations completes as soon as its changes are done.
    static void settle(const std::shared_ptr<Group> &group)
    {
        if (group->completed || !group->changesDone || group->pending > 0)
            return;
        group->completed = true;
        if (group->completion)
            MainQueue::async(std::move(group->completion));
    }
};

AnimationContext::AnimationContext()
    : m_group(std::make_shared<Group>())
{
}

AnimationContext::~AnimationContext() = default;

void AnimationContext::runAnimationGroup(const std::function<void(AnimationContext &)> &changes, std::function<void()> completionHandler)
{
    AnimationContext context;
    context.m_group->completion = std::move(completionHandler);
    stack().push_back(&context);
    try {
        if (changes)
            changes(context);
    } catch (...) {
        stack().pop_back();
        context.m_group->changesDone = true;
        Group::settle(context.m_group);
        throw;
    }
    stack().pop_back();
    context.m_group->changesDone = true;
    Group::settle(context.m_group);
}

AnimationContext *AnimationContext::current()
{
    return stack().empty() ? nullptr : stack().back();
}

void AnimationContext::animate(QObject *guard, std::function<void(double progress)> step)
{
    const std::shared_ptr<Group> group = m_group;
    // Counted before start(), so an animation that ends inside that call finds itself counted.
    ++group->pending;
    detail::AnimationDriver::instance().start(m_duration, m_curve, guard, std::move(step), [group](bool) {
        --group->pending;
        Group::settle(group);
    });
}

int AnimationContext::animateSpring(QObject *guard, double distance, std::function<void(double progress)> step)
{
    const double duration = springSettlingDuration(distance);
    // The driver hands the linear fraction of the duration; the spring's own curve is a function of time.
    return detail::AnimationDriver::instance().start(
        duration, AnimationCurve::Linear, guard, std::move(step), {}, [duration](double t) { return t >= 1.0 ? 1.0 : springProgress(t * duration); });
}

void AnimationContext::stopSpring(int id)
{
    if (id != 0)
        detail::AnimationDriver::instance().stop(id, false);
}

void AnimationContext::setFrame(QWidget *view, const QRect &frame)
{
    if (!view)
        return;
    const QRect start = view->geometry();
    QPointer<QWidget> target = view;
    animate(view, [target, start, frame](double progress) {
        if (target)
            target->setGeometry(ViewAnimation::interpolatedFrame(start, frame, progress));
    });
}

void AnimationContext::setConstant(const LayoutConstraintPtr &constraint, double constant)
{
    if (!constraint)
        return;
    const double start = constraint->constant();
    const std::weak_ptr<LayoutConstraint> weak = constraint;
    // No guard object is given; the weak pointer makes steps do nothing once the constraint is
    // gone. From 200 to 0, progress 0.25 gives 150, and the last step sets the target itself, free
    // of rounding.
    animate(nullptr, [weak, start, constant](double progress) {
        if (const LayoutConstraintPtr strong = weak.lock())
            strong->setConstant(progress >= 1.0 ? constant : start + (constant - start) * progress);
    });
}

} // namespace platform
