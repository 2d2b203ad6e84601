/*
 * Checks that a strftime-style formatter turns dates into text and reads text back. Expected
 * instants are built from UTC fields, so each expectation names one fixed moment. Writing adds an
 * offset in seconds to the date and breaks the sum down as UTC; reading uses an offset found in
 * the text and otherwise takes the fields as local time. The two directions fail differently:
 * writing gives back its format string, reading gives nullopt.
 */
#include <KTFoundation/Dates/KTLegacyDateFormatter.h>

#include <TimeLocale.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Date;

namespace
{

// Months and days count from 1, as in QDate. Naming Qt::UTC keeps the process time zone out of the
// expected value, which matters because the parsing cases depend on that zone.
Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC));
}
} // namespace

TEST(KTLegacyDateFormatter, FormatsTheDateShiftedByTheOffset)
{
    const KTLegacyDateFormatter formatter(u"%Y-%m-%d"_s);
    const Date lateEvening = utc(2024, 1, 5, 23, 30);
    // 23:30 plus 3600 seconds is 00:30 on the next day, so an hour's offset is enough to change
    // the printed date.
    EXPECT_EQ(formatter.stringFromDate(lateEvening, 3600), u"2024-01-06"_s);
    EXPECT_EQ(formatter.stringFromDate(lateEvening, 0), u"2024-01-05"_s);
    // A whole day back, larger than any real zone offset, is still plain addition: 23:30 on the
    // 4th.
    EXPECT_EQ(formatter.stringFromDate(lateEvening, -86400), u"2024-01-04"_s);
    // Broken down as UTC: the zone always reads +0000, fractions are dropped.
    EXPECT_EQ(KTLegacyDateFormatter(u"%H:%M:%S %z"_s).stringFromDate(lateEvening.addingSeconds(0.9), 0), u"23:30:00 +0000"_s);
}

TEST(KTLegacyDateFormatter, EmptyOrOversizedResultGivesTheFormat)
{
    EXPECT_EQ(KTLegacyDateFormatter(QString()).stringFromDate(utc(2024, 1, 5), 0), QString());
    // The format alone has 4000 characters and would expand to 8000, four digits for each of the
    // 2000 years.
    const QString huge = QString(u"%Y"_s).repeated(2000);
    EXPECT_EQ(KTLegacyDateFormatter(huge).stringFromDate(utc(2024, 1, 5), 0), huge);
    // No calendar year that fits an int lies this many seconds away, so the date cannot be broken
    // down and the format comes back instead.
    EXPECT_EQ(KTLegacyDateFormatter(u"%Y"_s).stringFromDate(Date::fromSecondsSinceReferenceDate(1e300), 0), u"%Y"_s);
}

TEST(KTLegacyDateFormatter, NonAsciiTextSurvives)
{
    // The middle dot and the long dash lie outside ASCII and must come through unchanged beside
    // the expanded fields.
    EXPECT_EQ(KTLegacyDateFormatter(u"Grille du %d·%m — %Y"_s).stringFromDate(utc(2024, 3, 9), 0), u"Grille du 09·03 — 2024"_s);
}

TEST(KTLegacyDateFormatter, MonthAndDayNamesAreEnglishWhateverTheUserLocale)
{
    // The lambda runs only if a German time locale could be set up; the result tells the two
    // apart, so that a machine without one skips the test rather than passing it unproven.
    const bool ran = vantrel::test::withGermanTimeLocale([] {
        EXPECT_EQ(KTLegacyDateFormatter(u"%b%d%y"_s).stringFromDate(utc(2024, 3, 7), 0), u"Mar0724"_s);
        EXPECT_EQ(KTLegacyDateFormatter(u"%a %B"_s).stringFromDate(utc(2024, 3, 7), 0), u"Thu March"_s);
        // Reading takes the same English names back.
        EXPECT_EQ(KTLegacyDateFormatter(u"%d %b %Y %z"_s).dateFromString(u"07 Mar 2024 +0000"_s), utc(2024, 3, 7));
    });
    if (!ran)
        GTEST_SKIP() << "no German time format can be made here (localedef and the de_DE source of the locales package)";
}

struct LegacyParseCase
{
    const char *name;
    const char16_t *format;
    const char16_t *text;
    // nullopt means the text must be refused, not that the case has no expectation.
    std::optional<Date> expected;
};

class KTLegacyDateParsing : public testing::TestWithParam<LegacyParseCase>
{
};

TEST_P(KTLegacyDateParsing, Parses)
{
    const LegacyParseCase &c = GetParam();
    // Two cases show the rules for zones. "10:30:00+0530" is 05:00 UTC, because the offset is
    // subtracted. "10:30:00.5+0000" under a format without %z stops after the seconds, so its
    // offset is never read and 10:30 counts as New York winter time, 15:30 UTC.
    const std::optional<Date> parsed = KTLegacyDateFormatter(QString::fromUtf16(c.format)).dateFromString(QString::fromUtf16(c.text));
    EXPECT_EQ(parsed, c.expected);
}

// The tests run in America/New_York (UTC−5 in winter, UTC−4 in summer).
INSTANTIATE_TEST_SUITE_P(Cases, KTLegacyDateParsing,
    testing::Values(LegacyParseCase {"DateIsLocalMidnight", u"%Y-%m-%d", u"2024-01-05", utc(2024, 1, 5, 5)},
        LegacyParseCase {"SummerLocalTimeUsesDaylightOffset", u"%Y-%m-%dT%H:%M:%S", u"2024-07-01T12:00:00", utc(2024, 7, 1, 16)},
        LegacyParseCase {"WinterLocalTimeUsesStandardOffset", u"%Y-%m-%dT%H:%M:%S", u"2024-01-01T12:00:00", utc(2024, 1, 1, 17)},
        LegacyParseCase {"OffsetNamesTheInstant", u"%Y-%m-%dT%H:%M:%S%z", u"2024-01-05T10:30:00+0530", utc(2024, 1, 5, 5)},
        LegacyParseCase {"NegativeOffset", u"%Y-%m-%dT%H:%M%z", u"2024-01-05T10:30-0800", utc(2024, 1, 5, 18, 30)},
        LegacyParseCase {"OffsetWithColonDoesNotMatch", u"%Y-%m-%dT%H:%M:%S%z", u"2024-01-05T10:30:00+05:30", std::nullopt},
        LegacyParseCase {"OffsetZDoesNotMatch", u"%Y-%m-%dT%H:%M:%S%z", u"2024-01-05T10:30:00Z", std::nullopt},
        LegacyParseCase {"CompactDigitsSplitByWidth", u"%Y%m%dT%H:%M:%S%z", u"20240105T10:30:00+0000", utc(2024, 1, 5, 10, 30)},
        LegacyParseCase {"TrailingTextIgnored", u"%Y-%m-%dT%H:%M:%S", u"2024-01-05T10:30:00.5+0000", utc(2024, 1, 5, 15, 30)},
        LegacyParseCase {"CompactTimeStopsAtDate", u"%Y%m%d", u"20240105T103000Z", utc(2024, 1, 5, 5)},
        LegacyParseCase {"ShortTextDoesNotMatch", u"%Y-%m-%dT%H", u"2024-01-05", std::nullopt},
        LegacyParseCase {"MonthOutOfRange", u"%Y-%m-%d", u"2024-13-05", std::nullopt},
        LegacyParseCase {"LeadingSpaceBeforeNumber", u"%Y-%m-%d", u" 2024-01-05", std::nullopt},
        LegacyParseCase {"LiteralMismatch", u"%Y/%m/%d", u"2024-01-05", std::nullopt}, LegacyParseCase {"EmptyText", u"%Y", u"", std::nullopt},
        LegacyParseCase {"OneSecondBefore1970", u"%Y-%m-%dT%H:%M:%S", u"1969-12-31T18:59:59", utc(1969, 12, 31, 23, 59, 59)},
        LegacyParseCase {"UnsetFieldsStayZero", u"%Y-%m-%d %H", u"2024-01-05 07", utc(2024, 1, 5, 12)}),
    [](const testing::TestParamInfo<LegacyParseCase> &info) { return std::string(info.param.name); });
