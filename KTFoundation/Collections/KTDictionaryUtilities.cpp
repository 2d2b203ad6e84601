/*
 * Reads typed values out of string-keyed maps with lenient conversion, and writes values back with
 * rules for absent ones. Numeric reads meet in two helpers: integerValue serves the integer and
 * Boolean getters, numericValue the floating ones, and integerValue falls back on numericValue for
 * whatever is not stored as an integer. The getters with a default use it just for a missing key;
 * a key that is present but holds an unusable value gives zero or false. Text reads accept texts,
 * numbers and Booleans and refuse the rest.
 */
#include "KTDictionaryUtilities.h"

#include <KTFoundation/Strings/KTStringUtilities.h>

#include <QLocale>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace
{

// Booleans are left out on purpose of the callers' logic: each caller that accepts them handles
// them in a branch of its own.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The number at the start of a text, after leading whitespace: [+-]digits[.digits][e[+-]digits].
std::optional<double> leadingNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    // Counts digits on both sides of the point, so ".5" passes the check below while "-" and "."
    // alone do not.
    qsizetype digits = 0;
    while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9')
        ++i, ++digits;
    if (i < n && text.at(i) == u'.') {
        ++i;
        while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9')
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        // Looks ahead with a separate index, so the exponent is taken only when a digit follows
        // it: "3e5x" is read as 3e5, but "12em" as 12, with the "e" left outside the number.
        qsizetype j = i + 1;
        if (j < n && (text.at(j) == u'+' || text.at(j) == u'-'))
            ++j;
        if (j < n && text.at(j) >= u'0' && text.at(j) <= u'9') {
            while (j < n && text.at(j) >= u'0' && text.at(j) <= u'9')
                ++j;
            i = j;
        }
    }
    bool ok = false;
    // The C locale keeps the decimal point a point whatever the user's regional settings are.
    const double value = QLocale::c().toDouble(QStringView(text).mid(start, i - start), &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// What a number or a text answers as its numeric value; nothing for other values.
std::optional<double> numericValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isNumber(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::QString)
        return leadingNumber(value.toString()).value_or(0.0);
    return std::nullopt;
}

// Integer part, exact for 64-bit integers (a double would lose their low bits).
std::optional<qint64> integerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        const qulonglong v = value.toULongLong();
        // Saturates where ktSafeInt for lists gives nothing: 9223372036854775808 becomes
        // 9223372036854775807.
        return v > qulonglong(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(v);
    }
    default:
        break;
    }
    // Texts, Booleans and floating values pass through a double from here on.
    const std::optional<double> number = numericValue(value);
    // NaN has to be caught before the range checks, since its comparisons are false and it would
    // reach the cast. It becomes 0, while a value with no numeric meaning stays absent.
    if (!number || std::isnan(*number))
        return number ? std::optional<qint64>(0) : std::nullopt;
    const double truncated = std::trunc(*number);
    // Casting a double outside the qint64 range is undefined, so the limits sit slightly inside it
    // (2^63 is about 9.223e18). As a result 9.21e18 already saturates to the maximum.
    if (truncated >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (truncated <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(truncated);
}

} // namespace

bool ktBoolForKey(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend())
        return false;
    const QVariant &value = *it;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    std::optional<QString> text;
    if (value.typeId() == QMetaType::QString)
        text = value.toString();
    else if (isNumber(value))
        text = value.toString();
    // Words and the exact digits are settled first, regardless of case for "yes" and "no". Other
    // texts and numbers go on to the integer test, where "12 items" gives 12 and so true, and 0.5
    // truncates to 0 and so false.
    if (text) {
        if (*text == u"1"_s)
            return true;
        if (*text == u"0"_s)
            return false;
        const QString lower = text->toLower();
        if (lower == u"yes"_s)
            return true;
        if (lower == u"no"_s)
            return false;
    }
    const std::optional<qint64> integer = integerValue(value);
    return integer && *integer != 0;
}

bool ktBoolForKey(const QVariantMap &map, const QString &key, bool defaultValue)
{
    // Presence alone decides: a key holding a list gives false, not the default.
    return map.contains(key) ? ktBoolForKey(map, key) : defaultValue;
}

int ktIntForKey(const QVariantMap &map, const QString &key)
{
    // A missing key yields an invalid variant, which integerValue answers with nothing, so no
    // separate lookup check is needed.
    const std::optional<qint64> integer = integerValue(map.value(key));
    if (!integer)
        return 0;
    // Clamps instead of cutting off high bits: 3000000000 becomes 2147483647.
    return int(std::clamp<qint64>(*integer, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int ktIntForKey(const QVariantMap &map, const QString &key, int defaultValue)
{
    return map.contains(key) ? ktIntForKey(map, key) : defaultValue;
}

float ktFloatForKey(const QVariantMap &map, const QString &key)
{
    return float(ktDoubleForKey(map, key));
}

float ktFloatForKey(const QVariantMap &map, const QString &key, float defaultValue)
{
    return map.contains(key) ? ktFloatForKey(map, key) : defaultValue;
}

double ktDoubleForKey(const QVariantMap &map, const QString &key)
{
    return numericValue(map.value(key)).value_or(0.0);
}

double ktDoubleForKey(const QVariantMap &map, const QString &key, double defaultValue)
{
    return map.contains(key) ? ktDoubleForKey(map, key) : defaultValue;
}

std::optional<QString> ktStringForKey(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend())
        return std::nullopt;
    if (it->typeId() == QMetaType::QString)
        return it->toString();
    // Handled apart because QVariant would write a Boolean as "true" or "false"; here it reads the
    // same as the numbers 1 and 0.
    if (it->typeId() == QMetaType::Bool)
        return it->toBool() ? u"1"_s : u"0"_s;
    if (isNumber(*it))
        return it->toString();
    return std::nullopt;
}

std::optional<QString> ktKeyForObject(const QVariantMap &map, const QVariant &object)
{
    // QMap iterates in ascending key order, so when several keys hold an equal value the smallest
    // key is returned.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value() == object)
            return it.key();
    }
    return std::nullopt;
}

std::optional<QVariant> ktSafeValueForKeyPath(const QVariantMap &map, const QString &keyPath)
{
    // Empty parts are kept, so "a..b" looks up an empty key in the middle. A key that itself
    // contains a point cannot be reached this way.
    const QStringList keys = keyPath.split(u'.');
    const QVariantMap *current = &map;
    QVariant value;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto it = current->constFind(keys.at(i));
        if (it == current->cend())
            return std::nullopt;
        value = *it;
        // Each part but the last must lead to a nested map; the last may hold any type. For "a.b",
        // "a" has to be a map and "b" is returned as it is.
        if (i + 1 < keys.size()) {
            if (value.typeId() != QMetaType::QVariantMap)
                return std::nullopt;
            // Points into the map's own storage and not into the local copy, which the next round
            // overwrites.
            current = static_cast<const QVariantMap *>(it->constData());
        }
    }
    return value;
}

QMap<QString, QString> ktDictionaryFromMultilineKeyValueText(const QString &text)
{
    QMap<QString, QString> result;
    const QStringList lines = ktComponentsSeparatedByLineEndings(text);
    for (const QString &line : lines) {
        const QStringList pieces = line.split(u'=');
        // Takes lines with exactly one "=": "a=b=c" gives three pieces and is skipped, "a=" stores
        // an empty value. Nothing is trimmed, and a repeated key keeps its last value.
        if (pieces.size() == 2)
            result.insert(pieces.at(0), pieces.at(1));
    }
    return result;
}

void ktSafeSetObject(QVariantMap &map, const QString &key, const QVariant &object)
{
    // An invalid object leaves an existing entry under the key untouched; it does not remove it.
    if (object.isValid())
        map.insert(key, object);
}

void ktSafeSetObject(QVariantMap &map, const QString &key, const QVariant &object, const QVariant &fallbackValue)
{
    Q_ASSERT(fallbackValue.isValid());
    map.insert(key, object.isValid() ? object : fallbackValue);
}

void ktSafeSetString(QVariantMap &map, const QString &key, const std::optional<QString> &text)
{
    // The key is written even for an absent text, so ktStringForKey later returns an empty text
    // for it and not nothing.
    map.insert(key, text.value_or(QString()));
}

void ktSetInt(QVariantMap &map, const QString &key, int value)
{
    map.insert(key, value);
}

void ktSetFloat(QVariantMap &map, const QString &key, float value)
{
    map.insert(key, value);
}

void ktSetDouble(QVariantMap &map, const QString &key, double value)
{
    map.insert(key, value);
}

void ktSetBool(QVariantMap &map, const QString &key, bool value)
{
    // Stored with the Boolean type, which ktBoolForKey returns directly and ktStringForKey turns
    // into "1" or "0".
    map.insert(key, value);
}
