/*
 * Turns plain text into markup text and back, by single scans or by ordered replacements that keep
 * no state between calls. Encoding splits the text into composed sequences and asks the entity
 * table for a name before it falls back on hexadecimal references; decoding asks the same table
 * first and then reads the number. Tag stripping is a scan with a depth count and a comment flag,
 * and the file-name form builds on it.
 */
#include "KTMarkupUtilities.h"

#include <KTFoundation/Encodings/KTDataUtilities.h>

#include "KTEntityTable_p.h"

#include <KTFoundation/Strings/KTStringUtilities.h>
#include <KTFoundation/Strings/KTUnicode_p.h>

#include <QStringDecoder>

#include <limits>

using namespace Qt::StringLiterals;

QString KTLeftDoubleQuoteString = QString(QChar(0x201C));
QString KTRightDoubleQuoteString = QString(QChar(0x201D));
QString KTLeftSingleQuoteString = QString(QChar(0x2018));
QString KTRightSingleQuoteString = QString(QChar(0x2019));

namespace
{

// Leading digits of the given base, saturating at 0xFFFFFFFF so a long number never wraps round to a real character.
std::optional<quint32> leadingNumber(QStringView text, int base)
{
    quint64 value = 0;
    qsizetype digits = 0;
    for (const QChar c : text) {
        const int d = base == 16 ? ktHexDigitValue(c) : ((c >= u'0' && c <= u'9') ? c.unicode() - u'0' : -1);
        if (d < 0)
            break;
        // Capping at each digit, not at the end, keeps the 64-bit product from overflowing: value
        // is at most 0xFFFFFFFF before it is multiplied by 10 or 16.
        value = std::min<quint64>(value * quint64(base) + quint64(d), std::numeric_limits<quint32>::max());
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return quint32(value);
}

// "#x41" and "#65" both give "A". Digits are read up to the first other character, so "#65z" gives
// "A" too. "#", "#x" and "#X41" have no number to read and give nothing, as does a name without
// "#".
std::optional<QString> numericReplacement(QStringView name)
{
    std::optional<quint32> value;
    if (name.startsWith(u"#x"))
        value = leadingNumber(name.mid(2), 16);
    else if (name.startsWith(u'#'))
        value = leadingNumber(name.mid(1), 10).value_or(0);
    if (!value || *value == 0)
        return std::nullopt;
    return ktStringWithUnicodeCodePoint(*value);
}

void appendHexReferences(QString &out, QStringView sequence)
{
    // toUcs4 joins surrogate pairs, so U+1F600 becomes one reference, "&#x1F600;". ASCII inside a
    // sequence stays plain: "e" with the combining mark U+0301 gives "e&#x301;".
    for (const char32_t c : sequence.toUcs4()) {
        if (c < 0x80)
            out += QChar(char16_t(c));
        else
            out += u"&#x"_s + QString::number(c, 16).toUpper() + u';';
    }
}

// Each pair works on the result of the pairs before it, so callers must order them so that no
// later pair matches text an earlier one wrote unless that is wanted.
QString replaceInOrder(const QString &text, std::initializer_list<std::pair<QStringView, QStringView>> replacements)
{
    QString result = text;
    for (const auto &[from, to] : replacements)
        result.replace(from.toString(), to.toString());
    return result;
}

} // namespace

const QHash<QString, QString> &KTStringCreateEntitiesDictionaryWithCharactersFromDefaultBundle()
{
    return KTEntityTable::shared().textByName();
}

std::optional<QString> ktEntityForNonAsciiCharacterString(const QString &character)
{
    return KTEntityTable::shared().entityForText(character);
}

bool ktRepresentsSingleAsciiCharacter(const QString &text)
{
    return text.size() == 1 && text.at(0).unicode() < 128;
}

std::optional<quint32> ktIntValueFromHexDigit(const QString &text)
{
    QStringView view(text);
    while (!view.isEmpty() && view.front().isSpace())
        view = view.mid(1);
    // The prefix is dropped only when a hexadecimal digit follows. "0x1F" gives 31, while "0x" and
    // "0xg" keep their prefix and give 0 from its leading zero.
    if (view.size() > 2 && view.at(0) == u'0' && (view.at(1) == u'x' || view.at(1) == u'X') && ktHexDigitValue(view.at(2)) >= 0)
        view = view.mid(2);
    return leadingNumber(view, 16);
}

QString ktConvertNonAsciiCharactersToEntities(const QString &text)
{
    const KTEntityTable &table = KTEntityTable::shared();
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text;
    const QList<qsizetype> boundaries = ktunicode::composedSequenceBoundaries(text);
    QString out;
    out.reserve(text.size() + text.size() / 2);
    // Two neighbouring boundaries enclose one sequence, so the list has to hold both 0 and the
    // text's length for the whole text to be copied.
    for (qsizetype b = 0; b + 1 < boundaries.size(); ++b) {
        const QStringView sequence = QStringView(text).mid(boundaries.at(b), boundaries.at(b + 1) - boundaries.at(b));
        // Comes before the table lookup, so that "&" and "<" are copied as they are and references
        // already in the text stay intact.
        if (sequence.size() == 1 && sequence.front().unicode() < 0x80) {
            out += sequence;
            continue;
        }
        if (const std::optional<QString> entity = table.entityForText(sequence.toString()))
            out += *entity;
        else
            appendHexReferences(out, sequence);
    }
    return out;
}

QString ktStringWithDecodedEntitiesConvertingCarets(const QString &text, KTCaretConversion carets)
{
    const KTEntityTable &table = KTEntityTable::shared();
    if (text.isEmpty())
        return QString(u""_s);
    if (!text.contains(u'&'))
        return text;
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != u'&' || i == n - 1) {
            out += c;
            ++i;
            continue;
        }
        qsizetype semicolon = -1;
        for (qsizetype j = i + 1; j < n; ++j) {
            const QChar d = text.at(j);
            if (d == u';') {
                semicolon = j;
                break;
            }
            // Stopping at another "&" lets that one start its own reference: in "&x&#65;" the
            // first "&" and the "x" are copied, then "&#65;" becomes "A".
            if (d == u' ' || d == u'\t' || d == u'\n' || d == u'\r' || d == u'&')
                break;
        }
        if (semicolon < 0) {
            out += c;
            ++i;
            continue;
        }
        const QStringView name = QStringView(text).mid(i + 1, semicolon - i - 1);
        const QStringView entityText = QStringView(text).mid(i, semicolon - i + 1);
        // Only these two names are held back; a numeric form such as "&#60;" goes on to the lookup
        // below.
        if (carets == KTCaretConversion::Keep && (name == u"lt" || name == u"gt")) {
            out += entityText;
        } else {
            // The table comes first, so an entry whose name starts with "#" takes precedence over
            // the computed character.
            std::optional<QString> replacement = table.textForName(name.toString());
            if (!replacement)
                replacement = numericReplacement(name);
            if (replacement)
                out += *replacement;
            else
                out += entityText;
        }
        // Skips the whole reference and never rescans the replacement, so "&amp;lt;" becomes
        // "&lt;" and not "<".
        i = semicolon + 1;
    }
    return out;
}

QString ktStringWithAmpersandEntitiesDecoded(const QString &text)
{
    return replaceInOrder(text, {{u"&amp;", u"&"}, {u"&#38;", u"&"}});
}

std::optional<QString> ktStringWithURLEncodedPercentEscapesDecoded(const QString &text)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    // Stateless makes a sequence cut off at the end an error, so "%C3" gives nothing and "%C3%A9"
    // gives U+00E9. ConvertInitialBom keeps a leading byte order mark as a character.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // decode does its work when its result is converted to QString, so hasError means something
    // only after this line.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString ktStringByStrippingHTMLTagsWithPreservedWhitespace(const QString &text, KTWhitespaceHandling whitespace)
{
    if (!text.contains(u'<'))
        return text;
    const bool preserve = whitespace == KTWhitespaceHandling::Preserve;
    const qsizetype n = text.size();
    // Counts open "<" characters, so nested ones must all be closed before text is written again:
    // "<a <b>>x" gives "x".
    qsizetype depth = 0;
    bool inComment = false;
    bool lastWasSpace = false;
    QString out;
    out.reserve(n);
    const auto writeText = [&](QChar c) {
        // Only the space character collapses. A tab or line break is written as it is and resets
        // lastWasSpace, so a space after it is kept.
        if (!preserve && c == u' ') {
            if (!lastWasSpace)
                out += c;
            lastWasSpace = true;
        } else {
            out += c;
            lastWasSpace = false;
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'<' && !inComment) {
            if (i < n - 3 && QStringView(text).mid(i, 4) == u"<!--") {
                inComment = true;
            } else {
                ++depth;
                inComment = false;
            }
        } else if (c == u'>' && (inComment || depth > 0)) {
            if (inComment) {
                // Looks back at the last three characters, which may include the dashes of the
                // opening, so "<!-->" is a complete comment.
                if (i > 1 && QStringView(text).mid(i - 2, 3) == u"-->")
                    inComment = false;
            } else {
                --depth;
            }
        } else if (depth == 0 && !inComment) {
            // Includes a ">" that closes nothing: depth never goes negative, and the character is text.
            writeText(c);
        }
    }
    if (!preserve)
        return ktStringByTrimmingWhitespaceAndNewlines(out);
    return out;
}

QString ktStringByStrippingHTMLTags(const QString &text)
{
    return ktStringByStrippingHTMLTagsWithPreservedWhitespace(text, KTWhitespaceHandling::Collapse);
}

QString ktStringByStrippingHTMLTagsPreservingWhitespace(const QString &text)
{
    return ktStringByStrippingHTMLTagsWithPreservedWhitespace(text, KTWhitespaceHandling::Preserve);
}

QString ktStringByReplacingFilenamePunctuationWithUnderscores(const QString &text)
{
    // Stripping hands a text without "<" back untrimmed, so the trim here is needed for " title ",
    // whose outer spaces would otherwise become underscores.
    QString result = ktStringByTrimmingWhitespaceAndNewlines(ktStringByStrippingHTMLTags(text));
    const QString targets[] = {u" "_s, u"/"_s, u":"_s, u";"_s, u"\\"_s, u"\""_s, KTLeftDoubleQuoteString, KTRightDoubleQuoteString, u"*"_s, u"<"_s, u">"_s,
        u"'"_s, KTLeftSingleQuoteString, KTRightSingleQuoteString, u"&"_s, u"%"_s};
    // Targets are replaced one by one and runs are not merged, so "a: b" gives "a__b".
    for (const QString &target : targets)
        ktReplaceOccurrencesOfString(result, target, u"_"_s);
    return result;
}

QString ktStringByEscapingXMLEntities(const QString &text)
{
    // "&" has to go first: later it would also escape the ampersands the other pairs write, and
    // "<" would end as "&amp;lt;".
    return replaceInOrder(text, {{u"&", u"&amp;"}, {u">", u"&gt;"}, {u"<", u"&lt;"}, {u"'", u"&apos;"}, {u"\"", u"&quot;"}});
}

QString ktStringByUnescapingXMLEntities(const QString &text)
{
    return replaceInOrder(text, {{u"&gt;", u">"}, {u"&lt;", u"<"}, {u"&apos;", u"'"}, {u"&quot;", u"\""}, {u"&amp;", u"&"}});
}

QString ktStringByEscapingHTMLAttributeEntities(const QString &text)
{
    // Replacing after the XML escaping keeps the "&" of "&#39;" from being escaped. An "&apos;"
    // already in the text has become "&amp;apos;" by then and does not match.
    return replaceInOrder(ktStringByEscapingXMLEntities(text), {{u"&apos;", u"&#39;"}});
}
