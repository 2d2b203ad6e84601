/*
 * Checks the conversion between records and the database's JSON, with no server involved. Names go
 * to document ids and back, a record goes to a document and back, and literal server answers go
 * through the decoders for bulk writes, changes, sessions, queries and lookups. What a decoder
 * does with odd input differs: some drop a single bad entry, others refuse the whole body, and the
 * tests pin which. They share no state.
 */
#include "CloudStoreTestSupport.h"

#include <Platform/Cloud/CouchDocuments.h>

#include <Platform/Core/Cloud/CloudServer.h>
#include <Platform/Core/PropertyList/Json.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::couch;
using namespace Qt::StringLiterals;
using namespace vantrel::test;

namespace
{

// The name is "userdb-" and two lowercase digits for each UTF-8 byte, not for each character:
// "Zoë" has three letters but four bytes, 5a 6f c3 ab, as "ë" takes two.
TEST(CouchDocuments, DatabaseNameIsHexadecimalOfTheUTF8Name)
{
    EXPECT_EQ(cloudDatabaseNameForUser(u"bob"_s), u"userdb-626f62"_s);
    EXPECT_EQ(cloudDatabaseNameForUser(u"Zoë"_s), u"userdb-5a6fc3ab"_s);
}

TEST(CouchDocuments, RecordNamesBeginningWithReservedCharactersAreEscapedAndRestored)
{
    // A leading "_" or "~" gets a "~" put before it; the same characters further on stay as they
    // are. The tilde has to escape itself too: otherwise the names "_x" and "~_x" would both have
    // the id "~_x".
    const struct
    {
        QString name;
        QString id;
    } cases[] = {
        {u"S1_12"_s, u"S1_12"_s},
        {u"_design/x"_s, u"~_design/x"_s},
        {u"~a"_s, u"~~a"_s},
        {u"a~"_s, u"a~"_s},
        {u"~"_s, u"~~"_s},
        {u"a/b?c#d%"_s, u"a/b?c#d%"_s},
        {u"Ünïcødé 字"_s, u"Ünïcødé 字"_s},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(documentIDForRecordName(entry.name), entry.id) << entry.name.toStdString();
        EXPECT_EQ(recordNameForDocumentID(entry.id), entry.name) << entry.id.toStdString();
    }
    // A path segment keeps every reserved character encoded, "/" included.
    EXPECT_EQ(pathSegment(u"a/b?c#d%"_s), "a%2Fb%3Fc%23d%25");
}

TEST(CouchDocuments, DocumentCarriesTypedFieldsAndTheAssetAsAttachment)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"p.puz"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ACROSS&DOWN");
    file.close();

    CloudRecord record(u"Puzzle"_s, {u"_hash"_s, Zone});
    record.setValue(u"title"_s, u""_s);
    record.setValue(u"publishDate"_s, qint64(739000));
    record.setValue(u"percentComplete"_s, 1.0);
    record.setValue(u"isCompleted"_s, true);
    record.setValue(u"timestamp"_s, Date::fromSecondsSinceReferenceDate(12.5));
    record.setValue(u"puzzleData"_s, CloudAsset {path, std::nullopt});
    Error error;
    const auto document = documentForRecord(record, &error);
    ASSERT_TRUE(document);
    const Json json = *parseJson(*document);
    EXPECT_EQ(json["_id"], "~_hash");
    EXPECT_EQ(json["recordType"], "Puzzle");
    EXPECT_FALSE(json.contains("_rev"));
    EXPECT_EQ(json["title"], "");
    EXPECT_TRUE(json["publishDate"].is_number_integer());
    // The value 1.0 must not shrink to the integer 1, or the field would change its type on the
    // way.
    EXPECT_TRUE(json["percentComplete"].is_number_float());
    EXPECT_EQ(json["isCompleted"], true);
    EXPECT_EQ(json["timestamp"], 12.5);
    EXPECT_FALSE(json.contains("puzzleData"));
    EXPECT_EQ(json["_attachments"]["puzzleData"]["content_type"], "application/octet-stream");
    EXPECT_EQ(json["_attachments"]["puzzleData"]["data"], QByteArray("ACROSS&DOWN").toBase64().toStdString());

    // Read back, the record has its name, type, fields and asset again.
    const auto back = recordForDocument(*document, Zone);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->recordID().recordName, u"_hash"_s);
    EXPECT_EQ(back->stringValue(u"title"_s), u""_s);
    EXPECT_EQ(back->integerValue(u"publishDate"_s), 739000);
    EXPECT_EQ(back->doubleValue(u"percentComplete"_s), 1.0);
    EXPECT_EQ(back->boolValue(u"isCompleted"_s), true);
    EXPECT_EQ(back->dateValue(u"timestamp"_s), Date::fromSecondsSinceReferenceDate(12.5));
    EXPECT_EQ(back->assetValue(u"puzzleData"_s)->data, QByteArray("ACROSS&DOWN"));
}

TEST(CouchDocuments, AssetsThatCannotBeSentAreRefusedBeforeSending)
{
    Error error;
    CloudRecord missing(u"Puzzle"_s, {u"h"_s, Zone});
    missing.setValue(u"puzzleData"_s, CloudAsset {u"/nonexistent/file.puz"_s, std::nullopt});
    EXPECT_FALSE(documentForRecord(missing, &error));
    EXPECT_EQ(error.code(), long(CloudErrorCode::assetFileNotFound));

    CloudRecord large(u"Puzzle"_s, {u"h"_s, Zone});
    large.setValue(u"puzzleData"_s, CloudAsset {{}, QByteArray(MaximumAssetBytes + 1, 'x')});
    EXPECT_FALSE(documentForRecord(large, &error));
    EXPECT_EQ(error.code(), long(CloudErrorCode::invalidArguments));
}

TEST(CouchDocuments, ReadersTakeMembersOfAnotherTypeAsMissing)
{
    // The members probe the borders between types: 3.5 is a double but no integer,
    // 18446744073709551615 is past the range of qint64, and of the numbers 1 and 2 just 1 reads as
    // a bool. Lists, objects and null leave no value at all, yet none of them spoils the rest of
    // the record.
    const auto record = recordForDocument(R"({"_id":"s","_rev":"1-a","recordType":"Step","stepIndex":3.5,"big":18446744073709551615,
        "flag":1,"other":2,"text":7,"list":[1],"nested":{"a":1},"nothing":null})",
        Zone);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->recordChangeTag(), u"1-a"_s);
    EXPECT_FALSE(record->integerValue(u"stepIndex"_s));
    EXPECT_EQ(record->doubleValue(u"stepIndex"_s), 3.5);
    EXPECT_FALSE(record->integerValue(u"big"_s));
    EXPECT_EQ(record->boolValue(u"flag"_s), true);
    EXPECT_FALSE(record->boolValue(u"other"_s));
    EXPECT_FALSE(record->stringValue(u"text"_s));
    EXPECT_FALSE(record->value(u"list"_s));
    EXPECT_FALSE(record->value(u"nested"_s));
    EXPECT_FALSE(record->value(u"nothing"_s));
    // A document without a type is no record (the query index's design document, for one).
    EXPECT_FALSE(recordForDocument(R"({"_id":"_design/x","language":"query"})", Zone));
    EXPECT_FALSE(recordForDocument(R"({"recordType":"Step"})", Zone));
}

TEST(CouchDocuments, BulkResultsKeepOnlyWellFormedEntriesForIdsSent)
{
    // Of seven entries three stay, in the order they came: "a" with 1-x, "b" and "d" with their
    // errors. Dropped are "c", a success without a revision, the entry without an id, "z", which
    // was not sent, and the second "a", so the first answer for an id counts.
    const QSet<QString> sent {u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    const auto results = decodeBulkResults(R"([{"ok":true,"id":"a","rev":"1-x"},{"id":"b","error":"conflict","reason":"Document update conflict"},
        {"ok":true,"id":"c"},{"ok":true,"rev":"1-y"},{"ok":true,"id":"z","rev":"1-z"},{"ok":true,"id":"a","rev":"2-x"},
        {"id":"d","error":"forbidden","reason":"no"}])",
        sent);
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 3);
    EXPECT_EQ((*results)[0].id, u"a"_s);
    EXPECT_EQ((*results)[0].rev, u"1-x"_s);
    EXPECT_EQ((*results)[1].error, u"conflict"_s);
    EXPECT_EQ((*results)[2].error, u"forbidden"_s);

    // Here the body as a whole is wrong, so there is no list, not even an empty one. The last case
    // nests arrays 10000 deep, which must be refused and not exhaust the stack.
    for (const QByteArray &body : {QByteArray("<html>ok</html>"), QByteArray("{}"), QByteArray(R"({"docs":[]})"), QByteArray(R"([{"ok":true,"id":"a","rev":)"),
             QByteArray(QByteArray(10000, '[') + QByteArray(10000, ']'))})
        EXPECT_FALSE(decodeBulkResults(body, sent)) << body.left(40).toStdString();
}

TEST(CouchDocuments, ChangesKeepTheSequenceAsItCameAndSkipDeletedRows)
{
    // The deleted row counts as a row but gives no document: two rows, one document.
    const auto numeric = decodeChanges(R"({"results":[{"seq":1,"id":"a","changes":[],"doc":{"_id":"a","recordType":"Step"}},
        {"seq":2,"id":"b","deleted":true,"changes":[],"doc":{"_id":"b","_deleted":true}}],"last_seq":2,"pending":0})");
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->lastSequence, "2");
    EXPECT_EQ(numeric->rowCount, 2);
    EXPECT_EQ(numeric->documents.size(), 1);
    EXPECT_EQ(numeric->pending, 0);

    // The sequence is kept as JSON text, so a string keeps its quotes while a number has none. A
    // missing "pending" stays unset, which differs from 0.
    const auto opaque = decodeChanges(R"({"results":[],"last_seq":"7-g1AAAAB"})");
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->lastSequence, R"("7-g1AAAAB")");
    EXPECT_FALSE(opaque->pending);

    // A single row that is no object, the 3 in the last body, refuses the whole page. So does a
    // null or missing last sequence, which would leave nothing to continue from.
    for (const QByteArray &body : {QByteArray("[]"), QByteArray(R"({"results":[]})"), QByteArray(R"({"results":{},"last_seq":1})"),
             QByteArray(R"({"results":[],"last_seq":null})"), QByteArray(R"({"results":[3],"last_seq":1})")})
        EXPECT_FALSE(decodeChanges(body)) << body.toStdString();
}

TEST(CouchDocuments, SessionsFindAndErrorBodies)
{
    // A null name is a valid answer, a session nobody is signed in to, and gives an empty string;
    // a name of another type gives no value.
    EXPECT_EQ(decodeSessionUserName(R"({"ok":true,"userCtx":{"name":"bob","roles":[]}})"), u"bob"_s);
    EXPECT_EQ(decodeSessionUserName(R"({"ok":true,"userCtx":{"name":null,"roles":[]}})"), u""_s);
    EXPECT_FALSE(decodeSessionUserName(R"({"ok":true,"userCtx":{"name":5}})"));
    EXPECT_FALSE(decodeSessionUserName("<html>"));

    EXPECT_EQ(decodeFind(R"({"docs":[{"_id":"a"},{"_id":"b"}]})")->size(), 2);
    EXPECT_FALSE(decodeFind(R"({"docs":[1]})"));
    EXPECT_FALSE(decodeFind(R"({"bookmark":"x"})"));

    const ErrorBody body = decodeErrorBody(R"({"error":"not_found","reason":"missing"})");
    EXPECT_EQ(body.error, u"not_found"_s);
    EXPECT_EQ(body.reason, u"missing"_s);
    EXPECT_TRUE(decodeErrorBody("Internal Server Error").reason.isEmpty());

    // Three ids were asked for, so the row for "x" is dropped. The server reports a deleted
    // document as a row with a revision and a null document; the decoder turns it into the error
    // "deleted".
    const auto rows = decodeAllDocs(R"({"rows":[{"key":"a","id":"a","value":{"rev":"1-a"},"doc":{"_id":"a","recordType":"Step"}},
        {"key":"b","error":"not_found"},{"key":"c","id":"c","value":{"rev":"2-c","deleted":true},"doc":null},{"key":"x","error":"not_found"}]})",
        {u"a"_s, u"b"_s, u"c"_s});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3);
    EXPECT_TRUE((*rows)[0].document);
    EXPECT_EQ((*rows)[1].error, u"not_found"_s);
    EXPECT_EQ((*rows)[2].error, u"deleted"_s);
}

} // namespace
