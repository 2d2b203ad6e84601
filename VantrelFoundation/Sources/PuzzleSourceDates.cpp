// Well-known sources, identity tests and publication dates of PuzzleSource.

#include "PuzzleSource.h"

#include <Platform/Core/Dates/Calendar.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

// Identifiers are compared as exact, case-sensitive text, so the mixed-case one below must keep
// its spelling too.
const QString PuzzleSource::unsortedPuzzleSourceUniqueID = u"1F9D0D1F-663F-4AFD-AF04-8E685E3AD506"_s;
const QString PuzzleSource::kVantrelSamplerUniqueID = u"BjBA4BA16-9738-43AB-83E6-DD3485786E54"_s;
const QString PuzzleSource::kNewYorkTimesGroupSourceID = u"D6BC2A79-59FA-499E-918D-BF32DCB3330D"_s;
const QString PuzzleSource::kNewYorkTimesUniqueID = u"FEA47794-D2C5-4AFB-A56B-A8C2AFAD3657"_s;
const QString PuzzleSource::kNewYorkTimesMiniUniqueID = u"D8D8B6B2-89E4-4413-9B5E-0720DC8FDDCE"_s;
const QString PuzzleSource::kNewYorkTimesMidiUniqueID = u"E449F7D8-A46E-473E-AE0E-FAB6B9662533"_s;
const QString PuzzleSource::kNewYorkTimesSpecialUniqueID = u"969D0C50-B050-4C89-B3F9-ACD85079AB8F"_s;
const QString PuzzleSource::kAVClubGroupSourceID = u"0ECBE068-277E-414A-9018-3570D9103806"_s;
const QString PuzzleSource::kAVClubClassicUniqueID = u"A547CFE5-3B53-4F42-AE73-07F9D36E7380"_s;
const QString PuzzleSource::kAVClubPlusUniqueID = u"1231E537-2DA3-45BB-98C6-72EF76778272"_s;
const QString PuzzleSource::kAVClubLilUniqueID = u"DD805862-B09F-4C74-B93B-F34BE2AA1A8A"_s;
const QString PuzzleSource::kAVClubCrypticUniqueID = u"36E7E36D-7B4C-4A94-B7E3-DDDBA27ADD99"_s;
const QString PuzzleSource::kInkubatorUniqueID = u"A8A214E8-19FE-459B-8E72-CBC99F1F1735"_s;
const QString PuzzleSource::kCrosswordNationUniqueID = u"EE2A7440-070E-453C-9207-12872285C6D1"_s;
const QString PuzzleSource::kOrluneCrosswordsUniqueID = u"54FA30F7-C8B3-4AE5-B096-29019756374D"_s;
const QString PuzzleSource::kOrluneMinisUniqueID = u"1437EE97-B383-41C7-833E-7B4B6EF8F4B4"_s;
// These lists copy the constants above and must stay below them, since initialisation within a
// file follows the order of definition. The group identifiers are not included, so the family
// tests are false for the group sources themselves.
const QStringList PuzzleSource::newYorkTimesSourceIDs
    = {kNewYorkTimesUniqueID, kNewYorkTimesMiniUniqueID, kNewYorkTimesMidiUniqueID, kNewYorkTimesSpecialUniqueID};
const QStringList PuzzleSource::avClubSourceIDs = {kAVClubClassicUniqueID, kAVClubPlusUniqueID, kAVClubLilUniqueID, kAVClubCrypticUniqueID};

namespace
{

// Walks cover about thirty years of days.
constexpr qint64 MaximumWalkDays = 10950;

// Day 0 is the highest of seven bits: day 0 gives 0x40, day 1 gives 0x20 and day 6 gives 0x01. A
// mask of 0x3E therefore means days 1 to 5.
qint64 weekdayBit(qint64 dayOfWeek)
{
    return qint64(0x40) >> dayOfWeek;
}

} // namespace

bool PuzzleSource::isNYTSource(const PuzzleSource &source)
{
    return newYorkTimesSourceIDs.contains(source.uniqueIdentifier());
}

bool PuzzleSource::isAVClubSource(const PuzzleSource &source)
{
    return avClubSourceIDs.contains(source.uniqueIdentifier());
}

bool PuzzleSource::isInkubatorSource(const PuzzleSource &source)
{
    return source.uniqueIdentifier() == kInkubatorUniqueID;
}

bool PuzzleSource::isCrosswordNationSource(const PuzzleSource &source)
{
    return source.uniqueIdentifier() == kCrosswordNationUniqueID;
}

bool PuzzleSource::isOrluneCrosswordsSource(const PuzzleSource &source)
{
    return source.uniqueIdentifier() == kOrluneCrosswordsUniqueID;
}

bool PuzzleSource::isOrluneMinisCrosswordsSource(const PuzzleSource &source)
{
    return source.uniqueIdentifier() == kOrluneMinisUniqueID;
}

// Orlune Minis has an identity test of its own but is not part of this condition.
bool PuzzleSource::requiresAuthentication() const
{
    return isNYTSource(*this) || isAVClubSource(*this) || isInkubatorSource(*this) || isCrosswordNationSource(*this) || isOrluneCrosswordsSource(*this);
}

bool PuzzleSource::expectsPuzzle(const KTCalendarDate &date) const
{
    // An empty mask means no schedule at all, and a list of days of the month does not change
    // that.
    if (m_expectedPuzzleDays == 0)
        return false;
    // The day-of-month list narrows the weekday mask: a date has to satisfy both.
    if (m_expectedDaysOfMonth && !m_expectedDaysOfMonth->contains(date.dayOfMonth()))
        return false;
    // The weekday is read from the date as given; unlike relativePuzzleDate, nothing is converted
    // to the publication zone here.
    const qint64 weekday = date.dayOfWeek();
    if (weekday > 6)
        return true;
    return (m_expectedPuzzleDays & weekdayBit(weekday)) != 0;
}

// Walks day by day from `date`, forward for a positive delta and otherwise backward, counting the
// days that fit the schedule. The start day counts too, so a delta of 1 needs the second hit. With
// mask 0x3E, no day-of-month list and a start on day 5, the walk counts day 5, passes over days 6
// and 0, and returns day 1.
std::optional<KTCalendarDate> PuzzleSource::relativePuzzleDate(const KTCalendarDate &date, qint64 puzzleDelta) const
{
    // Without this, an empty mask would walk the full limit before finding nothing.
    if (m_expectedPuzzleDays == 0)
        return std::nullopt;
    platform::Calendar calendar = platform::Calendar::current();
    calendar.setTimeZone(publicationTimeZone());
    // Every date of the walk counts its days in the publication zone; the caller's date is left as it is.
    const KTCalendarDate start(date.date(), calendar);
    // Zero is valid: it gives the start day if that is a puzzle day, else the nearest earlier one.
    const qint64 wanted = std::abs(puzzleDelta);
    qint64 counted = 0;
    for (qint64 offset = 0; offset < MaximumWalkDays; ++offset) {
        // Calendar days, so the wall-clock time stays across daylight-saving changes.
        const KTCalendarDate candidate = start.dateByAddingYears(0, 0, int(puzzleDelta > 0 ? offset : -offset), 0, 0, 0);
        if (m_expectedDaysOfMonth && !m_expectedDaysOfMonth->contains(candidate.dayOfMonth()))
            continue;
        if ((m_expectedPuzzleDays & weekdayBit(candidate.dayOfWeek())) == 0)
            continue;
        if (++counted > wanted)
            return candidate;
    }
    // The walk limit also bounds the delta. With one puzzle day a week, 10950 days hold at most
    // 1565 hits, so a delta of 1565 or more finds nothing.
    return std::nullopt;
}

// A fixed lower bound that does not consult the schedule; it is present even for a source without
// puzzle days.
std::optional<KTCalendarDate> PuzzleSource::earliestPuzzleDate() const
{
    return KTCalendarDate(platform::Date::distantPast().secondsSinceReferenceDate);
}

std::optional<KTCalendarDate> PuzzleSource::latestPuzzleDate() const
{
    return dateForPuzzle(0);
}

std::optional<KTCalendarDate> PuzzleSource::earlierPuzzleDate(const KTCalendarDate &date) const
{
    return relativePuzzleDate(date, -1);
}

std::optional<KTCalendarDate> PuzzleSource::laterPuzzleDate(const KTCalendarDate &date) const
{
    // The schedule alone would go on into the future, so the result is checked against the latest
    // date below. Without a latest date there is no upper bound.
    const std::optional<KTCalendarDate> later = relativePuzzleDate(date, 1);
    if (!later)
        return std::nullopt;
    const std::optional<KTCalendarDate> latest = latestPuzzleDate();
    if (latest && *later > *latest)
        return std::nullopt;
    return later;
}

// Index 0 is the newest puzzle, 1 the one before it, and so on back through the schedule.
std::optional<KTCalendarDate> PuzzleSource::dateForPuzzle(qint64 index) const
{
    platform::Calendar calendar = KTCalendarDate::defaultCalendar();
    // The weekday and hour tested below must be those of the publication's place, not of the
    // user's.
    calendar.setTimeZone(publicationTimeZone());
    KTCalendarDate moment(platform::Date::now(), calendar);
    if (isNYTSource(*this)) {
        // The next day's puzzle appears in the evening: at 22:00 on weekdays, at 18:00 at the weekend.
        const qint64 weekday = moment.dayOfWeek();
        // Chosen by the current day, before any shift: 18:30 on day 6 already moves on to day 0,
        // while 21:00 on day 5 stays on day 5.
        const qint64 threshold = weekday == 0 || weekday == 6 ? 18 : 22;
        if (moment.hourOfDay() >= threshold)
            moment = moment.dateByAddingYears(0, 0, 1, 0, 0, 0);
    }
    // Negated because a larger index means an older puzzle. Index 0 walks backward as well, so if
    // the moment is not a puzzle day the last one before it is taken.
    return relativePuzzleDate(moment, -index);
}
