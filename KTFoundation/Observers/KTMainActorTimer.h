#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Dispatch/Timer.h>

#include <functional>
#include <memory>

/**
 * Schedules a platform timer on the main queue that calls `block` every `interval` seconds (once when
 * `repeats` is false). Each firing checks that it runs on the main thread. Stop it with invalidate().
 * Call on the main thread.
 */
[[nodiscard("the timer keeps running; keep it to invalidate it")]] KTFOUNDATION_EXPORT std::shared_ptr<platform::Timer> ktScheduledMainActorTimer(
    double interval, bool repeats, std::function<void(platform::Timer &)> block);
