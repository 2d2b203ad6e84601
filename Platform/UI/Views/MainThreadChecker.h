#pragma once

#include <PlatformUI/platformui_export.h>

#include <functional>

namespace platform
{

/**
 * Checks that an interface entry point runs on the main thread. A call from another thread is a programming
 * error: it is reported (logged critically, and asserted in debug builds) and the answer is false; the caller
 * carries on as its own contract says.
 */
PLATFORMUI_EXPORT bool checkMainThread(const char *function);

/** Replaces the report of a violation (for tests); an empty handler restores the default report. */
PLATFORMUI_EXPORT void setMainThreadViolationHandler(std::function<void(const char *function)> handler);

} // namespace platform
