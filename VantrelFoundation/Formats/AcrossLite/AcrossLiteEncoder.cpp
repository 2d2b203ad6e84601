#include "AcrossLiteEncoder.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteChecksum.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteDecoder.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteHeaderField.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteOptionalSection.h>
#include <VantrelFoundation/Formats/FormatText.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using SectionType = AcrossLiteOptionalSection::SectionType;
using platform::TextConverter;
using platform::TextEncoding;

namespace
{

constexpr qint64 s_maximumDimension = 255;
constexpr qsizetype s_maximumClueCount = 0xFFFF;
/** A GRBS byte holds key + 1 and keys count from 1. */
constexpr int s_maximumRebusKey = 254;

/** A NUL inside a string would end it early and shift everything after it. */
QString withoutNuls(QString text)
{
    text.remove(QChar(0));
    return text;
}

bool isLatin1(QChar character)
{
    return character.unicode() <= 0xFF;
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
    if (!result.rebus) {
        if (const std::optional<QString> word = AcrossLiteDecoder::substitutionWord(first))
            result.rebus = word;
        else if (!isLatin1(first.front()))
            result.rebus = first;
    }
    const QChar lead = first.front();
    const bool gridCanShow = isLatin1(lead) && lead != u'.' && lead != u':' && lead != u'-' && !AcrossLiteDecoder::substitutionWord(first);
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

Plan makePlan(const CrosswordPuzzle &puzzle)
{
    Plan plan;
    plan.width = std::clamp<qint64>(puzzle.gridWidth(), 0, s_maximumDimension);
    plan.height = std::clamp<qint64>(puzzle.gridHeight(), 0, s_maximumDimension);
    const qsizetype squares = plan.width * plan.height;
    plan.solution.reserve(squares);
    plan.fill.reserve(squares);

    // The first clue of each direction whose word starts on a square.
    QHash<GridPosition, QString> acrossStarts;
    QHash<GridPosition, QString> downStarts;
    for (const auto &clue : puzzle.acrossClues()) {
        if (clue && clue->gridWord() && !acrossStarts.contains(clue->gridWord()->startingSquare()))
            acrossStarts.insert(clue->gridWord()->startingSquare(), clue->text());
    }
    for (const auto &clue : puzzle.downClues()) {
        if (clue && clue->gridWord() && !downStarts.contains(clue->gridWord()->startingSquare()))
            downStarts.insert(clue->gridWord()->startingSquare(), clue->text());
    }

    const char blackSolution = puzzle.isDiagramless() ? ':' : '.';
    for (qint64 row = 0; row < plan.height; ++row) {
        for (qint64 column = 0; column < plan.width; ++column) {
            const GridPosition position {column, row};
            const qsizetype index = row * plan.width + column;
            const PuzzleCellAttributes attributes = puzzle.cellAttributes(position);
            if (!attributes.contains(PuzzleCellAttributes::white)) {
                plan.solution.append(blackSolution);
                plan.fill.append('.');
            } else {
                const QStringList answers = puzzle.puzzleSpecifiedAnswers().value(position);
                std::optional<QString> longAnswer;
                for (const QString &answer : answers) {
                    if (FormatText::characterCount(answer) > 1) {
                        longAnswer = answer;
                        break;
                    }
                }
                const SquareText solution = squareText(answers.value(0), longAnswer);
                plan.solution.append(solution.gridByte);
                if (solution.rebus)
                    plan.solutionRebus.append({index, withoutNuls(*solution.rebus)});

                const QString entry = puzzle.userEnteredAnswers().value(position);
                const SquareText fill = squareText(entry, FormatText::characterCount(entry) > 1 ? std::optional<QString>(entry) : std::nullopt);
                plan.fill.append(fill.gridByte);
                if (fill.rebus)
                    plan.userRebus.append({index, withoutNuls(*fill.rebus)});
            }

            if (const auto it = acrossStarts.constFind(position); it != acrossStarts.constEnd())
                plan.clueTexts.append(*it);
            if (const auto it = downStarts.constFind(position); it != downStarts.constEnd())
                plan.clueTexts.append(*it);

            quint8 flag = 0;
            if (attributes.contains(PuzzleCellAttributes::circled) || attributes.contains(PuzzleCellAttributes::shaded))
                flag |= 0x80;
            const PuzzleCellState mark = puzzle.cellStatus(position);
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

QByteArray encoded(const QString &text, TextEncoding encoding)
{
    return TextConverter::encode(withoutNuls(text), encoding).value_or(QByteArray());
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
    if (m_stringEncoding)
        return *m_stringEncoding;
    const CrosswordPuzzle &puzzle = *m_puzzle;
    QStringList texts = {puzzle.title(), puzzle.author(), puzzle.copyright(), puzzle.puzzleNotes()};
    for (const auto &clue : puzzle.allClues()) {
        if (clue)
            texts.append(clue->text());
    }
    // Rebus answers and multi-letter entries share the strings' encoding, so they decide it too.
    const Plan plan = makePlan(puzzle);
    for (const auto &[index, text] : plan.solutionRebus)
        texts.append(text);
    for (const auto &[index, text] : plan.userRebus)
        texts.append(text);
    const bool latin1 = std::all_of(texts.cbegin(), texts.cend(), [](const QString &text) { return TextConverter::canEncode(text, TextEncoding::ISOLatin1); });
    m_stringEncoding = latin1 ? TextEncoding::ISOLatin1 : TextEncoding::UTF8;
    return *m_stringEncoding;
}

QByteArray AcrossLiteEncoder::acrossLiteData() const
{
    const CrosswordPuzzle &puzzle = *m_puzzle;
    const TextEncoding encoding = stringEncoding();
    const Plan plan = makePlan(puzzle);

    QByteArray data(AcrossLiteHeader::Size, '\0');
    data.replace(AcrossLiteHeader::offset(AcrossLiteHeaderField::magic), 11, AcrossLiteHeader::Magic);
    data.replace(AcrossLiteHeader::offset(AcrossLiteHeaderField::version), 3, encoding == TextEncoding::UTF8 ? "2.0" : "1.4");
    AcrossLiteHeader::write(quint16(plan.width), AcrossLiteHeaderField::width, data);
    AcrossLiteHeader::write(quint16(plan.height), AcrossLiteHeaderField::height, data);
    AcrossLiteHeader::write(quint16(plan.clueCount), AcrossLiteHeaderField::clueCount, data);
    AcrossLiteHeader::write(0x01, AcrossLiteHeaderField::puzzleTypeLow, data);
    AcrossLiteHeader::write(puzzle.isDiagramless() ? 0x04 : 0x00, AcrossLiteHeaderField::puzzleTypeHigh, data);
    AcrossLiteHeader::write(puzzle.isScrambled() ? 4 : 0, AcrossLiteHeaderField::scrambledTag, data);

    AcrossLiteChecksum::Strings strings;
    strings.title = encoded(puzzle.title(), encoding);
    strings.author = encoded(puzzle.author(), encoding);
    strings.copyright = encoded(puzzle.copyright(), encoding);
    for (const QString &text : plan.clueTexts)
        strings.clues.append(encoded(text, encoding));
    strings.notes = encoded(puzzle.puzzleNotes(), encoding);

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
    if (std::isfinite(elapsed) && elapsed > 0) {
        const qint64 seconds = qint64(std::min(elapsed, 1e15));
        appendSection(data, SectionType::timer, QByteArray::number(seconds) + ",0");
    }

    // The checksums cover the strings exactly as written, so validating readers agree with them.
    const QByteArrayView cib = QByteArrayView(data).sliced(AcrossLiteHeader::offset(AcrossLiteHeaderField::cib), 8);
    const quint16 cibChecksum = AcrossLiteChecksum::checksum(cib);
    AcrossLiteHeader::write(cibChecksum, AcrossLiteHeaderField::cibChecksum, data);
    AcrossLiteHeader::write(AcrossLiteChecksum::fileChecksum(cib, plan.solution, plan.fill, strings), AcrossLiteHeaderField::fileChecksum, data);
    const auto masked = AcrossLiteChecksum::maskedChecksums(
        cibChecksum, AcrossLiteChecksum::checksum(plan.solution), AcrossLiteChecksum::checksum(plan.fill), AcrossLiteChecksum::textChecksum(strings));
    data.replace(AcrossLiteHeader::offset(AcrossLiteHeaderField::maskedChecksums), 8, reinterpret_cast<const char *>(masked.data()), 8);
    return data;
}
