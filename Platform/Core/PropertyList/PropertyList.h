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
 * Dates keep their exact double in both formats, whatever the moment (distantPast() and distantFuture()
 * included): the binary form stores the double itself; the XML form writes the proleptic Gregorian date in
 * UTC ("2024-01-05T10:30:00Z"), adding only as many fraction digits as the double needs, so whole-second
 * dates look as every other writer writes them. A date that is not a finite number cannot be stored.
 *
 * \note Integers above the signed 64-bit range cannot be stored and are refused.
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
