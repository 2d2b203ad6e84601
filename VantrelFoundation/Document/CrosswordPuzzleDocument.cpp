/*
 * Converts a CrosswordPuzzle to its JSON document and back, and links that document to files and
 * to the reader registry. Writing runs through encode(), whose result is dumped to bytes and, for
 * a puzzle with a local URL, put on disk and announced. Reading parses the bytes and has decode()
 * fill a fresh puzzle in a fixed order: imported bytes first, then sizes, clues and squares,
 * because later steps lean on earlier ones. Required members throw when they are missing or wrong,
 * while optional ones fall back to an absent value, a default or the puzzle rebuilt from the
 * imported bytes. A CrosswordCodingContext passes the grid width and clue direction to the clue
 * coding in both directions.
 */
#include "CrosswordPuzzleDocument.h"

#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>

#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/CrosswordPuzzle_p.h>
#include <VantrelFoundation/Model/JsonCoding.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Model/PuzzleReaderRegistry.h>

#include <KTFoundation/Errors/KTDecodingError.h>

#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <limits>

using namespace Qt::StringLiterals;
using namespace ModelJson;

namespace
{

[[noreturn]] void throwInvalidData(const QString &reason)
{
    throw CrosswordPuzzleError::invalidData(reason);
}

// An absent date becomes an explicit null, so the member itself is in every document, whether or
// not the puzzle has the date.
Json dateOrNull(const std::optional<platform::Date> &date)
{
    return date ? Json(date->secondsSinceReferenceDate) : Json(nullptr);
}

Json base64(const QByteArray &bytes)
{
    const QByteArray text = bytes.toBase64();
    return Json(std::string(text.constData(), size_t(text.size())));
}

// Optional members: a missing member, a null or a value of another type is the absent value.
std::optional<QString> optionalString(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return decodeString(*it);
}

// Whole numbers are accepted as well as fractions, since is_number() covers both.
std::optional<platform::Date> optionalDate(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return platform::Date::fromSecondsSinceReferenceDate(it->get<double>());
}

// A number with a fraction or exponent counts as absent, even 1.0, because the parser stores it as
// floating point.
std::optional<qint64> optionalInteger(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    // The parser keeps non-negative integers as unsigned, so a value such as 9223372036854775808
    // passes the type test but would turn negative when read as qint64. It is treated as absent
    // instead.
    if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return it->get<qint64>();
}

// Takes the value itself, not an object and key, so that optionalOverlays() can use it directly as
// its value reader. One invalid character discards the whole text; a partly decoded file would be
// of no use.
std::optional<QByteArray> optionalBase64(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const auto &text = value.get_ref<const std::string &>();
    auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// Only a literal true counts; a missing member, null, 1 or "true" all read as false.
bool optionalFlag(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// [key, value, key, value, ...]; unusable as a whole when odd, when a key is unknown or a value unreadable.
template<typename Value, typename ReadValue>
std::optional<std::map<CrosswordPuzzle::OverlayImageType, Value>> optionalOverlays(const Json &object, const char *key, ReadValue &&readValue)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array() || it->size() % 2 != 0)
        return std::nullopt;
    // An empty array yields an empty map, which differs from the absent result: decode() keeps the
    // empty map but replaces an absent one with the imported puzzle's pictures.
    std::map<CrosswordPuzzle::OverlayImageType, Value> overlays;
    // Each round takes a key at i and its value at i + 1; the even-size check above keeps i + 1
    // inside the array. For four elements the rounds start at 0 and 2.
    for (size_t i = 0; i < it->size(); i += 2) {
        const Json &typeText = (*it)[i];
        if (!typeText.is_string())
            return std::nullopt;
        const auto type = CrosswordPuzzleDocument::overlayImageTypeFromRawValue(decodeString(typeText));
        std::optional<Value> value = readValue((*it)[i + 1]);
        if (!type || !value)
            return std::nullopt;
        // Should a type occur twice, the later value replaces the earlier one.
        overlays[*type] = std::move(*value);
    }
    return overlays;
}

// All or nothing: one answer that is not a string makes the whole member absent, so decode() turns
// to its older sources and never mixes the two. An empty inner list is valid and stands for a
// square without accepted answers.
std::optional<QList<QStringList>> answerListsIfReadable(const Json &object)
{
    const auto it = object.find("answerLists");
    if (it == object.end() || !it->is_array())
        return std::nullopt;
    QList<QStringList> lists;
    lists.reserve(qsizetype(it->size()));
    for (const Json &list : *it) {
        if (!list.is_array())
            return std::nullopt;
        QStringList answers;
        answers.reserve(qsizetype(list.size()));
        for (const Json &answer : list) {
            if (!answer.is_string())
                return std::nullopt;
            answers.append(decodeString(answer));
        }
        lists.append(std::move(answers));
    }
    return lists;
}

// Reads a required array, in contrast to the optional readers above: a missing member or a bad
// element ends in an exception. Each element is decoded inside nested() with its index, so the
// error path can lead to the element at fault.
template<typename Element, typename Decode>
QList<Element> decodeList(const Json &object, const char *key, Decode &&decode)
{
    return decodeMember(object, key, [&](const Json &value) {
        const Json &array = decodeArray(value);
        QList<Element> list;
        list.reserve(qsizetype(array.size()));
        qsizetype index = 0;
        for (const Json &element : array) {
            list.append(nested(indexComponent(index), [&] { return decode(element); }));
            ++index;
        }
        return list;
    });
}

// Prepares the context before the first clue is read, because PuzzleClue::fromJSON() receives it
// with each clue. The clue index restarts at 0 for each list, so the down clues do not carry on
// from the across clues.
CrosswordPuzzle::ClueList decodeClues(const Json &clues, const char *key, PuzzleFocusDirection direction, CrosswordCodingContext &context)
{
    context.clueDirection = direction;
    context.nextClueIndex = 0;
    return decodeList<std::shared_ptr<PuzzleClue>>(clues, key, [&](const Json &clue) { return PuzzleClue::fromJSON(clue, &context); });
}

// Does not set the direction itself, unlike decodeClues(); the caller has to put it in the context
// first.
Json encodeClues(const CrosswordPuzzle::ClueList &clues, CrosswordCodingContext &context)
{
    Json list = Json::array();
    for (const auto &clue : clues)
        list.push_back(clue->toJSON(&context));
    return list;
}

} // namespace

QString CrosswordPuzzleDocument::overlayImageTypeRawValue(CrosswordPuzzle::OverlayImageType type)
{
    return type == CrosswordPuzzle::OverlayImageType::onStart ? u"onStart"_s : u"onSolve"_s;
}

// An unknown name gives no value, which makes optionalOverlays() reject the whole list it came
// from.
std::optional<CrosswordPuzzle::OverlayImageType> CrosswordPuzzleDocument::overlayImageTypeFromRawValue(const QString &rawValue)
{
    if (rawValue == "onStart"_L1)
        return CrosswordPuzzle::OverlayImageType::onStart;
    if (rawValue == "onSolve"_L1)
        return CrosswordPuzzle::OverlayImageType::onSolve;
    return std::nullopt;
}

Json CrosswordPuzzleDocument::encode(const CrosswordPuzzle &puzzle, CrosswordCodingContext *context)
{
    if (!context)
        throw CrosswordPuzzleError(CrosswordPuzzleError::Code::missingCodingContextError);
    // Has to be set before the clues are encoded further down, since they are given this context.
    context->gridWidth = puzzle.gridWidth();

    // The JSON type keeps members in the order they are added, so the order of the assignments
    // below is the order in the file. Moving one changes the bytes of each document written.
    Json json = Json::object();
    json["v"] = "1";
    json["width"] = puzzle.gridWidth();
    json["height"] = puzzle.gridHeight();
    json["title"] = fromQString(puzzle.title());
    json["author"] = fromQString(puzzle.author());
    json["copyright"] = fromQString(puzzle.copyright());
    json["publicationName"] = puzzle.publicationName() ? fromQString(*puzzle.publicationName()) : Json(nullptr);
    json["publicationDate"] = puzzle.publicationDate() ? puzzle.publicationDate()->toJSON() : Json(nullptr);
    json["downloadDate"] = dateOrNull(puzzle.downloadDate());
    json["lastImportDate"] = dateOrNull(puzzle.lastImportDate());
    json["lastImportDataVersion"] = puzzle.lastImportDataVersion() ? Json(*puzzle.lastImportDataVersion()) : Json(nullptr);
    // From here to the diagramless flag, a member is written only when it differs from what
    // decode() assumes in its absence: empty notes, false flags, a checksum of 0, no timer state.
    if (!puzzle.puzzleNotes().isEmpty())
        json["notes"] = fromQString(puzzle.puzzleNotes());
    if (puzzle.isScrambled())
        json["isScrambled"] = true;
    if (puzzle.solutionState() == CrosswordPuzzle::SolutionState::notProvided)
        json["solutionNotProvided"] = true;
    if (puzzle.scrambledSolutionChecksum() != 0)
        json["scrambledChecksum"] = puzzle.scrambledSolutionChecksum();
    if (puzzle.storedTimerState())
        json["timerState"] = *puzzle.storedTimerState();
    if (puzzle.isDiagramless())
        json["isDiagramless"] = true;

    // Parallel arrays, filled in one pass: element n of each belongs to the cell with offset n. A
    // 15 by 15 grid gives 225 elements in each of the five.
    Json status = Json::array(), attributes = Json::array(), entries = Json::array(), answerLists = Json::array(), answers = Json::array();
    Json gridLetters = Json::array();
    const qint64 count = puzzle.gridCellCount();
    for (qint64 index = 0; index < count; ++index) {
        const GridPosition position = GridPosition::fromCellOffset(index, puzzle.gridWidth());
        status.push_back(puzzle.cellStatus(position).rawValue);
        attributes.push_back(puzzle.cellAttributes(position).rawValue);
        entries.push_back(fromQString(puzzle.userEnteredAnswer(position)));
        const QStringList accepted = puzzle.puzzleSpecifiedAnswers(position);
        Json list = Json::array();
        for (const QString &answer : accepted)
            list.push_back(fromQString(answer));
        // Repeats the first accepted answer in the single-answer form, with an empty string when
        // there is none. The front element must be copied before the list is moved away on the
        // next line.
        answers.push_back(accepted.isEmpty() ? Json("") : list.front());
        answerLists.push_back(std::move(list));
        // Sparse, unlike the other arrays: only squares with a solution grid letter of their own
        // add a pair. Letters at cells 12 and 40 give [12, "A", 40, "B"].
        if (const std::optional<QChar> letter = puzzle.solutionGridLetter(position)) {
            gridLetters.push_back(index);
            gridLetters.push_back(fromQString(QString(*letter)));
        }
    }
    json["status"] = std::move(status);
    json["attributes"] = std::move(attributes);
    json["entries"] = std::move(entries);
    json["answerLists"] = std::move(answerLists);
    json["answers"] = std::move(answers);
    if (!gridLetters.empty())
        json["gridLetters"] = std::move(gridLetters);

    Json clues = Json::object();
    // The direction must be switched before each list is encoded, as encodeClues() passes the
    // context on unchanged.
    context->clueDirection = PuzzleFocusDirection::across;
    clues["a"] = encodeClues(puzzle.acrossClues(), *context);
    context->clueDirection = PuzzleFocusDirection::down;
    clues["d"] = encodeClues(puzzle.downClues(), *context);
    json["clues"] = std::move(clues);

    // Null says that the puzzle has no overlay map at all, an empty array that it has an empty
    // one. The difference matters on reading, where null sends decode() to the imported puzzle.
    if (const auto &urls = puzzle.overlayImageURLStrings()) {
        Json list = Json::array();
        for (const auto &[type, url] : *urls) {
            list.push_back(fromQString(overlayImageTypeRawValue(type)));
            list.push_back(fromQString(url));
        }
        json["overlayImageURLs"] = std::move(list);
    } else {
        json["overlayImageURLs"] = nullptr;
    }
    if (const auto &images = puzzle.overlayImageData()) {
        Json list = Json::array();
        for (const auto &[type, bytes] : *images) {
            list.push_back(fromQString(overlayImageTypeRawValue(type)));
            list.push_back(base64(bytes));
        }
        json["overlayImageData"] = std::move(list);
    } else {
        json["overlayImageData"] = nullptr;
    }
    // Also written on its own beside the history, so decode() still finds the time when the
    // history is missing or unreadable.
    json["elapsedSolvingTime"] = puzzle.solvingHistory().elapsedSolvingTime();
    if (puzzle.importedPuzzleUTI())
        json["originalUTI"] = fromQString(*puzzle.importedPuzzleUTI());
    if (puzzle.importedPuzzleData())
        json["originalData"] = base64(*puzzle.importedPuzzleData());
    json["solvingHistory"] = puzzle.solvingHistory().toJSON();
    return json;
}

void CrosswordPuzzleDocument::decode(const Json &json, CrosswordPuzzle &puzzle, CrosswordCodingContext *context)
{
    // Stays off until the last line, so that filling the puzzle posts nothing. An exception on the
    // way leaves it off, one more reason why a partly filled puzzle has to be dropped.
    puzzle.m_notificationsEnabled = false;
    if (!json.is_object())
        throw KTDecodingError(KTDecodingError::Kind::typeMismatch, {}, u"Expected to decode a dictionary but found something else instead."_s);
    if (!context)
        throw CrosswordPuzzleError(CrosswordPuzzleError::Code::missingCodingContextError);

    // The imported type and bytes come first because reimportedPuzzle(), called further down for
    // answers and overlays, works from them. The reset below drops any puzzle rebuilt earlier,
    // which would not match these bytes.
    puzzle.m_importedPuzzleUTI = optionalString(json, "originalUTI");
    const auto originalData = json.find("originalData");
    puzzle.m_importedPuzzleData = originalData != json.end() ? optionalBase64(*originalData) : std::nullopt;
    puzzle.m_reimportedPuzzle.reset();
    puzzle.m_publicationName = optionalString(json, "publicationName");
    puzzle.m_publicationDate.reset();
    // A publication date that cannot be read is dropped and the puzzle still opens; only the
    // decoding error is caught, other exceptions pass through.
    if (const auto date = json.find("publicationDate"); date != json.end() && date->is_object()) {
        try {
            puzzle.m_publicationDate = KTGregorianDate::fromJSON(*date);
        } catch (const KTDecodingError &) {
        }
    }
    puzzle.m_downloadDate = optionalDate(json, "downloadDate");
    puzzle.m_lastImportDate = optionalDate(json, "lastImportDate");
    puzzle.m_lastImportDataVersion = optionalInteger(json, "lastImportDataVersion");

    const qint64 width = decodeMember(json, "width", decodeInt64);
    const qint64 height = decodeMember(json, "height", decodeInt64);
    // Sizes come from the file: refuse what has no squares or more than the model holds before anything is
    // allocated or walked for it.
    if (width <= 0)
        throwInvalidData(QStringLiteral("the grid is %1 squares wide").arg(width));
    if (height <= 0)
        throwInvalidData(QStringLiteral("the grid is %1 squares high").arg(height));
    if (!GridSize::isAcceptable(width, height))
        throwInvalidData(QStringLiteral("the grid is too large"));
    // The puzzle and the context both need the size before the clues are decoded below.
    puzzle.setGridSize(GridSize {width, height});
    context->gridWidth = width;
    puzzle.m_title = decodeMember(json, "title", decodeString);
    puzzle.m_author = decodeMember(json, "author", decodeString);
    puzzle.m_copyright = decodeMember(json, "copyright", decodeString);
    puzzle.m_puzzleNotes = optionalString(json, "notes").value_or(QString());
    // Scrambled wins if a document carries both flags.
    if (optionalFlag(json, "isScrambled"))
        puzzle.m_solutionState = CrosswordPuzzle::SolutionState::scrambled;
    else if (optionalFlag(json, "solutionNotProvided"))
        puzzle.m_solutionState = CrosswordPuzzle::SolutionState::notProvided;
    else
        puzzle.m_solutionState = CrosswordPuzzle::SolutionState::available;
    const std::optional<qint64> scrambledChecksum = optionalInteger(json, "scrambledChecksum");
    // The checksum has 16 bits, and 0 stands for none, which encode() leaves out. A value out of
    // range becomes 0 and is not cut down: 70000 would otherwise turn into 4464, a plausible but
    // wrong checksum.
    puzzle.m_scrambledSolutionChecksum = scrambledChecksum && *scrambledChecksum >= 0 && *scrambledChecksum <= 0xFFFF ? quint16(*scrambledChecksum) : 0;
    puzzle.m_storedTimerState = optionalInteger(json, "timerState");
    puzzle.m_isDiagramless = optionalFlag(json, "isDiagramless");

    // Across and down are both required; an error inside either is reported under the "clues"
    // path.
    const Json &clues = requiredMember(json, "clues");
    nested(u"clues"_s, [&] {
        puzzle.m_acrossClues = decodeClues(clues, "a", PuzzleFocusDirection::across, *context);
        puzzle.m_downClues = decodeClues(clues, "d", PuzzleFocusDirection::down, *context);
    });
    // Only types and ranges are checked here. The lengths are compared with the grid further down,
    // once the answers have been found as well.
    const QList<quint8> status = decodeList<quint8>(json, "status", decodeUInt8);
    const QList<quint8> attributes = decodeList<quint8>(json, "attributes", decodeUInt8);
    const QList<QString> entries = decodeList<QString>(json, "entries", decodeString);

    const qint64 count = width * height;
    QList<QStringList> answerLists;
    // Three sources in order of preference: the full lists, the puzzle rebuilt from the imported
    // bytes, then the single answers. The "answers" member is required only when the first two
    // yield nothing.
    if (auto lists = answerListsIfReadable(json)) {
        answerLists = std::move(*lists);
    } else if (const auto reimported = puzzle.reimportedPuzzle()) {
        // Older documents kept one answer per square; the imported bytes still know all of them.
        for (const GridPosition &position : reimported->gridPositions())
            answerLists.append(reimported->puzzleSpecifiedAnswers(position));
    } else {
        for (const QString &answer : decodeList<QString>(json, "answers", decodeString))
            answerLists.append(QStringList {answer});
    }

    const auto history = json.find("solvingHistory");
    std::optional<SolvingHistory> solvingHistory;
    // A history that fails to decode is replaced, not fatal. The substitute keeps only the elapsed
    // time, or 0 seconds when that is missing or not a number.
    if (history != json.end()) {
        try {
            solvingHistory = SolvingHistory::fromJSON(*history);
        } catch (const KTDecodingError &) {
        }
    }
    if (!solvingHistory) {
        const auto elapsed = json.find("elapsedSolvingTime");
        solvingHistory = SolvingHistory(elapsed != json.end() && elapsed->is_number() ? elapsed->get<double>() : 0.0);
    }
    puzzle.m_solvingHistory = std::move(*solvingHistory);

    // Guards the unchecked indexing in the loop below. Longer arrays pass and their surplus is
    // ignored: for 225 squares, 224 entries are refused and 226 accepted. The answers are included
    // because a rebuilt puzzle may have a different grid from the document's.
    if (status.size() < count || attributes.size() < count || entries.size() < count || answerLists.size() < count)
        throwInvalidData(QStringLiteral("the grid's squares are missing from the document"));

    // Serves both overlay members through a pointer to the accessor. Map is the accessor's
    // optional type, so its value_type is the plain map. The result is absent only if no puzzle
    // can be rebuilt; a rebuilt puzzle without pictures gives an empty map.
    const auto reimportedOverlays = [&]<typename Map>(const Map &(CrosswordPuzzle::*overlays)() const) -> std::optional<typename Map::value_type> {
        const auto reimported = puzzle.reimportedPuzzle();
        if (!reimported)
            return std::nullopt;
        return ((*reimported).*overlays)().value_or(typename Map::value_type());
    };
    puzzle.m_overlayImageURLStrings = optionalOverlays<QString>(json, "overlayImageURLs",
        [](const Json &value) -> std::optional<QString> { return value.is_string() ? std::optional<QString>(decodeString(value)) : std::nullopt; });
    // Reached when the member is missing, null or unreadable. An empty array in the document does
    // not lead here, so a puzzle known to have no pictures is not rebuilt just to look for them.
    if (!puzzle.m_overlayImageURLStrings)
        puzzle.m_overlayImageURLStrings = reimportedOverlays(&CrosswordPuzzle::overlayImageURLStrings);
    puzzle.m_overlayImageData = optionalOverlays<QByteArray>(json, "overlayImageData", optionalBase64);
    if (!puzzle.m_overlayImageData)
        puzzle.m_overlayImageData = reimportedOverlays(&CrosswordPuzzle::overlayImageData);

    // The document gives every square of the grid its four values; nothing else is stored.
    puzzle.m_squares.assign(size_t(count), CrosswordPuzzle::Square());
    // Squares held apart from the grid would otherwise survive from the puzzle's earlier state.
    puzzle.m_outsideSquares.clear();
    // Marks all four values as present, even an empty entry or a status of 0, since the document
    // states them for each square.
    constexpr quint8 everything
        = CrosswordPuzzle::Square::HasAttributes | CrosswordPuzzle::Square::HasStatus | CrosswordPuzzle::Square::HasAnswers | CrosswordPuzzle::Square::HasEntry;
    for (qsizetype index = 0; index < count; ++index) {
        CrosswordPuzzle::Square &square = puzzle.m_squares[size_t(index)];
        square.status = PuzzleCellState(status[index]);
        square.attributes = PuzzleCellAttributes(attributes[index]);
        // Entries are trimmed on the way in, so white space around a stored entry does not reach
        // the puzzle.
        square.entry = crosswordpuzzle::trimmed(entries[index]);
        square.answers = answerLists[index];
        square.present = everything;
    }
    // Optional as a whole and pair by pair: an odd length ignores the member, while a pair with a
    // wrong type, an offset outside the grid or a text that is not one UTF-16 unit is skipped and
    // the rest still count.
    if (const auto letters = json.find("gridLetters"); letters != json.end() && letters->is_array() && letters->size() % 2 == 0) {
        for (size_t i = 0; i < letters->size(); i += 2) {
            const Json &index = (*letters)[i];
            const Json &letter = (*letters)[i + 1];
            if (!index.is_number_integer() || !letter.is_string())
                continue;
            const QString text = decodeString(letter);
            const qint64 offset = index.get<qint64>();
            if (text.size() == 1 && offset >= 0 && offset < count)
                puzzle.m_squares[size_t(offset)].gridLetter = text.front().unicode();
        }
    }
    // These refresh what the puzzle derives from its content, so they have to follow the squares,
    // answers and clues set above. Notifications come back on only after that.
    puzzle.updateHasPuzzleSpecifiedAnswers();
    puzzle.forgetContent();
    puzzle.updateCachedClueInformation();
    puzzle.m_notificationsEnabled = true;
}

QByteArray CrosswordPuzzleDocument::vantrelDataRepresentation(const CrosswordPuzzle &puzzle)
{
    CrosswordCodingContext context;
    // No indentation, and characters beyond ASCII stay as UTF-8 instead of escapes. Text that is
    // not valid UTF-8 gets replacement characters; the library's default handler would throw and
    // the puzzle could not be saved.
    const std::string text = encode(puzzle, &context).dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

void CrosswordPuzzleDocument::readVantrelJSONData(const QByteArray &data, CrosswordPuzzle &puzzle)
{
    const Json json = parseOutsideJSON(data);
    CrosswordCodingContext context;
    decode(json, puzzle, &context);
}

std::shared_ptr<CrosswordPuzzle> CrosswordPuzzleDocument::fromVantrelJSONData(const QByteArray &data)
{
    // The empty grid is only a placeholder: decode() sets the real size and refuses a document
    // whose own grid has no squares.
    auto puzzle = CrosswordPuzzle::make(GridSize {0, 0});
    readVantrelJSONData(data, *puzzle);
    return puzzle;
}

bool CrosswordPuzzleDocument::dataLooksLikeJSON(const QByteArray &data)
{
    // The magic is tested first because an Across Lite file starts with a two-byte checksum, whose
    // first byte can happen to be 0x7B, the code of "{". Data under 63 bytes skips this test,
    // which also keeps sliced() within bounds, and is judged by its first byte alone.
    if (data.size() >= 63 && data.sliced(2, 11) == "ACROSS&DOWN")
        return false;
    return !data.isEmpty() && data.front() == '{';
}

std::optional<platform::Error> CrosswordPuzzleDocument::writeBackToLocalFile(const CrosswordPuzzle &puzzle)
{
    const auto &url = puzzle.localPuzzleURL();
    // A puzzle without a URL has nowhere to be written, which is no error; a URL that is not a
    // local file is one.
    if (!url)
        return std::nullopt;
    if (!url->isLocalFile())
        return CrosswordPuzzleError(CrosswordPuzzleError::Code::invalidPuzzleDataError).toPlatformError();
    // The document is built completely before the disk is touched, so an encoding failure leaves
    // the file alone. Both kinds of exception are turned into returned errors.
    QByteArray data;
    try {
        data = vantrelDataRepresentation(puzzle);
    } catch (const CrosswordPuzzleError &error) {
        return error.toPlatformError();
    } catch (const PuzzleClueError &) {
        return CrosswordPuzzleError(CrosswordPuzzleError::Code::missingCodingContextError).toPlatformError();
    }
    if (auto error = platform::writeFileAtomically(std::filesystem::path(url->toLocalFile().toStdU16String()), data))
        return error;
    // Posted only after the write succeeded, so an observer that reads the file finds the new
    // content.
    platform::NotificationCenter::defaultCenter().post(PuzzleNotification::puzzleFileDidChange(), &puzzle, {{FileURLUserInfoKey, *url}});
    return std::nullopt;
}

void CrosswordPuzzleDocument::registerNativeFormat()
{
    // The registry gets plain function pointers to the static functions of this class, so the
    // entry depends on no object's lifetime.
    PuzzleReaderRegistry::Entry entry;
    const CrosswordFormat native = CrosswordFormat::vantrel;
    entry.typeIdentifiers = native.utis();
    entry.fileExtensions = native.fileExtensions();
    entry.looksLikeFormat = dataLooksLikeJSON;
    entry.makePuzzle = fromVantrelJSONData;
    PuzzleReaderRegistry::registerFormat(PuzzleReaderRegistry::Format::vantrel, std::move(entry));
}

namespace
{

// The model reads native documents through the registry; the native reader lives in this library, so it is
// there as soon as the library is loaded, without every program having to remember it.
const bool s_nativeFormatRegistered = [] {
    // Runs while the library's static objects are initialized; the returned true merely gives the
    // constant a value.
    CrosswordPuzzleDocument::registerNativeFormat();
    return true;
}();

} // namespace
