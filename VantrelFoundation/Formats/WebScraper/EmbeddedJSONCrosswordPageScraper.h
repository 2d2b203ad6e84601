#pragma once

#include <VantrelFoundation/Formats/WebScraper/ScrapedCrosswordPayload.h>
#include <VantrelFoundation/Formats/WebScraper/WebCrosswordScraperError.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

/** What turns a page's text into a scraped crossword. */
class VANTRELFOUNDATION_EXPORT WebCrosswordPageScraper
{
public:
    virtual ~WebCrosswordPageScraper();
    /** \throws WebCrosswordScraperError, or whatever the scraper's own steps throw. */
    virtual ScrapedCrosswordPayload scrape(const QString &html, const std::optional<QUrl> &sourceURL) const = 0;
};

/** Where in a page the puzzle's JSON sits. */
struct VANTRELFOUNDATION_EXPORT EmbeddedJSONExtractionStrategy
{
    enum class Kind {
        /** The content of the script element with this id. */
        scriptTag,
        /** The object or array literal a var, let or const of this name is assigned, up to "};" or "];". */
        javaScriptVariable,
    };
    Kind kind = Kind::scriptTag;
    QString value;

    static EmbeddedJSONExtractionStrategy scriptTag(QString id) { return {Kind::scriptTag, std::move(id)}; }
    static EmbeddedJSONExtractionStrategy javaScriptVariable(QString name) { return {Kind::javaScriptVariable, std::move(name)}; }
    bool operator==(const EmbeddedJSONExtractionStrategy &) const = default;
};

/**
 * The JSON text the strategy finds in the page (its first match, ignoring case, trimmed), as UTF-8.
 * The search is bounded in time, so a hostile page cannot hold the caller for long.
 * \throws WebCrosswordScraperError extractionFailed (nothing found, or the bound was reached), invalidEncoding (the
 * text has no UTF-8 form).
 */
VANTRELFOUNDATION_EXPORT QByteArray extractEmbeddedJSON(const QString &html, const EmbeddedJSONExtractionStrategy &strategy);

/**
 * A page scraper for pages that carry their puzzle as JSON in a script: it finds the JSON, decodes it into the
 * publisher's own `Payload` and lets the caller's builder map that onto a scraped crossword. The decoder is a
 * function from the parsed JSON (by default nlohmann's from_json of `Payload`), so the caller chooses its own key
 * and date handling. Errors of the JSON parser, the decoder and the builder pass through unchanged.
 *
 * An immutable value; safe to use from several threads when its two functions are.
 */
template<typename Payload>
class EmbeddedJSONCrosswordPageScraper : public WebCrosswordPageScraper
{
public:
    using ExtractionStrategy = EmbeddedJSONExtractionStrategy;
    using JSONDecoder = std::function<Payload(const nlohmann::json &json)>;
    using PayloadBuilder = std::function<ScrapedCrosswordPayload(const Payload &payload, const std::optional<QUrl> &sourceURL)>;

    EmbeddedJSONCrosswordPageScraper(ExtractionStrategy extractionStrategy, PayloadBuilder payloadBuilder, JSONDecoder jsonDecoder = defaultDecoder())
        : m_extractionStrategy(std::move(extractionStrategy))
        , m_jsonDecoder(std::move(jsonDecoder))
        , m_payloadBuilder(std::move(payloadBuilder))
    {
    }

    const ExtractionStrategy &extractionStrategy() const { return m_extractionStrategy; }

    ScrapedCrosswordPayload scrape(const QString &html, const std::optional<QUrl> &sourceURL) const override
    {
        const QByteArray json = extractEmbeddedJSON(html, m_extractionStrategy);
        const nlohmann::json parsed = nlohmann::json::parse(json.cbegin(), json.cend());
        return m_payloadBuilder(m_jsonDecoder(parsed), sourceURL);
    }

    static JSONDecoder defaultDecoder()
    {
        return [](const nlohmann::json &json) { return json.get<Payload>(); };
    }

private:
    ExtractionStrategy m_extractionStrategy;
    JSONDecoder m_jsonDecoder;
    PayloadBuilder m_payloadBuilder;
};
