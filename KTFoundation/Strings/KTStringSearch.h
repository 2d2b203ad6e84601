#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QFlags>
#include <QString>

#include <Platform/Core/Text/Regex.h>

#include <optional>

/**
 * Searching and comparing texts with the platform's search options.
 *
 * Unless KTStringSearchOption::Literal is given, texts compare by canonical equivalence: a
 * precomposed "é" (U+00E9) matches "e" followed by U+0301. Case-insensitive search uses full
 * Unicode case folding ("ß" matches "SS"); diacritic-insensitive search ignores non-spacing marks.
 * A match never begins or ends inside a composed character sequence of the searched text.
 * Ranges and counts are in UTF-16 units of the searched text. Nothing here throws.
 */
enum class KTStringSearchOption {
    None = 0,
    CaseInsensitive = 0x1,
    Literal = 0x2,
    Anchored = 0x8,
    DiacriticInsensitive = 0x80,
    /** Full-width and half-width forms match their ordinary forms. */
    WidthInsensitive = 0x100,
};
Q_DECLARE_FLAGS(KTStringSearchOptions, KTStringSearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(KTStringSearchOptions)

/** A range of UTF-16 units; `location` is KTStringRange::NotFound for no match. */
using KTStringRange = platform::TextRange;

/** The first match of the target within the range of the text (clamped to the text); with Anchored only a match at the range's start counts. */
KTFOUNDATION_EXPORT KTStringRange ktRangeOfString(const QString &text, const QString &target, KTStringSearchOptions options, KTStringRange range);
KTFOUNDATION_EXPORT KTStringRange ktRangeOfString(const QString &text, const QString &target, KTStringSearchOptions options = {});

/** Non-overlapping matches within the range: after each hit the search continues right after it. An empty target counts 0. */
KTFOUNDATION_EXPORT qsizetype ktCountOfString(const QString &text, const QString &target, KTStringSearchOptions options, KTStringRange range);
KTFOUNDATION_EXPORT qsizetype ktCountOfString(const QString &text, const QString &target, KTStringSearchOptions options);
/** Counts ignoring case and diacritics. */
KTFOUNDATION_EXPORT qsizetype ktCountOfString(const QString &text, const QString &target);

/** A match of non-zero length exists within the range. */
KTFOUNDATION_EXPORT bool ktContainsString(const QString &text, const QString &target, KTStringSearchOptions options, KTStringRange range);
KTFOUNDATION_EXPORT bool ktContainsSubstring(const QString &text, const QString &target, KTStringSearchOptions options);
KTFOUNDATION_EXPORT bool ktContainsSubstring(const QString &text, const QString &target);
KTFOUNDATION_EXPORT bool ktContainsSubstringIgnoringCase(const QString &text, const QString &target);
KTFOUNDATION_EXPORT bool ktContainsSubstringIgnoringCaseAndDiacritics(const QString &text, const QString &target);

/** An anchored search with the options finds the prefix at location 0; an empty prefix is never found. */
KTFOUNDATION_EXPORT bool ktHasPrefix(const QString &text, const QString &prefix, KTStringSearchOptions otherOptions);
KTFOUNDATION_EXPORT bool ktHasPrefixIgnoringCase(const QString &text, const QString &prefix);
/** Anchored prefix test ignoring case and diacritics, like its neighbours. */
KTFOUNDATION_EXPORT bool ktHasPrefixIgnoringCaseAndDiacritics(const QString &text, const QString &prefix);

/** Whole-text equality under the options (Anchored is implied). */
KTFOUNDATION_EXPORT bool ktIsEqualToString(const QString &text, const QString &other, KTStringSearchOptions options);
KTFOUNDATION_EXPORT bool ktIsEqualToStringIgnoringCase(const QString &text, const QString &other);

/** @name Regular expressions
 * ICU syntax. A pattern that does not compile matches nothing (and replaces nothing).
 * @{ */
/** Every match over the whole text replaced by the template ("$1" for a group); no template gives the text unchanged. */
KTFOUNDATION_EXPORT QString ktStringByReplacingOccurrencesOfRegularExpression(const QString &text, const QString &pattern, const std::optional<QString> &templ);
/** The range of the first match within the range (clamped to the text); NotFound when none. */
KTFOUNDATION_EXPORT KTStringRange ktRangeOfRegularExpression(const QString &text, const QString &pattern, KTStringRange range);
KTFOUNDATION_EXPORT KTStringRange ktRangeOfRegularExpression(const QString &text, const QString &pattern);
KTFOUNDATION_EXPORT bool ktIsMatchedByRegularExpression(const QString &text, const QString &pattern);
/**
 * The text of a capture group (0: the whole match) of the first match; nothing when the pattern does
 * not compile, nothing matches, the group does not exist or it took no part in the match.
 */
KTFOUNDATION_EXPORT std::optional<QString> ktStringByMatchingRegularExpression(const QString &text, const QString &pattern, qsizetype captureGroup = 0);
/** @} */
