/*
 * Returns true at once on the main thread; elsewhere it runs the installed handler, or the default
 * one that logs and asserts, and returns false if that comes back.
 */
#include "MainThreadChecker.h"

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Logging.h>

#include <mutex>

namespace platform
{

namespace
{

std::mutex s_handlerMutex;

MainThreadViolationHandler &handlerSlot()
{
    static MainThreadViolationHandler handler;
    return handler;
}

void defaultViolation(const char *where)
{
    qCCritical(lcPlatformUI, "Main thread violation: %s called off the main thread", where);
    Q_ASSERT_X(false, where, "called off the main thread");
}

} // namespace

bool checkMainThread(const char *where)
{
    if (MainQueue::isMainThread())
        return true;
    MainThreadViolationHandler handler;
    {
        // Only the copy happens under the lock. The mutex is not recursive, so a handler that
        // installs another one would otherwise lock it twice.
        std::lock_guard lock(s_handlerMutex);
        handler = handlerSlot();
    }
    if (handler)
        handler(where);
    else
        defaultViolation(where);
    return false;
}

MainThreadViolationHandler setMainThreadViolationHandler(MainThreadViolationHandler handler)
{
    std::lock_guard lock(s_handlerMutex);
    return std::exchange(handlerSlot(), std::move(handler));
}

} // namespace platform
