#include "AcrossLiteDecoder.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteNumber.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <KTFoundation/Strings/KTStringUtilities.h>

#include <Platform/Core/Dates/Date.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using SectionType = AcrossLiteOptionalSection::SectionType;

namespace
{

constexpr char s_unknownSquare = '-';

/** Sections written in the file's string encoding; older writers used ISO Latin-1 whatever the version. */
QString decodeSectionText(const QByteArray &bytes, platform::TextEncoding encoding)
{
    if (const std::optional<QString> text = platform::TextConverter::decode(bytes, encoding))
        return *text;
    return QString::fromLatin1(bytes);
}

class BoardReader
{
public:
    explicit BoardReader(const AcrossLiteLayout &layout)
        : m_layout(layout)
    {
    }

    /** The grid byte of a square, or nothing when the data ended before it. */
    std::optional<char> solutionByte(qint64 column, qint64 row) const { return gridByte(m_layout.solution, column, row); }
    std::optional<char> fillByte(qint64 column, qint64 row) const { return gridByte(m_layout.fill, column, row); }

    bool isBlack(qint64 column, qint64 row) const
    {
        if (column < 0 || row < 0 || column >= m_layout.width || row >= m_layout.height)
            return true;
        const std::optional<char> byte = solutionByte(column, row);
        if (!byte)
            return false;
        // A diagramless puzzle hides its pattern: "." is an ordinary square there.
        return *byte == ':' || (*byte == '.' && !m_layout.isDiagramless);
    }

    qint64 wordLength(qint64 column, qint64 row, PuzzleFocusDirection direction) const
    {
        qint64 length = 0;
        while (!isBlack(column, row)) {
            ++length;
            if (direction == PuzzleFocusDirection::across)
                ++column;
            else
                ++row;
        }
        return length;
    }

private:
    std::optional<char> gridByte(const QByteArray &grid, qint64 column, qint64 row) const
    {
        const qint64 index = row * m_layout.width + column;
        if (index >= grid.size())
            return std::nullopt;
        return grid.at(index);
    }

    const AcrossLiteLayout &m_layout;
};

QString gridText(std::optional<char> byte)
{
    if (!byte || *byte == s_unknownSquare)
        return QString();
    return QString(QChar(char16_t(uchar(*byte))));
}

/**
 * A rebus text as stored, except a substitution word where the grid shows the unknown-square mark or the
 * character itself: then the character it stands for. A real rebus answer such as PERIOD has its first
 * letter in the grid.
 */
QString rebusText(const QString &text, std::optional<char> gridByte)
{
    const std::optional<QString> character = AcrossLiteDecoder::substitutedCharacter(text);
    if (character && gridByte && (*gridByte == s_unknownSquare || QChar(char16_t(uchar(*gridByte))) == character->front()))
        return *character;
    return text;
}

} // namespace

AcrossLiteDecoder::AcrossLiteDecoder(QByteArray data, AcrossLiteLayout layout)
    : m_data(std::move(data))
    , m_layout(std::move(layout))
{
}

bool AcrossLiteDecoder::dataLooksLikeAcrossLitePuzzle(const QByteArray &data)
{
    return AcrossLiteLayout::headerOffset(data).has_value();
}

std::optional<AcrossLiteDecoder> AcrossLiteDecoder::make(const QByteArray &data)
{
    std::optional<AcrossLiteLayout> layout = AcrossLiteLayout::parse(data);
    if (!layout || layout->width <= 0 || layout->height <= 0)
        return std::nullopt;
    return AcrossLiteDecoder(data, std::move(*layout));
}

std::shared_ptr<CrosswordPuzzle> AcrossLiteDecoder::puzzle() const
{
    auto puzzle = CrosswordPuzzle::make(GridSize {m_layout.width, m_layout.height});
    writeToPuzzle(*puzzle);
    return puzzle;
}

QMap<qint64, QString> AcrossLiteDecoder::multiAnswerHash(const QString &multiSectionString)
{
    static const QRegularExpression keyPattern(u"\\A[+-]?[0-9]+\\z"_s);
    QMap<qint64, QString> answers;
    const QStringList entries = multiSectionString.split(u';');
    for (const QString &entry : entries) {
        const QStringList parts = ktStringByTrimmingWhitespaceAndNewlines(entry).split(u':');
        if (parts.size() != 2 || !keyPattern.match(parts[0]).hasMatch())
            continue;
        bool ok = false;
        const qint64 key = parts[0].toLongLong(&ok);
        if (ok)
            answers.insert(key, parts[1]);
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
    const bool notificationsWereEnabled = puzzle.notificationsEnabled();
    puzzle.setNotificationsEnabled(false);

    const qint64 width = m_layout.width;
    const qint64 height = m_layout.height;
    puzzle.setIsDiagramless(m_layout.isDiagramless);
    puzzle.setIsScrambled(m_layout.isScrambled);
    puzzle.setGridSize(GridSize {width, height});

    puzzle.setTitle(m_layout.decode(m_layout.strings.title));
    puzzle.setAuthor(m_layout.decode(m_layout.strings.author));
    puzzle.setCopyright(m_layout.decode(m_layout.strings.copyright));
    QStringList clueTexts;
    clueTexts.reserve(m_layout.strings.clues.size());
    for (const QByteArray &clue : m_layout.strings.clues)
        clueTexts.append(m_layout.decode(clue));
    puzzle.setPuzzleNotes(m_layout.decode(m_layout.strings.notes));

    const BoardReader board(m_layout);
    const std::shared_ptr<CrosswordPuzzle> container = puzzle.weak_from_this().lock();
    CrosswordPuzzle::CellAttributeMap attributes;
    attributes.reserve(width * height);
    CrosswordPuzzle::ClueList acrossClues;
    CrosswordPuzzle::ClueList downClues;
    qint64 clueNumber = 0;
    const auto addClue = [&](GridPosition start, PuzzleFocusDirection direction) {
        CrosswordPuzzle::ClueList &list = direction == PuzzleFocusDirection::across ? acrossClues : downClues;
        const qsizetype textIndex = acrossClues.size() + downClues.size();
        const QString text = textIndex < clueTexts.size() ? clueTexts.at(textIndex) : QString();
        auto word = std::make_shared<const PuzzleWord>(start, board.wordLength(start.column, start.row, direction), direction, clueNumber, list.size());
        auto clue = std::make_shared<PuzzleClue>(text, std::nullopt, clueNumber - 1, std::move(word));
        if (container)
            clue->setObjectContainer(container, u"allClues"_s, KTContainment::toMany);
        list.append(std::move(clue));
    };

    for (qint64 row = 0; row < height; ++row) {
        for (qint64 column = 0; column < width; ++column) {
            if (board.isBlack(column, row))
                continue;
            const GridPosition position {column, row};
            attributes.insert(position, PuzzleCellAttributes::white);
            const bool startsAcross = board.isBlack(column - 1, row) && !board.isBlack(column + 1, row);
            const bool startsDown = board.isBlack(column, row - 1) && !board.isBlack(column, row + 1);
            if (startsAcross || startsDown)
                ++clueNumber;
            if (startsAcross)
                addClue(position, PuzzleFocusDirection::across);
            if (startsDown)
                addClue(position, PuzzleFocusDirection::down);
            puzzle.setPuzzleSpecifiedAnswers({gridText(board.solutionByte(column, row))}, position);
        }
    }

    const AcrossLiteLayout::Section *rebusTable = m_layout.section(SectionType::puzzleMulti);
    const AcrossLiteLayout::Section *rebusIndex = m_layout.section(SectionType::puzzleMultiIndex);
    if (rebusTable && rebusIndex) {
        const QMap<qint64, QString> answers = multiAnswerHash(decodeSectionText(rebusTable->content, m_layout.stringEncoding));
        const qsizetype count = std::min<qsizetype>(rebusIndex->content.size(), width * height);
        for (qsizetype i = 0; i < count; ++i) {
            const quint8 byte = quint8(rebusIndex->content.at(i));
            const auto answer = answers.constFind(qint64(byte) - 1);
            if (byte == 0 || answer == answers.constEnd())
                continue;
            const GridPosition position = GridPosition::fromCellOffset(i, width);
            puzzle.setPuzzleSpecifiedAnswers({rebusText(*answer, board.solutionByte(position.column, position.row))}, position);
        }
    }

    for (qint64 row = 0; row < height; ++row) {
        for (qint64 column = 0; column < width; ++column) {
            if (!board.isBlack(column, row))
                puzzle.programmaticSetUserAnswer(gridText(board.fillByte(column, row)), GridPosition {column, row});
        }
    }

    if (const AcrossLiteLayout::Section *userRebus = m_layout.section(SectionType::userMulti)) {
        // Split first, so that one entry that is not valid in the file's encoding spoils only itself.
        const QList<QByteArray> entries = userRebus->content.split('\0');
        const qsizetype count = std::min<qsizetype>(entries.size(), width * height);
        for (qsizetype i = 0; i < count; ++i) {
            const GridPosition position = GridPosition::fromCellOffset(i, width);
            if (entries.at(i).isEmpty() || board.isBlack(position.column, position.row))
                continue;
            const QString text = decodeSectionText(entries.at(i), m_layout.stringEncoding);
            puzzle.programmaticSetUserAnswer(rebusText(text, board.fillByte(position.column, position.row)), position);
        }
    }

    CrosswordPuzzle::CellStatusMap marks = puzzle.cellStatus();
    if (const AcrossLiteLayout::Section *flags = m_layout.section(SectionType::cellState)) {
        const qsizetype count = std::min<qsizetype>(flags->content.size(), width * height);
        for (qsizetype i = 0; i < count; ++i) {
            const quint8 flag = quint8(flags->content.at(i));
            const GridPosition position = GridPosition::fromCellOffset(i, width);
            PuzzleCellAttributes squareAttributes = attributes.value(position);
            if (flag & 0x80)
                squareAttributes.insert(PuzzleCellAttributes::circled);
            attributes.insert(position, squareAttributes);
            PuzzleCellState mark = PuzzleCellState::none;
            if (flag & 0x40)
                mark = PuzzleCellState::markedRevealed;
            else if (flag & 0x20)
                mark = PuzzleCellState::markedIncorrect;
            else if (flag & 0x10)
                mark = PuzzleCellState::markedCorrected;
            marks.insert(position, mark);
        }
    }
    puzzle.setCellAttributes(std::move(attributes));
    puzzle.setCellStatus(std::move(marks));

    if (const AcrossLiteLayout::Section *timer = m_layout.section(SectionType::timer)) {
        const QString text = QString::fromLatin1(timer->content);
        const qsizetype comma = text.indexOf(u',');
        puzzle.setElapsedSolvingTime(AcrossLiteNumber::parse(comma < 0 ? text : text.left(comma)).value_or(0.0));
    }

    puzzle.setDownClues(std::move(downClues));
    puzzle.setAcrossClues(std::move(acrossClues));

    puzzle.setImportedPuzzleUTI(CrosswordFormat(CrosswordFormat::acrossLite).uti());
    puzzle.setImportedPuzzleData(m_data);
    puzzle.setLastImportDate(platform::Date::now());
    puzzle.setLastImportDataVersion(1);
    puzzle.setNotificationsEnabled(notificationsWereEnabled);
}
