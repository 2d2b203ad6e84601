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

/** What one square contributes to a grid and to the rebus sections. */
struct SquareText
{
    char gridByte = '-';
    std::optional<QString> rebus;
};

/**
 * The grid byte and rebus text of a square's text. `rebusCandidate` is the text the rebus section would
 * hold for a multi-character square (the first long answer for solutions, the entry for fills).
 */
SquareText squareText(const QString &first, const std::optional<QString> &rebusCandidate)
{
    SquareText result;
    result.rebus = rebusCandidate;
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
    const bool gridCanShow = isLatin1(lead) && lead != u'.' && lead != u':' && lead != u'-';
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
    QStringList clueTexts;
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

BlockMarks blockMarksOfImportedFile(const CrosswordPuzzle &puzzle, qint64 width, qint64 height)
{
    const std::optional<QByteArray> &data = puzzle.importedPuzzleData();
    if (!data || !puzzle.importedPuzzleUTI() || !CrosswordFormat(CrosswordFormat::acrossLite).utis().contains(*puzzle.importedPuzzleUTI()))
        return {};
    const std::optional<qsizetype> header = AcrossLiteLayout::headerOffset(*data);
    const qsizetype squares = width * height;
    if (!header || data->size() < *header + AcrossLiteHeader::Size + 2 * squares)
        return {};
    const QByteArrayView file = QByteArrayView(*data).sliced(*header);
    if (uchar(file[AcrossLiteHeader::offset(AcrossLiteHeaderField::width)]) != width
        || uchar(file[AcrossLiteHeader::offset(AcrossLiteHeaderField::height)]) != height)
        return {};
    return {file.sliced(AcrossLiteHeader::Size, squares), file.sliced(AcrossLiteHeader::Size + squares, squares)};
}

Plan makePlan(const CrosswordPuzzle &puzzle)
{
    Plan plan;
    plan.width = std::clamp<qint64>(puzzle.gridWidth(), 0, s_maximumDimension);
    plan.height = std::clamp<qint64>(puzzle.gridHeight(), 0, s_maximumDimension);
    const qsizetype squares = plan.width * plan.height;
    plan.solution.reserve(squares);
    plan.fill.reserve(squares);

    // The first clue of each direction whose word starts on a square, by the square's index.
    std::vector<const QString *> acrossStarts(size_t(squares), nullptr);
    std::vector<const QString *> downStarts(size_t(squares), nullptr);
    const auto noteStarts = [&plan](const CrosswordPuzzle::ClueList &clues, std::vector<const QString *> &starts) {
        for (const auto &clue : clues) {
            if (!clue || !clue->gridWord())
                continue;
            const GridPosition start = clue->gridWord()->startingSquare();
            if (start.column < 0 || start.row < 0 || start.column >= plan.width || start.row >= plan.height)
                continue;
            const qint64 index = start.row * plan.width + start.column;
            if (!starts[size_t(index)])
                starts[size_t(index)] = &clue->text();
        }
    };
    noteStarts(puzzle.acrossClues(), acrossStarts);
    noteStarts(puzzle.downClues(), downStarts);
    plan.clueTexts.reserve(puzzle.acrossClues().size() + puzzle.downClues().size());

    const BlockMarks blockMarks = blockMarksOfImportedFile(puzzle, plan.width, plan.height);
    const auto blockMark = [&](QByteArrayView marks, qsizetype index) {
        const char mark = marks.isEmpty() ? '.' : marks[index];
        return mark == '.' || mark == ':' || mark == '-' ? mark : '.';
    };
    for (qint64 row = 0; row < plan.height; ++row) {
        for (qint64 column = 0; column < plan.width; ++column) {
            const qsizetype index = row * plan.width + column;
            // Read in place: every export and every upload writes each square.
            const auto &square = AcrossLiteSquares::at(puzzle, column, row);
            const PuzzleCellAttributes attributes = square.attributes;
            if (!attributes.contains(PuzzleCellAttributes::white)) {
                // "." as nearly every writer has it, diagramless puzzles included, unless the file read used ":".
                plan.solution.append(blockMark(blockMarks.solution, index));
                plan.fill.append(blockMark(blockMarks.fill, index));
            } else {
                static const QString none;
                const QStringList &answers = square.answers;
                std::optional<QString> longAnswer;
                for (const QString &answer : answers) {
                    if (characterCount(answer) > 1) {
                        longAnswer = answer;
                        break;
                    }
                }
                SquareText solution = squareText(answers.isEmpty() ? none : answers.constFirst(), longAnswer);
                // The letter the file read showed for this square, which a scrambled grid or another writer
                // chose differently from the answer's first letter.
                if (solution.rebus && square.gridLetter != 0 && square.gridLetter <= 0xFF)
                    solution.gridByte = char(square.gridLetter);
                plan.solution.append(solution.gridByte);
                if (solution.rebus)
                    plan.solutionRebus.append({index, withoutNuls(*solution.rebus)});

                const QString &entry = square.entry;
                const SquareText fill = squareText(entry, characterCount(entry) > 1 ? std::optional<QString>(entry) : std::nullopt);
                plan.fill.append(fill.gridByte);
                if (fill.rebus)
                    plan.userRebus.append({index, withoutNuls(*fill.rebus)});
            }

            if (const QString *text = acrossStarts[size_t(index)])
                plan.clueTexts.append(*text);
            if (const QString *text = downStarts[size_t(index)])
                plan.clueTexts.append(*text);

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

    plan.clueCount = std::min<qsizetype>(puzzle.acrossClues().size() + puzzle.downClues().size(), s_maximumClueCount);
    plan.clueTexts.resize(plan.clueCount);
    return plan;
}

/** Whether the puzzle came from an Across Lite file, and whether its strings were UTF-8 (version 2.0 and above). */
std::optional<bool> acrossLiteFileUsedUTF8(const CrosswordPuzzle &puzzle)
{
    const std::optional<QByteArray> &data = puzzle.importedPuzzleData();
    if (!data || !puzzle.importedPuzzleUTI() || !CrosswordFormat(CrosswordFormat::acrossLite).utis().contains(*puzzle.importedPuzzleUTI()))
        return std::nullopt;
    const std::optional<qsizetype> header = AcrossLiteLayout::headerOffset(*data);
    if (!header)
        return std::nullopt;
    return AcrossLiteHeader::usesUTF8Strings(QByteArrayView(*data).sliced(*header));
}

/**
 * How the strings are written: UTF-8 (version 2.0) when some text does not fit ISO Latin-1 or the file the
 * puzzle came from had UTF-8 strings; else ISO Latin-1, with Windows-1252's characters in 0x80–0x9F for a
 * puzzle read from such a file (which is how it read them), so that writing it back gives the strings and
 * checksums it had.
 */
enum class StringEncoding { utf8, latin1, windows1252 };

StringEncoding stringEncodingOf(const CrosswordPuzzle &puzzle, const Plan &plan)
{
    const std::optional<bool> fileUsedUTF8 = acrossLiteFileUsedUTF8(puzzle);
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

/** The text in the file's encoding; no bytes when it does not fit (a lone surrogate in UTF-8, say). */
QByteArray encoded(const QString &text, StringEncoding encoding)
{
    const QString clean = withoutNuls(text);
    // Qt's own conversions are exact for text that fits, and need no converter.
    switch (encoding) {
    case StringEncoding::utf8:
        return QStringView(clean).isValidUtf16() ? clean.toUtf8() : QByteArray();
    case StringEncoding::windows1252:
        return acrosslite::encodeLegacyText(clean).value_or(QByteArray());
    case StringEncoding::latin1:
        break;
    }
    return std::all_of(clean.cbegin(), clean.cend(), [](QChar c) { return isLatin1(c); }) ? clean.toLatin1() : QByteArray();
}

void appendSection(QByteArray &data, SectionType type, const QByteArray &content)
{
    if (const std::optional<QByteArray> record = AcrossLiteOptionalSection::encode(type, content))
        data.append(*record);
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
    if (!m_usesUTF8)
        m_usesUTF8 = stringEncodingOf(*m_puzzle, makePlan(*m_puzzle)) == StringEncoding::utf8;
    return *m_usesUTF8 ? TextEncoding::UTF8 : TextEncoding::ISOLatin1;
}

QByteArray AcrossLiteEncoder::acrossLiteData() const
{
    const CrosswordPuzzle &puzzle = *m_puzzle;
    const Plan plan = makePlan(puzzle);
    const StringEncoding encoding = stringEncodingOf(puzzle, plan);
    m_usesUTF8 = encoding == StringEncoding::utf8;

    QByteArray data(AcrossLiteHeader::Size, '\0');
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

    AcrossLiteChecksum::Strings strings;
    strings.title = encoded(puzzle.title(), encoding);
    strings.author = encoded(puzzle.author(), encoding);
    strings.copyright = encoded(puzzle.copyright(), encoding);
    strings.clues.reserve(plan.clueTexts.size());
    for (const QString &text : plan.clueTexts)
        strings.clues.append(encoded(text, encoding));
    strings.notes = encoded(puzzle.puzzleNotes(), encoding);

    qsizetype textSize = strings.title.size() + strings.author.size() + strings.copyright.size() + strings.notes.size() + 4;
    for (const QByteArray &clue : std::as_const(strings.clues))
        textSize += clue.size() + 1;
    data.reserve(data.size() + plan.solution.size() + plan.fill.size() + textSize + 8 * plan.solution.size());
    data.append(plan.solution);
    data.append(plan.fill);
    for (const QByteArray *bytes : {&strings.title, &strings.author, &strings.copyright})
        data.append(*bytes).append('\0');
    for (const QByteArray &clue : std::as_const(strings.clues))
        data.append(clue).append('\0');
    data.append(strings.notes).append('\0');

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
                table.append(encoded(QString::asprintf("%2d:", next) + answer + u';', encoding));
                key = keys.insert(answer, next);
            }
            index[square] = char(*key + 1);
        }
        appendSection(data, SectionType::puzzleMulti, table);
        appendSection(data, SectionType::puzzleMultiIndex, index);
    }
    if (!plan.userRebus.isEmpty()) {
        QList<QString> entries(plan.width * plan.height);
        for (const auto &[square, entry] : plan.userRebus)
            entries[square] = entry;
        QByteArray content;
        for (const QString &entry : std::as_const(entries))
            content.append(encoded(entry, encoding)).append('\0');
        appendSection(data, SectionType::userMulti, content);
    }
    if (plan.flags)
        appendSection(data, SectionType::cellState, *plan.flags);
    const double elapsed = puzzle.elapsedSolvingTime();
    const bool hasElapsed = std::isfinite(elapsed) && elapsed > 0;
    // A file that came with a timer keeps it, running or stopped as it was, even at zero seconds.
    if (hasElapsed || puzzle.storedTimerState()) {
        const qint64 seconds = hasElapsed ? qint64(std::min(elapsed, 1e15)) : 0;
        appendSection(data, SectionType::timer, QByteArray::number(seconds) + ',' + QByteArray::number(puzzle.storedTimerState().value_or(0)));
    }

    // The checksums cover the strings exactly as written, so validating readers agree with them.
    // The file checksum runs on from the board description through both grids and the strings, while each of
    // those regions also has a checksum of its own: both come from one pass over each region.
    const QByteArrayView cib = QByteArrayView(data).sliced(AcrossLiteHeader::offset(AcrossLiteHeaderField::cib), 8);
    const quint16 cibChecksum = AcrossLiteChecksum::checksum(cib);
    AcrossLiteHeader::write(cibChecksum, AcrossLiteHeaderField::cibChecksum, data);
    const auto [afterSolution, solutionChecksum] = AcrossLiteChecksum::checksums(plan.solution, cibChecksum, 0);
    const auto [afterFill, fillChecksum] = AcrossLiteChecksum::checksums(plan.fill, afterSolution, 0);
    const auto [fileChecksum, textChecksum] = AcrossLiteChecksum::textChecksums(strings, afterFill, 0);
    AcrossLiteHeader::write(fileChecksum, AcrossLiteHeaderField::fileChecksum, data);
    const auto masked = AcrossLiteChecksum::maskedChecksums(cibChecksum, solutionChecksum, fillChecksum, textChecksum);
    data.replace(AcrossLiteHeader::offset(AcrossLiteHeaderField::maskedChecksums), 8, reinterpret_cast<const char *>(masked.data()), 8);
    return data;
}
