#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QString>

/**
 * The CSS of a font as HTML renderings of the model use it.
 *
 * \note Stand-in for the UI kit's font CSS properties, which the model will call once that kit exists;
 * keep the two in agreement.
 */
struct FontCSSProperties
{
    /** "-apple-system" for the system font (or no family), otherwise the family name. */
    QString fontFamily;
    /** The point size in the shortest decimal form with at least one fractional digit, then "px" (13 gives "13.0px"). */
    QString fontSize;
};

/** The CSS properties of a font with `familyName` (empty for the system font) and `pointSize`. */
VANTRELFOUNDATION_EXPORT FontCSSProperties fontCSSProperties(const QString &familyName, double pointSize);

/** The shortest decimal that reads back as `number`, with at least one fractional digit (13 → "13.0", 12.5 → "12.5"). */
VANTRELFOUNDATION_EXPORT QString cssDecimal(double number);
