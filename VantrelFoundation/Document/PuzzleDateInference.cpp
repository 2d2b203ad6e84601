#include "PuzzleDateInference.h"

#include <VantrelFoundation/Model/FileNameDate.h>

#include <Platform/Core/Text/Regex.h>

#include <QFileInfo>

#include <array>
#include <limits>

using namespace Qt::StringLiterals;
using FileNameDate::integer;
using FileNameDate::withCentury;
using platform::Regex;
using platform::RegexMatch;

namespace PuzzleDateInference
{

namespace
{

const std::array<QString, 12> &monthNames()
{
    static const std::array<QString, 12> names = {u"january"_s, u"february"_s, u"march"_s, u"april"_s, u"may"_s, u"june"_s, u"july"_s, u"august"_s,
        u"september"_s, u"october"_s, u"november"_s, u"december"_s};
    return names;
}

const std::array<QString, 12> &monthAbbreviations()
{
    static const std::array<QString, 12> names
        = {u"jan"_s, u"feb"_s, u"mar"_s, u"apr"_s, u"may"_s, u"jun"_s, u"jul"_s, u"aug"_s, u"sep"_s, u"oct"_s, u"nov"_s, u"dec"_s};
    return names;
}

// The patterns are constants: one that does not compile is a pattern without a match.
std::optional<Regex> compiled(const QString &pattern)
{
    return Regex::make(pattern);
}

// Counts the insertions, deletions and substitutions that turn `a` into `b`, keeping two rows
// instead of the whole table. Before round i, previous[j] holds the cost of turning the first i -
// 1 characters of `a` into the first j of `b`. "agust" against "august" gives 1.
qint64 editDistance(const QString &a, const QString &b)
{
    std::vector<qint64> previous(b.size() + 1), current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qint64 substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    // The last swap moved the finished row into `previous`. With an empty `a` no round runs, and
    // the starting row already answers with the length of `b`.
    return previous[b.size()];
}

enum class MonthSource { group, word };

// Says which capture groups of a pattern hold the month, day and year. The numbers have to be
// adjusted whenever a capturing group is added to the pattern; "(?:...)" does not count.
struct PatternRule
{
    QString pattern;
    int month; // group number
    MonthSource monthSource;
    int day;
    int year; // 0: none
    bool addCentury;
    bool eitherOrder; // month is the first of (month, day) groups below 13
    bool anyMatch; // try every match, not only the first
};

const std::vector<std::pair<PatternRule, std::optional<Regex>>> &partialDateRules()
{
    static const std::vector<std::pair<PatternRule, std::optional<Regex>>> rules = [] {
        // The order is the priority: the first row that yields a valid day wins, wherever in the
        // text it matched. Only rows whose year group admits two digits set addCentury.
        const std::vector<PatternRule> table = {
            {u"^\\s*(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})\\b"_s, 2, MonthSource::group, 3, 1, false, false, false},
            {u"^\\s*(\\w+)\\s+(\\d+)[.,]\\s+(\\d{4})\\b"_s, 1, MonthSource::word, 2, 3, false, false, false},
            {u"^\\s*(\\w+)\\s+(\\d+)\\s*[-\u2013\u2014]"_s, 1, MonthSource::word, 2, 0, false, false, false},
            {u"(\\w+)\\s+(\\d+)[.,]\\s+(\\d{4})\\b"_s, 1, MonthSource::word, 2, 3, false, false, true},
            {u"^\\s*(\\d{1,2})\\s+(\\w+)\\s+(\\d{4})\\b"_s, 2, MonthSource::word, 1, 3, false, false, false},
            {u"\\((\\d{1,2})/(\\d{1,2})/(\\d{2,4})\\)"_s, 1, MonthSource::group, 2, 3, true, false, false},
            {u"^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{2,4})\\b"_s, 1, MonthSource::group, 2, 3, true, true, false},
            {u"^\\s*(\\d{1,2})-(\\d{1,2})-(\\d{2,4})\\b"_s, 1, MonthSource::group, 2, 3, true, true, false},
            {u"(?:Cryptic|AVCX)\\s+(\\d{1,2})/(\\d{1,2})/(\\d{2,4})\\b"_s, 1, MonthSource::group, 2, 3, true, false, false},
        };
        std::vector<std::pair<PatternRule, std::optional<Regex>>> built;
        for (const PatternRule &rule : table)
            built.emplace_back(rule, compiled(rule.pattern));
        return built;
    }();
    return rules;
}

// Nothing when a group does not parse, when the month word names no month, or when the day is not
// in the calendar. The caller then tries the next match or rule.
std::optional<PartialDate> dateFromMatch(const PatternRule &rule, const RegexMatch &match, const QString &text)
{
    PartialDate date;
    if (rule.monthSource == MonthSource::word) {
        date.month = monthNumber(match.captured(text, rule.month));
        date.day = integer(match.captured(text, rule.day));
    } else {
        const auto first = integer(match.captured(text, rule.month));
        const auto second = integer(match.captured(text, rule.day));
        // "25/12/2023" starts with 25, which can be no month, so it becomes month 12, day 25.
        // "5/12/2023" stays May 12, and "13/14/2023" is swapped to month 14 and refused by the
        // calendar check below.
        if (rule.eitherOrder && first && second && *first >= 13) {
            date.month = second;
            date.day = first;
        } else {
            date.month = first;
            date.day = second;
        }
    }
    if (!date.month || !date.day)
        return std::nullopt;
    if (rule.year != 0) {
        date.year = integer(match.captured(text, rule.year));
        if (!date.year)
            return std::nullopt;
        if (rule.addCentury)
            date.year = withCentury(*date.year);
    }
    if (!isCalendarDay(*date.month, *date.day, date.year))
        return std::nullopt;
    return date;
}

} // namespace

bool isCalendarDay(qint64 month, qint64 day, std::optional<qint64> year)
{
    return FileNameDate::isCalendarDay(month, day, year);
}

std::optional<PuzzleDate> dateInFileName(const QString &fileName)
{
    const auto day = FileNameDate::dateInFileName(fileName);
    if (!day)
        return std::nullopt;
    return PuzzleDate {day->month, day->day, day->year};
}

// Tries an exact name, then the first three letters, then the nearest full name, so the cheaper
// and stricter tests decide first. "Sept" gives 9 by its start; "Agust" matches no abbreviation
// with "agu" and gives 8 by edit distance.
std::optional<qint64> monthNumber(const QString &name)
{
    const QString lower = name.toLower();
    const auto &names = monthNames();
    for (qsizetype i = 0; i < 12; ++i) {
        if (lower == names[i])
            return i + 1;
    }
    const QString start = lower.left(3);
    for (qsizetype i = 0; i < 12; ++i) {
        if (start == monthAbbreviations()[i])
            return i + 1;
    }
    qint64 best = std::numeric_limits<qint64>::max();
    qint64 bestMonth = 0;
    for (qsizetype i = 0; i < 12; ++i) {
        const qint64 distance = editDistance(lower, names[i]);
        // The strict comparison lets the earlier month win a tie.
        if (distance < best) {
            best = distance;
            bestMonth = i + 1;
        }
    }
    return best < 3 ? std::optional<qint64>(bestMonth) : std::nullopt;
}

std::optional<PartialDate> partialDate(const QString &text)
{
    for (const auto &[rule, expression] : partialDateRules()) {
        if (!expression)
            continue;
        // A pattern not tied to the start of the text can first hit words that are no month, so
        // its later matches get their turn too.
        if (rule.anyMatch) {
            for (const RegexMatch &match : expression->matches(text)) {
                if (auto date = dateFromMatch(rule, match, text))
                    return date;
            }
        } else if (const auto match = expression->firstMatch(text)) {
            if (auto date = dateFromMatch(rule, *match, text))
                return date;
        }
    }
    return std::nullopt;
}

PuzzleDate completed(const PartialDate &partial, const PuzzleDate &hint)
{
    PuzzleDate date {partial.month.value_or(hint.month), partial.day.value_or(hint.day), partial.year.value_or(hint.year)};
    if (partial.month && !partial.year && *partial.month != hint.month) {
        // Days and months come from checked texts or a checked hint, so the difference cannot overflow.
        qint64 difference = 0;
        // The smallest qint64 has no positive counterpart, so it is ruled out before the negation.
        if (!__builtin_sub_overflow(date.day, hint.day, &difference) && difference != std::numeric_limits<qint64>::min()
            && (difference < 0 ? -difference : difference) >= 16) {
            qint64 year = 0;
            const bool overflow = *partial.month > hint.month ? __builtin_sub_overflow(hint.year, 1, &year) : __builtin_add_overflow(hint.year, 1, &year);
            if (!overflow)
                date.year = year;
        }
    }
    return date;
}

QString correctedFileName(const QString &fileName, const PuzzleDate &date)
{
    // The remainder of a negative year is negative in C++; adding 100 brings it back into 0 to 99.
    // 2024 gives 24, 2005 gives 5 (padded to "05" below), and -1 gives 99.
    const qint64 shortYear = ((date.year % 100) + 100) % 100;
    const QString stamp
        = u'(' + QString::number(date.month) + u'-' + QString::number(date.day) + u'-' + QString::number(shortYear).rightJustified(2, u'0') + u')';
    // Any three numbers joined by dashes in parentheses count here, even "(99-99-99)", which is no
    // date. The stamp is escaped so that the replacement is taken literally.
    static const auto expression = compiled(u"\\(\\d+-\\d+-\\d+\\)"_s);
    if (expression && expression->firstMatch(fileName))
        return expression->stringByReplacingMatches(fileName, Regex::escapedTemplate(stamp));
    // A dot at position 0 does not count as the start of an extension. "Sunday.VANTREL" with March
    // 7, 2024 becomes "Sunday (3-7-24).vantrel": the extension is recognised in any case and
    // written in lower case.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot > 0 && fileName.sliced(dot + 1).toLower() == "vantrel"_L1)
        return fileName.first(dot) + u' ' + stamp + ".vantrel"_L1;
    return fileName + u' ' + stamp;
}

} // namespace PuzzleDateInference
