// Feeds arbitrary bytes through the lenient XML parse (all four attempts) and the HTML parse, then
// reads every text of the result, as callers do with downloaded pages and puzzles.

#include <KTWebClientCore/HTML/KTHTMLDocument.h>
#include <KTWebClientCore/XML/KTXMLDocument.h>

#include <QByteArray>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace
{

void readEverything(const std::shared_ptr<KTXMLDocument> &document)
{
    if (!document) {
        return;
    }
    (void)document->outerXMLString();
    (void)document->innerText();
    (void)document->xmlDocumentAsText();
    (void)document->namespaceDictionary();
    int visited = 0;
    for (const auto &item : document->xmlItemsForXPath(u"//*"_s)) {
        (void)item->attributesDictionary();
        (void)item->logicalBaseURL();
        (void)item->children();
        if (++visited == 200) {
            break;
        }
    }
    (void)document->xmlItemsForLenientXPath(u"a/b"_s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(u"vantrel.*=false"_s);
        return true;
    }();
    (void)quiet;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    readEverything(KTXMLDocument::makeWithData(bytes));
    const auto html = KTHTMLDocument::makeWithData(bytes);
    readEverything(html);
    if (html) {
        (void)html->htmlDocumentAsText();
        (void)html->bodyInnerHTMLString();
    }
    return 0;
}
