/*
 * Searches, counts and compares texts by folding both sides under the chosen options and mapping
 * hits back to ranges of the original text. The plain searches end in forEachMatch, which reports
 * matches to a callback; returning false stops the walk, as the first-match search does, while
 * counting lets it go on. Containment and prefix tests are built on the first-match search, and
 * equality just compares folded texts. The regular expression functions are separate: they compile
 * a pattern and turn a failure into their own no-match result.
 */
#include "KTStringSearch.h"

#include "KTUnicode_p.h"

namespace
{

// Values are passed by position, so their order must match the members of FoldOptions. Anchored is
// left out because it limits where a match may sit, not how characters compare.
ktunicode::FoldOptions foldOptions(KTStringSearchOptions options)
{
    return {options.testFlag(KTStringSearchOption::CaseInsensitive), options.testFlag(KTStringSearchOption::DiacriticInsensitive),
        options.testFlag(KTStringSearchOption::Literal), options.testFlag(KTStringSearchOption::WidthInsensitive)};
}

// The start is clamped first, then the length to what remains: for a text of 5 units, {3, 10}
// becomes {3, 2} and {9, 1} becomes {5, 0}.
KTStringRange clamped(const QString &text, KTStringRange range)
{
    const qsizetype n = text.size();
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, n);
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, n - from);
    return {from, length};
}

// Finds matches of the folded target in a folded slice of the text, calling `hit` with each
// match's range in the whole text until it returns false.
template<typename Hit>
void forEachMatch(const QString &text, const QString &target, KTStringSearchOptions options, KTStringRange range, Hit hit)
{
    if (target.isEmpty())
        return;
    range = clamped(text, range);
    const auto fo = foldOptions(options);
    const QString slice = text.mid(range.location, range.length);
    const ktunicode::FoldedText haystack = ktunicode::fold(slice, fo);
    const QString needle = ktunicode::fold(target, fo).text;
    // A target can fold away entirely, such as a lone combining mark in a diacritic-insensitive
    // search; an empty needle would match without advancing and could loop forever.
    if (needle.isEmpty())
        return;
    const bool anchored = options.testFlag(KTStringSearchOption::Anchored);
    qsizetype from = 0;
    while (from <= haystack.text.size() - needle.size()) {
        const qsizetype at = anchored ? (QStringView(haystack.text).mid(from).startsWith(needle) ? from : -1) : haystack.text.indexOf(needle, from);
        if (at < 0)
            return;
        // Hits are positions in the folded text, whose length can differ from the slice, so they
        // are mapped back before use.
        const auto origin = ktunicode::originRange(haystack, at, at + needle.size());
        // Both ends must fall on sequence boundaries: a hit for "e" in "e" followed by U+0301
        // would end at 1, inside the sequence that starts at 0, so it is rejected.
        const bool whole = origin && ktunicode::composedSequenceStartAtOrBefore(slice, origin->location) == origin->location
            && ktunicode::composedSequenceStartAtOrBefore(slice, origin->location + origin->length) == origin->location + origin->length;
        if (whole) {
            if (!hit(KTStringRange {range.location + origin->location, origin->length}))
                return;
            // Skipping the whole match keeps hits from overlapping: "aa" is found twice in "aaaa".
            from = at + needle.size();
        } else {
            // A rejected hit moves on by one folded unit only, so a match overlapping it can still
            // be found.
            from = at + 1;
        }
        if (anchored)
            return;
    }
}

} // namespace

QList<ktunicode::OriginRange> ktunicode::rangesOfString(const QString &text, const QString &target, FoldOptions options)
{
    KTStringSearchOptions flags;
    flags.setFlag(KTStringSearchOption::CaseInsensitive, options.caseInsensitive);
    flags.setFlag(KTStringSearchOption::DiacriticInsensitive, options.diacriticInsensitive);
    flags.setFlag(KTStringSearchOption::Literal, options.literal);
    QList<OriginRange> ranges;
    forEachMatch(text, target, flags, {0, text.size()}, [&](KTStringRange r) {
        ranges.append({r.location, r.length});
        return true;
    });
    return ranges;
}

KTStringRange ktRangeOfString(const QString &text, const QString &target, KTStringSearchOptions options, KTStringRange range)
{
    KTStringRange found;
    forEachMatch(text, target, options, range, [&](KTStringRange r) {
        found = r;
        return false;
    });
    return found;
}

KTStringRange ktRangeOfString(const QString &text, const QString &target, KTStringSearchOptions options)
{
    return ktRangeOfString(text, target, options, {0, text.size()});
}

qsizetype ktCountOfString(const QString &text, const QString &target, KTStringSearchOptions options, KTStringRange range)
{
    qsizetype count = 0;
    forEachMatch(text, target, options, range, [&](KTStringRange) {
        ++count;
        return true;
    });
    return count;
}

qsizetype ktCountOfString(const QString &text, const QString &target, KTStringSearchOptions options)
{
    return ktCountOfString(text, target, options, {0, text.size()});
}

qsizetype ktCountOfString(const QString &text, const QString &target)
{
    return ktCountOfString(text, target, KTStringSearchOption::CaseInsensitive | KTStringSearchOption::DiacriticInsensitive);
}

bool ktContainsString(const QString &text, const QString &target, KTStringSearchOptions options, KTStringRange range)
{
    const KTStringRange found = ktRangeOfString(text, target, options, range);
    return found.isFound() && found.length > 0;
}

bool ktContainsSubstring(const QString &text, const QString &target, KTStringSearchOptions options)
{
    return ktContainsString(text, target, options, {0, text.size()});
}

bool ktContainsSubstring(const QString &text, const QString &target)
{
    return ktContainsSubstring(text, target, KTStringSearchOption::None);
}

bool ktContainsSubstringIgnoringCase(const QString &text, const QString &target)
{
    return ktContainsSubstring(text, target, KTStringSearchOption::CaseInsensitive);
}

bool ktContainsSubstringIgnoringCaseAndDiacritics(const QString &text, const QString &target)
{
    return ktContainsSubstring(text, target, KTStringSearchOption::CaseInsensitive | KTStringSearchOption::DiacriticInsensitive);
}

bool ktHasPrefix(const QString &text, const QString &prefix, KTStringSearchOptions otherOptions)
{
    const KTStringRange found = ktRangeOfString(text, prefix, otherOptions | KTStringSearchOption::Anchored);
    // The search covers the whole text, so an anchored match can only start at 0, and a missing
    // one has another location.
    return found.location == 0;
}

bool ktHasPrefixIgnoringCase(const QString &text, const QString &prefix)
{
    return ktHasPrefix(text, prefix, KTStringSearchOption::CaseInsensitive);
}

bool ktHasPrefixIgnoringCaseAndDiacritics(const QString &text, const QString &prefix)
{
    return ktHasPrefix(text, prefix, KTStringSearchOption::CaseInsensitive | KTStringSearchOption::DiacriticInsensitive);
}

bool ktIsEqualToString(const QString &text, const QString &other, KTStringSearchOptions options)
{
    const auto fo = foldOptions(options);
    // Comparing folded forms lets texts of different length be equal, as "ß" and "SS" are when
    // case is ignored. Two empty texts are equal, though a search never finds an empty target.
    return ktunicode::fold(text, fo).text == ktunicode::fold(other, fo).text;
}

bool ktIsEqualToStringIgnoringCase(const QString &text, const QString &other)
{
    return ktIsEqualToString(text, other, KTStringSearchOption::CaseInsensitive);
}

namespace
{

std::optional<platform::Regex> compiled(const QString &pattern)
{
    return platform::Regex::make(pattern);
}

} // namespace

QString ktStringByReplacingOccurrencesOfRegularExpression(const QString &text, const QString &pattern, const std::optional<QString> &templ)
{
    if (!templ)
        return text;
    const std::optional<platform::Regex> regex = compiled(pattern);
    if (!regex)
        return text;
    // An empty template, unlike a missing one, deletes the matches.
    return regex->stringByReplacingMatches(text, *templ);
}

KTStringRange ktRangeOfRegularExpression(const QString &text, const QString &pattern, KTStringRange range)
{
    const std::optional<platform::Regex> regex = compiled(pattern);
    if (!regex)
        return {};
    return regex->rangeOfFirstMatch(text, clamped(text, range));
}

KTStringRange ktRangeOfRegularExpression(const QString &text, const QString &pattern)
{
    return ktRangeOfRegularExpression(text, pattern, {0, text.size()});
}

bool ktIsMatchedByRegularExpression(const QString &text, const QString &pattern)
{
    // A match anywhere is enough, even an empty one: "b*" is matched by "xyz".
    return ktRangeOfRegularExpression(text, pattern).isFound();
}

std::optional<QString> ktStringByMatchingRegularExpression(const QString &text, const QString &pattern, qsizetype captureGroup)
{
    const std::optional<platform::Regex> regex = compiled(pattern);
    if (!regex || captureGroup < 0)
        return std::nullopt;
    const std::optional<platform::RegexMatch> match = regex->firstMatch(text);
    // Groups count from 0 for the whole match, so the last valid index is numberOfRanges() - 1.
    // With "(a)|(b)" on "b", group 1 exists but took no part, and gives nothing.
    if (!match || captureGroup >= match->numberOfRanges() || !match->rangeAt(captureGroup).isFound())
        return std::nullopt;
    return match->captured(text, captureGroup);
}
