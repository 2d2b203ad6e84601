// SVG in the kit's image class: sniffing SVG text, drawing it, and deciding whether a drawing is dark line art
// (only near-black, colourless paint and nothing embedded), which a dark background may show inverted.

#include "KTImage.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

// Drawings larger than this are refused rather than allocated (about 256 MB of 32-bit pixels).
constexpr qint64 maximumDrawnPixels = qint64(8192) * 8192;
// Caps each side separately from the area. A 16384 by 4096 drawing has exactly the permitted
// number of pixels and passes, while 20000 by 10 is refused despite its small area.
constexpr int maximumDrawnSide = 16384;

// The attribute names whose whole value is a paint. The expression in paintInCSS repeats the same
// names for style text, so a property added here has to be added there too.
const std::array<QLatin1StringView, 6> &paintProperties()
{
    static const std::array<QLatin1StringView, 6> names = {"fill"_L1, "stroke"_L1, "stop-color"_L1, "flood-color"_L1, "lighting-color"_L1, "color"_L1};
    return names;
}

// Keywords that name no colour of their own and therefore cannot make a drawing light or
// colourful. The comparison is exact, so the value must already be trimmed and in lower case.
bool isSkippedPaint(const QString &value)
{
    static const std::array<QLatin1StringView, 10> skipped
        = {""_L1, "none"_L1, "transparent"_L1, "currentcolor"_L1, "inherit"_L1, "initial"_L1, "unset"_L1, "revert"_L1, "context-fill"_L1, "context-stroke"_L1};
    return std::find(skipped.begin(), skipped.end(), value) != skipped.end();
}

// Matches paint declarations in style attributes and style sheets alike. A name must follow the
// start, a semicolon, a brace or white space, so "background-color" is not taken for "color", and
// the colon must come next, so "stroke-width" is not taken for "stroke". From
// "a{fill:#000;stroke:red}" it captures "#000" and "red".
const QRegularExpression &paintInCSS()
{
    static const QRegularExpression expression(
        u"(?:^|[;{\\s])(?:fill|stroke|stop-color|flood-color|lighting-color|color)\\s*:\\s*([^;}]+)"_s, QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// Strips the prefix that stays on names while namespace processing is off, so "svg:path" is
// compared as "path".
QString localName(QStringView qualifiedName)
{
    const auto pieces = qualifiedName.split(u':', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? qualifiedName.toString() : pieces.last().toString();
}

/** Collects every paint value of an SVG document in one streaming pass. */
class SVGPaintCollector
{
public:
    bool rootElementIsSVG = false;
    bool containsEmbeddedContent = false;
    QStringList paintValues;

    bool collect(const QByteArray &data)
    {
        QXmlStreamReader reader(data);
        // Names keep their prefixes, as written; no external entity is ever loaded, and Qt bounds the
        // expansion of internal ones, so an entity bomb ends the parse with an error.
        reader.setNamespaceProcessing(false);
        // A parse error also makes atEnd() true, so malformed input ends the loop. The return
        // value then tells the caller to discard whatever was gathered before the error.
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                startElement(reader);
                break;
            case QXmlStreamReader::Characters:
                // The reader may deliver the text of one element in several pieces. They are
                // joined first and searched at the end tag, so that a declaration split between
                // two pieces is still found.
                if (m_styleSheetText)
                    m_styleSheetText->append(reader.text());
                break;
            case QXmlStreamReader::EndElement:
                if (localName(reader.qualifiedName()) == "style"_L1 && m_styleSheetText) {
                    appendPaints(*m_styleSheetText);
                    m_styleSheetText.reset();
                }
                break;
            default:
                break;
            }
        }
        return !reader.hasError();
    }

private:
    void startElement(const QXmlStreamReader &reader)
    {
        const QString name = localName(reader.qualifiedName());
        // Only the first element in the document decides whether it is SVG; an svg element nested
        // inside another root does not count.
        if (!m_sawRootElement) {
            m_sawRootElement = true;
            rootElementIsSVG = name == "svg"_L1;
        }
        // Pictures and foreign markup carry colours that the paint values do not reveal, so their
        // mere presence is recorded and svgDataIsDarkLineArt turns the drawing down.
        if (name == "image"_L1 || name == "foreignObject"_L1)
            containsEmbeddedContent = true;
        else if (name == "style"_L1)
            m_styleSheetText = QString();
        for (const QXmlStreamAttribute &attribute : reader.attributes()) {
            const QStringView attributeName = attribute.qualifiedName();
            // A style attribute holds whole declarations and needs the CSS search, whereas a
            // presentation attribute such as fill holds nothing but its paint.
            if (attributeName == "style"_L1) {
                appendPaints(attribute.value().toString());
                continue;
            }
            const auto &names = paintProperties();
            if (std::find(names.begin(), names.end(), attributeName) != names.end())
                paintValues.append(attribute.value().toString());
        }
    }

    void appendPaints(const QString &css)
    {
        auto matches = paintInCSS().globalMatch(css);
        while (matches.hasNext())
            paintValues.append(matches.next().captured(1));
    }

    bool m_sawRootElement = false;
    // Holds a value only between the start and end tags of a style element, and so doubles as the
    // flag for being inside one.
    std::optional<QString> m_styleSheetText;
};

// Colour components as fractions, where 1 is full intensity or full opacity. They are not clamped
// when parsed.
struct RGBA
{
    double red = 0, green = 0, blue = 0, alpha = 1;
};

std::optional<double> decimalNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Expects trimmed, lower-case text. It understands "black", hexadecimal notation and rgb() or
// rgba(); any other colour name or function gives nothing, which svgDataIsDarkLineArt treats as
// not dark.
std::optional<RGBA> parseColor(const QString &text)
{
    if (text == "black"_L1)
        return RGBA {0, 0, 0, 1};
    if (text.startsWith(u'#')) {
        QString digits = text.mid(1);
        for (const QChar c : digits) {
            // The range test comes first because std::isxdigit is undefined for values that do not
            // fit an unsigned char. Checking every character also keeps out the sign and the "0x"
            // prefix that toUInt would accept.
            if (c.unicode() > 127 || !std::isxdigit(c.unicode()))
                return std::nullopt;
        }
        // The short forms repeat each digit: "28c" becomes "2288cc".
        if (digits.size() == 3 || digits.size() == 4) {
            QString doubled;
            for (const QChar c : digits)
                doubled.append(c).append(c);
            digits = doubled;
        }
        if (digits.size() != 6 && digits.size() != 8)
            return std::nullopt;
        bool ok = false;
        const quint32 value = digits.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        // Counts bytes from the left, whatever the length: byte(0) shifts by 16 for six digits and
        // by 24 for eight. In "1a2b3c", byte(1) shifts by 8 and gives 0x2b, that is 43 / 255 or
        // about 0.17.
        auto byte = [&](int fromTop) { return ((value >> ((digits.size() / 2 - 1 - fromTop) * 8)) & 0xff) / 255.0; };
        return RGBA {byte(0), byte(1), byte(2), digits.size() == 8 ? byte(3) : 1.0};
    }
    if (text.startsWith("rgb"_L1) && text.endsWith(u')') && text.contains(u'(')) {
        const qsizetype open = text.indexOf(u'(');
        const QString function = text.left(open);
        if (function != "rgb"_L1 && function != "rgba"_L1)
            return std::nullopt;
        // Commas, slashes and white space all separate, so the older and newer notations share one
        // path: "rgb(0 0 0 / 50%)" splits into four pieces and gets alpha 0.5.
        static const QRegularExpression separators(u"[,/\\s]+"_s);
        const QStringList pieces = text.mid(open + 1, text.size() - open - 2).split(separators, Qt::SkipEmptyParts);
        if (pieces.size() != 3 && pieces.size() != 4)
            return std::nullopt;
        std::array<double, 4> components = {0, 0, 0, 1};
        for (qsizetype index = 0; index < pieces.size(); ++index) {
            const QString &piece = pieces.at(index);
            const bool percent = piece.endsWith(u'%');
            const auto number = decimalNumber(percent ? piece.chopped(1) : piece);
            if (!number)
                return std::nullopt;
            // Plain colour numbers run to 255 while a plain alpha is already a fraction;
            // percentages are divided by 100 in either place.
            components[index] = percent ? *number / 100 : (index < 3 ? *number / 255 : *number);
        }
        return RGBA {components[0], components[1], components[2], components[3]};
    }
    return std::nullopt;
}

} // namespace

bool KTImage::dataIsSVG(const QByteArray &data)
{
    if (data.size() < 4)
        return false;
    // Invalid UTF-8, and a character cut at the end of the window, do not survive the round trip.
    const QByteArray window = data.left(1024);
    QString text = QString::fromUtf8(window);
    if (text.toUtf8() != window)
        return false;
    text = text.trimmed().toLower();
    if (text.startsWith("<svg"_L1))
        return true;
    // After an XML declaration the svg tag may come later, behind a comment or a document type,
    // but it must begin and fit within the 1024 bytes examined.
    if (text.startsWith("<?xml"_L1))
        return text.contains("<svg"_L1);
    return false;
}

std::shared_ptr<KTImage> KTImage::imageFromSVGData(const QByteArray &data, std::optional<QSizeF> size)
{
    QSvgRenderer renderer;
    if (!renderer.load(data) || !renderer.isValid())
        return nullptr;
    QSizeF pointSize = renderer.defaultSize();
    // A requested size of 0 by 0 means the drawing's own size. A size with only one zero side is
    // taken as given and then refused below.
    if (size && !size->isNull() && !(size->width() == 0 && size->height() == 0))
        pointSize = *size;
    // Written as negated comparisons so that NaN is refused too.
    if (!(pointSize.width() > 0) || !(pointSize.height() > 0))
        return nullptr;
    // Pixels are rounded up while pointSize keeps its fraction: 10.2 points are drawn on 11
    // pixels, and the drawing is stretched over the whole pixel rectangle.
    const qint64 width = qCeil(pointSize.width());
    const qint64 height = qCeil(pointSize.height());
    if (width > maximumDrawnSide || height > maximumDrawnSide || width * height > maximumDrawnPixels)
        return nullptr;
    QImage drawing(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (drawing.isNull())
        return nullptr;
    // A new QImage has uninitialised pixels, so without this the unpainted areas would show random
    // content.
    drawing.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is handed on, so painting is finished
        // and the pixels are no longer in use by it.
        QPainter painter(&drawing);
        renderer.render(&painter, QRectF(0, 0, double(width), double(height)));
    }
    const auto drawn = fromPlatformNativeImage({drawing, pointSize});
    if (!drawn)
        return nullptr;
    auto image = withImageSource(drawn->m_imageSource);
    image->m_size = pointSize;
    return image;
}

bool KTImage::svgDataIsDarkLineArt(const QByteArray &data)
{
    SVGPaintCollector collector;
    if (!collector.collect(data) || !collector.rootElementIsSVG || collector.containsEmbeddedContent)
        return false;
    for (const QString &raw : std::as_const(collector.paintValues)) {
        QString value = raw.toLower().remove("!important"_L1).trimmed();
        // The reference itself is not judged, only a fallback after it: "url(#a) red" leaves
        // "red". Gradient stops inside the document are still checked through their own stop-color
        // values.
        if (value.startsWith("url("_L1) && value.contains(u')'))
            value = value.mid(value.indexOf(u')') + 1).trimmed();
        if (isSkippedPaint(value))
            continue;
        const auto color = parseColor(value);
        if (!color)
            return false;
        // Fully transparent paint leaves no mark, so its colour does not matter: "#ff000000" is
        // skipped although its red is full.
        if (color->alpha == 0)
            continue;
        const double largest = std::max({color->red, color->green, color->blue});
        const double smallest = std::min({color->red, color->green, color->blue});
        // The first test limits brightness and the second limits colour. "#333" is 0.2 throughout
        // and passes, "#444" is about 0.27 and fails, and "#003" is dark enough but fails with a
        // spread of 0.2.
        if (largest > 0.25 || largest - smallest > 0.1)
            return false;
    }
    // A drawing without any paint value ends here as well, which fits SVG's default fill of black.
    return true;
}
