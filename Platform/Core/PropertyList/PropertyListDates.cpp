#include <Platform/Core/PropertyList/PropertyListDates_p.h>

#include <QtEndian>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace platform::detail
{

namespace
{

/**
 * A signed integer of any size, with just the arithmetic that turns the whole seconds of any double into
 * a calendar date and back: a double reaches 1.8e308 seconds, a year with some 300 digits.
 */
class BigInt
{
public:
    BigInt() = default;

    static BigInt fromInteger(long long value)
    {
        BigInt result;
        result.m_negative = value < 0;
        const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        result.m_limbs = {uint32_t(magnitude), uint32_t(magnitude >> 32)};
        result.trim();
        return result;
    }

    /** \a value must be finite and whole. */
    static BigInt fromIntegralDouble(double value)
    {
        BigInt result;
        if (value == 0)
            return result;
        int exponent = 0;
        const double mantissa = std::frexp(std::fabs(value), &exponent);
        auto bits = uint64_t(std::ldexp(mantissa, 53));
        int shift = exponent - 53;
        if (shift < 0) {
            bits >>= -shift; // only zero bits go: the value is whole
            shift = 0;
        }
        result.m_negative = value < 0;
        result.m_limbs = {uint32_t(bits), uint32_t(bits >> 32)};
        result.trim();
        result.shiftLeft(shift);
        return result;
    }

    static BigInt fromDecimal(QByteArrayView digits, bool negative)
    {
        BigInt result;
        for (const char digit : digits) {
            result.multiply(10);
            result.addMagnitude(BigInt::fromInteger(digit - '0').m_limbs);
        }
        result.m_negative = negative && !result.m_limbs.empty();
        return result;
    }

    bool isNegative() const { return m_negative; }

    /** Divides by \a divisor rounding toward negative infinity; returns the remainder, 0 ≤ r < divisor. */
    uint32_t floorDivide(uint32_t divisor)
    {
        uint64_t remainder = 0;
        for (auto limb = m_limbs.rbegin(); limb != m_limbs.rend(); ++limb) {
            const uint64_t current = (remainder << 32) | *limb;
            *limb = uint32_t(current / divisor);
            remainder = current % divisor;
        }
        trim();
        if (m_negative && remainder != 0) {
            // -(q·d + r) = -(q + 1)·d + (d − r)
            addMagnitude(BigInt::fromInteger(1).m_limbs);
            remainder = divisor - remainder;
        }
        if (m_limbs.empty())
            m_negative = false;
        return uint32_t(remainder);
    }

    void multiply(uint32_t factor)
    {
        uint64_t carry = 0;
        for (uint32_t &limb : m_limbs) {
            const uint64_t product = uint64_t(limb) * factor + carry;
            limb = uint32_t(product);
            carry = product >> 32;
        }
        if (carry)
            m_limbs.push_back(uint32_t(carry));
        trim();
    }

    void add(long long value) { add(BigInt::fromInteger(value)); }

    void add(const BigInt &other)
    {
        if (other.m_limbs.empty())
            return;
        if (m_limbs.empty() || m_negative == other.m_negative) {
            m_negative = other.m_negative || (!m_limbs.empty() && m_negative);
            addMagnitude(other.m_limbs);
            return;
        }
        if (compareMagnitude(m_limbs, other.m_limbs) >= 0) {
            subtractMagnitude(m_limbs, other.m_limbs);
        } else {
            std::vector<uint32_t> larger = other.m_limbs;
            subtractMagnitude(larger, m_limbs);
            m_limbs = std::move(larger);
            m_negative = other.m_negative;
        }
        trim();
        if (m_limbs.empty())
            m_negative = false;
    }

    /** Exact for every value a double can hold; larger magnitudes give an infinity. */
    double toDouble() const
    {
        double result = 0;
        for (auto limb = m_limbs.rbegin(); limb != m_limbs.rend(); ++limb)
            result = result * 4294967296.0 + double(*limb);
        return m_negative ? -result : result;
    }

    /** The decimal digits of the magnitude. */
    QByteArray magnitudeDigits() const
    {
        BigInt rest = *this;
        rest.m_negative = false;
        QByteArray digits;
        do {
            const uint32_t chunk = rest.floorDivide(1000000000);
            QByteArray part = QByteArray::number(chunk);
            if (!rest.m_limbs.empty())
                part = part.rightJustified(9, '0');
            digits.prepend(part);
        } while (!rest.m_limbs.empty());
        return digits;
    }

private:
    void trim()
    {
        while (!m_limbs.empty() && m_limbs.back() == 0)
            m_limbs.pop_back();
    }

    void shiftLeft(int bits)
    {
        if (m_limbs.empty() || bits == 0)
            return;
        m_limbs.insert(m_limbs.begin(), std::size_t(bits / 32), 0);
        const int within = bits % 32;
        if (within == 0)
            return;
        uint32_t carry = 0;
        for (uint32_t &limb : m_limbs) {
            const uint32_t next = limb >> (32 - within);
            limb = (limb << within) | carry;
            carry = next;
        }
        if (carry)
            m_limbs.push_back(carry);
    }

    void addMagnitude(const std::vector<uint32_t> &other)
    {
        if (m_limbs.size() < other.size())
            m_limbs.resize(other.size(), 0);
        uint64_t carry = 0;
        for (std::size_t i = 0; i < m_limbs.size(); ++i) {
            const uint64_t sum = uint64_t(m_limbs[i]) + (i < other.size() ? other[i] : 0) + carry;
            m_limbs[i] = uint32_t(sum);
            carry = sum >> 32;
        }
        if (carry)
            m_limbs.push_back(uint32_t(carry));
    }

    static int compareMagnitude(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
    {
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        for (std::size_t i = a.size(); i-- > 0;) {
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        }
        return 0;
    }

    // larger −= smaller, where |larger| ≥ |smaller|.
    static void subtractMagnitude(std::vector<uint32_t> &larger, const std::vector<uint32_t> &smaller)
    {
        int64_t borrow = 0;
        for (std::size_t i = 0; i < larger.size(); ++i) {
            int64_t difference = int64_t(larger[i]) - (i < smaller.size() ? int64_t(smaller[i]) : 0) - borrow;
            borrow = difference < 0 ? 1 : 0;
            if (difference < 0)
                difference += int64_t(1) << 32;
            larger[i] = uint32_t(difference);
        }
    }

    bool m_negative = false;
    std::vector<uint32_t> m_limbs; // least significant first, no leading zero limbs; empty is zero
};

// Days from 1 March of year 0 (where the leap day falls at the end of the counting year) to the reference date.
constexpr long long DaysFromMarchOfYearZeroToReferenceDate = 730791;
constexpr uint32_t DaysPer400Years = 146097;
constexpr uint32_t SecondsPerDay = 86400;
// More year digits than any double can need (its largest value is some 5.7e300 years).
constexpr qsizetype MaximumYearDigits = 400;
// A fraction of a second never needs more digits than the smallest double has decimals.
constexpr int MaximumFractionDigits = 1100;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::optional<uint32_t> twoDigits(QByteArrayView text, qsizetype at)
{
    if (at + 2 > text.size() || !isDigit(text[at]) || !isDigit(text[at + 1]))
        return std::nullopt;
    return uint32_t((text[at] - '0') * 10 + (text[at + 1] - '0'));
}

QByteArrayView trimmed(QByteArrayView text)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.isEmpty() && space(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && space(text.back()))
        text.chop(1);
    return text;
}

double readBigEndianDouble(const char *bytes)
{
    const quint64 bits = qFromBigEndian<quint64>(bytes);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void writeBigEndianDouble(char *bytes, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    qToBigEndian(bits, bytes);
}

quint64 readBigEndian(const char *bytes, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes[i]);
    return value;
}

constexpr char BinaryDateMarker = 0x33; // kind 3 (date), 2³ bytes

/**
 * Calls \a visit(offset) for each distinct offset of a date object in a binary property list's object
 * table. False when the trailer or the offset table does not fit the data.
 */
template<typename Visit>
bool forEachBinaryDate(const QByteArray &binary, Visit visit)
{
    constexpr qsizetype HeaderSize = 8;
    constexpr qsizetype TrailerSize = 32;
    const qsizetype size = binary.size();
    if (size < HeaderSize + TrailerSize)
        return false;
    const char *trailer = binary.constData() + size - TrailerSize;
    const int offsetSize = quint8(trailer[6]);
    const quint64 objectCount = readBigEndian(trailer + 8, 8);
    const quint64 tableOffset = readBigEndian(trailer + 24, 8);
    const auto tableEnd = quint64(size - TrailerSize);
    if (offsetSize < 1 || offsetSize > 8 || tableOffset > tableEnd || objectCount > (tableEnd - tableOffset) / quint64(offsetSize))
        return false;
    std::unordered_map<quint64, bool> seen;
    for (quint64 i = 0; i < objectCount; ++i) {
        const quint64 offset = readBigEndian(binary.constData() + tableOffset + i * quint64(offsetSize), offsetSize);
        // An object that runs into the offset table is libplist's to refuse.
        if (offset < quint64(HeaderSize) || offset + 9 > tableOffset || binary.at(qsizetype(offset)) != BinaryDateMarker)
            continue;
        if (!seen.emplace(offset, true).second)
            continue;
        if (!visit(qsizetype(offset)))
            return false;
    }
    return true;
}

// The placeholder number a libplist date carries, when it is one of ours.
std::optional<std::size_t> placeholderIndex(double placeholder, std::size_t count)
{
    if (!(placeholder >= 0) || placeholder >= double(count) || std::trunc(placeholder) != placeholder)
        return std::nullopt;
    return std::size_t(placeholder);
}

// The digits after the decimal point of a double's exact decimal value (every double has one, at most 1074
// digits long), without trailing zeros.
QByteArray exactFractionDigits(double value)
{
    std::array<char, MaximumFractionDigits + 8> buffer {};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, MaximumFractionDigits);
    QByteArray text(buffer.data(), written.ptr - buffer.data());
    const qsizetype point = text.indexOf('.');
    QByteArray digits = point < 0 ? QByteArray() : text.mid(point + 1);
    while (digits.endsWith('0'))
        digits.chop(1);
    return digits;
}

// The digits of 1 − 0.d (d not all zeros): ten's complement, digit by digit.
QByteArray complementDigits(const QByteArray &digits)
{
    QByteArray result = digits;
    qsizetype last = result.size() - 1;
    while (last >= 0 && result.at(last) == '0')
        --last;
    for (qsizetype i = 0; i <= last; ++i)
        result[i] = char('0' + (i == last ? 10 : 9) - (result.at(i) - '0'));
    return result;
}

// The first `count` digits of 0.d rounded half up; nothing when rounding reaches 1.
std::optional<QByteArray> roundedDigits(const QByteArray &digits, qsizetype count)
{
    QByteArray result = digits.left(count);
    if (count < digits.size() && digits.at(count) >= '5') {
        qsizetype i = count - 1;
        for (; i >= 0 && result.at(i) == '9'; --i)
            result[i] = '0';
        if (i < 0)
            return std::nullopt;
        result[i] = char(result.at(i) + 1);
    }
    return result;
}

double parseFraction(const QByteArray &digits)
{
    const QByteArray decimal = "0." + digits;
    double value = 0;
    std::from_chars(decimal.constData(), decimal.constData() + decimal.size(), value, std::chars_format::fixed);
    return value;
}

} // namespace

std::optional<QByteArray> propertyListDateText(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    const double whole = std::floor(seconds);
    // Exact except between -1 and 0, where a tiny magnitude is lost to the 1 it is taken from.
    const double fraction = seconds - whole;

    // Days and seconds of the day, then the civil date of the day counted from 1 March of year 0, where
    // 400-year eras of 146097 days repeat exactly.
    BigInt value = BigInt::fromIntegralDouble(whole);
    const uint32_t secondOfDay = value.floorDivide(SecondsPerDay);
    value.add(DaysFromMarchOfYearZeroToReferenceDate);
    const uint32_t dayOfEra = value.floorDivide(DaysPer400Years);
    const uint32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const uint32_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const uint32_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const uint32_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    value.multiply(400);
    value.add(yearOfEra + (month <= 2 ? 1 : 0));

    QByteArray text;
    if (value.isNegative())
        text.append('-');
    text.append(value.magnitudeDigits().rightJustified(4, '0'));
    std::array<char, 32> rest {};
    std::snprintf(rest.data(), rest.size(), "-%02u-%02uT%02u:%02u:%02u", month, day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    text.append(rest.data());

    if (fraction != 0) {
        // The fraction's exact digits; for a moment in the second before the reference date, whose
        // fraction 1 − |seconds| a double may not hold, its exact complement. Then the fewest of them that
        // read back as this very double.
        const QByteArray exact = whole == -1 ? complementDigits(exactFractionDigits(-seconds)) : exactFractionDigits(fraction);
        // Fewer digits than reach the first significant one read as zero.
        qsizetype first = 0;
        while (first < exact.size() && exact.at(first) == '0')
            ++first;
        for (qsizetype count = first + 1; count <= exact.size(); ++count) {
            const std::optional<QByteArray> digits = roundedDigits(exact, count);
            if (!digits)
                continue;
            const QByteArray candidate = text + '.' + *digits + 'Z';
            if (propertyListDateFromText(candidate) == seconds) {
                text.append('.');
                text.append(*digits);
                break;
            }
        }
    }
    text.append('Z');
    return text;
}

std::optional<double> propertyListDateFromText(QByteArrayView input)
{
    const QByteArrayView text = trimmed(input);
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    const qsizetype yearStart = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    const qsizetype yearDigits = at - yearStart;
    if (yearDigits < 4 || yearDigits > MaximumYearDigits)
        return std::nullopt;
    const QByteArrayView year = text.sliced(yearStart, yearDigits);

    auto expect = [&](char c) {
        if (at >= text.size() || text[at] != c)
            return false;
        ++at;
        return true;
    };
    auto field = [&](uint32_t maximum) -> std::optional<uint32_t> {
        const auto value = twoDigits(text, at);
        if (!value || *value > maximum)
            return std::nullopt;
        at += 2;
        return value;
    };
    std::optional<uint32_t> month, day, hour, minute, second;
    if (!expect('-') || !(month = field(12)) || *month == 0 || !expect('-') || !(day = field(31)) || *day == 0 || !expect('T') || !(hour = field(23))
        || !expect(':') || !(minute = field(59)) || !expect(':') || !(second = field(60)))
        return std::nullopt;

    QByteArray fractionDigits;
    if (at < text.size() && text[at] == '.') {
        const qsizetype fractionStart = ++at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        fractionDigits = text.sliced(fractionStart, at - fractionStart).toByteArray();
        if (fractionDigits.isEmpty() || fractionDigits.size() > MaximumFractionDigits)
            return std::nullopt;
        while (fractionDigits.endsWith('0'))
            fractionDigits.chop(1);
    }
    if (at < text.size() && text[at] == 'Z')
        ++at;
    if (at != text.size())
        return std::nullopt;

    // The inverse of the civil-date computation above, counting years from March.
    BigInt value = BigInt::fromDecimal(year, negative);
    if (*month <= 2)
        value.add(-1);
    const uint32_t yearOfEra = value.floorDivide(400);
    const uint32_t monthFromMarch = *month > 2 ? *month - 3 : *month + 9;
    const uint32_t dayOfYear = (153 * monthFromMarch + 2) / 5 + *day - 1;
    const uint32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    value.multiply(DaysPer400Years);
    value.add(dayOfEra);
    value.add(-DaysFromMarchOfYearZeroToReferenceDate);
    value.multiply(SecondsPerDay);
    value.add(*hour * 3600 + *minute * 60 + *second);
    const double whole = value.toDouble();
    if (!std::isfinite(whole))
        return std::nullopt;
    if (fractionDigits.isEmpty())
        return whole;
    // In the second before the reference date the moment is −(1 − fraction): reading that complement
    // directly rounds once, where −1 + fraction would lose a tiny magnitude.
    if (whole == -1)
        return -parseFraction(complementDigits(fractionDigits));
    return whole + parseFraction(fractionDigits);
}

std::optional<std::vector<double>> takeXMLDates(QByteArray &xml)
{
    std::vector<double> dates;
    QByteArray result;
    qsizetype copied = 0;
    qsizetype at = 0;
    const QByteArrayView text(xml);
    auto skipPast = [&](const char *terminator, qsizetype from) {
        const qsizetype end = xml.indexOf(terminator, from);
        return end < 0 ? xml.size() : end + qsizetype(std::strlen(terminator));
    };
    while ((at = xml.indexOf('<', at)) >= 0) {
        const QByteArrayView rest = text.sliced(at);
        if (rest.startsWith("<!--")) {
            at = skipPast("-->", at + 4);
        } else if (rest.startsWith("<![CDATA[")) {
            at = skipPast("]]>", at + 9);
        } else if (rest.startsWith("<?")) {
            at = skipPast("?>", at + 2);
        } else if (rest.startsWith("<!")) {
            // A document type declaration, perhaps with an internal subset in brackets and quoted literals.
            int depth = 0;
            char quote = 0;
            qsizetype i = at + 2;
            for (; i < xml.size(); ++i) {
                const char c = xml.at(i);
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++depth;
                } else if (c == ']') {
                    --depth;
                } else if (c == '>' && depth <= 0) {
                    break;
                }
            }
            at = i + 1;
        } else if (rest.startsWith("<date") && rest.size() > 5 && QByteArrayView(">/ \t\r\n").contains(rest[5])) {
            const qsizetype tagEnd = xml.indexOf('>', at);
            if (tagEnd < 0)
                return std::nullopt;
            if (xml.at(tagEnd - 1) == '/')
                return std::nullopt; // an empty date names no moment
            const qsizetype contentStart = tagEnd + 1;
            const qsizetype contentEnd = xml.indexOf("</date", contentStart);
            if (contentEnd < 0)
                return std::nullopt;
            const std::optional<double> value = propertyListDateFromText(text.sliced(contentStart, contentEnd - contentStart));
            if (!value)
                return std::nullopt;
            const std::optional<QByteArray> placeholder = propertyListDateText(double(dates.size()));
            dates.push_back(*value);
            result.append(text.sliced(copied, contentStart - copied));
            result.append(*placeholder);
            copied = contentEnd;
            at = contentEnd;
        } else {
            ++at;
        }
    }
    if (dates.empty())
        return dates;
    result.append(text.sliced(copied));
    xml = std::move(result);
    return dates;
}

std::optional<std::vector<double>> takeBinaryDates(QByteArray &binary)
{
    std::vector<double> dates;
    char *bytes = binary.data();
    const bool intact = forEachBinaryDate(binary, [&](qsizetype offset) {
        dates.push_back(readBigEndianDouble(bytes + offset + 1));
        writeBigEndianDouble(bytes + offset + 1, double(dates.size() - 1));
        return true;
    });
    if (!intact)
        return std::nullopt;
    return dates;
}

std::optional<QByteArray> restoreXMLDates(const QByteArray &xml, const std::vector<double> &dates)
{
    static constexpr QByteArrayView Open("<date>");
    static constexpr QByteArrayView Close("</date>");
    QByteArray result;
    result.reserve(xml.size() + qsizetype(dates.size()) * 8);
    qsizetype copied = 0;
    qsizetype at = 0;
    while ((at = xml.indexOf(Open, at)) >= 0) {
        const qsizetype contentStart = at + Open.size();
        const qsizetype contentEnd = xml.indexOf(Close, contentStart);
        if (contentEnd < 0)
            return std::nullopt;
        const std::optional<double> placeholder = propertyListDateFromText(QByteArrayView(xml).sliced(contentStart, contentEnd - contentStart));
        const std::optional<std::size_t> index = placeholder ? placeholderIndex(*placeholder, dates.size()) : std::nullopt;
        const std::optional<QByteArray> real = index ? propertyListDateText(dates[*index]) : std::nullopt;
        if (!real)
            return std::nullopt;
        result.append(QByteArrayView(xml).sliced(copied, contentStart - copied));
        result.append(*real);
        copied = contentEnd;
        at = contentEnd + Close.size();
    }
    result.append(QByteArrayView(xml).sliced(copied));
    return result;
}

std::optional<QByteArray> restoreBinaryDates(QByteArray binary, const std::vector<double> &dates)
{
    char *bytes = binary.data();
    const bool restored = forEachBinaryDate(binary, [&](qsizetype offset) {
        const std::optional<std::size_t> index = placeholderIndex(readBigEndianDouble(bytes + offset + 1), dates.size());
        if (!index)
            return false;
        writeBigEndianDouble(bytes + offset + 1, dates[*index]);
        return true;
    });
    if (!restored)
        return std::nullopt;
    return binary;
}

} // namespace platform::detail
