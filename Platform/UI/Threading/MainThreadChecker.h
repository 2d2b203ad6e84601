#pragma once

#include <PlatformUI/platformui_export.h>

#include <functional>

namespace platform
{

/**
 * Checks that an interface entry point runs on the main thread.
 *
 * A misuse is a programming error: the default handler logs "Main thread violation: <where> called off the
 * main thread" and asserts (so debug and test builds stop at once); release builds log and go on. Tests that
 * exercise a misuse install their own handler with setMainThreadViolationHandler().
 */
PLATFORMUI_EXPORT bool checkMainThread(const char *where);

/** What checkMainThread() does on a misuse; an empty function restores the default. Returns the previous one. */
using MainThreadViolationHandler = std::function<void(const char *where)>;
PLATFORMUI_EXPORT MainThreadViolationHandler setMainThreadViolationHandler(MainThreadViolationHandler handler);

} // namespace platform
