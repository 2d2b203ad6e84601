#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform
{

class TimeZonePrivate;

/**
 * A time zone: an IANA zone such as "Europe/Berlin" or a fixed offset from GMT.
 *
 * A cheap copyable value; copies share one immutable zone description. Two zones are equal when their
 * identifiers are equal.
 */
class PLATFORMCORE_EXPORT TimeZone
{
public:
    enum class NameStyle { Standard, ShortStandard, DaylightSaving, ShortDaylightSaving, Generic, ShortGeneric };

    /** The zone with an IANA identifier (or an abbreviation ICU knows such as "GMT"); nullopt when unknown. */
    [[nodiscard]] static std::optional<TimeZone> fromIdentifier(const QString &identifier);
    /** A zone with a fixed offset from GMT, named like "GMT+0130". Offsets beyond ±18 hours are clamped. */
    static TimeZone fromSecondsFromGMT(int seconds);
    static TimeZone utc();
    static TimeZone gmt();
    /** The zone of the machine, as the environment variable TZ or the system configuration says. */
    static TimeZone systemDefault();
    static QStringList knownTimeZoneIdentifiers();

    QString identifier() const;
    int secondsFromGMT(Date date) const;
    int secondsFromGMT() const { return secondsFromGMT(Date::now()); }
    bool isDaylightSavingTime(Date date) const;
    /** Seconds daylight saving time adds at the moment (0 outside it). */
    double daylightSavingTimeOffset(Date date) const;
    /** The short name at a moment, such as "CEST" or "GMT+1"; falls back to a "GMT+hh:mm" form. */
    QString abbreviation(Date date) const;
    /** The first change of offset strictly after a moment, if the zone has one. */
    std::optional<Date> nextDaylightSavingTimeTransition(Date after) const;
    /** The zone's name for people in a locale ("en_US"...). */
    QString localizedName(NameStyle style, const QString &localeIdentifier) const;

    bool operator==(const TimeZone &other) const { return identifier() == other.identifier(); }

private:
    explicit TimeZone(std::shared_ptr<const TimeZonePrivate> d);
    std::shared_ptr<const TimeZonePrivate> d;
    friend class TimeZonePrivate;
};

} // namespace platform
