#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <Platform/UI/Controls/AttributedString.h>

#include <QHash>
#include <QMap>
#include <QString>
#include <QTextCharFormat>

#include <memory>
#include <optional>

class KTHTMLDocument;
class KTXMLItem;

/** The inline style properties the converter reads, with their fixed raw values. */
enum class CSSPropertyID : int {
    fontFamily = 0,
    fontSize = 1,
    fontWeight = 2,
    fontStyle = 3,
    lineHeight = 4,
    textDecorationLine = 5,
    verticalAlign = 6,
};
/** The property of `rawValue`, or nothing for 7 and above and for negative values. */
KTWEBCLIENTCORE_EXPORT std::optional<CSSPropertyID> ktCSSPropertyID(int rawValue);

/**
 * Turns a parsed HTML document into styled text: line breaks, paragraphs and the phrase elements for bold,
 * italic, underline, strikethrough, superscript and subscript, with seven inline style properties inherited from
 * the ancestors (and the "font" shorthand). Images are skipped. One converter serves one conversion.
 *
 * Main thread only: fonts come from the desktop's font database. The recursion follows the document's nesting,
 * which the HTML parser bounds.
 */
class KTWEBCLIENTCORE_EXPORT KTHTMLConverter
{
public:
    /** A character property holding 1 for superscript and -1 for subscript text. */
    static constexpr int SuperscriptProperty = QTextFormat::UserProperty + 0x5402;
    /** A character property holding the stroke width (always 0: no outline is drawn). */
    static constexpr int StrokeWidthProperty = QTextFormat::UserProperty + 0x5403;

    /** `appKitCompatibilityMode` true leaves line heights unapplied. The document must outlive the converter. */
    explicit KTHTMLConverter(const KTHTMLDocument &document, bool appKitCompatibilityMode = true);

    platform::AttributedString convert();

    QTextCharFormat effectiveAttributes(const KTXMLItem &item);
    QMap<CSSPropertyID, QString> inheritedCSSPropertyValues(const KTXMLItem &item);
    QMap<CSSPropertyID, QString> declaredCSSPropertyValues(const KTXMLItem &item);
    std::optional<QString> cssPropertyValue(CSSPropertyID property, const KTXMLItem &item);
    std::optional<QString> styleProperty(const QString &name, const KTXMLItem &item);
    /** A "line-height" value in points for `fontSize`: unitless and "em" scale it, "%" too, "px" and "pt" are lengths. */
    static std::optional<double> lineHeight(const QString &value, double fontSize);
    /** The paragraph format of the item's text, made with its character format. */
    QTextBlockFormat paragraphStyle(const KTXMLItem &item);

private:
    void convertItem(const std::shared_ptr<KTXMLItem> &item);
    void append(const QString &text, const KTXMLItem &attributesOf);
    QMap<QString, QString> parsedStyle(const KTXMLItem &item);
    void computeAttributes(const KTXMLItem &item);

    struct Attributes
    {
        QTextCharFormat character;
        QTextBlockFormat paragraph;
    };

    const KTHTMLDocument &m_document;
    bool m_appKitCompatibilityMode = true;
    QHash<const void *, Attributes> m_effectiveAttributesCache;
    QHash<const void *, QMap<CSSPropertyID, QString>> m_effectiveCSSPropertyValuesCache;
    QHash<const void *, QMap<QString, QString>> m_effectiveStylePropertyCache;
    platform::AttributedString m_currentAttributedString;
    bool m_lastElementWasLineBreak = false;
};
