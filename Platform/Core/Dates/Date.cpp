/*
 * Reads the current moment from the process clock and converts between Date and QDateTime by way
 * of milliseconds since 1970.
 */
#include "Date.h"

#include "Clock.h"

#include <cmath>

namespace platform
{

Date Date::now()
{
    return Clock::current()->now();
}

Date Date::fromQDateTime(const QDateTime &dateTime)
{
    return fromSecondsSince1970(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Date::toQDateTime() const
{
    // Rounds to the nearest millisecond, since a product just below a whole number would lose one
    // if truncated.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(secondsSince1970() * 1000.0)), Qt::UTC);
}

} // namespace platform
