/*
 * Converts between JSON text, Json values and Qt types. The keyed readers look up one member
 * through member() and answer nothing when it is absent, null or of an unsuitable type, so callers
 * need no exception handling for bad input. The toJson() overloads fix how Qt values are stored,
 * and the variant functions walk whole trees recursively. Dates are stored as numbers and byte
 * arrays as Base64 text, so jsonToVariant() gives them back as plain numbers and strings;
 * jsonDate() and jsonData() restore the real types.
 */
#include <Platform/Core/PropertyList/Json.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

// The result points into `object`, so it is valid only while that object lives and the member
// stays in place. A null member counts as missing, which gives all keyed readers the same answer
// for both.
const Json *member(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The top value has depth 0 and each list or map adds one for its items. The first item that
// cannot be converted abandons the whole conversion, so no partial tree is returned; `error` may
// be null.
std::optional<Json> variantToJson(const QVariant &value, int depth, QString *error)
{
    if (depth > JsonMaximumDepth) {
        if (error)
            *error = u"The value is nested too deeply."_s;
        return std::nullopt;
    }
    if (!value.isValid())
        return Json(nullptr);
    const int type = value.metaType().id();
    // The id of Date is assigned at run time, so it cannot be a case label and is tested before
    // the switch.
    if (type == qMetaTypeId<Date>())
        return toJson(value.value<Date>());
    switch (type) {
    case QMetaType::Nullptr:
        return Json(nullptr);
    case QMetaType::Bool:
        return Json(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return Json(std::int64_t(value.toLongLong()));
    // Unsigned types keep their own branch so that values above 9223372036854775807 are not
    // squeezed into a signed number.
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Json(std::uint64_t(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Refused here because dump() would otherwise write such a number as null without any
        // error.
        if (!std::isfinite(number)) {
            if (error)
                *error = u"JSON cannot hold an infinite or undefined number."_s;
            return std::nullopt;
        }
        return Json(number);
    }
    case QMetaType::QString:
        return toJson(value.toString());
    case QMetaType::QByteArray:
        return toJson(value.toByteArray());
    case QMetaType::QDateTime:
        return toJson(Date::fromQDateTime(value.toDateTime()));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Json array = Json::array();
        const QVariantList list = value.toList();
        for (const QVariant &item : list) {
            auto converted = variantToJson(item, depth + 1, error);
            if (!converted)
                return std::nullopt;
            array.push_back(std::move(*converted));
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        Json object = Json::object();
        // toMap() also converts a hash, so one loop serves both types and visits the keys in
        // sorted order.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            auto converted = variantToJson(it.value(), depth + 1, error);
            if (!converted)
                return std::nullopt;
            object[toJsonKey(it.key())] = std::move(*converted);
        }
        return object;
    }
    default:
        if (error)
            *error = u"A value of type %1 has no JSON form."_s.arg(QString::fromLatin1(value.metaType().name()));
        return std::nullopt;
    }
}

} // namespace

std::optional<Json> parseJson(const QByteArray &data, QString *error)
{
    // The callback sees every nesting step before the parser recurses, so deep input is refused early
    // instead of exhausting the stack.
    bool tooDeep = false;
    // The outermost container is reported at depth 0, so JsonMaximumDepth nested containers pass
    // and one more is refused. Throwing ends the parse; returning false would merely drop the
    // container and carry on.
    const Json::parser_callback_t limit = [&tooDeep](int depth, Json::parse_event_t event, Json &) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= JsonMaximumDepth) {
            // Lets the handler below tell this refusal from the parser's own syntax errors.
            tooDeep = true;
            throw std::length_error("too deep");
        }
        return true;
    };
    try {
        // The last two arguments make syntax errors throw, which the handler relies on, and make
        // comments in the text an error.
        Json result = Json::parse(data.constBegin(), data.constEnd(), limit, true, false);
        return result;
    } catch (const std::exception &exception) {
        if (error)
            *error = tooDeep ? u"The JSON document is nested too deeply."_s : QString::fromUtf8(exception.what());
        return std::nullopt;
    }
}

QByteArray serializeJson(const Json &value, JsonStyle style)
{
    // An indent of -1 gives a single line without extra spaces. Non-ASCII text stays as UTF-8, and
    // invalid UTF-8 is written as the replacement character, where the default handler would
    // throw.
    const std::string text = value.dump(style == JsonStyle::Indented ? 2 : -1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<QString> jsonString(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return fromStd(value->get_ref<const std::string &>());
}

std::optional<double> jsonDouble(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    // Integers are accepted too, so 3 reads as 3.0; beyond 2^53 they are rounded, for example
    // 9007199254740993 to 9007199254740992.
    return value->get<double>();
}

std::optional<qint64> jsonInt(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    // Must come before the integer test, which is also true for unsigned numbers:
    // 9223372036854775808 is refused here instead of wrapping to a negative value.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (value->is_number_integer())
        return qint64(value->get<std::int64_t>());
    // A whole number in floating form is accepted, so 5.0 and 1e3 read as 5 and 1000, while 5.5
    // gives nothing. The range check comes before the cast because converting an out-of-range
    // double is undefined.
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // 2^63 itself is out of range, hence the strict upper bound.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return qint64(number);
    }
    return std::nullopt;
}

std::optional<bool> jsonBool(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<Date> jsonDate(const Json &object, std::string_view key)
{
    // Reads the same count of seconds that toJson(Date) writes, whether it is stored as an integer
    // or a fraction.
    const auto seconds = jsonDouble(object, key);
    if (!seconds)
        return std::nullopt;
    return Date::fromSecondsSinceReferenceDate(*seconds);
}

std::optional<QByteArray> jsonData(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    const std::string &text = value->get_ref<const std::string &>();
    // Without the abort option, characters outside the Base64 alphabet would be skipped and
    // damaged text would decode to wrong bytes.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

std::optional<Json> jsonArray(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_array())
        return std::nullopt;
    // This is a copy, as in jsonObject(): changing it leaves `object` as it was, and a large array
    // costs a deep copy.
    return *value;
}

std::optional<Json> jsonObject(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_object())
        return std::nullopt;
    return *value;
}

Json toJson(const QString &text)
{
    return Json(text.toStdString());
}

Json toJson(Date date)
{
    return Json(date.secondsSinceReferenceDate);
}

Json toJson(const QByteArray &data)
{
    return Json(data.toBase64().toStdString());
}

std::string toJsonKey(const QString &key)
{
    return key.toStdString();
}

void setJsonValue(Json &object, std::string_view key, Json value)
{
    // Anything that is not an object, such as null or an array, is discarded and replaced by an
    // empty object; an existing member of the same key is overwritten.
    if (!object.is_object())
        object = Json::object();
    object[std::string(key)] = std::move(value);
}

std::optional<Json> variantToJson(const QVariant &value, QString *error)
{
    return variantToJson(value, 0, error);
}

QVariant jsonToVariant(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        // An invalid variant stands for null, and variantToJson() turns it back into null.
        return {};
    case Json::value_t::boolean:
        return QVariant(value.get<bool>());
    case Json::value_t::number_integer:
        return QVariant(qint64(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        // The parser stores non-negative integers as unsigned. Those that fit become qint64, so 5
        // and -5 arrive with the same type; only larger values stay quint64.
        if (number <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return QVariant(qint64(number));
        return QVariant(quint64(number));
    }
    case Json::value_t::number_float:
        return QVariant(value.get<double>());
    case Json::value_t::string:
        return QVariant(fromStd(value.get_ref<const std::string &>()));
    // Parsing JSON text does not produce this type; it occurs only in values built in code.
    case Json::value_t::binary: {
        const auto &bytes = value.get_binary();
        return QVariant(QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    }
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const Json &item : value)
            list.append(jsonToVariant(item));
        return QVariant(list);
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(fromStd(it.key()), jsonToVariant(it.value()));
        return QVariant(map);
    }
    }
    return {};
}

} // namespace platform
