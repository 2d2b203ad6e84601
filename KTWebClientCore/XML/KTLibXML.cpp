/*
 * Holds the libxml2 groundwork for parsing: one-time initialization, a scope that redirects
 * libxml2's error output, and a check on how large a document's text would grow once its entities
 * were expanded. The check adds up lengths over the parsed tree without building the expanded
 * text. It can therefore measure a document whose expansion would not fit in memory.
 */
#include "KTLibXML_p.h"

#include <KTWebClientCore/Logging.h>

#include <libxml/entities.h>

#include <QHash>

#include <limits>
#include <mutex>
#include <vector>

namespace ktlibxml
{

// Threads that call this together wait until the first call has finished, so each returns with the
// parser ready.
void initializeParser()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

namespace
{

void logStructuredError(void *, xmlErrorPtr error)
{
    if (error && error->message) {
        qCDebug(lcKTWebClientCore, "libxml2: %s", error->message);
    }
}

void dropGenericError(void *, const char *, ...) { }

} // namespace

// The current handlers are saved before the body replaces them, and the destructor puts them back.
// Nested scopes must therefore end in reverse order of their creation.
QuietErrors::QuietErrors()
    : m_previousStructured(xmlStructuredError)
    , m_previousStructuredContext(xmlStructuredErrorContext)
    , m_previousGeneric(xmlGenericError)
    , m_previousGenericContext(xmlGenericErrorContext)
{
    xmlSetStructuredErrorFunc(nullptr, &logStructuredError);
    xmlSetGenericErrorFunc(nullptr, &dropGenericError);
}

QuietErrors::~QuietErrors()
{
    xmlSetStructuredErrorFunc(m_previousStructuredContext, m_previousStructured);
    xmlSetGenericErrorFunc(m_previousGenericContext, m_previousGeneric);
}

namespace
{

constexpr qint64 Saturated = std::numeric_limits<qint64>::max() / 4;

qint64 saturatingAdd(qint64 a, qint64 b)
{
    // Compares by subtraction so that the sum is not formed when it would pass the cap. Both
    // arguments must lie between 0 and Saturated. For example, Saturated - 3 plus 5 gives
    // Saturated.
    return (a >= Saturated - b) ? Saturated : a + b;
}

class ExpansionMeter
{
public:
    explicit ExpansionMeter(xmlDocPtr doc)
        : m_doc(doc)
    {
    }

    /** The length of the text content of a node list with every entity reference expanded. */
    qint64 expandedLength(xmlNodePtr first)
    {
        qint64 total = 0;
        std::vector<xmlNodePtr> pending;
        for (xmlNodePtr node = first; node; node = node->next) {
            pending.push_back(node);
        }
        // An explicit stack keeps deeply nested elements from using up the call stack. Nodes come
        // off it out of document order, which does not matter for a sum.
        while (!pending.empty() && total < Saturated) {
            xmlNodePtr node = pending.back();
            pending.pop_back();
            switch (node->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                total = saturatingAdd(total, node->content ? qint64(xmlStrlen(node->content)) : 0);
                break;
            case XML_ENTITY_REF_NODE:
                total = saturatingAdd(total, entityLength(node->name));
                break;
            case XML_ELEMENT_NODE:
            case XML_DOCUMENT_FRAG_NODE:
                // The children of an entity reference point at the entity itself, so only these kinds descend.
                for (xmlAttrPtr attribute = node->type == XML_ELEMENT_NODE ? node->properties : nullptr; attribute; attribute = attribute->next) {
                    // Attribute values hold their own text and entity reference nodes, so they are
                    // measured as node lists too.
                    total = saturatingAdd(total, expandedLength(attribute->children));
                }
                for (xmlNodePtr child = node->children; child; child = child->next) {
                    pending.push_back(child);
                }
                break;
            default:
                break;
            }
        }
        return total;
    }

private:
    qint64 entityLength(const xmlChar *name)
    {
        xmlEntityPtr entity = xmlGetDocEntity(m_doc, name);
        if (!entity) {
            return 0;
        }
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
            return 1;
        }
        // Each entity is measured once, however often it is referenced. If a holds 10 bytes, b
        // refers to a ten times and c to b ten times, c comes to 1000 after three measurements.
        const auto found = m_lengths.constFind(entity);
        if (found != m_lengths.constEnd()) {
            return *found;
        }
        // A reference loop counts as empty; libxml2 refuses such documents anyway.
        m_lengths.insert(entity, 0);
        const qint64 length = expandedLength(entity->children);
        m_lengths.insert(entity, length);
        return length;
    }

    xmlDocPtr m_doc;
    QHash<xmlEntityPtr, qint64> m_lengths;
};

} // namespace

// The limit is 16 MiB plus sixteen times the input length: an input of 1 MiB may expand to 32 MiB,
// and only a larger total counts as excessive.
bool hasExcessiveEntityExpansion(xmlDocPtr doc, qint64 inputLength)
{
    if (!doc || (!doc->intSubset && !doc->extSubset)) {
        return false; // Without declarations only the predefined entities exist.
    }
    // Generous for real documents (a feed full of named characters), far below what an entity bomb reaches.
    const qint64 limit = saturatingAdd(qint64(16) * 1024 * 1024, saturatingAdd(inputLength, inputLength) * 8);
    ExpansionMeter meter(doc);
    return meter.expandedLength(xmlDocGetRootElement(doc)) > limit;
}

} // namespace ktlibxml
