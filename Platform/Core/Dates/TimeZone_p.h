#pragma once

#include <Platform/Core/Dates/TimeZone.h>

#include <unicode/timezone.h>

#include <cmath>
#include <unicode/unistr.h>

namespace platform
{

/** Converts without copying through UTF-8: both sides are UTF-16. */
inline icu::UnicodeString toUnicodeString(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

inline QString fromUnicodeString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

/** ICU counts milliseconds since 1970. */
inline double toUDate(Date date)
{
    return date.secondsSince1970() * 1000.0;
}

/**
 * Whether ICU can represent a moment: it clamps larger ones silently and misreads NaN, so callers check
 * first. The limit is ICU's own (about 5.8 million years either side of 1970).
 */
inline bool isRepresentable(Date date)
{
    constexpr double limit = 183882168921600000.0;
    const double millis = toUDate(date);
    return std::isfinite(millis) && millis >= -limit && millis <= limit;
}

inline Date fromUDate(double udate)
{
    return Date::fromSecondsSince1970(udate / 1000.0);
}

class TimeZonePrivate
{
public:
    std::unique_ptr<icu::TimeZone> zone;
    QString identifier;

    static TimeZone make(std::unique_ptr<icu::TimeZone> zone);
    /** The zone of a value, to clone into calendars and formatters. */
    static const icu::TimeZone &icuZone(const TimeZone &timeZone) { return *timeZone.d->zone; }
};

} // namespace platform
