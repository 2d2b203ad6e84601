#include "JsonCoding.h"

#include "PuzzleDataLimits.h"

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

[[noreturn]] void throwTypeMismatch(const Json &value, const char *expected)
{
    if (value.is_null())
        throw KTDecodingError(
            KTDecodingError::Kind::valueNotFound, {}, QStringLiteral("Expected %1 value but found null instead.").arg(QLatin1String(expected)));
    throw KTDecodingError(KTDecodingError::Kind::typeMismatch, {},
        QStringLiteral("Expected to decode %1 but found %2 instead.").arg(QLatin1String(expected), QLatin1String(typeName(value))));
}

// Builds the value as nlohmann's own DOM builder does, but stops at the first container nested deeper than
// the limit. nlohmann's SAX parser itself keeps its nesting on the heap, so only the limit matters.
template<typename BasicJson>
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<BasicJson>
{
    using Base = nlohmann::detail::json_sax_dom_parser<BasicJson>;

public:
    explicit DepthLimitedBuilder(BasicJson &result)
        : Base(result, true)
    {
    }

    bool start_object(std::size_t elements) { return enter() && Base::start_object(elements); }
    bool end_object()
    {
        --m_depth;
        return Base::end_object();
    }
    bool start_array(std::size_t elements) { return enter() && Base::start_array(elements); }
    bool end_array()
    {
        --m_depth;
        return Base::end_array();
    }

    bool tooDeep() const { return m_tooDeep; }

private:
    bool enter()
    {
        if (++m_depth > PuzzleDataLimits::MaximumJSONDepth) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }

    int m_depth = 0;
    bool m_tooDeep = false;
};

[[noreturn]] void throwNotJSON(const QString &detail)
{
    throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("The given data was not valid JSON: ") + detail);
}

template<typename BasicJson>
BasicJson parseBounded(QByteArrayView data)
{
    PuzzleDataLimits::checkDataSize(data.size());
    BasicJson result;
    DepthLimitedBuilder<BasicJson> builder(result);
    bool parsed = false;
    try {
        parsed = BasicJson::sax_parse(data.data(), data.data() + data.size(), &builder);
    } catch (const nlohmann::json::exception &error) {
        throwNotJSON(QString::fromUtf8(error.what()));
    }
    if (builder.tooDeep())
        throwNotJSON(QStringLiteral("it is nested more than %1 levels deep").arg(PuzzleDataLimits::MaximumJSONDepth));
    if (!parsed)
        throwNotJSON(QStringLiteral("it ends early"));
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
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

qint64 decodeInt64(const Json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<quint64>() > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("Number does not fit in a signed 64-bit integer."));
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // A whole number written with a fraction part ("3.0") is still that integer; anything else is not.
        const double number = value.get<double>();
        if (number >= -9.2e18 && number <= 9.2e18 && number == std::trunc(number))
            return static_cast<qint64>(number);
        throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("Number is not a whole signed 64-bit integer."));
    }
    throwTypeMismatch(value, "an integer");
}

quint64 decodeUInt64(const Json &value)
{
    if (value.is_number_unsigned())
        return value.get<quint64>();
    if (value.is_number_integer())
        throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("Number does not fit in an unsigned 64-bit integer."));
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (number >= 0 && number <= 1.8e19 && number == std::trunc(number))
            return static_cast<quint64>(number);
        throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("Number is not a whole unsigned 64-bit integer."));
    }
    throwTypeMismatch(value, "an unsigned integer");
}

quint8 decodeUInt8(const Json &value)
{
    const quint64 number = decodeUInt64(value);
    if (number > std::numeric_limits<quint8>::max())
        throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("Number %1 does not fit in an unsigned byte.").arg(number));
    return static_cast<quint8>(number);
}

double decodeDouble(const Json &value)
{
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
