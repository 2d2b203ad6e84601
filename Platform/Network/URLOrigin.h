#pragma once

#include <PlatformNetwork/platformnetwork_export.h>

#include <QString>
#include <QUrl>

namespace platform
{

/** True for a host name or address that names this machine: 127.0.0.0/8, ::1, "localhost" and "*.localhost". */
PLATFORMNETWORK_EXPORT bool isLoopbackHost(const QString &host);
/** The port of `url`, or the scheme's usual one (80, 443), or -1 for another scheme. */
PLATFORMNETWORK_EXPORT int effectivePort(const QUrl &url);
/** True when both URLs have the same scheme and host (in any letter case) and the same effective port. */
PLATFORMNETWORK_EXPORT bool isSameOrigin(const QUrl &a, const QUrl &b);

} // namespace platform
