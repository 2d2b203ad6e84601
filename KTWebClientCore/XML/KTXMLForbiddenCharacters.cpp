#include "KTXMLForbiddenCharacters.h"

#include <unicode/uchar.h>

#include <optional>
#include <utility>

namespace
{

bool isForbidden(char32_t c)
{
    if (c == 0xFFFC || c == 0xFFFD) {
        return true;
    }
    if (c == 0x09 || c == 0x0A || c == 0x0D || c == 0x85) {
        return false;
    }
    const int8_t type = u_charType(UChar32(c));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

int breakClass(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

bool isControlLike(int breakClass)
{
    return breakClass == U_GCB_CONTROL || breakClass == U_GCB_CR || breakClass == U_GCB_LF;
}

bool isPictographic(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC);
}

/** The code point that ends `text` before `end`, and where it starts. */
std::pair<char32_t, qsizetype> codePointBefore(QStringView text, qsizetype end)
{
    const QChar last = text.at(end - 1);
    if (last.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate()) {
        return {QChar::surrogateToUcs4(text.at(end - 2), last), end - 2};
    }
    return {last.unicode(), end - 1};
}

/** The text ends with an extended pictographic character followed by nothing but extending characters. */
bool endsWithPictographAndExtenders(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0) {
        const auto [c, start] = codePointBefore(text, end);
        if (isPictographic(c)) {
            return true;
        }
        if (breakClass(c) != U_GCB_EXTEND) {
            return false;
        }
        end = start;
    }
    return false;
}

/**
 * Whether the forbidden character `c` is a composed character sequence of its own between `before` (the text
 * as changed so far) and the code point `after` (the text as given; nothing at its end), by the Unicode
 * rules for extended grapheme cluster boundaries. Most forbidden characters are controls, which always
 * stand alone; the rest (joiners, prepended marks, the replacement characters) are decided by their
 * neighbours.
 */
bool standsAlone(const QString &before, char32_t c, std::optional<char32_t> after)
{
    const int current = breakClass(c);
    if (isControlLike(current)) {
        return true;
    }

    if (!before.isEmpty()) {
        const char32_t previous = codePointBefore(before, before.size()).first;
        const int left = breakClass(previous);
        const bool breaksBefore = isControlLike(left)
            ? true
            : !(current == U_GCB_EXTEND || current == U_GCB_ZWJ || current == U_GCB_SPACING_MARK || left == U_GCB_PREPEND
                || (left == U_GCB_ZWJ && isPictographic(c) && endsWithPictographAndExtenders(QStringView(before).first(before.size() - 1))));
        if (!breaksBefore) {
            return false;
        }
    }

    if (!after) {
        return true;
    }
    const int right = breakClass(*after);
    if (isControlLike(right)) {
        return true;
    }
    if (right == U_GCB_EXTEND || right == U_GCB_ZWJ || right == U_GCB_SPACING_MARK || current == U_GCB_PREPEND) {
        return false;
    }
    return !(current == U_GCB_ZWJ && isPictographic(*after) && endsWithPictographAndExtenders(before));
}

std::optional<char32_t> codePointAt(const char16_t *units, qsizetype length, qsizetype i)
{
    if (i >= length) {
        return std::nullopt;
    }
    if (QChar::isHighSurrogate(units[i]) && i + 1 < length && QChar::isLowSurrogate(units[i + 1])) {
        return QChar::surrogateToUcs4(units[i], units[i + 1]);
    }
    return units[i];
}

/**
 * Removes or replaces the forbidden characters from left to right in one pass. A character is looked at in
 * the text as changed so far (its left side) and as given (its right side), which is what searching the
 * changed text again from its start would see.
 */
QString replaceForbidden(const QString &text, const QString &replacement)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype length = text.size();
    qsizetype first = 0;
    while (first < length && !isForbidden(units[first])) {
        ++first;
    }
    if (first == length) {
        return text;
    }

    QString result;
    result.reserve(length);
    result.append(QStringView(text).first(first));
    bool changed = false;
    for (qsizetype i = first; i < length; ++i) {
        const char16_t unit = units[i];
        // Forbidden characters outside the Basic Multilingual Plane stay, as a pair of units is never one.
        if (QChar::isSurrogate(unit) || !isForbidden(unit)) {
            // The whole run up to the next forbidden character at once.
            qsizetype end = i + 1;
            while (end < length && (QChar::isSurrogate(units[end]) || !isForbidden(units[end])))
                ++end;
            result.append(QStringView(units + i, end - i));
            i = end - 1;
            continue;
        }
        if (standsAlone(result, unit, codePointAt(units, length, i + 1))) {
            result.append(replacement);
            changed = true;
        } else {
            result.append(QChar(unit));
        }
    }
    return changed ? result : text;
}

} // namespace

KTCharacterSet xmlForbiddenCharactersSet()
{
    static const KTCharacterSet set(&isForbidden);
    return set;
}

QString stringByStrippingXMLForbiddenCharacters(const QString &text)
{
    return replaceForbidden(text, QString());
}

QString stringByReplacingXMLForbiddenCharactersWithSpaces(const QString &text)
{
    return replaceForbidden(text, QStringLiteral(" "));
}
