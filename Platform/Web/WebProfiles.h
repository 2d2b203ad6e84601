#pragma once

#include <PlatformWeb/platformweb_export.h>

class QWebEngineProfile;

namespace platform
{

/**
 * The two browsing profiles of the application, made on first use on the main thread and kept until the
 * application object goes: a persistent one for remote pages (cookies kept under the application's data
 * folder, so a web sign-in outlives the session) and an off-the-record one for local pages and HTML strings.
 */
class PLATFORMWEB_EXPORT WebProfiles
{
public:
    WebProfiles() = delete;

    static QWebEngineProfile *persistentProfile();
    static QWebEngineProfile *offTheRecordProfile();
};

} // namespace platform
