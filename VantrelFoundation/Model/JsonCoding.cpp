/*
 * Builds nlohmann values from outside bytes and turns them into checked Qt and integer types.
 * Parsing feeds the scanner's events to nlohmann's DOM builder; the decoders then test a value's
 * stored type before reading it. Errors start here with an empty coding path, and nestedIn() fills
 * it in as they pass outwards through the callers' nested() calls. The member lookups and
 * decodeArray() hand back references or pointers into the caller's value, so that value must
 * outlive them.
 */
#include "JsonCoding.h"

#include "OutsideJSON_p.h"

#include <cmath>
#include <limits>

namespace ModelJson
{

namespace
{

const char *typeName(const Json &value)
{
    return value.type_name();
}

// Null becomes valueNotFound and any other wrong type typeMismatch, so callers can tell an empty
// value from a misplaced one. Because this never returns, the decoders may end with a call to it.
[[noreturn]] void throwTypeMismatch(const Json &value, const char *expected)
{
    if (value.is_null())
        throw KTDecodingError(
            KTDecodingError::Kind::valueNotFound, {}, QStringLiteral("Expected %1 value but found null instead.").arg(QLatin1String(expected)));
    throw KTDecodingError(KTDecodingError::Kind::typeMismatch, {},
        QStringLiteral("Expected to decode %1 but found %2 instead.").arg(QLatin1String(expected), QLatin1String(typeName(value))));
}

template<typename BasicJson>
BasicJson parseBounded(QByteArrayView data)
{
    BasicJson result;
    // The builder writes into result by reference while the scan runs; true makes it throw its
    // errors, which outsidejson::parse() turns into KTDecodingError.
    nlohmann::detail::json_sax_dom_parser<BasicJson> builder(result, true);
    outsidejson::parseSax<BasicJson>(data, builder);
    return result;
}

} // namespace

Json parseOutsideJSON(QByteArrayView data)
{
    return parseBounded<Json>(data);
}

nlohmann::json parseOutsideJSONUnordered(QByteArrayView data)
{
    return parseBounded<nlohmann::json>(data);
}

KTDecodingError nestedIn(const KTDecodingError &error, const QString &component)
{
    // Errors travel from the inside out, so each level goes in front: "Index 2", then "rows",
    // gives rows, Index 2.
    QStringList path = error.codingPath();
    path.prepend(component);
    return KTDecodingError(error.kind(), std::move(path), error.debugDescription());
}

Json fromQString(const QString &text)
{
    return Json(text.toStdString());
}

const Json &requiredMember(const Json &object, const char *key)
{
    if (!object.is_object())
        throwTypeMismatch(object, "an object");
    // A member that is present but null is still returned; the decoder applied to it then reports
    // valueNotFound.
    const auto it = object.find(key);
    if (it == object.end())
        throw KTDecodingError(KTDecodingError::Kind::keyNotFound, {}, QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)));
    return *it;
}

const Json *optionalMember(const Json &object, const char *key)
{
    if (!object.is_object())
        throwTypeMismatch(object, "an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString decodeString(const Json &value)
{
    if (!value.is_string())
        throwTypeMismatch(value, "a string");
    const auto &text = value.get_ref<const std::string &>();
    // The explicit size keeps text after an escaped NUL character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

qint64 decodeInt64(const Json &value)
{
    if (value.is_number_integer()) {
        // is_number_integer() also holds for unsigned storage, which the scanner uses for
        // non-negative numbers. Without this test 9223372036854775808 would wrap to a negative
        // value.
        if (value.is_number_unsigned() && value.get<quint64>() > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("Number does not fit in a signed 64-bit integer."));
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // A whole number written with a fraction part ("3.0") is still that integer; anything else is not.
        const double number = value.get<double>();
        // The limits lie just inside the 64-bit range (about 9.223e18), keeping the cast defined;
        // 1e3 gives 1000, while 2.5 and 9.21e18 are refused.
        if (number >= -9.2e18 && number <= 9.2e18 && number == std::trunc(number))
            return static_cast<qint64>(number);
        throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("Number is not a whole signed 64-bit integer."));
    }
    throwTypeMismatch(value, "an integer");
}

quint64 decodeUInt64(const Json &value)
{
    // Must precede the is_number_integer() test, which is true for unsigned values too.
    if (value.is_number_unsigned())
        return value.get<quint64>();
    if (value.is_number_integer())
        throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("Number does not fit in an unsigned 64-bit integer."));
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 1.8e19 stays below 2^64, about 1.845e19, so the cast cannot overflow.
        if (number >= 0 && number <= 1.8e19 && number == std::trunc(number))
            return static_cast<quint64>(number);
        throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("Number is not a whole unsigned 64-bit integer."));
    }
    throwTypeMismatch(value, "an unsigned integer");
}

quint8 decodeUInt8(const Json &value)
{
    const quint64 number = decodeUInt64(value);
    // 255 passes and 256 throws; negatives and fractions have already failed in decodeUInt64().
    if (number > std::numeric_limits<quint8>::max())
        throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("Number %1 does not fit in an unsigned byte.").arg(number));
    return static_cast<quint8>(number);
}

double decodeDouble(const Json &value)
{
    // Integers are accepted as well, though beyond 2^53 they may be rounded.
    if (!value.is_number())
        throwTypeMismatch(value, "a number");
    return value.get<double>();
}

const Json &decodeArray(const Json &value)
{
    if (!value.is_array())
        throwTypeMismatch(value, "an array");
    return value;
}

} // namespace ModelJson
