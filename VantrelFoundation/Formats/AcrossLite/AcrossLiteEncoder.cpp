#include "AcrossLiteEncoder.h"

#include "AcrossLiteRegions_p.h"
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteChecksum.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteDecoder.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteHeaderField.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteLayout.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteOptionalSection.h>
#include <VantrelFoundation/Formats/FormatText.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;
using SectionType = AcrossLiteOptionalSection::SectionType;
using platform::TextEncoding;

/** The writer's way to the puzzle's squares in place (the puzzle lets it in). */
struct AcrossLiteSquares
{
    /** The square of a position inside the grid. */
    static const auto &at(const CrosswordPuzzle &puzzle, qint64 column, qint64 row)
    {
        Q_ASSERT(column >= 0 && row >= 0 && column < puzzle.gridWidth() && row < puzzle.gridHeight());
        return puzzle.m_squares[size_t(row * puzzle.gridWidth() + column)];
    }
};

namespace
{

constexpr qint64 s_maximumDimension = 255;
constexpr qsizetype s_maximumClueCount = 0xFFFF;
/** A GRBS byte holds key + 1 and keys count from 1. */
constexpr int s_maximumRebusKey = 254;
constexpr quint16 s_noSolutionTag = 0x0002;
constexpr quint16 s_scrambledTag = 0x0004;

/** A NUL inside a string would end it early and shift everything after it. */
QString withoutNuls(const QString &text)
{
    if (!text.contains(QChar(0)))
        return text;
    QString cleaned = text;
    cleaned.remove(QChar(0));
    return cleaned;
}

bool isLatin1(QChar character)
{
    return character.unicode() <= 0xFF;
}

/** Characters as the format counts them (user-perceived), quickly for the usual one letter or plain words. */
qsizetype characterCount(const QString &text)
{
    if (text.size() <= 1)
        return text.size();
    // Below U+0300 nothing combines with its neighbour (CR LF aside, which answers do not hold).
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; }))
        return text.size();
    return FormatText::characterCount(text);
}

/** A character a grid shows as itself. */
bool isPlainGridCharacter(QChar character)
{
    return isLatin1(character) && character != u'.' && character != u':' && character != u'-';
}

/**
 * Whether a white square is the usual one, which needs nothing in the rebus sections: no answer or one answer of
 * one character the grid shows, and no entry or an entry of one such character.
 */
bool isPlainSquare(const QStringList &answers, const QString &entry)
{
    const bool plainAnswer
        = answers.isEmpty() || (answers.size() == 1 && answers.constFirst().size() == 1 && isPlainGridCharacter(answers.constFirst().front()));
    return plainAnswer && (entry.isEmpty() || (entry.size() == 1 && isPlainGridCharacter(entry.front())));
}

/** What one square contributes to a grid and to the rebus sections. */
struct SquareText
{
    char gridByte = '-';
    std::optional<QString> rebus;
};

/**
 * The grid byte and rebus text of a square's text. `rebusCandidate` is the text the rebus section would
 * hold for a multi-character square (the first long answer for solutions, the entry for fills), or null.
 */
SquareText squareText(const QString &first, const QString *rebusCandidate)
{
    SquareText result;
    if (rebusCandidate)
        result.rebus = *rebusCandidate;
    if (first.isEmpty())
        return result;
    const QChar lead = first.front();
    // Only the single characters ".", "-" and ":" have substitution words.
    const bool substituted = first.size() == 1 && (lead == u'.' || lead == u'-' || lead == u':');
    if (!result.rebus) {
        if (substituted)
            result.rebus = AcrossLiteDecoder::substitutionWord(first);
        else if (!isLatin1(lead))
            result.rebus = first;
    }
    const bool gridCanShow = isPlainGridCharacter(lead);
    // Without a rebus text to restore it, a square that the grid cannot show stays unknown ("-").
    result.gridByte = gridCanShow ? char(lead.unicode()) : '-';
    return result;
}

struct Plan
{
    qint64 width = 0;
    qint64 height = 0;
    QByteArray solution;
    QByteArray fill;
    /** Square index → text, in index order. */
    QList<std::pair<qsizetype, QString>> solutionRebus;
    QList<std::pair<qsizetype, QString>> userRebus;
    std::optional<QByteArray> flags;
    /** The clue texts in writing order, as many as clueCount; null for a clue with no text there. */
    std::vector<const QString *> clueTexts;
    qsizetype clueCount = 0;
};

/**
 * The grids of the Across Lite file the puzzle was read from, when it has the puzzle's size: its black squares
 * are written back with the marks it had ("." or ":", some writers of diagramless and scrambled grids using
 * the latter, and in the fill grid also "-"). Empty views otherwise.
 */
struct BlockMarks
{
    QByteArrayView solution;
    QByteArrayView fill;
};

/** The Across Lite file the puzzle was read from, from its header on; empty when it came from elsewhere. */
QByteArrayView importedAcrossLiteFile(const CrosswordPuzzle &puzzle)
{
    static const QStringList acrossLiteUTIs = CrosswordFormat(CrosswordFormat::acrossLite).utis();
    const std::optional<QByteArray> &data = puzzle.importedPuzzleData();
    if (!data || !puzzle.importedPuzzleUTI() || !acrossLiteUTIs.contains(*puzzle.importedPuzzleUTI()))
        return {};
    const std::optional<qsizetype> header = AcrossLiteLayout::headerOffset(*data);
    if (!header)
        return {};
    return QByteArrayView(*data).sliced(*header);
}

BlockMarks blockMarksOfImportedFile(QByteArrayView file, qint64 width, qint64 height)
{
    const qsizetype squares = width * height;
    if (file.isEmpty() || file.size() < AcrossLiteHeader::Size + 2 * squares)
        return {};
    if (uchar(file[AcrossLiteHeader::offset(AcrossLiteHeaderField::width)]) != width
        || uchar(file[AcrossLiteHeader::offset(AcrossLiteHeaderField::height)]) != height)
        return {};
    return {file.sliced(AcrossLiteHeader::Size, squares), file.sliced(AcrossLiteHeader::Size + squares, squares)};
}

/**
 * Adds the clue texts in the order the file has them: by the square each word starts on, across before down,
 * only the first clue of a direction starting on a square, and none starting off the grid.
 */
void addClueTexts(Plan &plan, const CrosswordPuzzle::ClueList &acrossClues, const CrosswordPuzzle::ClueList &downClues)
{
    // The square index a clue's word starts on, or -1.
    const auto startIndex = [&plan](const std::shared_ptr<PuzzleClue> &clue) -> qint64 {
        if (!clue || !clue->gridWord())
            return -1;
        const GridPosition start = clue->gridWord()->startingSquare();
        if (start.column < 0 || start.row < 0 || start.column >= plan.width || start.row >= plan.height)
            return -1;
        return start.row * plan.width + start.column;
    };
    const auto strictlyAscending = [&startIndex](const CrosswordPuzzle::ClueList &clues) {
        qint64 last = -1;
        for (const auto &clue : clues) {
            const qint64 index = startIndex(clue);
            if (index < 0)
                continue;
            if (index <= last)
                return false;
            last = index;
        }
        return true;
    };
    if (strictlyAscending(acrossClues) && strictlyAscending(downClues)) {
        // Each list in the order of its squares, as nearly every puzzle has them: one merge gives the order.
        auto across = acrossClues.cbegin();
        auto down = downClues.cbegin();
        qint64 acrossIndex = -1;
        qint64 downIndex = -1;
        const auto advance = [&startIndex](auto &it, auto end, qint64 &index) {
            for (; it != end; ++it) {
                if ((index = startIndex(*it)) >= 0)
                    return;
            }
            index = -1;
        };
        advance(across, acrossClues.cend(), acrossIndex);
        advance(down, downClues.cend(), downIndex);
        while (acrossIndex >= 0 || downIndex >= 0) {
            if (acrossIndex >= 0 && (downIndex < 0 || acrossIndex <= downIndex)) {
                plan.clueTexts.push_back(&(*across)->text());
                ++across;
                advance(across, acrossClues.cend(), acrossIndex);
            } else {
                plan.clueTexts.push_back(&(*down)->text());
                ++down;
                advance(down, downClues.cend(), downIndex);
            }
        }
        return;
    }
    // Otherwise the first clue of each direction whose word starts on a square, by the square's index.
    const qsizetype squares = plan.width * plan.height;
    std::vector<const QString *> acrossStarts(size_t(squares), nullptr);
    std::vector<const QString *> downStarts(size_t(squares), nullptr);
    const auto noteStarts = [&startIndex](const CrosswordPuzzle::ClueList &clues, std::vector<const QString *> &starts) {
        for (const auto &clue : clues) {
            const qint64 index = startIndex(clue);
            if (index >= 0 && !starts[size_t(index)])
                starts[size_t(index)] = &clue->text();
        }
    };
    noteStarts(acrossClues, acrossStarts);
    noteStarts(downClues, downStarts);
    for (qsizetype index = 0; index < squares; ++index) {
        if (const QString *text = acrossStarts[size_t(index)])
            plan.clueTexts.push_back(text);
        if (const QString *text = downStarts[size_t(index)])
            plan.clueTexts.push_back(text);
    }
}

Plan makePlan(const CrosswordPuzzle &puzzle, QByteArrayView importedFile)
{
    Plan plan;
    plan.width = std::clamp<qint64>(puzzle.gridWidth(), 0, s_maximumDimension);
    plan.height = std::clamp<qint64>(puzzle.gridHeight(), 0, s_maximumDimension);
    const qsizetype squares = plan.width * plan.height;
    // Written square by square in place: every export and every upload writes each square.
    plan.solution = QByteArray(squares, Qt::Uninitialized);
    plan.fill = QByteArray(squares, Qt::Uninitialized);
    char *solutionBytes = plan.solution.data();
    char *fillBytes = plan.fill.data();

    plan.clueCount = std::min<qsizetype>(puzzle.acrossClues().size() + puzzle.downClues().size(), s_maximumClueCount);
    plan.clueTexts.reserve(size_t(plan.clueCount));
    addClueTexts(plan, puzzle.acrossClues(), puzzle.downClues());

    const BlockMarks blockMarks = blockMarksOfImportedFile(importedFile, plan.width, plan.height);
    const auto blockMark = [&](QByteArrayView marks, qsizetype index) {
        const char mark = marks.isEmpty() ? '.' : marks[index];
        return mark == '.' || mark == ':' || mark == '-' ? mark : '.';
    };
    for (qint64 row = 0; row < plan.height; ++row) {
        for (qint64 column = 0; column < plan.width; ++column) {
            const qsizetype index = row * plan.width + column;
            const auto &square = AcrossLiteSquares::at(puzzle, column, row);
            const PuzzleCellAttributes attributes = square.attributes;
            const QStringList &answers = square.answers;
            const QString &entry = square.entry;
            if (!attributes.contains(PuzzleCellAttributes::white)) {
                // "." as nearly every writer has it, diagramless puzzles included, unless the file read used ":".
                solutionBytes[index] = blockMark(blockMarks.solution, index);
                fillBytes[index] = blockMark(blockMarks.fill, index);
            } else if (isPlainSquare(answers, entry)) {
                solutionBytes[index] = answers.isEmpty() ? '-' : char(answers.constFirst().front().unicode());
                fillBytes[index] = entry.isEmpty() ? '-' : char(entry.front().unicode());
            } else {
                static const QString none;
                const QString *longAnswer = nullptr;
                for (const QString &answer : answers) {
                    if (characterCount(answer) > 1) {
                        longAnswer = &answer;
                        break;
                    }
                }
                SquareText solution = squareText(answers.isEmpty() ? none : answers.constFirst(), longAnswer);
                // The letter the file read showed for this square, which a scrambled grid or another writer
                // chose differently from the answer's first letter.
                if (solution.rebus && square.gridLetter != 0 && square.gridLetter <= 0xFF)
                    solution.gridByte = char(square.gridLetter);
                solutionBytes[index] = solution.gridByte;
                if (solution.rebus)
                    plan.solutionRebus.append({index, withoutNuls(*solution.rebus)});

                const SquareText fill = squareText(entry, characterCount(entry) > 1 ? &entry : nullptr);
                fillBytes[index] = fill.gridByte;
                if (fill.rebus)
                    plan.userRebus.append({index, withoutNuls(*fill.rebus)});
            }

            quint8 flag = 0;
            if (attributes.contains(PuzzleCellAttributes::circled) || attributes.contains(PuzzleCellAttributes::shaded))
                flag |= 0x80;
            const PuzzleCellState mark = square.status;
            if (mark == PuzzleCellState::markedRevealed)
                flag |= 0x40;
            else if (mark == PuzzleCellState::markedIncorrect)
                flag |= 0x20;
            else if (mark == PuzzleCellState::markedCorrected)
                flag |= 0x10;
            if (flag != 0) {
                if (!plan.flags)
                    plan.flags = QByteArray(squares, '\0');
                (*plan.flags)[index] = char(flag);
            }
        }
    }

    plan.clueTexts.resize(size_t(plan.clueCount), nullptr);
    return plan;
}

/** Whether the puzzle came from an Across Lite file, and whether its strings were UTF-8 (version 2.0 and above). */
std::optional<bool> acrossLiteFileUsedUTF8(QByteArrayView importedFile)
{
    if (importedFile.isEmpty())
        return std::nullopt;
    return AcrossLiteHeader::usesUTF8Strings(importedFile);
}

/**
 * How the strings are written: UTF-8 (version 2.0) when some text does not fit ISO Latin-1 or the file the
 * puzzle came from had UTF-8 strings; else ISO Latin-1, with Windows-1252's characters in 0x80–0x9F for a
 * puzzle read from such a file (which is how it read them), so that writing it back gives the strings and
 * checksums it had.
 */
enum class StringEncoding { utf8, latin1, windows1252 };

StringEncoding stringEncodingOf(const CrosswordPuzzle &puzzle, const Plan &plan, QByteArrayView importedFile)
{
    const std::optional<bool> fileUsedUTF8 = acrossLiteFileUsedUTF8(importedFile);
    if (fileUsedUTF8 && *fileUsedUTF8)
        return StringEncoding::utf8;
    const bool windows1252 = fileUsedUTF8.has_value();
    // Rebus answers and multi-letter entries share the strings' encoding, so they decide it too.
    const auto fits = [windows1252](const QString &text) {
        return std::all_of(text.cbegin(), text.cend(), [windows1252](QChar c) { return windows1252 ? acrosslite::hasLegacyByte(c) : isLatin1(c); });
    };
    bool fitting = fits(puzzle.title()) && fits(puzzle.author()) && fits(puzzle.copyright()) && fits(puzzle.puzzleNotes());
    for (const CrosswordPuzzle::ClueList *clues : {&puzzle.acrossClues(), &puzzle.downClues()}) {
        for (const auto &clue : *clues)
            fitting = fitting && (!clue || fits(clue->text()));
    }
    for (const auto &[index, text] : plan.solutionRebus)
        fitting = fitting && fits(text);
    for (const auto &[index, text] : plan.userRebus)
        fitting = fitting && fits(text);
    if (!fitting)
        return StringEncoding::utf8;
    return windows1252 ? StringEncoding::windows1252 : StringEncoding::latin1;
}

/** The most bytes encodeInto() writes for one UTF-16 unit. */
qsizetype bytesPerUnit(StringEncoding encoding)
{
    return encoding == StringEncoding::utf8 ? 3 : 1;
}

/**
 * Writes the text in the file's encoding at `begin`, which has room for bytesPerUnit() bytes per unit, without its
 * NULs (one would end the string early and shift everything after it), and answers how many bytes it took; 0 when
 * the text does not fit (a lone surrogate in UTF-8, a character the legacy encoding lacks). Converted straight
 * into the file in one pass: every string of every file written goes through here.
 */
qsizetype encodeInto(uchar *const begin, QStringView text, StringEncoding encoding)
{
    uchar *p = begin;
    const char16_t *u = text.utf16();
    const char16_t *const end = u + text.size();
    // Most text is ASCII, which every encoding here writes as it is.
    while (u != end && *u < 0x80 && *u != 0)
        *p++ = uchar(*u++);
    bool fits = true;
    switch (encoding) {
    case StringEncoding::utf8:
        for (; u != end; ++u) {
            const char16_t c = *u;
            if (c < 0x80) {
                if (c != 0)
                    *p++ = uchar(c);
            } else if (c < 0x800) {
                *p++ = uchar(0xC0 | (c >> 6));
                *p++ = uchar(0x80 | (c & 0x3F));
            } else if (!QChar::isSurrogate(c)) {
                *p++ = uchar(0xE0 | (c >> 12));
                *p++ = uchar(0x80 | ((c >> 6) & 0x3F));
                *p++ = uchar(0x80 | (c & 0x3F));
            } else {
                // Only a whole pair is text; NULs between its halves go before it is judged, as they go from the file.
                const char16_t *low = u + 1;
                while (low != end && *low == 0)
                    ++low;
                if (!QChar::isHighSurrogate(c) || low == end || !QChar::isLowSurrogate(*low)) {
                    fits = false;
                    break;
                }
                const char32_t ucs4 = QChar::surrogateToUcs4(c, *low);
                *p++ = uchar(0xF0 | (ucs4 >> 18));
                *p++ = uchar(0x80 | ((ucs4 >> 12) & 0x3F));
                *p++ = uchar(0x80 | ((ucs4 >> 6) & 0x3F));
                *p++ = uchar(0x80 | (ucs4 & 0x3F));
                u = low;
            }
        }
        break;
    case StringEncoding::windows1252:
        for (; u != end; ++u) {
            if (*u == 0)
                continue;
            const char byte = acrosslite::legacyByte(*u);
            if (byte == 0) {
                fits = false;
                break;
            }
            *p++ = uchar(byte);
        }
        break;
    case StringEncoding::latin1:
        for (; u != end; ++u) {
            if (*u > 0xFF) {
                fits = false;
                break;
            }
            if (*u != 0)
                *p++ = uchar(*u);
        }
        break;
    }
    return fits ? qsizetype(p - begin) : 0;
}

/** encodeInto() at the end of `out`. */
qsizetype appendEncoded(QByteArray &out, QStringView text, StringEncoding encoding)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * bytesPerUnit(encoding));
    const qsizetype length = encodeInto(reinterpret_cast<uchar *>(out.data()) + start, text, encoding);
    out.resize(start + length);
    return length;
}

} // namespace

AcrossLiteEncoder::AcrossLiteEncoder(std::shared_ptr<const CrosswordPuzzle> puzzle)
    : m_puzzle(std::move(puzzle))
{
    Q_ASSERT(m_puzzle);
}

QByteArray AcrossLiteEncoder::acrossLiteDataRepresentation(const CrosswordPuzzle &puzzle)
{
    // The encoder shares the puzzle without owning it: the caller keeps it alive for this call.
    return AcrossLiteEncoder(std::shared_ptr<const CrosswordPuzzle>(&puzzle, [](const CrosswordPuzzle *) {})).acrossLiteData();
}

TextEncoding AcrossLiteEncoder::stringEncoding() const
{
    if (!m_usesUTF8) {
        const QByteArrayView importedFile = importedAcrossLiteFile(*m_puzzle);
        m_usesUTF8 = stringEncodingOf(*m_puzzle, makePlan(*m_puzzle, importedFile), importedFile) == StringEncoding::utf8;
    }
    return *m_usesUTF8 ? TextEncoding::UTF8 : TextEncoding::ISOLatin1;
}

QByteArray AcrossLiteEncoder::acrossLiteData() const
{
    const CrosswordPuzzle &puzzle = *m_puzzle;
    const QByteArrayView importedFile = importedAcrossLiteFile(puzzle);
    const Plan plan = makePlan(puzzle, importedFile);
    const StringEncoding encoding = stringEncodingOf(puzzle, plan, importedFile);
    m_usesUTF8 = encoding == StringEncoding::utf8;

    QByteArray data(AcrossLiteHeader::Size, '\0');
    // Room for the grids, the strings at their longest and the usual sections, so that the file is not moved
    // while it grows.
    qsizetype textUnits = puzzle.title().size() + puzzle.author().size() + puzzle.copyright().size() + puzzle.puzzleNotes().size();
    for (const QString *text : plan.clueTexts)
        textUnits += text ? text->size() : 0;
    const qsizetype squares = plan.solution.size();
    data.reserve(AcrossLiteHeader::Size + 2 * squares + (encoding == StringEncoding::utf8 ? 3 : 1) * textUnits + qsizetype(plan.clueTexts.size()) + 4
        + 3 * squares + 64);
    data.replace(AcrossLiteHeader::offset(AcrossLiteHeaderField::magic), 11, AcrossLiteHeader::Magic);
    data.replace(AcrossLiteHeader::offset(AcrossLiteHeaderField::version), 3, *m_usesUTF8 ? "2.0" : "1.4");
    AcrossLiteHeader::write(quint16(plan.width), AcrossLiteHeaderField::width, data);
    AcrossLiteHeader::write(quint16(plan.height), AcrossLiteHeaderField::height, data);
    AcrossLiteHeader::write(quint16(plan.clueCount), AcrossLiteHeaderField::clueCount, data);
    AcrossLiteHeader::write(0x01, AcrossLiteHeaderField::puzzleTypeLow, data);
    AcrossLiteHeader::write(puzzle.isDiagramless() ? 0x04 : 0x00, AcrossLiteHeaderField::puzzleTypeHigh, data);
    switch (puzzle.solutionState()) {
    case CrosswordPuzzle::SolutionState::available:
        break;
    case CrosswordPuzzle::SolutionState::notProvided:
        AcrossLiteHeader::write(s_noSolutionTag, AcrossLiteHeaderField::scrambledTag, data);
        break;
    case CrosswordPuzzle::SolutionState::scrambled:
        AcrossLiteHeader::write(s_scrambledTag, AcrossLiteHeaderField::scrambledTag, data);
        // The checksum of the unscrambled solution, which unlocking with the key is checked against.
        data[30] = char(puzzle.scrambledSolutionChecksum() & 0xFF);
        data[31] = char(puzzle.scrambledSolutionChecksum() >> 8);
        break;
    }

    data.append(plan.solution);
    data.append(plan.fill);
    // Each string where it went in the file, for the checksums.
    struct Span
    {
        qsizetype offset = 0;
        qsizetype length = 0;
    };
    // The strings go straight into room made once for all of them at their longest, then the file is cut to what
    // they took: a resize or two per string cost more than encoding it.
    qsizetype end = data.size();
    data.resize(end + textUnits * bytesPerUnit(encoding) + 4 + qsizetype(plan.clueTexts.size()));
    uchar *const bytes = reinterpret_cast<uchar *>(data.data());
    const auto appendString = [bytes, &end, encoding](QStringView text) {
        const Span span {end, encodeInto(bytes + end, text, encoding)};
        bytes[end + span.length] = 0;
        end += span.length + 1;
        return span;
    };
    const Span title = appendString(puzzle.title());
    const Span author = appendString(puzzle.author());
    const Span copyright = appendString(puzzle.copyright());
    std::vector<Span> clues;
    clues.reserve(plan.clueTexts.size());
    for (const QString *text : plan.clueTexts)
        clues.push_back(appendString(text ? QStringView(*text) : QStringView()));
    const Span notes = appendString(puzzle.puzzleNotes());
    data.resize(end);

    if (!plan.solutionRebus.isEmpty()) {
        QByteArray table;
        QByteArray index(plan.width * plan.height, '\0');
        QHash<QString, int> keys;
        for (const auto &[square, answer] : plan.solutionRebus) {
            // The table separates keys from answers with ":" and entries with ";": such an answer has no form there.
            if (answer.contains(u':') || answer.contains(u';'))
                continue;
            auto key = keys.constFind(answer);
            if (key == keys.constEnd()) {
                if (keys.size() >= s_maximumRebusKey)
                    continue;
                const int next = int(keys.size()) + 1;
                // The key right-aligned in two characters, as "%2d" has it.
                const QString entry = (next < 10 ? u" "_s : QString()) + QString::number(next) + u':' + answer + u';';
                appendEncoded(table, entry, encoding);
                key = keys.insert(answer, next);
            }
            index[square] = char(*key + 1);
        }
        AcrossLiteOptionalSection::appendRecord(data, SectionType::puzzleMulti, table);
        AcrossLiteOptionalSection::appendRecord(data, SectionType::puzzleMultiIndex, index);
    }
    if (!plan.userRebus.isEmpty()) {
        std::vector<const QString *> entries(size_t(plan.width * plan.height), nullptr);
        for (const auto &[square, entry] : plan.userRebus)
            entries[size_t(square)] = &entry;
        QByteArray content;
        for (const QString *entry : entries) {
            if (entry)
                appendEncoded(content, *entry, encoding);
            content.append('\0');
        }
        AcrossLiteOptionalSection::appendRecord(data, SectionType::userMulti, content);
    }
    if (plan.flags)
        AcrossLiteOptionalSection::appendRecord(data, SectionType::cellState, *plan.flags);
    const double elapsed = puzzle.elapsedSolvingTime();
    const bool hasElapsed = std::isfinite(elapsed) && elapsed > 0;
    // A file that came with a timer keeps it, running or stopped as it was, even at zero seconds.
    if (hasElapsed || puzzle.storedTimerState()) {
        const qint64 seconds = hasElapsed ? qint64(std::min(elapsed, 1e15)) : 0;
        const QByteArray timer = QByteArray::number(seconds) + ',' + QByteArray::number(puzzle.storedTimerState().value_or(0));
        AcrossLiteOptionalSection::appendRecord(data, SectionType::timer, timer);
    }

    // The checksums cover the strings exactly as written, so validating readers agree with them.
    // The file checksum runs on from the board description through both grids and the strings, while each of
    // those regions also has a checksum of its own: both come from one pass over each region.
    const QByteArrayView file(data);
    const quint16 cibChecksum = AcrossLiteChecksum::checksum(file.sliced(AcrossLiteHeader::offset(AcrossLiteHeaderField::cib), 8));
    const auto [afterSolution, solutionChecksum] = AcrossLiteChecksum::checksums(plan.solution, cibChecksum, 0);
    const auto [afterFill, fillChecksum] = AcrossLiteChecksum::checksums(plan.fill, afterSolution, 0);
    const auto written = [&file](Span span) { return file.sliced(span.offset, span.length); };
    QList<QByteArrayView> clueTexts;
    clueTexts.reserve(clues.size());
    for (const Span &clue : clues)
        clueTexts.append(written(clue));
    const auto [fileChecksum, textChecksum]
        = AcrossLiteChecksum::textChecksums(written(title), written(author), written(copyright), clueTexts, written(notes), afterFill, 0);
    AcrossLiteHeader::write(cibChecksum, AcrossLiteHeaderField::cibChecksum, data);
    AcrossLiteHeader::write(fileChecksum, AcrossLiteHeaderField::fileChecksum, data);
    const auto masked = AcrossLiteChecksum::maskedChecksums(cibChecksum, solutionChecksum, fillChecksum, textChecksum);
    data.replace(AcrossLiteHeader::offset(AcrossLiteHeaderField::maskedChecksums), 8, reinterpret_cast<const char *>(masked.data()), 8);
    return data;
}
