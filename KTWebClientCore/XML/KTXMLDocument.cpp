/*
 * Turns XML text or bytes into a libxml2 tree and wraps it in a document that owns it. Bytes are
 * first decoded to text; the text is parsed as UTF-8, with relaxed attempts after a failure if
 * parsing is lenient. The outcome is then settled into either a tree or an error text, and
 * adoptParseResult() puts it into an empty document made by makeEmpty(). The tree is held by a
 * DocPtr until it is released to the document, whose destructor frees it. The remaining methods
 * read names, namespaces and text from that tree.
 */
#include "KTXMLDocument.h"

#include "KTLibXML_p.h"
#include "KTXMLDocument_p.h"

#include <KTWebClientCore/Logging.h>
#include <KTWebClientCore/XML/KTXMLForbiddenCharacters.h>
#include <KTWebClientCore/XML/KTXMLUtilities.h>

#include <KTFoundation/Strings/KTStringUtilities.h>

#include <Platform/Core/Text/TextConverter.h>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace
{

enum class Attempt {
    Parsed,
    Failed,
};

/** One parse of UTF-8 bytes with the context; the tree, or null. */
ktlibxml::DocPtr parseWithContext(xmlParserCtxtPtr context, const QByteArray &utf8, int options)
{
    // libxml2 takes the length as an int, so a larger size would be cut by the cast below. The
    // null result counts as a failed parse.
    if (utf8.size() > INT_MAX) {
        return nullptr;
    }
    // The explicit "UTF-8" overrides the encoding named in the XML declaration, which no longer
    // describes these re-encoded bytes. Each read resets the context, so one context serves
    // several attempts.
    return ktlibxml::DocPtr(xmlCtxtReadMemory(context, utf8.constData(), int(utf8.size()), nullptr, "UTF-8", options));
}

} // namespace

QString ktXMLParseErrorDescription(const platform::Error &error)
{
    const QString reason = error.localizedFailureReason();
    return reason.isEmpty() ? error.localizedDescription() : u"The operation couldn\u2019t be completed. "_s + reason;
}

const QString &ktXMLEntityExpansionErrorDescription()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QString text = u"The operation couldn\u2019t be completed. The document's entity references expand beyond a safe size."_s;
    return text;
}

std::optional<QString> ktSettleParsedDocument(ktlibxml::DocPtr &doc, xmlParserCtxtPtr context, qsizetype inputSize)
{
    // A document refused here may be perfectly well-formed, leaving no error in the context, so it
    // returns its own text instead of going on to the libxml2 error below.
    if (doc && ktlibxml::hasExcessiveEntityExpansion(doc.get(), inputSize)) {
        doc.reset();
        return ktXMLEntityExpansionErrorDescription();
    }
    if (doc)
        return std::nullopt;
    // The error belongs to the context, which must still be alive here. After several attempts it
    // describes the last one, since each read clears the error before it.
    const xmlError *error = xmlCtxtGetLastError(context);
    if (error && error->code != XML_ERR_OK)
        return ktXMLParseErrorDescription(KTXMLUtilities::errorWithLibXMLError(error));
    return std::nullopt;
}

KTXMLDocument::KTXMLDocument() = default;

KTXMLDocument::~KTXMLDocument()
{
    // The root item was built on a node of the tree, so it is let go before the tree is freed.
    m_rootItem.reset();
    if (m_libXMLDocument) {
        xmlFreeDoc(m_libXMLDocument);
    }
}

std::shared_ptr<KTXMLDocument> KTXMLDocument::makeWithXMLString(const QString &text, const std::optional<QString> &defaultBaseURLString, Parsing parsing)
{
    // Text with an unpaired surrogate is treated like empty text and gives null, rather than being
    // parsed with substituted characters.
    const QByteArray utf8 = QStringView(text).isValidUtf16() ? text.toUtf8() : QByteArray();
    if (utf8.isEmpty()) {
        qCWarning(lcKTWebClientCore, "Got no string for KTXMLDocument");
        return nullptr;
    }

    ktlibxml::initializeParser();
    // Stays in force until the function returns, so it covers every attempt below.
    ktlibxml::QuietErrors quiet;
    ktlibxml::ParserContextPtr context(xmlNewParserCtxt());
    if (!context) {
        qCWarning(lcKTWebClientCore, "Document not parsed successfully.");
        return nullptr;
    }
    // Entity references stay reference nodes in the tree; nothing external is ever loaded.
    context->replaceEntities = 0;

    ktlibxml::DocPtr doc = parseWithContext(context.get(), utf8, XML_PARSE_NONET);
    // Text without a single "<" holds no element whatever is removed or repaired: the relaxed attempts could
    // only spend time on it (on megabytes of junk, a great deal).
    if (!doc && parsing == Parsing::Lenient && text.contains(u'<')) {
        QString cleaned = text;
        const qsizetype declaration = cleaned.indexOf(u"<?xml"_s);
        // An XML declaration is allowed only at the very start. With two line breaks before it the
        // index is 2 and two characters go; 0 needs no change and -1 means there is no
        // declaration.
        if (declaration > 0) {
            cleaned.remove(0, declaration);
        }
        // Stripping comes before the search for the first character: an invisible U+FEFF is not a
        // space and would otherwise hide the "<" behind it.
        cleaned = stringByStrippingXMLForbiddenCharacters(cleaned);
        // A document begins with its markup: text that begins otherwise, once cleaned, is refused by every
        // attempt below, the recovering one included, so junk is not parsed three more times at length.
        const qsizetype start = std::find_if(cleaned.cbegin(), cleaned.cend(), [](QChar c) { return !c.isSpace(); }) - cleaned.cbegin();
        if (start < cleaned.size() && cleaned[start] == u'<') {
            const QByteArray cleanedUtf8 = cleaned.toUtf8();
            doc = parseWithContext(context.get(), cleanedUtf8, XML_PARSE_NONET);
            if (!doc) {
                // Tidy may give nothing, in which case the recovering attempt is next.
                if (const std::optional<QString> repaired = KTXMLUtilities::tidyXMLStringFromString(cleaned)) {
                    doc = parseWithContext(context.get(), repaired->toUtf8(), XML_PARSE_NONET);
                }
            }
            if (!doc) {
                // Recovery comes last because it can build a tree by dropping what it cannot
                // parse. It works on the cleaned text, not on Tidy's output.
                doc = parseWithContext(context.get(), cleanedUtf8, XML_PARSE_RECOVER | XML_PARSE_NONET);
            }
        }
    }

    // Whichever attempt gave the tree, its expansion is measured against the byte size of the text
    // as given, not of the cleaned or repaired text.
    const std::optional<QString> parseError = ktSettleParsedDocument(doc, context.get(), utf8.size());
    context.reset();
    auto document = makeEmpty<KTXMLDocument>();
    // adoptParseResult() owns the released tree on every path, so nothing is left to free here
    // when it answers false.
    if (!document->adoptParseResult(doc.release(), parseError, defaultBaseURLString))
        return nullptr;
    return document;
}

std::shared_ptr<KTXMLDocument> KTXMLDocument::makeWithData(const QByteArray &data, const std::optional<QString> &defaultBaseURLString, Parsing parsing)
{
    return makeWithXMLString(xmlTextFromData(data), defaultBaseURLString, parsing);
}

std::shared_ptr<KTXMLDocument> KTXMLDocument::parsedDocumentWithData(
    const QByteArray &data, const std::optional<QString> &defaultBaseURLString, Parsing parsing)
{
    return makeWithData(data, defaultBaseURLString, parsing);
}

std::shared_ptr<KTXMLDocument> KTXMLDocument::makeWithLibXMLDocument(xmlDocPtr doc, const std::optional<QString> &defaultBaseURLString)
{
    // Ownership is taken before any check, so the early return also frees a tree without a root
    // element.
    ktlibxml::DocPtr owned(doc);
    if (!owned || !xmlDocGetRootElement(owned.get())) {
        return nullptr;
    }
    auto document = makeEmpty<KTXMLDocument>();
    document->adoptLibXMLDocument(owned.release(), defaultBaseURLString);
    return document;
}

bool KTXMLDocument::adoptParseResult(xmlDocPtr doc, const std::optional<QString> &parseError, const std::optional<QString> &defaultBaseURLString)
{
    if (!doc) {
        qCWarning(lcKTWebClientCore, "Document not parsed successfully.");
        setParseErrorString(parseError);
        // A failed parse still answers true: the caller gets a document without a tree that
        // carries the error text.
        return true;
    }
    if (!xmlDocGetRootElement(doc)) {
        qCWarning(lcKTWebClientCore, "Document has no root element.");
        xmlFreeDoc(doc);
        return false;
    }
    adoptLibXMLDocument(doc, defaultBaseURLString);
    return true;
}

void KTXMLDocument::adoptLibXMLDocument(xmlDocPtr doc, const std::optional<QString> &defaultBaseURLString)
{
    // A document adopts at most one tree; a second would overwrite the pointer to the first and
    // leak it.
    Q_ASSERT(!m_libXMLDocument);
    m_libXMLDocument = doc;
    m_defaultBaseURLString = defaultBaseURLString;
    m_libXMLNode = xmlDocGetRootElement(doc);
    // makeEmpty() must have set m_ktXMLDocument already, or lock() would hand the item a null
    // document.
    m_rootItem = xmlItemWithLibXMLNode(m_libXMLNode, m_ktXMLDocument.lock());
    // Comes last so that an override finds the tree, base URL and root item in place.
    didInitializeXMLDocument();
}

void KTXMLDocument::didInitializeXMLDocument() { }

xmlNodePtr KTXMLDocument::xpathContextNode() const
{
    // xmlDoc begins with the same fields as xmlNode, which is what lets libxml2 take it as a node.
    // From here the relative path "crossword" finds a root element of that name; from the root it
    // would search the root's children.
    return libXMLDocument() ? reinterpret_cast<xmlNodePtr>(libXMLDocument()) : nullptr;
}

QString KTXMLDocument::xmlTextFromData(const QByteArray &data)
{
    std::optional<QString> text = platform::TextConverter::decode(data, KTXMLUtilities::encodingForData(data));
    if (!text) {
        // Latin-1 gives every byte a character, so bytes that fail in their declared encoding
        // still yield text to parse.
        text = platform::TextConverter::decode(data, platform::TextEncoding::ISOLatin1, platform::TextConverter::Strictness::Lossy);
    }
    QString result = ktStringByTrimmingWhitespaceAndNewlines(text.value_or(QString()));
    // The mark's bytes EF BB BF become these three characters when read as Latin-1, and would
    // stand before the markup.
    static const QString utf8MarkReadAsLatin1 = u"\u00EF\u00BB\u00BF"_s;
    if (result.startsWith(utf8MarkReadAsLatin1)) {
        result.remove(0, utf8MarkReadAsLatin1.size());
    }
    return result;
}

std::shared_ptr<KTXMLItem> KTXMLDocument::xmlItemWithKeyPath(const QString &keyPath) const
{
    if (!m_rootItem || keyPath.isEmpty()) {
        return nullptr;
    }
    // Splits at the first dot only: "crossword.across.clue" gives "crossword" and "across.clue". A
    // path ending in that dot, "crossword.", leaves no rest and gives the root item.
    const qsizetype dot = keyPath.indexOf(u'.');
    const QString first = dot < 0 ? keyPath : keyPath.first(dot);
    const QString rest = dot < 0 ? QString() : keyPath.sliced(dot + 1);
    if (first != m_rootItem->nameWithoutNamespace()) {
        return nullptr;
    }
    return rest.isEmpty() ? m_rootItem : m_rootItem->xmlItemWithKeyPath(rest);
}

QMap<QString, QString> KTXMLDocument::namespaceDictionary() const
{
    QMap<QString, QString> namespaces;
    xmlNodePtr root = libXMLNode();
    if (!root) {
        return namespaces;
    }
    // The list is an array ended by a null entry, or null when no namespace is in scope. Only the
    // array is ours to free; the entries belong to the tree.
    ktlibxml::NamespaceListPtr list(xmlGetNsList(libXMLDocument(), root));
    for (xmlNsPtr *ns = list.get(); ns && *ns; ++ns) {
        const QString prefix = (*ns)->prefix ? ktlibxml::toQString((*ns)->prefix) : u"xmlns"_s;
        namespaces.insert(prefix, ktlibxml::toQString((*ns)->href));
    }
    return namespaces;
}

std::optional<QString> KTXMLDocument::defaultNamespaceURL() const
{
    const QMap<QString, QString> namespaces = namespaceDictionary();
    // Looking up the entry, rather than its value, keeps an undeclared namespace (nothing) apart
    // from one declared with an empty URI.
    const auto found = namespaces.constFind(u"xmlns"_s);
    return found == namespaces.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

std::optional<QString> KTXMLDocument::namespaceURLForPrefix(const QString &prefix) const
{
    if (prefix.isEmpty()) {
        return defaultNamespaceURL();
    }
    // The map is rebuilt from the tree on every call, so resolving many prefixes is cheaper with
    // one namespaceDictionary().
    const QMap<QString, QString> namespaces = namespaceDictionary();
    const auto found = namespaces.constFind(prefix);
    return found == namespaces.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

std::optional<QString> KTXMLDocument::xmlDocumentAsText() const
{
    xmlDocPtr doc = libXMLDocument();
    if (!doc) {
        return std::nullopt;
    }
    xmlChar *dump = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &dump, &size, "UTF-8", 1);
    // libxml2 allocated the dump, so the handle frees it on both returns below; fromUtf8() has
    // copied the text by then.
    ktlibxml::XMLCharPtr owned(dump);
    if (!dump || size <= 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(reinterpret_cast<const char *>(dump), size);
}
