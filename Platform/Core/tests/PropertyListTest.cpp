/*
 * Checks that property lists survive writing and reading in the XML and binary formats, and that
 * bad input or unsupported values give an error instead of a result. A parameterised fixture sends
 * each value through toData() and fromData() once per format, so both formats meet the same
 * expectations. Dates get the most attention, since they must return as the identical double far
 * outside the 32-bit range of seconds. Separate tests pin the exact XML date text, foreign
 * documents, damaged data and nesting depth.
 */
#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/PropertyList/PropertyList.h>

#include <gtest/gtest.h>

#include <QPoint>
#include <QVariantMap>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace Qt::StringLiterals;
using platform::Date;
using platform::PropertyList;
using platform::PropertyListUID;

namespace
{

struct FormatCase
{
    const char *name;
    PropertyList::Format format;
};

// Tests of this fixture run once for each format in the table further down.
class PropertyListRoundTrip : public testing::TestWithParam<FormatCase>
{
protected:
    // Writes the value and reads it straight back. It returns a value, so the fatal ASSERT macros
    // cannot be used; a failure is recorded and an invalid QVariant returned, which the caller's
    // own checks then reject.
    QVariant roundTrip(const QVariant &value)
    {
        QString error;
        const auto data = PropertyList::toData(value, GetParam().format, &error);
        EXPECT_TRUE(data.has_value()) << error.toStdString();
        if (!data)
            return {};
        // Starts as the opposite format, so the comparison below passes only if fromData() really
        // reported what it found.
        PropertyList::Format detected = GetParam().format == PropertyList::Format::XML ? PropertyList::Format::Binary : PropertyList::Format::XML;
        const auto back = PropertyList::fromData(*data, &detected, &error);
        EXPECT_TRUE(back.has_value()) << error.toStdString();
        EXPECT_EQ(detected, GetParam().format);
        return back.value_or(QVariant());
    }
};

TEST_P(PropertyListRoundTrip, NestedContainersAndScalarsSurvive)
{
    QByteArray bytes;
    // Covers all 256 byte values, including zero and bytes that are not valid UTF-8, so data that
    // was treated as text somewhere would come back changed.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    const QVariantMap inner {
        {u"Ünïcødé ключ 鍵"_s, u"значение — ✓"_s},
        {u"bytes"_s, bytes},
        {u"empty data"_s, QByteArray()},
        {u"list"_s, QVariantList {qint64(1), u"two"_s, QVariantList {true, false}, QVariantMap {}}},
    };
    // Includes both ends of the signed 64-bit range and empty values of several types, which are
    // easily confused with missing ones.
    const QVariantMap value {
        {u"inner"_s, inner},
        {u"negative"_s, qint64(-42)},
        {u"large"_s, std::numeric_limits<qint64>::max()},
        {u"smallest"_s, std::numeric_limits<qint64>::min()},
        {u"real"_s, 3.141592653589793},
        {u"yes"_s, true},
        {u"empty string"_s, QString()},
        {u"empty list"_s, QVariantList()},
        {u"uid"_s, QVariant::fromValue(PropertyListUID {7})},
    };
    const QVariant back = roundTrip(value);
    const QVariantMap map = back.toMap();
    // QVariantMap keeps its keys sorted, so the lists can be compared directly. A lost key stops
    // the test here, before lookups that would return defaults.
    ASSERT_EQ(map.keys(), value.keys());
    EXPECT_EQ(map.value(u"inner"_s).toMap().value(u"Ünïcødé ключ 鍵"_s).toString(), u"значение — ✓"_s);
    EXPECT_EQ(map.value(u"inner"_s).toMap().value(u"bytes"_s).toByteArray(), bytes);
    // The type is checked because toByteArray() also gives an empty array for a missing entry,
    // which would hide a lost value.
    EXPECT_EQ(map.value(u"inner"_s).toMap().value(u"empty data"_s).metaType().id(), QMetaType::QByteArray);
    const QVariantList list = map.value(u"inner"_s).toMap().value(u"list"_s).toList();
    ASSERT_EQ(list.size(), 4);
    // Integers must come back as 64-bit integers, not as doubles or text that would still convert
    // to 1.
    EXPECT_EQ(list[0].metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(list[0].toLongLong(), 1);
    EXPECT_EQ(list[2].toList(), (QVariantList {true, false}));
    // Booleans have to keep their own type; an integer 1 would pass a plain conversion to true.
    EXPECT_EQ(list[2].toList()[0].metaType().id(), QMetaType::Bool);
    EXPECT_EQ(list[3].metaType().id(), QMetaType::QVariantMap);
    EXPECT_EQ(map.value(u"negative"_s).toLongLong(), -42);
    EXPECT_EQ(map.value(u"large"_s).toLongLong(), std::numeric_limits<qint64>::max());
    // The smallest value has no positive counterpart in 64 bits, so a reader that parses the
    // digits first and negates afterwards would overflow.
    EXPECT_EQ(map.value(u"smallest"_s).toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(map.value(u"real"_s).metaType().id(), QMetaType::Double);
    // Exact comparison is intended: the XML text must carry enough digits to restore the same
    // double.
    EXPECT_EQ(map.value(u"real"_s).toDouble(), 3.141592653589793);
    EXPECT_EQ(map.value(u"empty string"_s).metaType().id(), QMetaType::QString);
    EXPECT_EQ(map.value(u"uid"_s).value<PropertyListUID>(), PropertyListUID {7});
}

TEST_P(PropertyListRoundTrip, WholeSecondDatesAreExactOnBothSidesOfTheReferenceDate)
{
    // The values include the Unix epoch, 978307200 seconds before the reference date, and both
    // ends of the symmetric 32-bit range.
    for (double seconds : {0.0, 1.0, -1.0, 788918400.0, -978307200.0, 2147483647.0, -2147483647.0}) {
        const QVariant back = roundTrip(QVariantList {QVariant::fromValue(Date::fromSecondsSinceReferenceDate(seconds))});
        ASSERT_EQ(back.toList().size(), 1);
        EXPECT_EQ(back.toList()[0].value<Date>().secondsSinceReferenceDate, seconds) << seconds;
    }
}

// Preferences and keyed archives hold sentinels far outside the 32-bit range of seconds, and moments with
// fractions: each must come back as the very same double.
TEST_P(PropertyListRoundTrip, EveryFiniteDateComesBackExactly)
{
    // Mixes dates beyond 32 bits, fractions on both sides of zero and the extreme doubles. The
    // denormals would turn into zero if a fraction were rounded to a fixed number of digits.
    const double values[] = {
        -3187296000.0, // 1900-01-01
        3124137600.0, // 2100-01-01
        Date::distantPast().secondsSinceReferenceDate,
        Date::distantFuture().secondsSinceReferenceDate,
        788918400.123456,
        0.1,
        -0.25, // within the second before the reference date
        -978307200.5,
        -2147483648.0 - 0.5,
        1e20,
        -1e20,
        1.5e300,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
    };
    QVariantList dates;
    for (double seconds : values)
        dates.append(QVariant::fromValue(Date::fromSecondsSinceReferenceDate(seconds)));
    dates.append(dates.first()); // a repeated date is still itself
    // The list sits inside a dictionary here, so the dates are also restored below a nested
    // container and not just at the top.
    const QVariantList back = roundTrip(QVariantMap {{u"dates"_s, dates}}).toMap().value(u"dates"_s).toList();
    ASSERT_EQ(back.size(), dates.size());
    for (qsizetype i = 0; i < dates.size(); ++i) {
        // Asking another type for a Date would yield a default one, so the type is checked before
        // the seconds are compared.
        ASSERT_EQ(back[i].metaType().id(), qMetaTypeId<Date>()) << i;
        EXPECT_EQ(back[i].value<Date>().secondsSinceReferenceDate, dates[i].value<Date>().secondsSinceReferenceDate) << i;
    }
}

TEST_P(PropertyListRoundTrip, ArbitraryDoublesAsDatesComeBackExactly)
{
    // Every bit pattern is as likely: tiny, huge, negative, with and without fractions.
    std::mt19937_64 random(20240105);
    QVariantList dates;
    // Each pass adds one or two dates, so the list ends with 2000 or 2001. The second kind spans
    // 100000000000 seconds, roughly 3,170 years, on either side of the reference date.
    while (dates.size() < 2000) {
        // The generator has a fixed seed, so a failing index refers to the same date on every run.
        const quint64 bits = random();
        double seconds = 0;
        // Copies the bits instead of converting the number. Patterns for infinity and NaN are
        // filtered out next, as a date cannot hold them and NaN would not even equal itself.
        std::memcpy(&seconds, &bits, sizeof seconds);
        if (std::isfinite(seconds))
            dates.append(QVariant::fromValue(Date::fromSecondsSinceReferenceDate(seconds)));
        // And moments people use: within a few thousand years, in microseconds.
        dates.append(QVariant::fromValue(Date::fromSecondsSinceReferenceDate(double(qint64(random() % 200000000000000000ULL) - 100000000000000000LL) / 1e6)));
    }
    const QVariantList back = roundTrip(dates).toList();
    // The size is settled first because the loop indexes both lists.
    ASSERT_EQ(back.size(), dates.size());
    for (qsizetype i = 0; i < dates.size(); ++i)
        ASSERT_EQ(back[i].value<Date>().secondsSinceReferenceDate, dates[i].value<Date>().secondsSinceReferenceDate) << i;
}

// The name function turns each row into a readable suffix, XML or Binary, in the test's name.
INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip,
    testing::Values(FormatCase {"XML", PropertyList::Format::XML}, FormatCase {"Binary", PropertyList::Format::Binary}),
    [](const testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

TEST(PropertyList, XMLDatesAreWrittenAsProlepticGregorianUTC)
{
    struct Case
    {
        double seconds;
        const char *text;
    };
    // Fractions count forward from the whole second below: -0.25 lies in the second starting at
    // 23:59:59, hence 59.75. Likewise 3661 seconds is one hour, one minute and one second. Years
    // are counted with a year zero and may be negative or have five digits.
    const Case cases[] = {
        {0, "2001-01-01T00:00:00Z"},
        {-3187296000.0, "1900-01-01T00:00:00Z"},
        {3124137600.0 + 3661, "2100-01-01T01:01:01Z"},
        {0.25, "2001-01-01T00:00:00.25Z"},
        {-0.25, "2000-12-31T23:59:59.75Z"},
        {Date::distantPast().secondsSinceReferenceDate, "0000-12-30T00:00:00Z"},
        {Date::distantFuture().secondsSinceReferenceDate, "4001-01-01T00:00:00Z"},
        {-63177062400.0, "-0001-01-01T00:00:00Z"},
        {252423993600.0, "10000-01-01T00:00:00Z"},
    };
    for (const Case &c : cases) {
        // The date is the root value of the document, so no container is needed around it.
        const auto xml = PropertyList::toData(QVariant::fromValue(Date::fromSecondsSinceReferenceDate(c.seconds)), PropertyList::Format::XML);
        ASSERT_TRUE(xml) << c.text;
        // Both tags are part of the expected text, so extra digits or padding around the date
        // would fail.
        EXPECT_TRUE(xml->contains(QByteArray("<date>" + QByteArray(c.text) + "</date>"))) << xml->toStdString();
    }
}

TEST(PropertyList, DatesOtherWritersWroteReadAsTheirMoment)
{
    // Whole-second dates outside the 32-bit range, white space around them, and dates inside comments and
    // CDATA sections, which are not dates at all.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- <date>garbage</date> -->
<dict>
	<key>Old</key><date>1900-01-01T00:00:00Z</date>
	<key>Far</key><date>
		4001-01-01T00:00:00Z
	</date>
	<key>Text</key><string><![CDATA[<date>not a date</date>]]></string>
</dict>
</plist>
)";
    QString error;
    const auto value = PropertyList::fromData(xml, nullptr, &error);
    ASSERT_TRUE(value) << error.toStdString();
    const QVariantMap map = value->toMap();
    // This moment is about 3.19 billion seconds before the reference date, so a reader that keeps
    // seconds in 32 bits would return another date.
    EXPECT_EQ(map.value(u"Old"_s).value<Date>().secondsSinceReferenceDate, -3187296000.0);
    // The line breaks and tabs around the text must be ignored for this to equal the distant
    // future.
    EXPECT_EQ(map.value(u"Far"_s).value<Date>(), Date::distantFuture());
    // The tags inside CDATA are ordinary characters, so the string must come back with them
    // unchanged. The garbage date in the comment likewise must not make the document fail.
    EXPECT_EQ(map.value(u"Text"_s).toString(), u"<date>not a date</date>"_s);

    // Covers text that is no date, an empty element, month 13 and hour 25. Each must fail the
    // whole document instead of producing a default or rolled-over date.
    for (const char *damaged : {"<date>yesterday</date>", "<date/>", "<date>2024-13-01T00:00:00Z</date>", "<date>2024-01-01T25:00:00Z</date>"}) {
        const QByteArray document = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>" + QByteArray(damaged) + "</array></plist>";
        // Cleared on each pass so that a message left from the previous input cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(PropertyList::fromData(document, nullptr, &error)) << damaged;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(PropertyList, ReadsAHandWrittenXMLDocument)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>When</key><date>2001-01-02T00:00:00Z</date>
	<key>Blob</key><data>AAEC/w==</data>
	<key>Count</key><integer>-3</integer>
	<key>Ratio</key><real>0.5</real>
	<key>On</key><true/>
</dict>
</plist>
)";
    // Starts as the wrong format so that the check below proves it was detected.
    PropertyList::Format format = PropertyList::Format::Binary;
    const auto value = PropertyList::fromData(xml, &format);
    ASSERT_TRUE(value);
    EXPECT_EQ(format, PropertyList::Format::XML);
    const QVariantMap map = value->toMap();
    // One day after the reference date is 86400 seconds.
    EXPECT_EQ(map.value(u"When"_s).value<Date>(), Date::fromSecondsSinceReferenceDate(86400));
    // The last byte, ff, shows that the data is kept as raw bytes and not read as text.
    EXPECT_EQ(map.value(u"Blob"_s).toByteArray(), QByteArray::fromHex("000102ff"));
    EXPECT_EQ(map.value(u"Count"_s).toLongLong(), -3);
    EXPECT_EQ(map.value(u"Ratio"_s).toDouble(), 0.5);
    EXPECT_EQ(map.value(u"On"_s).toBool(), true);
}

TEST(PropertyList, MalformedInputFailsWithAnError)
{
    // A valid document that supplies the truncated inputs below. It is checked first, since those
    // inputs are cut from its bytes.
    const auto binary = PropertyList::toData(QVariantMap {{u"key"_s, u"value"_s}, {u"list"_s, QVariantList {1, 2, 3}}}, PropertyList::Format::Binary);
    ASSERT_TRUE(binary);
    // The inputs fail at different stages: nothing to read, no recognisable format, XML that ends
    // inside a dictionary, a binary header alone, and binary data cut within its closing 32-byte
    // trailer or soon after its 8-byte header.
    const QByteArray inputs[] = {
        QByteArray(),
        QByteArray("not a property list at all"),
        QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>"),
        QByteArray("bplist00"),
        binary->left(binary->size() - 10),
        binary->left(12),
        // A damaged archive whose dictionary key holds a NUL character (only the binary form can carry
        // one); asking libplist for such a key aborts the process.
        QByteArray::fromBase64("YnBsaXN0MDDTAQIDBAUNWSRhcmNoaXZlclUkcm9vdFgkdmVyc2lvbl8QD0tUS2V5ZWRBcmNoaXZlctIGBwgJViRjbGFzc1ckdmFs"
                               "dWVzXE5TRGljdGlvbmFyedMKCwwNDg5RYVFiUWMQAaQPEAAADQEAAAAAABQAAAAAAAAAAAPQCA8ZHyg6V1dXV1dXV1dXV1dX"
                               "V1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXP0ZOW2JkZmhBb3h5e4AAAAAAAAABAQAAAAAAAAAU"
                               "AAAAAAAAAAAAAAAAAAAAgQ=="),
    };
    // Error starts empty for each input, so the message must come from this very call.
    for (const QByteArray &input : inputs) {
        QString error;
        // Printed as hex because several inputs hold unprintable bytes.
        EXPECT_FALSE(PropertyList::fromData(input, nullptr, &error)) << input.toHex().toStdString();
        EXPECT_FALSE(error.isEmpty()) << input.toHex().toStdString();
    }
}

TEST(PropertyList, UnrepresentableValuesAreRefused)
{
    // Each value would otherwise be lost or altered silently: the unsigned maximum exceeds the
    // signed range, and a zero character would cut a C string short. In the map with two keys,
    // both would shrink to "key" and collide. The last entry shows that values deep inside
    // containers are checked as well.
    const QVariant values[] = {
        QVariant::fromValue(quint64(std::numeric_limits<quint64>::max())),
        QVariant::fromValue(Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::infinity())),
        QVariant::fromValue(Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::quiet_NaN())),
        QVariant::fromValue(QPoint(1, 2)),
        QVariant(),
        QVariant(u"cut\0short"_s),
        QVariantMap {{u"key\0suffix"_s, 1}, {u"key"_s, 2}},
        QVariantMap {{u"deep"_s, QVariantList {QVariant::fromValue(QPoint(1, 2))}}},
    };
    for (const QVariant &value : values) {
        // Both formats must refuse the same values, so what can be stored does not depend on the
        // format chosen.
        for (auto format : {PropertyList::Format::XML, PropertyList::Format::Binary}) {
            QString error;
            EXPECT_FALSE(PropertyList::toData(value, format, &error)) << value.metaType().name();
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(PropertyList, DeeplyNestedInputIsRefusedNotOverflowed)
{
    QVariant value = QVariantList {};
    // Wrapping the empty list MaximumDepth + 5 times gives MaximumDepth + 6 levels, just past the
    // limit, so the refusal comes from the limit and not from exhausted memory or stack.
    for (int i = 0; i < PropertyList::MaximumDepth + 5; ++i)
        value = QVariantList {value};
    QString error;
    EXPECT_FALSE(PropertyList::toData(value, PropertyList::Format::Binary, &error));
    EXPECT_FALSE(error.isEmpty());

    // Far deeper than the writing case: a reader that recursed once per level before checking the
    // depth could exhaust the stack and end the process instead of returning an error.
    const int levels = 100000;
    // Built as text by repeating the tags, so no nested value has to exist in memory to make the
    // input.
    const QByteArray xml
        = "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels) + "</plist>";
    error.clear();
    EXPECT_FALSE(PropertyList::fromData(xml, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
