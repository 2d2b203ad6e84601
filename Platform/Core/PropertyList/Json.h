#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace platform
{

/**
 * Helpers for the JSON documents the application stores, on nlohmann::ordered_json so that key order is
 * kept as written.
 *
 * Conventions: dates are numbers of seconds since 2001-01-01 UTC; binary data is a Base64 string; text is
 * UTF-8. The readers treat a missing member, a null and a value of the wrong type alike: as absent.
 */
using Json = nlohmann::ordered_json;

/** Deepest nesting parseJson() accepts. */
inline constexpr int JsonMaximumDepth = 256;

/** Parses \a data; empty on any syntax error, on nesting deeper than JsonMaximumDepth, or on bad UTF-8. */
[[nodiscard]] PLATFORMCORE_EXPORT std::optional<Json> parseJson(const QByteArray &data, QString *error = nullptr);

enum class JsonStyle {
    Compact,
    Indented,
};

/** Serialises \a value as UTF-8; invalid UTF-8 inside strings is replaced rather than failing. */
PLATFORMCORE_EXPORT QByteArray serializeJson(const Json &value, JsonStyle style = JsonStyle::Compact);

PLATFORMCORE_EXPORT std::optional<QString> jsonString(const Json &object, std::string_view key);
/** Any JSON number, as a double. */
PLATFORMCORE_EXPORT std::optional<double> jsonDouble(const Json &object, std::string_view key);
/** An integral JSON number (a whole-valued float in range counts too). */
PLATFORMCORE_EXPORT std::optional<qint64> jsonInt(const Json &object, std::string_view key);
PLATFORMCORE_EXPORT std::optional<bool> jsonBool(const Json &object, std::string_view key);
/** A number of seconds since the reference date. */
PLATFORMCORE_EXPORT std::optional<Date> jsonDate(const Json &object, std::string_view key);
/** A Base64 string, decoded; a string that is not valid Base64 counts as absent. */
PLATFORMCORE_EXPORT std::optional<QByteArray> jsonData(const Json &object, std::string_view key);
/** The member when it is an array (a copy). */
PLATFORMCORE_EXPORT std::optional<Json> jsonArray(const Json &object, std::string_view key);
/** The member when it is an object (a copy). */
PLATFORMCORE_EXPORT std::optional<Json> jsonObject(const Json &object, std::string_view key);

PLATFORMCORE_EXPORT Json toJson(const QString &text);
PLATFORMCORE_EXPORT Json toJson(Date date);
PLATFORMCORE_EXPORT Json toJson(const QByteArray &data);
PLATFORMCORE_EXPORT std::string toJsonKey(const QString &key);

/** Sets \a key on \a object (made an object if null); a new key goes last, an existing key keeps its place. */
PLATFORMCORE_EXPORT void setJsonValue(Json &object, std::string_view key, Json value);
/** Sets \a key only when \a value holds something; otherwise leaves the object unchanged. */
template<typename T>
void setJsonValue(Json &object, std::string_view key, const std::optional<T> &value)
{
    if (value)
        setJsonValue(object, key, Json(*value));
}
inline void setJsonValue(Json &object, std::string_view key, const QString &value)
{
    setJsonValue(object, key, toJson(value));
}
inline void setJsonValue(Json &object, std::string_view key, Date value)
{
    setJsonValue(object, key, toJson(value));
}
inline void setJsonValue(Json &object, std::string_view key, const QByteArray &value)
{
    setJsonValue(object, key, toJson(value));
}

/**
 * Converts a QVariant to JSON: maps to objects (sorted keys, as QVariantMap holds them), lists to arrays,
 * strings, numbers and booleans as such, platform::Date as seconds, QByteArray as Base64, an invalid
 * variant as null. Empty when some value has no JSON form.
 */
PLATFORMCORE_EXPORT std::optional<Json> variantToJson(const QVariant &value, QString *error = nullptr);
/** Converts JSON to a QVariant: objects to QVariantMap, arrays to QVariantList, integers to qint64
 * (unsigned beyond that range to quint64), other numbers to double, null to an invalid QVariant. */
PLATFORMCORE_EXPORT QVariant jsonToVariant(const Json &value);

} // namespace platform
