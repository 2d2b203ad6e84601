#include "AcrossLiteLayout.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteHeaderField.h>

using namespace Qt::StringLiterals;

namespace
{

constexpr qsizetype s_preambleSearchLimit = 1024;

bool hasMagicAt(QByteArrayView data, qsizetype offset)
{
    const QByteArrayView magic(AcrossLiteHeader::Magic);
    return offset >= 0 && data.size() - offset >= magic.size() && data.sliced(offset, magic.size()) == magic;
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

    QByteArray next()
    {
        if (atEnd())
            return {};
        const qsizetype nul = m_data.indexOf('\0', m_offset);
        const qsizetype end = nul < 0 ? m_data.size() : nul;
        const QByteArray bytes = m_data.sliced(m_offset, end - m_offset).toByteArray();
        m_offset = end + 1;
        return bytes;
    }

private:
    QByteArrayView m_data;
    qsizetype m_offset;
};

bool startsWithSectionTag(const QByteArray &bytes)
{
    return bytes.size() >= 4 && AcrossLiteOptionalSection::typeForTag(QString::fromLatin1(bytes.first(4))).has_value();
}

} // namespace

std::optional<qsizetype> AcrossLiteLayout::headerOffset(QByteArrayView data)
{
    const qsizetype magicOffset = AcrossLiteHeader::offset(AcrossLiteHeaderField::magic);
    if (data.size() < MinimumSize)
        return std::nullopt;
    if (hasMagicAt(data, magicOffset))
        return 0;
    // A preamble: the magic followed by its NUL further in, with a whole minimal file after the header.
    const QByteArrayView magicWithNul(AcrossLiteHeader::Magic, sizeof(AcrossLiteHeader::Magic));
    const qsizetype found = data.first(std::min(data.size(), s_preambleSearchLimit)).indexOf(magicWithNul, magicOffset);
    if (found < 0)
        return std::nullopt;
    const qsizetype start = found - magicOffset;
    if (data.size() - start < MinimumSize)
        return std::nullopt;
    return start;
}

std::optional<AcrossLiteLayout> AcrossLiteLayout::parse(QByteArrayView data)
{
    const std::optional<qsizetype> start = headerOffset(data);
    if (!start)
        return std::nullopt;
    AcrossLiteLayout layout;
    layout.file = data.sliced(*start).toByteArray();
    const QByteArrayView file(layout.file);

    layout.width = AcrossLiteHeader::read(AcrossLiteHeaderField::width, file);
    layout.height = AcrossLiteHeader::read(AcrossLiteHeaderField::height, file);
    layout.clueCount = AcrossLiteHeader::read(AcrossLiteHeaderField::clueCount, file);
    layout.isDiagramless = AcrossLiteHeader::read(AcrossLiteHeaderField::puzzleTypeHigh, file) & 0x04;
    layout.isScrambled = AcrossLiteHeader::read(AcrossLiteHeaderField::scrambledTag, file) != 0;
    layout.stringEncoding = AcrossLiteHeader::usesUTF8Strings(file) ? platform::TextEncoding::UTF8 : platform::TextEncoding::ISOLatin1;

    const qsizetype squares = qsizetype(layout.width) * layout.height;
    const auto region = [&file](qsizetype offset, qsizetype length) {
        if (offset >= file.size())
            return QByteArray();
        return file.sliced(offset, std::min(length, file.size() - offset)).toByteArray();
    };
    layout.solution = region(AcrossLiteHeader::Size, squares);
    layout.fill = region(AcrossLiteHeader::Size + squares, squares);

    StringCursor cursor(file, AcrossLiteHeader::Size + 2 * squares);
    layout.strings.title = cursor.next();
    layout.strings.author = cursor.next();
    layout.strings.copyright = cursor.next();
    for (int i = 0; i < layout.clueCount && !cursor.atEnd(); ++i)
        layout.strings.clues.append(cursor.next());

    // A file without a notes string has its first section where the notes would be; read the sections
    // from there instead of losing that one.
    const qsizetype notesOffset = cursor.offset();
    QByteArray notes = cursor.next();
    if (startsWithSectionTag(notes))
        cursor.setOffset(notesOffset);
    else
        layout.strings.notes = std::move(notes);

    qsizetype offset = cursor.offset();
    while (file.size() - offset >= 8) {
        const std::optional<AcrossLiteOptionalSection::SectionType> type = AcrossLiteOptionalSection::typeForTag(QString::fromLatin1(file.sliced(offset, 4)));
        if (!type)
            break;
        const qsizetype length = quint8(file[offset + 4]) | (quint8(file[offset + 5]) << 8);
        const quint16 checksum = quint16(quint8(file[offset + 6]) | (quint8(file[offset + 7]) << 8));
        const qsizetype contentStart = offset + 8;
        const qsizetype available = std::min(length, file.size() - contentStart);
        layout.sections.append(Section {*type, checksum, file.sliced(contentStart, available).toByteArray()});
        offset = contentStart + available + 1;
    }
    return layout;
}

const AcrossLiteLayout::Section *AcrossLiteLayout::section(AcrossLiteOptionalSection::SectionType type) const
{
    for (const Section &section : sections) {
        if (section.type == type)
            return &section;
    }
    return nullptr;
}

QString AcrossLiteLayout::decode(const QByteArray &bytes) const
{
    return platform::TextConverter::decode(bytes, stringEncoding).value_or(QString());
}
