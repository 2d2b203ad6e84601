#pragma once

#include <PlatformUI/platformui_export.h>

namespace platform
{

/** How an animation's progress follows time, in the platform's numbering. */
enum class AnimationCurve : int {
    EaseInOut = 0,
    EaseIn = 1, ///< starts slowly
    EaseOut = 2,
    Linear = 3,
};

/** Seconds a view animation lasts unless told otherwise. */
constexpr double DefaultAnimationDuration = 0.25;
/** Seconds between two frames of a running animation. */
constexpr double AnimationFrameInterval = 1.0 / 60.0;

/** The curve's progress (0 … 1) at the linear time fraction `t` (0 … 1). */
PLATFORMUI_EXPORT double animationCurveProgress(AnimationCurve curve, double t);

/**
 * A process-wide switch that makes every animation jump to its end as soon as it starts (completion handlers
 * still run, on a later turn of the main queue). Tests turn it on; it is off by default.
 */
PLATFORMUI_EXPORT void setAnimationsFinishImmediately(bool immediately);
PLATFORMUI_EXPORT bool animationsFinishImmediately();

/** The response, in seconds, of the spring that settles scrolled content. */
constexpr double DefaultSpringResponse = 0.3;
/** A spring stops once less than this many points remain to go. */
constexpr double SpringRestingDistance = 0.25;

/**
 * The progress (0 … 1) of a critically damped spring `seconds` after it was let go: 1 − (1 + ωt)·e^(−ωt)
 * with ω = 2π / `response`. It never overshoots.
 */
PLATFORMUI_EXPORT double springProgress(double seconds, double response = DefaultSpringResponse);
/** How long a spring moving over `distance` points takes until less than SpringRestingDistance remains. */
PLATFORMUI_EXPORT double springSettlingDuration(double distance, double response = DefaultSpringResponse);

/**
 * Whether interfaces should keep movement to a minimum (scroll at once instead of animating). Qt does not
 * report the desktop's setting, so it is false unless the program or a test sets it.
 */
PLATFORMUI_EXPORT bool reducesMotion();
PLATFORMUI_EXPORT void setReducesMotion(bool reduces);

} // namespace platform
