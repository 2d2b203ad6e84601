/*
 * Provides the kit's general text helpers: emptiness tests, byte-size texts, typographic quotes,
 * trimming, replacing, shortening to words, path joining and four-character codes. Many return a
 * new text, while a few edit the caller's text in place. Two pieces of state are shared: the
 * replaceable format texts, read at each call, and the four quote texts, kept behind one mutex.
 * WordScanner drives the word cutting and the character-run replacement, while case-insensitive
 * work goes through ktRangeOfString. The size functions hand small counts down, from gigabytes to
 * megabytes to kilobytes to bytes.
 */
#include "KTStringUtilities.h"

#include "KTCharacterSet.h"
#include "KTFormat_p.h"
#include "KTStringSearch.h"
#include "KTUnicode_p.h"

#include <Platform/Core/Text/TextConverter.h>

#include <QMutex>
#include <QUuid>

using namespace Qt::StringLiterals;

// Plain globals read at each call, so assigning one changes later results. The KB, MB and GB
// formats take a text made by oneDecimal, hence "%@"; this one takes the integer itself.
QString KTByteStringFormat = u"%lu bytes"_s;
QString KTKilobyteStringFormat = u"%@ KB"_s;
QString KTMegabyteStringFormat = u"%@ MB"_s;
QString KTGibabyteStringFormat = u"%@ GB"_s;
QString KTDoubleString = u"%f"_s;
QString KTOneDecimalPlaceFormat = u"%@.%@"_s;

namespace
{

const KTCharacterSet &whitespaceAndNewlines()
{
    static const KTCharacterSet set = KTCharacterSet::whitespaceAndNewlineCharacterSet();
    return set;
}

// The value with one decimal, cut rather than rounded, after formatting with KTDoubleString.
QString oneDecimal(double value)
{
    // 1536 bytes is 1.5 KB: "1.500000" splits into "1" and "5", and both go into
    // KTOneDecimalPlaceFormat. A value of 1.99 gives "1.9".
    const QString formatted = ktformat::format(KTDoubleString, {value});
    const qsizetype dot = formatted.indexOf(u'.');
    const QString whole = dot < 0 ? formatted : formatted.left(dot);
    const QString fraction = dot < 0 ? QString() : formatted.mid(dot + 1, 1);
    return ktformat::format(KTOneDecimalPlaceFormat, {whole, fraction.isEmpty() ? u"0"_s : fraction});
}

struct QuoteStrings
{
    QMutex mutex;
    QString leftSingle = QString(QChar(0x2018));
    QString rightSingle = QString(QChar(0x2019));
    QString leftDouble = QString(QChar(0x201C));
    QString rightDouble = QString(QChar(0x201D));
};

// Built once even when first uses race (function-local static), guarded for later assignment.
QuoteStrings &quoteStrings()
{
    static QuoteStrings strings;
    return strings;
}

// A pointer to member lets one locked read serve all four quotes. The copy is made before the lock
// is released, so callers never hold a reference into the shared state.
QString readQuote(QString QuoteStrings::*member)
{
    QuoteStrings &q = quoteStrings();
    QMutexLocker lock(&q.mutex);
    return q.*member;
}

void writeQuote(QString QuoteStrings::*member, const QString &text)
{
    QuoteStrings &q = quoteStrings();
    QMutexLocker lock(&q.mutex);
    q.*member = text;
}

// Only U+0020 ends a word, although skipping passes all whitespace: two letters with a tab between
// them are one word.
bool isSpace(QChar c)
{
    return c == u' ';
}

// A reader over a text that, like the platform's scanner, skips whitespace and newlines before each read.
class WordScanner
{
public:
    explicit WordScanner(const QString &text)
        : m_text(text)
    {
    }

    // The end of the last read, before any whitespace that follows, so cutting here leaves no
    // trailing space.
    qsizetype location() const { return m_location; }

    bool isAtEnd() const { return skipped(m_location) >= m_text.size(); }

    /** Reads up to the next space (or the end); false when nothing was read. */
    bool scanUpToSpace()
    {
        const qsizetype start = skipped(m_location);
        qsizetype i = start;
        while (i < m_text.size() && !isSpace(m_text.at(i)))
            ++i;
        if (i == start)
            return false;
        m_location = i;
        return true;
    }

    /** Reads a run of characters in (or not in) the set; the text read, or nothing. */
    QStringView scanRun(const KTCharacterSet &set, bool members)
    {
        const qsizetype start = skipped(m_location);
        qsizetype i = start;
        while (i < m_text.size()) {
            const char32_t c = codePointAt(i);
            if (set.contains(c) != members)
                break;
            i += c > 0xFFFF ? 2 : 1;
        }
        // A failed read leaves the position where it was, before the skipped whitespace, so a read
        // of the other kind can follow.
        if (i == start)
            return {};
        m_location = i;
        return QStringView(m_text).mid(start, i - start);
    }

private:
    char32_t codePointAt(qsizetype i) const
    {
        const QChar c = m_text.at(i);
        if (c.isHighSurrogate() && i + 1 < m_text.size() && m_text.at(i + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_text.at(i + 1));
        return c.unicode();
    }

    qsizetype skipped(qsizetype from) const
    {
        while (from < m_text.size()) {
            const char32_t c = codePointAt(from);
            if (!whitespaceAndNewlines().contains(c))
                break;
            from += c > 0xFFFF ? 2 : 1;
        }
        return from;
    }

    // Held by reference: the text must outlive the scanner and stay unchanged while it reads.
    const QString &m_text;
    qsizetype m_location = 0;
};

} // namespace

bool KTIsEmpty(const QVariant &object)
{
    if (!object.isValid() || object.isNull())
        return true;
    switch (object.typeId()) {
    case QMetaType::QString:
        return object.toString().isEmpty();
    case QMetaType::QByteArray:
        return object.toByteArray().isEmpty();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return object.toList().isEmpty();
    case QMetaType::QVariantMap:
        return object.toMap().isEmpty();
    case QMetaType::QVariantHash:
        return object.toHash().isEmpty();
    // Other types count as content once they are not null, so 0 and false are not empty.
    default:
        return false;
    }
}

bool KTStringIsEmpty(const QString &text)
{
    return text.isEmpty();
}

bool KTStringIsEmptyOrIsAllWhitespace(const QString &text)
{
    return text.isEmpty() || ktStringByTrimmingWhitespaceAndNewlines(text).isEmpty();
}

QString KTStringReplaceAll(const QString &text, const QString &target, const std::optional<QString> &replacement)
{
    // A missing replacement becomes an empty one here and deletes the target, whereas
    // ktStringByReplacingOccurrencesOfString itself would return the text unchanged.
    return ktStringByReplacingOccurrencesOfString(text, target, replacement.value_or(QString()));
}

QString KTBytesString(quint64 count)
{
    return ktformat::format(KTByteStringFormat, {count});
}

QString KTKilobyteString(quint64 count)
{
    // With the default formats, 1023 stays "1023 bytes" and 1024 becomes "1.0 KB".
    if (count < 1024)
        return KTBytesString(count);
    return ktformat::format(KTKilobyteStringFormat, {oneDecimal(double(count) / 1024.0)});
}

QString KTMegabyteString(quint64 count)
{
    // One byte less than the limit, 1048575, gives "1023.9 KB", since the decimal is cut and not
    // rounded up to 1024.0.
    if (count < (quint64(1) << 20))
        return KTKilobyteString(count);
    return ktformat::format(KTMegabyteStringFormat, {oneDecimal(double(count) / double(quint64(1) << 20))});
}

QString KTGigabyteString(quint64 count)
{
    if (count < (quint64(1) << 30))
        return KTMegabyteString(count);
    return ktformat::format(KTGibabyteStringFormat, {oneDecimal(double(count) / double(quint64(1) << 30))});
}

QString ktLeftSingleQuoteString()
{
    return readQuote(&QuoteStrings::leftSingle);
}

QString ktRightSingleQuoteString()
{
    return readQuote(&QuoteStrings::rightSingle);
}

QString ktLeftDoubleQuoteString()
{
    return readQuote(&QuoteStrings::leftDouble);
}

QString ktRightDoubleQuoteString()
{
    return readQuote(&QuoteStrings::rightDouble);
}

void ktSetLeftSingleQuoteString(const QString &text)
{
    writeQuote(&QuoteStrings::leftSingle, text);
}

void ktSetRightSingleQuoteString(const QString &text)
{
    writeQuote(&QuoteStrings::rightSingle, text);
}

void ktSetLeftDoubleQuoteString(const QString &text)
{
    writeQuote(&QuoteStrings::leftDouble, text);
}

void ktSetRightDoubleQuoteString(const QString &text)
{
    writeQuote(&QuoteStrings::rightDouble, text);
}

std::optional<QString> ktStringWithUnicodeCodePoint(quint32 codePoint)
{
    // Values above U+10FFFF and the surrogate range U+D800 to U+DFFF are not Unicode scalar
    // values, so they give nothing. U+1F600 passes and yields two UTF-16 units.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return std::nullopt;
    const char32_t c = codePoint;
    return QString::fromUcs4(&c, 1);
}

QString ktStringFromUnicodeCodePoint(quint32 codePoint)
{
    return ktStringWithUnicodeCodePoint(codePoint).value_or(QString());
}

QString ktStringWithUnicodeCharacter(char16_t unit)
{
    return QString(QChar(unit));
}

QString ktUniqueIdentifierString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool ktStringIsEmpty(const QString &text)
{
    return text.isEmpty();
}

bool ktStringIsEmptyOrAllWhitespace(const QString &text)
{
    return ktStringIsEmpty(text) || ktStringIsEmpty(ktStringByTrimmingWhitespaceAndNewlines(text));
}

QString ktStringByReplacingOccurrencesOfString(const QString &text, const QString &target, const std::optional<QString> &replacement)
{
    // An empty target would otherwise insert the replacement between every pair of units.
    if (!replacement || target.isEmpty())
        return text;
    QString result = text;
    result.replace(target, *replacement);
    return result;
}

QString ktStringByDeletingOccurrencesOfString(const QString &text, const QString &target)
{
    // QString() makes an optional that holds an empty text, not an empty optional, so the matches
    // are deleted instead of being left.
    return ktStringByReplacingOccurrencesOfString(text, target, QString());
}

QString ktStringByDeletingCharactersInSet(const QString &text, const KTCharacterSet &set)
{
    QString result = text;
    ktReplaceCharacterRunsFromSet(result, set, QString());
    return result;
}

QString ktStringByDeletingWhitespaceAndNewlines(const QString &text)
{
    // The scanner's own skipping does the work: for "a b" it reads "a", passes the space while
    // looking for members, then reads "b".
    return ktStringByDeletingCharactersInSet(text, whitespaceAndNewlines());
}

QString ktStringByTrimmingWhitespaceAndNewlines(const QString &text)
{
    const KTCharacterSet &set = whitespaceAndNewlines();
    const auto codePointAt = [&](qsizetype i) -> char32_t {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(c, text.at(i + 1));
        return c.unicode();
    };
    qsizetype begin = 0;
    while (begin < text.size() && set.contains(codePointAt(begin)))
        begin += codePointAt(begin) > 0xFFFF ? 2 : 1;
    qsizetype end = text.size();
    while (end > begin) {
        qsizetype start = end - 1;
        // Steps back over a whole surrogate pair, so the set is asked about the code point and not
        // its second half.
        if (text.at(start).isLowSurrogate() && start > begin && text.at(start - 1).isHighSurrogate())
            --start;
        if (!set.contains(codePointAt(start)))
            break;
        end = start;
    }
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QString ktStringByDeletingPrefix(const QString &text, const QString &prefix)
{
    const KTStringRange found = ktRangeOfString(text, prefix, KTStringSearchOption::CaseInsensitive | KTStringSearchOption::Anchored);
    if (found.location != 0)
        return text;
    // The length matched in the text is used, not the prefix's own, because folding can make them
    // differ: "ss" matches the single unit "ß".
    return text.mid(found.length);
}

QString ktStringByDeletingSuffix(const QString &text, const QString &suffix)
{
    if (suffix.isEmpty())
        return text;
    // The last case-insensitive match that ends at the end of the text.
    KTStringRange last;
    for (qsizetype from = 0; from < text.size();) {
        const KTStringRange found = ktRangeOfString(text, suffix, KTStringSearchOption::CaseInsensitive, {from, text.size() - from});
        if (!found.isFound())
            break;
        if (found.location + found.length == text.size()) {
            last = found;
            break;
        }
        // Advancing by one unit also tries overlapping matches: for "aaa" and "aa" the hit at 0
        // ends too early, and the hit at 1 leaves "a".
        from = found.location + 1;
    }
    if (!last.isFound())
        return text;
    return text.left(last.location);
}

QString ktRemovingPrefix(const QString &text, const QString &prefix)
{
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

QString ktRemovingSuffix(const QString &text, const QString &suffix)
{
    return text.endsWith(suffix) ? text.left(text.size() - suffix.size()) : text;
}

QStringList ktWhitespaceTrimmedComponentsSeparatedByString(const QString &text, const QString &separator)
{
    QStringList result;
    // Splitting on an empty separator would cut between characters, so the text then stays one
    // piece. For " a, ,b" and "," the result is "a" and "b".
    const QStringList pieces = separator.isEmpty() ? QStringList {text} : text.split(separator);
    for (const QString &piece : pieces) {
        QString trimmed = ktStringByTrimmingWhitespaceAndNewlines(piece);
        if (!trimmed.isEmpty())
            result.append(std::move(trimmed));
    }
    return result;
}

QString ktStringByReplacingLineEndingsWithCRLFCharacters(const QString &text)
{
    QString result = text;
    // Carriage returns are brought to line feeds first; otherwise the last step would turn an
    // existing CR LF into CR CR LF.
    result.replace(u"\r\n"_s, u"\n"_s);
    result.replace(u'\r', u'\n');
    result.replace(u"\n"_s, u"\r\n"_s);
    return result;
}

QString ktStringByReplacingLineEndingsWithLineFeedCharacters(const QString &text)
{
    QString result = text;
    // Pairs must go before lone carriage returns, or each CR LF would become two line feeds.
    result.replace(u"\r\n"_s, u"\n"_s);
    result.replace(u'\r', u'\n');
    result.replace(QChar(0x85), u'\n');
    return result;
}

QStringList ktComponentsSeparatedByLineEndings(const QString &text)
{
    // Empty lines are kept, and a text that finishes with a line ending gives a last empty
    // component.
    return ktStringByReplacingLineEndingsWithLineFeedCharacters(text).split(u'\n');
}

QString ktStringEnclosedByTypographicQuotes(const QString &text)
{
    return QChar(0x201C) + text + QChar(0x201D);
}

QString ktStringByAppendingEllipsis(const QString &text)
{
    return text + QChar(0x2026);
}

QString ktStringWithNormalizedFilenameMetachars(const QString &text)
{
    QString result = text;
    result.replace(u'/', u'_');
    result.replace(u'.', u'_');
    result.replace(u':', u'_');
    return result;
}

QString ktSubstringToWordIndex(const QString &text, qsizetype wordIndex)
{
    WordScanner scanner(text);
    // For "one two three" and 2, the second read stops after "two" and the result is "one two". A
    // text with no more words than asked for comes back whole.
    for (qsizetype i = 0; i < wordIndex && !scanner.isAtEnd(); ++i)
        scanner.scanUpToSpace();
    if (!scanner.isAtEnd())
        return text.left(scanner.location());
    return text;
}

QString ktEllipsizeToWholeWordsNotExceedingLength(const QString &text, qsizetype length)
{
    Q_ASSERT(length >= 1);
    length = std::max<qsizetype>(length, 1);
    WordScanner scanner(text);
    qsizetype cut = 0;
    while (!scanner.isAtEnd()) {
        scanner.scanUpToSpace();
        // Reaching the length is already too long, as one unit is needed for the ellipsis. "one
        // two three four" with 8 gives "one two…"; when the first word is too long, the cut falls
        // at length - 1.
        if (scanner.location() >= length) {
            if (cut == 0)
                cut = length - 1;
            break;
        }
        cut = scanner.location();
        if (scanner.isAtEnd())
            break;
    }
    if (scanner.isAtEnd())
        return text;
    // A cut inside the first word must not split a surrogate pair or a base from its marks.
    return ktStringByAppendingEllipsis(text.left(ktunicode::composedSequenceStartAtOrBefore(text, cut)));
}

QString ktStringByEllipsizing(const QString &text, qsizetype characterLimit)
{
    const qsizetype limit = std::clamp<qsizetype>(characterLimit, 0, text.size());
    // The ellipsis comes on top of the limit and is added even when nothing was cut: "abc" with 10
    // gives "abc…". The cut moves back to the start of a composed sequence so that no character is
    // split.
    return ktStringByAppendingEllipsis(text.left(ktunicode::composedSequenceStartAtOrBefore(text, limit)));
}

bool ktHasPrefixWithCharacterIn(const QString &text, const KTCharacterSet &set)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return set.contains(QChar::surrogateToUcs4(first, text.at(1)));
    return set.contains(first.unicode());
}

bool ktHasSuffixWithCharacterIn(const QString &text, const KTCharacterSet &set)
{
    if (text.isEmpty())
        return false;
    const qsizetype n = text.size();
    const QChar last = text.at(n - 1);
    if (last.isLowSurrogate() && n > 1 && text.at(n - 2).isHighSurrogate())
        return set.contains(QChar::surrogateToUcs4(text.at(n - 2), last));
    return set.contains(last.unicode());
}

bool ktIsEmptyExceptForWhitespace(const QString &text)
{
    return ktStringByTrimmingWhitespaceAndNewlines(text).isEmpty();
}

bool ktHasNonWhitespaceContent(const QString &text)
{
    return !ktIsEmptyExceptForWhitespace(text);
}

void ktReplaceOccurrencesOfString(QString &text, const QString &target, const QString &replacement)
{
    if (!target.isEmpty())
        text.replace(target, replacement);
}

void ktReplaceCaseInsensitiveOccurrencesOfString(QString &text, const QString &target, const std::optional<QString> &replacement)
{
    const QString with = replacement.value_or(QString());
    QString result;
    qsizetype from = 0;
    // Matches are taken from the unchanged text, so replacements are never searched again: "aXbx"
    // with "x" and "-" gives "a-b-".
    while (from <= text.size()) {
        const KTStringRange found = ktRangeOfString(text, target, KTStringSearchOption::CaseInsensitive, {from, text.size() - from});
        if (!found.isFound() || found.length == 0)
            break;
        result += QStringView(text).mid(from, found.location - from);
        result += with;
        from = found.location + found.length;
    }
    // Accepted matches have a length above 0, so the position is still 0 only if there was none.
    if (from == 0)
        return;
    result += QStringView(text).mid(from);
    text = result;
}

void ktAppendStringIfNotNil(QString &text, const std::optional<QString> &addition)
{
    if (addition && !addition->isEmpty())
        text += *addition;
}

void ktReplaceCharacterRunsFromSet(QString &text, const KTCharacterSet &set, const QString &replacement)
{
    WordScanner scanner(text);
    QString output;
    output.reserve(text.size());
    // Each pass reads at least one run, since the next character is either outside the set or in
    // it, so the loop ends. Whitespace before a read is dropped: with a set of "," and the
    // replacement ";", "a, b" becomes "a;b".
    while (!scanner.isAtEnd()) {
        output += scanner.scanRun(set, false);
        if (!scanner.scanRun(set, true).isEmpty())
            output += replacement;
    }
    // Assigned only after the loop, because the scanner refers to this same text.
    text = output;
}

QString ktByAppendingPathComponent(const QString &path, const QString &component)
{
    // An empty side adds no slash. "a/" and "/b" join as "a///b", which the loop reduces to "a/b".
    QString joined = path.isEmpty() ? component : component.isEmpty() ? path : path + u'/' + component;
    // Collapse repeated slashes and drop a trailing one (but keep a lone root "/").
    QString result;
    result.reserve(joined.size());
    for (const QChar c : std::as_const(joined)) {
        if (c == u'/' && result.endsWith(u'/'))
            continue;
        result += c;
    }
    if (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

QUrl ktByAppendingPathComponent(const QUrl &url, const QString &component)
{
    QUrl result = url;
    // By default path() gives and setPath() takes decoded text, so a percent sign in the component
    // is literal. Query and fragment stay as they are in the copied URL.
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    result.setPath(path + component);
    return result;
}

QString ktLastPathComponent(const QString &path)
{
    if (path.isEmpty())
        return path;
    QString trimmed = path;
    // Keeping one character makes "/" and "///" both end as "/", while "/a/b/" goes on to give
    // "b".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed == u"/"_s)
        return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

quint32 ktFourCharCode(const QString &text)
{
    const std::optional<QByteArray> bytes = platform::TextConverter::encode(text, platform::TextEncoding::MacOSRoman);
    // Text that cannot be encoded as Mac OS Roman gives 0, as does a length other than four bytes.
    if (!bytes)
        return 0;
    // The C-string length: up to the first zero byte.
    const qsizetype length = bytes->indexOf('\0') < 0 ? bytes->size() : bytes->indexOf('\0');
    if (length != 4)
        return 0;
    // The first byte ends up highest: "ABCD" gives 0x41424344. Without the unsigned cast, bytes
    // above 0x7F could be sign-extended and overwrite the higher ones.
    quint32 code = 0;
    for (qsizetype i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<quint8>(bytes->at(i));
    return code;
}

QString ktFourCharCodeDisplayString(quint32 code)
{
    // Each byte, highest first, becomes the unit of the same value: 0x41424344 gives "ABCD".
    QString result;
    for (int shift = 24; shift >= 0; shift -= 8)
        result += QChar(char16_t((code >> shift) & 0xFF));
    return result;
}
