/*
 * Runs the record store against a test server that keeps databases, and checks both what the store
 * reports and what the server then holds. A test works through m_store and waits for its futures
 * with awaitValue() or awaitError(), which run the event loop. Beside that it talks to the server
 * directly, to look at stored documents or to bring about a state such as a deletion. The server
 * is shared by the suite, so a setting changed on it has to be put back.
 */
#include "CloudStoreTestSupport.h"

#include <Platform/Cloud/CouchDocuments.h>
#include <Platform/Core/Cloud/CloudServer.h>
#include <Platform/Core/PropertyList/Json.h>

#include <CouchTestServer.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace platform;
using namespace Qt::StringLiterals;
using namespace vantrel::test;

namespace
{

// The name and the fields follow from the session and the index: "S" and 3 give the record S_3
// with the timestamp 103 and the hash "hash-S". Queries by hash and checks by name rely on this.
CloudRecord stepRecord(const QString &session, int index)
{
    CloudRecord record(u"Step"_s, {session + u'_' + QString::number(index), Zone});
    record.setValue(u"sessionID"_s, session);
    record.setValue(u"stepIndex"_s, qint64(index));
    record.setValue(u"stepData"_s, u"A1=X"_s);
    record.setValue(u"timestamp"_s, Date::fromSecondsSinceReferenceDate(100 + index));
    record.setValue(u"puzzleContentHash"_s, u"hash-"_s + session);
    return record;
}

CloudRecord puzzleRecord(const QString &hash, QByteArray data = "PUZZLE")
{
    CloudRecord record(u"Puzzle"_s, {hash, Zone});
    record.setValue(u"title"_s, u"Title"_s);
    record.setValue(u"puzzleData"_s, CloudAsset {{}, std::move(data)});
    return record;
}

// A result counts as saved when it has a record. The names are sorted because the order of the
// results is no part of what is tested; as text, "S_10" would come before "S_2".
QStringList names(const QList<CloudRecordResult> &results, bool saved)
{
    QStringList list;
    for (const CloudRecordResult &result : results)
        if (bool(result.record) == saved)
            list.append(result.recordID.recordName);
    list.sort();
    return list;
}

// One server for the suite; every test has a user and database of its own.
class CouchRecordStoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new CouchTestServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->isRunning()) << s_server->errorString().toStdString();
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The user is named after the running test, in lowercase and cut to 40 characters. Two
        // tests whose names agree that far would share a user and a database, so a new test needs
        // a name that differs early.
        m_user = QString::fromLatin1(info->name()).toLower().left(40);
        ASSERT_TRUE(s_server->addUser(m_user, u"pw"_s));
        ASSERT_TRUE(s_server->addDatabase(cloudDatabaseNameForUser(m_user), {m_user}));
        m_store = makeStore(s_server->url(u""_s), m_user, u"pw"_s);
        ASSERT_EQ(awaitValue(m_store->accountStatus()), CloudAccountStatus::available);
    }

    // Asks the server itself, not the store. The path is a document's id as the server knows it,
    // with no escaping of record names done here; an empty one gives the information about the
    // database.
    CouchTestServer::Answer get(const QString &path) const { return s_server->request("GET", u'/' + cloudDatabaseNameForUser(m_user) + path); }

    static inline CouchTestServer *s_server = nullptr;
    QString m_user;
    std::shared_ptr<CouchCloudDatabase> m_store;
};

TEST_F(CouchRecordStoreTest, AccountStatusFollowsTheSessionOfTheStoredPassword)
{
    // Of these cases, only the password that the server turns down makes the account restricted. A
    // missing or empty password, an empty user name or an empty address means that there is no
    // account to try.
    const struct
    {
        QUrl address;
        QString user;
        std::optional<QString> password;
        CloudAccountStatus status;
    } cases[] = {
        {s_server->url(u""_s), m_user, u"pw"_s, CloudAccountStatus::available},
        {s_server->url(u""_s), m_user, u"wrong"_s, CloudAccountStatus::restricted},
        {s_server->url(u""_s), m_user, std::nullopt, CloudAccountStatus::noAccount},
        {s_server->url(u""_s), m_user, u""_s, CloudAccountStatus::noAccount},
        {s_server->url(u""_s), u""_s, u"pw"_s, CloudAccountStatus::noAccount},
        {QUrl(), m_user, u"pw"_s, CloudAccountStatus::noAccount},
    };
    for (const auto &entry : cases) {
        const auto store = makeStore(entry.address, entry.user, entry.password);
        EXPECT_EQ(awaitValue(store->accountStatus()), entry.status) << entry.password.value_or(u"(none)"_s).toStdString();
    }
    EXPECT_EQ(awaitValue(m_store->fetchUserRecordName()), m_user);
}

TEST_F(CouchRecordStoreTest, ZoneSaveFindsOrCreatesTheUsersDatabase)
{
    // The user's database exists: found. Its query index is made once.
    EXPECT_EQ(awaitValue(m_store->saveRecordZone(CloudRecordZone(u"Puzzles"_s))).zoneID, Zone);
    EXPECT_EQ(get(u"/_index"_s).status, 200);
    EXPECT_TRUE(get(u"/_index"_s).body.contains("puzzleContentHash"));

    // An admin may create its own database.
    const auto admin = makeStore(s_server->url(u""_s), CouchTestServer::AdminName, CouchTestServer::AdminPassword);
    ASSERT_EQ(awaitValue(admin->accountStatus()), CloudAccountStatus::available);
    // SetUp() made no database for the admin, so finding it on the server afterwards shows that
    // saving the zone created it.
    awaitValue(admin->saveRecordZone(CloudRecordZone(u"Puzzles"_s)));
    EXPECT_EQ(s_server->request("GET", u'/' + cloudDatabaseNameForUser(CouchTestServer::AdminName)).status, 200);

    // A database removed later is a zone not found.
    ASSERT_EQ(s_server->request("DELETE", u'/' + cloudDatabaseNameForUser(m_user)).status, 200);
    EXPECT_EQ(awaitError(m_store->fetchRecordZone(Zone)).code(), long(CloudErrorCode::zoneNotFound));
    // CouchDB answers 404 for a missing database and for a missing document alike. Saving a record
    // has to report the lost zone and not an unknown item.
    EXPECT_EQ(awaitError(m_store->saveRecord(stepRecord(u"S"_s, 0))).code(), long(CloudErrorCode::zoneNotFound));
}

TEST_F(CouchRecordStoreTest, SingleSaveCreatesOnlyAndHandsBackTheServersRevision)
{
    const CloudRecord saved = awaitValue(m_store->saveRecord(puzzleRecord(u"h1"_s)));
    ASSERT_TRUE(saved.recordChangeTag());
    EXPECT_TRUE(saved.recordChangeTag()->startsWith(u"1-"_s));
    const QJsonObject document = QJsonDocument::fromJson(get(u"/h1"_s).body).object();
    EXPECT_EQ(document.value(u"recordType"_s).toString(), u"Puzzle"_s);
    EXPECT_EQ(get(u"/h1/puzzleData"_s).body, "PUZZLE");

    // The second record is built afresh and has no change tag, so saving it is another attempt to
    // create "h1" and fails. The error carries the server's record, whose tag is the one from the
    // first save.
    const Error conflict = awaitError(m_store->saveRecord(puzzleRecord(u"h1"_s, "OTHER")));
    EXPECT_EQ(conflict.code(), long(CloudErrorCode::serverRecordChanged));
    const auto server = conflict.userInfo().value(CloudServerRecordKey).value<CloudRecord>();
    EXPECT_EQ(server.recordChangeTag(), saved.recordChangeTag());
    EXPECT_EQ(get(u"/h1/puzzleData"_s).body, "PUZZLE") << "the server's record was overwritten";
}

TEST_F(CouchRecordStoreTest, BulkSavesEachRecordAndReportsConflictsWithTheirRevisions)
{
    const auto first = awaitValue(m_store->modifyRecords({stepRecord(u"S"_s, 0), stepRecord(u"S"_s, 1), puzzleRecord(u"p1"_s)}));
    EXPECT_FALSE(first.error);
    EXPECT_EQ(names(first.perRecord, true), (QStringList {u"S_0"_s, u"S_1"_s, u"p1"_s}));

    // Two of the three names exist from the first batch and one is new. The conflicts must not
    // keep S_2 from being saved.
    const auto second = awaitValue(m_store->modifyRecords({stepRecord(u"S"_s, 1), stepRecord(u"S"_s, 2), puzzleRecord(u"p1"_s)}));
    // Records that exist already fail only with code 14, which fails no operation.
    EXPECT_FALSE(second.error);
    EXPECT_EQ(names(second.perRecord, true), QStringList {u"S_2"_s});
    EXPECT_EQ(names(second.perRecord, false), (QStringList {u"S_1"_s, u"p1"_s}));
    for (const CloudRecordResult &result : second.perRecord) {
        if (!result.error)
            continue;
        EXPECT_EQ(result.error->code(), long(CloudErrorCode::serverRecordChanged));
        const auto server = result.error->userInfo().value(CloudServerRecordKey);
        // A puzzle's conflict brings the revision the server holds, still the first because the
        // refused write left it alone; a step's conflict brings none.
        if (result.recordID.recordName == u"p1"_s)
            EXPECT_TRUE(server.value<CloudRecord>().recordChangeTag()->startsWith(u"1-"_s));
        else
            EXPECT_FALSE(server.isValid()) << "a step conflict needs no revision";
    }
}

TEST_F(CouchRecordStoreTest, TooLargeBatchesAreSplitDownToTheOneDocumentTheServerRefuses)
{
    // The puzzle's 30000 bytes become 40000 characters of base64, past the limit of 20000, while a
    // single step is far below it.
    ASSERT_TRUE(s_server->setMaximumDocumentSize(20000));
    QList<CloudRecord> records;
    for (int index = 0; index < 28; ++index)
        records.append(stepRecord(u"S"_s, index));
    // At index 13 of 29 records the large one has steps on both sides, so splitting has to get
    // through those before it and those after it.
    records.insert(13, puzzleRecord(u"big"_s, QByteArray(30000, 'x')));
    const auto result = awaitValue(m_store->modifyRecords(records));
    // The limit is put back before the checks: a failing ASSERT leaves the test at once, and later
    // tests on this server would run with the small limit.
    ASSERT_TRUE(s_server->setMaximumDocumentSize(4LL * 1024 * 1024 * 1024));

    EXPECT_EQ(names(result.perRecord, true).size(), 28);
    ASSERT_EQ(names(result.perRecord, false), QStringList {u"big"_s});
    // Unlike a conflict, a refused document does fail the operation, with a partial failure that
    // lists the errors by record name.
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), long(CloudErrorCode::partialFailure));
    const QVariantMap partial = result.error->userInfo().value(CloudPartialErrorsByItemIDKey).toMap();
    EXPECT_EQ(partial.value(u"big"_s).value<Error>().code(), long(CloudErrorCode::limitExceeded));
    EXPECT_EQ(QJsonDocument::fromJson(get(u""_s).body).object().value(u"doc_count"_s).toInt(), 28);
}

TEST_F(CouchRecordStoreTest, RecordsByNameComeWithTheirAssetsOrAsUnknown)
{
    awaitValue(m_store->modifyRecords({puzzleRecord(u"p1"_s, "BYTES"), stepRecord(u"S"_s, 0), stepRecord(u"S"_s, 1)}));
    const QJsonObject step = QJsonDocument::fromJson(get(u"/S_1"_s).body).object();
    ASSERT_EQ(s_server->request("DELETE", u'/' + cloudDatabaseNameForUser(m_user) + u"/S_1?rev="_s + step.value(u"_rev"_s).toString()).status, 200);

    const auto results = awaitValue(m_store->fetchRecords({{u"p1"_s, Zone}, {u"S_0"_s, Zone}, {u"S_1"_s, Zone}, {u"none"_s, Zone}}));
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[0].record->assetValue(u"puzzleData"_s)->data, QByteArray("BYTES"));
    EXPECT_EQ(results[0].record->stringValue(u"title"_s), u"Title"_s);
    EXPECT_EQ(results[1].record->integerValue(u"stepIndex"_s), 0);
    EXPECT_EQ(results[1].record->dateValue(u"timestamp"_s), Date::fromSecondsSinceReferenceDate(100));
    // A deleted record and one that never existed look the same to the caller: an unknown item in
    // its place, with the results in the order of the names asked for.
    for (int i : {2, 3}) {
        ASSERT_TRUE(results[i].error);
        EXPECT_EQ(results[i].error->code(), long(CloudErrorCode::unknownItem));
    }
}

// A server may hold documents with attachments of any name and number: of a puzzle, only its file is read, and no
// other record carries one, whether the records come by name or as changes.
TEST_F(CouchRecordStoreTest, OnlyAPuzzlesFileIsReadOfTheAttachmentsADocumentCarries)
{
    const auto inlined = [](const QByteArray &bytes) {
        return QJsonObject {{u"content_type"_s, u"application/octet-stream"_s}, {u"data"_s, QString::fromLatin1(bytes.toBase64())}};
    };
    QJsonObject extras;
    for (int index = 0; index < 4; ++index)
        extras.insert(u"extra"_s + QString::number(index), inlined(QByteArray(1000, char('a' + index))));
    QJsonObject puzzleAttachments = extras;
    puzzleAttachments.insert(u"puzzleData"_s, inlined("PUZZLE FILE"));
    const QJsonObject puzzle {{u"recordType"_s, u"Puzzle"_s}, {u"title"_s, u"Title"_s}, {u"_attachments"_s, puzzleAttachments}};
    QJsonObject stepAttachments = extras;
    // The step's attachment has the very name of a puzzle's file, so a check of the name alone
    // would let it through; the record type has to decide as well.
    stepAttachments.insert(u"puzzleData"_s, inlined("NOT A STEP'S"));
    const QJsonObject step {{u"recordType"_s, u"Step"_s}, {u"stepIndex"_s, 0}, {u"_attachments"_s, stepAttachments}};
    const QString database = u'/' + cloudDatabaseNameForUser(m_user);
    ASSERT_EQ(s_server->request("PUT", database + u"/p1"_s, QJsonDocument(puzzle).toJson()).status, 201);
    ASSERT_EQ(s_server->request("PUT", database + u"/S_0"_s, QJsonDocument(step).toJson()).status, 201);

    const auto expectOnlyThePuzzlesFile = [](const CloudRecord &record) {
        SCOPED_TRACE(record.recordID().recordName.toStdString());
        // The asset fields are collected by type and not looked up by name, so an extra one under
        // any name shows up in the comparison.
        QStringList assets;
        for (const auto &field : record.fields())
            if (std::holds_alternative<CloudAsset>(field.second))
                assets.append(field.first);
        if (record.recordType() == u"Puzzle"_s) {
            EXPECT_EQ(assets.join(u' '), u"puzzleData"_s);
            EXPECT_EQ(record.assetValue(u"puzzleData"_s)->data, QByteArray("PUZZLE FILE"));
        } else {
            EXPECT_EQ(assets.join(u' '), QString());
            EXPECT_EQ(record.integerValue(u"stepIndex"_s), 0);
        }
    };
    const auto byName = awaitValue(m_store->fetchRecords({{u"p1"_s, Zone}, {u"S_0"_s, Zone}}));
    ASSERT_EQ(byName.size(), 2);
    for (const CloudRecordResult &result : byName) {
        ASSERT_TRUE(result.record);
        expectOnlyThePuzzlesFile(*result.record);
    }
    const auto changes = awaitValue(m_store->fetchZoneChanges(Zone, std::nullopt, 100));
    ASSERT_EQ(changes.changedRecords.size(), 2);
    for (const CloudRecord &record : changes.changedRecords)
        expectOnlyThePuzzlesFile(record);
}

TEST_F(CouchRecordStoreTest, ReservedRecordNamesRoundTrip)
{
    // Unescaped, the first name would address a design document; the second begins with the escape
    // character itself; the third holds characters with a meaning in a URL; the fourth is not
    // ASCII.
    const QStringList reserved {u"_design/x"_s, u"~a"_s, u"a/b?c#d%"_s, u"Ünïcødé 字"_s};
    QList<CloudRecord> records;
    for (const QString &name : reserved) {
        CloudRecord record(u"Session"_s, {name, Zone});
        record.setValue(u"sessionID"_s, name);
        records.append(record);
    }
    // One goes through the single save, the rest in a batch.
    awaitValue(m_store->saveRecord(records.takeFirst()));
    EXPECT_FALSE(awaitValue(m_store->modifyRecords(records)).error);
    EXPECT_EQ(get(u"/_design/x"_s).status, 404) << "a record addressed a design document";

    QList<CloudRecordID> ids;
    for (const QString &name : reserved)
        ids.append({name, Zone});
    const auto results = awaitValue(m_store->fetchRecords(ids));
    ASSERT_EQ(results.size(), reserved.size());
    for (qsizetype i = 0; i < reserved.size(); ++i) {
        ASSERT_TRUE(results[i].record) << reserved[i].toStdString();
        EXPECT_EQ(results[i].record->recordID().recordName, reserved[i]);
        EXPECT_EQ(results[i].record->stringValue(u"sessionID"_s), reserved[i]);
    }
    const auto changes = awaitValue(m_store->fetchZoneChanges(Zone, std::nullopt, 200));
    QStringList changed;
    for (const CloudRecord &record : changes.changedRecords)
        changed.append(record.recordID().recordName);
    EXPECT_EQ(QSet<QString>(changed.begin(), changed.end()), QSet<QString>(reserved.begin(), reserved.end()));
}

TEST_F(CouchRecordStoreTest, ChangesComeInPagesFromTheLastSequence)
{
    QList<CloudRecord> records;
    for (int index = 0; index < 5; ++index)
        records.append(stepRecord(u"S"_s, index));
    awaitValue(m_store->modifyRecords(records));
    const QJsonObject step = QJsonDocument::fromJson(get(u"/S_4"_s).body).object();
    ASSERT_EQ(s_server->request("DELETE", u'/' + cloudDatabaseNameForUser(m_user) + u"/S_4?rev="_s + step.value(u"_rev"_s).toString()).status, 200);

    // The feed holds a document once, at its latest change, so S_4 stands last, as a deletion. The
    // first page takes three of the steps; the second has S_3 and the deletion, two rows for a
    // limit of 3, so nothing more is coming.
    const auto first = awaitValue(m_store->fetchZoneChanges(Zone, std::nullopt, 3));
    EXPECT_EQ(first.changedRecords.size(), 3);
    EXPECT_TRUE(first.moreComing);
    const auto second = awaitValue(m_store->fetchZoneChanges(Zone, first.serverChangeToken, 3));
    // S_3 remains; S_4's deletion is no change of a record.
    ASSERT_EQ(second.changedRecords.size(), 1);
    EXPECT_EQ(second.changedRecords[0].recordID().recordName, u"S_3"_s);
    EXPECT_FALSE(second.moreComing);
    // With nothing new the token stays as it was, so asking again with it loses and repeats
    // nothing.
    const auto none = awaitValue(m_store->fetchZoneChanges(Zone, second.serverChangeToken, 3));
    EXPECT_TRUE(none.changedRecords.isEmpty());
    EXPECT_EQ(none.serverChangeToken, second.serverChangeToken);
}

// The server's heartbeat keeps an idle long poll open: it reaches the listener even where the server compresses its
// answers (as the test server does), so 100 s without a change fail nothing, and the change after them is told at
// once. Real time: the server beats every 30 s of it.
TEST_F(CouchRecordStoreTest, AnIdleLongPollOutlivesNinetySecondsOnTheServersHeartbeats)
{
    QList<bool> answers;
    QStringList failures;
    CloudChangeListenerHandlers handlers;
    handlers.answered = [&](bool changed) { answers.append(changed); };
    handlers.failed = [&](const Error &error) -> std::optional<double> {
        failures.append(error.localizedDescription());
        return 15.0;
    };
    // Declared after the lists its handlers write to, the listener is destroyed before them, so no
    // late answer reaches a dead list.
    const auto listener = m_store->listenForChanges(Zone, handlers);
    // The full 100 s have to pass with neither a failure nor an answer, so the wait is expected to
    // time out and give false.
    EXPECT_FALSE(waitUntil([&] { return !failures.isEmpty() || !answers.isEmpty(); }, 100000));
    EXPECT_EQ(failures.join(u'\n'), QString());
    awaitValue(m_store->modifyRecords({stepRecord(u"S"_s, 0)}));
    EXPECT_TRUE(waitUntil([&] { return answers.contains(true); }, 10000));
    EXPECT_EQ(failures.join(u'\n'), QString());
}

TEST_F(CouchRecordStoreTest, QueryPagesOnWithTheCountReceivedAsCursor)
{
    // Of the 1004 steps 1003 have the hash "hash-S". A page holds 1000, so the first leaves 3 and
    // the cursor "1000", the count received so far; the second is short and ends the query. The
    // step of session "T" would make that 4 if the filter failed.
    QList<CloudRecord> records;
    for (int index = 0; index < 1003; ++index)
        records.append(stepRecord(u"S"_s, index));
    records.append(stepRecord(u"T"_s, 0));
    ASSERT_FALSE(awaitValue(m_store->modifyRecords(records)).error);

    const CloudQuery query {u"Step"_s, u"puzzleContentHash"_s, u"hash-S"_s};
    const auto first = awaitValue(m_store->performQuery(query, Zone, std::nullopt, {u"stepIndex"_s}));
    EXPECT_EQ(first.records.size(), 1000);
    ASSERT_EQ(first.cursor, "1000");
    EXPECT_TRUE(first.records[0].integerValue(u"stepIndex"_s));
    EXPECT_FALSE(first.records[0].value(u"stepData"_s)) << "only the desired fields come";
    const auto second = awaitValue(m_store->performQuery(query, Zone, first.cursor, {u"stepIndex"_s}));
    EXPECT_EQ(second.records.size(), 3);
    EXPECT_FALSE(second.cursor);
}

} // namespace
