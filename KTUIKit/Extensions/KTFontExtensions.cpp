/*
 * Converts fonts through the platform font manager and describes a font as CSS. The property map
 * takes the family from the font manager and the size from the number formatter here, and the
 * string form joins the entries of that map into one declaration list.
 */
#include "KTFontExtensions.h"

#include <QFontInfo>

#include <charconv>

using namespace Qt::StringLiterals;

QFont ktConvertedToSize(const QFont &font, qreal pointSize)
{
    return platform::FontManager::convertFontToSize(font, pointSize);
}

QFont ktConvertedToHaveTrait(const QFont &font, platform::FontTrait trait)
{
    return platform::FontManager::convertFontToHaveTrait(font, trait);
}

QString ktShortestDecimalWithFraction(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Whole numbers come out of to_chars bare, so 12 becomes "12.0"; a text with an exponent,
    // "nan" or "inf" is left as it is.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += ".0"_L1;
    return text;
}

QMap<QString, QString> ktCssProperties(const QFont &font)
{
    const auto family = platform::FontManager::familyName(font);
    const auto systemFamily = platform::FontManager::familyName(platform::FontManager::systemFont(12));
    QString cssFamily;
    if (family == systemFamily) {
        cssFamily = u"-apple-system"_s;
    } else if (const auto postScript = platform::FontManager::postScriptName(font); postScript && !postScript->isEmpty()) {
        cssFamily = *postScript;
    } else if (family) {
        cssFamily = *family;
    } else {
        cssFamily = font.family();
    }
    // A font sized in pixels reports -1 points, so QFontInfo supplies the resolved point size.
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
    return {{u"font-family"_s, cssFamily}, {u"font-size"_s, ktShortestDecimalWithFraction(size) + "px"_L1}};
}

QString ktCssPropertiesString(const QFont &font)
{
    QString css;
    const auto properties = ktCssProperties(font);
    // QMap iterates in key order, so the family always precedes the size.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        css += it.key() + ": "_L1 + it.value() + "; "_L1;
    return css.trimmed();
}

QFont ktMonospacedNumeralsVariant(const QFont &font)
{
    return font;
}
