#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Fonts/FontManager.h>

#include <QFont>
#include <QMap>
#include <QString>

/** The font at another point size (the font manager's conversion). */
KTUIKIT_EXPORT QFont ktConvertedToSize(const QFont &font, qreal pointSize);
/** The font converted to have a trait. */
KTUIKIT_EXPORT QFont ktConvertedToHaveTrait(const QFont &font, platform::FontTrait trait);

/**
 * The font as CSS for web content: "font-family" and "font-size".
 *
 * The family is "-apple-system" (web content's name for the system UI font) when the font's family
 * equals the 12-point system font's family, both absent included; otherwise the PostScript name of the
 * face, else its family name, else the font's own family string. The size is the point size in its
 * shortest round-trip decimal form with a fractional part, then "px" (12 gives "12.0px").
 */
KTUIKIT_EXPORT QMap<QString, QString> ktCssProperties(const QFont &font);
/** The same properties as one declaration list, "key: value;" pairs separated by a space, trimmed. */
KTUIKIT_EXPORT QString ktCssPropertiesString(const QFont &font);
/**
 * The font with monospaced digits. Qt 6.4 cannot request OpenType features on a QFont, so this answers
 * the font itself, which is what happens whenever no such variant can be made.
 */
KTUIKIT_EXPORT QFont ktMonospacedNumeralsVariant(const QFont &font);

/** A point size written as the shortest decimal that reads back as the same double, always with a fraction. */
KTUIKIT_EXPORT QString ktShortestDecimalWithFraction(double value);
