#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Dates/Date.h>

#include <stop_token>

namespace platform
{

/**
 * Blocks the calling thread until the current platform::Clock reads `deadline` or later, or until `stop` is
 * requested. On a ManualClock the wait ends when the clock is moved past the deadline, never by the wall clock, so
 * tests pass long waits in virtual time. Never call it on the main thread.
 *
 * \return true when the deadline was reached, false when the wait was stopped first.
 */
PLATFORMCORE_EXPORT bool waitUntil(Date deadline, const std::stop_token &stop = {});
/** The same for `seconds` from now (nothing to wait for when not positive). */
PLATFORMCORE_EXPORT bool waitFor(double seconds, const std::stop_token &stop = {});

} // namespace platform
