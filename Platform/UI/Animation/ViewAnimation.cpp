/*
 * Moves a set of widgets between frames with a single driver track, so they all share one progress
 * value. startAnimation() drops any earlier run, packs the descriptions and completion handler
 * into closures, and in blocking mode waits for the track. The closures hold copies, so changing
 * or destroying this object does not disturb a run in progress.
 */
#include "ViewAnimation.h"

#include "AnimationDriver_p.h"

#include <cmath>

namespace platform
{

ViewAnimation::ViewAnimation(QList<ViewAnimationDescription> descriptions)
    : m_descriptions(std::move(descriptions))
{
}

ViewAnimation::~ViewAnimation() = default;

QRect ViewAnimation::interpolatedFrame(const QRect &start, const QRect &end, double progress)
{
    if (progress >= 1.0)
        return end;
    auto mix = [progress](double a, double b) { return int(std::round(a + (b - a) * progress)); };
    const int left = mix(start.x(), end.x());
    const int top = mix(start.y(), end.y());
    // Edges are mixed instead of sizes, so views that touch at start and end stay joined after
    // rounding. From x 0, width 10 to x 5, width 20 at 0.5, the edges are 3 and 18, giving width
    // 15.
    const int right = mix(double(start.x()) + start.width(), double(end.x()) + end.width());
    const int bottom = mix(double(start.y()) + start.height(), double(end.y()) + end.height());
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void ViewAnimation::startAnimation()
{
    stopAnimation();
    const QList<ViewAnimationDescription> descriptions = m_descriptions;
    auto step = [descriptions](double progress) {
        for (const ViewAnimationDescription &description : descriptions) {
            if (description.target)
                description.target->setGeometry(interpolatedFrame(description.startFrame, description.endFrame, progress));
        }
    };
    std::function<void()> completion = m_completion;
    auto done = [completion](bool finished) {
        if (finished && completion)
            completion();
    };
    detail::AnimationDriver &driver = detail::AnimationDriver::instance();
    m_track = driver.start(m_duration, m_curve, nullptr, step, done);
    // A zero id means the run already completed inside start().
    if (m_blockingMode == BlockingMode::Blocking && m_track) {
        driver.waitUntilFinished(m_track);
        m_track = 0;
    }
}

void ViewAnimation::stopAnimation()
{
    if (m_track)
        detail::AnimationDriver::instance().stop(m_track, false);
    m_track = 0;
}

bool ViewAnimation::isAnimating() const
{
    return m_track && detail::AnimationDriver::instance().isRunning(m_track);
}

double ViewAnimation::currentProgress() const
{
    return m_track ? detail::AnimationDriver::instance().progress(m_track) : 1.0;
}

} // namespace platform
