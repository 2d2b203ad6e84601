#include "KTHTTPRequest.h"

#include <mutex>

namespace
{
std::mutex s_userAgentMutex;
QString s_defaultUserAgent;
} // namespace

void KTHTTPRequest::setDefaultUserAgent(const QString &userAgent)
{
    const std::scoped_lock lock(s_userAgentMutex);
    s_defaultUserAgent = userAgent;
}

QString KTHTTPRequest::defaultUserAgent()
{
    const std::scoped_lock lock(s_userAgentMutex);
    return s_defaultUserAgent;
}
