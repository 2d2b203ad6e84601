#pragma once

#include <KTFoundation/Errors/KTDecodingError.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <nlohmann/json.hpp>

#include <QByteArrayView>
#include <QString>

#include <optional>

/**
 * Small helpers the model's JSON forms share: typed reads of members that throw KTDecodingError with the
 * member's key in the coding path, and the UTF-8 bridge between QString and JSON strings.
 *
 * The model writes ordered_json so members keep the order they are written in.
 */
namespace ModelJson
{

using Json = nlohmann::ordered_json;

VANTRELFOUNDATION_EXPORT Json fromQString(const QString &text);

/** The member `key` of an object; throws keyNotFound when absent, typeMismatch when `object` is no object. */
VANTRELFOUNDATION_EXPORT const Json &requiredMember(const Json &object, const char *key);
/** The member `key` when present and not null, else nothing; throws typeMismatch when `object` is no object. */
VANTRELFOUNDATION_EXPORT const Json *optionalMember(const Json &object, const char *key);

VANTRELFOUNDATION_EXPORT QString decodeString(const Json &value);
VANTRELFOUNDATION_EXPORT qint64 decodeInt64(const Json &value);
VANTRELFOUNDATION_EXPORT quint64 decodeUInt64(const Json &value);
VANTRELFOUNDATION_EXPORT quint8 decodeUInt8(const Json &value);
VANTRELFOUNDATION_EXPORT double decodeDouble(const Json &value);
/** The value as an array; throws typeMismatch otherwise. */
VANTRELFOUNDATION_EXPORT const Json &decodeArray(const Json &value);

/**
 * Parses JSON that came from outside (files, downloads): the size bound of PuzzleDataLimits first, then a parse
 * that refuses nesting deeper than PuzzleDataLimits::MaximumJSONDepth before it could exhaust the stack.
 * \throws CrosswordPuzzleError (invalidPuzzleDataError) for oversized data; KTDecodingError (dataCorrupted)
 * for data that is not JSON or is nested too deeply, the debug description saying which.
 */
VANTRELFOUNDATION_EXPORT Json parseOutsideJSON(QByteArrayView data);
/** parseOutsideJSON() into an unordered value, for readers that never write what they read. */
VANTRELFOUNDATION_EXPORT nlohmann::json parseOutsideJSONUnordered(QByteArrayView data);

/** The same error one level further in: `component` goes in front of its coding path. */
VANTRELFOUNDATION_EXPORT KTDecodingError nestedIn(const KTDecodingError &error, const QString &component);

/** Runs `decode` and adds `component` in front of the coding path of any KTDecodingError it throws. */
template<typename Decode>
auto nested(const QString &component, Decode &&decode) -> decltype(decode())
{
    try {
        return decode();
    } catch (const KTDecodingError &error) {
        throw nestedIn(error, component);
    }
}

inline QString indexComponent(qsizetype index)
{
    return QStringLiteral("Index %1").arg(index);
}

/** Decodes member `key` of `object` with `decode`, the key added to the coding path of any failure. */
template<typename Decode>
auto decodeMember(const Json &object, const char *key, Decode &&decode) -> decltype(decode(std::declval<const Json &>()))
{
    const Json &member = requiredMember(object, key);
    return nested(QString::fromLatin1(key), [&] { return decode(member); });
}

} // namespace ModelJson
