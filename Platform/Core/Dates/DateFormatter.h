#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Dates/TimeZone.h>

#include <QString>

#include <memory>
#include <optional>

namespace platform
{

class DateFormatterPrivate;

/**
 * Turns moments into text and back, either with a Unicode date pattern ("yyyy-MM-dd HH:mm z") or with a
 * locale's date and time styles.
 *
 * A new formatter uses the user's locale, the system's time zone, a Gregorian calendar, no styles and
 * strict parsing. Setting a pattern replaces the styles' pattern; setting a style drops a custom pattern.
 * One object must be used by one thread at a time.
 *
 * \code
 * platform::DateFormatter formatter;
 * formatter.setLocale(u"en_US_POSIX"_s);
 * formatter.setDateFormat(u"yyyy-MM-dd"_s);
 * std::optional<platform::Date> date = formatter.dateFromString(u"2024-02-29"_s);
 * \endcode
 */
class PLATFORMCORE_EXPORT DateFormatter
{
public:
    enum class Style { None, Short, Medium, Long, Full };

    DateFormatter();
    DateFormatter(const DateFormatter &other);
    DateFormatter &operator=(const DateFormatter &other);
    DateFormatter(DateFormatter &&) noexcept;
    DateFormatter &operator=(DateFormatter &&) noexcept;
    ~DateFormatter();

    /** The pattern in effect: the one set, or the locale's pattern for the styles (empty with no styles). */
    QString dateFormat() const;
    void setDateFormat(const QString &pattern);
    Style dateStyle() const;
    void setDateStyle(Style style);
    Style timeStyle() const;
    void setTimeStyle(Style style);

    /** A locale identifier such as "en_US_POSIX" or "de_DE"; an empty one means the user's locale. */
    QString locale() const;
    void setLocale(const QString &localeIdentifier);
    TimeZone timeZone() const;
    void setTimeZone(const TimeZone &timeZone);
    /** The calendar's rules (first weekday...) are used; the formatter keeps its own time zone. */
    void setCalendar(const Calendar &calendar);
    bool isLenient() const;
    /** Lenient parsing accepts loose text (wrong case, out-of-range fields rolled over) and ignores trailing text. */
    void setLenient(bool lenient);
    /** The first year two-digit years are read into (a two-digit year names one of the hundred years from it). */
    void setTwoDigitStartDate(Date date);

    /** The text for a moment; empty when neither a pattern nor a style is set. */
    QString stringFromDate(Date date) const;
    /** The moment a text names; strict parsing fails unless the whole text matches. */
    [[nodiscard]] std::optional<Date> dateFromString(const QString &text) const;

private:
    std::unique_ptr<DateFormatterPrivate> d;
};

} // namespace platform
