/*
 * Parses HTML into a libxml2 tree and reads text, markup or styled text back out of it. Bytes are
 * decoded to text first, so both kinds of input share one parsing path: wrap, parse, settle the
 * outcome, then hand the tree to a new document. The reading methods query or serialize that tree.
 * Stripping paragraph classes edits it in place, so anything read afterwards shows the change.
 */
#include "KTHTMLDocument.h"

#include <KTWebClientCore/Converter/KTHTMLConverter.h>
#include <KTWebClientCore/Logging.h>
#include <KTWebClientCore/XML/KTLibXML_p.h>
#include <KTWebClientCore/XML/KTXMLDocument_p.h>
#include <KTWebClientCore/XML/KTXMLUtilities.h>

#include <libxml/HTMLtree.h>

#include <climits>

using namespace Qt::StringLiterals;

KTHTMLDocument::KTHTMLDocument() = default;
KTHTMLDocument::~KTHTMLDocument() = default;

std::shared_ptr<KTHTMLDocument> KTHTMLDocument::makeWithHTMLString(const QString &text, const std::optional<QString> &defaultBaseURLString)
{
    if (text.isEmpty()) {
        qCWarning(lcKTWebClientCore, "Attempted to initialize KTHTMLDocument with empty string.");
        return nullptr;
    }
    // A bare fragment such as "Hi" is parsed as "<body>Hi</body>", which gives innerText() and
    // bodyNode() an element to find.
    const QString page = text.contains(u"<body>"_s) ? text : u"<body>"_s + text + u"</body>"_s;
    const QByteArray utf8 = page.toUtf8();

    ktlibxml::initializeParser();
    ktlibxml::QuietErrors quiet;
    ktlibxml::HTMLParserContextPtr context(htmlNewParserCtxt());
    if (!context) {
        qCWarning(lcKTWebClientCore, "Failed to create new html parser context!");
        return nullptr;
    }
    context->replaceEntities = 0;

    ktlibxml::DocPtr doc;
    // libxml2 takes the length as an int. A longer page is not parsed at all, and doc goes on to
    // the next step as null.
    if (utf8.size() <= INT_MAX) {
        doc.reset(htmlCtxtReadMemory(
            context.get(), utf8.constData(), int(utf8.size()), nullptr, "UTF-8", HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    }
    // Needs the parser context, so the context is released only after this call.
    const std::optional<QString> parseError = ktSettleParsedDocument(doc, context.get(), utf8.size());
    context.reset();
    auto document = makeEmpty<KTHTMLDocument>();
    if (!document->adoptParseResult(doc.release(), parseError, defaultBaseURLString))
        return nullptr;
    return document;
}

std::shared_ptr<KTHTMLDocument> KTHTMLDocument::makeWithData(const QByteArray &data, const std::optional<QString> &defaultBaseURLString)
{
    return makeWithHTMLString(xmlTextFromData(data), defaultBaseURLString);
}

QString KTHTMLDocument::innerText() const
{
    if (const std::optional<QString> text = stringValueForXPathExpression(u"normalize-space(//body)"_s)) {
        return *text;
    }
    return KTXMLDocument::innerText();
}

std::shared_ptr<KTXMLItem> KTHTMLDocument::bodyNode() const
{
    return xmlItemForXPath(u"//body"_s);
}

std::optional<QString> KTHTMLDocument::bodyInnerHTMLString() const
{
    const auto body = bodyNode();
    return body ? std::optional<QString>(body->innerXMLString()) : std::nullopt;
}

void KTHTMLDocument::sanitizeByStrippingAppleHTMLQuirks()
{
    // The path selects the class attributes themselves, so each item's parent is the paragraph to
    // change.
    for (const auto &attribute : xmlItemsForXPath(u"//p/@class"_s, XPathNodes::AllNodes)) {
        xmlNodePtr node = attribute->libXMLNode();
        if (node && node->type == XML_ATTRIBUTE_NODE && node->parent) {
            xmlUnsetProp(node->parent, BAD_CAST "class");
        }
    }
}

QString KTHTMLDocument::htmlDocumentAsText() const
{
    xmlDocPtr doc = libXMLDocument();
    if (!doc) {
        return QString();
    }
    xmlChar *dump = nullptr;
    int size = 0;
    htmlDocDumpMemoryFormat(doc, &dump, &size, 0);
    // Takes the buffer before the checks below, so the early return releases it too.
    ktlibxml::XMLCharPtr owned(dump);
    if (!dump || size <= 0) {
        return QString();
    }
    return QString::fromUtf8(reinterpret_cast<const char *>(dump), size);
}

platform::AttributedString KTHTMLDocument::attributedString(bool appKitCompatibilityMode) const
{
    KTHTMLConverter converter(*this, appKitCompatibilityMode);
    return converter.convert();
}
