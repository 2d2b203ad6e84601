/*
 * Turns a Retry-After value into seconds, trying the plain number first and the GMT date form
 * second.
 */
#include <Platform/Network/RetryAfter.h>

#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/Core/Dates/TimeZone.h>

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace platform
{

std::optional<double> retryAfterInterval(const QString &value, Date now)
{
    static const QRegularExpression number(u"^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"_s);
    if (number.match(value).hasMatch()) {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        // A number too large for a double, such as "1e999", goes on to the date attempt.
        if (ok && std::isfinite(seconds))
            return seconds;
    }
    DateFormatter formatter;
    formatter.setLocale(u"en_US_POSIX"_s);
    formatter.setTimeZone(TimeZone::gmt());
    formatter.setDateFormat(u"EEE, dd MMM yyyy HH:mm:ss zzz"_s);
    // A date already past gives a negative interval.
    if (const auto date = formatter.dateFromString(value))
        return date->secondsSince(now);
    return std::nullopt;
}

} // namespace platform
