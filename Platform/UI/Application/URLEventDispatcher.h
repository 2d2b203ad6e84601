#pragma once

#include <PlatformUI/platformui_export.h>

#include <QString>

#include <functional>

namespace platform
{

/**
 * Where requests to open one of the application's URLs arrive (from the command line, another instance of the
 * application or the desktop): one process-wide handler. Main thread only.
 */
class PLATFORMUI_EXPORT URLEventDispatcher
{
public:
    using Handler = std::function<void(const QString &urlText)>;

    URLEventDispatcher() = delete;

    /** Installs \a handler and answers the handler it replaces (empty when there was none). */
    static Handler installHandler(Handler handler);
    /** Removes the handler; later requests go nowhere until another is installed. */
    static void removeHandler();
    /** Hands \a urlText to the handler; answers whether there was one. */
    static bool deliver(const QString &urlText);
};

} // namespace platform
