#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QString>

#include <optional>

/**
 * Formats and parses dates with C-library format strings ("%Y-%m-%d"), as puzzle download addresses and
 * older feeds write them.
 *
 * Parsing reads "%Y" as at most four digits and "%m", "%d", "%H", "%M", "%S" as at most two, so compact
 * forms such as "%Y%m%d" split fixed-width digit runs, and "%z" as a sign and exactly four digits (hhmm).
 * The whole format must be matched; text after its last field is ignored. Without "%z" the fields are a
 * local time of the system's time zone; fields the format does not set stay 0. Names of months and weekdays
 * ("%b", "%a") are the POSIX locale's English ones whatever the user's locale. Thread-safe.
 */
class KTFOUNDATION_EXPORT KTLegacyDateFormatter
{
public:
    explicit KTLegacyDateFormatter(QString format);

    static KTLegacyDateFormatter dateFormatterWithFormat(const QString &format) { return KTLegacyDateFormatter(format); }

    const QString &dateFormat() const { return m_dateFormat; }

    /**
     * The date formatted with strftime after shifting it by `timeZoneOffset` seconds and breaking it down
     * as UTC (so "%z" prints "+0000"). Returns the format itself when strftime produces nothing.
     */
    QString stringFromDate(platform::Date date, qint64 timeZoneOffset) const;

    /** The moment the text names in whole seconds, or nothing when the format does not match. */
    std::optional<platform::Date> dateFromString(const QString &string) const;

private:
    QString m_dateFormat;
};
