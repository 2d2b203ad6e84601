#include "KTXMLForbiddenCharacters.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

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

// Enough context on each side to decide whether a character joins a neighbour in one composed
// character sequence; only very long emoji or regional-indicator runs reach further back.
constexpr qsizetype ContextUnits = 32;

/**
 * Removes or replaces the forbidden characters from left to right. A character is looked at in the
 * text as changed so far (its left side) and as given (its right side), which is what searching the
 * changed text again from its start would see, without the quadratic cost of doing so.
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

    std::unique_ptr<icu::BreakIterator> clusters;
    QString result;
    result.reserve(length);
    result.append(QStringView(text).first(first));
    bool changed = false;
    for (qsizetype i = first; i < length; ++i) {
        const char16_t unit = units[i];
        if (QChar::isSurrogate(unit) || !isForbidden(unit)) {
            result.append(QChar(unit));
            continue;
        }
        if (!clusters) {
            UErrorCode status = U_ZERO_ERROR;
            clusters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status)) {
                clusters.reset();
            }
        }
        bool alone = true;
        if (clusters) {
            const qsizetype before = std::min(ContextUnits, result.size());
            const qsizetype after = std::min(ContextUnits, length - i - 1);
            icu::UnicodeString window(reinterpret_cast<const UChar *>(result.constData() + result.size() - before), int32_t(before));
            window.append(reinterpret_cast<const UChar *>(units + i), int32_t(after + 1));
            clusters->setText(window);
            const int32_t position = int32_t(before);
            alone = clusters->isBoundary(position) && clusters->isBoundary(position + 1);
        }
        if (alone) {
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
