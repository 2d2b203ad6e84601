/*
 * Wraps ICU time zones in immutable, shared private objects and answers questions about offsets,
 * names and transitions. The factories all end in TimeZonePrivate::make(), which takes ownership
 * of an ICU zone and stores its identifier beside it. Queries convert the Date to ICU's
 * milliseconds first and give a neutral answer, such as 0 or nullopt, for a moment that
 * isRepresentable() rejects. ICU errors are turned into such fallback values too, so callers see
 * no status code.
 */
#include <Platform/Core/Dates/TimeZone.h>

#include <Platform/Core/Dates/TimeZone_p.h>

#include <unicode/basictz.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/strenum.h>
#include <unicode/tznames.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace platform
{

TimeZone::TimeZone(std::shared_ptr<const TimeZonePrivate> d)
    : d(std::move(d))
{
}

// The zone must not be null. The identifier is the one ICU reports, which for custom offsets can
// be spelled differently from the text that was asked for.
TimeZone TimeZonePrivate::make(std::unique_ptr<icu::TimeZone> zone)
{
    auto d = std::make_shared<TimeZonePrivate>();
    icu::UnicodeString id;
    zone->getID(id);
    d->identifier = fromUnicodeString(id);
    d->zone = std::move(zone);
    return TimeZone(std::move(d));
}

std::optional<TimeZone> TimeZone::fromIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return std::nullopt;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toUnicodeString(identifier)));
    // ICU answers an unknown name with the "Etc/Unknown" zone rather than failing.
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return std::nullopt;
    return TimeZonePrivate::make(std::move(zone));
}

// Limits the offset to 18 hours either way, so the later multiplication by 1000 stays far inside
// 32 bits. Zero shares the GMT zone.
TimeZone TimeZone::fromSecondsFromGMT(int seconds)
{
    constexpr int limit = 18 * 3600;
    seconds = std::clamp(seconds, -limit, limit);
    if (seconds == 0)
        return gmt();
    // The parts are taken from the absolute value so that the sign appears once: -12600 gives
    // "GMT-0330". Seconds are added when there are some, so 19845 gives "GMT+053045".
    const int magnitude = std::abs(seconds);
    QString id = QString::asprintf("GMT%c%02d%02d", seconds < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
    if (magnitude % 60)
        id += QString::asprintf("%02d", magnitude % 60);
    return TimeZonePrivate::make(std::make_unique<icu::SimpleTimeZone>(seconds * 1000, toUnicodeString(id)));
}

TimeZone TimeZone::utc()
{
    static const TimeZone zone = TimeZonePrivate::make(std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(u"UTC")));
    return zone;
}

TimeZone TimeZone::gmt()
{
    // ICU owns the zone getGMT() returns, so a clone is handed to make(), which will delete what
    // it gets. The static is initialised once, even with several threads calling.
    static const TimeZone zone = TimeZonePrivate::make(std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone()));
    return zone;
}

TimeZone TimeZone::systemDefault()
{
    // detectHostTimeZone reads TZ each time, so a test that changes TZ sees the change.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    // A host zone ICU cannot identify becomes GMT, so callers get a usable zone in every case.
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return gmt();
    return TimeZonePrivate::make(std::move(zone));
}

QStringList TimeZone::knownTimeZoneIdentifiers()
{
    UErrorCode status = U_ZERO_ERROR;
    // Asks for canonical zones tied to a place, which leaves out aliases and zones without a
    // location. The two null arguments mean no filter by region or offset.
    std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
    QStringList result;
    if (U_FAILURE(status) || !ids)
        return result;
    while (const icu::UnicodeString *id = ids->snext(status)) {
        // An error midway ends the loop, and the names gathered so far are returned.
        if (U_FAILURE(status))
            break;
        result.append(fromUnicodeString(*id));
    }
    return result;
}

QString TimeZone::identifier() const
{
    return d->identifier;
}

int TimeZone::secondsFromGMT(Date date) const
{
    if (!isRepresentable(date))
        return 0;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false says the moment is in UTC, not local time. ICU returns the standard offset and the
    // daylight saving part separately in milliseconds: New York in summer gives -18000000 and
    // 3600000, together -14400 seconds.
    d->zone->getOffset(toUDate(date), false, raw, dst, status);
    // A failed lookup also gives 0, which callers cannot tell from GMT.
    return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

bool TimeZone::isDaylightSavingTime(Date date) const
{
    return daylightSavingTimeOffset(date) != 0.0;
}

double TimeZone::daylightSavingTimeOffset(Date date) const
{
    if (!isRepresentable(date))
        return 0;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    d->zone->getOffset(toUDate(date), false, raw, dst, status);
    return U_SUCCESS(status) ? dst / 1000.0 : 0.0;
}

QString TimeZone::abbreviation(Date date) const
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString name;
    // "en" short names are the familiar abbreviations where one exists (EST, CEST, GMT).
    if (std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(icu::Locale::getUS(), status)); U_SUCCESS(status) && names) {
        // The name depends on the moment twice: it selects the standard or daylight form, and ICU
        // uses it to find the naming rules the zone followed then.
        names->getDisplayName(d->identifier.isEmpty() ? icu::UnicodeString() : toUnicodeString(d->identifier),
            isDaylightSavingTime(date) ? UTZNM_SHORT_DAYLIGHT : UTZNM_SHORT_STANDARD, toUDate(date), name);
        if (!name.isBogus() && !name.isEmpty())
            return fromUnicodeString(name);
    }
    // Without a name, the text is built from the offset: 19800 seconds gives "GMT+5:30" and -10800
    // gives "GMT-3", as whole hours carry no minutes.
    const int offset = secondsFromGMT(date);
    if (offset == 0)
        return u"GMT"_s;
    const int magnitude = std::abs(offset);
    QString result = QString::asprintf("GMT%c%d", offset < 0 ? '-' : '+', magnitude / 3600);
    if (magnitude % 3600)
        result += QString::asprintf(":%02d", (magnitude % 3600) / 60);
    return result;
}

std::optional<Date> TimeZone::nextDaylightSavingTimeTransition(Date after) const
{
    if (!isRepresentable(after))
        return std::nullopt;
    // Transitions are offered by BasicTimeZone, not by the general ICU zone type, so other kinds
    // of zone give nullopt.
    const auto *basic = dynamic_cast<const icu::BasicTimeZone *>(d->zone.get());
    if (!basic)
        return std::nullopt;
    icu::TimeZoneTransition transition;
    // The false excludes a transition exactly at the given moment, so passing a result back in
    // steps on to the following one. A zone with no later transition gives nullopt.
    if (!basic->getNextTransition(toUDate(after), false, transition))
        return std::nullopt;
    return fromUDate(transition.getTime());
}

QString TimeZone::localizedName(NameStyle style, const QString &localeIdentifier) const
{
    const icu::Locale locale(localeIdentifier.toUtf8().constData());
    icu::UnicodeString name;
    switch (style) {
    // The first argument picks the daylight saving form. Generic names belong to neither form, so
    // they pass false and rely on the display type.
    case NameStyle::Standard:
        d->zone->getDisplayName(false, icu::TimeZone::LONG, locale, name);
        break;
    case NameStyle::ShortStandard:
        d->zone->getDisplayName(false, icu::TimeZone::SHORT, locale, name);
        break;
    case NameStyle::DaylightSaving:
        d->zone->getDisplayName(true, icu::TimeZone::LONG, locale, name);
        break;
    case NameStyle::ShortDaylightSaving:
        d->zone->getDisplayName(true, icu::TimeZone::SHORT, locale, name);
        break;
    case NameStyle::Generic:
        d->zone->getDisplayName(false, icu::TimeZone::LONG_GENERIC, locale, name);
        break;
    case NameStyle::ShortGeneric:
        d->zone->getDisplayName(false, icu::TimeZone::SHORT_GENERIC, locale, name);
        break;
    }
    return fromUnicodeString(name);
}

} // namespace platform
