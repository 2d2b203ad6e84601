/*
 * Builds the errors that carry data and gives each code its name for logs. A factory starts from
 * the bare code and fills in only the fields that case uses. The rest keep their defaults, so
 * code() must be checked first: number() is 0 on an invalidCellCount error.
 */
#include <VantrelFoundation/Formats/WebScraper/WebCrosswordScraperError.h>

WebCrosswordScraperError WebCrosswordScraperError::invalidCellCount(qint64 expected, qint64 actual)
{
    WebCrosswordScraperError error(Code::invalidCellCount);
    error.m_expected = expected;
    error.m_actual = actual;
    return error;
}

WebCrosswordScraperError WebCrosswordScraperError::invalidCellValue(const QString &cellText)
{
    WebCrosswordScraperError error(Code::invalidCellValue);
    error.m_cellText = cellText;
    return error;
}

WebCrosswordScraperError WebCrosswordScraperError::missingClue(qint64 number, ScrapedCrosswordClue::Direction direction)
{
    WebCrosswordScraperError error(Code::missingClue);
    error.m_number = number;
    error.m_direction = direction;
    return error;
}

WebCrosswordScraperError WebCrosswordScraperError::missingWordLength(qint64 number, ScrapedCrosswordClue::Direction direction)
{
    WebCrosswordScraperError error(Code::missingWordLength);
    error.m_number = number;
    error.m_direction = direction;
    return error;
}

// Returns string literals, so nothing is allocated and the pointer outlives the error.
const char *WebCrosswordScraperError::what() const noexcept
{
    // Without a default label, compilers can warn when a new code has no name here; the return
    // after the switch covers values outside the enumerators.
    switch (m_code) {
    case Code::invalidCellCount:
        return "invalidCellCount";
    case Code::invalidCellValue:
        return "invalidCellValue";
    case Code::missingClue:
        return "missingClue";
    case Code::missingWordLength:
        return "missingWordLength";
    case Code::networkError:
        return "networkError";
    case Code::invalidResponse:
        return "invalidResponse";
    case Code::invalidEncoding:
        return "invalidEncoding";
    case Code::unsupportedGridSize:
        return "unsupportedGridSize";
    case Code::extractionFailed:
        return "extractionFailed";
    }
    return "WebCrosswordScraperError";
}
