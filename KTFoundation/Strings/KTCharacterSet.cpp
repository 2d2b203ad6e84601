/*
 * Describes sets of characters as predicates over code points: the factories wrap a fixed test or
 * a captured set of members, and subtraction combines two predicates into a third. The whitespace
 * tests rely on ICU's general categories.
 */
#include "KTCharacterSet.h"

#include <QSet>

#include <unicode/uchar.h>

namespace
{

bool isWhitespace(char32_t c)
{
    // Tab is a control character by category, so it needs its own test; the space, U+00A0 and
    // U+3000 are space separators.
    return c == 0x09 || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The union of the two tests above with a single category lookup: U+2028 and U+2029 are the line
// and paragraph separators.
bool isWhitespaceOrNewline(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

} // namespace

KTCharacterSet::KTCharacterSet(Predicate predicate)
    : m_predicate(std::move(predicate))
{
    Q_ASSERT(m_predicate);
}

KTCharacterSet KTCharacterSet::characterSetWithCharactersInString(const QString &characters)
{
    QSet<char32_t> members;
    // Surrogate pairs are joined, so U+1F600 is one member and not two; an empty string gives a
    // set without members.
    for (const char32_t c : characters.toUcs4())
        members.insert(c);
    return KTCharacterSet([members = std::move(members)](char32_t c) { return members.contains(c); });
}

KTCharacterSet KTCharacterSet::whitespaceCharacterSet()
{
    return KTCharacterSet(isWhitespace);
}

KTCharacterSet KTCharacterSet::newlineCharacterSet()
{
    return KTCharacterSet(isNewline);
}

KTCharacterSet KTCharacterSet::whitespaceAndNewlineCharacterSet()
{
    return KTCharacterSet(isWhitespaceOrNewline);
}

KTCharacterSet KTCharacterSet::carriageReturnCharacterSet()
{
    return KTCharacterSet([](char32_t c) { return c == 0x0D; });
}

KTCharacterSet KTCharacterSet::lineEndingCharacterSet()
{
    return KTCharacterSet([](char32_t c) { return c == 0x0A || c == 0x0D; });
}

KTCharacterSet KTCharacterSet::unixLineEndingCharacterSet()
{
    return KTCharacterSet([](char32_t c) { return c == 0x0A; });
}

KTCharacterSet KTCharacterSet::whitespaceAndUnixLineEndingCharacterSet()
{
    // Carriage return and U+2028 stay outside this set.
    return KTCharacterSet([](char32_t c) { return c == 0x0A || isWhitespace(c); });
}

QStringList KTCharacterSet::ktMatchingCharactersInString(const QString &text) const
{
    // Each matching unit is listed once, in no fixed order: three line feeds in the text give one
    // entry.
    QSet<char16_t> found;
    for (const QChar unit : text) {
        if (contains(unit.unicode()))
            found.insert(unit.unicode());
    }
    QStringList result;
    result.reserve(found.size());
    for (const char16_t unit : std::as_const(found))
        result.append(QString(QChar(unit)));
    return result;
}

KTCharacterSet KTCharacterSet::ktCharacterSetBySubtractingCharactersInSet(const KTCharacterSet &other) const
{
    // Both predicates are copied, so the result does not depend on either set living on.
    return KTCharacterSet([a = m_predicate, b = other.m_predicate](char32_t c) { return a(c) && !b(c); });
}
