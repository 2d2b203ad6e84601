/*
 * Wraps the nodes of a libxml2 tree in small objects and answers navigation, XPath, naming,
 * attribute and base-URL questions about them. Items are made by one factory, which pairs a raw
 * node pointer with a weak reference to the document that owns the tree. The methods reach the
 * tree through guarded accessors that give null once the document is gone, so a lost document
 * looks like a missing node. XPath queries share one evaluation helper, and the lenient form
 * merely rewrites its path before using it. URL resolution first works out the xml:base chain,
 * which the item then remembers.
 */
#include "KTXMLItem.h"

#include "KTLibXML_p.h"

#include <KTWebClientCore/XML/KTXMLConstants.h>
#include <KTWebClientCore/XML/KTXMLDocument.h>

#include <libxml/xpathInternals.h>

#include <QStringList>
#include <QUrl>

#include <vector>

using namespace Qt::StringLiterals;

KTXMLItem::~KTXMLItem() = default;

// The null check here lets callers pass a possibly null pointer, such as node->parent or an
// expired document's lock(), and simply hand on the null item.
std::shared_ptr<KTXMLItem> KTXMLItem::xmlItemWithLibXMLNode(xmlNodePtr node, const std::shared_ptr<KTXMLDocument> &document)
{
    if (!node || !document) {
        return nullptr;
    }
    // The constructor is protected, which std::make_shared cannot reach, so the item is created
    // with new inside this member.
    std::shared_ptr<KTXMLItem> item(new KTXMLItem());
    item->initializeItem(node, document);
    return item;
}

// The raw pointers are copies that nobody resets when the document dies. Their validity rests on
// m_ktXMLDocument alone, so code must read them through libXMLNode() and libXMLDocument(), not
// directly.
void KTXMLItem::initializeItem(xmlNodePtr node, const std::shared_ptr<KTXMLDocument> &document)
{
    m_libXMLNode = node;
    m_libXMLDocument = document ? document->libXMLDocument() : nullptr;
    m_ktXMLDocument = document;
}

std::shared_ptr<KTXMLDocument> KTXMLItem::ktXMLDocument() const
{
    return m_ktXMLDocument.lock();
}

xmlDocPtr KTXMLItem::libXMLDocument() const
{
    return m_ktXMLDocument.expired() ? nullptr : m_libXMLDocument;
}

xmlNodePtr KTXMLItem::libXMLNode() const
{
    // Once the document has expired the stored pointer may refer to freed memory, so it must not
    // leave this accessor.
    return m_ktXMLDocument.expired() ? nullptr : m_libXMLNode;
}

// Gives the new item the same document as this one. It does not copy the cached base URL, so the
// new item works out its own when asked.
std::shared_ptr<KTXMLItem> KTXMLItem::wrap(xmlNodePtr node) const
{
    return xmlItemWithLibXMLNode(node, m_ktXMLDocument.lock());
}

// Navigation

bool KTXMLItem::nodeIsConsideredForChildren(const xmlNode *node)
{
    return node && (node->type == XML_ELEMENT_NODE || node->type == XML_TEXT_NODE || node->type == XML_COMMENT_NODE);
}

// The search begins with the given node itself. Callers that want a true sibling pass node->next,
// and callers that want a child pass node->children.
std::shared_ptr<KTXMLItem> KTXMLItem::xmlItemForNodeOrFirstSiblingConsideredChild(xmlNodePtr node) const
{
    for (; node; node = node->next) {
        if (nodeIsConsideredForChildren(node)) {
            return wrap(node);
        }
    }
    return nullptr;
}

std::shared_ptr<KTXMLItem> KTXMLItem::xmlItemForNodeOrFirstSiblingNotEmpty(xmlNodePtr node) const
{
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && !xmlIsBlankNode(node)) {
            return wrap(node);
        }
    }
    return nullptr;
}

// Cuts at the first colon only: "o:p" gives "p", "a:b:c" gives "b:c", and a name without a colon
// comes back whole.
QString KTXMLItem::nodeNameByStrippingNamespace(const QString &name)
{
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

// Does not filter by node kind, unlike the child and sibling steps, so climbing from the root
// element yields the document node and then null.
std::shared_ptr<KTXMLItem> KTXMLItem::parent() const
{
    xmlNodePtr node = libXMLNode();
    return node ? wrap(node->parent) : nullptr;
}

std::shared_ptr<KTXMLItem> KTXMLItem::firstChild() const
{
    xmlNodePtr node = libXMLNode();
    // Attribute nodes keep their text children too; entity references point at the entity instead.
    if (!node || node->type == XML_ENTITY_REF_NODE) {
        return nullptr;
    }
    return xmlItemForNodeOrFirstSiblingConsideredChild(node->children);
}

std::shared_ptr<KTXMLItem> KTXMLItem::nextSibling() const
{
    xmlNodePtr node = libXMLNode();
    return node ? xmlItemForNodeOrFirstSiblingConsideredChild(node->next) : nullptr;
}

std::shared_ptr<KTXMLItem> KTXMLItem::previousSibling() const
{
    xmlNodePtr node = libXMLNode();
    // Starts one node back so that the item never returns itself, and skips kinds that navigation
    // ignores, mirroring nextSibling().
    for (node = node ? node->prev : nullptr; node; node = node->prev) {
        if (nodeIsConsideredForChildren(node)) {
            return wrap(node);
        }
    }
    return nullptr;
}

// Builds the list by stepping from item to item, so it follows exactly the rules of firstChild()
// and nextSibling(). A change to what counts as a child shows up here too.
KTXMLItemList KTXMLItem::children() const
{
    KTXMLItemList items;
    for (auto item = firstChild(); item; item = item->nextSibling()) {
        items.append(item);
    }
    return items;
}

std::shared_ptr<KTXMLItem> KTXMLItem::singletonChild() const
{
    xmlNodePtr node = libXMLNode();
    if (!node || node->type == XML_ENTITY_REF_NODE) {
        return nullptr;
    }
    return xmlItemForNodeOrFirstSiblingNotEmpty(node->children);
}

KTXMLItemList KTXMLItem::childrenWithNodeName(const QString &name) const
{
    // The wanted name is stripped once before the loop. Asking for "o:p" therefore also finds
    // children named "p" or "x:p".
    const QString wanted = nodeNameByStrippingNamespace(name);
    KTXMLItemList items;
    for (const auto &child : children()) {
        // HTML trees keep prefixes inside names ("o:p"), so both sides drop them.
        if (nodeNameByStrippingNamespace(child->nameWithoutNamespace()) == wanted) {
            items.append(child);
        }
    }
    return items;
}

// XPath

xmlNodePtr KTXMLItem::xpathContextNode() const
{
    return libXMLNode();
}

// The context refers to the tree without owning it, so it must not outlive the document. Overrides
// of xpathContextNode() decide where relative paths start.
KTXPathContextPtr KTXMLItem::allocateXPathContextForSelf() const
{
    xmlDocPtr doc = libXMLDocument();
    xmlNodePtr contextNode = xpathContextNode();
    if (!doc || !contextNode) {
        return nullptr;
    }
    KTXPathContextPtr context(xmlXPathNewContext(doc));
    if (context) {
        context->node = contextNode;
    }
    return context;
}

namespace
{

ktlibxml::XPathObjectPtr evaluateXPath(const KTXPathContextPtr &context, const QString &expression)
{
    // A null context means there is no tree to query. Returning null here lets callers treat that
    // like an expression that failed to evaluate.
    if (!context) {
        return nullptr;
    }
    ktlibxml::QuietErrors quiet;
    // Held in a local so that the bytes passed to libxml2 stay alive for the whole evaluation.
    const QByteArray utf8 = expression.toUtf8();
    return ktlibxml::XPathObjectPtr(xmlXPathEvalExpression(ktlibxml::xmlChars(utf8), context.get()));
}

} // namespace

// Works for any result type: "count(a)" on a node with three such children gives "3". A path that
// matches no nodes still evaluates, so it gives an empty string rather than nothing.
std::optional<QString> KTXMLItem::stringValueForXPathExpression(const QString &expression) const
{
    const KTXPathContextPtr context = allocateXPathContextForSelf();
    const ktlibxml::XPathObjectPtr result = evaluateXPath(context, expression);
    if (!result) {
        return std::nullopt;
    }
    xmlChar *text = xmlXPathCastToString(result.get());
    if (!text) {
        return std::nullopt;
    }
    return ktlibxml::takeQString(text);
}

KTXMLItemList KTXMLItem::xmlItemsForXPath(const QString &expression, XPathNodes nodes) const
{
    KTXMLItemList items;
    const KTXPathContextPtr context = allocateXPathContextForSelf();
    const ktlibxml::XPathObjectPtr result = evaluateXPath(context, expression);
    // An expression may evaluate to a number, string or boolean, which has no nodes to wrap. A
    // node set without matches can also have a null nodesetval.
    if (!result || result->type != XPATH_NODESET || !result->nodesetval) {
        return items;
    }
    const xmlNodeSet *set = result->nodesetval;
    // nodeNr is an upper bound, since the loop may skip nodes.
    items.reserve(set->nodeNr);
    for (int i = 0; i < set->nodeNr; ++i) {
        xmlNodePtr node = set->nodeTab[i];
        // Namespace nodes in a node set are copies owned by the result, not tree nodes.
        if (!node || node->type == XML_NAMESPACE_DECL || (nodes == XPathNodes::ElementsOnly && node->type != XML_ELEMENT_NODE)) {
            continue;
        }
        items.append(wrap(node));
    }
    return items;
}

KTXMLItemList KTXMLItem::xmlItemsForXPath(const QString &expression) const
{
    return xmlItemsForXPath(expression, XPathNodes::ElementsOnly);
}

std::shared_ptr<KTXMLItem> KTXMLItem::xmlItemForXPath(const QString &expression) const
{
    // Wraps the complete result before taking the first item, so on a large tree a broad
    // expression costs as much here as asking for the list.
    const KTXMLItemList items = xmlItemsForXPath(expression);
    return items.isEmpty() ? nullptr : items.first();
}

// Lenient XPath

QStringList KTXMLItem::strictPathComponentsForLenientComponents(const QStringList &components)
{
    QStringList strict;
    strict.reserve(components.size());
    for (const QString &component : components) {
        strict.append(u"*[local-name()='%1']"_s.arg(component));
    }
    return strict;
}

KTXMLItemList KTXMLItem::xmlItemsForLenientXPath(const QString &path) const
{
    return xmlItemsForXPath(strictPathComponentsForLenientComponents(path.split(u'/')).join(u'/'));
}

std::shared_ptr<KTXMLItem> KTXMLItem::xmlItemForLenientXPath(const QString &path) const
{
    const KTXMLItemList items = xmlItemsForLenientXPath(path);
    return items.isEmpty() ? nullptr : items.first();
}

std::optional<QString> KTXMLItem::stringValueAtLenientXPath(const QString &path) const
{
    const auto item = xmlItemForLenientXPath(path);
    return item ? std::optional<QString>(item->stringValue()) : std::nullopt;
}

// Keys

std::shared_ptr<KTXMLItem> KTXMLItem::xmlItemWithKeyName(const QString &key) const
{
    std::shared_ptr<KTXMLItem> found;
    // Runs to the end instead of stopping at a match, because the last child with the key wins.
    for (auto item = firstChild(); item; item = item->nextSibling()) {
        if (item->nameWithoutNamespace() == key) {
            found = item;
        }
    }
    return found;
}

// Peels off one key per call. For "a.b.c" it finds the child "a" and passes "b.c" on to it; a key
// that finds no child ends the search with null.
std::shared_ptr<KTXMLItem> KTXMLItem::xmlItemWithKeyPath(const QString &keyPath) const
{
    if (keyPath.isEmpty()) {
        return nullptr;
    }
    const qsizetype dot = keyPath.indexOf(u'.');
    const auto child = xmlItemWithKeyName(dot < 0 ? keyPath : keyPath.first(dot));
    // The last condition accepts a trailing dot: in "a." nothing follows the dot, so the child "a"
    // itself is the answer.
    if (!child || dot < 0 || dot + 1 == keyPath.size()) {
        return child;
    }
    return child->xmlItemWithKeyPath(keyPath.sliced(dot + 1));
}

std::optional<QString> KTXMLItem::valueForUndefinedKey(const QString &key) const
{
    const auto item = xmlItemWithKeyName(key);
    return item ? std::optional<QString>(item->value()) : std::nullopt;
}

// Names and namespaces

QString KTXMLItem::name() const
{
    return nameWithoutNamespace();
}

QString KTXMLItem::nameWithoutNamespace() const
{
    return ktlibxml::nodeName(libXMLNode());
}

QString KTXMLItem::namespacePrefix() const
{
    xmlNodePtr node = libXMLNode();
    // The type is tested before ns is read because other libxml2 structures, such as the document
    // node, have no such field in that place.
    const bool hasNamespace = node && (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns;
    return hasNamespace ? ktlibxml::toQString(node->ns->prefix) : QString();
}

QString KTXMLItem::fullName() const
{
    const QString prefix = namespacePrefix();
    return prefix.isEmpty() ? nameWithoutNamespace() : prefix + u':' + nameWithoutNamespace();
}

// Looks the URI up by prefix instead of reading it from the node's own namespace. The namespace
// tests and the nameIf… methods below all depend on this lookup.
std::optional<QString> KTXMLItem::namespaceURL() const
{
    const auto document = ktXMLDocument();
    return document ? document->namespaceURLForPrefix(namespacePrefix()) : std::nullopt;
}

bool KTXMLItem::isInNamespaceWithURL(const QString &url) const
{
    const std::optional<QString> own = namespaceURL();
    // An item without a known namespace is in none, whatever text is asked for.
    return own && own->startsWith(url);
}

bool KTXMLItem::isInAnyAtomNamespace() const
{
    return isInNamespaceWithURL(KTXMLAtom03NamespaceURL) || isInNamespaceWithURL(KTXMLAtom10NamespaceURL);
}

std::optional<QString> KTXMLItem::nameIfInNamespaceWithURL(const QString &url) const
{
    return isInNamespaceWithURL(url) ? std::optional<QString>(nameWithoutNamespace()) : std::nullopt;
}

std::optional<QString> KTXMLItem::nameIfInAnyAtomNamespace() const
{
    return isInAnyAtomNamespace() ? std::optional<QString>(nameWithoutNamespace()) : std::nullopt;
}

// Attributes

QMap<QString, QString> KTXMLItem::attributesDictionaryForLibXMLNode(const xmlNode *node)
{
    QMap<QString, QString> attributes;
    // Only element nodes carry a properties list; reading that field from an attribute or document
    // node would interpret unrelated memory.
    if (!node || node->type != XML_ELEMENT_NODE) {
        return attributes;
    }
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        const QString localName = ktlibxml::toQString(attribute->name);
        const bool prefixed = attribute->ns && attribute->ns->prefix && attribute->ns->prefix[0];
        // The prefix becomes part of the key, so "base" and "xml:base" on one element are separate
        // entries. setAttributeValue() takes keys of the same form.
        const QString key = prefixed ? ktlibxml::toQString(attribute->ns->prefix) + u':' + localName : localName;
        attributes.insert(key, ktlibxml::takeQString(xmlGetProp(node, attribute->name)));
    }
    return attributes;
}

QMap<QString, QString> KTXMLItem::attributesDictionary() const
{
    return attributesDictionaryForLibXMLNode(libXMLNode());
}

std::optional<QString> KTXMLItem::attributeValueForKey(const QString &key) const
{
    // Builds the whole dictionary for a single lookup. Code that reads several attributes of one
    // node does less work by keeping attributesDictionary() and searching that.
    const QMap<QString, QString> attributes = attributesDictionary();
    const auto found = attributes.constFind(key);
    return found == attributes.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

void KTXMLItem::setAttributeValue(const std::optional<QString> &value, const QString &key)
{
    xmlNodePtr node = libXMLNode();
    if (!node || node->type != XML_ELEMENT_NODE || key.isEmpty()) {
        return;
    }
    const QByteArray name = key.toUtf8();
    if (value) {
        // xmlSetProp splits a "prefix:local" name itself and uses the namespace if the prefix is
        // declared in scope. The temporary UTF-8 value lives until the call returns.
        xmlSetProp(node, ktlibxml::xmlChars(name), ktlibxml::xmlChars(value->toUtf8()));
        return;
    }
    // Unlike xmlSetProp, xmlUnsetProp does not split prefixed names and removes only attributes
    // without a namespace. The prefix must therefore be resolved here, or removing "xml:base"
    // would have no effect.
    const qsizetype colon = key.indexOf(u':');
    if (colon > 0) {
        const QByteArray prefix = key.first(colon).toUtf8();
        const QByteArray localName = key.sliced(colon + 1).toUtf8();
        if (xmlNsPtr ns = xmlSearchNs(node->doc, node, ktlibxml::xmlChars(prefix))) {
            xmlUnsetNsProp(node, ns, ktlibxml::xmlChars(localName));
            return;
        }
    }
    // Also reached when the prefix is not declared, in which case the attribute is stored under
    // its whole name, colon included.
    xmlUnsetProp(node, ktlibxml::xmlChars(name));
}

// Null items and items without the attribute are left out, so the result can be shorter than the
// input and its positions need not match those of the items.
QStringList KTXMLItem::attributeValuesForKey(const KTXMLItemList &items, const QString &key)
{
    QStringList values;
    for (const auto &item : items) {
        if (item) {
            if (const auto value = item->attributeValueForKey(key)) {
                values.append(*value);
            }
        }
    }
    return values;
}

// Base URLs

std::optional<QString> KTXMLItem::xmlBaseURL() const
{
    return attributeValueForKey(KTXMLItemBaseURL);
}

namespace
{

/** The URL's text, with a host in Unicode form rather than its ASCII-compatible encoding. */
QString stringWithUnicodeHost(const QUrl &url)
{
    // The fully encoded form writes the host in ASCII, which is what lets aceHost be found in this
    // text further down.
    QString text = url.toString(QUrl::FullyEncoded);
    const QString aceHost = url.host(QUrl::FullyEncoded);
    if (aceHost.isEmpty()) {
        return text;
    }
    // Without this flag Qt decodes only hosts under the top-level domains on its own list and
    // leaves the others encoded.
    const QString unicodeHost = QUrl::fromAce(aceHost.toLatin1(), QUrl::IgnoreIDNWhitelist);
    if (unicodeHost.isEmpty() || unicodeHost == aceHost) {
        return text;
    }
    const qsizetype authority = text.indexOf(u"//"_s);
    if (authority < 0) {
        return text;
    }
    qsizetype authorityEnd = authority + 2;
    // Finds where the authority ends, so that an "@" in the path, query or fragment is not
    // mistaken for the end of the user info.
    while (authorityEnd < text.size() && text.at(authorityEnd) != u'/' && text.at(authorityEnd) != u'?' && text.at(authorityEnd) != u'#') {
        ++authorityEnd;
    }
    // The host follows the user info, which may itself look like a host name.
    const qsizetype userInfoEnd = text.lastIndexOf(u'@', authorityEnd - 1);
    const qsizetype hostStart = userInfoEnd > authority ? userInfoEnd + 1 : authority + 2;
    if (QStringView(text).sliced(hostStart).startsWith(aceHost)) {
        text.replace(hostStart, aceHost.size(), unicodeHost);
    }
    return text;
}

} // namespace

// The outer optional tells whether a base has been computed, the inner one whether there is a base
// at all.
std::optional<std::optional<QString>> KTXMLItem::cachedXMLBaseURLResolvedByAscendingTree() const
{
    return m_hasCachedBaseURL ? std::optional<std::optional<QString>>(m_cachedXMLBaseURLResolvedByAscendingTree) : std::nullopt;
}

// Passing nothing clears the memory, so the next request walks the tree again. Passing an engaged
// but empty inner value records that there is no base.
void KTXMLItem::setCachedXMLBaseURLResolvedByAscendingTree(const std::optional<std::optional<QString>> &value)
{
    m_hasCachedBaseURL = value.has_value();
    m_cachedXMLBaseURLResolvedByAscendingTree = value.value_or(std::nullopt);
}

std::optional<QString> KTXMLItem::xmlBaseURLResolvedByAscendingTree() const
{
    if (m_hasCachedBaseURL) {
        return m_cachedXMLBaseURLResolvedByAscendingTree;
    }
    QStringList bases; // bottom up
    // Starts at the node itself, so its own xml:base takes part. Non-element ancestors such as the
    // document node are passed over.
    for (xmlNodePtr node = libXMLNode(); node; node = node->parent) {
        if (node->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (xmlChar *base = xmlGetNsProp(node, BAD_CAST "base", XML_XML_NAMESPACE)) {
            bases.append(ktlibxml::takeQString(base));
        }
    }
    std::optional<QString> resolved;
    if (bases.isEmpty()) {
        const auto document = ktXMLDocument();
        resolved = document ? document->defaultBaseURLString() : std::nullopt;
    } else {
        // The list runs bottom up, so taking from the end starts with the outermost base. With
        // "c/" on the node, "b/" on its parent and an absolute base on the root, "b/" is resolved
        // against the root's base and "c/" against that result.
        QString current = bases.takeLast();
        while (!bases.isEmpty()) {
            current = QUrl(current).resolved(QUrl(bases.takeLast())).toString(QUrl::FullyEncoded);
        }
        resolved = current;
    }
    // A separate flag is needed because an absent base is a valid result too; without it, such
    // items would climb the tree on each call.
    m_hasCachedBaseURL = true;
    m_cachedXMLBaseURLResolvedByAscendingTree = resolved;
    return resolved;
}

std::optional<QString> KTXMLItem::urlResolvedWithXMLBaseURL(const QString &urlString) const
{
    // A colon anywhere counts as a sign of an absolute URL, so this test comes before any work on
    // the base.
    if (urlString.contains(u':')) {
        return urlString;
    }
    const std::optional<QString> base = logicalBaseURL();
    if (!base) {
        return urlString;
    }
    const QUrl baseURL(*base, QUrl::StrictMode);
    if (!baseURL.isValid() || base->isEmpty()) {
        return urlString;
    }
    // Steps above the base's root go nowhere; a run of them counts as the root itself.
    QStringView rest(urlString);
    bool climbed = false;
    while (true) {
        // "../../a" loses three characters twice and leaves "a"; "/../a" loses four and also
        // leaves "a". Both become the reference "/a", which replaces the base's whole path.
        if (rest.startsWith(u"../")) {
            rest = rest.sliced(3);
        } else if (rest.startsWith(u"/../")) {
            rest = rest.sliced(4);
        } else {
            break;
        }
        climbed = true;
    }
    const QString reference = climbed ? u"/"_s + rest.toString() : urlString;
    const QUrl relative(reference, QUrl::StrictMode);
    if (!relative.isValid()) {
        return std::nullopt;
    }
    const QUrl resolved = baseURL.resolved(relative);
    if (!resolved.isValid()) {
        return std::nullopt;
    }
    return stringWithUnicodeHost(resolved);
}

// Nothing can mean either that the attribute is absent or that its value did not resolve to a
// valid URL. Use attributeValueForKey() to tell the two apart.
std::optional<QString> KTXMLItem::attributeURLStringValue(const QString &key) const
{
    const std::optional<QString> value = attributeValueForKey(key);
    return value ? urlResolvedWithXMLBaseURL(*value) : std::nullopt;
}

std::optional<QString> KTXMLItem::urlStringValue() const
{
    return urlResolvedWithXMLBaseURL(stringValue());
}
