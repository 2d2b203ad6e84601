#pragma once

#include <Platform/Core/Dates/Calendar.h>

#include <unicode/calendar.h>

#include <memory>

namespace platform
{

/**
 * An ICU calendar changes state on every query (it keeps the moment it was last set to), so a Calendar never
 * queries a shared one. Its settings live in `prototype`, which is never changed once made: a setter makes a
 * new prototype (copies of the Calendar share the old one). Queries run on a per-thread working copy of the
 * prototype, looked up by `configuration`, a number no other prototype in the process ever gets.
 */
class CalendarPrivate
{
public:
    Calendar::Identifier identifier = Calendar::Identifier::Gregorian;
    TimeZone timeZone = TimeZone::gmt();
    QString locale;
    std::shared_ptr<const icu::Calendar> prototype;
    quint64 configuration = 0;

    /** Installs \a calendar as the new prototype. */
    void setPrototype(std::unique_ptr<icu::Calendar> calendar);
    /** A copy of the prototype to change and install again with setPrototype(). */
    std::unique_ptr<icu::Calendar> editablePrototype() const;

    /** The settings of a calendar, to clone into formatters (cloning reads it only). */
    static const icu::Calendar &icuCalendar(const Calendar &calendar) { return *calendar.d->prototype; }
};

/**
 * The calling thread's working copy of a calendar's prototype, for the duration of one query. Copies are
 * kept per thread for the last few calendars used, so a query costs no clone in the common case and no lock
 * ever; a working copy is set to its moment by the query before it is read.
 */
class CalendarLease
{
public:
    explicit CalendarLease(const CalendarPrivate &calendar);
    ~CalendarLease();
    CalendarLease(const CalendarLease &) = delete;
    CalendarLease &operator=(const CalendarLease &) = delete;

    icu::Calendar &operator*() const { return *m_calendar; }
    icu::Calendar *operator->() const { return m_calendar; }

private:
    icu::Calendar *m_calendar = nullptr;
    int m_slot = -1; // in the thread's cache; -1 for a copy of its own (the cache was busy)
    std::unique_ptr<icu::Calendar> m_own;
};

} // namespace platform
