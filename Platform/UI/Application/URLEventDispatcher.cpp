#include "URLEventDispatcher.h"

namespace platform
{

namespace
{
URLEventDispatcher::Handler &currentHandler()
{
    static URLEventDispatcher::Handler handler;
    return handler;
}
} // namespace

URLEventDispatcher::Handler URLEventDispatcher::installHandler(Handler handler)
{
    return std::exchange(currentHandler(), std::move(handler));
}

void URLEventDispatcher::removeHandler()
{
    currentHandler() = {};
}

bool URLEventDispatcher::deliver(const QString &urlText)
{
    // A copy, so a handler that replaces itself while running stays alive until it returns.
    const Handler handler = currentHandler();
    if (!handler)
        return false;
    handler(urlText);
    return true;
}

} // namespace platform
