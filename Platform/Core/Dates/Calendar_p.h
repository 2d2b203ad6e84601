#pragma once

#include <Platform/Core/Dates/Calendar.h>

#include <unicode/calendar.h>

namespace platform
{

class CalendarPrivate
{
public:
    Calendar::Identifier identifier = Calendar::Identifier::Gregorian;
    TimeZone timeZone = TimeZone::gmt();
    QString locale;
    // ICU calendars change state on every query; the Calendar is used by one thread at a time.
    mutable std::unique_ptr<icu::Calendar> calendar;

    static const icu::Calendar &icuCalendar(const Calendar &calendar) { return *calendar.d->calendar; }
};

} // namespace platform
