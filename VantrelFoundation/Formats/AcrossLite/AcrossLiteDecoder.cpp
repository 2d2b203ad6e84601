#include "AcrossLiteDecoder.h"

#include "AcrossLiteRegions_p.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteLayout.h>

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteNumber.h>
#include <VantrelFoundation/Formats/ClueBlock_p.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzle_p.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleDataLimits.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <KTFoundation/Strings/KTStringUtilities.h>

#include <Platform/Core/Dates/Date.h>

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::StringLiterals;
using SectionType = AcrossLiteOptionalSection::SectionType;

namespace
{

constexpr char s_unknownSquare = '-';
constexpr quint16 s_noSolutionTag = 0x0002;
constexpr quint16 s_scrambledTag = 0x0004;

/**
 * The one-character texts of the 256 grid bytes, and the one-answer lists holding them, made once: every
 * square of every file read takes one, and shared copies cost no allocation. The lists view the texts here
 * without a reference count of their own, so that handing one to a square (and dropping it with the puzzle)
 * costs no atomic operation either: a list changed later copies its text out as any shared list would.
 */
struct GridTexts
{
    std::array<QString, 256> text;
    /** As entries are stored: trimmed, so a blank is no entry. */
    std::array<QString, 256> entry;
    std::array<QStringList, 256> answers;
    /** Whether the list counts as real answers (CrosswordPuzzle's count of them). */
    std::array<bool, 256> realAnswers;

    // The lists point into this very object.
    GridTexts(const GridTexts &) = delete;
    GridTexts &operator=(const GridTexts &) = delete;

    GridTexts()
    {
        for (int byte = 0; byte < 256; ++byte) {
            // "-" marks a square whose letter the file does not give.
            text[size_t(byte)] = byte == s_unknownSquare ? QString() : QString(QChar(char16_t(byte)));
            entry[size_t(byte)] = QChar(char16_t(byte)).isSpace() ? QString() : text[size_t(byte)];
            answers[size_t(byte)] = QStringList(QArrayDataPointer<QString>::fromRawData(&text[size_t(byte)], 1));
            realAnswers[size_t(byte)] = crosswordpuzzle::isRealAnswerList(answers[size_t(byte)]);
        }
    }
};

const GridTexts &gridTexts()
{
    static const GridTexts texts;
    return texts;
}

/** Black in the solution grid: "." and ":" alike, in diagramless files too (whose writers mostly use "."). */
bool isBlackByte(char byte)
{
    return byte == '.' || byte == ':';
}

/** Sections written in the file's string encoding; older writers used ISO Latin-1 whatever the version. */
QString decodeSectionText(QByteArrayView bytes, bool utf8)
{
    if (const std::optional<QString> text = acrosslite::decodeText(bytes, utf8))
        return *text;
    return QString::fromLatin1(bytes);
}

/**
 * A rebus text as stored, except a substitution word where the grid shows the unknown-square mark or the
 * character itself: then the character it stands for. A real rebus answer such as PERIOD has its first
 * letter in the grid.
 */
QString rebusText(const QString &text, char gridByte)
{
    const std::optional<QString> character = AcrossLiteDecoder::substitutedCharacter(text);
    if (character && (gridByte == s_unknownSquare || QChar(char16_t(uchar(gridByte))) == character->front()))
        return *character;
    return text;
}

/**
 * Whether a "RUSR" section holds what the format puts there: one NUL-terminated string per square. Some
 * writers put a key table there instead ("1:ENTRY;"), which read as entries would fill the first squares
 * with nonsense.
 */
bool isWellFormedUserRebus(QByteArrayView content, qsizetype squares)
{
    return !content.isEmpty() && content.back() == '\0' && content.count('\0') == squares;
}

/** The timer text "seconds,state": the seconds (0 when unreadable) and the state (0 when unreadable). */
std::pair<double, qint64> timerValues(QByteArrayView content)
{
    const QString text = QString::fromLatin1(content);
    const qsizetype comma = text.indexOf(u',');
    const double seconds = AcrossLiteNumber::parse(comma < 0 ? text : text.left(comma)).value_or(0.0);
    qint64 state = 0;
    if (comma >= 0) {
        bool ok = false;
        const qint64 value = text.sliced(comma + 1).toLongLong(&ok);
        if (ok)
            state = value;
    }
    return {seconds, state};
}

} // namespace

AcrossLiteDecoder::AcrossLiteDecoder(const QByteArray &data)
    : m_data(data)
{
    if (std::optional<acrosslite::Regions> regions = acrosslite::Regions::parse(m_data)) {
        m_width = regions->width;
        m_height = regions->height;
        m_regions = std::make_shared<const acrosslite::Regions>(std::move(*regions));
    }
}

bool AcrossLiteDecoder::dataLooksLikeAcrossLitePuzzle(const QByteArray &data)
{
    return AcrossLiteLayout::headerOffset(data).has_value();
}

std::optional<AcrossLiteDecoder> AcrossLiteDecoder::make(const QByteArray &data, QString *reason)
{
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (data.size() > PuzzleDataLimits::MaximumDataSize)
        return refuse(u"the file is larger than %1 MB"_s.arg(PuzzleDataLimits::MaximumDataSize / (1024 * 1024)));
    AcrossLiteDecoder decoder(data);
    const acrosslite::Regions *regions = decoder.m_regions.get();
    if (!regions)
        return refuse(u"not an Across Lite file"_s);
    if (regions->width <= 0)
        return refuse(u"the grid is 0 squares wide"_s);
    if (regions->height <= 0)
        return refuse(u"the grid is 0 squares high"_s);
    if (!regions->hasCompleteGrids())
        return refuse(u"the file is truncated"_s);
    return decoder;
}

std::shared_ptr<CrosswordPuzzle> AcrossLiteDecoder::puzzle() const
{
    auto puzzle = CrosswordPuzzle::make(GridSize {m_width, m_height});
    writeToPuzzle(*puzzle);
    return puzzle;
}

QMap<qint64, QString> AcrossLiteDecoder::multiAnswerHash(const QString &multiSectionString)
{
    QMap<qint64, QString> answers;
    const QStringList entries = multiSectionString.split(u';');
    for (const QString &entry : entries) {
        const QStringList parts = ktStringByTrimmingWhitespaceAndNewlines(entry).split(u':');
        if (parts.size() != 2)
            continue;
        // A whole decimal number with an optional sign, nothing else.
        const QStringView key = parts[0];
        const QStringView digits = !key.isEmpty() && (key.front() == u'+' || key.front() == u'-') ? key.sliced(1) : key;
        if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        bool ok = false;
        const qint64 number = key.toLongLong(&ok);
        if (ok)
            answers.insert(number, parts[1]);
    }
    return answers;
}

std::optional<QString> AcrossLiteDecoder::substitutedCharacter(const QString &word)
{
    if (word == "PERIOD"_L1)
        return u"."_s;
    if (word == "HYPHEN"_L1)
        return u"-"_s;
    if (word == "COLON"_L1)
        return u":"_s;
    return std::nullopt;
}

std::optional<QString> AcrossLiteDecoder::substitutionWord(const QString &character)
{
    if (character == "."_L1)
        return u"PERIOD"_s;
    if (character == "-"_L1)
        return u"HYPHEN"_s;
    if (character == ":"_L1)
        return u"COLON"_s;
    return std::nullopt;
}

void AcrossLiteDecoder::writeToPuzzle(CrosswordPuzzle &puzzle) const
{
    // make() has checked the header and that both grids are complete.
    const acrosslite::Regions &regions = *m_regions;
    const bool notificationsWereEnabled = puzzle.notificationsEnabled();
    puzzle.setNotificationsEnabled(false);

    const qint64 width = m_width;
    const qint64 squares = regions.squareCount();
    const char *solution = regions.solution.data();
    const char *fill = regions.fill.data();
    const bool utf8 = regions.utf8Strings;
    const auto decode = [utf8](QByteArrayView bytes) { return acrosslite::decodeText(bytes, utf8).value_or(QString()); };

    puzzle.setIsDiagramless(regions.isDiagramless);
    if (regions.solutionTag & s_scrambledTag) {
        puzzle.setSolutionState(CrosswordPuzzle::SolutionState::scrambled);
        puzzle.setScrambledSolutionChecksum(regions.scrambledChecksum);
    } else if (regions.solutionTag & s_noSolutionTag) {
        puzzle.setSolutionState(CrosswordPuzzle::SolutionState::notProvided);
    } else {
        // Any other mark still says the solution cannot be taken as it stands.
        puzzle.setSolutionState(regions.solutionTag != 0 ? CrosswordPuzzle::SolutionState::scrambled : CrosswordPuzzle::SolutionState::available);
    }
    puzzle.setGridSize(GridSize {width, m_height});

    puzzle.setTitle(decode(regions.title));
    puzzle.setAuthor(decode(regions.author));
    puzzle.setCopyright(decode(regions.copyright));
    puzzle.setPuzzleNotes(decode(regions.notes));

    // What each square is: black, and whether it starts an across or a down word. A square starts an across
    // word when the square to its left is black (or off the board) and the one to its right is white; likewise
    // down. One-square runs start nothing.
    enum : quint8 {
        Black = 0x01,
        StartsAcross = 0x02,
        StartsDown = 0x04,
    };
    std::vector<quint8> cells(static_cast<size_t>(squares));
    for (qint64 i = 0; i < squares; ++i)
        cells[size_t(i)] = isBlackByte(solution[i]) ? Black : 0;
    const auto isBlackAt = [&](qint64 index) { return (cells[size_t(index)] & Black) != 0; };
    qsizetype acrossCount = 0;
    qsizetype downCount = 0;
    for (qint64 row = 0; row < m_height; ++row) {
        for (qint64 column = 0; column < width; ++column) {
            const qint64 index = row * width + column;
            if (isBlackAt(index))
                continue;
            const bool blackBefore = column == 0 || isBlackAt(index - 1);
            const bool whiteAfter = column + 1 < width && !isBlackAt(index + 1);
            const bool blackAbove = row == 0 || isBlackAt(index - width);
            const bool whiteBelow = row + 1 < m_height && !isBlackAt(index + width);
            if (blackBefore && whiteAfter) {
                cells[size_t(index)] |= StartsAcross;
                ++acrossCount;
            }
            if (blackAbove && whiteBelow) {
                cells[size_t(index)] |= StartsDown;
                ++downCount;
            }
        }
    }
    // Walked through a pointer into the cells, one step a square: every clue of every file read measures its word.
    const quint8 *const cellBytes = cells.data();
    const auto wordLength = [cellBytes, width, height = m_height](qint64 column, qint64 row, PuzzleFocusDirection direction) {
        const bool across = direction == PuzzleFocusDirection::across;
        const qint64 step = across ? 1 : width;
        const qint64 room = across ? width - column : height - row;
        const quint8 *cell = cellBytes + row * width + column;
        qint64 length = 0;
        while (length < room && !(*cell & Black)) {
            ++length;
            cell += step;
        }
        return length;
    };

    const std::shared_ptr<CrosswordPuzzle> container = puzzle.weak_from_this().lock();
    static const QString containerKey = u"allClues"_s;
    formats::ClueMaker clueMaker(acrossCount + downCount);
    qsizetype clueTextUnits = 0;
    for (const QByteArrayView text : regions.clues)
        clueTextUnits += text.size() + 1;
    formats::TextBlock clueTexts(clueTextUnits);
    // The lists are made at their final sizes and filled in place: the counts are known from the grid.
    CrosswordPuzzle::ClueList acrossClues(acrossCount);
    CrosswordPuzzle::ClueList downClues(downCount);
    std::shared_ptr<PuzzleClue> *const acrossSlots = acrossClues.data();
    std::shared_ptr<PuzzleClue> *const downSlots = downClues.data();
    qsizetype acrossMade = 0;
    qsizetype downMade = 0;
    qint64 clueNumber = 0;
    const auto addClue = [&](GridPosition start, PuzzleFocusDirection direction) {
        const bool across = direction == PuzzleFocusDirection::across;
        const qsizetype index = across ? acrossMade++ : downMade++;
        const size_t textIndex = size_t(acrossMade + downMade - 1);
        QString text;
        if (textIndex < regions.clues.size()) {
            std::optional<QString> ascii = clueTexts.ascii(regions.clues[textIndex]);
            text = ascii ? std::move(*ascii) : decode(regions.clues[textIndex]);
        }
        auto clue = clueMaker.make(
            std::move(text), std::nullopt, clueNumber - 1, start, wordLength(start.column, start.row, direction), direction, clueNumber, index);
        if (container)
            clue->setObjectContainer(container, containerKey, KTContainment::toMany);
        (across ? acrossSlots : downSlots)[index] = std::move(clue);
    };

    // Only white squares carry attributes; black ones have none unless the flags below give them some. The
    // squares are written in place: this runs for every file read.
    const GridTexts &texts = gridTexts();
    constexpr quint8 filled = CrosswordPuzzle::Square::HasAttributes | CrosswordPuzzle::Square::HasAnswers | CrosswordPuzzle::Square::HasEntry;
    // The puzzle's count of real answer lists, taken here rather than in a second pass over the squares.
    qint64 realAnswerLists = 0;
    for (qint64 row = 0; row < m_height; ++row) {
        for (qint64 column = 0; column < width; ++column) {
            const qint64 index = row * width + column;
            const quint8 cell = cells[size_t(index)];
            CrosswordPuzzle::Square &square = puzzle.m_squares[size_t(index)];
            if (cell & Black) {
                square.attributes = PuzzleCellAttributes::black;
                square.present &= ~CrosswordPuzzle::Square::HasAttributes;
                if ((square.present & CrosswordPuzzle::Square::HasAnswers) && crosswordpuzzle::isRealAnswerList(square.answers))
                    ++realAnswerLists;
                continue;
            }
            const GridPosition position {column, row};
            square.attributes = PuzzleCellAttributes::white;
            square.answers = texts.answers[uchar(solution[index])];
            realAnswerLists += texts.realAnswers[uchar(solution[index])];
            // An empty square of a new puzzle already holds the null text of an empty fill square.
            const QString &entry = texts.entry[uchar(fill[index])];
            if (!entry.isNull() || !square.entry.isNull())
                square.entry = entry;
            square.gridLetter = 0;
            square.present |= filled;
            const bool across = cell & StartsAcross;
            const bool down = cell & StartsDown;
            if (across || down)
                ++clueNumber;
            if (across)
                addClue(position, PuzzleFocusDirection::across);
            if (down)
                addClue(position, PuzzleFocusDirection::down);
        }
    }
    for (const CrosswordPuzzle::Square &square : std::as_const(puzzle.m_outsideSquares)) {
        if ((square.present & CrosswordPuzzle::Square::HasAnswers) && crosswordpuzzle::isRealAnswerList(square.answers))
            ++realAnswerLists;
    }
    puzzle.m_realAnswerListCount = realAnswerLists;
    puzzle.m_hasPuzzleSpecifiedAnswers = realAnswerLists > 0;
    puzzle.forgetContent();

    const acrosslite::SectionView *rebusTable = regions.section(SectionType::puzzleMulti);
    const acrosslite::SectionView *rebusIndex = regions.section(SectionType::puzzleMultiIndex);
    if (rebusTable && rebusIndex) {
        const QMap<qint64, QString> answers = multiAnswerHash(decodeSectionText(rebusTable->content, utf8));
        const qsizetype count = std::min<qsizetype>(rebusIndex->content.size(), squares);
        for (qsizetype i = 0; i < count; ++i) {
            // Most squares have no rebus answer: only the others are looked up.
            const quint8 byte = quint8(rebusIndex->content[i]);
            if (byte == 0)
                continue;
            const auto answer = answers.constFind(qint64(byte) - 1);
            if (answer == answers.constEnd())
                continue;
            const GridPosition position = GridPosition::fromCellOffset(i, width);
            puzzle.setPuzzleSpecifiedAnswers({rebusText(*answer, solution[i])}, position);
            // The grid's own letter (a first letter, a stand-in, a scrambled letter) is kept for writing back.
            if (!isBlackAt(i))
                puzzle.setSolutionGridLetter(QChar(char16_t(uchar(solution[i]))), position);
        }
    }

    const acrosslite::SectionView *userRebus = regions.section(SectionType::userMulti);
    if (userRebus && isWellFormedUserRebus(userRebus->content, squares)) {
        qsizetype start = 0;
        for (qint64 i = 0; i < squares; ++i) {
            const qsizetype nul = userRebus->content.indexOf('\0', start);
            const QByteArrayView entry = userRebus->content.sliced(start, nul - start);
            start = nul + 1;
            // Decoded one by one, so that one entry that is not valid in the file's encoding spoils only itself.
            if (entry.isEmpty() || isBlackAt(i))
                continue;
            puzzle.programmaticSetUserAnswer(rebusText(decodeSectionText(entry, utf8), fill[i]), GridPosition::fromCellOffset(i, width));
        }
    }

    if (const acrosslite::SectionView *flags = regions.section(SectionType::cellState)) {
        // Every square the section covers gets its attributes and its mark, black ones too, written in place as
        // with the squares above (notifications are off).
        const qsizetype count = std::min<qsizetype>(flags->content.size(), squares);
        for (qsizetype i = 0; i < count; ++i) {
            const quint8 flag = quint8(flags->content[i]);
            PuzzleCellAttributes attributes = isBlackAt(i) ? PuzzleCellAttributes::black : PuzzleCellAttributes::white;
            if (flag & 0x80)
                attributes.insert(PuzzleCellAttributes::circled);
            PuzzleCellState mark = PuzzleCellState::none;
            if (flag & 0x40)
                mark = PuzzleCellState::markedRevealed;
            else if (flag & 0x20)
                mark = PuzzleCellState::markedIncorrect;
            else if (flag & 0x10)
                mark = PuzzleCellState::markedCorrected;
            CrosswordPuzzle::Square &square = puzzle.m_squares[size_t(i)];
            square.attributes = attributes;
            square.status = mark;
            square.present |= CrosswordPuzzle::Square::HasAttributes | CrosswordPuzzle::Square::HasStatus;
        }
        puzzle.forgetContent();
    }

    if (const acrosslite::SectionView *timer = regions.section(SectionType::timer)) {
        const auto [seconds, state] = timerValues(timer->content);
        puzzle.setElapsedSolvingTime(seconds);
        puzzle.setStoredTimerState(state);
    }

    puzzle.setClues(std::move(acrossClues), std::move(downClues));

    static const QString importedUTI = CrosswordFormat(CrosswordFormat::acrossLite).uti();
    puzzle.setImportedPuzzleUTI(importedUTI);
    puzzle.setImportedPuzzleData(m_data);
    puzzle.setLastImportDate(platform::Date::now());
    puzzle.setLastImportDataVersion(1);
    puzzle.setNotificationsEnabled(notificationsWereEnabled);
}
