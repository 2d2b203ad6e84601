/*
 * Tests the calling thread and hands a violation either to the installed handler or to the log and
 * a debug assertion.
 */
#include "MainThreadChecker.h"

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Logging.h>

#include <mutex>

namespace platform
{

namespace
{
std::mutex s_mutex;
std::function<void(const char *)> s_handler;
} // namespace

bool checkMainThread(const char *function)
{
    if (MainQueue::isMainThread())
        return true;
    // Copied under the lock but called after its release, so a handler may call
    // setMainThreadViolationHandler() without deadlocking on the non-recursive mutex.
    std::function<void(const char *)> handler;
    {
        const std::lock_guard lock(s_mutex);
        handler = s_handler;
    }
    if (handler) {
        handler(function);
    } else {
        qCCritical(lcPlatformUI) << "Main thread violation:" << function << "must be called on the main thread";
        Q_ASSERT_X(false, function, "must be called on the main thread");
    }
    return false;
}

void setMainThreadViolationHandler(std::function<void(const char *function)> handler)
{
    const std::lock_guard lock(s_mutex);
    s_handler = std::move(handler);
}

} // namespace platform
