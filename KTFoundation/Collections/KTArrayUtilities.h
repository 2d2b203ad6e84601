#pragma once

#include <KTFoundation/Strings/KTStringSearch.h>
#include <KTFoundation/ktfoundation_export.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

/**
 * Defensive accessors and small queries over lists, for reading loosely typed data (property
 * lists, JSON, notification user info) without type checks of one's own. Nothing here throws:
 * out-of-range indexes and wrongly typed elements give nothing. An index that is not found is
 * KTNotFound.
 */
inline constexpr qsizetype KTNotFound = -1;

/** The element at the index, or nothing when the index is negative or at or beyond the count. */
KTFOUNDATION_EXPORT std::optional<QVariant> ktSafeObjectAtIndex(const QVariantList &array, qsizetype index);

/** The first element, in order, that the test accepts; nothing when none. */
KTFOUNDATION_EXPORT std::optional<QVariant> ktFirstObjectToRespondYes(const QVariantList &array, const std::function<bool(const QVariant &)> &test);
/** Same as ktFirstObjectToRespondYes: the first element the predicate accepts. */
KTFOUNDATION_EXPORT std::optional<QVariant> ktFirstObjectMatchingPredicate(const QVariantList &array, const std::function<bool(const QVariant &)> &predicate);
/** The first element that is a text starting (case-sensitively, literally) with the prefix. */
KTFOUNDATION_EXPORT std::optional<QString> ktFirstStringWithPrefix(const QVariantList &array, const QString &prefix);
/** Whether some element is a text containing the substring, ignoring case. */
KTFOUNDATION_EXPORT bool ktContainsItemMatchingCaseInsensitiveSubstring(const QVariantList &array, const QString &substring);

/**
 * The first element for which `answer` gives a value equal to `value`; `answer` gives nothing for
 * elements that have no such value.
 */
KTFOUNDATION_EXPORT std::optional<QVariant> ktFirstObjectWithReturnedObjectEqualTo(
    const QVariantList &array, const std::function<std::optional<QVariant>(const QVariant &)> &answer, const QVariant &value);
/**
 * KTNotFound when the text is absent (no element is asked); else the index of the first element whose
 * answer is equal to the text; KTNotFound when none.
 */
KTFOUNDATION_EXPORT qsizetype ktIndexOfFirstObjectReturningStringEqualTo(
    const QVariantList &array, const std::function<std::optional<QString>(const QVariant &)> &answer, const std::optional<QString> &text);

/** The elements' texts joined with ", " (nothing is stripped). */
KTFOUNDATION_EXPORT QString ktStringWithStrippedItemsSeparatedByCommasAndSpaces(const QVariantList &array);

/** The elements that are texts and pass ktHasPrefix with the options, in order. */
KTFOUNDATION_EXPORT QStringList ktArrayBySelectingStringsWithPrefix(const QVariantList &array, const QString &prefix, KTStringSearchOptions otherOptions);
KTFOUNDATION_EXPORT QStringList ktArrayBySelectingStringsWithPrefix(const QVariantList &array, const QString &prefix);
KTFOUNDATION_EXPORT QStringList ktArrayBySelectingStringsWithCaseInsensitivePrefix(const QVariantList &array, const QString &prefix);
KTFOUNDATION_EXPORT QStringList ktArrayBySelectingStringsWithCaseAndDiacriticInsensitivePrefix(const QVariantList &array, const QString &prefix);
/** The elements that are texts and pass ktContainsSubstring with the options, in order. */
KTFOUNDATION_EXPORT QStringList ktArrayBySelectingStringsWithSubstring(const QVariantList &array, const QString &substring, KTStringSearchOptions options);
KTFOUNDATION_EXPORT QStringList ktArrayBySelectingStringsWithSubstring(const QVariantList &array, const QString &substring);
KTFOUNDATION_EXPORT QStringList ktArrayBySelectingStringsWithCaseInsensitiveSubstring(const QVariantList &array, const QString &substring);
KTFOUNDATION_EXPORT QStringList ktArrayBySelectingStringsWithCaseAndDiacriticInsensitiveSubstring(const QVariantList &array, const QString &substring);

/** The elements, in order and with repeats kept, that the other list does not contain. */
template<typename T>
QList<T> ktArrayByRemovingObjectsInArray(const QList<T> &array, const QList<T> &other)
{
    QList<T> result;
    for (const T &element : array) {
        if (!other.contains(element))
            result.append(element);
    }
    return result;
}

/** The distinct elements present in both lists, in no particular order. */
template<typename T>
QList<T> ktArrayByIntersectingArray(const QList<T> &array, const QList<T> &other)
{
    QList<T> result;
    for (const T &element : array) {
        if (other.contains(element) && !result.contains(element))
            result.append(element);
    }
    return result;
}

/** True for an absent or empty list. */
template<typename T>
bool KTArrayIsEmpty(const std::optional<QList<T>> &array)
{
    return !array || array->isEmpty();
}

/** The index of the first element that is the very object (same address); KTNotFound when none. */
template<typename Pointer>
qsizetype KTArrayIndexOfObjectIdenticalTo(const QList<Pointer> &array, const Pointer &object)
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (std::to_address(array.at(i)) == std::to_address(object))
            return i;
    }
    return KTNotFound;
}

/** Appends a valid value only. */
KTFOUNDATION_EXPORT void ktSafeAddObject(QVariantList &array, const QVariant &object);

template<typename T>
QSet<T> ktSetByIntersectingWithSet(const QSet<T> &set, const QSet<T> &other)
{
    QSet<T> result = set;
    return result.intersect(other);
}

template<typename T>
QSet<T> ktSetByIntersectingWithArray(const QSet<T> &set, const QList<T> &array)
{
    return ktSetByIntersectingWithSet(set, QSet<T>(array.cbegin(), array.cend()));
}

/** The element at the index when it holds exactly a T; nothing for an index outside the list or another type. */
template<typename T>
std::optional<T> ktSafeItem(const QVariantList &array, qsizetype index)
{
    if (index < 0 || index >= array.size())
        return std::nullopt;
    const QVariant &element = array.at(index);
    if (element.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return element.value<T>();
}

/** The element at the index when it is an integer number (not a text, a Boolean or a floating number). */
KTFOUNDATION_EXPORT std::optional<qint64> ktSafeInt(const QVariantList &array, qsizetype index);
/** The element at the index when it is a text. */
KTFOUNDATION_EXPORT std::optional<QString> ktSafeString(const QVariantList &array, qsizetype index);
