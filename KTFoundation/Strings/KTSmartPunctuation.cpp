/*
 * Replaces straight quotes, double hyphens, three dots and the x between numbers by running an
 * ordered list of regular expressions over the text. The readable pattern table is stripped of its
 * comments and compiled into a shared list on first use. Each rule then works on the result of the
 * one before it, so the order decides the outcome: specific quote rules come first, and a
 * catch-all opening quote takes what they leave.
 */
#include "KTSmartPunctuation.h"

#include <KTFoundation/Logging.h>

#include <Platform/Core/Text/Regex.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace
{

struct Rule
{
    platform::Regex regex;
    QString templ;
};

// The rules in the order they apply. Patterns are written for readability with whitespace and
// "#" comments, both removed before compiling under the comments-and-whitespace option; a literal
// space is therefore written "\ ".
struct StoredRule
{
    QString pattern;
    QString templ;
};

std::vector<StoredRule> storedRules()
{
    const QChar lsquo(0x2018), rsquo(0x2019), ldquo(0x201C), rdquo(0x201D);
    // One character after which a quote closes: anything but whitespace, an opening bracket or a
    // hyphen.
    const QString notOpening = u"[^\\s\\t\\r\\n\\[\\{\\(\\-]"_s;
    // For "it's" in double quotes, the apostrophe closes after the t and the last quote after the
    // s; the first quote matches no contextual rule and falls to the catch-all, which opens it.
    // The decade rule must precede the whitespace rule, which would otherwise open the quote in "
    // '90s".
    return {
        {u"\"'(?=\\w)"_s, QString(ldquo) + lsquo},
        {u"'\"(?=\\w)"_s, QString(lsquo) + ldquo},
        {u"'(?=\\d{2}s)"_s, QString(rsquo)},
        {u"(\n"
         "\t[\\s]|\t\t# a whitespace char, or\n"
         "\t--|\t\t\t# dashes, or\n"
         "\t\u2014|\t\t\t# em-dash\n"
         "\t\u2013\t\t\t# en-dash\n"
         ")\n"
         "'\t\t\t\t# the quote\n"
         "(?=\\w)\t\t\t# followed by a word character"_s,
            u"$1"_s + lsquo},
        {u"(\t\t\t\t# Capture any non-space char preceding the quote char OR\n\t"_s + notOpening
                + u")'\n"
                  "|\n"
                  "'(?=\\s)\t\t\t# the quote character followed by whitespace"_s,
            u"$1"_s + rsquo},
        {u"'"_s, QString(lsquo)},
        {u"(\n"
         "\t[\\s]|\t\t# a whitespace char, or\n"
         "\t--|\t\t\t# dashes, or\n"
         "\t\u2014|\t\t\t# em-dash\n"
         "\t\u2013\t\t\t# en-dash\n"
         ")\n"
         "\"\t\t\t\t# the quote\n"
         "(?=\\w)\t\t\t# followed by a word character"_s,
            u"$1"_s + ldquo},
        {u"(\t\t\t\t# Capture any non-space char preceding the quote char OR\n\t"_s + notOpening
                + u")\"\n"
                  "|\n"
                  "\"(?=\\s)\t\t\t# the quote character followed by whitespace"_s,
            u"$1"_s + rdquo},
        {u"\""_s, QString(ldquo)},
        {u"(\\d+[\\ ]?)\t\t# Number with optional space\n"
         "x\t\t\t\t# the x\n"
         "([\\ ]?\\d+)\t\t# Optional space and number"_s,
            u"$1\u00D7$2"_s},
        {u"[.]{3}"_s, u"\u2026"_s},
        {u"--"_s, u"\u2014"_s},
    };
}

std::vector<Rule> compileRules()
{
    std::vector<Rule> rules;
    const std::optional<platform::Regex> comments = platform::Regex::make(u"\\s*#[^\\n]*"_s);
    for (const StoredRule &stored : storedRules()) {
        // Stripping also takes the whitespace before each "#". Should the stripping expression
        // fail to compile, the raw pattern is used and the option below ignores its comments.
        const QString pattern = comments ? comments->stringByReplacingMatches(stored.pattern, QString()) : stored.pattern;
        QString error;
        std::optional<platform::Regex> regex = platform::Regex::make(pattern, platform::Regex::Option::AllowCommentsAndWhitespace, &error);
        if (!regex) {
            // Left out rather than failing every call; the table is fixed, so tests catch this.
            qCWarning(lcKTFoundation) << "smart punctuation rule does not compile:" << pattern << error;
            continue;
        }
        rules.push_back({std::move(*regex), stored.templ});
    }
    return rules;
}

const std::vector<Rule> &rules()
{
    // Built once even when first uses race.
    static const std::vector<Rule> compiled = compileRules();
    return compiled;
}

} // namespace

QString ktStringBySmarteningPunctuation(const QString &text)
{
    QString result = text;
    for (const Rule &rule : rules())
        result = rule.regex.stringByReplacingMatches(result, rule.templ);
    return result;
}
