/*
 * Turns Uclick XML bytes into a puzzle in one pass. The size limit and a search for "<" come
 * before parsing; the dimensions are then checked, because the letter count, clue positions and
 * word lengths are all measured against the board. Clues are read next, then the squares are
 * filled from the answer letters and the descriptive fields are set. Every refusal goes through
 * invalid() as an exception, so a partly filled puzzle is never returned; the noexcept overload
 * passes that exception to nullOnError().
 */
#include "UclickXMLReader.h"

#include <VantrelFoundation/Formats/FormatText.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleDataLimits.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <KTFoundation/Markup/KTMarkupUtilities.h>
#include <KTFoundation/Strings/KTStringUtilities.h>
#include <KTWebClientCore/XML/KTXMLDocument.h>
#include <KTWebClientCore/XML/KTXMLItem.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace
{

// Being noreturn, it lets callers dereference a pointer or optional straight after the check that
// calls it.
[[noreturn]] void invalid(const QString &reason)
{
    throw CrosswordPuzzleError::invalidData(reason);
}

/** The whole attribute as a decimal integer (optional sign, nothing else); nothing when absent or otherwise. */
std::optional<qint64> integerAttribute(const KTXMLItem &item, const QString &key)
{
    // Refuses forms such as " 15" or "15.0". The \z anchor also rejects a trailing newline, which
    // "$" would let through.
    static const QRegularExpression pattern(u"\\A[+-]?[0-9]+\\z"_s);
    const std::optional<QString> text = item.attributeValueForKey(key);
    if (!text || !pattern.match(*text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    // Digits alone do not guarantee a value: a number beyond 64 bits passes the pattern but fails
    // the conversion, and counts as absent.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A missing attribute and one that cannot be decoded both become empty text, so neither stops the
// import.
QString decodedText(const std::optional<QString> &text)
{
    return text ? ktStringWithURLEncodedPercentEscapesDecoded(*text).value_or(QString()) : QString();
}

/** The percent-decoded "v" attribute of the first element at the path, or empty text. */
QString textAttribute(const KTXMLDocument &document, const QString &path)
{
    const auto item = document.xmlItemForXPath(path);
    return item ? decodedText(item->attributeValueForKey(u"v"_s)) : QString();
}

// Checks only that the number is whole: "-3" or "0" is returned as it is, and makePuzzle() must
// test the range.
qint64 dimension(const KTXMLDocument &document, const QString &path, const QString &name)
{
    const auto item = document.xmlItemForXPath(path);
    if (!item)
        invalid(u"the document gives no %1"_s.arg(name));
    const std::optional<qint64> value = integerAttribute(*item, u"v"_s);
    if (!value)
        invalid(u"the %1 is not a whole number"_s.arg(name));
    return *value;
}

// Elements without a usable "n" (starting cell) or "cn" (clue number) are skipped; once both are
// present, a bad value refuses the whole document. The size must already have been accepted, since
// the bounds below rely on it.
CrosswordPuzzle::ClueList readClues(
    const KTXMLDocument &document, const QString &path, PuzzleFocusDirection direction, GridSize size, const std::shared_ptr<CrosswordPuzzle> &puzzle)
{
    const bool across = direction == PuzzleFocusDirection::across;
    CrosswordPuzzle::ClueList clues;
    for (const auto &item : document.xmlItemsForXPath(path)) {
        const std::optional<qint64> n = integerAttribute(*item, u"n"_s);
        const std::optional<qint64> cn = integerAttribute(*item, u"cn"_s);
        if (!n || !cn)
            continue;
        // Dereferences cn, so it has to stay below the check that skips elements without one.
        const auto name = [&] { return u"clue %1 %2"_s.arg(*cn).arg(across ? u"Across"_s : u"Down"_s); };
        // The cell numbers come from the network: the word must lie on the board.
        if (*n < 1 || *n > size.squareCount())
            invalid(name() + u" points outside the grid"_s);
        // The number is stored less one, so 0 would turn into -1.
        if (*cn < 1)
            invalid(name() + u" has no positive number"_s);
        const QString text = decodedText(item->attributeValueForKey(u"c"_s));
        const QString answer = decodedText(item->attributeValueForKey(u"a"_s));
        // Cells are numbered from 1 in the document and from 0 in the model: n = 1 is offset 0.
        const GridPosition start = GridPosition::fromCellOffset(*n - 1, size.width);
        const qint64 length = FormatText::characterCount(answer);
        // Squares from the start to the edge, the start included. On a board 15 wide, a word
        // across from column 12 has room for 3 letters, and a fourth is refused.
        const qint64 room = across ? size.width - start.column : size.height - start.row;
        if (length > room)
            invalid(name() + u" runs off the grid"_s);
        // clues.size() is the index this clue is about to take in the list, so skipped elements
        // leave no gaps. The word must be made before the append below.
        auto word = std::make_shared<const PuzzleWord>(start, length, direction, *cn - 1, clues.size());
        auto clue = std::make_shared<PuzzleClue>(ktStringByTrimmingWhitespaceAndNewlines(text), std::nullopt, *cn - 1, std::move(word));
        clue->setObjectContainer(puzzle, u"allClues"_s, KTContainment::toMany);
        clues.append(std::move(clue));
    }
    return clues;
}

} // namespace

std::shared_ptr<CrosswordPuzzle> UclickXMLReader::makePuzzle(const QByteArray &data)
{
    PuzzleDataLimits::checkDataSize(data.size());
    // Bytes without a single "<" hold no element in any encoding the documents are read in (all of them
    // write "<" as that byte): nothing to decode or parse.
    if (!data.contains('<'))
        invalid(u"the data is not XML"_s);
    const auto document = KTXMLDocument::makeWithData(data);
    // The root is tested here because the next message reads its name.
    if (!document || !document->rootItem())
        invalid(u"the data is not XML"_s);
    if (!document->xmlItemForXPath(u"/crossword"_s))
        invalid(u"the document's root element is \u201C%1\u201D, not \u201Ccrossword\u201D"_s.arg(document->rootItem()->name()));
    const qint64 width = dimension(*document, u"/crossword/Width"_s, u"width"_s);
    const qint64 height = dimension(*document, u"/crossword/Height"_s, u"height"_s);
    if (width <= 0)
        invalid(u"the grid is %1 squares wide"_s.arg(width));
    if (height <= 0)
        invalid(u"the grid is %1 squares high"_s.arg(height));
    // Must come before squareCount() is used: the letter and clue checks rely on a board of
    // accepted size.
    if (!GridSize::isAcceptable(width, height))
        invalid(u"the grid is too large"_s);
    const GridSize size {width, height};
    const QStringList letters = FormatText::characters(textAttribute(*document, u"/crossword/AllAnswer"_s));
    // Keeps the fill loop on the board: a 15 by 15 grid takes at most 225 entries. Fewer are
    // accepted, and the loop then leaves the remaining squares as make() created them.
    if (letters.size() > size.squareCount())
        invalid(u"the answers hold more letters than the grid has squares"_s);

    auto puzzle = CrosswordPuzzle::make(size);
    // The earlier setting is remembered, not assumed, and put back once the puzzle is complete. If
    // a clue is refused in between, the local puzzle is not returned, so nothing needs restoring.
    const bool notificationsWereEnabled = puzzle->notificationsEnabled();
    puzzle->setNotificationsEnabled(false);
    // The wildcard takes child elements of any name; readClues() judges them by their attributes.
    CrosswordPuzzle::ClueList acrossClues = readClues(*document, u"/crossword/across/*"_s, PuzzleFocusDirection::across, size, puzzle);
    CrosswordPuzzle::ClueList downClues = readClues(*document, u"/crossword/down/*"_s, PuzzleFocusDirection::down, size, puzzle);
    puzzle->setAcrossClues(std::move(acrossClues));
    puzzle->setDownClues(std::move(downClues));
    puzzle->updateCachedClueInformation();

    // Entry i belongs to cell offset i, and "-" marks a square that is not white. With the entries
    // A, B, -, C, offset 2 is blocked and the others are white with one accepted answer each.
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const GridPosition position = GridPosition::fromCellOffset(i, width);
        if (letters[i] == "-"_L1) {
            puzzle->setIsWhiteSquare(false, position);
        } else {
            puzzle->setIsWhiteSquare(true, position);
            puzzle->setPuzzleSpecifiedAnswers({letters[i]}, position);
        }
    }

    puzzle->setAuthor(textAttribute(*document, u"/crossword/Author"_s));
    puzzle->setTitle(textAttribute(*document, u"/crossword/Title"_s));
    puzzle->setCopyright(textAttribute(*document, u"/crossword/Copyright"_s));
    puzzle->setImportedPuzzleUTI(CrosswordFormat(CrosswordFormat::uclickXML).uti());
    // Keeps the bytes as received, next to the identifier that tells which format they are in.
    puzzle->setImportedPuzzleData(data);
    puzzle->setLastImportDate(platform::Date::now());
    puzzle->setLastImportDataVersion(1);
    // Comes after the last setter, so that none of the changes above is made with notifications
    // switched back on.
    puzzle->setNotificationsEnabled(notificationsWereEnabled);
    return puzzle;
}

// The lambda calls the throwing overload, and nullOnError() turns its exception into a null
// result, which lets this function be noexcept.
std::shared_ptr<CrosswordPuzzle> UclickXMLReader::makePuzzle(const QByteArray &data, platform::Error *error) noexcept
{
    return CrosswordPuzzleError::nullOnError([&] { return makePuzzle(data); }, error);
}
