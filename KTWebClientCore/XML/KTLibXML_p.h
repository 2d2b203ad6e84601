#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <QByteArray>
#include <QString>

#include <memory>

/**
 * Owning handles for libxml2 resources and the few helpers every XML file of the library needs.
 * Private to KTWebClientCore.
 */
namespace ktlibxml
{

struct DocDeleter
{
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
struct ParserContextDeleter
{
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};
struct HTMLParserContextDeleter
{
    void operator()(htmlParserCtxtPtr context) const { htmlFreeParserCtxt(context); }
};
struct XPathContextDeleter
{
    void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectDeleter
{
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};
struct XMLCharDeleter
{
    void operator()(xmlChar *text) const { xmlFree(text); }
};
struct BufferDeleter
{
    void operator()(xmlBufferPtr buffer) const { xmlBufferFree(buffer); }
};
struct NamespaceListDeleter
{
    void operator()(xmlNsPtr *list) const { xmlFree(list); }
};
struct NodeDeleter
{
    void operator()(xmlNodePtr node) const { xmlFreeNode(node); }
};

using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;
using ParserContextPtr = std::unique_ptr<xmlParserCtxt, ParserContextDeleter>;
using HTMLParserContextPtr = std::unique_ptr<htmlParserCtxt, HTMLParserContextDeleter>;
using XPathContextPtr = std::unique_ptr<xmlXPathContext, XPathContextDeleter>;
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, XPathObjectDeleter>;
using XMLCharPtr = std::unique_ptr<xmlChar, XMLCharDeleter>;
using BufferPtr = std::unique_ptr<xmlBuffer, BufferDeleter>;
using NodePtr = std::unique_ptr<xmlNode, NodeDeleter>;
using NamespaceListPtr = std::unique_ptr<xmlNsPtr, NamespaceListDeleter>;

/** Initialises the parser library once per process; safe from any thread. */
void initializeParser();

/**
 * While alive, libxml2 errors raised on this thread go to the library's log at debug level instead of
 * standard error. libxml2 keeps its error handlers per thread, so the previous handler comes back on
 * destruction.
 */
class QuietErrors
{
public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors &) = delete;
    QuietErrors &operator=(const QuietErrors &) = delete;

private:
    xmlStructuredErrorFunc m_previousStructured;
    void *m_previousStructuredContext;
    xmlGenericErrorFunc m_previousGeneric;
    void *m_previousGenericContext;
};

/** The text of a libxml2 string; the empty text for null. */
inline QString toQString(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

/** Takes ownership of a libxml2 string and returns its text; null stays null (isNull()). */
inline QString takeQString(xmlChar *text)
{
    XMLCharPtr owned(text);
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

inline const xmlChar *xmlChars(const QByteArray &utf8)
{
    return reinterpret_cast<const xmlChar *>(utf8.constData());
}

/** The local name of a node, the empty text when absent. */
inline QString nodeName(const xmlNode *node)
{
    return node ? toQString(node->name) : QString();
}

/**
 * True when reading the text content of the document would expand its entity references beyond what
 * the document could hold by itself (the "billion laughs" shape). libxml2 keeps references unexpanded
 * in the tree, but content and attribute lookups expand them on every call.
 */
bool hasExcessiveEntityExpansion(xmlDocPtr doc, qint64 inputLength);

} // namespace ktlibxml
