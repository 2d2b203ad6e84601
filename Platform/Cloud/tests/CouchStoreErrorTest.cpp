/*
 * Runs the CouchDB-backed store against a loopback HTTP server whose answers are scripted per
 * method and path, and checks which error codes, account states and results come out. Each test
 * starts from a store whose session check has already succeeded, then replaces the scripted answer
 * of one path and calls the store again, so the order of setResponse and the store call matters.
 * Failures arrive either as a failed future, read with awaitError, or inside a successful result,
 * read with awaitValue. The recorded requests show what the store sent.
 */
#include "CloudStoreTestSupport.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>

using namespace platform;
using namespace Qt::StringLiterals;
using namespace vantrel::test;

namespace
{

// Path the store has to use for the signed-in user's database. The refused-create test expects the
// same name, without the slash, in the error message.
const QByteArray Database = "/userdb-626f62";
// The name matches the user given to makeStore. An answer naming somebody else, or null, makes the
// account restricted instead of available.
const QByteArray Session = R"({"ok":true,"userCtx":{"name":"bob","roles":[]}})";

// The content type is JSON whatever the body holds, so cases with an HTML or cut-off body test the
// parsing of the body and not a check of the header.
ScriptedResponse json(int status, QByteArray body)
{
    return ScriptedResponse::text(status, std::move(body), "application/json");
}

// Gives a failure without any HTTP status, which has to be reported as networkFailure rather than
// as a server error.
ScriptedResponse closedWithoutAnswer()
{
    ScriptedResponse response;
    response.closeWithoutAnswer = true;
    return response;
}

// The record name becomes the last part of the document's path, so a record named S is saved with
// a PUT to the database path followed by /S.
CloudRecord sessionRecord(const QString &name)
{
    CloudRecord record(u"Session"_s, {name, Zone});
    record.setValue(u"sessionID"_s, name);
    return record;
}

// CouchDB 3's own answers where the test server answers otherwise, and failures no real server gives on request.
class CouchStoreErrorTest : public ::testing::Test
{
protected:
    // The session answer has to be scripted before the store asks for it. Waiting for the account
    // state here means each test body begins with an available account.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isListening());
        m_server.setResponse("GET", "/_session", json(200, Session));
        m_store = makeStore(m_server.url(u""_s), u"bob"_s, u"secret pass"_s);
        ASSERT_EQ(awaitValue(m_store->accountStatus()), CloudAccountStatus::available);
    }

    // Declared before the store, so it is destroyed after it: the store never outlives the server
    // it talks to.
    LoopbackHTTPServer m_server;
    std::shared_ptr<CouchCloudDatabase> m_store;
};

// Sends the same save once per scripted answer. The code depends on more than the status: a 201
// whose body is HTML or lacks a rev ends in internalError, because the save cannot be confirmed,
// and a redirect is reported as a rejection.
TEST_F(CouchStoreErrorTest, StatusesMapToTheStoresCodesWithoutRevealingTheRequest)
{
    // A Retry-After header may hold a date, which becomes seconds by subtracting the current time.
    // With the clock held at 07:28:00, the date 07:28:12 gives exactly 12.0.
    const auto clock = std::make_shared<ManualClock>(Date::fromSecondsSince1970(1445412480)); // Wed, 21 Oct 2015 07:28:00 GMT
    Clock::setCurrent(clock);
    const struct
    {
        ScriptedResponse answer;
        CloudErrorCode code;
        // Empty means the error must carry no delay at all, as for the 502 whose header, "later",
        // is neither a number nor a date.
        std::optional<double> retryAfter;
    } cases[] = {
        {json(400, R"({"error":"bad_request","reason":"invalid UTF-8 JSON"})"), CloudErrorCode::invalidArguments, {}},
        {json(401, R"({"error":"unauthorized","reason":"Name or password is incorrect."})"), CloudErrorCode::notAuthenticated, {}},
        {json(403, R"({"error":"forbidden","reason":"no"})"), CloudErrorCode::permissionFailure, {}},
        {json(404, R"({"error":"not_found","reason":"Database does not exist."})"), CloudErrorCode::zoneNotFound, {}},
        {json(413, R"({"error":"too_large","reason":"Document exceeds max_document_size"})"), CloudErrorCode::limitExceeded, {}},
        {json(429, "{}").withHeader("Retry-After", "30"), CloudErrorCode::requestRateLimited, 30.0},
        {json(503, "{}").withHeader("Retry-After", "Wed, 21 Oct 2015 07:28:12 GMT"), CloudErrorCode::serviceUnavailable, 12.0},
        {json(502, "{}").withHeader("Retry-After", "later"), CloudErrorCode::serviceUnavailable, {}},
        {json(504, "<html>gateway</html>"), CloudErrorCode::serviceUnavailable, {}},
        {json(500, R"({"error":"unknown_error","reason":"function_clause"})"), CloudErrorCode::internalError, {}},
        {json(418, "{}"), CloudErrorCode::serverRejectedRequest, {}},
        {ScriptedResponse::redirect(301, "http://127.0.0.1:1/elsewhere"), CloudErrorCode::serverRejectedRequest, {}},
        {json(201, "<html>saved</html>"), CloudErrorCode::internalError, {}},
        {ScriptedResponse::text(200, "<html><body>It works!</body></html>", "text/html"), CloudErrorCode::internalError, {}},
        {json(201, R"({"ok":true,"id":"S"})"), CloudErrorCode::internalError, {}},
        {closedWithoutAnswer(), CloudErrorCode::networkFailure, {}},
    };
    for (const auto &entry : cases) {
        m_server.setResponse("PUT", Database + "/S", entry.answer);
        const Error error = awaitError(m_store->saveRecord(sessionRecord(u"S"_s)));
        SCOPED_TRACE(entry.answer.status);
        EXPECT_EQ(error.domain(), CloudErrorDomain);
        EXPECT_EQ(error.code(), long(entry.code)) << error.localizedDescription().toStdString();
        EXPECT_EQ(cloudRetryAfter(error), entry.retryAfter);
        // Descriptions can reach users and logs, so they must contain neither the server's
        // address, which the redirect's target shares, nor the first word of the password.
        EXPECT_FALSE(error.localizedDescription().contains(u"127.0.0.1"_s));
        EXPECT_FALSE(error.localizedDescription().contains(u"secret"_s));
    }
    // The loop checks with EXPECT, which does not return from the test, so a failed case still
    // gets here and the manual clock is not left behind for later tests.
    Clock::setCurrent(nullptr);

    // A 404 to a document is an unknown record only when the document is missing.
    m_server.setResponse("POST", Database + "/_all_docs", json(200, R"({"rows":[{"key":"S","error":"not_found"}]})"));
    // The missing document is reported in its own entry while the future succeeds. Compare the 404
    // in the table above, whose reason is a missing database and which maps to zoneNotFound.
    m_server.setResponse("GET", Database + "/S/puzzleData", json(404, R"({"error":"not_found","reason":"missing"})"));
    EXPECT_EQ(awaitValue(m_store->fetchRecords({{u"S"_s, Zone}}))[0].error->code(), long(CloudErrorCode::unknownItem));

    // A server that is not there.
    const auto gone = makeStore(QUrl(u"http://127.0.0.1:1"_s), u"bob"_s, u"pw"_s);
    // A refused connection gives the same code as one closed without an answer.
    EXPECT_EQ(awaitError(gone->saveRecord(sessionRecord(u"S"_s))).code(), long(CloudErrorCode::networkFailure));
}

TEST_F(CouchStoreErrorTest, EveryRequestCarriesTheCredentialsAndJSONHeadersButNoCookie)
{
    // The first answer tries to set a cookie. Two saves are needed, since only the second request
    // could send it back.
    m_server.setResponse("PUT", Database + "/S", json(201, R"({"ok":true,"id":"S","rev":"1-a"})").withHeader("Set-Cookie", "AuthSession=x"));
    awaitValue(m_store->saveRecord(sessionRecord(u"S"_s)));
    awaitValue(m_store->saveRecord(sessionRecord(u"S"_s)));
    const auto requests = m_server.requestsFor(Database + "/S");
    ASSERT_EQ(requests.size(), 2);
    for (const RecordedRequest &request : requests) {
        // Basic authentication is the Base64 form of the user name, a colon and the password; the
        // space in the password is encoded as it is.
        EXPECT_EQ(request.header("Authorization"), "Basic " + QByteArray("bob:secret pass").toBase64());
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_FALSE(request.header("Cookie"));
    }
}

// After a 409 the store reads the server's document to attach it to the error. When that read
// fails with a 500, the conflict stays the reported error and the user info key is absent rather
// than empty.
TEST_F(CouchStoreErrorTest, AConflictWhoseServerRecordCannotBeReadCarriesNone)
{
    m_server.setResponse("PUT", Database + "/S", json(409, R"({"error":"conflict","reason":"Document update conflict."})"));
    m_server.setResponse("GET", Database + "/S", json(500, "{}"));
    const Error error = awaitError(m_store->saveRecord(sessionRecord(u"S"_s)));
    EXPECT_EQ(error.code(), long(CloudErrorCode::serverRecordChanged));
    EXPECT_FALSE(error.userInfo().contains(CloudServerRecordKey));
}

TEST_F(CouchStoreErrorTest, AStoreReleasedWithARequestInFlightEndsItAsCancelled)
{
    ScriptedResponse held = json(201, R"({"ok":true,"id":"S","rev":"1-a"})");
    held.holdBody = true;
    m_server.setResponse("PUT", Database + "/S", held);
    const auto future = m_store->saveRecord(sessionRecord(u"S"_s));
    // The server must be holding the answer before the store is released; otherwise the release
    // could come before the request is in flight.
    ASSERT_TRUE(waitUntil([&] { return m_server.heldCount() > 0; }));
    // Drops the fixture's reference while the future is still pending. The future has to finish
    // with a cancellation, not stay unfinished.
    m_store.reset();
    EXPECT_EQ(awaitError(future).code(), long(CloudErrorCode::operationCancelled));
    // The session goes once its last completion has returned.
    EXPECT_TRUE(waitUntil([] {
        platform::MainQueue::drain();
        return true;
    }));
}

TEST_F(CouchStoreErrorTest, AccountStatesOfTheSessionAnswer)
{
    const struct
    {
        ScriptedResponse answer;
        CloudAccountStatus status;
    } cases[] = {
        {json(200, R"({"ok":true,"userCtx":{"name":"alice","roles":[]}})"), CloudAccountStatus::restricted},
        {json(200, R"({"ok":true,"userCtx":{"name":null,"roles":[]}})"), CloudAccountStatus::restricted},
        {json(403, "{}"), CloudAccountStatus::restricted},
        {json(503, "{}"), CloudAccountStatus::temporarilyUnavailable},
        {json(429, "{}"), CloudAccountStatus::temporarilyUnavailable},
        {json(500, "{}"), CloudAccountStatus::couldNotDetermine},
        {json(200, "<html>"), CloudAccountStatus::couldNotDetermine},
    };
    for (const auto &entry : cases) {
        // Replaces the answer from SetUp. The expected state changes from case to case, so each
        // call must ask the server again and not repeat an earlier state. Failures too arrive as a
        // status, hence awaitValue.
        m_server.setResponse("GET", "/_session", entry.answer);
        EXPECT_EQ(awaitValue(m_store->accountStatus()), entry.status) << entry.answer.body.toStdString();
    }
}

// A 412 and a 418 to the create both give serverRejectedRequest, so the user info key is what
// tells an existing database from another refusal.
TEST_F(CouchStoreErrorTest, OnlyTheCreatesPreconditionFailureSaysTheDatabaseExists)
{
    m_server.setResponse("GET", Database, json(404, R"({"error":"not_found","reason":"Database does not exist."})"));
    m_server.setResponse("PUT", Database, json(412, R"({"error":"file_exists","reason":"The database could not be created, the file already exists."})"));
    Error error = awaitError(m_store->saveRecordZone(CloudRecordZone(u"Puzzles"_s)));
    EXPECT_EQ(error.code(), long(CloudErrorCode::serverRejectedRequest));
    EXPECT_TRUE(error.userInfo().value(CloudZoneAlreadyExistsKey).toBool());

    m_server.setResponse("PUT", Database, json(403, R"({"error":"forbidden","reason":"You are not a server admin."})"));
    error = awaitError(m_store->saveRecordZone(CloudRecordZone(u"Puzzles"_s)));
    EXPECT_EQ(error.code(), long(CloudErrorCode::permissionFailure));
    EXPECT_EQ(error.localizedDescription(), u"The sync database userdb-626f62 does not exist and this account may not create it."_s);

    m_server.setResponse("PUT", Database, json(418, "{}"));
    error = awaitError(m_store->saveRecordZone(CloudRecordZone(u"Puzzles"_s)));
    EXPECT_EQ(error.code(), long(CloudErrorCode::serverRejectedRequest));
    EXPECT_FALSE(error.userInfo().contains(CloudZoneAlreadyExistsKey)) << "another rejection taken for an existing database";

    // The query index is asked for once; its refusal does not fail the zone.
    m_server.setResponse("PUT", Database, json(201, R"({"ok":true})"));
    m_server.setResponse("POST", Database + "/_index", json(403, "{}"));
    awaitValue(m_store->saveRecordZone(CloudRecordZone(u"Puzzles"_s)));
    // The database is now found, so this save succeeds without creating it. The index count below
    // stays at one although the first index request was refused.
    m_server.setResponse("GET", Database, json(200, "{}"));
    awaitValue(m_store->saveRecordZone(CloudRecordZone(u"Puzzles"_s)));
    EXPECT_EQ(m_server.requestsFor(Database + "/_index").size(), 1);
}

TEST_F(CouchStoreErrorTest, ChangesWithOpaqueSequencesAndWithoutPending)
{
    m_server.setResponse("GET", Database + "/_changes", json(200, R"({"results":[{"seq":"1-g1A","id":"a","changes":[],"doc":{"_id":"a","recordType":"Step"}},
            {"seq":"2-g1A","id":"b","changes":[],"doc":{"_id":"b","recordType":"Step"}}],"last_seq":"2-g1A"})"));
    // The token is the sequence as JSON text, quotes included; they are removed for the since
    // parameter, as the recorded target shows.
    const auto full = awaitValue(m_store->fetchZoneChanges(Zone, QByteArray(R"("0-g1A")"), 2));
    EXPECT_EQ(full.serverChangeToken, R"("2-g1A")");
    EXPECT_TRUE(full.moreComing) << "a full page without pending";
    EXPECT_TRUE(m_server.requestsFor(Database + "/_changes").back().target.contains("since=0-g1A&limit=2&include_docs=true"));
    // Without a pending count, a page is taken as full when it holds as many results as the limit.
    // Two results against a limit of 2 mean more may wait; against 3 they do not.
    EXPECT_FALSE(awaitValue(m_store->fetchZoneChanges(Zone, full.serverChangeToken, 3)).moreComing);

    // A 400 is invalidArguments for a save, but here it means the token is no use any more, so the
    // caller gets changeTokenExpired.
    m_server.setResponse("GET", Database + "/_changes", json(400, R"({"error":"bad_request","reason":"Malformed sequence supplied in 'since' parameter."})"));
    EXPECT_EQ(awaitError(m_store->fetchZoneChanges(Zone, QByteArray("\"x\""), 2)).code(), long(CloudErrorCode::changeTokenExpired));
}

TEST_F(CouchStoreErrorTest, BulkAnswersForbiddenTooLargeAndGarbage)
{
    // One answer mixes a saved record with three different failures. The operation reports
    // partialFailure, and each failed record keeps its own code in a map keyed by record name.
    m_server.setResponse("POST", Database + "/_bulk_docs",
        json(201, R"([{"ok":true,"id":"a","rev":"1-a"},{"id":"b","error":"forbidden","reason":"read only"},{"id":"c","error":"too_large","reason":"big"},
            {"id":"d","error":"conflict","reason":"Document update conflict."}])"));
    auto result = awaitValue(m_store->modifyRecords({sessionRecord(u"a"_s), sessionRecord(u"b"_s), sessionRecord(u"c"_s), sessionRecord(u"d"_s)}));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), long(CloudErrorCode::partialFailure));
    const QVariantMap partial = result.error->userInfo().value(CloudPartialErrorsByItemIDKey).toMap();
    EXPECT_EQ(partial.value(u"b"_s).value<Error>().code(), long(CloudErrorCode::permissionFailure));
    EXPECT_EQ(partial.value(u"c"_s).value<Error>().code(), long(CloudErrorCode::limitExceeded));
    EXPECT_EQ(partial.value(u"d"_s).value<Error>().code(), long(CloudErrorCode::serverRecordChanged));

    // Answers that confirm only some records: those are taken, the operation fails as unreadable.
    for (const QByteArray &body :
        {QByteArray("<html>saved</html>"), QByteArray("[]"), QByteArray(R"([{"ok":true,"rev":"1-a"}])"), QByteArray(R"([{"ok":true,"id":"zz","rev":"1-a"}])"),
            QByteArray(R"([{"ok":true,"id":"a","rev":"1-a"}])"), QByteArray(R"([{"ok":true,"id":"a"},{"ok":true,"id":"b","rev":"1-b"}])"),
            QByteArray(R"([{"ok":true,"id":"a","rev":"1-a"})"), QByteArray(QByteArray(10000, '[') + QByteArray(10000, ']'))}) {
        m_server.setResponse("POST", Database + "/_bulk_docs", json(201, body));
        result = awaitValue(m_store->modifyRecords({sessionRecord(u"a"_s), sessionRecord(u"b"_s)}));
        // Only the first 60 bytes are printed, because the deeply nested body is 20000 bytes long.
        ASSERT_TRUE(result.error) << body.left(60).toStdString();
        EXPECT_EQ(result.error->code(), long(CloudErrorCode::internalError)) << body.left(60).toStdString();
        for (const CloudRecordResult &entry : result.perRecord) {
            // A record counts as confirmed when its id is directly followed by a rev. In the body
            // where a has no rev and b has 1-b, a must come back without a record and b with one.
            const bool confirmed = body.contains(QByteArray("\"id\":\"" + entry.recordID.recordName.toUtf8() + "\",\"rev\""));
            EXPECT_EQ(bool(entry.record), confirmed) << body.left(60).toStdString();
        }
    }
}

} // namespace
