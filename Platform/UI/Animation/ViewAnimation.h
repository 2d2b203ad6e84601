#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Animation/AnimationTiming.h>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <functional>

namespace platform
{

/** One view's part in a ViewAnimation: its frame (in its parent's coordinates) moves from start to end. */
struct ViewAnimationDescription
{
    QPointer<QWidget> target;
    QRect startFrame;
    QRect endFrame;

    bool operator==(const ViewAnimationDescription &) const = default;
};

/**
 * Moves and resizes several views together over one duration. In blocking mode startAnimation() returns once
 * the views have reached their end frames (while it waits, the interface takes no input); in non-blocking mode
 * the views move on the main thread as time passes, and the completion handler runs at the end.
 *
 * Time follows platform::Clock: under a ManualClock a non-blocking animation moves when the clock is advanced,
 * and a blocking one advances the manual clock itself by its duration. With
 * setAnimationsFinishImmediately(true) every animation jumps to its end at once.
 */
class PLATFORMUI_EXPORT ViewAnimation
{
public:
    enum class BlockingMode : int { Blocking = 0, Nonblocking = 1 };

    explicit ViewAnimation(QList<ViewAnimationDescription> descriptions);
    /** A non-blocking animation keeps running after its ViewAnimation object is gone. */
    ~ViewAnimation();
    ViewAnimation(const ViewAnimation &) = delete;
    ViewAnimation &operator=(const ViewAnimation &) = delete;

    const QList<ViewAnimationDescription> &viewAnimations() const { return m_descriptions; }
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    AnimationCurve animationCurve() const { return m_curve; }
    void setAnimationCurve(AnimationCurve curve) { m_curve = curve; }
    BlockingMode animationBlockingMode() const { return m_blockingMode; }
    void setAnimationBlockingMode(BlockingMode mode) { m_blockingMode = mode; }
    /** Runs on the main thread when the animation reaches its end (not when stopped). */
    void setCompletionHandler(std::function<void()> handler) { m_completion = std::move(handler); }

    void startAnimation();
    /** Stops the views where they are. */
    void stopAnimation();
    bool isAnimating() const;
    /** Linear progress 0 … 1 of the running animation (1 when it is not running). */
    double currentProgress() const;

    /** The frame between `start` and `end` at `progress`, each edge rounded to whole points. */
    static QRect interpolatedFrame(const QRect &start, const QRect &end, double progress);

private:
    QList<ViewAnimationDescription> m_descriptions;
    double m_duration = DefaultAnimationDuration;
    AnimationCurve m_curve = AnimationCurve::EaseInOut;
    BlockingMode m_blockingMode = BlockingMode::Blocking;
    std::function<void()> m_completion;
    int m_track = 0;
};

} // namespace platform
