#pragma once

#include <PlatformCore/platformcore_export.h>

#include <QDateTime>

#include <compare>
#include <functional>

namespace platform
{

/**
 * A moment in time: seconds (possibly fractional) since 2001-01-01 00:00:00 UTC, the reference date.
 *
 * This is also how moments are written in stored documents, so the value is kept exactly as a double.
 */
struct PLATFORMCORE_EXPORT Date
{
    /** Seconds from 1970-01-01 to 2001-01-01, both UTC. */
    static constexpr double UnixEpochToReferenceDate = 978307200.0;

    double secondsSinceReferenceDate = 0.0;

    /** The current moment according to the process's clock (see platform::Clock). */
    static Date now();
    static constexpr Date fromSecondsSinceReferenceDate(double seconds) { return Date {seconds}; }
    static constexpr Date fromSecondsSince1970(double seconds) { return Date {seconds - UnixEpochToReferenceDate}; }
    static Date fromQDateTime(const QDateTime &dateTime);
    /** Far before and far after any real moment, for open-ended ranges. */
    static constexpr Date distantPast() { return Date {-63114076800.0}; }
    static constexpr Date distantFuture() { return Date {63113904000.0}; }

    constexpr double secondsSince1970() const { return secondsSinceReferenceDate + UnixEpochToReferenceDate; }
    /** The moment as a UTC QDateTime (millisecond precision). */
    QDateTime toQDateTime() const;
    constexpr Date addingSeconds(double seconds) const { return Date {secondsSinceReferenceDate + seconds}; }
    constexpr double secondsSince(Date other) const { return secondsSinceReferenceDate - other.secondsSinceReferenceDate; }

    constexpr bool operator==(const Date &) const = default;
    constexpr auto operator<=>(const Date &) const = default;
};

} // namespace platform

template<>
struct std::hash<platform::Date>
{
    std::size_t operator()(const platform::Date &date) const noexcept { return std::hash<double>()(date.secondsSinceReferenceDate); }
};

Q_DECLARE_METATYPE(platform::Date)
