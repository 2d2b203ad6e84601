#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

/**
 * Typed readers and defensive writers over loosely typed maps (property lists, JSON objects,
 * notification user info). Readers never throw: an absent key or a value of the wrong kind gives
 * false, 0, nothing or the given default.
 *
 * "Numeric value" means what a number or a text answers: a number's own value; for a text, the
 * number at its start after leading whitespace ("12abc" is 12, "true" is 0).
 */

/**
 * false for an absent key; a Boolean's own value; the texts "1", "yes" (any case) true and "0",
 * "no" false; otherwise whether the numeric value's integer part is not zero (a number 256 or
 * the text "2" is true, the text "true" false, a list false).
 */
KTFOUNDATION_EXPORT bool ktBoolForKey(const QVariantMap &map, const QString &key);
KTFOUNDATION_EXPORT bool ktBoolForKey(const QVariantMap &map, const QString &key, bool defaultValue);
/** The numeric value as a 32-bit integer (clamped to its range); 0 when the value has none or the key is absent. */
KTFOUNDATION_EXPORT int ktIntForKey(const QVariantMap &map, const QString &key);
KTFOUNDATION_EXPORT int ktIntForKey(const QVariantMap &map, const QString &key, int defaultValue);
KTFOUNDATION_EXPORT float ktFloatForKey(const QVariantMap &map, const QString &key);
KTFOUNDATION_EXPORT float ktFloatForKey(const QVariantMap &map, const QString &key, float defaultValue);
KTFOUNDATION_EXPORT double ktDoubleForKey(const QVariantMap &map, const QString &key);
KTFOUNDATION_EXPORT double ktDoubleForKey(const QVariantMap &map, const QString &key, double defaultValue);
/** A text value itself; a number's text ("1" and "0" for Booleans); nothing for an absent key or any other value. */
KTFOUNDATION_EXPORT std::optional<QString> ktStringForKey(const QVariantMap &map, const QString &key);
/** The first key, in the map's order, whose value is equal to the object. */
KTFOUNDATION_EXPORT std::optional<QString> ktKeyForObject(const QVariantMap &map, const QVariant &object);
/** The value at a dot-separated path through nested maps; nothing when any step is missing or not a map. */
KTFOUNDATION_EXPORT std::optional<QVariant> ktSafeValueForKeyPath(const QVariantMap &map, const QString &keyPath);

/**
 * The entries of lines "key=value": a line with exactly one "=" gives its two sides verbatim (no
 * trimming, either may be empty); other lines are ignored; a later key replaces an earlier one.
 * Lines end at CR LF, CR, LF or U+0085.
 */
KTFOUNDATION_EXPORT QMap<QString, QString> ktDictionaryFromMultilineKeyValueText(const QString &text);

/** Stores a valid value; an invalid one leaves the map unchanged (an earlier value stays). */
KTFOUNDATION_EXPORT void ktSafeSetObject(QVariantMap &map, const QString &key, const QVariant &object);
/** Stores the value, or the fallback when the value is invalid. */
KTFOUNDATION_EXPORT void ktSafeSetObject(QVariantMap &map, const QString &key, const QVariant &object, const QVariant &fallbackValue);
/** Stores the text, or the empty text when it is absent. */
KTFOUNDATION_EXPORT void ktSafeSetString(QVariantMap &map, const QString &key, const std::optional<QString> &text);
KTFOUNDATION_EXPORT void ktSetInt(QVariantMap &map, const QString &key, int value);
KTFOUNDATION_EXPORT void ktSetFloat(QVariantMap &map, const QString &key, float value);
KTFOUNDATION_EXPORT void ktSetDouble(QVariantMap &map, const QString &key, double value);
KTFOUNDATION_EXPORT void ktSetBool(QVariantMap &map, const QString &key, bool value);
