#pragma once

// The one clock-driven ticker behind view animations and animation groups. Internal to PlatformUI.

#include <Platform/UI/Animation/AnimationTiming.h>

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace platform
{

class Timer;

namespace detail
{

/**
 * Runs animation tracks on the main thread. Time comes from platform::Clock: under a ManualClock tracks move
 * only when the clock is advanced, and a blocking wait advances that clock itself frame by frame, so nothing
 * ever waits on the wall clock in tests.
 */
class AnimationDriver
{
public:
    using Step = std::function<void(double progress)>;
    using Done = std::function<void(bool finished)>;

    static AnimationDriver &instance();

    /**
     * Starts a track: `step` gets the eased progress at each frame and 1.0 at the end, then `done` runs. With
     * the finish-at-once switch on or no duration, both run before this returns and the answer is 0. A track
     * whose `guard` (when given) is destroyed stops without further steps.
     */
    int start(double duration, AnimationCurve curve, QObject *guard, Step step, Done done);
    /** The same with a progress function of the linear time fraction in place of the curve. */
    int start(double duration, AnimationCurve curve, QObject *guard, Step step, Done done, std::function<double(double)> easing);
    /** Stops a track where it is (or, with `jumpToEnd`, after a last step at 1.0). */
    void stop(int id, bool jumpToEnd);
    bool isRunning(int id) const;
    /** Linear progress of a running track, 1.0 once it is gone. */
    double progress(int id) const;
    /** Returns once the track has finished, moving the manual clock along when one is installed. */
    void waitUntilFinished(int id);

private:
    struct Track
    {
        int id;
        double start;
        double duration;
        AnimationCurve curve;
        QPointer<QObject> guard;
        bool guarded;
        Step step;
        Done done;
        std::function<double(double)> easing;
        double progress = 0.0;
    };

    void tick();
    Track *find(int id);
    const Track *find(int id) const;
    void finish(int id, bool finished);

    std::vector<Track> m_tracks;
    std::shared_ptr<Timer> m_timer;
    int m_nextId = 1;
};

} // namespace detail
} // namespace platform
