/*
 * Percent-encodes text and bytes and decodes text again. Text encoders share percentEncoded(),
 * which walks whole code points, and byte encoders share encodedBytes(); a small predicate passed
 * to either decides what stays as it is. The helpers report failure as an empty optional, and the
 * public functions turn that into their fallback text. The key-value parser builds on the WWW-form
 * decoder. Where "+" stands for a space, the order of replacement and percent-coding matters in
 * both directions.
 */
#include "KTWebEncodings.h"

#include <KTFoundation/Encodings/KTDataUtilities.h>

#include <Platform/Core/Text/TextConverter.h>

#include <unicode/uchar.h>

#include <optional>

using namespace Qt::StringLiterals;

const QString kApplicationWWWFormURLEncodedType = u"application/x-www-form-urlencoded"_s;

namespace
{

bool isASCIIAlphanumeric(char32_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isOneOf(char32_t c, std::u16string_view characters)
{
    // The range test comes before the cast: U+10026 cut to 16 bits would be U+0026 and pass for
    // "&".
    return c < 0x80 && characters.find(char16_t(c)) != std::u16string_view::npos;
}

void appendPercentEncodedByte(QString &result, unsigned char byte)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    // The high four bits give the first digit: 0xE9 has 14 and 9, so "%E9" is written.
    result += u'%';
    result += QChar(digits[byte >> 4]);
    result += QChar(digits[byte & 0x0F]);
}

/** Each character the predicate does not keep as its percent-encoded UTF-8 bytes; nothing for invalid UTF-16. */
template<class Keep>
std::optional<QString> percentEncoded(const QString &text, Keep keep)
{
    // Once this passes, each high surrogate is known to be followed by its low one, so the loop
    // below can pair them without further checks.
    if (!QStringView(text).isValidUtf16()) {
        return std::nullopt;
    }
    QString result;
    result.reserve(text.size() * 3);
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length;) {
        const char32_t c = QChar::isHighSurrogate(text.at(i).unicode()) && i + 1 < length ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                                                                          : char32_t(text.at(i).unicode());
        // A code point above 0xFFFF takes two UTF-16 units and must be encoded as one: U+1F600
        // becomes "%F0%9F%98%80", while its halves alone have no UTF-8 form.
        const qsizetype units = c > 0xFFFF ? 2 : 1;
        if (keep(c)) {
            result.append(QStringView(text).sliced(i, units));
        } else {
            const QByteArray utf8 = QStringView(text).sliced(i, units).toUtf8();
            for (const char byte : utf8) {
                appendPercentEncodedByte(result, static_cast<unsigned char>(byte));
            }
        }
        i += units;
    }
    return result;
}

/** The text with each "%XX" read as a byte; nothing when a "%" lacks its digits or the bytes are not UTF-8. */
std::optional<QString> percentDecoded(const QString &text)
{
    if (!text.contains(u'%')) {
        return text;
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    const qsizetype length = text.size();
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < length; ++i) {
        if (text.at(i) != u'%') {
            continue;
        }
        // Both digits must lie inside the text: "%41" has length 3 and passes at index 0, "%4" has
        // length 2 and fails.
        if (i + 2 >= length) {
            return std::nullopt;
        }
        const int high = ktHexDigitValue(text.at(i + 1));
        const int low = ktHexDigitValue(text.at(i + 2));
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // The plain run before the "%" is written first, so the bytes keep the order of the text.
        // For "a%20b" this adds "a", then 0x20; plainStart moves to 4, and the "b" is added after
        // the loop.
        bytes += QStringView(text).sliced(plainStart, i - plainStart).toUtf8();
        bytes += char(high * 16 + low);
        i += 2;
        plainStart = i + 1;
    }
    bytes += QStringView(text).sliced(plainStart).toUtf8();
    // Decoding waits until all bytes are together, because one character may span several escapes:
    // "%C3%A9" is two bytes but the single character U+00E9.
    return platform::TextConverter::decode(bytes, platform::TextEncoding::UTF8);
}

bool keptInURLQuery(char32_t c)
{
    return isASCIIAlphanumeric(c) || isOneOf(c, u"-._~!$&'()*+,;=:@/?");
}

bool keptInURLParameterValue(char32_t c)
{
    return isASCIIAlphanumeric(c) || isOneOf(c, u"-_.!~*'()");
}

bool keptInRFC5849(char32_t c)
{
    return isASCIIAlphanumeric(c) || isOneOf(c, u"-._~");
}

bool keptInRFC3986Reserved(char32_t c)
{
    return !isOneOf(c, u":/?#[]@!$&'()*+,;=\n\r\t<>\"\\^`{}|%");
}

bool keptInWWWForm(char32_t c)
{
    if (isOneOf(c, u"\"/?&=+<>#%{}|\\^[]`")) {
        return false;
    }
    // The category is looked up for the whole code point. The zero width space U+200B is a format
    // character and becomes "%E2%80%8B"; an ordinary space is neither control nor format and stays
    // for the caller to turn into "+".
    const int8_t type = u_charType(UChar32(c));
    return type != U_CONTROL_CHAR && type != U_FORMAT_CHAR;
}

template<class Keep>
QString encodedBytes(const QByteArray &data, Keep keep, bool spaceAsPlus)
{
    QString result;
    result.reserve(data.size() * 3);
    for (const char byte : data) {
        // Made unsigned first, as char may be signed: a negative value would give a wrong index
        // into the digit table.
        const auto b = static_cast<unsigned char>(byte);
        if (keep(char32_t(b))) {
            // The predicates used with this function keep ASCII only, so a byte of 0x80 or above
            // is always escaped. They do not keep 0x20 either, which lets the "+" branch below see
            // it.
            result += QChar(char16_t(b));
        } else if (spaceAsPlus && b == 0x20) {
            result += u'+';
        } else {
            appendPercentEncodedByte(result, b);
        }
    }
    return result;
}

bool keptInURLEncoding(char32_t c)
{
    return isASCIIAlphanumeric(c) || isOneOf(c, u"-._");
}

} // namespace

QString stringEncodedForURLQuery(const QString &text)
{
    return percentEncoded(text, keptInURLQuery).value_or(text);
}

QString stringEncodedForURLParameterValue(const QString &text)
{
    return percentEncoded(text, keptInURLParameterValue).value_or(text);
}

QString stringEncodedForRFC5849PercentEncoding(const QString &text)
{
    return percentEncoded(text, keptInRFC5849).value_or(text);
}

QString stringEncodedForRFC3986ReservedCharacters(const QString &text)
{
    return percentEncoded(text, keptInRFC3986Reserved).value_or(text);
}

KTCharacterSet ktAllowedCharacterSetForRFC3986Encoding(const QString &)
{
    // Built once, from the same predicate that the encoder uses, so a change to the predicate
    // reaches both.
    static const KTCharacterSet set(&keptInRFC3986Reserved);
    return set;
}

QString stringEncodedForWWWFormURLEncoding(const QString &text)
{
    const std::optional<QString> encoded = percentEncoded(text, keptInWWWForm);
    if (!encoded) {
        return text;
    }
    QString result = *encoded;
    // Replaced after encoding, when a literal "+" is already "%2B" and cannot be confused with a
    // space: "a b+c" becomes "a+b%2Bc".
    result.replace(u' ', u'+');
    return result;
}

QString stringDecodedFromWWWFormURLEncoding(const QString &text)
{
    QString spaced = text;
    // Replaced before percent-decoding, so that a "+" coming from "%2B" survives: "a+b%2Bc"
    // becomes "a b+c".
    spaced.replace(u'+', u' ');
    return percentDecoded(spaced).value_or(spaced);
}

QString stringDecodedFromRFC5849PercentEncoding(const QString &text)
{
    return percentDecoded(text).value_or(text);
}

KTURLEncodedParameters keyValueDictionaryFromURLEncodedString(const QString &text)
{
    KTURLEncodedParameters parameters;
    if (text.isEmpty()) {
        return parameters;
    }
    // Splitting comes before decoding, so an escaped "&" or "=" stays part of its key or value.
    // "a=1=2&b&a=" gives "a" the values "1" and "" and drops "b"; "=v" is stored under the empty
    // key.
    for (const QStringView piece : QStringView(text).split(u'&')) {
        const QList<QStringView> parts = piece.split(u'=');
        if (parts.size() < 2) {
            continue;
        }
        parameters[stringDecodedFromWWWFormURLEncoding(parts.at(0).toString())].append(stringDecodedFromWWWFormURLEncoding(parts.at(1).toString()));
    }
    return parameters;
}

QString urlEncodedString(const QByteArray &data)
{
    return encodedBytes(data, keptInURLEncoding, false);
}

QString wwwFormURLEncodedString(const QByteArray &data)
{
    return encodedBytes(data, keptInURLEncoding, true);
}

QString rfc5849EncodedString(const QByteArray &data)
{
    return encodedBytes(data, keptInRFC5849, false);
}
