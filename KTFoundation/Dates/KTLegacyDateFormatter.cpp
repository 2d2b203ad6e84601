#include <KTFoundation/Dates/KTLegacyDateFormatter.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>

#include <locale.h>
#include <time.h>

namespace
{

// Download addresses and feeds name months and weekdays in English whatever the user's language: Qt sets the
// process locale from the environment, so "%b" would give "Mär" under German. Made once, never freed.
locale_t posixLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

struct ParsedFields
{
    std::tm tm {};
    std::optional<long> offsetSeconds;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads 1 to maxDigits decimal digits and checks the range, as strptime does for its numeric fields.
bool readNumber(const char *&input, int maxDigits, int minimum, int maximum, int &value)
{
    int digits = 0;
    int result = 0;
    while (digits < maxDigits && isDigit(*input)) {
        result = result * 10 + (*input - '0');
        ++input;
        ++digits;
    }
    if (digits == 0 || result < minimum || result > maximum)
        return false;
    value = result;
    return true;
}

// A sign followed by exactly four digits, hours then minutes.
bool readOffset(const char *&input, long &offsetSeconds)
{
    if (*input != '+' && *input != '-')
        return false;
    const int sign = *input == '-' ? -1 : 1;
    for (int i = 1; i <= 4; ++i) {
        if (!isDigit(input[i]))
            return false;
    }
    const int hours = (input[1] - '0') * 10 + (input[2] - '0');
    const int minutes = (input[3] - '0') * 10 + (input[4] - '0');
    if (minutes >= 60)
        return false;
    offsetSeconds = sign * (hours * 3600L + minutes * 60L);
    input += 5;
    return true;
}

// The numeric directives are parsed here rather than by strptime: glibc skips white space before numbers
// and accepts "Z", "+hh" and "+hh:mm" for %z, which would let the ISO formats match texts they must not.
// Other directives go to strptime one at a time.
std::optional<ParsedFields> parse(const QByteArray &format, const QByteArray &text)
{
    ParsedFields fields;
    const char *f = format.constData();
    const char *in = text.constData();
    while (*f) {
        if (isSpace(*f)) {
            while (isSpace(*f))
                ++f;
            while (isSpace(*in))
                ++in;
            continue;
        }
        if (*f != '%') {
            if (*in != *f)
                return std::nullopt;
            ++f;
            ++in;
            continue;
        }
        const char directive = f[1];
        if (directive == '\0')
            return std::nullopt;
        int value = 0;
        bool ok = true;
        switch (directive) {
        case 'Y':
            ok = readNumber(in, 4, 0, 9999, value);
            if (ok)
                fields.tm.tm_year = value - 1900;
            break;
        case 'm':
            ok = readNumber(in, 2, 1, 12, value);
            if (ok)
                fields.tm.tm_mon = value - 1;
            break;
        case 'd':
            ok = readNumber(in, 2, 1, 31, value);
            if (ok)
                fields.tm.tm_mday = value;
            break;
        case 'H':
            ok = readNumber(in, 2, 0, 23, value);
            if (ok)
                fields.tm.tm_hour = value;
            break;
        case 'M':
            ok = readNumber(in, 2, 0, 59, value);
            if (ok)
                fields.tm.tm_min = value;
            break;
        case 'S':
            ok = readNumber(in, 2, 0, 61, value);
            if (ok)
                fields.tm.tm_sec = value;
            break;
        case 'z': {
            long offset = 0;
            ok = readOffset(in, offset);
            if (ok)
                fields.offsetSeconds = offset;
            break;
        }
        case '%':
            ok = *in == '%';
            if (ok)
                ++in;
            break;
        default: {
            const char single[3] = {'%', directive, '\0'};
            const char *next = ::strptime_l(in, single, &fields.tm, posixLocale());
            ok = next != nullptr;
            if (ok)
                in = next;
            break;
        }
        }
        if (!ok)
            return std::nullopt;
        f += 2;
    }
    return fields;
}

} // namespace

KTLegacyDateFormatter::KTLegacyDateFormatter(QString format)
    : m_dateFormat(std::move(format))
{
}

QString KTLegacyDateFormatter::stringFromDate(platform::Date date, qint64 timeZoneOffset) const
{
    const double seconds = std::trunc(date.secondsSince1970());
    // Far-off moments have no broken-down form; the format then stands for the date, as for an empty result.
    if (!(seconds > double(std::numeric_limits<qint64>::min() / 2) && seconds < double(std::numeric_limits<qint64>::max() / 2)))
        return m_dateFormat;
    qint64 shiftedSeconds = 0;
    if (__builtin_add_overflow(static_cast<qint64>(seconds), timeZoneOffset, &shiftedSeconds))
        return m_dateFormat;
    const std::time_t shifted = static_cast<std::time_t>(shiftedSeconds);
    std::tm fields {};
    if (!::gmtime_r(&shifted, &fields))
        return m_dateFormat;
    std::array<char, 4096> buffer {};
    const QByteArray format = m_dateFormat.toUtf8();
    const std::size_t length = ::strftime_l(buffer.data(), buffer.size(), format.constData(), &fields, posixLocale());
    if (length == 0)
        return m_dateFormat;
    return QString::fromUtf8(buffer.data(), qsizetype(length));
}

std::optional<platform::Date> KTLegacyDateFormatter::dateFromString(const QString &string) const
{
    std::optional<ParsedFields> fields = parse(m_dateFormat.toUtf8(), string.toUtf8());
    if (!fields)
        return std::nullopt;
    std::time_t instant;
    if (fields->offsetSeconds) {
        fields->tm.tm_isdst = 0;
        instant = ::timegm(&fields->tm);
        instant -= *fields->offsetSeconds;
    } else {
        fields->tm.tm_isdst = -1;
        errno = 0;
        instant = std::mktime(&fields->tm);
        // -1 is also one second before 1970; only errno tells a failure apart.
        if (instant == std::time_t(-1) && errno != 0)
            return std::nullopt;
    }
    return platform::Date::fromSecondsSince1970(double(instant));
}
