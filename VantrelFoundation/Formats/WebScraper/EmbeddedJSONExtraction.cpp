// Cutting a puzzle's JSON out of a web page.

#include <VantrelFoundation/Formats/WebScraper/EmbeddedJSONCrosswordPageScraper.h>

#include <KTFoundation/Strings/KTStringUtilities.h>

#include <Platform/Core/Text/Regex.h>

#include <QStringEncoder>

using namespace Qt::StringLiterals;

WebCrosswordPageScraper::~WebCrosswordPageScraper() = default;

namespace
{

// The lazy "[\s\S]*?" runs to the end of the page from every declaration that is never closed, so a page of
// many such declarations costs the square of its length. The engine gives up after this many of its steps
// (about a second on the machines measured), and such a page counts as one without the JSON.
constexpr qint32 ExtractionTimeLimitSteps = 1000;

QString patternFor(const EmbeddedJSONExtractionStrategy &strategy)
{
    const QString literal = platform::Regex::escapedPattern(strategy.value);
    switch (strategy.kind) {
    case EmbeddedJSONExtractionStrategy::Kind::scriptTag:
        return u"<script[^>]*id\\s*=\\s*[\"']"_s + literal + u"[\"'][^>]*>([\\s\\S]*?)</script>"_s;
    case EmbeddedJSONExtractionStrategy::Kind::javaScriptVariable:
        return u"(?:var|let|const)\\s+"_s + literal + u"\\s*=\\s*(\\{[\\s\\S]*?\\}|\\[[\\s\\S]*?\\])\\s*;"_s;
    }
    return QString();
}

} // namespace

QByteArray extractEmbeddedJSON(const QString &html, const EmbeddedJSONExtractionStrategy &strategy)
{
    const std::optional<platform::Regex> expression = platform::Regex::make(patternFor(strategy), platform::Regex::Option::CaseInsensitive);
    if (!expression)
        throw WebCrosswordScraperError(WebCrosswordScraperError::Code::extractionFailed);
    const platform::Regex::BoundedMatch found = expression->firstMatchWithinTimeLimit(html, ExtractionTimeLimitSteps);
    if (!found.match || found.match->numberOfRanges() < 2)
        throw WebCrosswordScraperError(WebCrosswordScraperError::Code::extractionFailed);
    const platform::TextRange capture = found.match->rangeAt(1);
    if (!capture.isFound() || capture.length == 0)
        throw WebCrosswordScraperError(WebCrosswordScraperError::Code::extractionFailed);
    const QString json = ktStringByTrimmingWhitespaceAndNewlines(html.mid(capture.location, capture.length));
    // Text with an unpaired surrogate has no UTF-8 form.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(json);
    if (encoder.hasError())
        throw WebCrosswordScraperError(WebCrosswordScraperError::Code::invalidEncoding);
    return bytes;
}
