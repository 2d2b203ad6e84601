#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/**
 * An immutable set of Unicode code points, tested by membership.
 *
 * The named sets follow the platform's definitions: whitespace is general category Zs plus
 * U+0009; newlines are U+000A to U+000D, U+0085, U+2028 and U+2029; whitespace and newlines
 * is every general category Z character, U+0009 to U+000D and U+0085.
 * Sets are cheap to copy (they share their predicate) and safe to use from any thread.
 */
class KTFOUNDATION_EXPORT KTCharacterSet
{
public:
    using Predicate = std::function<bool(char32_t)>;

    /** A set whose members are the code points the predicate accepts; the predicate must be thread-safe. */
    explicit KTCharacterSet(Predicate predicate);

    /** The set of the code points that occur in the text. */
    static KTCharacterSet characterSetWithCharactersInString(const QString &characters);

    static KTCharacterSet whitespaceCharacterSet();
    static KTCharacterSet newlineCharacterSet();
    static KTCharacterSet whitespaceAndNewlineCharacterSet();
    /** {U+000D}. */
    static KTCharacterSet carriageReturnCharacterSet();
    /** {U+000A, U+000D}. */
    static KTCharacterSet lineEndingCharacterSet();
    /** {U+000A}. */
    static KTCharacterSet unixLineEndingCharacterSet();
    /** The whitespace set (which holds no line endings) plus U+000A. */
    static KTCharacterSet whitespaceAndUnixLineEndingCharacterSet();

    bool contains(char32_t codePoint) const { return m_predicate(codePoint); }

    /** The distinct one-unit texts of the text whose UTF-16 unit is in the set, in no particular order. */
    QStringList ktMatchingCharactersInString(const QString &text) const;

    /** The members of this set that are not in the other set. */
    KTCharacterSet ktCharacterSetBySubtractingCharactersInSet(const KTCharacterSet &other) const;

private:
    Predicate m_predicate;
};
