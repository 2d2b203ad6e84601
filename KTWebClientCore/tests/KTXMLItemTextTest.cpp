/*
 * Checks how parsed XML and HTML trees are turned back into text and how a tree changes when a
 * node is replaced by markup. A table-driven test parses a small document, picks one element by
 * XPath and compares several renderings of it with the row. The plain tests cover entity names,
 * inner text, whole-document dumps, node replacement and HTML input. No test shares a document
 * with another, and a parse result is asserted before its nodes are used, because documents and
 * items come back as pointers.
 */
#include <KTWebClientCore/HTML/KTHTMLDocument.h>
#include <KTWebClientCore/XML/KTXMLDocument.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// Gives the outer markup of the direct children in order, so one comparison shows an extra, lost
// or misplaced node. The item is dereferenced without a check, so callers must pass one that
// exists.
QStringList childMarkup(const std::shared_ptr<KTXMLItem> &item)
{
    QStringList result;
    for (const auto &child : item->children()) {
        result.append(child->outerXMLString());
    }
    return result;
}

} // namespace

// Renderings of one element of an XML document: value (inner, unescaped), inner escaped and outer.
struct RenderCase
{
    // Becomes the last part of the test name, so it must be unique within the table and use
    // letters, digits or underscores, as GoogleTest requires.
    const char *name;
    QString document;
    // XPath evaluated from the document. The test stops at its assertion if nothing is found.
    QString path;
    // Expected from value(), stringValue() and innerXMLString() alike, so the three must agree.
    QString value;
    // Expected when unescaping is turned off. The rows below give it the same text as value, so
    // the switch makes no difference for them.
    QString escapedValue;
    QString outer;
};

// Empty fixture that ties the row type to the test body; the rows need no common set-up.
class XMLRenderingTest : public testing::TestWithParam<RenderCase>
{
};

TEST_P(XMLRenderingTest, Renders)
{
    const RenderCase &c = GetParam();
    const auto document = KTXMLDocument::makeWithXMLString(c.document);
    // The check is fatal because the next lines dereference the document and the item. It ends
    // this row, and the other rows still run.
    ASSERT_TRUE(document && document->rootItem());
    const auto item = document->xmlItemForXPath(c.path);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->value(), c.value);
    EXPECT_EQ(item->stringValue(), c.value);
    EXPECT_EQ(item->innerXMLString(), c.value);
    EXPECT_EQ(item->valueWithUnescapedText(false), c.escapedValue);
    EXPECT_EQ(item->outerXMLString(), c.outer);
    EXPECT_EQ(item->description(), c.outer);
}

// Text and attribute values are expected as plain characters, so &amp; in the source is & in the
// output and &#60;&#x3C; becomes <<. Attributes come sorted by name with namespace declarations
// after them: z='1' a='2' with xmlns:p in front is written as a, z, xmlns:p. Rows with QString()
// expect empty content, and Qt compares a null and an empty string as equal.
INSTANTIATE_TEST_SUITE_P(Items, XMLRenderingTest,
    testing::Values(RenderCase {"TextWithAmpersand", u"<r><a>x &amp; y</a></r>"_s, u"//a"_s, u"x & y"_s, u"x & y"_s, u"<a>x & y</a>"_s},
        RenderCase {"NumericReferencesAreText", u"<r><a>&#60;&#x3C;</a></r>"_s, u"//a"_s, u"<<"_s, u"<<"_s, u"<a><<</a>"_s},
        RenderCase {"EmptyElementSelfCloses", u"<r><b></b></r>"_s, u"//b"_s, QString(), QString(), u"<b />"_s},
        RenderCase {"AttributesSortedBeforeNamespaces", u"<r><e xmlns:p='urn:p' z='1' a='2'><p:c/></e></r>"_s, u"//e"_s, u"<p:c />"_s, u"<p:c />"_s,
            u"<e a=\"2\" z=\"1\" xmlns:p=\"urn:p\"><p:c /></e>"_s},
        RenderCase {"DefaultNamespace", u"<feed xmlns='http://www.w3.org/2005/Atom'><id>1</id></feed>"_s, u"/*"_s, u"<id>1</id>"_s, u"<id>1</id>"_s,
            u"<feed xmlns=\"http://www.w3.org/2005/Atom\"><id>1</id></feed>"_s},
        RenderCase {"CommentAndCDATA", u"<r><a><!--note--><![CDATA[<raw> & ]]></a></r>"_s, u"//a"_s, u"<!--note--><raw> & "_s, u"<!--note--><raw> & "_s,
            u"<a><!--note--><raw> & </a>"_s},
        RenderCase {"UndeclaredEntityStaysAReference", u"<!DOCTYPE r [<!ENTITY nbsp '&#160;'>]><r><a>x&nbsp;y</a></r>"_s, u"//a"_s, u"x&nbsp;y"_s,
            u"x&nbsp;y"_s, u"<a>x&nbsp;y</a>"_s},
        RenderCase {"AttributeValuesAreNotEscaped", u"<r><a t='&lt;&quot;'/></r>"_s, u"//a"_s, QString(), QString(), u"<a t=\"<\"\" />"_s}),
    [](const testing::TestParamInfo<RenderCase> &info) { return std::string(info.param.name); });

// Runs a table of entity names through both modes of the static lookup, without a document. A name
// with no replacement comes back as a reference, so nbsp gives &nbsp; in either mode.
TEST(KTXMLItemTextTest, EntityReferenceNames)
{
    struct Row
    {
        QString name;
        QString unescaped;
    };
    // Hexadecimal digits match in either case, so #x3C and #x3c both give <. The x itself must be
    // lower case, so #X3C stays &#X3C;.
    const Row rows[] = {{u"amp"_s, u"&"_s}, {u"#38"_s, u"&"_s}, {u"#x26"_s, u"&"_s}, {u"lt"_s, u"<"_s}, {u"#60"_s, u"<"_s}, {u"#x3C"_s, u"<"_s},
        {u"#x3c"_s, u"<"_s}, {u"gt"_s, u">"_s}, {u"#62"_s, u">"_s}, {u"#x3E"_s, u">"_s}, {u"#x3e"_s, u">"_s}, {u"quot"_s, u"\""_s}, {u"#34"_s, u"\""_s},
        {u"#x22"_s, u"\""_s}, {u"apos"_s, u"'"_s}, {u"#39"_s, u"'"_s}, {u"#x27"_s, u"'"_s}, {u"nbsp"_s, u"&nbsp;"_s}, {u"#X3C"_s, u"&#X3C;"_s}};
    for (const Row &row : rows) {
        EXPECT_EQ(KTXMLItem::stringValueForEntityReferenceName(row.name, true), row.unescaped) << row.name.toStdString();
        // With unescaping off, even the predefined names are just wrapped again: amp gives &amp;
        // and #38 gives &#38;.
        EXPECT_EQ(KTXMLItem::stringValueForEntityReferenceName(row.name, false), u'&' + row.name + u';');
    }
}

TEST(KTXMLItemTextTest, InnerTextAndDocumentDump)
{
    const auto document = KTXMLDocument::makeWithXMLString(u"<r>a<b>b &amp; c</b><!--no--><![CDATA[d]]></r>"_s);
    ASSERT_TRUE(document);
    // The text is joined without separators from a, the b element's "b & c" and the CDATA content
    // d. The comment's "no" must not appear.
    EXPECT_EQ(document->innerText(), u"ab & cd"_s);
    // The first child of b is a text node, so this also checks that a node which is no element
    // gives its own text.
    EXPECT_EQ(document->xmlItemForXPath(u"//b"_s)->firstChild()->innerText(), u"b & c"_s);
    const std::optional<QString> dump = document->xmlDocumentAsText();
    ASSERT_TRUE(dump);
    // The source has no XML declaration, so the dump must supply it, followed by a line break.
    EXPECT_TRUE(dump->startsWith(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>"_s)) << dump->toStdString();
}

TEST(KTXMLItemTextTest, HTMLElementsCloseUnlessVoid)
{
    const auto document = KTHTMLDocument::makeWithHTMLString(u"<body><p></p><br><img src='a.png'><div class='x'></div></body>"_s);
    ASSERT_TRUE(document);
    // Empty p and div elements need an explicit end tag in HTML, while the void elements br and
    // img are closed in the start tag.
    EXPECT_EQ(childMarkup(document->bodyNode()), (QStringList {u"<p></p>"_s, u"<br />"_s, u"<img src=\"a.png\" />"_s, u"<div class=\"x\"></div>"_s}));
}

// Follows the replaced items as well as the tree: after the call, the item that was replaced
// stands for the first new node, and the remaining new nodes follow it as siblings.
TEST(KTXMLItemTextTest, ReplacingTheMiddleChildWithMarkup)
{
    const auto document = KTXMLDocument::makeWithXMLString(u"<r><a/><b>old</b><c/></r>"_s);
    ASSERT_TRUE(document && document->rootItem());
    const auto middle = document->xmlItemForXPath(u"/r/b"_s);
    ASSERT_TRUE(middle);
    middle->replaceNodeWithMarkup(u"<x>1 &amp; 2</x><y/>"_s);
    // Both new elements must sit where b was, between a and c, in the order of the markup.
    EXPECT_EQ(childMarkup(document->rootItem()), (QStringList {u"<a />"_s, u"<x>1 & 2</x>"_s, u"<y />"_s, u"<c />"_s}));
    // The item was found as b and now answers as x, so code that holds such an item must expect
    // its name and content to change.
    EXPECT_EQ(middle->name(), u"x"_s);
    EXPECT_EQ(middle->nextSibling()->name(), u"y"_s);
    EXPECT_EQ(middle->parent()->name(), u"r"_s);

    // Text next to text merges, as libxml2 does when siblings are added.
    const auto c = document->xmlItemForXPath(u"/r/c"_s);
    c->replaceNodeWithMarkup(u"one <i>two</i> three"_s);
    EXPECT_EQ(document->rootItem()->value(), u"<a /><x>1 & 2</x><y />one <i>two</i> three"_s);
    // The item now stands for the leading text node alone, not for all the markup that replaced c.
    // The space before the i element belongs to that text.
    EXPECT_EQ(c->value(), u"one "_s);
}

// The calls run one after another on the same document and are compared once at the end, so a
// failure does not tell which of them changed the tree.
TEST(KTXMLItemTextTest, ReplacementsThatChangeNothing)
{
    const auto document = KTXMLDocument::makeWithXMLString(u"<r><a t='1'>x</a></r>"_s);
    ASSERT_TRUE(document && document->rootItem());
    const QString before = document->outerXMLString();

    // The root element stands for the document itself.
    document->replaceNodeWithMarkup(u"<z/>"_s);
    document->rootItem()->replaceNodeWithMarkup(u"<z/>"_s);
    // Markup that gives no nodes.
    document->xmlItemForXPath(u"//a"_s)->replaceNodeWithMarkup(QString());
    // An attribute is not a child node.
    document->xmlItemsForXPath(u"//a/@t"_s, KTXMLItem::XPathNodes::AllNodes).first()->replaceNodeWithMarkup(u"<z/>"_s);
    // The document node has no parent.
    document->rootItem()->parent()->replaceNodeWithMarkup(u"<z/>"_s);
    EXPECT_EQ(document->outerXMLString(), before);
    EXPECT_EQ(document->rootItem()->name(), u"r"_s);
}

TEST(KTXMLItemTextTest, DeepHTMLEndsCleanly)
{
    QString text = u"<body>"_s;
    for (int i = 0; i < 50000; ++i) {
        text += u"<span>"_s;
    }
    text += u"deep</body>"_s;
    // The HTML parser gives up below some depth; whatever tree results renders and reads.
    const auto document = KTHTMLDocument::makeWithHTMLString(text);
    ASSERT_TRUE(document && document->bodyNode());
    // Just the start is compared, since the depth that survives depends on the parser. The html
    // element is not in the input and is added by parsing.
    EXPECT_TRUE(document->outerXMLString().startsWith(u"<html><body><span><span>"_s));
    EXPECT_FALSE(document->htmlDocumentAsText().isEmpty());
}

TEST(KTHTMLDocumentTest, FragmentsAndBodies)
{
    EXPECT_EQ(KTHTMLDocument::makeWithHTMLString(QString()), nullptr);

    const auto fragment = KTHTMLDocument::makeWithHTMLString(u"<p>Lone paragraph</p>"_s);
    ASSERT_TRUE(fragment && fragment->bodyNode());
    // Bare markup gets a body of its own, and the inner string gives the fragment back without
    // that wrapper.
    EXPECT_EQ(fragment->bodyInnerHTMLString(), u"<p>Lone paragraph</p>"_s);
    EXPECT_EQ(fragment->name(), u"html"_s);

    const auto office = KTHTMLDocument::makeWithHTMLString(u"<body><div><o:p>1</o:p><p>2</p><b>3</b></div></body>"_s);
    ASSERT_TRUE(office);
    // The div has three children, o:p, p and b. The expected two are o:p and p, so a prefix does
    // not keep an element from matching.
    EXPECT_EQ(office->xmlItemForXPath(u"//div"_s)->childrenWithNodeName(u"p"_s).size(), 2);

    const auto withAttributes = KTHTMLDocument::makeWithHTMLString(u"<html><body class='main'><p>Text</p></body></html>"_s);
    ASSERT_TRUE(withAttributes && withAttributes->bodyNode());
    EXPECT_TRUE(withAttributes->bodyInnerHTMLString()->contains(u"<p>Text</p>"_s));

    const auto spread = KTHTMLDocument::makeWithHTMLString(u"<html><body>\n   <p>One\n\t two</p>\n   <p>three</p>\n</body></html>"_s);
    ASSERT_TRUE(spread);
    // Each run of line breaks, tabs and spaces counts as one space, and the ends are trimmed.
    EXPECT_EQ(spread->innerText(), u"One two three"_s);

    // In windows-1252 the byte 0x92 is the right single quotation mark, so the result shows that
    // the declared encoding was used. The escape ends at s because s is no hexadecimal digit; a
    // letter from a to f there would become part of it.
    const auto fromData = KTHTMLDocument::makeWithData("<?xml version='1.0' encoding='windows-1252'?><p>it\x92s</p>");
    ASSERT_TRUE(fromData);
    EXPECT_EQ(fromData->innerText(), u"it\u2019s"_s);
}

TEST(KTHTMLDocumentTest, QueriesAndAttributes)
{
    const auto page = KTHTMLDocument::makeWithHTMLString(
        u"<html><head><link rel='icon' href='/favicon.ico'><link rel='apple-touch-icon' href='../touch.png'></head><body><p>x</p></body></html>"_s,
        u"https://www.example.com/a/b/page.html"_s);
    ASSERT_TRUE(page);
    const KTXMLItemList links = page->xmlItemsForXPath(u"//link"_s);
    ASSERT_EQ(links.size(), 2);
    // A path that starts with a slash replaces the whole path of the page address, so
    // /a/b/page.html leaves no trace.
    EXPECT_EQ(links.at(0)->attributeURLStringValue(u"href"_s), u"https://www.example.com/favicon.ico"_s);
    EXPECT_EQ(links.at(1)->attributeURLStringValue(u"href"_s), u"https://www.example.com/touch.png"_s);
    // The values keep the order of the item list passed in.
    EXPECT_EQ(KTXMLItem::attributeValuesForKey(links, u"rel"_s), (QStringList {u"icon"_s, u"apple-touch-icon"_s}));
}

// The clean-up changes the tree in place and must reach paragraphs at different depths. It takes
// away the class of p elements only: the class of the div and the id of the second paragraph stay.
TEST(KTHTMLDocumentTest, SanitizingRemovesParagraphClasses)
{
    const auto page = KTHTMLDocument::makeWithHTMLString(u"<body><p class='p1'>a</p><div class='keep'><p class='p2' id='i'>b</p></div></body>"_s);
    ASSERT_TRUE(page);
    page->sanitizeByStrippingAppleHTMLQuirks();
    EXPECT_TRUE(page->xmlItemsForXPath(u"//p[@class]"_s).isEmpty());
    EXPECT_EQ(page->xmlItemForXPath(u"//div"_s)->attributeValueForKey(u"class"_s), u"keep"_s);
    EXPECT_EQ(page->xmlItemForXPath(u"//p[@id='i']"_s)->attributesDictionary().size(), 1);
    const QString html = page->htmlDocumentAsText();
    EXPECT_TRUE(html.contains(u"<div class=\"keep\"><p id=\"i\">b</p></div>"_s)) << html.toStdString();
}

// HTML parsing is expected to recover from broken input, so each text must give a document with a
// body, even one without a usable tag. The text is added to the messages because the rows share
// one test.
TEST(KTHTMLDocumentTest, MalformedPagesStillParse)
{
    for (const QString &text :
        {u"<body><p>unclosed <b>bold <i>both</p> & stray </div>"_s, u"<<<>>>"_s, u"plain text only"_s, u"<table><tr><td>1<td>2</table>"_s}) {
        const auto page = KTHTMLDocument::makeWithHTMLString(text);
        ASSERT_TRUE(page) << text.toStdString();
        EXPECT_TRUE(page->bodyNode()) << text.toStdString();
        EXPECT_FALSE(page->htmlDocumentAsText().isEmpty());
    }
}
