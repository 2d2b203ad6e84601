/*
 * Converts between property list bytes and a QVariant tree, using libplist for the syntax and its
 * own recursion for the values. Reading first swaps the dates in the bytes for numbered
 * placeholders, then parses, checks a binary tree for NUL characters and walks it, looking the
 * real dates up by number. Writing runs the other way: the walk numbers the dates as it builds the
 * library's tree, and the real ones are patched into the finished bytes. Both walks carry a depth
 * counter and one shared date table, and the first value that cannot be converted ends the whole
 * conversion with an empty result.
 */
#include <Platform/Core/PropertyList/PropertyList.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/PropertyList/PropertyListDates_p.h>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <QHash>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

// Freeing a node frees everything below it, so a single owner at the root of a tree is enough.
struct PlistDeleter
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Callers may pass a null pointer when they do not want the message.
void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// Keyed archives written as XML hold references as one-member dictionaries {"CF$UID": n}; they are
// references wherever they appear, as in the binary form.
std::optional<PropertyListUID> xmlUID(plist_t dict)
{
    // The size test keeps a dictionary that has "CF$UID" beside other keys an ordinary dictionary.
    // The reverse also holds: a map written as just {"CF$UID": 7} is read back as PropertyListUID
    // 7, not as a map.
    if (plist_dict_get_size(dict) != 1)
        return std::nullopt;
    plist_t value = plist_dict_get_item(dict, "CF$UID");
    if (!value || plist_get_node_type(value) != PLIST_UINT)
        return std::nullopt;
    uint64_t number = 0;
    plist_get_uint_val(value, &number);
    return PropertyListUID {number};
}

// libplist aborts the whole process when asked for a dictionary key that holds a NUL character, which only a
// binary property list can carry (its XML reader refuses them). Its XML writer copes, so a text whose written
// form stops at an embedded NUL shows such a key (or string) before anything reads the keys.
bool hasTextWithNul(plist_t root)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // Without any output the check cannot be made, so the tree counts as unfit and its keys are
    // not touched.
    if (!xml)
        return true;
    const bool truncated = std::strlen(xml) != length;
    plist_to_xml_free(xml);
    return truncated;
}

// libplist only ever holds placeholder dates (see PropertyListDates_p.h): date k stands for dates[k].
std::optional<QVariant> toVariant(plist_t node, int depth, QString *error, const std::vector<double> &dates)
{
    // The root has depth 0, so a value inside 512 nested containers (depth 512) still passes and
    // one level more is refused. This bounds the recursion.
    if (depth > PropertyList::MaximumDepth) {
        setError(error, u"The property list is nested too deeply."_s);
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        // The library keeps every integer in 64 bits; negative numbers arrive in two's complement.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // For example, a value with all 64 bits set becomes -1.
        return QVariant(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        if (!text)
            return QVariant(QString());
        // A length too big for qsizetype cannot be handed to QString, so the text is measured up
        // to its terminating NUL instead.
        if (length > uint64_t(std::numeric_limits<qsizetype>::max()))
            length = std::strlen(text);
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        if (!bytes || length == 0)
            return QVariant(QByteArray());
        return QVariant(QByteArray(bytes, qsizetype(length)));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // The number is used as an index below, so it must be a whole one within the table: with
        // three dates taken out, only 0, 1 and 2 with no microseconds are accepted.
        if (microseconds != 0 || seconds < 0 || std::size_t(seconds) >= dates.size()) {
            setError(error, u"The property list holds a damaged date."_s);
            return std::nullopt;
        }
        return QVariant::fromValue(Date::fromSecondsSinceReferenceDate(dates[std::size_t(seconds)]));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant::fromValue(PropertyListUID {value});
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(qsizetype(count));
        for (uint32_t i = 0; i < count; ++i) {
            // A failure inside an item has already set the error, so it is only passed upwards,
            // here and in the dictionary case.
            auto item = toVariant(plist_array_get_item(node, i), depth + 1, error, dates);
            if (!item)
                return std::nullopt;
            list.append(std::move(*item));
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        // Must come before the map is built, or references in XML archives would arrive as plain
        // maps.
        if (const auto uid = xmlUID(node))
            return QVariant::fromValue(*uid);
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        if (!iter)
            return QVariant(map);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            // A null value marks the end of the iteration. The key is a copy the caller has to
            // free, on this path too, where it may be null.
            if (!value) {
                std::free(key);
                break;
            }
            const QString name = QString::fromUtf8(key);
            std::free(key);
            auto item = toVariant(value, depth + 1, error, dates);
            if (!item) {
                // The iterator is a raw allocation without an owner, so leaving early has to free
                // it as the normal exit does.
                std::free(iter);
                return std::nullopt;
            }
            // The map sorts by key, so the order of the entries in the file is not kept.
            map.insert(name, std::move(*item));
        }
        std::free(iter);
        return QVariant(map);
    }
    default:
        setError(error, u"The property list holds a value of an unknown kind."_s);
        return std::nullopt;
    }
}

// The dates of a property list being written: libplist gets placeholder date k for dates[k] (one per
// distinct value, so equal dates still share one object in the binary form).
struct WrittenDates
{
    std::vector<double> values;
    QHash<quint64, int32_t> indexOfBits;

    // Returns the number already given to this value or assigns the next one: 5.0, 7.0, 5.0 give
    // 0, 1, 0 and leave {5.0, 7.0} in the table. Values are compared by their bits, so 0.0 and
    // -0.0 get separate entries and each keeps its sign.
    std::optional<int32_t> placeholderFor(double seconds)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &seconds, sizeof bits);
        if (const auto known = indexOfBits.constFind(bits); known != indexOfBits.cend())
            return *known;
        // The index is passed to libplist as a 32-bit signed number of seconds, so it must not
        // outgrow that type.
        if (values.size() >= std::size_t(std::numeric_limits<int32_t>::max()))
            return std::nullopt;
        const auto index = int32_t(values.size());
        values.push_back(seconds);
        indexOfBits.insert(bits, index);
        return index;
    }
};

// Builds the node for a value and, by recursion, for all it contains. A null result means failure
// with the error already set; the owning pointers then free whatever part of the tree was built.
PlistPtr fromVariant(const QVariant &value, int depth, QString *error, WrittenDates &dates)
{
    if (depth > PropertyList::MaximumDepth) {
        setError(error, u"The value is nested too deeply for a property list."_s);
        return nullptr;
    }
    const int type = value.metaType().id();
    // The ids of these two custom types are assigned at run time and cannot be case labels, so
    // they are tested ahead of the switch.
    if (type == qMetaTypeId<Date>()) {
        const double seconds = value.value<Date>().secondsSinceReferenceDate;
        if (!std::isfinite(seconds)) {
            setError(error, u"A date that is not a finite number of seconds cannot be stored in a property list."_s);
            return nullptr;
        }
        const std::optional<int32_t> placeholder = dates.placeholderFor(seconds);
        if (!placeholder) {
            setError(error, u"The value holds too many dates for a property list."_s);
            return nullptr;
        }
        return PlistPtr(plist_new_date(*placeholder, 0));
    }
    if (type == qMetaTypeId<PropertyListUID>())
        return PlistPtr(plist_new_uid(value.value<PropertyListUID>().value));
    switch (type) {
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return PlistPtr(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong unsignedValue = value.toULongLong();
        // The largest accepted value is 9223372036854775807. One more has the bit pattern of the
        // lowest qint64, and toVariant() would return it as a negative number.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max())) {
            setError(error, u"The integer %1 is too large for a property list."_s.arg(unsignedValue));
            return nullptr;
        }
        return PlistPtr(plist_new_uint(uint64_t(unsignedValue)));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistPtr(plist_new_real(value.toDouble()));
    case QMetaType::QString: {
        // The library keeps strings NUL-terminated, so an embedded NUL would silently cut the text short.
        if (value.toString().contains(QChar(0))) {
            setError(error, u"A string with a NUL character cannot be stored in a property list."_s);
            return nullptr;
        }
        const QByteArray utf8 = value.toString().toUtf8();
        return PlistPtr(plist_new_string(utf8.constData()));
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistPtr(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::QDateTime:
        // The depth stays the same because this only changes the type, not the nesting. The value
        // then passes the same finiteness check as a Date, and is read back as a Date.
        return fromVariant(QVariant::fromValue(Date::fromQDateTime(value.toDateTime())), depth, error, dates);
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        PlistPtr array(plist_new_array());
        // Turns a string list into a list of variants as well, so one loop serves both types.
        const QVariantList list = value.toList();
        for (const QVariant &item : list) {
            PlistPtr node = fromVariant(item, depth + 1, error, dates);
            if (!node)
                return nullptr;
            // The array takes over the node, so the pointer must let go of it or it would be freed
            // twice.
            plist_array_append_item(array.get(), node.release());
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        PlistPtr dict(plist_new_dict());
        // A hash becomes a sorted map here, so its entries are written in key order rather than in
        // hash order.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // The key is handed over as a NUL-terminated string: "a", NUL, "b" would be stored as
            // "a" and could replace a real entry of that name.
            if (it.key().contains(QChar(0))) {
                setError(error, u"A key with a NUL character cannot be stored in a property list."_s);
                return nullptr;
            }
            PlistPtr node = fromVariant(it.value(), depth + 1, error, dates);
            if (!node)
                return nullptr;
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), node.release());
        }
        return dict;
    }
    // An invalid QVariant ends here too, since a property list has no null; one such value inside
    // a container makes the whole conversion fail.
    default:
        setError(error, u"A value of type %1 cannot be stored in a property list."_s.arg(QString::fromLatin1(value.metaType().name())));
        return nullptr;
    }
}

} // namespace

std::optional<QVariant> PropertyList::fromData(const QByteArray &data, Format *detected, QString *error)
{
    if (data.isEmpty()) {
        setError(error, u"The property list is empty."_s);
        return std::nullopt;
    }
    // The library takes 32-bit lengths. Without this test, data of 4294967306 bytes would be
    // passed on as 10 bytes.
    if (data.size() > qsizetype(std::numeric_limits<uint32_t>::max())) {
        setError(error, u"The property list is too large."_s);
        return std::nullopt;
    }
    const Format format = plist_is_binary(data.constData(), uint32_t(data.size())) ? Format::Binary : Format::XML;
    // libplist cannot hold most dates (see PropertyListDates_p.h): they are taken out first and stand in
    // the tree as placeholders.
    QByteArray input = data;
    // Both functions change their argument. The copy shares its bytes with the caller's array
    // until it is modified, so the caller's data stays as it was.
    const std::optional<std::vector<double>> dates = format == Format::Binary ? detail::takeBinaryDates(input) : detail::takeXMLDates(input);
    if (!dates) {
        setError(error, format == Format::Binary ? u"The binary property list is damaged."_s : u"The property list holds a date that cannot be read."_s);
        return std::nullopt;
    }
    // Checked again because XML can grow: a date written without its final "Z" is one character
    // shorter than the placeholder that replaces it.
    if (input.size() > qsizetype(std::numeric_limits<uint32_t>::max())) {
        setError(error, u"The property list is too large."_s);
        return std::nullopt;
    }
    const auto length = uint32_t(input.size());
    plist_t root = nullptr;
    if (format == Format::Binary)
        plist_from_bin(input.constData(), length, &root);
    else
        plist_from_xml(input.constData(), length, &root);
    PlistPtr owner(root);
    if (!root) {
        setError(error, format == Format::Binary ? u"The binary property list is damaged."_s : u"The data is not a readable property list."_s);
        return std::nullopt;
    }
    // Has to run before toVariant(), which looks up and iterates keys.
    if (format == Format::Binary && hasTextWithNul(root)) {
        setError(error, u"The binary property list is damaged: a key or text holds a NUL character."_s);
        return std::nullopt;
    }
    auto result = toVariant(root, 0, error, *dates);
    if (result && detected)
        *detected = format;
    return result;
}

std::optional<QByteArray> PropertyList::toData(const QVariant &value, Format format, QString *error)
{
    // The same table must serve the walk and the restoring step below, as the placeholders in the
    // output are indexes into it.
    WrittenDates dates;
    PlistPtr root = fromVariant(value, 0, error, dates);
    if (!root)
        return std::nullopt;
    char *bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    if (!bytes) {
        setError(error, u"The property list could not be written."_s);
        return std::nullopt;
    }
    // Copies the bytes so that the library's buffer can be released at once, with the function
    // that belongs to the format.
    QByteArray result(bytes, qsizetype(length));
    if (format == Format::Binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);
    if (dates.values.empty())
        return result;
    // For example, a first date of 0.25 seconds leaves the library as "2001-01-01T00:00:00Z",
    // placeholder 0, and becomes "2001-01-01T00:00:00.25Z" here. In the binary form the eight
    // bytes of the double are overwritten in place, so the object offsets stay valid.
    std::optional<QByteArray> withDates
        = format == Format::Binary ? detail::restoreBinaryDates(std::move(result), dates.values) : detail::restoreXMLDates(result, dates.values);
    if (!withDates)
        setError(error, u"The dates of the property list could not be written."_s);
    return withDates;
}

} // namespace platform
