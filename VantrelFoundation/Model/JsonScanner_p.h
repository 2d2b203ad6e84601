#pragma once

// A strict, depth-limited JSON scanner for data from outside (not installed, not exported). It reads the
// document in one pass over the bytes, without copying text that has no escapes, and passes every value on to a
// handler. It accepts exactly the documents the general-purpose parser accepts (UTF-8 checked in strings, no
// comments, nothing but whitespace after the value); reading a puzzle spent half of its time in that parser's
// character-at-a-time lexer.
//
// A handler offers:
//   bool null(); bool boolean(bool); bool integer(std::int64_t); bool unsignedInteger(std::uint64_t);
//   bool floating(double, std::string_view text); bool string(std::string_view); bool key(std::string_view);
//   bool startObject(); bool endObject(); bool startArray(); bool endArray();
// Any of them returning false stops the scan. A view given to string or key lasts only for that call.

#include <array>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>

namespace outsidejson
{

enum class ScanResult {
    accepted,
    /** Not JSON, or a handler stopped the scan. */
    refused,
    /** A container opens deeper than the limit. */
    tooDeep,
};

template<int MaximumDepth, typename Handler>
class JsonScanner
{
public:
    JsonScanner(std::string_view data, Handler &handler)
        : m_position(data.data())
        , m_end(data.data() + data.size())
        , m_handler(handler)
    {
    }

    ScanResult scan()
    {
        // A UTF-8 byte order mark may open the document.
        if (m_end - m_position >= 3 && std::memcmp(m_position, "\xEF\xBB\xBF", 3) == 0)
            m_position += 3;
        Expect expect = Expect::value;
        for (;;) {
            skipWhitespace();
            if (m_position == m_end)
                return ScanResult::refused;
            switch (expect) {
            case Expect::value:
                switch (*m_position) {
                case '{':
                    if (m_depth == MaximumDepth)
                        return ScanResult::tooDeep;
                    ++m_position;
                    if (!m_handler.startObject())
                        return ScanResult::refused;
                    m_inObject[size_t(m_depth++)] = true;
                    skipWhitespace();
                    if (m_position != m_end && *m_position == '}') {
                        expect = Expect::close;
                        continue;
                    }
                    expect = Expect::key;
                    continue;
                case '[':
                    if (m_depth == MaximumDepth)
                        return ScanResult::tooDeep;
                    ++m_position;
                    if (!m_handler.startArray())
                        return ScanResult::refused;
                    m_inObject[size_t(m_depth++)] = false;
                    skipWhitespace();
                    if (m_position != m_end && *m_position == ']') {
                        expect = Expect::close;
                        continue;
                    }
                    continue;
                case '"': {
                    std::string_view text;
                    if (!scanString(text) || !m_handler.string(text))
                        return ScanResult::refused;
                    break;
                }
                case 't':
                    if (!literal("true") || !m_handler.boolean(true))
                        return ScanResult::refused;
                    break;
                case 'f':
                    if (!literal("false") || !m_handler.boolean(false))
                        return ScanResult::refused;
                    break;
                case 'n':
                    if (!literal("null") || !m_handler.null())
                        return ScanResult::refused;
                    break;
                default:
                    if (!scanNumber())
                        return ScanResult::refused;
                    break;
                }
                expect = Expect::separator;
                break;
            case Expect::key: {
                std::string_view name;
                if (*m_position != '"' || !scanString(name) || !m_handler.key(name))
                    return ScanResult::refused;
                skipWhitespace();
                if (m_position == m_end || *m_position != ':')
                    return ScanResult::refused;
                ++m_position;
                expect = Expect::value;
                continue;
            }
            case Expect::close:
                // Checked by the caller: the closing bracket of the innermost container.
                ++m_position;
                if (!(m_inObject[size_t(--m_depth)] ? m_handler.endObject() : m_handler.endArray()))
                    return ScanResult::refused;
                expect = Expect::separator;
                break;
            case Expect::separator: {
                const char c = *m_position;
                if (c == ',') {
                    ++m_position;
                    expect = m_inObject[size_t(m_depth - 1)] ? Expect::key : Expect::value;
                    continue;
                }
                if (c != (m_inObject[size_t(m_depth - 1)] ? '}' : ']'))
                    return ScanResult::refused;
                expect = Expect::close;
                continue;
            }
            }
            if (m_depth == 0) {
                // The document's one value is complete: only whitespace may follow, up to the end or a NUL byte
                // (which the general-purpose parser also takes for the end of the text).
                skipWhitespace();
                return m_position == m_end || *m_position == '\0' ? ScanResult::accepted : ScanResult::refused;
            }
        }
    }

private:
    enum class Expect {
        value,
        key,
        /** A comma or the end of the innermost container, after one of its values. */
        separator,
        /** The end of the innermost container, at the current position. */
        close,
    };

    static constexpr std::uint64_t repeated(unsigned char byte) { return 0x0101010101010101ULL * byte; }

    /**
     * The bytes of a word from loadWord() that are below 0x20, a quote, a backslash or not ASCII, each
     * marked by its high bit. The first marked byte is always one of them; after it, a byte may be marked by a
     * borrow, so only the first mark is to be trusted.
     */
    static std::uint64_t attentionMarks(std::uint64_t word)
    {
        const std::uint64_t high = repeated(0x80);
        const std::uint64_t control = (word - repeated(0x20)) & ~word & high;
        const std::uint64_t quote = ((word ^ repeated('"')) - repeated(0x01)) & ~(word ^ repeated('"')) & high;
        const std::uint64_t backslash = ((word ^ repeated('\\')) - repeated(0x01)) & ~(word ^ repeated('\\')) & high;
        return control | quote | backslash | (word & high);
    }

    /** Eight bytes from `at`, the first in the lowest byte of the word whatever the machine's byte order. */
    static std::uint64_t loadWord(const char *at)
    {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        if constexpr (std::endian::native != std::endian::little)
            word = __builtin_bswap64(word);
        return word;
    }

    /** How many bytes come before the first nonzero byte of a word from loadWord() (the word is not zero). */
    static int leadingBytesBeforeMark(std::uint64_t marks) { return std::countr_zero(marks) / 8; }

    static bool isWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    void skipWhitespace()
    {
        // Documents are often indented with runs of spaces after each line break: a word of eight bytes at a time
        // says how many spaces lead it.
        while (m_position != m_end && static_cast<unsigned char>(*m_position) <= ' ') {
            if (m_end - m_position >= 8) {
                const std::uint64_t others = loadWord(m_position) ^ repeated(' ');
                if (others == 0) {
                    m_position += 8;
                    continue;
                }
                m_position += leadingBytesBeforeMark(others);
            }
            if (m_position == m_end || !isWhitespace(*m_position))
                return;
            ++m_position;
        }
    }

    bool literal(std::string_view word)
    {
        if (size_t(m_end - m_position) < word.size() || std::memcmp(m_position, word.data(), word.size()) != 0)
            return false;
        m_position += word.size();
        return true;
    }

    /** Moves past bytes that stand for themselves in a string: printable ASCII other than the quote and backslash. */
    void skipPlainBytes()
    {
        while (m_end - m_position >= 8) {
            if (const std::uint64_t marks = attentionMarks(loadWord(m_position))) {
                m_position += leadingBytesBeforeMark(marks);
                return;
            }
            m_position += 8;
        }
        while (m_position != m_end) {
            const auto c = static_cast<unsigned char>(*m_position);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
                break;
            ++m_position;
        }
    }

    /** Moves past one well-formed UTF-8 sequence of two to four bytes, or says it is not one. */
    bool skipMultibyteCharacter()
    {
        const auto *p = reinterpret_cast<const unsigned char *>(m_position);
        const auto *end = reinterpret_cast<const unsigned char *>(m_end);
        const auto continues = [&](int offset, unsigned char low, unsigned char high) { return end - p > offset && p[offset] >= low && p[offset] <= high; };
        const unsigned char lead = p[0];
        int length = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = continues(1, 0x80, 0xBF) ? 2 : 0;
        else if (lead == 0xE0)
            length = continues(1, 0xA0, 0xBF) && continues(2, 0x80, 0xBF) ? 3 : 0;
        else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
            length = continues(1, 0x80, 0xBF) && continues(2, 0x80, 0xBF) ? 3 : 0;
        else if (lead == 0xED) // not the UTF-16 surrogates
            length = continues(1, 0x80, 0x9F) && continues(2, 0x80, 0xBF) ? 3 : 0;
        else if (lead == 0xF0)
            length = continues(1, 0x90, 0xBF) && continues(2, 0x80, 0xBF) && continues(3, 0x80, 0xBF) ? 4 : 0;
        else if (lead >= 0xF1 && lead <= 0xF3)
            length = continues(1, 0x80, 0xBF) && continues(2, 0x80, 0xBF) && continues(3, 0x80, 0xBF) ? 4 : 0;
        else if (lead == 0xF4) // nothing above U+10FFFF
            length = continues(1, 0x80, 0x8F) && continues(2, 0x80, 0xBF) && continues(3, 0x80, 0xBF) ? 4 : 0;
        m_position += length;
        return length != 0;
    }

    /** Four hex digits after "\u", or -1. */
    int hexQuad()
    {
        if (m_end - m_position < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_position[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return -1;
            value = value * 16 + digit;
        }
        m_position += 4;
        return value;
    }

    void appendUtf8(std::uint32_t code)
    {
        if (code < 0x80) {
            m_scratch += char(code);
        } else if (code < 0x800) {
            m_scratch += char(0xC0 | (code >> 6));
            m_scratch += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            m_scratch += char(0xE0 | (code >> 12));
            m_scratch += char(0x80 | ((code >> 6) & 0x3F));
            m_scratch += char(0x80 | (code & 0x3F));
        } else {
            m_scratch += char(0xF0 | (code >> 18));
            m_scratch += char(0x80 | ((code >> 12) & 0x3F));
            m_scratch += char(0x80 | ((code >> 6) & 0x3F));
            m_scratch += char(0x80 | (code & 0x3F));
        }
    }

    /** The escape after a backslash (already passed), decoded onto the scratch text. */
    bool decodeEscape()
    {
        if (m_position == m_end)
            return false;
        const char c = *m_position++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            m_scratch += c;
            return true;
        case 'b':
            m_scratch += '\b';
            return true;
        case 'f':
            m_scratch += '\f';
            return true;
        case 'n':
            m_scratch += '\n';
            return true;
        case 'r':
            m_scratch += '\r';
            return true;
        case 't':
            m_scratch += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        const int unit = hexQuad();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        if (unit < 0xD800 || unit > 0xDBFF) {
            appendUtf8(std::uint32_t(unit));
            return true;
        }
        // A high surrogate stands only with the low surrogate escaped right after it.
        if (m_end - m_position < 2 || m_position[0] != '\\' || m_position[1] != 'u')
            return false;
        m_position += 2;
        const int low = hexQuad();
        if (low < 0xDC00 || low > 0xDFFF)
            return false;
        appendUtf8(0x10000 + ((std::uint32_t(unit) - 0xD800) << 10) + (std::uint32_t(low) - 0xDC00));
        return true;
    }

    /** The string at the current position (its opening quote); the text is a view of the input unless it has escapes. */
    bool scanString(std::string_view &text)
    {
        const char *start = ++m_position;
        bool escaped = false;
        for (;;) {
            const char *run = m_position;
            skipPlainBytes();
            if (escaped)
                m_scratch.append(run, size_t(m_position - run));
            if (m_position == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_position);
            if (c == '"') {
                text = escaped ? std::string_view(m_scratch) : std::string_view(start, size_t(m_position - start));
                ++m_position;
                return true;
            }
            if (c == '\\') {
                if (!escaped) {
                    m_scratch.assign(start, size_t(m_position - start));
                    escaped = true;
                }
                ++m_position;
                if (!decodeEscape())
                    return false;
                continue;
            }
            if (c < 0x20)
                return false;
            const char *character = m_position;
            if (!skipMultibyteCharacter())
                return false;
            if (escaped)
                m_scratch.append(character, size_t(m_position - character));
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    /** A number, as a signed or unsigned integer where it is a whole number that fits, else as a double. */
    bool scanNumber()
    {
        const char *start = m_position;
        const bool negative = *m_position == '-';
        if (negative)
            ++m_position;
        if (m_position == m_end || !isDigit(*m_position))
            return false;
        const char *digits = m_position;
        if (*m_position == '0') {
            ++m_position;
        } else {
            while (m_position != m_end && isDigit(*m_position))
                ++m_position;
        }
        const char *digitsEnd = m_position;
        bool whole = true;
        if (m_position != m_end && *m_position == '.') {
            ++m_position;
            if (m_position == m_end || !isDigit(*m_position))
                return false;
            while (m_position != m_end && isDigit(*m_position))
                ++m_position;
            whole = false;
        }
        if (m_position != m_end && (*m_position == 'e' || *m_position == 'E')) {
            ++m_position;
            if (m_position != m_end && (*m_position == '+' || *m_position == '-'))
                ++m_position;
            if (m_position == m_end || !isDigit(*m_position))
                return false;
            while (m_position != m_end && isDigit(*m_position))
                ++m_position;
            whole = false;
        }
        const std::string_view text(start, size_t(m_position - start));
        if (whole) {
            const size_t count = size_t(digitsEnd - digits);
            std::uint64_t magnitude = 0;
            bool fits = true;
            if (count <= 19) {
                // Nineteen digits never overflow 64 bits.
                for (const char *d = digits; d != digitsEnd; ++d)
                    magnitude = magnitude * 10 + std::uint64_t(*d - '0');
            } else {
                const auto [end, error] = std::from_chars(digits, digitsEnd, magnitude);
                fits = error == std::errc() && end == digitsEnd;
            }
            if (fits && !negative)
                return m_handler.unsignedInteger(magnitude);
            constexpr auto smallest = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
            if (fits && magnitude <= smallest)
                return m_handler.integer(magnitude == smallest ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude));
            // Whole numbers beyond 64 bits are read as doubles.
        }
        double value = 0;
        const auto [end, error] = std::from_chars(start, m_position, value);
        if (error != std::errc() || end != m_position)
            value = outOfRangeValue(text);
        if (!std::isfinite(value))
            return false;
        return m_handler.floating(value, text);
    }

    /** What the C library makes of a number too large or too small for a double: infinity, or zero or a subnormal. */
    static double outOfRangeValue(std::string_view text)
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        const std::string terminated(text);
        return strtod_l(terminated.c_str(), nullptr, c);
    }

    const char *m_position;
    const char *const m_end;
    Handler &m_handler;
    int m_depth = 0;
    /** Whether each open container is an object (else an array), outermost first. */
    std::array<bool, size_t(MaximumDepth)> m_inObject {};
    /** The decoded text of the current string when it has escapes. */
    std::string m_scratch;
};

/** Scans `data`, passing its values to `handler`; containers may nest `MaximumDepth` deep, no deeper. */
template<int MaximumDepth, typename Handler>
ScanResult scanJson(std::string_view data, Handler &handler)
{
    return JsonScanner<MaximumDepth, Handler>(data, handler).scan();
}

} // namespace outsidejson
