#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QHash>
#include <QString>

#include <optional>

/**
 * Conversions between plain text and markup text: named and numeric character references,
 * tag stripping, percent escapes, a file-name-safe form of a title and the five-entity XML
 * escaping. Named references come from the HTML named character table built into the library,
 * loaded once on first use. Malformed references are copied unchanged; nothing here throws,
 * and every function may run on any thread.
 */

/** Typographic quotes the file-name form replaces; replaceable at start-up (before other threads run). */
KTFOUNDATION_EXPORT extern QString KTLeftDoubleQuoteString; ///< U+201C
KTFOUNDATION_EXPORT extern QString KTRightDoubleQuoteString; ///< U+201D
KTFOUNDATION_EXPORT extern QString KTLeftSingleQuoteString; ///< U+2018
KTFOUNDATION_EXPORT extern QString KTRightSingleQuoteString; ///< U+2019

/** The entity table (name without "&" and ";" → text), loaded once; every entity operation loads it first. */
KTFOUNDATION_EXPORT const QHash<QString, QString> &KTStringCreateEntitiesDictionaryWithCharactersFromDefaultBundle();

/** "&name;" for a name the table gives the text; nothing when no name stands for it. */
KTFOUNDATION_EXPORT std::optional<QString> ktEntityForNonAsciiCharacterString(const QString &character);
/** The text is exactly one UTF-16 unit below 128. */
KTFOUNDATION_EXPORT bool ktRepresentsSingleAsciiCharacter(const QString &text);
/** The hexadecimal number at the start of the text (after leading whitespace), or nothing; values past 32 bits give 0xFFFFFFFF. */
KTFOUNDATION_EXPORT std::optional<quint32> ktIntValueFromHexDigit(const QString &text);

/**
 * Each composed character sequence other than a single ASCII unit written as its named reference,
 * or, without one, each of its non-ASCII code points as "&#xHEX;" (upper-case digits).
 */
KTFOUNDATION_EXPORT QString ktConvertNonAsciiCharactersToEntities(const QString &text);

/** Whether "&lt;" and "&gt;" are decoded too or kept as they stand. */
enum class KTCaretConversion { Keep, Convert };

/**
 * Named, decimal ("&#65;") and hexadecimal ("&#x41;", lower-case x only) references decoded.
 * A reference is "&", a name and ";" with no space, tab, line break or "&" in between. Unknown
 * names, numbers that are 0 or no code point, and malformed references are kept as written.
 */
KTFOUNDATION_EXPORT QString ktStringWithDecodedEntitiesConvertingCarets(const QString &text, KTCaretConversion carets);
/** Every "&amp;", then every "&#38;", becomes "&". */
KTFOUNDATION_EXPORT QString ktStringWithAmpersandEntitiesDecoded(const QString &text);
/** Every percent escape decoded as UTF-8; nothing when the result is not valid UTF-8. A "%" without two hex digits stays as written. */
KTFOUNDATION_EXPORT std::optional<QString> ktStringWithURLEncodedPercentEscapesDecoded(const QString &text);

/** Whether tag stripping keeps the text's spaces as they are or collapses them and trims the result. */
enum class KTWhitespaceHandling { Collapse, Preserve };

/**
 * The text outside tags and comments ("<!--" to the first "-->"). With Collapse, runs of spaces
 * (also across a removed tag) become one and the result is trimmed. A text without "<" comes
 * back unchanged. A ">" outside any tag or comment is kept as text.
 */
KTFOUNDATION_EXPORT QString ktStringByStrippingHTMLTagsWithPreservedWhitespace(const QString &text, KTWhitespaceHandling whitespace);
KTFOUNDATION_EXPORT QString ktStringByStrippingHTMLTags(const QString &text);
KTFOUNDATION_EXPORT QString ktStringByStrippingHTMLTagsPreservingWhitespace(const QString &text);

/** Tags stripped, trimmed, then spaces and the punctuation that file systems or shells mind replaced by "_". */
KTFOUNDATION_EXPORT QString ktStringByReplacingFilenamePunctuationWithUnderscores(const QString &text);

/** "&", ">", "<", "'" and the double quote as "&amp;", "&gt;", "&lt;", "&apos;" and "&quot;". */
KTFOUNDATION_EXPORT QString ktStringByEscapingXMLEntities(const QString &text);
/** The inverse of ktStringByEscapingXMLEntities ("&amp;" last, so "&amp;lt;" gives "&lt;"). */
KTFOUNDATION_EXPORT QString ktStringByUnescapingXMLEntities(const QString &text);
/** The XML escaping with "'" written "&#39;". */
KTFOUNDATION_EXPORT QString ktStringByEscapingHTMLAttributeEntities(const QString &text);
