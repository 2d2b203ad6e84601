// The text and markup renderings of KTXMLItem and the replacement of a node by markup.

#include "KTXMLItem.h"

#include "KTLibXML_p.h"

#include <KTWebClientCore/HTML/KTHTMLDocument.h>
#include <KTWebClientCore/XML/KTXMLConstants.h>
#include <KTWebClientCore/XML/KTXMLDocument.h>

#include <KTFoundation/Strings/KTStringUtilities.h>

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

// The id of the div that replaceNodeWithMarkup puts around its markup and then finds again by
// XPath. Both places quote it with apostrophes, so the id must not contain one.
const QString &wrapperIdentifier()
{
    static const QString identifier = u"fenwary-ktwebclientcore-wrapper"_s;
    return identifier;
}

// Compared case-sensitively with the full element name, so "br" matches but "BR" and "x:br" do
// not. The set matters only for elements without content in a tree that is not an XML document.
const QSet<QString> &voidElementTags()
{
    static const QSet<QString> tags {u"area"_s, u"base"_s, u"br"_s, u"col"_s, u"command"_s, u"embed"_s, u"hr"_s, u"img"_s, u"input"_s, u"keygen"_s, u"link"_s,
        u"meta"_s, u"param"_s, u"source"_s, u"track"_s, u"wbr"_s};
    return tags;
}

struct EntityRow
{
    const QString *character;
    // Matched against the bare reference name, without "&" and ";". Like the character, these are
    // pointers to constants, not copies.
    std::vector<const QString *> names;
};

const std::array<EntityRow, 5> &entityRows()
{
    static const std::array<EntityRow, 5> rows {{
        {&KTXMLItemAmpersand, {&KTXMLItemAmpersandCharacters, &KTXMLItemAmpersandDecimal, &KTXMLItemAmpersandHex}},
        {&KTXMLItemLeftCaret, {&KTXMLItemLeftCaretCharacters, &KTXMLItemLeftCaretDecimal, &KTXMLItemLeftCaretHex1, &KTXMLItemLeftCaretHex2}},
        {&KTXMLItemRightCaret, {&KTXMLItemRightCaretCharacters, &KTXMLItemRightCaretDecimal, &KTXMLItemRightCaretHex1, &KTXMLItemRightCaretHex2}},
        {&KTXMLItemQuot, {&KTXMLItemQuotCharacters, &KTXMLItemQuotDecimal, &KTXMLItemQuotHex}},
        {&KTXMLItemApos, {&KTXMLItemAposCharacters, &KTXMLItemAposDecimal, &KTXMLItemAposHex}},
    }};
    return rows;
}

/** The rendering of a node that has no rendered children. */
QString leafString(const xmlNode *node, bool unescapeText)
{
    // Text and CDATA content is returned as stored, with no escaping and no CDATA markers. Only
    // entity references depend on unescapeText.
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        return ktlibxml::toQString(node->content);
    case XML_COMMENT_NODE:
        return u"<!--"_s + ktlibxml::toQString(node->content) + u"-->"_s;
    case XML_ENTITY_REF_NODE:
        return KTXMLItem::stringValueForEntityReferenceName(ktlibxml::nodeName(node), unescapeText);
    default:
        return ktlibxml::nodeName(node);
    }
}

} // namespace

// Renders depth first, with one frame for each open element. A null node gives a null string. A
// node that is not an element is rendered by leafString, whatever includingNodeElementSelf says.
QString KTXMLItem::stringValueOfXMLNodeContent(const xmlNode *node, bool includingNodeElementSelf, bool unescapeText) const
{
    if (!node) {
        return QString();
    }
    if (node->type != XML_ELEMENT_NODE) {
        return leafString(node, unescapeText);
    }
    // Walked with an explicit stack: HTML trees from outside can be nested far deeper than the call stack allows.
    struct Frame
    {
        const xmlNode *element;
        const xmlNode *nextChild;
        QString content;
        // False only for the start element when just its inside is wanted; every nested element is
        // rendered with its tags.
        bool includeSelf;
    };
    std::vector<Frame> frames;
    frames.push_back({node, node->children, QString(), includingNodeElementSelf});
    while (true) {
        // An index rather than a reference, because push_back below may move the frames to new
        // storage.
        const std::size_t top = frames.size() - 1;
        if (const xmlNode *child = frames[top].nextChild) {
            // Advanced before the child is pushed, so that this frame resumes at the following
            // sibling once the child's frame is popped.
            frames[top].nextChild = child->next;
            if (child->type == XML_ELEMENT_NODE) {
                frames.push_back({child, child->children, QString(), true});
            } else {
                frames[top].content += leafString(child, unescapeText);
            }
            continue;
        }
        // No child is left, so the element can be closed and handed to its parent. For the inside
        // of <p>a<b>c</b></p>, the frame of b yields "<b>c</b>", which is appended to the "a" of
        // p; p then returns "a<b>c</b>" without its own tags.
        Frame &frame = frames[top];
        QString rendered = frame.includeSelf ? xmlStringWithItemName(fullyQualifiedNodeNameForElementNode(frame.element), frame.content,
                               namespaceDeclarationsForNode(frame.element), attributesStringForLibXMLNode(frame.element))
                                             : std::move(frame.content);
        frames.pop_back();
        if (frames.empty()) {
            return rendered;
        }
        frames.back().content += rendered;
    }
}

QString KTXMLItem::stringValueForEntityReferenceName(const QString &name, bool unescapeText)
{
    if (unescapeText) {
        for (const EntityRow &row : entityRows()) {
            for (const QString *entityName : row.names) {
                if (name == *entityName) {
                    return *row.character;
                }
            }
        }
    }
    // Unknown names, and all names when unescapeText is false, stay references: "nbsp" gives
    // "&nbsp;".
    return u'&' + name + u';';
}

QString KTXMLItem::fullyQualifiedNodeNameForElementNode(const xmlNode *node)
{
    const QString name = ktlibxml::nodeName(node);
    // A default namespace has no prefix, so its elements keep the bare name; prefix "x" and name
    // "item" give "x:item".
    if (node && node->ns && node->ns->prefix && node->ns->prefix[0]) {
        return ktlibxml::toQString(node->ns->prefix) + u':' + name;
    }
    return name;
}

// Covers only the declarations made on this element, not those inherited from its ancestors. Each
// one starts with a space, as in ' xmlns:x="urn:a"', so they can be joined directly.
QString KTXMLItem::namespaceDeclarationsForNode(const xmlNode *node)
{
    QString declarations;
    if (!node || node->type != XML_ELEMENT_NODE) {
        return declarations;
    }
    for (const xmlNs *ns = node->nsDef; ns; ns = ns->next) {
        // The "xml" prefix is bound by the XML standard itself and needs no declaration.
        if (ns->type != XML_NAMESPACE_DECL || !ns->href || (ns->prefix && xmlStrEqual(ns->prefix, BAD_CAST "xml"))) {
            continue;
        }
        declarations += ns->prefix ? u" xmlns:"_s + ktlibxml::toQString(ns->prefix) : u" xmlns"_s;
        declarations += u"=\""_s + ktlibxml::toQString(ns->href) + u'"';
    }
    return declarations;
}

QString KTXMLItem::attributesString(const QMap<QString, QString> &attributes)
{
    QStringList entries;
    entries.reserve(attributes.size());
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        entries.append(it.key() + u"=\""_s + it.value() + u'"');
    }
    // Sorts whole entries, which can differ from the map's key order: the key "a" precedes "a-b",
    // but 'a-b="1"' precedes 'a="1"' because "-" sorts before "=".
    entries.sort();
    return entries.join(u' ');
}

QString KTXMLItem::attributesStringForLibXMLNode(const xmlNode *node)
{
    return attributesString(attributesDictionaryForLibXMLNode(node));
}

QString KTXMLItem::xmlStringWithItemName(
    const QString &name, const QString &childStringValue, const QString &namespaceString, const QString &attributesText) const
{
    // Without a name there is no tag to write, so attributes and namespaces are dropped too.
    if (name.isEmpty()) {
        return childStringValue;
    }
    QString markup = u'<' + name;
    if (!ktStringIsEmptyOrAllWhitespace(attributesText)) {
        markup += u' ' + attributesText;
    }
    if (!ktStringIsEmptyOrAllWhitespace(namespaceString)) {
        if (!namespaceString.startsWith(u' ')) {
            markup += u' ';
        }
        markup += namespaceString;
    }
    const xmlDocPtr doc = libXMLDocument();
    const bool xmlTree = doc && doc->type == XML_DOCUMENT_NODE;
    // An empty "p" becomes "<p />" in an XML document but "<p></p>" in an HTML one or without a
    // document, while an empty "br" becomes "<br />" in each case. Content of only whitespace
    // counts as content.
    if (childStringValue.isEmpty() && (xmlTree || voidElementTags().contains(name))) {
        return markup + u" />"_s;
    }
    return markup + u'>' + childStringValue + u"</"_s + name + u'>';
}

// Leaves out the node's own tags but keeps those of its child elements; innerText gives the text
// without markup.
QString KTXMLItem::valueWithUnescapedText(bool unescape) const
{
    return stringValueOfXMLNodeContent(libXMLNode(), false, unescape);
}

QString KTXMLItem::value() const
{
    return valueWithUnescapedText(true);
}

QString KTXMLItem::stringValue() const
{
    return valueWithUnescapedText(true);
}

QString KTXMLItem::innerXMLString() const
{
    return valueWithUnescapedText(true);
}

QString KTXMLItem::outerXMLString() const
{
    return stringValueOfXMLNodeContent(libXMLNode(), true, true);
}

QString KTXMLItem::description() const
{
    return outerXMLString();
}

QString KTXMLItem::innerText() const
{
    xmlNodePtr node = libXMLNode();
    if (!node) {
        return QString();
    }
    const QString text = ktlibxml::takeQString(xmlNodeGetContent(node));
    // Keeps a null result for the case of no node; a node without text gives an empty, non-null
    // string.
    return text.isNull() ? u""_s : text;
}

// Puts the parsed markup in the node's place and makes this item stand for the first new node.
// When a check or the parse fails, it returns silently with the tree unchanged.
void KTXMLItem::replaceNodeWithMarkup(const QString &markup)
{
    xmlNodePtr node = libXMLNode();
    // Only nodes of a child list can be replaced; the root element stays, since the document and its
    // root items stand for it.
    if (!node || !node->parent || node->parent->type == XML_DOCUMENT_NODE || node->parent->type == XML_HTML_DOCUMENT_NODE) {
        return;
    }
    // An attribute also has an element as its parent, so the check above does not exclude it; this
    // list of kinds does.
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
        break;
    default:
        return;
    }

    // The wrapper gives markup with several top-level nodes one known parent: "a<b>c</b>" becomes
    // a div with two children.
    const auto fragment = KTHTMLDocument::makeWithHTMLString(u"<div id='"_s + wrapperIdentifier() + u"'>"_s + markup + u"</div>"_s);
    if (!fragment) {
        return;
    }
    const auto wrapper = fragment->xmlItemForXPath(u"//*[@id='"_s + wrapperIdentifier() + u"']"_s);
    xmlNodePtr wrapperNode = wrapper ? wrapper->libXMLNode() : nullptr;
    // Markup that yields no nodes leaves the old node in place rather than removing it.
    if (!wrapperNode || !wrapperNode->children) {
        return;
    }
    // The parsed nodes belong to the fragment's document, so the whole sibling list is copied into
    // this one.
    xmlNodePtr copies = xmlDocCopyNodeList(m_libXMLDocument, wrapperNode->children);
    if (!copies) {
        return;
    }
    // Read before xmlReplaceNode, which relinks the first copy to the old node's neighbours.
    xmlNodePtr following = copies->next;
    if (!xmlReplaceNode(node, copies)) {
        xmlFreeNodeList(copies);
        return;
    }
    // xmlReplaceNode only unlinks the old node. Freeing it takes its subtree along, so the local
    // pointer must not be used afterwards.
    xmlFreeNode(node);
    m_libXMLNode = copies;
    // The cached URL was worked out for the old node.
    m_hasCachedBaseURL = false;
    xmlNodePtr previous = copies;
    while (following) {
        xmlNodePtr next = following->next;
        // Adding a text node beside another may merge the two and free the added one. Hence the
        // next pointer is saved first, and the walk goes on from the returned node.
        xmlNodePtr added = xmlAddNextSibling(previous, following);
        if (!added) {
            xmlFreeNode(following);
        } else {
            previous = added;
        }
        following = next;
    }
}
