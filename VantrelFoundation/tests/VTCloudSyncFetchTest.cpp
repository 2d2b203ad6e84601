// Fetching what other computers wrote, through the real record store against scripted answers of a loopback server:
// the change feed's token and pages, the files of puzzles, missing puzzles, the steps of open puzzles, and what a
// damaged or cut answer does (nothing of its page is stored, the token stays, the next fetch completes).

#include "CloudSyncFetchTestSupport.h"
#include "CouchSyncTestSupport.h"

#include <numeric>

using namespace Qt::StringLiterals;
using namespace CloudSyncTesting;
using vantrel::test::ScriptedResponse;
using Result = VTCloudCoordinator::RemoteFetchResult;

namespace
{

const QByteArray Database = "/userdb-626f62";
const QString HashA = PuzzleDatabaseTesting::hash('a');
const QString HashB = PuzzleDatabaseTesting::hash('b');
const QString HashC = PuzzleDatabaseTesting::hash('c');

ScriptedResponse json(int status, QByteArray body)
{
    return ScriptedResponse::text(status, std::move(body), "application/json");
}

ScriptedResponse droppedConnection()
{
    ScriptedResponse response;
    response.closeWithoutAnswer = true;
    return response;
}

/** An answer cut off after its first bytes. */
ScriptedResponse cutAnswer()
{
    ScriptedResponse response = ScriptedResponse::text(200, "by", "application/octet-stream");
    response.declaredLength = 5;
    return response;
}

class FetchAnswers : public FetchLibraryTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isListening());
        m_server.setResponse("GET", "/_session", json(200, R"({"ok":true,"userCtx":{"name":"bob","roles":[]}})"));
        m_server.setResponse("GET", Database, json(200, R"({"db_name":"userdb-626f62"})"));
        m_server.setResponse("POST", Database + "/_index", json(200, R"({"result":"exists"})"));
        m_server.setResponse("GET", Database + "/_changes", json(200, Documents::changes({}, "0")));
        setFile(HashA, ScriptedResponse::text(200, "bytes"));
        FetchLibraryTest::SetUp();
    }

    std::shared_ptr<platform::CloudDatabase> makeStore() override
    {
        platform::CouchServerConfiguration configuration;
        configuration.address = m_server.url(u""_s);
        configuration.userName = u"bob"_s;
        configuration.passwordProvider = [] { return std::optional<QString>(u"pw"_s); };
        return std::make_shared<platform::CouchCloudDatabase>(VTCloudSyncBackend::containerIdentifier, configuration);
    }

    void setChanges(std::vector<ScriptedResponse> answers) { m_server.setResponses("GET", Database + "/_changes", std::move(answers)); }
    void setFile(const QString &hash, ScriptedResponse answer) { m_server.setResponse("GET", filePath(hash), answer); }
    static QByteArray filePath(const QString &hash) { return Database + '/' + hash.toUtf8() + "/puzzleData"; }
    /** The targets (path and query) of the change feed's requests so far. */
    QList<QByteArray> changesRequests() const
    {
        QList<QByteArray> targets;
        for (const auto &request : m_server.requestsFor(Database + "/_changes"))
            targets.append(request.target);
        return targets;
    }
    /** The paths of the requests after the account and database checks, in order. */
    QList<QByteArray> dataRequests() const
    {
        QList<QByteArray> paths;
        for (const auto &request : m_server.requests()) {
            if (request.path() != "/_session" && request.path() != Database && request.path() != Database + "/_index")
                paths.append(request.path());
        }
        return paths;
    }
    /** A page of puzzle A, its session "s1" and that session's steps `indexes`. */
    static QByteArray pageOfPuzzleA(const QList<int> &indexes, const QByteArray &lastSequence, int pending = 0)
    {
        QList<QByteArray> documents {Documents::puzzle(HashA), Documents::session(u"s1"_s, HashA)};
        for (int index : indexes)
            documents.append(Documents::step(u"s1"_s, QByteArray::number(index), HashA, 600 + index));
        return Documents::changes(documents, lastSequence, pending);
    }

    vantrel::test::LoopbackHTTPServer m_server;
};

TEST_F(FetchAnswers, TheFirstFetchTakesTheWholeFeedAndTheNextGoesOnFromItsToken)
{
    setChanges({json(200, pageOfPuzzleA({0, 1, 1, 2}, R"("4-abc")")), json(200, Documents::changes({}, R"("4-abc")"))});
    EXPECT_EQ(fetch(), Result::newData);
    EXPECT_EQ(recorder().appliedRecords(), QStringList {HashA});
    ASSERT_TRUE(db().getSession(u"s1"_s));
    EXPECT_EQ(db().getSession(u"s1"_s)->puzzleContentHash, HashA);
    EXPECT_EQ(db().getSession(u"s1"_s)->startDate, platform::Date::fromSecondsSinceReferenceDate(500));
    EXPECT_EQ(storedSteps(u"s1"_s), (QStringList {u"0"_s, u"1"_s, u"2"_s})) << "a step twice in one page is taken once";
    EXPECT_EQ(pendingSteps(), 0) << "fetched steps count as uploaded";
    EXPECT_EQ(recorder().replays(), (QList<QStringList> {{u"s1:0"_s, u"s1:1"_s, u"s1:2"_s}}));
    EXPECT_EQ(storedToken(), uR"("4-abc")"_s);
    EXPECT_EQ(activity().lastFetchReceivedPuzzleCount, 1);
    EXPECT_EQ(activity().lastFetchReceivedStepCount, 3);

    // Only records known already: nothing new.
    EXPECT_EQ(fetch(), Result::noData);
    const QList<QByteArray> targets = changesRequests();
    ASSERT_EQ(targets.size(), 2);
    EXPECT_FALSE(targets[0].contains("since=")) << targets[0].toStdString();
    EXPECT_TRUE(targets[1].contains("since=4-abc&limit=200&include_docs=true")) << targets[1].toStdString();
    EXPECT_EQ(recorder().replays().size(), 1);
}

// Two fetches asked for at once run in turn: the second asks from the token the first saved.
TEST_F(FetchAnswers, TwoFetchesAskedForAtOnceRunInTurnTheSecondFromTheFirstsToken)
{
    ScriptedResponse first = json(200, pageOfPuzzleA({0}, R"("2-first")"));
    first.holdBody = true;
    setChanges({first, json(200, Documents::changes({}, R"("2-first")"))});
    QFuture<Result> earlier = m_coordinator->fetchRemoteChanges();
    QFuture<Result> later = m_coordinator->fetchRemoteChanges();
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_server.heldCount() == 1; }));
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return changesRequests().size() > 1; }, 300)) << "the second ran beside the first";
    m_server.sendHeldBody(1000000);
    EXPECT_EQ(awaitFetch(earlier), Result::newData);
    EXPECT_EQ(awaitFetch(later), Result::noData);
    const QList<QByteArray> targets = changesRequests();
    ASSERT_EQ(targets.size(), 2);
    EXPECT_TRUE(targets[1].contains("since=2-first&")) << targets[1].toStdString();
}

// At the program's end a fetch still waiting for its answer is stopped and the coordinator goes before the retiring
// returns: nothing of it runs on after the application object.
TEST_F(FetchAnswers, RetiringStopsTheWorkInFlightAndTheCoordinatorGoesBeforeItReturns)
{
    ScriptedResponse held = json(200, Documents::changes({}, "1"));
    held.holdBody = true;
    setChanges({held});
    QFuture<Result> running = m_coordinator->fetchRemoteChanges();
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_server.heldCount() == 1; }));
    const std::weak_ptr<VTCloudSyncCoordinator> weak = m_coordinator;
    EXPECT_TRUE(VTCloudSyncCoordinator::retire(std::move(m_coordinator), 30));
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(running.isFinished());
    EXPECT_EQ(running.result(), Result::failed);
}

TEST_F(FetchAnswers, KnownStepsAreNotCollectedAndStepsWithoutAHashNameNoSession)
{
    addUploadedPuzzle(1);
    addSteps(u"s1"_s, 1, 2);
    setChanges({json(200,
        Documents::changes(
            {Documents::step(u"s1"_s, "1", HashA), Documents::step(u"s1"_s, "2", {}, 900), Documents::step(u"s9"_s, "0", {}), Documents::session(u"s2"_s, {}),
                Documents::step(u"s2"_s, "0", numberedPuzzle(1).contentHash, 700), Documents::step(u"s3"_s, "4", numberedPuzzle(1).contentHash, 800),
                Documents::step(u"s3"_s, "3", numberedPuzzle(1).contentHash, 750)},
            "7"))});
    EXPECT_EQ(fetch(), Result::newData);
    EXPECT_EQ(storedSteps(u"s1"_s), (QStringList {u"0"_s, u"1"_s, u"2"_s}));
    EXPECT_EQ(db().getSession(u"s1"_s)->puzzleContentHash, numberedPuzzle(1).contentHash) << "a stored session keeps its puzzle";
    // A session known only by steps without a hash has no puzzle to be stored under.
    EXPECT_FALSE(db().getSession(u"s9"_s));
    // A Session record without a hash takes its steps' hash.
    EXPECT_EQ(db().getSession(u"s2"_s)->puzzleContentHash, numberedPuzzle(1).contentHash);
    // A session known only from its steps starts at its earliest step.
    EXPECT_EQ(db().getSession(u"s3"_s)->startDate, platform::Date::fromSecondsSinceReferenceDate(750));
    EXPECT_EQ(storedSteps(u"s3"_s), (QStringList {u"3"_s, u"4"_s}));
    EXPECT_EQ(activity().droppedRemoteStepCount, 1);
}

TEST_F(FetchAnswers, ARejectedTokenIsForgottenAndTheWholeFeedFetchedAgain)
{
    db().saveServerChangeToken(QByteArray(R"("9-old")"), VTCloudCoordinator::puzzleZoneChangeTokenKey);
    setChanges(
        {json(400, R"({"error":"bad_request","reason":"Malformed sequence supplied in 'since' parameter."})"), json(200, pageOfPuzzleA({0}, R"("2-new")"))});
    EXPECT_EQ(fetch(), Result::newData);
    const QList<QByteArray> targets = changesRequests();
    ASSERT_EQ(targets.size(), 2);
    EXPECT_TRUE(targets[0].contains("since=9-old"));
    EXPECT_FALSE(targets[1].contains("since="));
    EXPECT_EQ(storedToken(), uR"("2-new")"_s);
    EXPECT_FALSE(m_coordinator->scheduledRetryDate(VTCloudSyncCoordinator::RetryableWork::fetch));

    // Rejected twice in one fetch: it fails and tries again later, never a third time now.
    setChanges({json(400, "{}")});
    EXPECT_EQ(fetch(), Result::failed);
    EXPECT_EQ(changesRequests().size(), 4);
    EXPECT_TRUE(m_coordinator->scheduledRetryDate(VTCloudSyncCoordinator::RetryableWork::fetch));
}

TEST_F(FetchAnswers, StoredTokensThatAreNoSequenceFetchEverything)
{
    for (const QByteArray &stored : {QByteArray("{\"a\":1}"), QByteArray("not json"), QByteArray("[1]")}) {
        db().saveServerChangeToken(stored, VTCloudCoordinator::puzzleZoneChangeTokenKey);
        EXPECT_EQ(fetch(), Result::noData);
        EXPECT_FALSE(changesRequests().back().contains("since=")) << stored.toStdString();
    }
}

TEST_F(FetchAnswers, WithSyncOffNothingIsAskedNorFetched)
{
    VTCloudCoordinator::setSyncEnabled(false);
    EXPECT_EQ(fetch(), Result::noData);
    awaitFetch(m_coordinator->foregroundFetchIfDue());
    awaitFetch(m_coordinator->fetchStepsForOpenedPuzzle(HashA));
    EXPECT_TRUE(dataRequests().isEmpty());
}

// A page whose transfer failed is no page: nothing of it is stored, its token stays, and the next fetch brings it
// whole. Only a file the server has not got makes its puzzle pass over for good.
TEST_F(FetchAnswers, APuzzleWhoseFileFailedToArriveComesWithTheNextFetch)
{
    const struct
    {
        const char *name;
        ScriptedResponse file;
    } cases[] = {
        {"cut", cutAnswer()},
        {"503", json(503, "{}")},
        {"429", json(429, "{}")},
        {"500", json(500, R"({"error":"unknown_error"})")},
    };
    int round = 0;
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const QString hash = PuzzleDatabaseTesting::hash(char('d' + round));
        const QString session = u"cut"_s + QString::number(round);
        const QByteArray sequence = QByteArray::number(++round);
        const QByteArray page
            = Documents::changes({Documents::puzzle(hash), Documents::session(session, hash), Documents::step(session, "0", hash)}, '"' + sequence + '"');
        const QString tokenBefore = storedToken();
        setChanges({json(200, page)});
        m_server.setResponses("GET", filePath(hash), {entry.file, ScriptedResponse::text(200, "bytes")});
        EXPECT_EQ(fetch(), Result::failed);
        // Past the wait a 503 or 429 asks for, short of the retry.
        m_clock->advance(10);
        EXPECT_EQ(storedToken(), tokenBefore);
        EXPECT_FALSE(db().getSession(session));
        EXPECT_FALSE(recorder().appliedRecords().contains(hash));
        EXPECT_TRUE(m_coordinator->scheduledRetryDate(VTCloudSyncCoordinator::RetryableWork::fetch));

        EXPECT_EQ(fetch(), Result::newData);
        EXPECT_TRUE(db().getPuzzle(hash));
        EXPECT_EQ(storedSteps(session), QStringList {u"0"_s});
        EXPECT_EQ(storedToken(), u'"' + QString::fromUtf8(sequence) + u'"');
        EXPECT_FALSE(m_coordinator->scheduledRetryDate(VTCloudSyncCoordinator::RetryableWork::fetch));
    }

    // Not on the server, or larger than any puzzle file (never asked for): the puzzle is passed over and the page
    // stored, its steps dropped with their session.
    const QList<QByteArray> nowhere {Documents::puzzle(HashB), Documents::session(u"gone"_s, HashB), Documents::step(u"gone"_s, "0", HashB),
        Documents::puzzle(HashC, 17 * 1024 * 1024), Documents::step(u"big"_s, "0", HashC)};
    setFile(HashB, json(404, R"({"error":"not_found","reason":"Document is missing attachment"})"));
    setChanges({json(200, Documents::changes(nowhere, R"("9")"))});
    // Their missing puzzles are asked for once more, and are not there either.
    m_server.setResponse("POST", Database + "/_all_docs",
        json(200, QByteArray(R"({"rows":[{"key":")") + HashB.toUtf8() + R"(","error":"not_found"},{"key":")" + HashC.toUtf8() + R"(","error":"not_found"}]})"));
    EXPECT_EQ(fetch(), Result::newData) << "steps were received, though dropped";
    EXPECT_EQ(storedToken(), uR"("9")"_s);
    EXPECT_FALSE(db().getPuzzle(HashB));
    EXPECT_FALSE(db().getSession(u"gone"_s));
    EXPECT_TRUE(m_server.requestsFor(filePath(HashC)).isEmpty());
    EXPECT_EQ(activity().droppedRemoteStepCount, 2);
}

// Page-level garbage records a failure and keeps the token; one damaged document is passed over and the rest of
// its page stored.
TEST_F(FetchAnswers, GarbageInTheChangeFeed)
{
    const struct
    {
        const char *name;
        QByteArray answer;
        bool pageLevel;
    } cases[] = {
        {"results not an array", R"({"results":{},"last_seq":"5"})", true},
        {"last_seq missing", R"({"results":[]})", true},
        {"last_seq an object", R"({"results":[],"last_seq":{"seq":5}})", true},
        {"a result not an object", R"({"results":[7],"last_seq":"5"})", true},
        {"no JSON", "<html>busy</html>", true},
        // The damaged document of a page that also brings step 0 of its session.
        {"stepIndex \"12\"", Documents::step(u"s"_s, "\"12\"", HashA), false},
        {"stepIndex 1e300", Documents::step(u"s"_s, "1e300", HashA), false},
        {"stepIndex 2^40", Documents::step(u"s"_s, "1099511627776", HashA), false},
        {"no recordType", R"({"_id":"x","_rev":"1-x","sessionID":"s","stepIndex":3})", false},
        {"invalid Base64", R"({"_id":"p","_rev":"1-p","recordType":"Puzzle","_attachments":{"puzzleData":{"data":"%%%"}}})", false},
    };
    int row = 0;
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        db().saveServerChangeToken(QByteArray(R"("1")"), VTCloudCoordinator::puzzleZoneChangeTokenKey);
        clearActivity();
        const QString session = u"s"_s + QString::number(++row);
        QByteArray answer = entry.answer;
        if (!entry.pageLevel) {
            answer.replace(R"("s")", QByteArray('"' + session.toUtf8() + '"'));
            answer = Documents::changes({Documents::puzzle(HashA), answer, Documents::step(session, "0", HashA)}, R"("5")");
        }
        setChanges({json(200, answer)});
        if (entry.pageLevel) {
            EXPECT_EQ(fetch(), Result::failed);
            EXPECT_EQ(storedToken(), uR"("1")"_s);
            EXPECT_EQ(activity().recentFailures.size(), 1);
            EXPECT_FALSE(activity().lastFetchCompletedDate);
        } else {
            EXPECT_EQ(fetch(), Result::newData);
            EXPECT_EQ(storedToken(), uR"("5")"_s);
            EXPECT_EQ(storedSteps(session), QStringList {u"0"_s});
            EXPECT_FALSE(recorder().appliedRecords().contains(u"p"_s));
        }
    }
}

// What storing a page leaves: the later of one session's two records, nothing for steps stored already, and a line
// and a change notice for a page of puzzles alone.
struct StoredPageCase
{
    const char *name;
    QList<QByteArray> documents;
    int stepsStoredBefore; ///< of session "s1" of puzzle 1
    Result result;
    std::optional<double> sessionStart; ///< of "s1" afterwards
    int replays;
    QString logLine; ///< empty: no line, and no change notice
};

class StoredPage : public FetchAnswers, public ::testing::WithParamInterface<StoredPageCase>
{
};

TEST_P(StoredPage, StoresWhatIsNewAndSaysSo)
{
    const StoredPageCase &page = GetParam();
    addUploadedPuzzle(1);
    if (page.stepsStoredBefore > 0)
        addSteps(u"s1"_s, 1, page.stepsStoredBefore);
    setFile(HashB, ScriptedResponse::text(200, "bytes"));
    setChanges({json(200, Documents::changes(page.documents, "9"))});
    int changeNotices = 0;
    const platform::ObserverToken observer = platform::NotificationCenter::defaultCenter().addObserver(
        PuzzleArchive::archiveDidChangeNotification, nullptr, [&](const platform::Notification &) { ++changeNotices; });
    PuzzleLibraryTesting::LogLines log;
    EXPECT_EQ(fetch(), page.result);
    platform::MainQueue::drain();
    if (page.sessionStart) {
        EXPECT_EQ(db().getSession(u"s1"_s)->startDate, platform::Date::fromSecondsSinceReferenceDate(*page.sessionStart));
    }
    EXPECT_EQ(recorder().replays().size(), page.replays);
    if (page.logLine.isEmpty()) {
        EXPECT_FALSE(log.contains(u"Fetched "_s)) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(changeNotices, 0);
    } else {
        EXPECT_TRUE(log.contains(page.logLine)) << log.lines().join(u'\n').toStdString();
        EXPECT_GE(changeNotices, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, StoredPage,
    ::testing::Values(StoredPageCase {"TheSameSessionTwiceKeepsTheLaterRecord",
                          {Documents::session(u"s1"_s, numberedPuzzle(1).contentHash, 500), Documents::session(u"s1"_s, numberedPuzzle(1).contentHash, 700),
                              Documents::step(u"s1"_s, "0", numberedPuzzle(1).contentHash)},
                          0, Result::newData, 700.0, 1, u"Fetched 0 puzzles, 1 steps, 1 sessions"_s},
        StoredPageCase {"StepsStoredAlreadyBringNothing",
            {Documents::step(u"s1"_s, "0", numberedPuzzle(1).contentHash), Documents::step(u"s1"_s, "1", numberedPuzzle(1).contentHash)}, 2, Result::noData,
            std::nullopt, 0, QString()},
        StoredPageCase {"PuzzlesAlone", {Documents::puzzle(HashA), Documents::puzzle(HashB)}, 0, Result::newData, std::nullopt, 0,
            u"Fetched 2 puzzles, 0 steps, 0 sessions"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Puzzles that sessions need and the library lacks come in one request; one that can never be read counts as not
// on the server, so that it holds back no page; a passing failure keeps the page for the next fetch.
TEST_F(FetchAnswers, MissingPuzzlesOfAPage)
{
    const QByteArray page = Documents::changes({Documents::session(u"s1"_s, HashA), Documents::step(u"s1"_s, "0", HashA), Documents::session(u"s2"_s, HashB),
                                                   Documents::step(u"s2"_s, "0", HashB), Documents::step(u"s3"_s, "0", HashC)},
        R"("5")");
    const QByteArray rows = QByteArray(R"({"rows":[{"key":")") + HashA.toUtf8() + R"(","id":")" + HashA.toUtf8() + R"(","value":{"rev":"1-p"},"doc":)"
        + Documents::puzzle(HashA) + R"(},{"key":")" + HashB.toUtf8() + R"(","id":")" + HashB.toUtf8() + R"(","value":{"rev":"1-p"},"doc":{"_id":")"
        + HashB.toUtf8() + R"(","title":"no record type"}},{"key":")" + HashC.toUtf8() + R"(","error":"not_found"}]})";

    // The request fails, or answers what cannot be read: nothing of the page is stored.
    for (const ScriptedResponse &failure : {droppedConnection(), json(200, R"({"rows":7})"), json(503, "{}")}) {
        setChanges({json(200, page)});
        m_server.setResponse("POST", Database + "/_all_docs", failure);
        EXPECT_EQ(fetch(), Result::failed);
        EXPECT_EQ(storedToken(), QString());
        EXPECT_FALSE(db().getSession(u"s1"_s));
    }
    // Past the wait the 503 asks for, short of the retry.
    m_clock->advance(10);

    setChanges({json(200, page), json(200, Documents::changes({Documents::step(u"s1"_s, "1", HashA)}, R"("6")"))});
    m_server.setResponse("POST", Database + "/_all_docs", json(200, rows));
    EXPECT_EQ(fetch(), Result::newData);
    const auto request = m_server.requestsFor(Database + "/_all_docs").back();
    EXPECT_TRUE(request.target.contains("include_docs=true"));
    EXPECT_EQ(platform::parseJson(request.body).value_or(platform::Json())["keys"].size(), 3u);
    EXPECT_EQ(recorder().appliedRecords(), QStringList {HashA});
    EXPECT_EQ(storedSteps(u"s1"_s), QStringList {u"0"_s});
    EXPECT_FALSE(db().getSession(u"s2"_s));
    EXPECT_FALSE(db().getSession(u"s3"_s));
    EXPECT_EQ(activity().droppedRemoteStepCount, 2);
    EXPECT_EQ(activity().lastFetchReceivedPuzzleCount, 1);
    EXPECT_EQ(storedToken(), uR"("5")"_s);

    // The following pages are stored too.
    EXPECT_EQ(fetch(), Result::newData);
    EXPECT_EQ(storedSteps(u"s1"_s), (QStringList {u"0"_s, u"1"_s}));
    EXPECT_EQ(storedToken(), uR"("6")"_s);
}

TEST_F(FetchAnswers, APuzzleThatCouldNotBeWrittenKeepsThePage)
{
    recorder().answer(HashA, VTCloudSyncCoordinator::RemotePuzzleOutcome::failed);
    setChanges({json(200, pageOfPuzzleA({0}, R"("3")"))});
    EXPECT_EQ(fetch(), Result::failed);
    EXPECT_EQ(storedToken(), QString());
    EXPECT_EQ(activity().recentFailures.value(0).summary, VTCloudSyncCoordinator::pageNotStoredSummary);
}

TEST_F(FetchAnswers, ATwoPageCatchUpFetchesTheStepsOfOpenPuzzlesBetweenItsPages)
{
    m_server.setResponse("POST", Database + "/_find", json(200, R"({"docs":[]})"));
    addUploadedPuzzle(1);
    VTCloudCoordinator::puzzleDidOpen(numberedPuzzle(1).contentHash);
    // The open's own step fetch.
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_server.requestsFor(Database + "/_find").size() == 1; }));

    setChanges({json(200, pageOfPuzzleA({0, 1}, "2", 1)), json(200, Documents::changes({Documents::step(u"s1"_s, "2", HashA)}, "3"))});
    EXPECT_EQ(fetch(), Result::newData);
    const QList<QByteArray> paths = dataRequests();
    const QByteArray changes = Database + "/_changes";
    const QByteArray find = Database + "/_find";
    EXPECT_EQ(paths.mid(1), (QList<QByteArray> {changes, filePath(HashA), find, changes})) << "the open puzzle's steps between the pages";
    EXPECT_TRUE(m_server.requestsFor(find).back().body.contains(numberedPuzzle(1).contentHash.toUtf8()));
    EXPECT_EQ(storedToken(), u"3"_s);
    EXPECT_EQ(activity().lastFetchReceivedStepCount, 3) << "one completed fetch with both pages";
    EXPECT_EQ(activity().lastFetchReceivedPuzzleCount, 1);

    // A single page asks for no open puzzle's steps.
    setChanges({json(200, Documents::changes({Documents::step(u"s1"_s, "3", HashA)}, "4"))});
    EXPECT_EQ(fetch(), Result::newData);
    EXPECT_EQ(m_server.requestsFor(find).size(), 2);
    VTCloudCoordinator::puzzleDidClose(numberedPuzzle(1).contentHash);
}

TEST_F(FetchAnswers, StepsOfOpenedPuzzles)
{
    addUploadedPuzzle(1);
    addSteps(u"s1"_s, 1, 1);
    const QString hash = numberedPuzzle(1).contentHash;
    const auto stepsAnswer = [&](const QString &session, QList<int> indexes) {
        QByteArray docs;
        for (int index : indexes)
            docs += (docs.isEmpty() ? "" : ",") + Documents::step(session, QByteArray::number(index), hash);
        return json(200, R"({"docs":[)" + docs + "]}");
    };
    // No puzzle: no request.
    runOffMainThread([&] { m_coordinator->fetchStepsForOpenPuzzles({}, m_archive->puzzleDatabase()); });
    EXPECT_TRUE(dataRequests().isEmpty());

    // Everything stored already: one request, nothing written.
    m_server.setResponse("POST", Database + "/_find", stepsAnswer(u"s1"_s, {0}));
    awaitFetch(m_coordinator->fetchStepsForOpenedPuzzle(hash));
    EXPECT_EQ(m_server.requestsFor(Database + "/_find").size(), 1);
    EXPECT_TRUE(recorder().replays().isEmpty());
    const auto query = platform::parseJson(m_server.requestsFor(Database + "/_find").back().body).value_or(platform::Json());
    EXPECT_EQ(query["selector"]["puzzleContentHash"], hash.toStdString());
    EXPECT_EQ(query["selector"]["recordType"], "Step");
    EXPECT_EQ(query["limit"], 1000);

    // Three puzzles, the second one's query failing: the first and third are stored (the answers come in turn).
    m_server.setResponses("POST", Database + "/_find", {stepsAnswer(u"s1"_s, {1, 2}), json(500, "{}"), stepsAnswer(u"s1"_s, {3})});
    runOffMainThread([&] { m_coordinator->fetchStepsForOpenPuzzles({hash, HashB, HashC}, m_archive->puzzleDatabase()); });
    EXPECT_EQ(storedSteps(u"s1"_s), (QStringList {u"0"_s, u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_EQ(recorder().replays(), (QList<QStringList> {{u"s1:1"_s, u"s1:2"_s}, {u"s1:3"_s}}));

    // Three again, the second one's first answer full (so a continuing request follows) and its continuing request
    // failing: the steps of that first answer are not stored either; the first and third puzzles are.
    QList<int> fullAnswer(1000);
    std::iota(fullAnswer.begin(), fullAnswer.end(), 100);
    const qsizetype queriesBefore = m_server.requestsFor(Database + "/_find").size();
    m_server.setResponses(
        "POST", Database + "/_find", {stepsAnswer(u"s1"_s, {4}), stepsAnswer(u"s1"_s, fullAnswer), json(500, "{}"), stepsAnswer(u"s1"_s, {5})});
    runOffMainThread([&] { m_coordinator->fetchStepsForOpenPuzzles({hash, HashB, HashC}, m_archive->puzzleDatabase()); });
    const auto queries = m_server.requestsFor(Database + "/_find").mid(queriesBefore);
    ASSERT_EQ(queries.size(), 4);
    EXPECT_EQ(platform::parseJson(queries[2].body).value_or(platform::Json())["skip"], 1000) << "the continuing request";
    EXPECT_EQ(storedSteps(u"s1"_s), (QStringList {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
    EXPECT_EQ(recorder().replays().mid(2), (QList<QStringList> {{u"s1:4"_s}, {u"s1:5"_s}}));

    // An answer without "docs" stores nothing and records the failure.
    clearActivity();
    m_server.setResponse("POST", Database + "/_find", json(200, R"({"warning":"no index"})"));
    runOffMainThread([&] { m_coordinator->fetchStepsForOpenPuzzles({hash}, m_archive->puzzleDatabase()); });
    EXPECT_EQ(activity().recentFailures.size(), 1);
    EXPECT_EQ(recorder().replays().size(), 4);
}

// Becoming active fetches once 30 s have passed since the last fetch ended, and never beside a fetch that runs or
// waits in the chain behind other fetch work.
struct ActivationCase
{
    const char *name;
    double secondsSinceLastFetch;
    enum class Beside { nothing, aRunningFetch, aQueuedFetch } beside;
    bool fetches;
};

class ForegroundFetch : public FetchAnswers, public ::testing::WithParamInterface<ActivationCase>
{
};

TEST_P(ForegroundFetch, BecomingActiveFetchesOnlyWhenDueAndNeverBesideAnotherFetch)
{
    using Beside = ActivationCase::Beside;
    const ActivationCase &activation = GetParam();
    EXPECT_EQ(fetch(), Result::noData);
    ASSERT_TRUE(m_coordinator->lastFetchDate());
    m_clock->setNow(m_coordinator->lastFetchDate()->addingSeconds(activation.secondsSinceLastFetch));

    // The fetch beside it waits for an answer the test holds: its own, or that of the opened puzzle's step fetch
    // ahead of it in the chain.
    ScriptedResponse held = json(200, activation.beside == Beside::aQueuedFetch ? QByteArray(R"({"docs":[]})") : Documents::changes({}, "0"));
    held.holdBody = true;
    QFuture<void> opened = QtFuture::makeReadyFuture();
    QFuture<Result> beside = QtFuture::makeReadyFuture(Result::noData);
    if (activation.beside == Beside::aRunningFetch) {
        setChanges({held});
        beside = m_coordinator->fetchRemoteChanges();
    } else if (activation.beside == Beside::aQueuedFetch) {
        m_server.setResponse("POST", Database + "/_find", held);
        opened = m_coordinator->fetchStepsForOpenedPuzzle(HashA);
    }
    if (activation.beside != Beside::nothing) {
        ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_server.heldCount() == 1; }));
    }
    if (activation.beside == Beside::aQueuedFetch)
        beside = m_coordinator->fetchRemoteChanges();

    QFuture<void> activated = m_coordinator->foregroundFetchIfDue();
    m_server.sendHeldBody(100000);
    awaitFetch(opened);
    EXPECT_EQ(awaitFetch(beside), Result::noData);
    awaitFetch(activated);
    const int besideFetches = activation.beside == Beside::nothing ? 0 : 1;
    EXPECT_EQ(changesRequests().size(), 1 + besideFetches + (activation.fetches ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Activation, ForegroundFetch,
    ::testing::Values(ActivationCase {"TwentyNineSecondsAfter", 29, ActivationCase::Beside::nothing, false},
        ActivationCase {"ThirtySecondsAfter", 30, ActivationCase::Beside::nothing, true},
        ActivationCase {"WhileAFetchRuns", 60, ActivationCase::Beside::aRunningFetch, false},
        ActivationCase {"WhileAFetchIsQueued", 60, ActivationCase::Beside::aQueuedFetch, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A Session record starts when its "timestamp" says; without one, or with one of another type, it starts when it is
// fetched. A page of nothing but sessions brings no new data.
struct SessionStartCase
{
    const char *name;
    const char *timestamp; ///< the member's JSON text; null: no member
    std::optional<double> startDate; ///< none: the moment of the fetch
};

class FetchedSessionStart : public FetchAnswers, public ::testing::WithParamInterface<SessionStartCase>
{
};

TEST_P(FetchedSessionStart, IsItsTimestampElseTheMomentOfTheFetch)
{
    const SessionStartCase &session = GetParam();
    addUploadedPuzzle(1);
    platform::Json document = platform::parseJson(Documents::session(u"s1"_s, numberedPuzzle(1).contentHash)).value_or(platform::Json::object());
    document.erase("timestamp");
    if (session.timestamp)
        document["timestamp"] = platform::parseJson(session.timestamp).value_or(platform::Json());
    setChanges({json(200, Documents::changes({platform::serializeJson(document)}, "1"))});
    const platform::Date fetchedAt = platform::Date::now();
    EXPECT_EQ(fetch(), Result::noData);
    const std::optional<SessionRecord> stored = db().getSession(u"s1"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->startDate, session.startDate ? platform::Date::fromSecondsSinceReferenceDate(*session.startDate) : fetchedAt);
}

INSTANTIATE_TEST_SUITE_P(Sessions, FetchedSessionStart,
    ::testing::Values(SessionStartCase {"WithATimestamp", "500", 500.0}, SessionStartCase {"WithoutATimestamp", nullptr, std::nullopt},
        SessionStartCase {"WithATimestampOfAnotherType", R"("yesterday")", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FetchAnswers, APuzzleOpenedDuringALongFetchIsTakenAtTheNextPageBoundary)
{
    m_server.setResponse("POST", Database + "/_find", json(200, R"({"docs":[]})"));
    ScriptedResponse firstPage = json(200, pageOfPuzzleA({0}, "2", 1));
    firstPage.holdBody = true;
    setChanges({firstPage, json(200, Documents::changes({}, "3"))});
    QFuture<Result> running = m_coordinator->fetchRemoteChanges();
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_server.heldCount() == 1; }));
    VTCloudCoordinator::puzzleDidOpen(HashB);
    m_server.sendHeldBody(1000000);
    EXPECT_EQ(awaitFetch(running), Result::newData);
    // Its own step fetch, queued behind the fetch, finds it taken.
    awaitFetch(m_coordinator->fetchStepsForOpenedPuzzle(HashC));
    VTCloudCoordinator::puzzleDidClose(HashB);
    const QList<QByteArray> finds = [&] {
        QList<QByteArray> bodies;
        for (const auto &request : m_server.requestsFor(Database + "/_find"))
            bodies.append(request.body);
        return bodies;
    }();
    ASSERT_EQ(finds.size(), 2);
    EXPECT_TRUE(finds[0].contains(HashB.toUtf8()));
    EXPECT_TRUE(finds[1].contains(HashC.toUtf8()));
}

TEST_F(FetchAnswers, TheStepFetchOfAnOpenedPuzzleWaitsWhileTheServerAsksToWait)
{
    m_server.setResponse("POST", Database + "/_find", json(200, R"({"docs":[]})"));
    m_coordinator->handleSyncError(cloudFailure(platform::CloudErrorCode::serviceUnavailable, 30));
    QFuture<void> opened = m_coordinator->fetchStepsForOpenedPuzzle(HashA);
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return opened.isFinished(); }, 300));
    m_clock->advance(29);
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return opened.isFinished(); }, 300));
    EXPECT_TRUE(m_server.requestsFor(Database + "/_find").isEmpty());
    m_clock->advance(2);
    awaitFetch(opened);
    EXPECT_EQ(m_server.requestsFor(Database + "/_find").size(), 1);
}

TEST_F(FetchAnswers, WithoutTheAccountNothingIsFetchedNorRetried)
{
    m_server.setResponse("GET", "/_session", json(401, R"({"error":"unauthorized","reason":"Name or password is incorrect."})"));
    EXPECT_EQ(fetch(), Result::failed);
    EXPECT_TRUE(changesRequests().isEmpty());
    EXPECT_FALSE(m_coordinator->scheduledRetryDate(VTCloudSyncCoordinator::RetryableWork::fetch));
}

using FetchServer = CouchServerTest<FetchLibraryTest>;

// What another computer uploaded, through the CouchDB-compatible test server: pages of 200, the puzzle's file, and
// the token the next fetch goes on from.
TEST_F(FetchServer, AnotherComputersPuzzleSessionAndStepsArriveInPages)
{
    QList<QByteArray> documents {Documents::puzzleWithFile(HashA), Documents::session(u"s1"_s, HashA)};
    for (int index = 0; index < 250; ++index)
        documents.append(Documents::step(u"s1"_s, QByteArray::number(index), HashA, 600 + index));
    upload(documents);

    EXPECT_EQ(fetch(), Result::newData);
    // The feed may name a document again in a later page (the test server does): it is filed once.
    const QStringList applied = recorder().appliedRecords();
    EXPECT_EQ(QSet<QString>(applied.begin(), applied.end()), QSet<QString> {HashA});
    EXPECT_TRUE(db().getPuzzle(HashA));
    EXPECT_EQ(activity().lastFetchReceivedPuzzleCount, 1);
    EXPECT_EQ(db().getSession(u"s1"_s)->puzzleContentHash, HashA);
    EXPECT_EQ(storedSteps(u"s1"_s).size(), 250);
    EXPECT_EQ(activity().lastFetchReceivedStepCount, 250);
    EXPECT_EQ(recorder().replays().size(), 2) << "one replay per page";
    const QString token = storedToken();
    EXPECT_FALSE(token.isEmpty());

    EXPECT_EQ(fetch(), Result::noData);
    EXPECT_EQ(storedToken(), token);
    upload({Documents::step(u"s1"_s, "250", HashA)});
    EXPECT_EQ(fetch(), Result::newData);
    EXPECT_EQ(storedSteps(u"s1"_s).size(), 251);
    EXPECT_EQ(recorder().appliedRecords(), applied) << "the next fetches go on from the token";
}

// The same server behind a loopback server that breaks the connection where a test says.
class FetchThroughBrokenWire : public CouchServerTest<FetchLibraryTest>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_wire.isListening());
        m_wire.forwardTo(s_server->url(QString()));
        CouchServerTest::SetUp();
    }
    QUrl serverAddress() const override { return m_wire.url(QString()); }

    vantrel::test::LoopbackHTTPServer m_wire;
};

// Each time nothing is half-applied, the token stays, the next fetch completes and nothing arrives twice.
TEST_F(FetchThroughBrokenWire, TheNetworkDropsMidFetch)
{
    using vantrel::test::WireFault;
    const QByteArray database = '/' + databaseName().toUtf8();
    const struct
    {
        const char *name;
        QByteArray method;
        QByteArray path;
        std::vector<WireFault> faults;
        bool puzzleMissingHere;
    } cases[] = {
        {"the change feed's answer cut", "GET", database + "/_changes", {WireFault::cutAnswerAfter(60)}, false},
        // A connection closed before any answer is tried again by the network layer itself: the answers are cut.
        {"the file's answer cut", "GET", database + '/' + PuzzleDatabaseTesting::hash('g').toUtf8() + "/puzzleData", {WireFault::cutAnswerAfter(3)}, false},
        {"the missing puzzle's answer cut", "POST", database + "/_all_docs", {WireFault::cutAnswerAfter(10)}, true},
    };
    int round = 0;
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const QString hash = PuzzleDatabaseTesting::hash(char('e' + ++round));
        const QString session = u"d"_s + QString::number(round);
        QList<QByteArray> documents {Documents::puzzleWithFile(hash), Documents::session(session, hash)};
        for (int index = 0; index < 3; ++index)
            documents.append(Documents::step(session, QByteArray::number(index), hash));
        if (entry.puzzleMissingHere) {
            // The puzzle came before the token, and is no longer in this library.
            upload({documents.takeFirst()});
            ASSERT_EQ(fetch(), Result::newData);
            PuzzleDatabaseTesting::RawConnection(databasePath()).exec(u"DELETE FROM Puzzle WHERE contentHash = '"_s + hash + u"'"_s);
        }
        upload(documents);
        const QString tokenBefore = storedToken();
        const qsizetype replayedBefore = recorder().replays().size();
        m_wire.addFaults(entry.method, entry.path, entry.faults);

        EXPECT_EQ(fetch(), Result::failed);
        EXPECT_EQ(storedToken(), tokenBefore);
        EXPECT_FALSE(db().getSession(session));
        EXPECT_EQ(recorder().replays().size(), replayedBefore);

        EXPECT_EQ(fetch(), Result::newData);
        EXPECT_TRUE(db().getPuzzle(hash));
        EXPECT_EQ(storedSteps(session), (QStringList {u"0"_s, u"1"_s, u"2"_s}));
        EXPECT_NE(storedToken(), tokenBefore);
        const QList<QStringList> replays = recorder().replays().mid(replayedBefore);
        EXPECT_EQ(replays, (QList<QStringList> {{session + u":0"_s, session + u":1"_s, session + u":2"_s}})) << "each step once";
    }
}

} // namespace
