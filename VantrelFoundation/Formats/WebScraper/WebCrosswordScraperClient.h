#pragma once

#include <VantrelFoundation/Formats/WebScraper/EmbeddedJSONCrosswordPageScraper.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QFuture>
#include <QUrl>

#include <memory>
#include <optional>

class CrosswordPuzzle;
class KTHTTPSessionManager;

/**
 * Fetches a crossword's web page and builds the puzzle a page scraper finds in it.
 *
 * Fetching goes through the HTTP layer's session manager (the shared one unless one is given), with a 60-second
 * time-out and no retries, http and https only. Main thread for fetching; building is synchronous and touches
 * nothing shared.
 */
class VANTRELFOUNDATION_EXPORT WebCrosswordScraperClient
{
public:
    static constexpr double TimeoutInterval = 60;

    explicit WebCrosswordScraperClient(std::shared_ptr<KTHTTPSessionManager> session = nullptr);

    /**
     * Fetches `url` and builds its puzzle. The future fails with WebCrosswordScraperError invalidResponse for
     * an answer outside 200–299 (or an address that is not http or https) without calling the scraper,
     * invalidEncoding for a page in no Unicode encoding, a platform::ErrorException for a transport failure,
     * or whatever scraping and building throw.
     */
    QFuture<std::shared_ptr<CrosswordPuzzle>> crosswordPuzzle(const QUrl &url, std::shared_ptr<const WebCrosswordPageScraper> scraper) const;
    /** Scrapes the page text and builds the puzzle. \throws as the scraper and makePuzzle() do. */
    static std::shared_ptr<CrosswordPuzzle> crosswordPuzzle(const QString &html, const std::optional<QUrl> &sourceURL, const WebCrosswordPageScraper &scraper);
    /**
     * Builds the puzzle: the grid with its accepted answers, the numbering, metadata and clues.
     * \throws WebCrosswordScraperError (unsupportedGridSize before anything is allocated for a size no reader
     * accepts; invalidCellCount, invalidCellValue, missingClue, missingWordLength).
     */
    static std::shared_ptr<CrosswordPuzzle> makePuzzle(const ScrapedCrosswordPayload &payload);
    /**
     * A page's text: strict UTF-8, else UTF-16 (its byte-order mark gives the byte order; without one, little-endian),
     * else nothing (an odd number of bytes, or unpaired surrogates).
     */
    static std::optional<QString> pageText(const QByteArray &body);

private:
    std::shared_ptr<KTHTTPSessionManager> m_session;
};
