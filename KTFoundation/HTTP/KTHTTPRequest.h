#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>

/**
 * An HTTP request of the foundation kit. For now it holds only the process-wide default user agent that every
 * request sends unless it names its own; the application sets it once at start-up.
 */
class KTFOUNDATION_EXPORT KTHTTPRequest
{
public:
    /** Sets the user agent of requests that name none. Safe from any thread. */
    static void setDefaultUserAgent(const QString &userAgent);
    /** The user agent set last, or an empty text when none was set. Safe from any thread. */
    static QString defaultUserAgent();
};
