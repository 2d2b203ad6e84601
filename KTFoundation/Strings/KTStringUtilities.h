#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

class KTCharacterSet;

/**
 * Text helpers of the kit. Texts are QString: every length, index and limit counts UTF-16 units.
 * Where a cut could fall inside a surrogate pair or a composed character sequence (a base
 * character with its combining marks), it is moved back to the start of that sequence, so no
 * helper ever returns half a character.
 *
 * "Trimmed" means with whitespace-and-newline characters (KTCharacterSet::whitespaceAndNewlineCharacterSet)
 * removed from both ends. Nothing here throws; every function may run on any thread.
 */

/** @name Byte-count formats
 * Formats any library may replace at start-up (before other threads run). A format holds one
 * printf-style conversion for its number (`%lu`, `%f`) or `%@` for a text.
 * @{ */
KTFOUNDATION_EXPORT extern QString KTByteStringFormat; ///< "%lu bytes"
KTFOUNDATION_EXPORT extern QString KTKilobyteStringFormat; ///< "%@ KB"
KTFOUNDATION_EXPORT extern QString KTMegabyteStringFormat; ///< "%@ MB"
KTFOUNDATION_EXPORT extern QString KTGibabyteStringFormat; ///< "%@ GB"
KTFOUNDATION_EXPORT extern QString KTDoubleString; ///< "%f"
KTFOUNDATION_EXPORT extern QString KTOneDecimalPlaceFormat; ///< "%@.%@"
/** @} */

/** True for an invalid or null value, a text or byte array of length 0, or a list or map without elements. */
KTFOUNDATION_EXPORT bool KTIsEmpty(const QVariant &object);
/** True for a null or empty text. */
KTFOUNDATION_EXPORT bool KTStringIsEmpty(const QString &text);
/** True for a null or empty text, or one that is empty once trimmed. */
KTFOUNDATION_EXPORT bool KTStringIsEmptyOrIsAllWhitespace(const QString &text);
/** Every literal occurrence of the target replaced; no replacement counts as the empty text. */
KTFOUNDATION_EXPORT QString KTStringReplaceAll(const QString &text, const QString &target, const std::optional<QString> &replacement);

/** "1023 bytes", "1.5 KB", … The fraction is cut to one digit, not rounded (1.96 KB shows as 1.9 KB). */
KTFOUNDATION_EXPORT QString KTBytesString(quint64 count);
KTFOUNDATION_EXPORT QString KTKilobyteString(quint64 count);
KTFOUNDATION_EXPORT QString KTMegabyteString(quint64 count);
KTFOUNDATION_EXPORT QString KTGigabyteString(quint64 count);

/** The typographic quotes U+2018, U+2019, U+201C and U+201D; replaceable, built once on first use. */
KTFOUNDATION_EXPORT QString ktLeftSingleQuoteString();
KTFOUNDATION_EXPORT QString ktRightSingleQuoteString();
KTFOUNDATION_EXPORT QString ktLeftDoubleQuoteString();
KTFOUNDATION_EXPORT QString ktRightDoubleQuoteString();
KTFOUNDATION_EXPORT void ktSetLeftSingleQuoteString(const QString &text);
KTFOUNDATION_EXPORT void ktSetRightSingleQuoteString(const QString &text);
KTFOUNDATION_EXPORT void ktSetLeftDoubleQuoteString(const QString &text);
KTFOUNDATION_EXPORT void ktSetRightDoubleQuoteString(const QString &text);

/** @name Making texts
 * @{ */
/** The one-character text of a code point; nothing for a surrogate (U+D800 to U+DFFF) or a value above U+10FFFF. */
KTFOUNDATION_EXPORT std::optional<QString> ktStringWithUnicodeCodePoint(quint32 codePoint);
/** As ktStringWithUnicodeCodePoint, with the empty text for a value that is no code point. */
KTFOUNDATION_EXPORT QString ktStringFromUnicodeCodePoint(quint32 codePoint);
/** The text of one UTF-16 unit. */
KTFOUNDATION_EXPORT QString ktStringWithUnicodeCharacter(char16_t unit);
/** A new random UUID in its 36-character upper-case form. */
KTFOUNDATION_EXPORT QString ktUniqueIdentifierString();
/** True for a null text or one equal to the empty text. */
KTFOUNDATION_EXPORT bool ktStringIsEmpty(const QString &text);
/** ktStringIsEmpty of the text or of the trimmed text. */
KTFOUNDATION_EXPORT bool ktStringIsEmptyOrAllWhitespace(const QString &text);
/** @} */

/** @name Replacing, deleting and trimming (all return new texts)
 * @{ */
/** Every literal occurrence of the target replaced; no replacement (or an empty target) gives the text unchanged. */
KTFOUNDATION_EXPORT QString ktStringByReplacingOccurrencesOfString(const QString &text, const QString &target, const std::optional<QString> &replacement);
KTFOUNDATION_EXPORT QString ktStringByDeletingOccurrencesOfString(const QString &text, const QString &target);
/** The text after ktReplaceCharacterRunsFromSet with the empty text (see there for its whitespace rule). */
KTFOUNDATION_EXPORT QString ktStringByDeletingCharactersInSet(const QString &text, const KTCharacterSet &set);
KTFOUNDATION_EXPORT QString ktStringByDeletingWhitespaceAndNewlines(const QString &text);
KTFOUNDATION_EXPORT QString ktStringByTrimmingWhitespaceAndNewlines(const QString &text);
/** Case-insensitively: when the text starts with the prefix, the text without its first prefix-length units; else the text. */
KTFOUNDATION_EXPORT QString ktStringByDeletingPrefix(const QString &text, const QString &prefix);
/** Case-insensitively: when the text ends with the suffix, the text without its last suffix-length units; else the text. */
KTFOUNDATION_EXPORT QString ktStringByDeletingSuffix(const QString &text, const QString &suffix);
/** Case-sensitively: the text without the prefix when it has it; else the text unchanged. */
KTFOUNDATION_EXPORT QString ktRemovingPrefix(const QString &text, const QString &prefix);
KTFOUNDATION_EXPORT QString ktRemovingSuffix(const QString &text, const QString &suffix);
/** Split at the separator, each piece trimmed, empty pieces left out. */
KTFOUNDATION_EXPORT QStringList ktWhitespaceTrimmedComponentsSeparatedByString(const QString &text, const QString &separator);
/** CR LF, CR and LF all become CR LF. */
KTFOUNDATION_EXPORT QString ktStringByReplacingLineEndingsWithCRLFCharacters(const QString &text);
/** CR LF, CR and U+0085 all become LF. */
KTFOUNDATION_EXPORT QString ktStringByReplacingLineEndingsWithLineFeedCharacters(const QString &text);
/** The line-feed form split at LF. */
KTFOUNDATION_EXPORT QStringList ktComponentsSeparatedByLineEndings(const QString &text);
/** The text between U+201C and U+201D. */
KTFOUNDATION_EXPORT QString ktStringEnclosedByTypographicQuotes(const QString &text);
/** The text followed by U+2026. */
KTFOUNDATION_EXPORT QString ktStringByAppendingEllipsis(const QString &text);
/** "/", "." and ":" each replaced by "_". */
KTFOUNDATION_EXPORT QString ktStringWithNormalizedFilenameMetachars(const QString &text);
/** @} */

/** @name Words and ellipsis
 * @{ */
/**
 * The text up to the space after its n-th space-separated word, or the whole text when it has no
 * more than n words. Leading whitespace and newlines before each word are skipped. With n ≤ 0 a
 * text that is not blank gives the empty text.
 */
KTFOUNDATION_EXPORT QString ktSubstringToWordIndex(const QString &text, qsizetype wordIndex);
/**
 * The text cut after its last whole word that ends before `length`, followed by U+2026, so that the
 * result is at most `length` units; a first word longer than the room is cut inside the word. A text
 * whose final word reaches the limit comes back whole. Precondition: length ≥ 1.
 */
KTFOUNDATION_EXPORT QString ktEllipsizeToWholeWordsNotExceedingLength(const QString &text, qsizetype length);
/** The first min(limit, length) units (a negative limit counts as 0), then always U+2026. */
KTFOUNDATION_EXPORT QString ktStringByEllipsizing(const QString &text, qsizetype characterLimit);
/** @} */

/** @name Characters at the ends
 * @{ */
KTFOUNDATION_EXPORT bool ktHasPrefixWithCharacterIn(const QString &text, const KTCharacterSet &set);
KTFOUNDATION_EXPORT bool ktHasSuffixWithCharacterIn(const QString &text, const KTCharacterSet &set);
KTFOUNDATION_EXPORT bool ktIsEmptyExceptForWhitespace(const QString &text);
KTFOUNDATION_EXPORT bool ktHasNonWhitespaceContent(const QString &text);
/** @} */

/** @name Mutating forms
 * @{ */
KTFOUNDATION_EXPORT void ktReplaceOccurrencesOfString(QString &text, const QString &target, const QString &replacement);
/** No replacement counts as the empty text. */
KTFOUNDATION_EXPORT void ktReplaceCaseInsensitiveOccurrencesOfString(QString &text, const QString &target, const std::optional<QString> &replacement);
/** Appends a text that is neither absent nor empty. */
KTFOUNDATION_EXPORT void ktAppendStringIfNotNil(QString &text, const std::optional<QString> &addition);
/**
 * Replaces each run of characters of the set by the replacement. Whitespace and newlines at the
 * start of the text and right after each run are dropped, and runs made only of whitespace
 * characters are dropped rather than replaced (the text is read word by word, skipping
 * whitespace before each read).
 */
KTFOUNDATION_EXPORT void ktReplaceCharacterRunsFromSet(QString &text, const KTCharacterSet &set, const QString &replacement);
/** @} */

/** @name Paths
 * @{ */
/** The path with the component appended after one "/" (duplicate and trailing slashes removed). */
KTFOUNDATION_EXPORT QString ktByAppendingPathComponent(const QString &path, const QString &component);
KTFOUNDATION_EXPORT QUrl ktByAppendingPathComponent(const QUrl &url, const QString &component);
/** The last component of a path ("/tmp/" gives "tmp", "/" gives "/"). */
KTFOUNDATION_EXPORT QString ktLastPathComponent(const QString &path);
/** @} */

/** @name Four-character codes
 * @{ */
/** The code of a text of exactly four Mac OS Roman characters, first character most significant; else 0. */
KTFOUNDATION_EXPORT quint32 ktFourCharCode(const QString &text);
/** The four characters of a code, most significant first, each the Latin-1 reading of its byte. */
KTFOUNDATION_EXPORT QString ktFourCharCodeDisplayString(quint32 code);
/** @} */
