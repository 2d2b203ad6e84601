#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class KTXMLDocument;
class KTXMLItem;

/** Items are objects with identity, held by shared pointer. */
using KTXMLItemList = QList<std::shared_ptr<KTXMLItem>>;

/** Frees an XPath context made by KTXMLItem::allocateXPathContextForSelf(). */
struct KTXPathContextDeleter
{
    void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
};
using KTXPathContextPtr = std::unique_ptr<xmlXPathContext, KTXPathContextDeleter>;

/**
 * One node of a parsed XML or HTML tree (see KTXMLDocument): navigation among children and siblings,
 * XPath queries, a namespace-blind "lenient" XPath, key lookup, names and namespaces, attributes,
 * base URLs following "xml:base", and the node's text and markup.
 *
 * Items are light wrappers: every navigation step and query makes new items, and two items for the
 * same node are different objects. An item never owns its node; the tree belongs to the document,
 * which an item holds weakly.
 *
 * \note Keep the document alive for as long as you use its items. An item whose document is gone
 * behaves as an item without a node (queries find nothing, texts are empty). An item whose node was
 * replaced through replaceNodeWithMarkup() of another item must not be used again.
 *
 * Only element, text and comment nodes count as children or siblings; CDATA sections, entity
 * references, processing instructions and other kinds are stepped over.
 *
 * A document and its items are used by one thread at a time.
 */
class KTWEBCLIENTCORE_EXPORT KTXMLItem
{
public:
    /** Which nodes of an XPath result become items. */
    enum class XPathNodes {
        /** Element nodes only. */
        ElementsOnly,
        /** Every node of the result (attributes, texts…). */
        AllNodes,
    };

    /** An item for the node of the document's tree; null for a null node or document. */
    [[nodiscard]] static std::shared_ptr<KTXMLItem> xmlItemWithLibXMLNode(xmlNodePtr node, const std::shared_ptr<KTXMLDocument> &document);

    virtual ~KTXMLItem();
    KTXMLItem(const KTXMLItem &) = delete;
    KTXMLItem &operator=(const KTXMLItem &) = delete;

    /** @name Raw access
     * @{ */
    /** The document that owns the tree; null once it is gone. */
    std::shared_ptr<KTXMLDocument> ktXMLDocument() const;
    /** The tree; null for a document that did not parse or once the document is gone. */
    xmlDocPtr libXMLDocument() const;
    /** The node; null for a document that did not parse or once the document is gone. */
    xmlNodePtr libXMLNode() const;
    /** @} */

    /** @name Navigation
     * @{ */
    /** The node's parent of any kind (the root element's parent is the document node, whose name is empty). */
    std::shared_ptr<KTXMLItem> parent() const;
    /** The considered children in order, possibly none. */
    KTXMLItemList children() const;
    std::shared_ptr<KTXMLItem> firstChild() const;
    std::shared_ptr<KTXMLItem> previousSibling() const;
    std::shared_ptr<KTXMLItem> nextSibling() const;
    /** The first child that is an element. */
    std::shared_ptr<KTXMLItem> singletonChild() const;
    /** The children whose local name equals `name`, both once any prefix up to the first ":" is dropped. */
    KTXMLItemList childrenWithNodeName(const QString &name) const;

    /** True for the element, text and comment nodes that navigation considers. */
    static bool nodeIsConsideredForChildren(const xmlNode *node);
    /** The item of the node or of its first following sibling that is considered; null when none. */
    std::shared_ptr<KTXMLItem> xmlItemForNodeOrFirstSiblingConsideredChild(xmlNodePtr node) const;
    /** The item of the node or of its first following sibling that is an element and not blank text. */
    std::shared_ptr<KTXMLItem> xmlItemForNodeOrFirstSiblingNotEmpty(xmlNodePtr node) const;
    /** The name without everything up to and including its first ":". */
    static QString nodeNameByStrippingNamespace(const QString &name);
    /** @} */

    /** @name XPath 1.0
     * No namespace prefixes are registered: a path naming elements by prefix matches nothing, and
     * neither does an unprefixed name for an element in a default namespace (use the lenient form).
     * On an item the context node is the item's node; on a document it is the document node, so
     * absolute and relative paths both start at the top. An expression that does not evaluate
     * finds nothing.
     * @{ */
    /**
     * A new XPath context on the tree whose context node is where this item's queries start; null
     * without a tree. No namespace prefixes are registered in it.
     */
    KTXPathContextPtr allocateXPathContextForSelf() const;
    /** The XPath string value of the result (for a node set the first node's); nothing when it does not evaluate. */
    std::optional<QString> stringValueForXPathExpression(const QString &expression) const;
    /** The nodes of the result in the evaluator's order. */
    KTXMLItemList xmlItemsForXPath(const QString &expression, XPathNodes nodes) const;
    /** The element nodes of the result. */
    KTXMLItemList xmlItemsForXPath(const QString &expression) const;
    /** The first element node of the result, or null. */
    std::shared_ptr<KTXMLItem> xmlItemForXPath(const QString &expression) const;
    /** @} */

    /** @name Lenient XPath
     * A lenient path is a chain of local names relative to the item, separated by "/", matched in any
     * namespace. A leading "/" or a double slash makes an empty component, which matches nothing.
     * @{ */
    /** Each component rewritten as "*[local-name()='component']". */
    static QStringList strictPathComponentsForLenientComponents(const QStringList &components);
    KTXMLItemList xmlItemsForLenientXPath(const QString &path) const;
    std::shared_ptr<KTXMLItem> xmlItemForLenientXPath(const QString &path) const;
    /** stringValue() of the first match, or nothing. */
    std::optional<QString> stringValueAtLenientXPath(const QString &path) const;
    /** @} */

    /** @name Keys
     * @{ */
    /** The last considered child whose local name is the key ("text" and "comment" name text and comment nodes). */
    std::shared_ptr<KTXMLItem> xmlItemWithKeyName(const QString &key) const;
    /** Key names separated by "."; the first names a child of this item, the rest applies to that child. */
    virtual std::shared_ptr<KTXMLItem> xmlItemWithKeyPath(const QString &keyPath) const;
    /** value() of xmlItemWithKeyName(key), or nothing. */
    std::optional<QString> valueForUndefinedKey(const QString &key) const;
    /** @} */

    /** @name Names and namespaces
     * @{ */
    /** The local name; empty when absent. Same as nameWithoutNamespace(). */
    QString name() const;
    QString nameWithoutNamespace() const;
    /** The prefix of the node's namespace; empty when there is none. */
    QString namespacePrefix() const;
    /** "prefix:local" when there is a prefix, else the local name. */
    QString fullName() const;
    /** The namespace URI the document's root declares for this item's prefix. */
    std::optional<QString> namespaceURL() const;
    /** True when namespaceURL() begins with the text (a prefix test). */
    bool isInNamespaceWithURL(const QString &url) const;
    bool isInAnyAtomNamespace() const;
    std::optional<QString> nameIfInNamespaceWithURL(const QString &url) const;
    std::optional<QString> nameIfInAnyAtomNamespace() const;
    /** @} */

    /** @name Attributes
     * Keys are "prefix:local" for attributes in a prefixed namespace ("xml:base"), else the local name.
     * @{ */
    QMap<QString, QString> attributesDictionary() const;
    /** Empty for a null node and for every node that is not an element. */
    static QMap<QString, QString> attributesDictionaryForLibXMLNode(const xmlNode *node);
    /** The value under exactly that key (case-sensitive), or nothing. */
    std::optional<QString> attributeValueForKey(const QString &key) const;
    /** Sets (creates or replaces) the attribute; with no value, removes it. No effect without an element node. */
    void setAttributeValue(const std::optional<QString> &value, const QString &key);
    /** The values of the items that have the attribute, in list order. */
    static QStringList attributeValuesForKey(const KTXMLItemList &items, const QString &key);
    /** @} */

    /** @name Base URLs
     * @{ */
    /** The item's own "xml:base", or nothing. */
    std::optional<QString> xmlBaseURL() const;
    /**
     * The "xml:base" values of this node and its ancestors resolved top down (RFC 3986), or the
     * document's default base when there is none. Computed once and remembered, even when absent.
     */
    std::optional<QString> xmlBaseURLResolvedByAscendingTree() const;
    std::optional<QString> logicalBaseURL() const { return xmlBaseURLResolvedByAscendingTree(); }
    /** The remembered base: nothing when not yet computed, else the computed value (which may be absent). */
    std::optional<std::optional<QString>> cachedXMLBaseURLResolvedByAscendingTree() const;
    void setCachedXMLBaseURLResolvedByAscendingTree(const std::optional<std::optional<QString>> &value);
    /**
     * A text with ":" unchanged; otherwise resolved against logicalBaseURL() (a leading run of "../"
     * steps counts as "/"), or unchanged when there is no usable base; nothing when the result is no URL.
     */
    std::optional<QString> urlResolvedWithXMLBaseURL(const QString &urlString) const;
    /** The attribute's value resolved as above; nothing when the attribute is absent. */
    std::optional<QString> attributeURLStringValue(const QString &key) const;
    /** stringValue() resolved as above. */
    std::optional<QString> urlStringValue() const;
    /** @} */

    /** @name Text and markup
     * @{ */
    /**
     * The rendering of the node's content without the node itself: texts unchanged, child elements as
     * markup, comments as "<!--…-->", entity references as written or, when `unescape` is true and the
     * reference is one of the five predefined entities, as their character.
     */
    QString valueWithUnescapedText(bool unescape) const;
    /** All three are valueWithUnescapedText(true). */
    QString value() const;
    QString stringValue() const;
    QString innerXMLString() const;
    /** The rendering including the node itself. */
    QString outerXMLString() const;
    /** Same as outerXMLString(). */
    QString description() const;
    /** The node's text content with entity references replaced; empty when there is none. */
    virtual QString innerText() const;

    /** The renderer behind the texts above. */
    QString stringValueOfXMLNodeContent(const xmlNode *node, bool includingNodeElementSelf, bool unescapeText) const;
    /** "&name;", or its character when unescaping one of the five predefined entities. */
    static QString stringValueForEntityReferenceName(const QString &name, bool unescapeText);
    /** "prefix:name", or the name when the node's namespace has no prefix. */
    static QString fullyQualifiedNodeNameForElementNode(const xmlNode *node);
    /** The node's own namespace declarations, each as ` xmlns:prefix="uri"` or ` xmlns="uri"`. */
    static QString namespaceDeclarationsForNode(const xmlNode *node);
    /** The attributes as `key="value"`, sorted, separated by spaces; values are not escaped. */
    static QString attributesStringForLibXMLNode(const xmlNode *node);
    /** The attributes text of a dictionary, as above. */
    static QString attributesString(const QMap<QString, QString> &attributes);
    /** An element's markup; self-closed when empty in XML, or when empty and a void element in HTML. */
    QString xmlStringWithItemName(const QString &name, const QString &childStringValue, const QString &namespaceString, const QString &attributesString) const;

    /**
     * Replaces the node, in place, by the nodes parsed from the HTML markup; afterwards this item stands
     * for the first new node. Nothing happens when the node has no parent or the markup gives no nodes.
     * The old node is freed: other items that stood for it must not be used again.
     */
    void replaceNodeWithMarkup(const QString &markup);
    /** @} */

protected:
    KTXMLItem() = default;
    /** What XPath queries take as their context node. */
    virtual xmlNodePtr xpathContextNode() const;
    /** Starts an item for the node, taking the tree from the document. */
    void initializeItem(xmlNodePtr node, const std::shared_ptr<KTXMLDocument> &document);

    xmlNodePtr m_libXMLNode = nullptr;
    xmlDocPtr m_libXMLDocument = nullptr;
    std::weak_ptr<KTXMLDocument> m_ktXMLDocument;

private:
    std::shared_ptr<KTXMLItem> wrap(xmlNodePtr node) const;

    mutable bool m_hasCachedBaseURL = false;
    mutable std::optional<QString> m_cachedXMLBaseURLResolvedByAscendingTree;
};
