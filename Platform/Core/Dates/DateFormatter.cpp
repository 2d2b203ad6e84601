/*
 * Formats and parses moments through an ICU date format that is built when first needed. Each
 * setter stores its value and drops the built format; the next call that needs one goes through
 * formatter(), which rebuilds it from all the stored settings and keeps it. Const calls such as
 * stringFromDate() may therefore build and cache the format, so even two reading calls on one
 * object must not overlap. A failed build is not kept and is tried again on the next call.
 */
#include <Platform/Core/Dates/DateFormatter.h>

#include <Platform/Core/Dates/Calendar_p.h>
#include <Platform/Core/Dates/TimeZone_p.h>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <limits>

namespace platform
{

class DateFormatterPrivate
{
public:
    QString pattern;
    DateFormatter::Style dateStyle = DateFormatter::Style::None;
    DateFormatter::Style timeStyle = DateFormatter::Style::None;
    QString locale = QString::fromUtf8(icu::Locale::getDefault().getName());
    TimeZone timeZone = TimeZone::systemDefault();
    // Copies of a formatter share this object; that works because setCalendar() replaces it and
    // does not change it in place.
    std::shared_ptr<const Calendar> calendar;
    bool lenient = false;
    std::optional<Date> twoDigitStartDate;

    // Built on first use after a change; ICU formatters are not to be shared between threads anyway.
    mutable std::unique_ptr<icu::DateFormat> format;

    // Returns the cached format or builds it, and null when there is nothing to build from or ICU
    // fails. The pointer belongs to this object and dies at the next setter call.
    icu::DateFormat *formatter() const;
};

namespace
{

// Maps by name because ICU numbers its styles from full down to short, the reverse of Style, so a
// cast would pick the wrong one.
icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::None:
        return icu::DateFormat::kNone;
    case DateFormatter::Style::Short:
        return icu::DateFormat::kShort;
    case DateFormatter::Style::Medium:
        return icu::DateFormat::kMedium;
    case DateFormatter::Style::Long:
        return icu::DateFormat::kLong;
    case DateFormatter::Style::Full:
        return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

} // namespace

icu::DateFormat *DateFormatterPrivate::formatter() const
{
    if (format)
        return format.get();
    const icu::Locale icuLocale(locale.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    // A pattern wins over the styles. With one style at None, ICU leaves that half out, so None
    // and Short give a time without a date.
    if (!pattern.isEmpty()) {
        format = std::make_unique<icu::SimpleDateFormat>(toUnicodeString(pattern), icuLocale, status);
    } else if (dateStyle != DateFormatter::Style::None || timeStyle != DateFormatter::Style::None) {
        format.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), icuLocale));
    } else {
        return nullptr;
    }
    // The style factory takes no status and reports failure by returning null, so both signs of
    // failure are checked.
    if (U_FAILURE(status) || !format) {
        format.reset();
        return nullptr;
    }
    // The calendar goes in first because it brings its own time zone and leniency, which the two
    // calls after it overwrite with the formatter's settings.
    if (calendar)
        format->setCalendar(CalendarPrivate::icuCalendar(*calendar));
    format->setTimeZone(TimeZonePrivate::icuZone(timeZone));
    format->setLenient(lenient);
    // With a start of 1 January 1950, "50" is read as 1950 and "49" as 2049. The setting exists on
    // SimpleDateFormat alone, hence the cast.
    if (twoDigitStartDate) {
        if (auto *simple = dynamic_cast<icu::SimpleDateFormat *>(format.get()))
            simple->set2DigitYearStart(toUDate(*twoDigitStartDate), status);
    }
    return format.get();
}

DateFormatter::DateFormatter()
    : d(std::make_unique<DateFormatterPrivate>())
{
}

DateFormatter::DateFormatter(const DateFormatter &other)
    : d(std::make_unique<DateFormatterPrivate>())
{
    *this = other;
}

DateFormatter &DateFormatter::operator=(const DateFormatter &other)
{
    if (this == &other)
        return *this;
    d->pattern = other.d->pattern;
    d->dateStyle = other.d->dateStyle;
    d->timeStyle = other.d->timeStyle;
    d->locale = other.d->locale;
    d->timeZone = other.d->timeZone;
    d->calendar = other.d->calendar;
    d->lenient = other.d->lenient;
    d->twoDigitStartDate = other.d->twoDigitStartDate;
    // The built format is not copied; this object makes its own from the copied settings, so two
    // formatters do not share ICU state.
    d->format.reset();
    return *this;
}

// A moved-from formatter has no private object left, so it may be destroyed or move-assigned but
// not otherwise used.
DateFormatter::DateFormatter(DateFormatter &&) noexcept = default;
DateFormatter &DateFormatter::operator=(DateFormatter &&) noexcept = default;
DateFormatter::~DateFormatter() = default;

QString DateFormatter::dateFormat() const
{
    if (!d->pattern.isEmpty())
        return d->pattern;
    // Without a custom pattern, the one ICU chose for the styles and locale is read back, which
    // may build the format as a side effect.
    if (auto *simple = dynamic_cast<icu::SimpleDateFormat *>(d->formatter())) {
        icu::UnicodeString pattern;
        simple->toPattern(pattern);
        return fromUnicodeString(pattern);
    }
    return {};
}

void DateFormatter::setDateFormat(const QString &pattern)
{
    d->pattern = pattern;
    d->format.reset();
}

DateFormatter::Style DateFormatter::dateStyle() const
{
    return d->dateStyle;
}

void DateFormatter::setDateStyle(Style style)
{
    d->dateStyle = style;
    // The pattern has to go, or formatter() would keep preferring it and the new style would have
    // no effect.
    d->pattern.clear();
    d->format.reset();
}

DateFormatter::Style DateFormatter::timeStyle() const
{
    return d->timeStyle;
}

void DateFormatter::setTimeStyle(Style style)
{
    d->timeStyle = style;
    d->pattern.clear();
    d->format.reset();
}

QString DateFormatter::locale() const
{
    return d->locale;
}

void DateFormatter::setLocale(const QString &localeIdentifier)
{
    // The default locale is looked up now and stored by name, so a later change of ICU's default
    // does not reach this formatter. A custom pattern stays in force across a locale change.
    d->locale = localeIdentifier.isEmpty() ? QString::fromUtf8(icu::Locale::getDefault().getName()) : localeIdentifier;
    d->format.reset();
}

TimeZone DateFormatter::timeZone() const
{
    return d->timeZone;
}

void DateFormatter::setTimeZone(const TimeZone &timeZone)
{
    d->timeZone = timeZone;
    d->format.reset();
}

void DateFormatter::setCalendar(const Calendar &calendar)
{
    d->calendar = std::make_shared<const Calendar>(calendar);
    d->format.reset();
}

bool DateFormatter::isLenient() const
{
    return d->lenient;
}

void DateFormatter::setLenient(bool lenient)
{
    d->lenient = lenient;
    d->format.reset();
}

void DateFormatter::setTwoDigitStartDate(Date date)
{
    d->twoDigitStartDate = date;
    d->format.reset();
}

QString DateFormatter::stringFromDate(Date date) const
{
    icu::DateFormat *format = d->formatter();
    if (!format || !isRepresentable(date))
        return {};
    icu::UnicodeString text;
    // ICU counts whole milliseconds; truncating keeps "ss.SSS" from rounding up into the next second.
    format->format(std::floor(toUDate(date)), text);
    return fromUnicodeString(text);
}

std::optional<Date> DateFormatter::dateFromString(const QString &text) const
{
    icu::DateFormat *format = d->formatter();
    // ICU string lengths are 32-bit, while a QString can be longer.
    if (!format || text.isEmpty() || text.size() > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    const icu::UnicodeString source = toUnicodeString(text);
    icu::ParsePosition position(0);
    const UDate parsed = format->parse(source, position);
    // ICU sets the error index when parsing fails; an index still at 0 means that no text was
    // consumed.
    if (position.getErrorIndex() >= 0 || position.getIndex() == 0)
        return std::nullopt;
    // With "yyyy-MM-dd", the text "2024-02-29x" stops at index 10 of 11: strict parsing rejects
    // it, lenient parsing returns the date.
    if (!d->lenient && position.getIndex() != source.length())
        return std::nullopt;
    return fromUDate(parsed);
}

} // namespace platform
