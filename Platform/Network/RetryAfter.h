#pragma once

#include <PlatformNetwork/platformnetwork_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QString>

#include <optional>

namespace platform
{

/** A "Retry-After" value as seconds after `now`: a plain decimal number, or an HTTP date; nothing otherwise. */
PLATFORMNETWORK_EXPORT std::optional<double> retryAfterInterval(const QString &value, Date now);

} // namespace platform
