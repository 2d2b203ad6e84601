/*
 * Converts between bytes and UTF-16 text through ICU, and reduces charset names to ICU's canonical
 * names so that equal encodings compare equal. An encoding carries just a converter name; decode
 * and encode open a converter from it, choose how bad input is handled, then pump the data through
 * a fixed buffer until ICU stops reporting overflow. The yes-or-no checks run a strict conversion
 * and discard its result.
 */
#include <Platform/Core/Text/TextConverter.h>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <memory>

namespace platform
{

namespace
{

struct KnownName
{
    TextEncoding::Known known;
    const char *converter;
};

// A Known value without an entry here would leave its encoding with an empty converter name, which
// openConverter refuses.
constexpr std::array<KnownName, 8> s_knownNames {{
    {TextEncoding::UTF8, "UTF-8"},
    {TextEncoding::UTF16, "UTF-16"},
    {TextEncoding::UTF16BE, "UTF-16BE"},
    {TextEncoding::UTF16LE, "UTF-16LE"},
    {TextEncoding::ASCII, "US-ASCII"},
    {TextEncoding::ISOLatin1, "ISO-8859-1"},
    {TextEncoding::WindowsCP1252, "windows-1252"},
    {TextEncoding::MacOSRoman, "macintosh"},
}};

struct ConverterCloser
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using ConverterPointer = std::unique_ptr<UConverter, ConverterCloser>;

/** A fresh converter per call: ICU converters keep state and must not be shared between threads. */
ConverterPointer openConverter(const QByteArray &name)
{
    if (name.isEmpty()) // an empty name would open the process's default converter
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    ConverterPointer converter(ucnv_open(name.constData(), &status));
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

/** ICU's canonical name for a converter name or alias, so equal encodings compare equal. */
QByteArray canonicalName(const QByteArray &name)
{
    ConverterPointer converter = openConverter(name);
    if (!converter)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // The returned string lives no longer than the converter, hence the copy into a QByteArray
    // before this function returns.
    const char *canonical = ucnv_getName(converter.get(), &status);
    return U_SUCCESS(status) && canonical ? QByteArray(canonical) : QByteArray();
}

} // namespace

TextEncoding::TextEncoding(Known known)
{
    for (const KnownName &entry : s_knownNames) {
        if (entry.known == known) {
            m_converterName = canonicalName(entry.converter);
            // Falls back to the table's spelling if ICU cannot open the converter, so the name
            // stays non-empty and distinct.
            if (m_converterName.isEmpty())
                m_converterName = entry.converter;
        }
    }
}

TextEncoding::TextEncoding(QByteArray converterName)
    : m_converterName(std::move(converterName))
{
}

std::optional<TextEncoding> TextEncoding::fromIANAName(const QString &name)
{
    const QString trimmedName = name.trimmed();
    // Charset names are printable ASCII. ICU's alias lookup skips characters it does not expect, so
    // "utf-8\u00E9" would otherwise be taken for UTF-8.
    if (trimmedName.isEmpty() || std::any_of(trimmedName.cbegin(), trimmedName.cend(), [](QChar c) { return c.unicode() <= 0x20 || c.unicode() >= 0x7F; }))
        return std::nullopt;
    // Lossless, since the check above leaves only 0x21 to 0x7E; an inner space, as in "utf 8", has
    // already been refused.
    const QByteArray trimmed = trimmedName.toLatin1();
    const QByteArray canonical = canonicalName(trimmed);
    if (canonical.isEmpty())
        return std::nullopt;
    return TextEncoding(canonical);
}

// Compares canonical names in table order, so an encoding made from the alias "latin1" is reported
// as ISOLatin1. Each comparison builds an encoding and thereby opens a converter, up to eight per
// call.
std::optional<TextEncoding::Known> TextEncoding::known() const
{
    for (const KnownName &entry : s_knownNames) {
        if (TextEncoding(entry.known) == *this)
            return entry.known;
    }
    return std::nullopt;
}

std::optional<QString> TextConverter::decode(const QByteArray &bytes, TextEncoding encoding, Strictness strictness)
{
    ConverterPointer converter = openConverter(encoding.converterName());
    if (!converter)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (strictness == Strictness::Strict)
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    else
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;

    QString result;
    result.reserve(bytes.size());
    const char *source = bytes.constData();
    const char *const sourceEnd = source + bytes.size();
    std::array<UChar, 4096> buffer {};
    // Each pass yields at most 4096 units and ICU advances source past what it consumed: 10000
    // ASCII bytes come out as 4096, 4096 and 1808 units, the first two passes ending in overflow.
    for (;;) {
        UChar *target = buffer.data();
        // Overflow counts as a failure code, and ICU functions return at once when handed one, so
        // without this reset the next pass would convert nothing.
        status = U_ZERO_ERROR;
        // The true argument marks the end of the input, so a sequence cut off at the last byte is
        // treated as malformed instead of waiting for more.
        ucnv_toUnicode(converter.get(), &target, buffer.data() + buffer.size(), &source, sourceEnd, nullptr, true, &status);
        result.append(reinterpret_cast<const QChar *>(buffer.data()), target - buffer.data());
        if (status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(status))
            return std::nullopt;
        return result;
    }
}

std::optional<QByteArray> TextConverter::encode(const QString &text, TextEncoding encoding, Strictness strictness)
{
    ConverterPointer converter = openConverter(encoding.converterName());
    if (!converter)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (strictness == Strictness::Strict) {
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    } else {
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
        // ICU's own substitute is often the control character SUB; a question mark is what readers expect.
        const UChar question = u'?';
        ucnv_setSubstString(converter.get(), &question, 1, &status);
    }
    if (U_FAILURE(status))
        return std::nullopt;

    QByteArray result;
    result.reserve(text.size());
    const UChar *source = reinterpret_cast<const UChar *>(text.utf16());
    const UChar *const sourceEnd = source + text.size();
    std::array<char, 4096> buffer {};
    for (;;) {
        char *target = buffer.data();
        status = U_ZERO_ERROR;
        // One converter serves all passes, so its state carries over and the UTF-16 byte-order
        // mark appears only once.
        ucnv_fromUnicode(converter.get(), &target, buffer.data() + buffer.size(), &source, sourceEnd, nullptr, true, &status);
        result.append(buffer.data(), target - buffer.data());
        if (status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(status))
            return std::nullopt;
        return result;
    }
}

bool TextConverter::isValidUTF8(const QByteArray &bytes)
{
    return decode(bytes, TextEncoding::UTF8, Strictness::Strict).has_value();
}

// Runs a complete strict encode: "é" gives false for ASCII and true for ISOLatin1, and empty text
// gives true provided the converter opens.
bool TextConverter::canEncode(const QString &text, TextEncoding encoding)
{
    return encode(text, encoding, Strictness::Strict).has_value();
}

} // namespace platform
