/*
 * Keeps a record's fields as an ordered list of key and value pairs and reads them back by type.
 * The typed readers go through typed(), which accepts only the exact type held; those for numbers,
 * Booleans and moments then try the looser forms a document may carry.
 */
#include <Platform/Core/Cloud/CloudRecord.h>

#include <cmath>

namespace platform
{

CloudRecord::CloudRecord(QString recordType, CloudRecordID recordID)
    : m_recordType(std::move(recordType))
    , m_recordID(std::move(recordID))
{
}

std::optional<CloudRecordValue> CloudRecord::value(const QString &key) const
{
    for (const auto &[name, value] : m_fields) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

void CloudRecord::setValue(const QString &key, CloudRecordValue value)
{
    // Replacing in place keeps each key unique, which lets value() stop at its first match.
    for (auto &field : m_fields) {
        if (field.first == key) {
            field.second = std::move(value);
            return;
        }
    }
    m_fields.append({key, std::move(value)});
}

void CloudRecord::removeValue(const QString &key)
{
    m_fields.removeIf([&key](const auto &field) { return field.first == key; });
}

template<typename T>
std::optional<T> CloudRecord::typed(const QString &key) const
{
    const auto field = value(key);
    if (!field)
        return std::nullopt;
    // get_if converts nothing: a qint64 field asked for as a double gives null here, and
    // doubleValue does the widening.
    if (const T *held = std::get_if<T>(&*field))
        return *held;
    return std::nullopt;
}

std::optional<QString> CloudRecord::stringValue(const QString &key) const
{
    return typed<QString>(key);
}

std::optional<qint64> CloudRecord::integerValue(const QString &key) const
{
    if (const auto integer = typed<qint64>(key))
        return integer;
    // A number read from a document may come as a double; only a whole one in range is an integer.
    const auto number = typed<double>(key);
    // The range is tested before the cast, since casting a double outside it is undefined. The
    // upper bound is excluded because 2^63 is a double but not a qint64. So 3.0 gives 3 and 3.5
    // gives nothing.
    if (number && std::isfinite(*number) && std::trunc(*number) == *number && *number >= -9223372036854775808.0 && *number < 9223372036854775808.0)
        return static_cast<qint64>(*number);
    return std::nullopt;
}

std::optional<double> CloudRecord::doubleValue(const QString &key) const
{
    if (const auto number = typed<double>(key))
        return number;
    if (const auto integer = typed<qint64>(key))
        return static_cast<double>(*integer);
    return std::nullopt;
}

std::optional<bool> CloudRecord::boolValue(const QString &key) const
{
    if (const auto flag = typed<bool>(key))
        return flag;
    // Going through integerValue lets 1.0 count as true; 2 is neither Boolean and gives nothing.
    if (const auto integer = integerValue(key); integer && (*integer == 0 || *integer == 1))
        return *integer == 1;
    return std::nullopt;
}

std::optional<Date> CloudRecord::dateValue(const QString &key) const
{
    if (const auto date = typed<Date>(key))
        return date;
    // Documents carry moments as seconds since the reference date.
    if (const auto seconds = doubleValue(key); seconds && std::isfinite(*seconds))
        return Date::fromSecondsSinceReferenceDate(*seconds);
    return std::nullopt;
}

std::optional<CloudAsset> CloudRecord::assetValue(const QString &key) const
{
    return typed<CloudAsset>(key);
}

} // namespace platform
