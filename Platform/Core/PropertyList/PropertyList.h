#pragma once

#include <PlatformCore/platformcore_export.h>

#include <QByteArray>
#include <QMetaType>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace platform
{

/** A reference to another object in a keyed archive: the object's index in the archive's object table. */
struct PLATFORMCORE_EXPORT PropertyListUID
{
    quint64 value = 0;

    bool operator==(const PropertyListUID &) const = default;
};

/**
 * Reading and writing property lists, XML or binary.
 *
 * Values map to QVariant as follows: dictionary ⇄ QVariantMap, array ⇄ QVariantList, string ⇄ QString,
 * integer ⇄ qint64 (other integer types are accepted on writing), real ⇄ double, boolean ⇄ bool,
 * data ⇄ QByteArray, date ⇄ platform::Date, uid ⇄ platform::PropertyListUID.
 *
 * \note The XML format stores dates in whole seconds (fractions are dropped, as every writer of the format
 * does); the binary format keeps them to the microsecond. Integers above the signed 64-bit range cannot be
 * stored and are refused.
 */
class PLATFORMCORE_EXPORT PropertyList
{
public:
    enum class Format {
        XML,
        Binary,
    };

    /** Deepest nesting of containers accepted in either direction. */
    static constexpr int MaximumDepth = 512;

    /**
     * Parses \a data in either format. On success \a detected (when given) receives the format found; on
     * failure the result is empty and \a error (when given) says why.
     */
    [[nodiscard]] static std::optional<QVariant> fromData(const QByteArray &data, Format *detected = nullptr, QString *error = nullptr);

    /** Serialises \a value; empty when some value inside cannot be stored (\a error says which). */
    [[nodiscard]] static std::optional<QByteArray> toData(const QVariant &value, Format format, QString *error = nullptr);
};

} // namespace platform

Q_DECLARE_METATYPE(platform::PropertyListUID)
