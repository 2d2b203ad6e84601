/*
 * Turns elapsed clock time into eased progress for animation tracks, and holds two process-wide
 * motion switches and the spring formulas. A track that cannot run over time completes inside
 * start(); the others join a list served by one repeating timer, whose tick() steps each track and
 * passes it to finish() at full progress. Tracks leave the list through finish() alone, whether
 * they ended, were stopped or lost their guard, and the timer goes with the last of them. A
 * blocking wait adds no second mechanism: it advances the manual clock or spins an event loop
 * until the same path has ended the track.
 */
#include "AnimationDriver_p.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/UI/Logging.h>

#include <QtCore/QEasingCurve>
#include <QtCore/QEventLoop>
#include <QtCore/QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform
{

namespace
{
bool s_finishImmediately = false;
// Stored and reported here without affecting the driver, so code that starts an animation has to
// ask reducesMotion() itself.
bool s_reducesMotion = false;

QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The spline starts at (0, 0) by itself, so one segment ending at (1, 1) covers the whole
    // range.
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return curve;
}
} // namespace

double animationCurveProgress(AnimationCurve curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    static const QEasingCurve easeInOut = bezier(0.42, 0.0, 0.58, 1.0);
    static const QEasingCurve easeIn = bezier(0.42, 0.0, 1.0, 1.0);
    static const QEasingCurve easeOut = bezier(0.0, 0.0, 0.58, 1.0);
    // The end is returned exactly instead of being solved from the spline, so a last step gets
    // precisely 1.0.
    if (t >= 1.0)
        return 1.0;
    switch (curve) {
    case AnimationCurve::EaseInOut:
        return easeInOut.valueForProgress(t);
    case AnimationCurve::EaseIn:
        return easeIn.valueForProgress(t);
    case AnimationCurve::EaseOut:
        return easeOut.valueForProgress(t);
    case AnimationCurve::Linear:
        break;
    }
    return t;
}

void setAnimationsFinishImmediately(bool immediately)
{
    s_finishImmediately = immediately;
}

bool animationsFinishImmediately()
{
    return s_finishImmediately;
}

double springProgress(double seconds, double response)
{
    // Written as a negation so that NaN also counts as not yet started.
    if (!(seconds > 0.0))
        return 0.0;
    const double omega = 2.0 * std::numbers::pi / response;
    // With seconds equal to response, ωt is 2π, about 6.283, and the result is 1 − 7.283 ·
    // 0.00187, about 0.986.
    return 1.0 - (1.0 + omega * seconds) * std::exp(-omega * seconds);
}

double springSettlingDuration(double distance, double response)
{
    distance = std::abs(distance);
    // Also keeps the wanted share below 1, so the search has a moment to find.
    if (!(distance > SpringRestingDistance))
        return 0.0;
    // The remaining share (1 + ωt)·e^(−ωt) falls steadily: bisect for the moment it drops below the resting distance.
    const double wanted = SpringRestingDistance / distance;
    double low = 0.0;
    double high = response;
    // Doubles until the answer lies between low and high. For 100 points and a response of 0.3 the
    // wanted share is 0.0025; 0.0136 remains at 0.3 s and about 0.00005 at 0.6 s, so high stops at
    // 0.6.
    while (1.0 - springProgress(high, response) > wanted)
        high *= 2.0;
    for (int i = 0; i < 50; ++i) {
        const double middle = (low + high) / 2.0;
        (1.0 - springProgress(middle, response) > wanted ? low : high) = middle;
    }
    // The upper bound is the side where the remainder is already small enough; low would still be
    // short of it.
    return high;
}

bool reducesMotion()
{
    return s_reducesMotion;
}

void setReducesMotion(bool reduces)
{
    s_reducesMotion = reduces;
}

namespace detail
{

AnimationDriver &AnimationDriver::instance()
{
    static AnimationDriver driver;
    return driver;
}

int AnimationDriver::start(double duration, AnimationCurve curve, QObject *guard, Step step, Done done)
{
    // The empty easing makes tick() fall back on the curve.
    return start(duration, curve, guard, std::move(step), std::move(done), {});
}

int AnimationDriver::start(double duration, AnimationCurve curve, QObject *guard, Step step, Done done, std::function<double(double)> easing)
{
    // Ids count up from 1, which leaves 0 free to tell the caller that nothing was queued and
    // there is nothing to wait for or stop.
    if (s_finishImmediately || !(duration > 0.0)) {
        if (step)
            step(1.0);
        if (done)
            done(true);
        return 0;
    }
    const int id = m_nextId++;
    // Whether a guard was given is stored separately, because a QPointer whose object has died is
    // null just like one that was never set.
    m_tracks.push_back(
        {id, Clock::current()->monotonicSeconds(), duration, curve, guard, guard != nullptr, std::move(step), std::move(done), std::move(easing)});
    if (!m_timer || !m_timer->isValid())
        m_timer = Timer::scheduledTimer(AnimationFrameInterval, true, [this](Timer &) { tick(); });
    return id;
}

AnimationDriver::Track *AnimationDriver::find(int id)
{
    // The result points into m_tracks, so it holds only until a track is added or erased.
    const auto it = std::find_if(m_tracks.begin(), m_tracks.end(), [id](const Track &track) { return track.id == id; });
    return it == m_tracks.end() ? nullptr : &*it;
}

const AnimationDriver::Track *AnimationDriver::find(int id) const
{
    return const_cast<AnimationDriver *>(this)->find(id);
}

bool AnimationDriver::isRunning(int id) const
{
    return find(id) != nullptr;
}

double AnimationDriver::progress(int id) const
{
    const Track *track = find(id);
    return track ? track->progress : 1.0;
}

void AnimationDriver::finish(int id, bool finished)
{
    const auto it = std::find_if(m_tracks.begin(), m_tracks.end(), [id](const Track &track) { return track.id == id; });
    if (it == m_tracks.end())
        return;
    // The callback is taken out and the track erased before it runs, so it already sees this track
    // as gone and may start another, which then sets up a new timer if this was the last.
    Done done = std::move(it->done);
    m_tracks.erase(it);
    if (m_tracks.empty() && m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    if (done)
        done(finished);
}

void AnimationDriver::stop(int id, bool jumpToEnd)
{
    Track *track = find(id);
    if (!track)
        return;
    if (jumpToEnd && track->step && (!track->guarded || track->guard))
        track->step(1.0);
    // Stopping in place reports false and jumping to the end reports true, even if a dead guard
    // made the last step be skipped.
    finish(id, jumpToEnd);
}

void AnimationDriver::tick()
{
    const double now = Clock::current()->monotonicSeconds();
    // Tracks started by a callback during this pass are not in the list and get their first step
    // on a later tick.
    std::vector<int> ids;
    ids.reserve(m_tracks.size());
    for (const Track &track : m_tracks)
        ids.push_back(track.id);
    // Steps may start or stop tracks; look each one up again.
    for (int id : ids) {
        Track *track = find(id);
        if (!track)
            continue;
        if (track->guarded && !track->guard) {
            finish(id, false);
            continue;
        }
        // A track of 0.25 s seen 0.1 s after its start is at 0.4; a late tick past the end is held
        // at 1.0.
        track->progress = std::clamp((now - track->start) / track->duration, 0.0, 1.0);
        const double progress = track->progress;
        // A copy is called because the step may stop its own track or start another, and either
        // can invalidate the track pointer and the stored function.
        const Step step = track->step;
        const AnimationCurve curve = track->curve;
        const double eased = track->easing ? track->easing(progress) : animationCurveProgress(curve, progress);
        if (step)
            step(eased);
        // Goes by id, so nothing happens if the step has already stopped the track.
        if (progress >= 1.0)
            finish(id, true);
    }
}

void AnimationDriver::waitUntilFinished(int id)
{
    Track *track = find(id);
    if (!track)
        return;
    const std::shared_ptr<Clock> clock = Clock::current();
    if (auto *manual = dynamic_cast<ManualClock *>(clock.get())) {
        // Virtual time: the wait is the clock moving on, frame by frame, which also runs other due work.
        const int frames = int(std::ceil(track->duration / AnimationFrameInterval)) + 2;
        // The two spare frames allow for rounding and a late first tick: 0.25 s makes 15 frames,
        // so at most 17 advances.
        for (int frame = 0; frame < frames && isRunning(id); ++frame)
            manual->advance(AnimationFrameInterval);
        if (isRunning(id)) {
            qCWarning(lcPlatformUI) << "A blocking animation did not finish with the manual clock; ending it";
            stop(id, true);
        }
        return;
    }
    QEventLoop loop;
    Track *running = find(id);
    Done previous = std::move(running->done);
    // Wrapping done ends the loop however the track ends, after the original callback has run.
    running->done = [&loop, previous](bool finished) {
        if (previous)
            previous(finished);
        loop.quit();
    };
    // Like a blocking animation on the platform: the person cannot act on the interface meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace detail
} // namespace platform
