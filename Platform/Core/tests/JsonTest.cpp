/*
 * Checks the JSON helpers in both directions: typed reading and writing of object members, parsing
 * and serialising of text, and conversion to and from QVariant. Readers answer with an empty value
 * for whatever does not fit, while parsing and conversion report failure through an empty result
 * and an error text. Dates are carried as seconds since the reference date and bytes as base64
 * throughout.
 */
#include <Platform/Core/PropertyList/Json.h>

#include <gtest/gtest.h>

#include <QVariantMap>

using namespace Qt::StringLiterals;
using namespace platform;

namespace
{

// A text that fails to parse is reported with its content, and null is returned so that the
// calling test can go on instead of reading an empty optional.
Json parsed(const char *text)
{
    auto value = parseJson(QByteArray(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Json());
}

TEST(Json, ReadersTreatMissingNullAndWrongTypeAsAbsent)
{
    const Json object = parsed(R"({"s": "tëxt", "n": null, "i": 42, "f": 2.5, "whole": 3.0, "b": true, "a": [1], "o": {"k": 1},
                                   "d": "AAH/", "bad64": "@@@", "when": 788918400.5, "big": 18446744073709551615})");
    EXPECT_EQ(jsonString(object, "s"), u"tëxt"_s);
    EXPECT_EQ(jsonInt(object, "i"), 42);
    // 3.0 has no fraction and counts as an integer, while 2.5 below does not.
    EXPECT_EQ(jsonInt(object, "whole"), 3);
    EXPECT_EQ(jsonDouble(object, "i"), 42.0);
    EXPECT_EQ(jsonDouble(object, "f"), 2.5);
    EXPECT_EQ(jsonBool(object, "b"), true);
    EXPECT_EQ(jsonData(object, "d"), QByteArray::fromHex("0001ff"));
    EXPECT_EQ(jsonDate(object, "when"), Date::fromSecondsSinceReferenceDate(788918400.5));
    EXPECT_EQ(jsonArray(object, "a"), Json::array({1}));
    EXPECT_EQ(jsonObject(object, "o"), Json::object({{"k", 1}}));

    for (const char *key : {"missing", "n"}) {
        EXPECT_FALSE(jsonString(object, key)) << key;
        EXPECT_FALSE(jsonInt(object, key)) << key;
        EXPECT_FALSE(jsonDouble(object, key)) << key;
        EXPECT_FALSE(jsonBool(object, key)) << key;
        EXPECT_FALSE(jsonDate(object, key)) << key;
        EXPECT_FALSE(jsonData(object, key)) << key;
        EXPECT_FALSE(jsonArray(object, key)) << key;
        EXPECT_FALSE(jsonObject(object, key)) << key;
    }
    EXPECT_FALSE(jsonString(object, "i"));
    EXPECT_FALSE(jsonInt(object, "f"));
    EXPECT_FALSE(jsonInt(object, "s"));
    // The number is 2^64 - 1, too large for the integer reader, which gives nothing rather than a
    // wrapped or clamped value.
    EXPECT_FALSE(jsonInt(object, "big"));
    EXPECT_FALSE(jsonBool(object, "i"));
    EXPECT_FALSE(jsonDouble(object, "s"));
    EXPECT_FALSE(jsonDate(object, "s"));
    EXPECT_FALSE(jsonData(object, "bad64"));
    EXPECT_FALSE(jsonArray(object, "o"));
    EXPECT_FALSE(jsonObject(object, "a"));
    // Reading from something that is not an object at all.
    EXPECT_FALSE(jsonString(Json::array({"s"}), "s"));
}

TEST(Json, WritersKeepInsertionOrderAndConventions)
{
    // Starts as null and becomes an object with the first member set.
    Json object;
    setJsonValue(object, "zeta", u"Ωmega"_s);
    setJsonValue(object, "alpha", Date::fromSecondsSinceReferenceDate(12.25));
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end.
    setJsonValue(object, "data", QByteArray("\x00\x01\xff", 3));
    // An empty optional writes no member at all, not a null.
    setJsonValue(object, "absent", std::optional<int>());
    setJsonValue(object, "present", std::optional<int>(5));
    // Setting a key again changes its value but keeps its first place, so zeta still leads the
    // output.
    setJsonValue(object, "zeta", u"replaced"_s);
    EXPECT_EQ(serializeJson(object), QByteArray(R"({"zeta":"replaced","alpha":12.25,"data":"AAH/","present":5})"));
}

TEST(Json, MalformedOrTooDeepInputFailsWithoutThrowing)
{
    const QByteArray deep = QByteArray(JsonMaximumDepth + 1, '[') + QByteArray(JsonMaximumDepth + 1, ']');
    // Besides broken syntax, the list holds bytes that are not valid UTF-8 and nesting beyond the
    // limit. The 100000 open brackets must be stopped by the depth check before they can exhaust
    // the stack.
    const QByteArray inputs[] = {
        QByteArray(),
        QByteArray("{"),
        QByteArray("{\"a\":1,}"),
        QByteArray("[1, 2] trailing"),
        QByteArray("\"\xff\xfe\""),
        deep,
        QByteArray(100000, '['),
    };
    for (const QByteArray &input : inputs) {
        QString error;
        EXPECT_FALSE(parseJson(input, &error)) << input.left(40).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // One level below the limit still parses, so the limit does not refuse nesting it should
    // allow.
    const QByteArray shallowEnough = QByteArray(JsonMaximumDepth - 1, '[') + QByteArray(JsonMaximumDepth - 1, ']');
    EXPECT_TRUE(parseJson(shallowEnough));
}

TEST(Json, VariantConversionRoundTrips)
{
    const QVariantMap value {
        {u"name"_s, u"Ünïcødé"_s},
        {u"count"_s, qint64(-7)},
        {u"ratio"_s, 0.125},
        {u"on"_s, false},
        {u"nothing"_s, QVariant()},
        {u"list"_s, QVariantList {qint64(1), u"x"_s, QVariantMap {{u"k"_s, true}}}},
    };
    const auto json = variantToJson(value);
    ASSERT_TRUE(json);
    const QVariant back = jsonToVariant(*json);
    EXPECT_EQ(back.toMap(), value);
    // QVariant compares numbers by value across types, so the equality above would not notice a
    // changed integer type.
    EXPECT_EQ(back.toMap().value(u"count"_s).metaType().id(), QMetaType::LongLong);

    EXPECT_EQ(variantToJson(QVariant::fromValue(Date::fromSecondsSinceReferenceDate(5.5))), Json(5.5));
    EXPECT_EQ(variantToJson(QByteArray("hi")), Json("aGk="));
    // Values beyond the signed range come back as unsigned 64-bit instead of losing digits as a
    // double.
    EXPECT_EQ(jsonToVariant(parsed("18446744073709551615")), QVariant(quint64(18446744073709551615ull)));
    QString error;
    // JSON has no infinity. The value sits inside a list, so the failure has to travel out of the
    // nested conversion.
    EXPECT_FALSE(variantToJson(QVariantList {std::numeric_limits<double>::infinity()}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
