#pragma once

#include <PlatformCore/platformcore_export.h>

#include <QFlags>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform
{

/** A span of UTF-16 code units in a text. An absent span (a group that took no part) has location NotFound. */
struct TextRange
{
    static constexpr qsizetype NotFound = -1;

    qsizetype location = NotFound;
    qsizetype length = 0;

    constexpr qsizetype end() const { return location + length; }
    constexpr bool isFound() const { return location != NotFound; }
    bool operator==(const TextRange &) const = default;
};

/** One match: the range of the whole match (group 0) and of each capture group. */
class PLATFORMCORE_EXPORT RegexMatch
{
public:
    explicit RegexMatch(std::vector<TextRange> ranges = {});

    TextRange range() const { return rangeAt(0); }
    /** The range of a group; NotFound for a group that took no part or does not exist. */
    TextRange rangeAt(qsizetype group) const;
    /** Groups plus one (the whole match). */
    qsizetype numberOfRanges() const { return qsizetype(m_ranges.size()); }
    /** The text of a group within the text that was searched; a null string for a group that took no part. */
    QString captured(const QString &text, qsizetype group = 0) const;

    bool operator==(const RegexMatch &) const = default;

private:
    std::vector<TextRange> m_ranges;
};

class RegexPrivate;

/**
 * A compiled ICU regular expression searched over UTF-16 text, so every range counts UTF-16 code units
 * (a character outside the Basic Multilingual Plane is two units long).
 *
 * Immutable once made; copies share the compiled pattern and may be used from several threads at once.
 * A search range that does not lie within the text finds nothing.
 */
class PLATFORMCORE_EXPORT Regex
{
public:
    enum class Option : unsigned {
        CaseInsensitive = 1u << 0,
        AllowCommentsAndWhitespace = 1u << 1,
        IgnoreMetacharacters = 1u << 2,
        DotMatchesLineSeparators = 1u << 3,
        AnchorsMatchLines = 1u << 4,
        UseUnixLineSeparators = 1u << 5,
        UseUnicodeWordBoundaries = 1u << 6,
    };
    Q_DECLARE_FLAGS(Options, Option)

    /** Compiles a pattern; nullopt with a description in errorMessage when it is not valid. */
    [[nodiscard]] static std::optional<Regex> make(const QString &pattern, Options options = {}, QString *errorMessage = nullptr);

    QString pattern() const;
    Options options() const;
    qsizetype numberOfCaptureGroups() const;

    /** Matches in order, each starting where the previous ended; range defaults to the whole text. */
    std::vector<RegexMatch> matches(const QString &text, std::optional<TextRange> range = std::nullopt) const;
    std::optional<RegexMatch> firstMatch(const QString &text, std::optional<TextRange> range = std::nullopt) const;
    /** The outcome of a search bounded in time. */
    struct BoundedMatch
    {
        std::optional<RegexMatch> match;
        /** The search gave up at the limit; `match` is then absent. */
        bool limitHit = false;
    };
    /**
     * firstMatch() that gives up after `steps` steps of the match engine (ICU's time limit: a step is a fixed
     * number of the engine's iterations, on the order of a millisecond); 0 sets no limit. For patterns whose
     * backtracking over hostile text could run for minutes.
     */
    BoundedMatch firstMatchWithinTimeLimit(const QString &text, qint32 steps, std::optional<TextRange> range = std::nullopt) const;
    /**
     * The matches a search of the whole text finds, for a caller that knows the only places where a match can
     * begin: the pattern is tried at each of `starts` (ascending) that does not lie inside an earlier match, and
     * the text in between is not searched. Word boundaries and look-behind still see the text before each start.
     */
    std::vector<RegexMatch> matchesBeginningAt(const QString &text, const std::vector<qsizetype> &starts) const;
    qsizetype numberOfMatches(const QString &text, std::optional<TextRange> range = std::nullopt) const;
    /** The range of the first match, NotFound when there is none. */
    TextRange rangeOfFirstMatch(const QString &text, std::optional<TextRange> range = std::nullopt) const;

    /**
     * The text with every match within range replaced by the template. In a template "$n" stands for
     * group n (as many digits as still name a group), a backslash makes the next character literal, and a
     * "$" not followed by a digit is literal.
     */
    QString stringByReplacingMatches(const QString &text, const QString &templ, std::optional<TextRange> range = std::nullopt) const;
    /** The template filled in for one match of this expression in text. */
    QString replacementStringForResult(const RegexMatch &match, const QString &text, const QString &templ) const;

    /** A pattern that matches the text literally. */
    static QString escapedPattern(const QString &text);
    /** A template that produces the text literally. */
    static QString escapedTemplate(const QString &text);

private:
    explicit Regex(std::shared_ptr<const RegexPrivate> d);
    std::shared_ptr<const RegexPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Regex::Options)

} // namespace platform
