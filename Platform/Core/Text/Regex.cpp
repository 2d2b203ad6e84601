/*
 * Wraps ICU regular expressions for QString, giving matches as ranges of UTF-16 units. Regex::make
 * compiles the pattern once into a private object that is afterwards only read; each search
 * creates its own matcher, which carries the changing state. Searches first validate the range,
 * then let ICU read the text in place, so the text must stay unchanged until they return.
 * Replacement is built on matches, and fills in its template one match at a time.
 */
#include <Platform/Core/Text/Regex.h>

#include <unicode/parseerr.h>
#include <unicode/regex.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace platform
{

// Held through a pointer to const once make has filled it in, so a Regex cannot alter its pattern
// after creation.
class RegexPrivate
{
public:
    QString pattern;
    Regex::Options options;
    std::unique_ptr<icu::RegexPattern> compiled;
};

namespace
{

/** Lets ICU read the QString's buffer in place; the QString must outlive the result. */
icu::UnicodeString aliasOf(const QString &text)
{
    // The first argument says that the buffer is not promised to be null-terminated, so ICU relies
    // on the length alone.
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// An absent range means the whole text; one that does not fit inside the text gives nothing, which
// callers treat as no match.
std::optional<TextRange> checkedRange(const QString &text, std::optional<TextRange> range)
{
    // ICU indexes strings with 32-bit lengths.
    if (text.size() > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    if (!range)
        return TextRange {0, text.size()};
    // The length is compared with what remains after the location, since adding the two could
    // overflow. In a text of 10, location 8 with length 3 fails because 3 > 2, while location 10
    // with length 0 passes.
    if (range->location < 0 || range->length < 0 || range->location > text.size() || range->length > text.size() - range->location)
        return std::nullopt;
    return range;
}

/** The ranges of the matcher's current match, each group's included. */
RegexMatch matchOf(icu::RegexMatcher &matcher, UErrorCode &status)
{
    const int32_t groups = matcher.groupCount();
    std::vector<TextRange> ranges;
    ranges.reserve(size_t(groups) + 1);
    for (int32_t group = 0; group <= groups; ++group) {
        const int64_t start = matcher.start64(group, status);
        const int64_t end = matcher.end64(group, status);
        // ICU reports -1 for a group that took no part in the match, such as the untaken side of
        // an alternation. It still gets an entry, so that indexes stay equal to group numbers.
        ranges.push_back(start < 0 ? TextRange {} : TextRange {qsizetype(start), qsizetype(end - start)});
    }
    return RegexMatch(std::move(ranges));
}

} // namespace

RegexMatch::RegexMatch(std::vector<TextRange> ranges)
    : m_ranges(std::move(ranges))
{
}

// Group 0 is the whole match. A number outside the pattern's groups gives a default range rather
// than an error.
TextRange RegexMatch::rangeAt(qsizetype group) const
{
    if (group < 0 || group >= numberOfRanges())
        return TextRange {};
    return m_ranges[size_t(group)];
}

QString RegexMatch::captured(const QString &text, qsizetype group) const
{
    const TextRange range = rangeAt(group);
    // A match stores ranges but not the text, so a caller could pass a shorter string than the one
    // searched; the end is checked for that.
    if (!range.isFound() || range.end() > text.size())
        return QString();
    return text.mid(range.location, range.length);
}

Regex::Regex(std::shared_ptr<const RegexPrivate> d)
    : d(std::move(d))
{
}

std::optional<Regex> Regex::make(const QString &pattern, Options options, QString *errorMessage)
{
    uint32_t flags = 0;
    if (options.testFlag(Option::CaseInsensitive))
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options.testFlag(Option::AllowCommentsAndWhitespace))
        flags |= UREGEX_COMMENTS;
    if (options.testFlag(Option::IgnoreMetacharacters))
        flags |= UREGEX_LITERAL;
    if (options.testFlag(Option::DotMatchesLineSeparators))
        flags |= UREGEX_DOTALL;
    if (options.testFlag(Option::AnchorsMatchLines))
        flags |= UREGEX_MULTILINE;
    if (options.testFlag(Option::UseUnixLineSeparators))
        flags |= UREGEX_UNIX_LINES;
    if (options.testFlag(Option::UseUnicodeWordBoundaries))
        flags |= UREGEX_UWORD;

    if (pattern.size() > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError {};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString(reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size())), flags, parseError, status));
    // ICU reports a malformed pattern through the status, so this is where a pattern is refused.
    // The caller's message is left untouched on success.
    if (U_FAILURE(status) || !compiled) {
        if (errorMessage) {
            *errorMessage = u"%1 at offset %2 of the pattern"_s.arg(QString::fromUtf8(u_errorName(status))).arg(parseError.offset);
        }
        return std::nullopt;
    }
    auto d = std::make_shared<RegexPrivate>();
    d->pattern = pattern;
    d->options = options;
    d->compiled = std::move(compiled);
    return Regex(std::move(d));
}

QString Regex::pattern() const
{
    return d->pattern;
}

Regex::Options Regex::options() const
{
    return d->options;
}

qsizetype Regex::numberOfCaptureGroups() const
{
    UErrorCode status = U_ZERO_ERROR;
    // The group count belongs to the pattern, so a matcher without input is enough.
    std::unique_ptr<icu::RegexMatcher> matcher(d->compiled->matcher(status));
    return U_SUCCESS(status) && matcher ? matcher->groupCount() : 0;
}

std::vector<RegexMatch> Regex::matches(const QString &text, std::optional<TextRange> range) const
{
    std::vector<RegexMatch> result;
    const std::optional<TextRange> searched = checkedRange(text, range);
    if (!searched)
        return result;
    // The matcher refers to this string without copying it. It is declared first so that it is
    // destroyed after the matcher.
    const icu::UnicodeString input = aliasOf(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(d->compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return result;
    // With ICU's default bounds, "^" and "$" match at the edges of the region and lookaround does
    // not see past them.
    matcher->region(int64_t(searched->location), int64_t(searched->end()), status);
    // ICU moves on by itself after an empty match, so the loop ends. A failure midway also ends
    // it, and the matches found so far are returned.
    while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status))
        result.push_back(matchOf(*matcher, status));
    return result;
}

std::optional<RegexMatch> Regex::firstMatch(const QString &text, std::optional<TextRange> range) const
{
    return firstMatchWithinTimeLimit(text, 0, range).match;
}

// A limit of zero or less sets none, which is how firstMatch uses this. Steps are counted by ICU's
// match engine and are not a fixed unit of time.
Regex::BoundedMatch Regex::firstMatchWithinTimeLimit(const QString &text, qint32 steps, std::optional<TextRange> range) const
{
    const std::optional<TextRange> searched = checkedRange(text, range);
    if (!searched)
        return {};
    const icu::UnicodeString input = aliasOf(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(d->compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return {};
    if (steps > 0)
        matcher->setTimeLimit(steps, status);
    matcher->region(int64_t(searched->location), int64_t(searched->end()), status);
    if (U_FAILURE(status))
        return {};
    const bool found = matcher->find(status);
    // Tested before the general failure check, so that a caller can tell a search that was cut off
    // from one that found nothing.
    if (status == U_REGEX_TIME_OUT)
        return {std::nullopt, true};
    if (U_FAILURE(status) || !found)
        return {};
    return {matchOf(*matcher, status), false};
}

// Tries the pattern at the given positions alone, without scanning between them. The starts should
// ascend, because one that lies before the end of an accepted match is skipped.
std::vector<RegexMatch> Regex::matchesBeginningAt(const QString &text, const std::vector<qsizetype> &starts) const
{
    std::vector<RegexMatch> result;
    if (starts.empty() || !checkedRange(text, std::nullopt))
        return result;
    const icu::UnicodeString input = aliasOf(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(d->compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return result;
    // The text outside the region stays visible to the pattern, as in a search of the whole text.
    matcher->useTransparentBounds(true);
    // Without this, "^" would match at every start, since each one begins a new region.
    matcher->useAnchoringBounds(false);
    qsizetype searchedTo = 0;
    for (const qsizetype start : starts) {
        // With starts 0, 2 and 5 and a match covering 0 to 3, start 2 is skipped and 5 is tried.
        // Negative starts fail the same test, as searchedTo begins at 0.
        if (start < searchedTo || start >= text.size())
            continue;
        // ICU calls do nothing once the status holds a failure, so it is cleared for each start.
        status = U_ZERO_ERROR;
        matcher->region(int64_t(start), int64_t(text.size()), status);
        // A failure (the matcher's stack exhausted, say) is no match at this start; later starts are still tried.
        if (U_FAILURE(status) || !matcher->lookingAt(status) || U_FAILURE(status))
            continue;
        RegexMatch match = matchOf(*matcher, status);
        // An empty match ends nothing: the next start is tried as a search would.
        searchedTo = std::max(match.range().end(), start + 1);
        result.push_back(std::move(match));
    }
    return result;
}

qsizetype Regex::numberOfMatches(const QString &text, std::optional<TextRange> range) const
{
    return qsizetype(matches(text, range).size());
}

TextRange Regex::rangeOfFirstMatch(const QString &text, std::optional<TextRange> range) const
{
    const std::optional<RegexMatch> match = firstMatch(text, range);
    return match ? match->range() : TextRange {};
}

QString Regex::stringByReplacingMatches(const QString &text, const QString &templ, std::optional<TextRange> range) const
{
    const std::vector<RegexMatch> found = matches(text, range);
    if (found.empty())
        return text;
    QString result;
    qsizetype copied = 0;
    for (const RegexMatch &match : found) {
        // Matches come in ascending order without overlap, so the text between them can be copied
        // piece by piece. Replacing digit runs in "a1b22" with "#" builds "a", "#", "b", "#". Text
        // outside the searched range is copied as well.
        result += QStringView(text).mid(copied, match.range().location - copied);
        result += replacementStringForResult(match, text, templ);
        copied = match.range().end();
    }
    result += QStringView(text).mid(copied);
    return result;
}

QString Regex::replacementStringForResult(const RegexMatch &match, const QString &text, const QString &templ) const
{
    QString result;
    const qsizetype groups = match.numberOfRanges() - 1;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const QChar c = templ.at(i);
        // A backslash makes the next character literal. One at the very end of the template has
        // nothing to escape and is copied as it is.
        if (c == u'\\' && i + 1 < templ.size()) {
            result += templ.at(++i);
        } else if (c == u'$' && i + 1 < templ.size() && templ.at(i + 1).isDigit() && templ.at(i + 1).unicode() < 128) {
            // The first digit always belongs to the reference; later digits only while they still name a group.
            qsizetype group = templ.at(++i).unicode() - u'0';
            while (i + 1 < templ.size() && templ.at(i + 1).unicode() >= u'0' && templ.at(i + 1).unicode() <= u'9') {
                const qsizetype longer = group * 10 + (templ.at(i + 1).unicode() - u'0');
                // With one group, "$12" stops here because 12 > 1, and yields group 1 followed by
                // a literal "2"; with twelve groups it names group 12. The check also keeps the
                // number from growing without bound.
                if (longer > groups)
                    break;
                group = longer;
                ++i;
            }
            // A reference to a group that does not exist or did not take part adds nothing.
            result += match.captured(text, group);
        } else {
            result += c;
        }
    }
    return result;
}

QString Regex::escapedPattern(const QString &text)
{
    // Includes characters that matter just in some places, such as "-" and "&" within a set, or
    // "#", which starts a comment under AllowCommentsAndWhitespace.
    static const QString special = u"\\*?+[](){}^$|./-#&~"_s;
    QString result;
    result.reserve(text.size() * 2);
    for (const QChar c : text) {
        // White space is escaped too, so the pattern still matches it under AllowCommentsAndWhitespace.
        if (special.contains(c) || c.isSpace())
            result += u'\\';
        result += c;
    }
    return result;
}

// Escapes the two characters that replacementStringForResult interprets: "$5" becomes "\$5", which
// is inserted as "$5" instead of naming a group.
QString Regex::escapedTemplate(const QString &text)
{
    QString result;
    result.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c == u'\\' || c == u'$')
            result += u'\\';
        result += c;
    }
    return result;
}

} // namespace platform
