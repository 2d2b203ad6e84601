// Reads arbitrary bytes as a crossword's web page: decodes the page, finds the JSON by both strategies, decodes a
// small payload of its own from it and builds the puzzle, which is then exercised.

#include "FuzzSupport.h"

#include <VantrelFoundation/Formats/WebScraper/WebCrosswordScraperClient.h>

#include <cstddef>
#include <cstdint>

namespace
{

// A publisher's record: the grid as rows of cell texts and numbered clues.
struct FuzzPage
{
    qint64 width = 0;
    qint64 height = 0;
    std::vector<std::string> cells;
    std::vector<std::pair<qint64, std::string>> across;
    std::vector<std::pair<qint64, std::string>> down;
};

void from_json(const nlohmann::json &json, FuzzPage &page)
{
    json.at("w").get_to(page.width);
    json.at("h").get_to(page.height);
    json.at("cells").get_to(page.cells);
    if (json.contains("a"))
        json.at("a").get_to(page.across);
    if (json.contains("d"))
        json.at("d").get_to(page.down);
}

ScrapedCrosswordPayload payloadOf(const FuzzPage &page, const std::optional<QUrl> &)
{
    ScrapedCrosswordPayload payload;
    payload.width = page.width;
    payload.height = page.height;
    for (const std::string &cell : page.cells)
        payload.cells << QString::fromStdString(cell);
    for (const auto &[number, text] : page.across)
        payload.acrossClues.append({number, QString::fromStdString(text), std::nullopt, ScrapedCrosswordClue::Direction::across});
    for (const auto &[number, text] : page.down)
        payload.downClues.append({number, QString::fromStdString(text), std::nullopt, ScrapedCrosswordClue::Direction::down});
    return payload;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietLogs();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QString> page = WebCrosswordScraperClient::pageText(bytes);
    if (!page)
        return 0;
    for (const auto &strategy :
        {EmbeddedJSONExtractionStrategy::scriptTag(QStringLiteral("xw")), EmbeddedJSONExtractionStrategy::javaScriptVariable(QStringLiteral("xw"))}) {
        const EmbeddedJSONCrosswordPageScraper<FuzzPage> scraper(strategy, payloadOf);
        try {
            const auto puzzle = WebCrosswordScraperClient::crosswordPuzzle(*page, std::nullopt, scraper);
            exercise(*puzzle);
        } catch (const WebCrosswordScraperError &) {
        } catch (const nlohmann::json::exception &) {
        }
    }
    return 0;
}
