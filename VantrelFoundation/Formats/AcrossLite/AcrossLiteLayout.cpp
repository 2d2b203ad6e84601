/*
 * Splits the bytes of a .puz file into header values, grids, strings and tagged sections.
 * Regions::parse finds the header and then walks forward, since the place of each string and
 * section is known only once the one before it has been read. Its parts are views into the
 * caller's bytes; AcrossLiteLayout::parse copies them into arrays of its own. Strings stay raw
 * until decodeText turns them into text with the encoding chosen by the header version. Truncated
 * data gives shorter or empty parts, and only a header that cannot be found makes parsing fail.
 */
#include "AcrossLiteLayout.h"

#include "AcrossLiteRegions_p.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteHeaderField.h>

#include <array>
#include <cstring>

using namespace Qt::StringLiterals;

namespace
{

// The magic and its NUL, 12 bytes together, must lie wholly within this many leading bytes, so a
// magic starting after offset 1012 is not found.
constexpr qsizetype s_preambleSearchLimit = 1024;

bool hasMagicAt(QByteArrayView data, qsizetype offset)
{
    const QByteArrayView magic(AcrossLiteHeader::Magic);
    // The size test comes first because sliced() requires the range to lie inside the data.
    return offset >= 0 && data.size() - offset >= magic.size() && data.sliced(offset, magic.size()) == magic;
}

bool isAscii(QByteArrayView bytes)
{
    // Eight bytes at a time: every string of every file read is looked at here.
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    for (; end - p >= 8; p += 8) {
        quint64 word;
        // Copied rather than read through a cast pointer, since the bytes need not be aligned for
        // a 64-bit read.
        std::memcpy(&word, p, sizeof(word));
        // The mask picks the top bit of each of the eight bytes, so the byte order of the machine
        // does not matter.
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; p != end; ++p) {
        if (uchar(*p) >= 0x80)
            return false;
    }
    return true;
}

/** Well-formed UTF-8 as Unicode defines it: shortest forms only, no surrogates, nothing past U+10FFFF. */
bool isWellFormedUTF8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = p + bytes.size();
    const auto continuation = [](uchar c) { return c >= 0x80 && c <= 0xBF; };
    while (p < end) {
        const uchar lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        qsizetype length = 0;
        uchar low = 0x80, high = 0xBF; // the range of the second byte
        // 0xC0 and 0xC1 could only start overlong forms of ASCII characters, so two-byte leads
        // begin at 0xC2.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After 0xE0 a second byte below 0xA0 would encode a value under U+0800, which fits
            // two bytes; after 0xED one above 0x9F would encode a surrogate.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // 0xF0 0x90 starts the encoding of U+10000 and 0xF4 0x8F that of the last code points
            // up to U+10FFFF; anything outside is overlong or too large.
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The length test must stay first: it keeps p[1] and the loop below from reading past the
        // end.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (qsizetype i = 2; i < length; ++i) {
            if (!continuation(p[i]))
                return false;
        }
        p += length;
    }
    return true;
}

/** Reads NUL-terminated strings from a position that only moves forward. */
class StringCursor
{
public:
    StringCursor(QByteArrayView data, qsizetype offset)
        : m_data(data)
        , m_offset(offset)
    {
    }

    bool atEnd() const { return m_offset >= m_data.size(); }
    qsizetype offset() const { return m_offset; }
    void setOffset(qsizetype offset) { m_offset = offset; }

    // Returns the bytes up to the next NUL and steps over it. A last string without a NUL runs to
    // the end of the data and leaves the offset one past the size, which is why atEnd() compares
    // with >=.
    QByteArrayView next()
    {
        if (atEnd())
            return {};
        const void *nul = std::memchr(m_data.data() + m_offset, '\0', size_t(m_data.size() - m_offset));
        const qsizetype end = nul ? static_cast<const char *>(nul) - m_data.data() : m_data.size();
        const QByteArrayView bytes = m_data.sliced(m_offset, end - m_offset);
        m_offset = end + 1;
        return bytes;
    }

private:
    QByteArrayView m_data;
    qsizetype m_offset;
};

// Cuts the range to what the file holds, so a truncated grid comes back short, or empty when it
// would start past the end.
QByteArrayView region(QByteArrayView file, qsizetype offset, qsizetype length)
{
    if (offset >= file.size())
        return {};
    return file.sliced(offset, std::min(length, file.size() - offset));
}

// Does no bounds check: the caller must know that both bytes exist.
quint16 read16(QByteArrayView file, qsizetype offset)
{
    return quint16(quint8(file[offset]) | (quint8(file[offset + 1]) << 8));
}

} // namespace

namespace acrosslite
{

// Besides naming a section, a result here tells Regions::parse that the notes are absent, and an
// empty one ends its walk over the sections.
std::optional<AcrossLiteOptionalSection::SectionType> sectionTypeForTag(QByteArrayView tag)
{
    using SectionType = AcrossLiteOptionalSection::SectionType;
    if (tag.size() != 4)
        return std::nullopt;
    if (tag == "GEXT")
        return SectionType::cellState;
    if (tag == "GRBS")
        return SectionType::puzzleMultiIndex;
    if (tag == "RTBL")
        return SectionType::puzzleMulti;
    if (tag == "RUSR")
        return SectionType::userMulti;
    if (tag == "LTIM")
        return SectionType::timer;
    return std::nullopt;
}

namespace
{

// Windows-1252's characters for the bytes 0x80–0x9F; 0 where it defines none, and the byte keeps the C1
// control character ISO Latin-1 gives it.
constexpr std::array<char16_t, 32> s_windows1252High = {
    0x20AC,
    0,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0,
    0x017D,
    0,
    0,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0,
    0x017E,
    0x0178,
};

} // namespace

// Gives the single byte that decodeText reads back as this character, or 0 when there is none.
// U+20AC is entry 0 of the table and becomes 0x80; U+2019 is entry 18 and becomes 0x92.
char legacyByte(char16_t unicode)
{
    if (unicode >= 0xA0 && unicode <= 0xFF)
        return char(unicode);
    // A C1 control has a byte only where the table has no character: U+0081 maps to 0x81, but
    // U+0080 gets none because byte 0x80 reads back as U+20AC.
    if (unicode >= 0x80 && unicode < 0xA0)
        return s_windows1252High[unicode - 0x80] == 0 ? char(unicode) : 0;
    if (unicode < 0x80)
        return char(unicode);
    // Only characters from U+0100 up arrive here, so the table's 0 entries cannot match by
    // accident.
    for (size_t i = 0; i < s_windows1252High.size(); ++i) {
        if (s_windows1252High[i] == unicode)
            return char(0x80 + i);
    }
    return 0;
}

bool hasLegacyByte(QChar character)
{
    // U+0000 is tested separately because its byte is 0, the value legacyByte also returns for no
    // match.
    return character.unicode() == 0 || legacyByte(character.unicode()) != 0;
}

std::optional<QString> decodeText(QByteArrayView bytes, bool utf8)
{
    // Plain ASCII reads the same in both encodings.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (!utf8) {
        QString text = QString::fromLatin1(bytes);
        for (QChar &character : text) {
            const char16_t unicode = character.unicode();
            if (unicode >= 0x80 && unicode < 0xA0 && s_windows1252High[unicode - 0x80] != 0)
                character = QChar(s_windows1252High[unicode - 0x80]);
        }
        return text;
    }
    // Qt's decoder drops a leading byte-order mark, which the strict converter keeps as a character.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        static const platform::TextEncoding encoding = platform::TextEncoding::UTF8;
        return platform::TextConverter::decode(bytes.toByteArray(), encoding);
    }
    // Checked beforehand because QString::fromUtf8 replaces malformed bytes instead of reporting
    // them.
    if (!isWellFormedUTF8(bytes))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

std::optional<Regions> Regions::parse(QByteArrayView data)
{
    const std::optional<qsizetype> start = AcrossLiteLayout::headerOffset(data);
    if (!start)
        return std::nullopt;
    Regions regions;
    // Drops any preamble, so every offset below counts from the header.
    regions.file = data.sliced(*start);
    const QByteArrayView file = regions.file;

    regions.width = AcrossLiteHeader::read(AcrossLiteHeaderField::width, file);
    regions.height = AcrossLiteHeader::read(AcrossLiteHeaderField::height, file);
    regions.clueCount = AcrossLiteHeader::read(AcrossLiteHeaderField::clueCount, file);
    regions.isDiagramless = AcrossLiteHeader::read(AcrossLiteHeaderField::puzzleTypeHigh, file) & 0x04;
    regions.solutionTag = AcrossLiteHeader::read(AcrossLiteHeaderField::scrambledTag, file);
    // These two bytes have no entry in AcrossLiteHeaderField and are read by plain offset.
    regions.scrambledChecksum = read16(file, 30);
    regions.utf8Strings = AcrossLiteHeader::usesUTF8Strings(file);

    const qsizetype squares = regions.squareCount();
    regions.solution = region(file, AcrossLiteHeader::Size, squares);
    regions.fill = region(file, AcrossLiteHeader::Size + squares, squares);

    // For a 15 × 15 board the solution starts at 52, the fill at 277 and the strings at 502.
    StringCursor cursor(file, AcrossLiteHeader::Size + 2 * squares);
    regions.title = cursor.next();
    regions.author = cursor.next();
    regions.copyright = cursor.next();
    regions.clues.reserve(regions.clueCount);
    // Stops when the data runs out, so there can be fewer clues than clueCount says.
    for (int i = 0; i < regions.clueCount && !cursor.atEnd(); ++i)
        regions.clues.push_back(cursor.next());

    // A file without a notes string has its first section where the notes would be; read the sections
    // from there instead of losing that one.
    const qsizetype notesOffset = cursor.offset();
    const QByteArrayView notes = cursor.next();
    if (notes.size() >= 4 && sectionTypeForTag(notes.first(4)))
        cursor.setOffset(notesOffset);
    else
        regions.notes = notes;

    qsizetype offset = cursor.offset();
    // A section header takes 8 bytes: tag, length and checksum. The cursor may stand past the end,
    // which makes the difference negative and ends the loop.
    while (file.size() - offset >= 8) {
        const std::optional<AcrossLiteOptionalSection::SectionType> type = sectionTypeForTag(file.sliced(offset, 4));
        if (!type)
            break;
        const qsizetype length = read16(file, offset + 4);
        const quint16 checksum = read16(file, offset + 6);
        const qsizetype contentStart = offset + 8;
        const qsizetype available = std::min(length, file.size() - contentStart);
        regions.sections.push_back(SectionView {*type, checksum, file.sliced(contentStart, available)});
        // The extra byte is the NUL that closes a section: one at 600 with 225 bytes of content
        // puts the next at 834.
        offset = contentStart + available + 1;
    }
    return regions;
}

} // namespace acrosslite

std::optional<qsizetype> AcrossLiteLayout::headerOffset(QByteArrayView data)
{
    const qsizetype magicOffset = AcrossLiteHeader::offset(AcrossLiteHeaderField::magic);
    if (data.size() < MinimumSize)
        return std::nullopt;
    if (hasMagicAt(data, magicOffset))
        return 0;
    // A preamble: the magic followed by its NUL further in, with a whole minimal file after the header.
    const QByteArrayView magicWithNul(AcrossLiteHeader::Magic, sizeof(AcrossLiteHeader::Magic));
    // Starting at the magic's own offset within the header keeps the computed header start from
    // going negative.
    const qsizetype found = data.first(std::min(data.size(), s_preambleSearchLimit)).indexOf(magicWithNul, magicOffset);
    if (found < 0)
        return std::nullopt;
    const qsizetype start = found - magicOffset;
    // The size test above counted the preamble too, so the size is checked again from the header
    // on.
    if (data.size() - start < MinimumSize)
        return std::nullopt;
    return start;
}

std::optional<AcrossLiteLayout> AcrossLiteLayout::parse(QByteArrayView data)
{
    const std::optional<acrosslite::Regions> regions = acrosslite::Regions::parse(data);
    if (!regions)
        return std::nullopt;
    AcrossLiteLayout layout;
    layout.file = regions->file.toByteArray();
    layout.width = regions->width;
    layout.height = regions->height;
    layout.clueCount = regions->clueCount;
    layout.isDiagramless = regions->isDiagramless;
    layout.isScrambled = regions->solutionTag != 0;
    layout.solutionTag = regions->solutionTag;
    layout.scrambledChecksum = regions->scrambledChecksum;
    layout.stringEncoding = regions->utf8Strings ? platform::TextEncoding::UTF8 : platform::TextEncoding::ISOLatin1;
    layout.solution = regions->solution.toByteArray();
    layout.fill = regions->fill.toByteArray();
    layout.strings.title = regions->title.toByteArray();
    layout.strings.author = regions->author.toByteArray();
    layout.strings.copyright = regions->copyright.toByteArray();
    for (const QByteArrayView clue : regions->clues)
        layout.strings.clues.append(clue.toByteArray());
    layout.strings.notes = regions->notes.toByteArray();
    for (const acrosslite::SectionView &section : regions->sections)
        layout.sections.append(Section {section.type, section.storedChecksum, section.content.toByteArray()});
    return layout;
}

// Finds the first section of the type if there are several, or null. The pointer refers into the
// sections list and lasts only while that list is unchanged.
const AcrossLiteLayout::Section *AcrossLiteLayout::section(AcrossLiteOptionalSection::SectionType type) const
{
    for (const Section &section : sections) {
        if (section.type == type)
            return &section;
    }
    return nullptr;
}

// Malformed UTF-8 gives an empty string, so a caller that must tell it from empty text has to use
// acrosslite::decodeText.
QString AcrossLiteLayout::decode(const QByteArray &bytes) const
{
    return acrosslite::decodeText(bytes, stringEncoding == platform::TextEncoding::UTF8).value_or(QString());
}
