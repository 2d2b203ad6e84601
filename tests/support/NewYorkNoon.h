#pragma once

// A fixed day of the publishers' time zone, for tests of sources and downloads that run on a manual clock.

#include <KTFoundation/Dates/KTCalendarDate.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/TimeZone.h>

namespace vantrel::test
{

/** Noon in New York on a day of March 2024: the clock's "now" and the days asked for. */
inline KTCalendarDate newYorkNoon(int day)
{
    platform::Calendar calendar;
    calendar.setTimeZone(*platform::TimeZone::fromIdentifier(QStringLiteral("America/New_York")));
    platform::DateComponents components;
    components.year = 2024;
    components.month = 3;
    components.day = day;
    components.hour = 12;
    return KTCalendarDate(*calendar.dateFromComponents(components), calendar);
}

} // namespace vantrel::test
