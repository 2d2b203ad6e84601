#pragma once

#include <KTWebClientCore/XML/KTXMLItem.h>
#include <KTWebClientCore/ktwebclientcore_export.h>

#include <libxml/tree.h>

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

/**
 * A parsed XML document (libxml2). The document is itself the item of its root element, so every
 * KTXMLItem operation works on it; its XPath queries start at the document node.
 *
 * The document owns its libxml2 tree and frees it when released. Parsing never reaches the network,
 * never loads a DTD and leaves entity references unexpanded in the tree; a document whose entity
 * references would expand far beyond its own size (an "entity bomb") counts as not parsed.
 *
 * Lenient parsing, the default, tries up to four times: the text as given; then without anything
 * before "<?xml" and without the characters XML forbids; then that text repaired by HTML Tidy; then
 * libxml2's recover mode on the cleaned text. Strict parsing makes only the first attempt.
 *
 * A text that no attempt parses gives a document without a tree: rootItem() is null, queries find
 * nothing and parseErrorString() describes the error.
 *
 * \code
 * const auto document = KTXMLDocument::makeWithData(bytes);
 * if (document) {
 *     for (const auto &clue : document->xmlItemsForXPath(u"/crossword/across/clue"_s))
 *         use(clue->attributeValueForKey(u"cn"_s));
 * }
 * \endcode
 */
class KTWEBCLIENTCORE_EXPORT KTXMLDocument : public KTXMLItem
{
public:
    enum class Parsing {
        Lenient,
        Strict,
    };

    /**
     * Parses XML text. Null for an empty text, or for a tree without a root element; a document
     * without a tree when no attempt parses (see the class description).
     */
    [[nodiscard]] static std::shared_ptr<KTXMLDocument> makeWithXMLString(
        const QString &text, const std::optional<QString> &defaultBaseURLString = std::nullopt, Parsing parsing = Parsing::Lenient);
    /** Decodes the bytes with xmlTextFromData(), then parses the text as makeWithXMLString() does. */
    [[nodiscard]] static std::shared_ptr<KTXMLDocument> makeWithData(
        const QByteArray &data, const std::optional<QString> &defaultBaseURLString = std::nullopt, Parsing parsing = Parsing::Lenient);
    /** Same as makeWithData(). */
    [[nodiscard]] static std::shared_ptr<KTXMLDocument> parsedDocumentWithData(
        const QByteArray &data, const std::optional<QString> &defaultBaseURLString = std::nullopt, Parsing parsing = Parsing::Lenient);
    /** Adopts a parsed tree, taking ownership of it. Null (and the tree freed) when it has no root element. */
    [[nodiscard]] static std::shared_ptr<KTXMLDocument> makeWithLibXMLDocument(
        xmlDocPtr doc, const std::optional<QString> &defaultBaseURLString = std::nullopt);

    ~KTXMLDocument() override;

    /**
     * The text of document bytes: decoded with the encoding their XML declaration names
     * (KTXMLUtilities::encodingForData), or as ISO Latin-1 when that fails; trimmed, and without a
     * UTF-8 byte-order mark that was read as Latin-1.
     */
    static QString xmlTextFromData(const QByteArray &data);

    /** Base URL for items that find no "xml:base". */
    std::optional<QString> defaultBaseURLString() const { return m_defaultBaseURLString; }
    /** A separate item for the root element; null for a document without a tree. */
    std::shared_ptr<KTXMLItem> rootItem() const { return m_rootItem; }
    /** What went wrong when no parse succeeded; nothing otherwise. */
    std::optional<QString> parseErrorString() const { return m_parseErrorString; }
    /** A slot for the caller's bytes; nothing in the kit fills it. */
    QByteArray documentData() const { return m_documentData; }
    void setDocumentData(const QByteArray &data) { m_documentData = data; }

    /**
     * The first component must be the root element's local name; the rest, when present, is a key
     * path applied to rootItem(). A single component naming the root gives rootItem().
     */
    std::shared_ptr<KTXMLItem> xmlItemWithKeyPath(const QString &keyPath) const override;

    /** Prefix to URI of every namespace in scope at the root element; the default namespace under "xmlns". */
    QMap<QString, QString> namespaceDictionary() const;
    std::optional<QString> defaultNamespaceURL() const;
    /** The default namespace for an empty prefix, else the namespace of the prefix. */
    std::optional<QString> namespaceURLForPrefix(const QString &prefix) const;

    /** libxml2's indented dump of the whole document; nothing when the dump yields nothing. */
    std::optional<QString> xmlDocumentAsText() const;

protected:
    KTXMLDocument();

    /** Makes a document object of type T (a KTXMLDocument) without a tree. */
    template<class T>
    static std::shared_ptr<T> makeEmpty()
    {
        std::shared_ptr<T> document(new T());
        document->m_ktXMLDocument = document;
        return document;
    }

    /** Takes ownership of the tree, sets up the root items, then calls didInitializeXMLDocument(). */
    void adoptLibXMLDocument(xmlDocPtr doc, const std::optional<QString> &defaultBaseURLString);
    /** Called at the end of every adoption; does nothing here. */
    virtual void didInitializeXMLDocument();

    void setParseErrorString(const std::optional<QString> &text) { m_parseErrorString = text; }

    /**
     * Takes what a finished parse gave, owning `doc`: no tree leaves this document empty with `parseError`;
     * a tree is adopted. Answers false (freeing the tree) when the tree has no root element, which callers
     * report as no document at all.
     */
    bool adoptParseResult(xmlDocPtr doc, const std::optional<QString> &parseError, const std::optional<QString> &defaultBaseURLString);

    xmlNodePtr xpathContextNode() const override;

private:
    std::optional<QString> m_defaultBaseURLString;
    std::shared_ptr<KTXMLItem> m_rootItem;
    std::optional<QString> m_parseErrorString;
    QByteArray m_documentData;
};
