/*
 * Turns a crossword web page into a puzzle, either from page text already in hand or from an
 * address fetched asynchronously. A fetch checks the scheme, sends one request, decodes the body
 * with pageText() and then joins the synchronous path, where the scraper yields a payload and
 * makePuzzle() checks it, fills the grid and adds the clues. The payload gives clue numbers but no
 * positions, so the grid is numbered afresh from its white squares, which must all be known before
 * a clue can be placed. The synchronous path throws its failures; a fetch delivers the same
 * exceptions through its future.
 */
#include <VantrelFoundation/Formats/WebScraper/WebCrosswordScraperClient.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <KTFoundation/Dates/KTGregorianDate.h>
#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTFoundation/Strings/KTStringUtilities.h>

#include <Platform/Core/Errors/Error.h>
#include <Platform/Core/Text/TextConverter.h>

#include <QPromise>
#include <QStringDecoder>

#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

// A page is fetched once: a scraper's caller decides about trying again.
class PageRequest : public KTHTTPRequest
{
public:
    PageRequest(const QUrl &url, double timeout)
        : KTHTTPRequest(url, timeout)
    {
    }
    qint64 maximumRequestCount() const override { return 0; }
};

using Direction = ScrapedCrosswordClue::Direction;

PuzzleFocusDirection focusDirection(Direction direction)
{
    return direction == Direction::across ? PuzzleFocusDirection::across : PuzzleFocusDirection::down;
}

bool isBlackCellText(const QString &text)
{
    return text == u"."_s || text == u"#"_s;
}

// Where each printed number sits and how long its words are, keyed by that number from 1. A number
// in either run map is also in positions, and one that starts words both ways is in both run maps.
struct Numbering
{
    std::map<qint64, GridPosition> positions;
    std::map<qint64, qint64> acrossRuns;
    std::map<qint64, qint64> downRuns;
};

// Goes through the squares row by row and numbers each white one that starts a word of two squares
// or more. With a white top row of three and a second row of white, black, white, (0,0) becomes 1
// with across 3 and down 2, (1,0) gets nothing, and (2,0) becomes 2 with down 2 only.
Numbering numberGrid(const std::vector<bool> &white, qint64 width, qint64 height)
{
    // Squares outside the grid count as not white, so an edge ends a run and lets a word start
    // just as a black square does. The bounds are tested before the index is used.
    const auto isWhite = [&](qint64 x, qint64 y) { return x >= 0 && y >= 0 && x < width && y < height && white[size_t(y * width + x)]; };
    Numbering numbering;
    qint64 counter = 1;
    for (qint64 y = 0; y < height; ++y) {
        for (qint64 x = 0; x < width; ++x) {
            if (!isWhite(x, y))
                continue;
            // Both lengths count from this square onward, so inside a word they give only its
            // remainder.
            qint64 across = 0;
            while (isWhite(x + across, y))
                ++across;
            qint64 down = 0;
            while (isWhite(x, y + down))
                ++down;
            // A word starts only where the square before it is not white: the second of three
            // white squares still counts 2 across, but its white left neighbour rules it out.
            const bool startsAcross = across >= 2 && !isWhite(x - 1, y);
            const bool startsDown = down >= 2 && !isWhite(x, y - 1);
            if (!startsAcross && !startsDown)
                continue;
            numbering.positions[counter] = GridPosition {x, y};
            if (startsAcross)
                numbering.acrossRuns[counter] = across;
            if (startsDown)
                numbering.downRuns[counter] = down;
            // Advances once per square, so an across and a down word from the same square share a
            // number.
            ++counter;
        }
    }
    return numbering;
}

// Places each clue by its printed number and keeps the scraped order. A number the grid lacks
// throws missingClue; one that exists but starts a word only in the other direction throws
// missingWordLength. Repeated numbers are not refused, and each entry makes its own clue.
CrosswordPuzzle::ClueList makeClues(
    const QList<ScrapedCrosswordClue> &scraped, Direction direction, const Numbering &numbering, const std::shared_ptr<CrosswordPuzzle> &puzzle)
{
    CrosswordPuzzle::ClueList clues;
    const auto &runs = direction == Direction::across ? numbering.acrossRuns : numbering.downRuns;
    for (qsizetype index = 0; index < scraped.size(); ++index) {
        const ScrapedCrosswordClue &clue = scraped[index];
        // An entry of the other direction is skipped but keeps its place in the list's numbering.
        if (clue.direction != direction)
            continue;
        const auto position = numbering.positions.find(clue.number);
        if (position == numbering.positions.end())
            throw WebCrosswordScraperError::missingClue(clue.number, direction);
        const auto run = runs.find(clue.number);
        if (run == runs.end() || run->second < 2)
            throw WebCrosswordScraperError::missingWordLength(clue.number, direction);
        // Stored numbers count from 0, so printed 17 is stored as 16.
        const qint64 storedNumber = std::max<qint64>(clue.number - 1, 0);
        // The last argument is the place in the scraped list: for across, a list of across, down,
        // across passes 0 and 2.
        auto word = std::make_shared<const PuzzleWord>(position->second, run->second, focusDirection(direction), storedNumber, index);
        auto made = std::make_shared<PuzzleClue>(ktStringByTrimmingWhitespaceAndNewlines(clue.text), clue.htmlText, storedNumber, std::move(word));
        made->setObjectContainer(puzzle, u"allClues"_s, KTContainment::toMany);
        clues.append(std::move(made));
    }
    return clues;
}

} // namespace

WebCrosswordScraperClient::WebCrosswordScraperClient(std::shared_ptr<KTHTTPSessionManager> session)
    : m_session(std::move(session))
{
}

// Tries UTF-8 first and falls back to UTF-16 only when the bytes are not valid UTF-8. An empty
// body gives empty text, not a failure.
std::optional<QString> WebCrosswordScraperClient::pageText(const QByteArray &body)
{
    if (platform::TextConverter::isValidUTF8(body))
        return QString::fromUtf8(body);
    // A UTF-16 unit takes two bytes, so an odd count cannot be whole text.
    if (body.size() % 2 != 0)
        return std::nullopt;
    // A byte-order mark decides; without one the bytes are read little-endian, the order of the machines that
    // write UTF-16 pages.
    QStringConverter::Encoding encoding = QStringConverter::Utf16LE;
    QByteArray units = body;
    if (body.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        // The mark is cut off so that it does not end up in the text: FE FF 00 41 leaves 00 41,
        // which is "A".
        units = body.mid(2);
    } else if (body.startsWith("\xFF\xFE")) {
        units = body.mid(2);
    }
    // Stateless makes a sequence cut off at the end an error instead of a remainder kept for a
    // later call.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(units);
    if (decoder.hasError())
        return std::nullopt;
    // The decoder replaces an unpaired surrogate without always flagging it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()))
            return std::nullopt;
        if (c.isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate()))
            return std::nullopt;
        // Cannot be told apart from the decoder's own replacement, so a UTF-16 page that really
        // contains U+FFFD is refused too.
        if (c == QChar::ReplacementCharacter)
            return std::nullopt;
    }
    return text;
}

std::shared_ptr<CrosswordPuzzle> WebCrosswordScraperClient::crosswordPuzzle(
    const QString &html, const std::optional<QUrl> &sourceURL, const WebCrosswordPageScraper &scraper)
{
    return makePuzzle(scraper.scrape(html, sourceURL));
}

// The handler owns copies of the address and the scraper pointer and does not capture this client,
// so the client may be gone before the answer arrives. Each way out finishes the shared promise;
// otherwise the caller would wait forever.
QFuture<std::shared_ptr<CrosswordPuzzle>> WebCrosswordScraperClient::crosswordPuzzle(
    const QUrl &url, std::shared_ptr<const WebCrosswordPageScraper> scraper) const
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<CrosswordPuzzle>>>();
    promise->start();
    QFuture<std::shared_ptr<CrosswordPuzzle>> future = promise->future();
    const auto fail = [promise](std::exception_ptr exception) {
        promise->setException(exception);
        promise->finish();
    };
    const QString scheme = url.scheme().toLower();
    // Reported through an already finished future, not thrown, so callers have one place to look
    // for failures.
    if (scheme != u"http"_s && scheme != u"https"_s) {
        fail(std::make_exception_ptr(WebCrosswordScraperError(WebCrosswordScraperError::Code::invalidResponse)));
        return future;
    }
    const auto request = KTHTTPRequest::make<PageRequest>(url, TimeoutInterval);
    if (m_session)
        request->setHttpSessionManager(m_session);
    // The request holds its handler: the handler holds it weakly (the exchange keeps it alive while it runs).
    request->send([promise, fail, scraper, url, weak = std::weak_ptr<KTHTTPRequest>(request)] {
        const auto finished = weak.lock();
        if (!finished) {
            fail(std::make_exception_ptr(platform::ErrorException(platform::Error(u"NSURLErrorDomain"_s, -999))));
            return;
        }
        const qint64 status = finished->responseStatusCode();
        const auto error = finished->networkingError();
        // The order of these checks decides which failure is reported. With no response at all the
        // transport error passes through; a 404 whose body also broke off is invalidResponse; a
        // 200 whose body broke off gives the transport error.
        if (!finished->httpResponseReceived() && error) {
            fail(std::make_exception_ptr(platform::ErrorException(*error)));
            return;
        }
        if (status < 200 || status > 299) {
            fail(std::make_exception_ptr(WebCrosswordScraperError(WebCrosswordScraperError::Code::invalidResponse)));
            return;
        }
        if (error) {
            // The body stopped short of what was announced.
            fail(std::make_exception_ptr(platform::ErrorException(*error)));
            return;
        }
        // Whatever decoding, scraping or building throws is caught here and moved into the future,
        // so it does not escape into the HTTP layer.
        try {
            const std::optional<QString> html = pageText(finished->responseData().value_or(QByteArray()));
            if (!html)
                throw WebCrosswordScraperError(WebCrosswordScraperError::Code::invalidEncoding);
            promise->addResult(crosswordPuzzle(*html, url, *scraper));
            promise->finish();
        } catch (...) {
            fail(std::current_exception());
        }
    });
    return future;
}

std::shared_ptr<CrosswordPuzzle> WebCrosswordScraperClient::makePuzzle(const ScrapedCrosswordPayload &payload)
{
    const qint64 width = payload.width;
    const qint64 height = payload.height;
    // Refused before anything is allocated, as every reader refuses such a size.
    if (!GridSize::isAcceptable(width, height))
        throw WebCrosswordScraperError(WebCrosswordScraperError::Code::unsupportedGridSize);
    // Guarantees that each index in the loop below exists in cells; a 15 by 15 grid needs exactly
    // 225.
    if (width * height != payload.cells.size())
        throw WebCrosswordScraperError::invalidCellCount(width * height, payload.cells.size());

    auto puzzle = CrosswordPuzzle::make(GridSize {width, height});
    // Held off while the puzzle is half built; the earlier setting returns once the clues are in.
    const bool notificationsWereEnabled = puzzle->notificationsEnabled();
    puzzle->setNotificationsEnabled(false);
    // Starts with no white squares, so the black branch below need not write to it.
    std::vector<bool> white(size_t(width * height), false);
    for (qint64 y = 0; y < height; ++y) {
        for (qint64 x = 0; x < width; ++x) {
            const qint64 index = y * width + x;
            const GridPosition position {x, y};
            const QString text = ktStringByTrimmingWhitespaceAndNewlines(payload.cells[index]);
            if (isBlackCellText(text)) {
                puzzle->setIsWhiteSquare(false, position);
                continue;
            }
            QStringList alternatives;
            // " a|apple| " yields "A" and "APPLE", the empty piece being dropped. A cell with no
            // piece left is refused, and so is "A|.", because a black mark cannot be an
            // alternative. The error carries the trimmed text before upper-casing.
            for (const QString &piece : text.toUpper().split(u'|')) {
                const QString trimmed = ktStringByTrimmingWhitespaceAndNewlines(piece);
                if (isBlackCellText(trimmed))
                    throw WebCrosswordScraperError::invalidCellValue(text);
                if (!trimmed.isEmpty())
                    alternatives << trimmed;
            }
            if (alternatives.isEmpty())
                throw WebCrosswordScraperError::invalidCellValue(text);
            puzzle->setIsWhiteSquare(true, position);
            puzzle->setPuzzleSpecifiedAnswers(alternatives, position);
            white[size_t(index)] = true;
        }
    }
    const Numbering numbering = numberGrid(white, width, height);

    puzzle->setTitle(payload.title);
    puzzle->setAuthor(payload.author);
    puzzle->setCopyright(payload.copyright);
    puzzle->setPuzzleNotes(payload.notes);
    puzzle->setPublicationName(payload.publicationName);
    puzzle->setPuzzleSourceUniqueIdentifier(payload.puzzleSourceUniqueIdentifier);
    if (payload.publicationDate) {
        // The system's zone is used only if the payload names none and New York cannot be
        // resolved.
        const platform::TimeZone zone
            = payload.publicationTimeZone.value_or(platform::TimeZone::fromIdentifier(u"America/New_York"_s).value_or(platform::TimeZone::systemDefault()));
        puzzle->setPublicationDate(KTGregorianDate(*payload.publicationDate, zone));
    }

    // Both lists are made before either is set, so a bad down clue throws before the across clues
    // are attached.
    CrosswordPuzzle::ClueList across = makeClues(payload.acrossClues, Direction::across, numbering, puzzle);
    CrosswordPuzzle::ClueList down = makeClues(payload.downClues, Direction::down, numbering, puzzle);
    puzzle->setAcrossClues(std::move(across));
    puzzle->updateCachedClueInformation();
    puzzle->setDownClues(std::move(down));
    puzzle->updateCachedClueInformation();
    puzzle->setNotificationsEnabled(notificationsWereEnabled);
    return puzzle;
}
