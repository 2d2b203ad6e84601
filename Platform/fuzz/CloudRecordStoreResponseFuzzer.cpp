// Feeds what a sync server might answer through every reader of the record store: bulk results, a changes page with
// its token, "_all_docs", "_find", "_session", a single document read as a record, a save's answer, an error body
// and a "Retry-After" value. Nothing may crash, hang or read out of bounds, and what a reader accepts must keep its
// promises (results only for ids sent, each once).
#include <Platform/Cloud/CouchDocuments.h>
#include <Platform/Network/RetryAfter.h>

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace platform;
using namespace platform::couch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // The short names of the hand-written seeds and the keys the test server's captured answers were asked for.
    const QSet<QString> sent {QStringLiteral("a"), QStringLiteral("S_0"), QStringLiteral("~_design/x"),
        QStringLiteral("3f1c0a7e9b2d4c6e8f10a2b4c6d8e0f1a3b5c7d9e1f3a5b7c9d1e3f5a7b9c1d3"), QStringLiteral("~_weird"), QStringLiteral("missing-puzzle-hash")};

    if (const auto results = decodeBulkResults(input, sent)) {
        QSet<QString> seen;
        for (const BulkResult &result : *results) {
            if (!sent.contains(result.id) || seen.contains(result.id) || (!result.rev && result.error.isEmpty()))
                std::abort();
            seen.insert(result.id);
        }
    }
    if (const auto rows = decodeAllDocs(input, sent)) {
        for (const AllDocsRow &row : *rows) {
            if (!sent.contains(row.key))
                std::abort();
            if (row.document)
                (void)recordForDocument(*row.document, CloudRecordZoneID {QStringLiteral("Puzzles")});
        }
    }
    if (const auto page = decodeChanges(input)) {
        if (page->lastSequence.isEmpty() || page->documents.size() > page->rowCount)
            std::abort();
        // The next request's "since" is made from the token a page leaves.
        (void)sinceParameter(page->lastSequence);
        for (const QByteArray &document : page->documents)
            (void)recordForDocument(document, CloudRecordZoneID {QStringLiteral("Puzzles")});
    }
    if (const auto documents = decodeFind(input)) {
        for (const QByteArray &document : *documents)
            (void)recordForDocument(document, CloudRecordZoneID {QStringLiteral("Puzzles")});
    }
    (void)decodeSessionUserName(input);
    (void)decodeSaveRevision(input);
    (void)decodeDocumentRevision(input);
    (void)decodeErrorBody(input);
    if (const auto record = recordForDocument(input, CloudRecordZoneID {QStringLiteral("Puzzles")})) {
        (void)record->integerValue(QStringLiteral("stepIndex"));
        (void)record->boolValue(QStringLiteral("isCompleted"));
        (void)record->dateValue(QStringLiteral("timestamp"));
    }
    if (size < 200)
        (void)retryAfterInterval(QString::fromUtf8(input), Date::fromSecondsSince1970(1445412480));
    return 0;
}
