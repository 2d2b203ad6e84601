/*
 * Decodes NYT JSON bytes, checks the decoded document against its own grid and fills a new
 * CrosswordPuzzle from it. Sizes, answers and clues are checked before the puzzle object is made,
 * so a document that fails these checks leaves no half-filled puzzle. Squares and clue ends are
 * offsets counted row by row, turned into positions with the grid's width. The throwing makePuzzle
 * gathers decoding and checking errors into one logged invalid-data error; the overload with an
 * error parameter wraps it, and the Across Lite conversion builds on that overload.
 */
#include "NYTJSONReader.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Formats/ClueBlock_p.h>
#include <VantrelFoundation/Formats/NYTJSON/NYTJSONPuzzle.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <KTFoundation/Dates/KTCalendarDate.h>
#include <KTFoundation/Dates/KTGregorianDate.h>
#include <KTFoundation/Errors/KTDecodingError.h>
#include <KTFoundation/Strings/KTStringUtilities.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/TimeZone.h>

#include <QDate>
#include <QStringTokenizer>

#include <algorithm>
#include <array>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace
{

// Ends a check that failed; makePuzzle catches the error, logs its reason and passes it on.
[[noreturn]] void invalid(const QString &reason)
{
    throw CrosswordPuzzleError::invalidData(reason);
}

// Turns the clues of one direction into model clues, throwing on the first that does not fit the
// grid. Start and end are both inclusive: in a grid 15 wide, an across clue from 30 to 34 lies in
// row 2, columns 0 to 4, and has length 5.
CrosswordPuzzle::ClueList makeClues(const QList<NYTJSONPuzzle::Clue> &clues, PuzzleFocusDirection direction, GridSize size, formats::ClueMaker &maker)
{
    const qint64 squares = size.squareCount();
    const bool across = direction == PuzzleFocusDirection::across;
    CrosswordPuzzle::ClueList list;
    list.reserve(clues.size());
    for (const NYTJSONPuzzle::Clue &clue : clues) {
        // A lambda, so that the text is put together only for a clue that fails.
        const auto name = [&] { return u"clue %1 %2"_s.arg(clue.clueNum).arg(across ? u"Across"_s : u"Down"_s); };
        // Must come before the offsets become positions. With the end not before the start, the
        // length below is at least 1 once both lie in one row or column.
        if (clue.clueStart < 0 || clue.clueStart >= squares || clue.clueEnd < clue.clueStart || clue.clueEnd >= squares)
            invalid(name() + u" points outside the grid"_s);
        if (clue.clueNum < 1)
            invalid(name() + u" has no positive number"_s);
        const GridPosition start = GridPosition::fromCellOffset(clue.clueStart, size.width);
        const GridPosition end = GridPosition::fromCellOffset(clue.clueEnd, size.width);
        if ((across && end.row != start.row) || (!across && end.column != start.column))
            invalid(name() + (across ? u" does not run along one row"_s : u" does not run down one column"_s));
        const qint64 length = across ? end.column - start.column + 1 : end.row - start.row + 1;
        // The number goes in both counted from zero and as written, which is why it must be at
        // least 1. The list's size, read before the append, is this clue's index within its
        // direction.
        list.append(maker.make(clue.value, clue.formatted, clue.clueNum - 1, start, length, direction, clue.clueNum, list.size()));
    }
    return list;
}

const platform::TimeZone &newYorkTimeZone()
{
    // If the system does not know the zone, a fixed offset of five hours behind GMT stands in,
    // without daylight saving time.
    static const platform::TimeZone zone = platform::TimeZone::fromIdentifier(u"America/New_York"_s).value_or(platform::TimeZone::fromSecondsFromGMT(-18000));
    return zone;
}

/**
 * The Gregorian calendar in New York time, made once: making a calendar (which also looks up the system's time
 * zone) costs more than reading the rest.
 */
const platform::Calendar &newYorkCalendar()
{
    static const platform::Calendar calendar = [] {
        platform::Calendar made(platform::Calendar::Identifier::Gregorian);
        made.setTimeZone(newYorkTimeZone());
        return made;
    }();
    return calendar;
}

/** Whether a piece of the print date is a whole number: an optional sign, then ASCII digits only. */
bool isWholeNumber(QStringView piece)
{
    // The caller splits at dashes, so only a plus sign can get here from a print date. A sign
    // alone leaves nothing and is refused below.
    if (!piece.isEmpty() && (piece.front() == u'+' || piece.front() == u'-'))
        piece = piece.sliced(1);
    if (piece.isEmpty())
        return false;
    return std::all_of(piece.begin(), piece.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

/**
 * The print date "2024-1-5" at noon in New York; nothing unless it is exactly three whole numbers forming a real
 * day. Pieces between dashes that are not whole numbers are passed over.
 */
std::optional<platform::Date> printDate(const QString &text, const platform::Calendar &calendar)
{
    std::array<int, 3> numbers {};
    qsizetype count = 0;
    // Empty parts are skipped, so "2024--1-5" reads like "2024-1-5", and a leading dash is a
    // separator, not a minus.
    for (const QStringView piece : QStringTokenizer(text, u'-', Qt::SkipEmptyParts)) {
        if (!isWholeNumber(piece))
            continue;
        bool ok = false;
        const int number = piece.toInt(&ok);
        // The piece has digits only, so this means a number too large for an int; it voids the
        // whole date instead of being passed over.
        if (!ok)
            return std::nullopt;
        if (count < qsizetype(numbers.size()))
            numbers[size_t(count)] = number;
        // Counts on past the third number, which the guard above keeps out of the array:
        // "2024-1-5-7" ends at 4 and is refused.
        ++count;
    }
    if (count != 3 || !QDate(numbers[0], numbers[1], numbers[2]).isValid())
        return std::nullopt;
    platform::DateComponents components;
    components.year = numbers[0];
    components.month = numbers[1];
    components.day = numbers[2];
    // Noon exists on every day in New York and is far from both midnights, so the moment falls on
    // the intended day there.
    components.hour = 12;
    return calendar.dateFromComponents(components);
}

// Builds the puzzle in two stages: checks that may throw, then the filling of the new object. The
// original bytes are kept in the puzzle along with what was read from them.
std::shared_ptr<CrosswordPuzzle> buildPuzzle(const NYTJSONPuzzle &document, const QByteArray &data)
{
    const NYTJSONPuzzle::PuzzleMetadata &meta = document.puzzleMeta;
    const NYTJSONPuzzle::PuzzleContent &content = document.puzzleData;
    if (meta.width <= 0)
        invalid(u"the grid is %1 squares wide"_s.arg(meta.width));
    if (meta.height <= 0)
        invalid(u"the grid is %1 squares high"_s.arg(meta.height));
    // Tested before the sides are multiplied, so squareCount() works only on an accepted size.
    if (!GridSize::isAcceptable(meta.width, meta.height))
        invalid(u"the grid is too large"_s);
    const GridSize size {meta.width, meta.height};
    const qint64 squares = size.squareCount();
    // A longer list is accepted and its surplus ignored; the loop over the squares relies on there
    // being at least one entry for each.
    if (content.layout.size() < squares)
        invalid(u"the layout list is shorter than the grid"_s);
    // A document may withhold every answer; one that gives some must give one per cell.
    if (!content.answers.isEmpty() && content.answers.size() < squares)
        invalid(u"the answer list is shorter than the grid"_s);
    // The smaller bound makes this loop do nothing when answers are withheld, and leaves surplus
    // answers unchecked because they are not used.
    for (qint64 i = 0; i < std::min<qint64>(content.answers.size(), squares); ++i) {
        for (const QString &answer : content.answers[i]) {
            // The length is in UTF-16 units, not in user-perceived characters.
            if (answer.size() > NYTJSONReader::MaximumAnswerLength)
                invalid(u"an answer is longer than %1 characters"_s.arg(NYTJSONReader::MaximumAnswerLength));
        }
    }
    // One maker serves both directions and is told their combined number of clues; across clues go
    // through it first.
    formats::ClueMaker clueMaker(content.acrossClues.size() + content.downClues.size());
    CrosswordPuzzle::ClueList acrossClues = makeClues(content.acrossClues, PuzzleFocusDirection::across, size, clueMaker);
    CrosswordPuzzle::ClueList downClues = makeClues(content.downClues, PuzzleFocusDirection::down, size, clueMaker);

    auto puzzle = CrosswordPuzzle::make(size);
    // The earlier setting is put back at the end, rather than notifications simply being switched
    // on.
    const bool notificationsWereEnabled = puzzle->notificationsEnabled();
    puzzle->setNotificationsEnabled(false);
    puzzle->setImportedPuzzleUTI(CrosswordFormat(CrosswordFormat::nytJSON).uti());
    puzzle->setImportedPuzzleData(data);
    puzzle->setLastImportDate(platform::Date::now());
    puzzle->setLastImportDataVersion(2);
    puzzle->setClues(std::move(acrossClues), std::move(downClues));

    if (content.overlayImage) {
        std::optional<std::map<CrosswordPuzzle::OverlayImageType, QString>> images;
        for (auto it = content.overlayImage->cbegin(); it != content.overlayImage->cend(); ++it) {
            std::optional<CrosswordPuzzle::OverlayImageType> type;
            // The decoder has already put the keys in camel case, so "on_start" matches here as
            // well. Other keys are passed over.
            if (it.key() == "onStart"_L1)
                type = CrosswordPuzzle::OverlayImageType::onStart;
            else if (it.key() == "onSolve"_L1)
                type = CrosswordPuzzle::OverlayImageType::onSolve;
            if (!type)
                continue;
            // The map is made at the first known key, so an overlay object with only unknown keys
            // sets nothing on the puzzle.
            if (!images)
                images.emplace();
            (*images)[*type] = it.value();
        }
        if (images)
            puzzle->setOverlayImageURLStrings(std::move(images));
    }
    puzzle->updateCachedClueInformation();

    // A new puzzle's squares are white, blank and without answers: only what the layout and answers change is
    // stored, once per square.
    for (qint64 i = 0; i < squares; ++i) {
        const GridPosition position = GridPosition::fromCellOffset(i, size.width);
        const quint8 status = content.layout[i];
        // The status is a set of bits: 1 is a plain white square, 9 a white shaded one and 0 a
        // black one. Both 0x02 and 0x04 give the same circle, so 3 and 5 come out alike.
        PuzzleCellAttributes attributes = (status & 0x01) ? PuzzleCellAttributes::white : PuzzleCellAttributes::black;
        if (status & 0x06)
            attributes.insert(PuzzleCellAttributes::circled);
        if (status & 0x08)
            attributes.insert(PuzzleCellAttributes::shaded);
        if (attributes != PuzzleCellAttributes::white)
            puzzle->setCellAttributes(attributes, position);
        // A null answer arrives from the decoder as ".", so squares without a letter get a list
        // too. The size check above makes the index valid.
        if (!content.answers.isEmpty())
            puzzle->setPuzzleSpecifiedAnswers(content.answers[i], position);
    }

    QString notes;
    // Takes the first note not marked as a spoiler, even if its text is empty; with none, the
    // puzzle's notes are empty.
    for (const NYTJSONPuzzle::Note &note : meta.notes) {
        if (!note.spoiler) {
            notes = note.txt;
            break;
        }
    }
    puzzle->setPuzzleNotes(notes);
    puzzle->setPublicationName(u"NYT-"_s + meta.publishType);

    const platform::Calendar &calendar = newYorkCalendar();
    const std::optional<platform::Date> date = printDate(meta.printDate, calendar);
    if (date) {
        // The day of that moment in New York, as KTGregorianDate(moment, zone) finds it, but through the calendar
        // made once instead of a new one.
        const platform::DateComponents day
            = calendar.components(platform::CalendarUnit::Year | platform::CalendarUnit::Month | platform::CalendarUnit::Day, *date);
        puzzle->setPublicationDate(KTGregorianDate(day.day.value_or(0), day.month.value_or(0), day.year.value_or(0), newYorkTimeZone()));
    }
    // The document's own title wins. Without one, a "Daily" puzzle of 2024-1-5 becomes "NY Times,
    // Friday, January 5, 2024", while other publish types are named after "NY Times". With neither
    // title nor readable date the title is empty.
    if (!meta.title.isEmpty()) {
        puzzle->setTitle(meta.title);
    } else if (date) {
        const QString prefix = meta.publishType == "Daily"_L1 ? u"NY Times"_s : u"NY Times "_s + meta.publishType;
        puzzle->setTitle(prefix + u", "_s + KTCalendarDate(*date, calendar).descriptionWithUnicodeDateFormat(u"EEEE, MMMM d, yyyy"_s));
    } else {
        puzzle->setTitle(QString());
    }
    puzzle->setCopyright(meta.copyright);
    puzzle->setAuthor(meta.author);
    puzzle->setNotificationsEnabled(notificationsWereEnabled);
    return puzzle;
}

} // namespace

// Whichever of the three error types arrives, callers get invalid data with its reason, so
// oversized input and malformed JSON look alike in kind. Exceptions of other types pass through
// unlogged.
std::shared_ptr<CrosswordPuzzle> NYTJSONReader::makePuzzle(const QByteArray &data)
{
    QString reason;
    try {
        return buildPuzzle(NYTJSONPuzzle::decode(data), data);
    } catch (const CrosswordPuzzleError &error) {
        reason = error.reason();
    } catch (const KTDecodingError &error) {
        reason = error.debugDescription();
    } catch (const std::runtime_error &error) {
        reason = QString::fromStdString(error.what());
    }
    qCWarning(lcVantrelFoundation).noquote() << u"Got bad NYT JSON data - failed to convert: "_s + reason;
    throw CrosswordPuzzleError::invalidData(reason);
}

std::shared_ptr<CrosswordPuzzle> NYTJSONReader::makePuzzle(const QByteArray &data, platform::Error *error) noexcept
{
    // The call with one argument picks the throwing overload, which has logged the reason by the
    // time the error is turned into null. Nothing may escape from here, since an exception leaving
    // a noexcept function ends the program.
    return CrosswordPuzzleError::nullOnError([&] { return makePuzzle(data); }, error);
}

std::optional<QByteArray> NYTJSONReader::acrossLiteDataFromNYTJSONData(const QByteArray &data)
{
    // No error is asked for, so a caller learns only that there is no result; the reason is in the
    // log.
    const std::shared_ptr<CrosswordPuzzle> puzzle = makePuzzle(data, nullptr);
    if (!puzzle)
        return std::nullopt;
    return AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle);
}
