#pragma once

#include <VantrelFoundation/Formats/WebScraper/ScrapedCrosswordPayload.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QString>

#include <exception>

/** The one error of the page scraper and its puzzle building; no texts of its own, the case and its data. */
class VANTRELFOUNDATION_EXPORT WebCrosswordScraperError : public std::exception
{
public:
    enum class Code {
        /** The number of cells is not width × height (`expected`, `actual`). */
        invalidCellCount,
        /** A cell has no usable answer, or an alternative is "." or "#" (`cellText`). */
        invalidCellValue,
        /** A clue's number has no square in the grid's numbering (`number`, `direction`). */
        missingClue,
        /** The numbered square starts no word of two squares or more in the clue's direction (`number`, `direction`). */
        missingWordLength,
        /** Not raised here: transport errors pass through as they are. */
        networkError,
        /** The answer is not an HTTP answer with a status from 200 to 299. */
        invalidResponse,
        /** The page is neither UTF-8 nor UTF-16, or the JSON found has no UTF-8 form. */
        invalidEncoding,
        /** A dimension below 1, or a grid larger than any puzzle may be. */
        unsupportedGridSize,
        /** The JSON could not be found in the page. */
        extractionFailed,
    };

    explicit WebCrosswordScraperError(Code code)
        : m_code(code)
    {
    }
    static WebCrosswordScraperError invalidCellCount(qint64 expected, qint64 actual);
    static WebCrosswordScraperError invalidCellValue(const QString &cellText);
    static WebCrosswordScraperError missingClue(qint64 number, ScrapedCrosswordClue::Direction direction);
    static WebCrosswordScraperError missingWordLength(qint64 number, ScrapedCrosswordClue::Direction direction);

    Code code() const { return m_code; }
    qint64 expected() const { return m_expected; }
    qint64 actual() const { return m_actual; }
    const QString &cellText() const { return m_cellText; }
    qint64 number() const { return m_number; }
    ScrapedCrosswordClue::Direction direction() const { return m_direction; }
    /** The case's name, for logs. */
    const char *what() const noexcept override;

private:
    Code m_code;
    qint64 m_expected = 0;
    qint64 m_actual = 0;
    QString m_cellText;
    qint64 m_number = 0;
    ScrapedCrosswordClue::Direction m_direction = ScrapedCrosswordClue::Direction::across;
};
