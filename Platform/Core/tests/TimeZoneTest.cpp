/*
 * Checks time zone lookup, offsets, daylight saving transitions and names against real zones. The
 * expected values come from the time zone database and, for localized names, from locale data, so
 * the tests need both on the machine. Dates are built from UTC fields, which keeps the machine's
 * own zone out of the results.
 */
#include <Platform/Core/Dates/TimeZone.h>

#include <gtest/gtest.h>

#include <QDateTime>

#include <limits>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

Date utcDate(int year, int month, int day, int hour = 0, int minute = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC));
}

} // namespace

TEST(TimeZone, KnownAndUnknownIdentifiers)
{
    const std::optional<TimeZone> berlin = TimeZone::fromIdentifier(u"Europe/Berlin"_s);
    ASSERT_TRUE(berlin);
    EXPECT_EQ(berlin->identifier(), u"Europe/Berlin"_s);
    EXPECT_FALSE(TimeZone::fromIdentifier(u"Mars/Olympus_Mons"_s));
    EXPECT_FALSE(TimeZone::fromIdentifier(QString()));
    // Two separate lookups of one identifier must compare equal.
    EXPECT_EQ(TimeZone::fromIdentifier(u"Europe/Berlin"_s), berlin);
    EXPECT_FALSE(TimeZone::fromIdentifier(u"Europe/Paris"_s) == berlin);
    EXPECT_TRUE(TimeZone::knownTimeZoneIdentifiers().contains(u"America/New_York"_s));
}

TEST(TimeZone, OffsetsFollowDaylightSavingTime)
{
    // Dereferenced without a check, so the test relies on this zone being present.
    const TimeZone newYork = *TimeZone::fromIdentifier(u"America/New_York"_s);
    const Date winter = utcDate(2024, 1, 15, 12);
    const Date summer = utcDate(2024, 7, 15, 12);
    EXPECT_EQ(newYork.secondsFromGMT(winter), -5 * 3600);
    EXPECT_EQ(newYork.secondsFromGMT(summer), -4 * 3600);
    EXPECT_FALSE(newYork.isDaylightSavingTime(winter));
    EXPECT_TRUE(newYork.isDaylightSavingTime(summer));
    // Only the daylight part of the offset: -5 h standard time plus 1 h gives the -4 h above.
    EXPECT_EQ(newYork.daylightSavingTimeOffset(summer), 3600.0);
    EXPECT_EQ(newYork.abbreviation(winter), u"EST"_s);
    EXPECT_EQ(newYork.abbreviation(summer), u"EDT"_s);
    // 2024-03-10 02:00 EST is 07:00 UTC.
    EXPECT_EQ(newYork.nextDaylightSavingTimeTransition(winter), utcDate(2024, 3, 10, 7));
    // UTC has no transitions, so there is no next one to return.
    EXPECT_FALSE(TimeZone::utc().nextDaylightSavingTimeTransition(winter));

    // NaN is no point in time, and converting it to an integer is undefined in C++. The answers
    // must be an offset of 0 and no transition.
    const Date invalid = Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(newYork.secondsFromGMT(invalid), 0);
    EXPECT_FALSE(newYork.nextDaylightSavingTimeTransition(invalid));
}

TEST(TimeZone, FixedOffsets)
{
    // 18000 + 1800 = 19800 seconds. The identifier pads the hour and has no colon, while the
    // abbreviation does the opposite.
    const TimeZone plus = TimeZone::fromSecondsFromGMT(5 * 3600 + 30 * 60);
    EXPECT_EQ(plus.identifier(), u"GMT+0530"_s);
    EXPECT_EQ(plus.secondsFromGMT(Date()), 19800);
    EXPECT_EQ(plus.abbreviation(Date()), u"GMT+5:30"_s);
    const TimeZone minus = TimeZone::fromSecondsFromGMT(-3 * 3600);
    EXPECT_EQ(minus.identifier(), u"GMT-0300"_s);
    EXPECT_EQ(minus.secondsFromGMT(Date()), -10800);
    // A zero offset is the GMT zone itself, not a second zone that merely behaves like it.
    EXPECT_EQ(TimeZone::fromSecondsFromGMT(0), TimeZone::gmt());
    EXPECT_EQ(TimeZone::utc().secondsFromGMT(Date()), 0);
    EXPECT_EQ(TimeZone::gmt().abbreviation(Date()), u"GMT"_s);
}

TEST(TimeZone, SystemDefaultHonoursTZ)
{
    // A null result means that TZ was unset, which differs from set but empty; the restore below
    // depends on it.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Asia/Tokyo");
    EXPECT_EQ(TimeZone::systemDefault().identifier(), u"Asia/Tokyo"_s);
    // The second value shows that the default follows a change of TZ within the process.
    qputenv("TZ", "Europe/Lisbon");
    EXPECT_EQ(TimeZone::systemDefault().identifier(), u"Europe/Lisbon"_s);
    // The environment belongs to the whole process, so later tests would otherwise run in Lisbon
    // time.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
}

TEST(TimeZone, LocalizedNames)
{
    const TimeZone berlin = *TimeZone::fromIdentifier(u"Europe/Berlin"_s);
    EXPECT_EQ(berlin.localizedName(TimeZone::NameStyle::Standard, u"en_US"_s), u"Central European Standard Time"_s);
    EXPECT_EQ(berlin.localizedName(TimeZone::NameStyle::Standard, u"de_DE"_s), u"Mitteleuropäische Normalzeit"_s);
}
