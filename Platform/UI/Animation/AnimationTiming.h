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

} // namespace platform
