/*
 * Walks the file once from its header, noting in plain phrases what a reader would drop or alter.
 * One running offset passes the two grids, the strings and then the sections, so each region is
 * found only by measuring those before it. A cut-short string therefore ends the walk at once, as
 * does a section that is unknown or cut short, while bad text, repeated sections and wrong sizes
 * are noted and passed over.
 */
#include "AcrossLiteReadingLosses.h"

#include "AcrossLiteRegions_p.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteHeaderField.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteLayout.h>

#include <QByteArrayView>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;
using SectionType = AcrossLiteOptionalSection::SectionType;

namespace
{

// Reads low byte first. Both bytes must lie inside the file; the quint8 casts keep a byte of 0x80
// or more from being sign-extended.
quint16 read16(QByteArrayView file, qsizetype offset)
{
    return quint16(quint8(file[offset]) | (quint8(file[offset + 1]) << 8));
}

/** The end of the NUL-terminated string at `offset` (its NUL), or nothing when the data ends first. */
std::optional<qsizetype> stringEnd(QByteArrayView file, qsizetype offset)
{
    // The offset equals the size when the previous string's NUL was the last byte.
    if (offset >= file.size())
        return std::nullopt;
    const void *nul = std::memchr(file.data() + offset, '\0', size_t(file.size() - offset));
    if (!nul)
        return std::nullopt;
    return static_cast<const char *>(nul) - file.data();
}

QString sectionName(QByteArrayView tag)
{
    return u"the "_s + QString::fromLatin1(tag) + u" section"_s;
}

} // namespace

QStringList acrossLiteReadingLosses(const QByteArray &data)
{
    QStringList losses;
    const std::optional<qsizetype> start = AcrossLiteLayout::headerOffset(data);
    if (!start)
        return losses;
    if (*start > 0)
        losses.append(u"the bytes before the puzzle"_s);
    const QByteArrayView file = QByteArrayView(data).sliced(*start);
    const qsizetype squares
        = qsizetype(AcrossLiteHeader::read(AcrossLiteHeaderField::width, file)) * AcrossLiteHeader::read(AcrossLiteHeaderField::height, file);
    const int clueCount = AcrossLiteHeader::read(AcrossLiteHeaderField::clueCount, file);
    const bool utf8 = AcrossLiteHeader::usesUTF8Strings(file);
    // The solution and fill grids take one byte per square each: a 15 × 15 puzzle has its strings
    // 450 bytes after the header.
    qsizetype offset = AcrossLiteHeader::Size + 2 * squares;
    if (squares <= 0 || file.size() < offset)
        return losses; // refused by the reader

    // Title, author, copyright and the clues; then the notes, which a file may leave out before its sections.
    bool badText = false;
    for (int i = 0; i < 3 + clueCount; ++i) {
        const std::optional<qsizetype> end = stringEnd(file, offset);
        if (!end) {
            losses.append(i < 3 ? u"the title, author and copyright are cut short"_s : u"the clues are cut short"_s);
            return losses;
        }
        // Once one string fails, the rest are no longer decoded, but the offset must still move
        // past them. The loss is reported once, however many strings are bad.
        badText = badText || !acrosslite::decodeText(file.sliced(offset, *end - offset), utf8);
        offset = *end + 1;
    }
    // A known tag right here means the notes were left out. Empty notes are a lone NUL, which
    // cannot begin a tag, so they take the branch below.
    const bool sectionFollows = file.size() - offset >= 4 && acrosslite::sectionTypeForTag(file.sliced(offset, 4));
    if (!sectionFollows && offset < file.size()) {
        const std::optional<qsizetype> end = stringEnd(file, offset);
        if (!end) {
            losses.append(u"the notes are cut short"_s);
            return losses;
        }
        badText = badText || !acrosslite::decodeText(file.sliced(offset, *end - offset), utf8);
        offset = *end + 1;
    }
    if (badText)
        losses.append(u"text that is not valid in the file’s encoding"_s);

    QList<SectionType> seen;
    while (offset < file.size()) {
        // Tag, length and checksum take eight bytes, so a shorter rest cannot start a record; this
        // also keeps the reads below in bounds.
        if (file.size() - offset < 8) {
            // A line break some writers end the file with holds nothing.
            const QByteArrayView rest = file.sliced(offset);
            if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c == '\n' || c == '\r' || c == '\0' || c == ' '; }))
                losses.append(u"the bytes after the puzzle"_s);
            break;
        }
        const QByteArrayView tag = file.sliced(offset, 4);
        const std::optional<SectionType> type = acrosslite::sectionTypeForTag(tag);
        if (!type) {
            losses.append(u"the data after the puzzle, which Vantrel does not read"_s);
            break;
        }
        const qsizetype length = read16(file, offset + 4);
        const qsizetype contentStart = offset + 8;
        // Only the content has to fit. A last section without its closing NUL is accepted.
        if (file.size() - contentStart < length) {
            losses.append(sectionName(tag) + u", which is cut short"_s);
            break;
        }
        const QByteArrayView content = file.sliced(contentStart, length);
        // Looking up a section by type gives the first one, so a later copy goes unused. It is
        // still measured below.
        if (seen.contains(*type))
            losses.append(u"a second copy of "_s + sectionName(tag));
        seen.append(*type);
        switch (*type) {
        case SectionType::cellState:
        case SectionType::puzzleMultiIndex:
            if (length != squares)
                losses.append(sectionName(tag) + u", whose size does not fit the grid"_s);
            break;
        case SectionType::userMulti:
            // Each entry ends in a NUL, even an empty one: a 2 × 2 grid with no entries is four
            // NULs. The last byte must be a NUL too, or an unterminated entry would slip past the
            // count.
            if (content.isEmpty() || content.back() != '\0' || content.count('\0') != squares)
                losses.append(sectionName(tag) + u", which is not one entry per square"_s);
            break;
        case SectionType::puzzleMulti:
        case SectionType::timer:
            break;
        }
        // Steps over the closing NUL. Where that is absent at the end of the data, the offset
        // lands one past the size and the loop condition stops before any slice is taken.
        offset = contentStart + length + 1;
    }
    return losses;
}
