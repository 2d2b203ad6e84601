/*
 * Searches and filters lists of mixed values by testing their elements in order, and hands out
 * copies of what it finds. Searches for a single element stop at the first hit, some through a
 * shared first-match loop. The text filters all run through selectStrings: the fixed-option
 * variants call the overload that takes options, which leaves the matching rule to the string
 * search helpers. Type checks compare the stored type exactly, so a number does not pass for a
 * text although QVariant could convert it.
 */
#include "KTArrayUtilities.h"

using namespace Qt::StringLiterals;

namespace
{

// Tests the stored type, not convertibility: a variant holding 12 is no text, even though its
// toString() gives "12".
bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// Elements that are not texts are skipped before the test runs, so the test can rely on a real
// string. Order and repeats are kept.
QStringList selectStrings(const QVariantList &array, const std::function<bool(const QString &)> &test)
{
    QStringList result;
    for (const QVariant &element : array) {
        if (isText(element)) {
            const QString text = element.toString();
            if (test(text))
                result.append(text);
        }
    }
    return result;
}

} // namespace

std::optional<QVariant> ktSafeObjectAtIndex(const QVariantList &array, qsizetype index)
{
    // The check comes first because QList::at() requires a valid index. An invalid variant stored
    // inside the range still comes back as a present value, so it can be told apart from a bad
    // index.
    if (index < 0 || index >= array.size())
        return std::nullopt;
    return array.at(index);
}

std::optional<QVariant> ktFirstObjectToRespondYes(const QVariantList &array, const std::function<bool(const QVariant &)> &test)
{
    for (const QVariant &element : array) {
        if (test(element))
            return element;
    }
    return std::nullopt;
}

std::optional<QVariant> ktFirstObjectMatchingPredicate(const QVariantList &array, const std::function<bool(const QVariant &)> &predicate)
{
    return ktFirstObjectToRespondYes(array, predicate);
}

std::optional<QString> ktFirstStringWithPrefix(const QVariantList &array, const QString &prefix)
{
    // The type test must come first: without it the number 12 would convert to "12" and match the
    // prefix "1".
    const auto found = ktFirstObjectToRespondYes(array, [&](const QVariant &v) { return isText(v) && v.toString().startsWith(prefix); });
    return found ? std::optional<QString>(found->toString()) : std::nullopt;
}

bool ktContainsItemMatchingCaseInsensitiveSubstring(const QVariantList &array, const QString &substring)
{
    return ktFirstObjectToRespondYes(array, [&](const QVariant &v) {
        return isText(v) && ktContainsSubstringIgnoringCase(v.toString(), substring);
    }).has_value();
}

std::optional<QVariant> ktFirstObjectWithReturnedObjectEqualTo(
    const QVariantList &array, const std::function<std::optional<QVariant>(const QVariant &)> &answer, const QVariant &value)
{
    for (const QVariant &element : array) {
        const std::optional<QVariant> returned = answer(element);
        // An element without an answer is passed over before the comparison. QVariant equality
        // compares numbers across numeric types, so an answer of 1 matches a wanted 1.0.
        if (returned && *returned == value)
            return element;
    }
    return std::nullopt;
}

qsizetype ktIndexOfFirstObjectReturningStringEqualTo(
    const QVariantList &array, const std::function<std::optional<QString>(const QVariant &)> &answer, const std::optional<QString> &text)
{
    // Absent and empty differ here: an empty text is still searched for and matches the first
    // element that answers with an empty string.
    if (!text)
        return KTNotFound;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const std::optional<QString> returned = answer(array.at(i));
        if (returned && *returned == *text)
            return i;
    }
    return KTNotFound;
}

QString ktStringWithStrippedItemsSeparatedByCommasAndSpaces(const QVariantList &array)
{
    QStringList texts;
    texts.reserve(array.size());
    for (const QVariant &element : array)
        texts.append(element.toString());
    return texts.join(u", "_s);
}

QStringList ktArrayBySelectingStringsWithPrefix(const QVariantList &array, const QString &prefix, KTStringSearchOptions otherOptions)
{
    // The lambda captures by reference, which is sound because selectStrings finishes with it
    // before returning.
    return selectStrings(array, [&](const QString &text) { return ktHasPrefix(text, prefix, otherOptions); });
}

QStringList ktArrayBySelectingStringsWithPrefix(const QVariantList &array, const QString &prefix)
{
    return ktArrayBySelectingStringsWithPrefix(array, prefix, KTStringSearchOption::None);
}

QStringList ktArrayBySelectingStringsWithCaseInsensitivePrefix(const QVariantList &array, const QString &prefix)
{
    return ktArrayBySelectingStringsWithPrefix(array, prefix, KTStringSearchOption::CaseInsensitive);
}

QStringList ktArrayBySelectingStringsWithCaseAndDiacriticInsensitivePrefix(const QVariantList &array, const QString &prefix)
{
    return ktArrayBySelectingStringsWithPrefix(array, prefix, KTStringSearchOption::CaseInsensitive | KTStringSearchOption::DiacriticInsensitive);
}

QStringList ktArrayBySelectingStringsWithSubstring(const QVariantList &array, const QString &substring, KTStringSearchOptions options)
{
    return selectStrings(array, [&](const QString &text) { return ktContainsSubstring(text, substring, options); });
}

QStringList ktArrayBySelectingStringsWithSubstring(const QVariantList &array, const QString &substring)
{
    return ktArrayBySelectingStringsWithSubstring(array, substring, KTStringSearchOption::None);
}

QStringList ktArrayBySelectingStringsWithCaseInsensitiveSubstring(const QVariantList &array, const QString &substring)
{
    return ktArrayBySelectingStringsWithSubstring(array, substring, KTStringSearchOption::CaseInsensitive);
}

QStringList ktArrayBySelectingStringsWithCaseAndDiacriticInsensitiveSubstring(const QVariantList &array, const QString &substring)
{
    return ktArrayBySelectingStringsWithSubstring(array, substring, KTStringSearchOption::CaseInsensitive | KTStringSearchOption::DiacriticInsensitive);
}

void ktSafeAddObject(QVariantList &array, const QVariant &object)
{
    // Validity is about holding a type: a variant with a null QString is valid and is appended.
    if (object.isValid())
        array.append(object);
}

std::optional<qint64> ktSafeInt(const QVariantList &array, qsizetype index)
{
    if (index < 0 || index >= array.size())
        return std::nullopt;
    const QVariant &element = array.at(index);
    switch (element.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // All of these types fit into qint64, so the conversion cannot overflow.
        return element.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong value = element.toULongLong();
        // Unsigned values beyond the signed range give nothing instead of wrapping to a negative
        // number: 9223372036854775807 is returned, 9223372036854775808 is not.
        if (value > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value);
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> ktSafeString(const QVariantList &array, qsizetype index)
{
    return ktSafeItem<QString>(array, index);
}
