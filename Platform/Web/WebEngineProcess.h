#pragma once

#include <PlatformWeb/platformweb_export.h>

#include <QUrl>

#include <functional>

namespace platform
{

/** Process-wide set-up of the web engine and the hand-off of links to the desktop. */
class PLATFORMWEB_EXPORT WebEngineProcess
{
public:
    WebEngineProcess() = delete;

    /**
     * Call before the application object exists: the engine shares OpenGL contexts between its views, and
     * Chromium refuses to start sandboxed as root, so only then is its sandbox turned off.
     */
    static void prepareBeforeApplication();

    /** Whether a link may leave the application for the desktop's handler: http and https only. */
    static bool isExternallyOpenable(const QUrl &url);
    /**
     * Hands an http(s) link to the desktop's default handler (the browser) and answers true; any other URL
     * (the application's own scheme, file, javascript, other handlers) is refused, logged and answered false.
     */
    static bool openExternalLink(const QUrl &url);

    using Opener = std::function<void(const QUrl &)>;
    /** Replaces the desktop hand-off (tests record the links instead); an empty opener restores the default. */
    static void setExternalOpener(Opener opener);
};

} // namespace platform
