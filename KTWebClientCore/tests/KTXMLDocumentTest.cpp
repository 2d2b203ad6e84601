/*
 * Exercises the XML document and item classes over libxml2: strict and lenient parsing, XPath and
 * key paths, namespaces, attributes, base URLs, and input built to use up memory, stack or time.
 * Most tests parse a text, find items by path and read their values. An empty or unencodable text
 * gives a null document, while a text that can't be parsed gives a document with no root item and
 * an error string, so tests check both before going on. Items stop answering once their document
 * is gone, so each test holds the document for as long as it reads from them.
 */
#include <KTWebClientCore/XML/KTXMLConstants.h>
#include <KTWebClientCore/XML/KTXMLDocument.h>
#include <KTWebClientCore/XML/KTXMLItem.h>
#include <KTWebClientCore/XML/KTXMLUtilities.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using namespace Qt::StringLiterals;

namespace
{

// Passes no default base URL, so a text parsed this way resolves links only through its own
// xml:base attributes. Lenient is the default; strict has to be asked for.
std::shared_ptr<KTXMLDocument> parse(const QString &text, KTXMLDocument::Parsing parsing = KTXMLDocument::Parsing::Lenient)
{
    return KTXMLDocument::makeWithXMLString(text, std::nullopt, parsing);
}

// Uses the full name, so a prefixed element shows up as "dc:creator" and not as "creator".
QStringList names(const KTXMLItemList &items)
{
    QStringList result;
    for (const auto &item : items) {
        result.append(item->fullName());
    }
    return result;
}

// The line breaks and indents count: they become blank text nodes, and a later test expects five
// children under "across", two elements and three blanks.
const QString puzzle = uR"(<?xml version="1.0" encoding="UTF-8"?>
<crossword>
  <Title v="Monday &amp; More"/>
  <Width v="3"/>
  <across>
    <a1 a="CAT" c="Feline" n="1" cn="1"/>
    <a2 a="ORE" c="Mined rock" n="4" cn="4"/>
  </across>
  <down>
    <d1 a="COW" c="Bovine" n="1" cn="1"/>
  </down>
</crossword>)"_s;

} // namespace

// Lenient parsing: each row fails the strict parse and needs one of the later attempts.
struct LenientCase
{
    const char *name;
    QString text;
    // True for the first two rows, where both modes must succeed; false where a repair is needed.
    bool strictParses;
    QString rootName;
    // The inner markup with child tags kept, such as "<b>x</b>", compared after runs of white
    // space are folded.
    QString rootValue;
};

class LenientParseTest : public testing::TestWithParam<LenientCase>
{
};

TEST_P(LenientParseTest, StrictAndLenient)
{
    const LenientCase &c = GetParam();
    // A failed strict parse still returns a document, which carries the error. Only its root item
    // is missing.
    const auto strict = parse(c.text, KTXMLDocument::Parsing::Strict);
    ASSERT_TRUE(strict);
    EXPECT_EQ(bool(strict->rootItem()), c.strictParses);
    // Queries on a failed document must give empty answers, so callers can ask without testing for
    // a root first.
    if (!c.strictParses) {
        EXPECT_TRUE(strict->parseErrorString().has_value());
        EXPECT_FALSE(strict->parseErrorString()->isEmpty());
        EXPECT_TRUE(strict->xmlItemsForXPath(u"/*"_s).isEmpty());
        EXPECT_EQ(strict->name(), QString());
        EXPECT_TRUE(strict->attributesDictionary().isEmpty());
    }

    const auto lenient = parse(c.text);
    ASSERT_TRUE(lenient);
    ASSERT_TRUE(lenient->rootItem()) << lenient->parseErrorString().value_or(QString()).toStdString();
    // The complaint from an earlier attempt must not remain once a later one succeeds.
    EXPECT_FALSE(lenient->parseErrorString().has_value());
    EXPECT_EQ(lenient->rootItem()->name(), c.rootName);
    // Tidy's repair may add line breaks between elements.
    EXPECT_EQ(lenient->value().simplified().replace(u"> <"_s, u"><"_s), c.rootValue);
}

INSTANTIATE_TEST_SUITE_P(Attempts, LenientParseTest,
    testing::Values(LenientCase {"WellFormed", u"<a><b>x</b></a>"_s, true, u"a"_s, u"<b>x</b>"_s},
        LenientCase {"DeclarationOverriddenByUTF8", u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00E9\u20AC</a>"_s, true, u"a"_s, u"\u00E9\u20AC"_s},
        LenientCase {"TextBeforeDeclaration", u"garbage<?xml version=\"1.0\"?><a>x</a>"_s, false, u"a"_s, u"x"_s},
        LenientCase {"VerticalTab", u"<a>x\u000By</a>"_s, false, u"a"_s, u"xy"_s},
        LenientCase {"FormFeedAndNull", u"<a>x\u000C\u0001y</a>"_s, false, u"a"_s, u"xy"_s},
        LenientCase {"MismatchedEndTag", u"<a><b>x</a>"_s, false, u"a"_s, u"<b>x</b>"_s},
        LenientCase {"BareAmpersand", u"<a>fish & chips</a>"_s, false, u"a"_s, u"fish & chips"_s},
        LenientCase {"Unterminated", u"<feed><entry>one</entry><entry>two"_s, false, u"feed"_s, u"<entry>one</entry><entry>two</entry>"_s}),
    [](const testing::TestParamInfo<LenientCase> &info) { return std::string(info.param.name); });

TEST(KTXMLDocumentTest, EmptyAndUnparsableTexts)
{
    EXPECT_EQ(parse(QString()), nullptr);
    EXPECT_EQ(KTXMLDocument::makeWithData(QByteArray()), nullptr);
    // A lone surrogate has no UTF-8 form.
    EXPECT_EQ(parse(QString(QChar(0xD800))), nullptr);

    // Nothing is left once the forbidden characters are gone, so every attempt fails.
    const auto failed = parse(u"\u0001\u0002"_s);
    // A non-empty text gives a document even when each attempt fails, unlike the null results
    // above, so the caller can still read the reason.
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->rootItem(), nullptr);
    EXPECT_EQ(failed->libXMLDocument(), nullptr);
    ASSERT_TRUE(failed->parseErrorString().has_value());
    // Without a "<" no repair can find an element: the parser's first complaint is what is reported.
    EXPECT_TRUE(failed->parseErrorString()->contains(u"Start tag expected"_s)) << failed->parseErrorString()->toStdString();
    EXPECT_TRUE(failed->xmlItemsForXPath(u"/rss/channel/item"_s).isEmpty());
    EXPECT_EQ(failed->xmlItemWithKeyPath(u"rss.channel"_s), nullptr);
    // Qt compares a null and an empty QString as equal, so this accepts either.
    EXPECT_EQ(failed->outerXMLString(), QString());
    EXPECT_EQ(failed->innerText(), QString());
}

TEST(KTXMLDocumentTest, DataIsDecodedByItsDeclaration)
{
    // Byte 0x92 is a right single quote in windows-1252, a control character in Latin-1 and
    // invalid on its own in UTF-8, so the value read back shows which decoding was used.
    QByteArray bytes = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>it\x92s</a>";
    const auto document = KTXMLDocument::makeWithData(bytes);
    ASSERT_TRUE(document && document->rootItem());
    // Behind a byte-order mark the declaration is not read; the bytes are not UTF-8, so they are read
    // as Latin-1, and the mark's Latin-1 reading is dropped.
    EXPECT_EQ(document->value(), u"it\u0092s"_s);

    // The same bytes without the mark: now the declaration counts, and 0x92 becomes U+2019.
    const auto declared = KTXMLDocument::makeWithData("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>it\x92s</a>");
    ASSERT_TRUE(declared && declared->rootItem());
    EXPECT_EQ(declared->value(), u"it\u2019s"_s);
}

TEST(KTXMLDocumentTest, UclickShapedQueries)
{
    const auto document = KTXMLDocument::makeWithData(puzzle.toUtf8());
    ASSERT_TRUE(document && document->rootItem());
    const auto title = document->xmlItemForXPath(u"/crossword/Title"_s);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->attributeValueForKey(u"v"_s), u"Monday & More"_s);
    EXPECT_EQ(document->xmlItemForXPath(u"/crossword/Width"_s)->attributeValueForKey(u"v"_s), u"3"_s);
    const KTXMLItemList across = document->xmlItemsForXPath(u"/crossword/across/*"_s);
    EXPECT_EQ(names(across), (QStringList {u"a1"_s, u"a2"_s}));
    EXPECT_EQ(KTXMLItem::attributeValuesForKey(across, u"a"_s), (QStringList {u"CAT"_s, u"ORE"_s}));
    // Items without the attribute are left out, with no empty entry in their place. The path
    // matches four elements, but "across" and "down" have no "v", so two values come back.
    EXPECT_EQ(KTXMLItem::attributeValuesForKey(document->xmlItemsForXPath(u"/crossword/*"_s), u"v"_s), (QStringList {u"Monday & More"_s, u"3"_s}));
    EXPECT_EQ(document->xmlItemsForXPath(u"/crossword/down/*"_s).size(), 1);
    EXPECT_EQ(document->xmlItemForXPath(u"/crossword/Missing"_s), nullptr);
    // Attribute names are case-sensitive, and a missing one gives nullopt instead of an empty
    // string.
    EXPECT_EQ(title->attributeValueForKey(u"V"_s), std::nullopt);

    // Relative paths start at an item's node, and at the top on the document.
    const auto acrossItem = document->xmlItemForXPath(u"crossword/across"_s);
    ASSERT_TRUE(acrossItem);
    EXPECT_EQ(names(acrossItem->xmlItemsForXPath(u"*[@n='4']"_s)), QStringList {u"a2"_s});
    EXPECT_EQ(document->stringValueForXPathExpression(u"count(//across/*)"_s), u"2"_s);
    // A valid expression that matches nothing gives an empty string, while the malformed one on
    // the next line gives nullopt. Callers can tell the two cases apart here, but not with
    // xmlItemsForXPath, where both give an empty list.
    EXPECT_EQ(document->stringValueForXPathExpression(u"//Missing"_s), QString());
    EXPECT_EQ(document->stringValueForXPathExpression(u"///"_s), std::nullopt);
    EXPECT_TRUE(document->xmlItemsForXPath(u"[[["_s).isEmpty());

    // Attribute nodes come back only when asked for.
    EXPECT_TRUE(document->xmlItemsForXPath(u"//a1/@a"_s).isEmpty());
    const KTXMLItemList attributes = document->xmlItemsForXPath(u"//a1/@a"_s, KTXMLItem::XPathNodes::AllNodes);
    ASSERT_EQ(attributes.size(), 1);
    // On an attribute item value() returns the attribute's name; its content comes from
    // innerText().
    EXPECT_EQ(attributes.first()->value(), u"a"_s);
    EXPECT_EQ(attributes.first()->innerText(), u"CAT"_s);
    EXPECT_TRUE(attributes.first()->attributesDictionary().isEmpty());
}

TEST(KTXMLDocumentTest, ItemsOutlivingTheirDocumentFindNothing)
{
    // Declared outside the inner block so that it outlives the document, whose one reference in
    // this test ends with that block.
    std::shared_ptr<KTXMLItem> item;
    {
        const auto document = parse(puzzle);
        item = document->xmlItemForXPath(u"/crossword/across"_s);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->children().size(), 5); // two elements and three blank texts
    }
    // The nodes belong to the document's tree and went with it. The item must notice this and
    // answer with null or empty values, never reach for its old node.
    EXPECT_EQ(item->ktXMLDocument(), nullptr);
    EXPECT_EQ(item->libXMLNode(), nullptr);
    EXPECT_TRUE(item->children().isEmpty());
    EXPECT_EQ(item->outerXMLString(), QString());
    EXPECT_EQ(item->attributeValueForKey(u"a"_s), std::nullopt);
}

TEST(KTXMLDocumentTest, Navigation)
{
    const auto document = parse(u"<r><a/>text<!--note--><![CDATA[raw]]><b>1</b><?pi x?><b>2</b></r>"_s);
    ASSERT_TRUE(document && document->rootItem());
    const auto root = document->rootItem();
    // The CDATA section and the processing instruction are left out of the children. Text and
    // comment nodes carry the names "text" and "comment", which is what lets paths address them.
    EXPECT_EQ(names(root->children()), (QStringList {u"a"_s, u"text"_s, u"comment"_s, u"b"_s, u"b"_s}));
    // The prefix in the requested name is ignored: "x:b" finds plain "b" elements.
    const auto firstB = root->childrenWithNodeName(u"x:b"_s).first();
    // The CDATA section before the first b is stepped over.
    EXPECT_EQ(firstB->previousSibling()->name(), u"comment"_s);
    // The processing instruction between the two "b" elements is stepped over as well.
    EXPECT_EQ(firstB->nextSibling()->value(), u"2"_s);
    // With several children of the same name the last one wins, hence "2" and not "1". Key paths
    // and valueForUndefinedKey follow the same rule.
    EXPECT_EQ(root->xmlItemWithKeyName(u"b"_s)->value(), u"2"_s);
    EXPECT_EQ(root->xmlItemWithKeyName(u"text"_s)->value(), u"text"_s);
    EXPECT_EQ(root->valueForUndefinedKey(u"b"_s), u"2"_s);
    EXPECT_EQ(root->valueForUndefinedKey(u"c"_s), std::nullopt);
    // Gives the first child even though the root has several.
    EXPECT_EQ(root->singletonChild()->name(), u"a"_s);
    EXPECT_EQ(root->firstChild()->previousSibling(), nullptr);
    // The root's parent is the document node, whose name is empty; above that there is nothing.
    EXPECT_EQ(root->parent()->name(), QString());
    EXPECT_EQ(root->parent()->parent(), nullptr);
    EXPECT_EQ(firstB->parent()->name(), u"r"_s);

    // Shared pointers compare by address, so this asks for the very same item object, not an equal
    // one. A path on the document starts with the root's own name, a path on an item with the name
    // of a child.
    EXPECT_EQ(document->xmlItemWithKeyPath(u"r"_s), document->rootItem());
    EXPECT_EQ(document->xmlItemWithKeyPath(u"r.b"_s)->value(), u"2"_s);
    EXPECT_EQ(document->xmlItemWithKeyPath(u"x.b"_s), nullptr);
    EXPECT_EQ(root->xmlItemWithKeyPath(u"b.text"_s)->value(), u"2"_s);
    // A trailing dot adds no step, while a path that is empty altogether finds nothing.
    EXPECT_EQ(root->xmlItemWithKeyPath(u"b."_s)->value(), u"2"_s);
    EXPECT_EQ(root->xmlItemWithKeyPath(QString()), nullptr);
}

TEST(KTXMLDocumentTest, NamespacesAndLenientPaths)
{
    const auto document = parse(uR"(<feed xmlns="http://www.w3.org/2005/Atom" xmlns:dc="http://purl.org/dc/elements/1.1/">
  <entry><title>One</title><dc:creator>Ann</dc:creator></entry>
  <entry><title>Two</title></entry>
</feed>)"_s);
    ASSERT_TRUE(document && document->rootItem());
    // In XPath 1.0 a name without a prefix means no namespace, so the default Atom namespace hides
    // these elements from a plain path. The lenient calls below exist for this case.
    EXPECT_TRUE(document->xmlItemsForXPath(u"/feed/entry"_s).isEmpty());
    EXPECT_TRUE(document->xmlItemsForXPath(u"/dc:feed"_s).isEmpty());
    const auto root = document->rootItem();
    // Lenient paths compare local names and ignore namespaces, which is also how "entry/creator"
    // finds dc:creator further down.
    EXPECT_EQ(root->xmlItemsForLenientXPath(u"entry"_s).size(), 2);
    EXPECT_EQ(root->stringValueAtLenientXPath(u"entry/title"_s), u"One"_s);
    EXPECT_EQ(root->stringValueAtLenientXPath(u"entry/missing"_s), std::nullopt);
    // Lenient paths are plain child steps: a leading slash or a double slash matches nothing.
    EXPECT_TRUE(root->xmlItemsForLenientXPath(u"/entry"_s).isEmpty());
    EXPECT_TRUE(root->xmlItemsForLenientXPath(u"entry//title"_s).isEmpty());

    EXPECT_EQ(document->defaultNamespaceURL(), KTXMLAtom10NamespaceURL);
    EXPECT_EQ(document->namespaceURLForPrefix(u"dc"_s), KTXMLDublinCoreNamespaceURL);
    EXPECT_EQ(document->namespaceURLForPrefix(u"zz"_s), std::nullopt);
    const auto creator = root->xmlItemForLenientXPath(u"entry/creator"_s);
    ASSERT_TRUE(creator);
    EXPECT_EQ(creator->fullName(), u"dc:creator"_s);
    EXPECT_EQ(creator->namespacePrefix(), u"dc"_s);
    // The URL given is just the beginning of the declared namespace, and that is enough for a
    // match.
    EXPECT_TRUE(creator->isInNamespaceWithURL(u"http://purl.org/dc/"_s));
    EXPECT_FALSE(creator->isInAnyAtomNamespace());
    const auto title = root->xmlItemForLenientXPath(u"entry/title"_s);
    EXPECT_TRUE(title->isInAnyAtomNamespace());
    EXPECT_EQ(title->nameIfInAnyAtomNamespace(), u"title"_s);
    EXPECT_EQ(title->nameIfInNamespaceWithURL(KTXMLDublinCoreNamespaceURL), std::nullopt);
}

TEST(KTXMLDocumentTest, Attributes)
{
    const auto document = parse(uR"(<r xmlns:x="urn:x"><e z="1" x:a="2" b="&lt;&amp;"/>text</r>)"_s);
    const auto element = document->xmlItemForXPath(u"/r/e"_s);
    ASSERT_TRUE(element);
    const QMap<QString, QString> expected {{u"z"_s, u"1"_s}, {u"x:a"_s, u"2"_s}, {u"b"_s, u"<&"_s}};
    // Prefixed attributes are listed under their full name, so "x:a" is a key here and asking for
    // plain "a" finds nothing.
    EXPECT_EQ(element->attributesDictionary(), expected);
    EXPECT_EQ(element->attributeValueForKey(u"a"_s), std::nullopt);
    EXPECT_TRUE(document->rootItem()->children().last()->attributesDictionary().isEmpty());

    // The value comes first and the name second. Both are strings, so swapping them would still
    // compile.
    element->setAttributeValue(u"new \"quoted\""_s, u"z"_s);
    element->setAttributeValue(u"3"_s, u"c"_s);
    // A nullopt value removes the attribute. Prefixed ones are removed by their full name, and
    // removing one that doesn't exist has no effect.
    element->setAttributeValue(std::nullopt, u"b"_s);
    element->setAttributeValue(std::nullopt, u"x:a"_s);
    element->setAttributeValue(std::nullopt, u"missing"_s);
    const QMap<QString, QString> changed {{u"z"_s, u"new \"quoted\""_s}, {u"c"_s, u"3"_s}};
    EXPECT_EQ(element->attributesDictionary(), changed);
}

TEST(KTXMLDocumentTest, BaseURLs)
{
    const auto document = KTXMLDocument::makeWithXMLString(
        u"<r xml:base='http://example.com/a/'><c xml:base='b/'><d/></c><e/><f xml:base='http://b\u00FCcher.example/x/'/></r>"_s, u"http://default.example/"_s);
    ASSERT_TRUE(document && document->rootItem());
    const auto d = document->xmlItemForXPath(u"//d"_s);
    // Reads the element's own attribute only. The logical base on the next line walks up the tree
    // instead, joining "b/" from the parent to the root's "/a/" to give "/a/b/"; the root's
    // absolute base takes the place of the default passed in.
    EXPECT_EQ(d->xmlBaseURL(), std::nullopt);
    EXPECT_EQ(d->logicalBaseURL(), u"http://example.com/a/b/"_s);
    EXPECT_EQ(document->xmlItemForXPath(u"//c"_s)->xmlBaseURL(), u"b/"_s);
    // Two steps up from "/a/b/" reach the top, so the result is "/img/a.png".
    EXPECT_EQ(d->urlResolvedWithXMLBaseURL(u"../../img/a.png"_s), u"http://example.com/img/a.png"_s);
    EXPECT_EQ(d->urlResolvedWithXMLBaseURL(u"img/a.png"_s), u"http://example.com/a/b/img/a.png"_s);
    EXPECT_EQ(d->urlResolvedWithXMLBaseURL(u"mailto:x@example.com"_s), u"mailto:x@example.com"_s);
    // A text that can't be made into a URL gives nullopt, not a half-resolved string.
    EXPECT_EQ(d->urlResolvedWithXMLBaseURL(u"a b%zz"_s), std::nullopt);

    const auto f = document->xmlItemForXPath(u"//f"_s);
    EXPECT_EQ(f->urlResolvedWithXMLBaseURL(u"p"_s), u"http://b\u00FCcher.example/x/p"_s);
    const auto withUser = KTXMLDocument::makeWithXMLString(u"<r xml:base='http://xn--bcher-kva.example@xn--bcher-kva.example:8080/'/>"_s);
    // The host is turned from its "xn--" form into Unicode, but the same text used as the user
    // name must stay as written, so the conversion can't be a search and replace over the whole
    // URL.
    EXPECT_EQ(withUser->urlResolvedWithXMLBaseURL(u"p?q=1"_s), u"http://xn--bcher-kva.example@b\u00FCcher.example:8080/p?q=1"_s);

    // The answer is remembered, even when later attributes change.
    const auto e = document->xmlItemForXPath(u"//e"_s);
    EXPECT_EQ(e->logicalBaseURL(), u"http://example.com/a/"_s);
    e->setAttributeValue(u"http://other.example/"_s, KTXMLItemBaseURL);
    EXPECT_EQ(e->logicalBaseURL(), u"http://example.com/a/"_s);
    // A new lookup builds another item with nothing remembered yet, so it sees the changed
    // attribute. The remembered base belongs to the item, not to the node.
    EXPECT_EQ(document->xmlItemForXPath(u"//e"_s)->logicalBaseURL(), u"http://other.example/"_s);

    const auto plain = KTXMLDocument::makeWithXMLString(u"<r><img src='i.png'/></r>"_s, u"http://default.example/dir/"_s);
    const auto img = plain->xmlItemForXPath(u"//img"_s);
    EXPECT_EQ(img->logicalBaseURL(), u"http://default.example/dir/"_s);
    EXPECT_EQ(img->attributeURLStringValue(u"src"_s), u"http://default.example/dir/i.png"_s);
    EXPECT_EQ(img->attributeURLStringValue(u"href"_s), std::nullopt);

    const auto noBase = parse(u"<r><u>rel/x</u></r>"_s);
    const auto u = noBase->xmlItemForXPath(u"//u"_s);
    EXPECT_EQ(u->logicalBaseURL(), std::nullopt);
    // With no base anywhere the relative text is returned unchanged instead of being refused.
    EXPECT_EQ(u->urlStringValue(), u"rel/x"_s);
    // Replaces the "no base" answer remembered from the calls above, so the next read resolves
    // against this URL.
    u->setCachedXMLBaseURLResolvedByAscendingTree(std::optional<QString>(u"https://cached.example/"_s));
    EXPECT_EQ(u->urlStringValue(), u"https://cached.example/rel/x"_s);
}

// Untrusted input: each of these must end cleanly and quickly, whatever the document becomes.
TEST(KTXMLDocumentTest, BillionLaughsStaysSmall)
{
    QString bomb = u"<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lollollollollollollollollollol\">\n"_s;
    // Each level names the one before it ten times, so &lol9; stands for 10^9 copies of the first
    // string. Level 1 refers to "&lol;", which has no number.
    for (int level = 1; level <= 9; ++level) {
        QString references;
        for (int i = 0; i < 10; ++i) {
            references += u"&lol%1;"_s.arg(level == 1 ? QString() : QString::number(level - 1));
        }
        bomb += u"<!ENTITY lol%1 \"%2\">\n"_s.arg(level).arg(references);
    }
    // The reference is tried both as element content and as an attribute value, and both must stay
    // small.
    for (const QString &text : QStringList {bomb + u"]>\n<lolz>&lol9;</lolz>"_s, bomb + u"]>\n<lolz a=\"&lol9;\"/>"_s}) {
        QElapsedTimer timer;
        timer.start();
        // libxml2 refuses the references; what the later attempts make of the text must stay small.
        const auto document = parse(text);
        // A null document is an acceptable result too. If there is one, each way of reading it
        // must stay under 65,536 characters.
        if (document) {
            EXPECT_LT(document->innerText().size(), 1 << 16);
            EXPECT_LT(KTXMLItem::attributesStringForLibXMLNode(document->libXMLNode()).size(), 1 << 16);
            EXPECT_LT(document->outerXMLString().size(), 1 << 16);
        }
        EXPECT_LT(timer.elapsed(), 20000);
    }
}

// Many references to one large entity pass libxml2's own checks, yet every read of the text content
// would expand them again (a 70 KB text reads as 200 MB).
TEST(KTXMLDocumentTest, QuadraticEntityExpansionIsRefused)
{
    // 10,000 characters referenced 5,000 times would read as 50 million, with no nesting of
    // entities at all.
    const QString entity = QString(10000, u'x');
    QString references;
    for (int i = 0; i < 5000; ++i) {
        references += u"&e;"_s;
    }
    const QString head = u"<!DOCTYPE r [<!ENTITY e \""_s + entity + u"\">]>"_s;
    for (const QString &text : QStringList {head + u"<r>"_s + references + u"</r>"_s, head + u"<r a=\""_s + references + u"\"/>"_s}) {
        const auto document = parse(text);
        ASSERT_TRUE(document);
        // The refusal looks like any other parse failure: a document without a root, whose error
        // mentions the entity.
        EXPECT_FALSE(document->rootItem());
        ASSERT_TRUE(document->parseErrorString().has_value());
        EXPECT_TRUE(document->parseErrorString()->contains(u"entity"_s));
    }
    // A handful of references is fine.
    const auto modest = parse(head + u"<r>&e;&e;</r>"_s);
    ASSERT_TRUE(modest && modest->rootItem());
    // innerText() expands the references, 2 times 10,000 characters, while value() on the next
    // line keeps them as written.
    EXPECT_EQ(modest->innerText().size(), 20000);
    EXPECT_EQ(modest->value(), u"&e;&e;"_s);
}

TEST(KTXMLDocumentTest, ExternalEntitiesAreNeverLoaded)
{
    const QString text = u"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]><r>[&ext;]</r>"_s;
    const auto document = parse(text);
    ASSERT_TRUE(document && document->rootItem());
    // The reference adds nothing to the text, so the brackets touch; a loaded file would show up
    // between them. The declaration alone is no error, and value() still shows the reference.
    EXPECT_EQ(document->innerText(), u"[]"_s);
    EXPECT_EQ(document->value(), u"[&ext;]"_s);
}

TEST(KTXMLDocumentTest, DeepNestingEndsCleanly)
{
    constexpr int depth = 100000;
    QString text;
    // Seven characters per level: three for the start tag and four for the end tag.
    text.reserve(depth * 7);
    for (int i = 0; i < depth; ++i) {
        text += u"<a>"_s;
    }
    text += u"x"_s;
    for (int i = 0; i < depth; ++i) {
        text += u"</a>"_s;
    }
    QElapsedTimer timer;
    timer.start();
    const auto lenient = parse(text);
    ASSERT_TRUE(lenient);
    // Lenient parsing may keep or refuse such a text. If it keeps a tree, writing it out and
    // collecting its text must get through the nesting without running out of stack.
    if (lenient->rootItem()) {
        EXPECT_FALSE(lenient->outerXMLString().isEmpty());
        // Checks for null and not for empty, since a repaired tree may have lost the text.
        EXPECT_FALSE(lenient->innerText().isNull());
    }
    const auto strict = parse(text, KTXMLDocument::Parsing::Strict);
    ASSERT_TRUE(strict);
    EXPECT_FALSE(strict->rootItem());
    // The timer covers the lenient and the strict parse together.
    EXPECT_LT(timer.elapsed(), 60000);
}

// Tidy builds an element for every start tag and closes none for an end tag that names no open element, so
// these nest 200,000 deep in its tree: the repair must be refused before it recurses that deep.
TEST(KTXMLDocumentTest, UnmatchedEndTagsDoNotHideDeepNesting)
{
    QString text = u"<r>"_s;
    // 200,000 times seven characters plus the seven of the root's two tags make 1,400,007.
    text.reserve(1400010);
    for (int i = 0; i < 200000; ++i) {
        text += u"<a></z>"_s;
    }
    text += u"</r>"_s;
    // The repair reports its refusal as nullopt, and the parse below must cope with that and still
    // return a document.
    EXPECT_EQ(KTXMLUtilities::tidyXMLStringFromString(text), std::nullopt);
    const auto document = parse(text);
    ASSERT_TRUE(document);
    if (document->rootItem()) {
        EXPECT_EQ(document->rootItem()->name(), u"r"_s);
    }
    // Matched end tags still close their elements: this one is shallow and repaired.
    QString shallow = u"<r>"_s;
    // Each "</a>" closes its own element, so the nesting stays at two however many stray "</z>"
    // tags follow. Counting start tags alone would wrongly refuse this text.
    for (int i = 0; i < 2000; ++i) {
        shallow += u"<a></a></z>"_s;
    }
    EXPECT_TRUE(KTXMLUtilities::tidyXMLStringFromString(shallow + u"</r>"_s).has_value());
}

// Megabytes of bytes that hold no markup at all are refused after the one strict attempt.
TEST(KTXMLDocumentTest, DataWithoutMarkupSkipsTheRelaxedAttempts)
{
    const auto document = KTXMLDocument::makeWithData(QByteArray(10 * 1024 * 1024, '\0'));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->rootItem(), nullptr);
    EXPECT_TRUE(document->parseErrorString().has_value());
    EXPECT_TRUE(document->xmlItemsForXPath(u"/crossword"_s).isEmpty());
}

TEST(KTXMLDocumentTest, LargeDocumentParses)
{
    QString text = u"<items>"_s;
    for (int i = 0; i < 20000; ++i) {
        // One arg() call fills both places marked %1, so the attribute and the text carry the same
        // number.
        text += u"<item n=\"%1\">entry %1 &amp; more</item>"_s.arg(i);
    }
    text += u"</items>"_s;
    const auto document = parse(text);
    ASSERT_TRUE(document && document->rootItem());
    EXPECT_EQ(document->xmlItemsForXPath(u"/items/item"_s).size(), 20000);
    // Numbering starts at 0, so the last of 20,000 items is 19999; its &amp; reads back as "&".
    EXPECT_EQ(document->xmlItemsForXPath(u"/items/item[last()]"_s).first()->value(), u"entry 19999 & more"_s);
}

TEST(KTXMLDocumentTest, AdoptsALibXMLTree)
{
    // 11 is the exact length of the literal, without its closing null.
    xmlDocPtr tree = xmlReadMemory("<r><c/></r>", 11, nullptr, "UTF-8", XML_PARSE_NONET);
    const auto document = KTXMLDocument::makeWithLibXMLDocument(tree, u"http://x.example/"_s);
    ASSERT_TRUE(document);
    // The same pointer comes back, so the tree is used in place and not copied. The test makes no
    // xmlFreeDoc call after handing it over.
    EXPECT_EQ(document->libXMLDocument(), tree);
    EXPECT_EQ(document->rootItem()->libXMLNode(), xmlDocGetRootElement(tree));
    EXPECT_EQ(document->defaultBaseURLString(), u"http://x.example/"_s);
    EXPECT_EQ(KTXMLDocument::makeWithLibXMLDocument(nullptr), nullptr);
    // A libxml2 document without a root element is turned down with null, unlike a failed text
    // parse, which returns a document with an error.
    EXPECT_EQ(KTXMLDocument::makeWithLibXMLDocument(xmlNewDoc(BAD_CAST "1.0")), nullptr);
}

TEST(KTXMLDocumentTest, PublishedUclickFeedsParse)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const QDir folder(QString::fromStdString((fixtures / "uclick-xml").string()));
    // Sorted by name, so the files are read in the same order on each run.
    const QStringList files = folder.entryList({u"*.xml"_s}, QDir::Files, QDir::Name);
    // An empty folder is reported as skipped; otherwise the loop would run zero times and the test
    // would pass without checking anything.
    if (files.isEmpty()) {
        GTEST_SKIP() << "no Uclick XML fixtures in " << folder.path().toStdString();
    }
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const auto document = KTXMLDocument::makeWithData(file.readAll());
        ASSERT_TRUE(document && document->rootItem()) << name.toStdString();
        EXPECT_TRUE(document->xmlItemForXPath(u"//crossword/Title"_s)) << name.toStdString();
        EXPECT_TRUE(document->xmlItemForXPath(u"//crossword/Title"_s)->attributeValueForKey(u"v"_s).has_value()) << name.toStdString();
    }
}

TEST(KTXMLDocumentTest, XPathContextForSelf)
{
    const auto document = parse(puzzle);
    const KTXPathContextPtr documentContext = document->allocateXPathContextForSelf();
    ASSERT_TRUE(documentContext);
    // libxml2 gives its document and node structs the same leading fields, so the document can
    // stand in as the context node. That makes relative paths on a document start at the top.
    EXPECT_EQ(documentContext->node, reinterpret_cast<xmlNodePtr>(document->libXMLDocument()));
    const auto across = document->xmlItemForXPath(u"//across"_s);
    // For an item the context node is its own node, which is why its relative paths start there.
    EXPECT_EQ(across->allocateXPathContextForSelf()->node, across->libXMLNode());
    // A failed parse has no tree to search, so there is no context either, and code that uses one
    // must check for null.
    EXPECT_EQ(parse(u"\u0001"_s)->allocateXPathContextForSelf(), nullptr);
}
