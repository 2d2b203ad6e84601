// The record store's change listener on a scripted server in virtual time: its long poll from now on, continued from
// each answer's last sequence; heartbeats keeping it open past 90 s without a change, silence failing it; the waits
// its owner asks for after a failure and before each request; its end.

#include "CloudStoreTestSupport.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>

using namespace platform;
using namespace Qt::StringLiterals;
using namespace vantrel::test;

namespace
{

const QByteArray Changes = "/userdb-626f62/_changes";
/** An answer whose body the server holds back: the poll stays open. */
const QByteArray Silent = R"({"results":[],"last_seq":1})";

ScriptedResponse changesAnswer(QByteArray body, bool held = false)
{
    ScriptedResponse response = ScriptedResponse::text(200, std::move(body), "application/json");
    response.holdBody = held;
    return response;
}

class CouchChangeListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isListening());
        m_server.setResponse("GET", "/_session", ScriptedResponse::text(200, R"({"ok":true,"userCtx":{"name":"bob","roles":[]}})", "application/json"));
        m_store = makeStore(m_server.url(u""_s), u"bob"_s, u"pw"_s);
        ASSERT_EQ(awaitValue(m_store->accountStatus()), CloudAccountStatus::available);
    }
    void TearDown() override
    {
        m_listener.reset();
        MainQueue::drain();
    }

    /** Starts listening; failures answer `retryIn` (nothing ends the listener), requests wait `m_deferral`. */
    void listen(std::optional<double> retryIn = 15.0)
    {
        CloudChangeListenerHandlers handlers;
        handlers.answered = [this](bool changed) { m_answers.append(changed); };
        handlers.failed = [this, retryIn](const Error &error) {
            m_failures.append(error.code());
            return retryIn;
        };
        handlers.deferral = [this] { return m_deferral; };
        m_listener = m_store->listenForChanges(Zone, handlers);
        ASSERT_TRUE(m_listener);
    }
    int polls() const { return static_cast<int>(m_server.requestsFor(Changes).size()); }
    /** Runs the event loop until the server has had `count` polls. */
    bool pollsReach(int count)
    {
        return waitUntil([&] { return polls() >= count; }, 5000);
    }
    /** Runs the event loop a little, for things that must not happen. */
    static void settle()
    {
        waitUntil([] { return false; }, 100);
    }

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>(Date::fromSecondsSinceReferenceDate(1000));
    ScopedClock m_scopedClock {m_clock};
    LoopbackHTTPServer m_server;
    std::shared_ptr<CouchCloudDatabase> m_store;
    std::unique_ptr<CloudChangeListener> m_listener;
    QList<bool> m_answers;
    QList<long> m_failures;
    double m_deferral = 0;
};

TEST_F(CouchChangeListenerTest, PollsFromNowAndContinuesFromEachAnswersLastSequence)
{
    m_server.setResponses("GET", Changes,
        {changesAnswer(R"({"results":[{"seq":"7-g1A","id":"s1_0","changes":[{"rev":"1-a"}]}],"last_seq":"7-g1A"})"),
            changesAnswer(R"({"results":[],"last_seq":8})"), changesAnswer(Silent, true)});
    listen();
    ASSERT_TRUE(pollsReach(3));
    const QList<RecordedRequest> requests = m_server.requestsFor(Changes);
    EXPECT_EQ(requests[0].target, Changes + "?feed=longpoll&since=now&heartbeat=30000");
    EXPECT_EQ(requests[1].target, Changes + "?feed=longpoll&since=7-g1A&heartbeat=30000");
    EXPECT_EQ(requests[2].target, Changes + "?feed=longpoll&since=8&heartbeat=30000");
    EXPECT_EQ(requests[0].header("Authorization"), "Basic " + QByteArray("bob:pw").toBase64());
    EXPECT_EQ(m_answers, (QList<bool> {true, false}));
    EXPECT_TRUE(m_failures.isEmpty());
}

TEST_F(CouchChangeListenerTest, HeartbeatsKeepThePollOpenPastNinetySecondsWithoutAChange)
{
    m_server.setResponses("GET", Changes,
        {changesAnswer("\n\n\n\n\n"
                       R"({"results":[{"seq":3,"id":"a","changes":[]}],"last_seq":3})",
             true),
            changesAnswer(Silent, true)});
    listen();
    ASSERT_TRUE(pollsReach(1));
    ASSERT_TRUE(waitUntil([&] { return m_server.heldCount() == 1; }));
    for (int beat = 0; beat < 5; ++beat) {
        m_clock->advance(30);
        m_server.sendHeldBody(1);
        settle();
    }
    // 150 s open, with a heartbeat every 30 s: nothing failed and nothing was asked again.
    EXPECT_TRUE(m_failures.isEmpty());
    EXPECT_EQ(polls(), 1);
    m_server.sendHeldBody(1000);
    ASSERT_TRUE(pollsReach(2));
    EXPECT_EQ(m_answers, QList<bool> {true});
}

TEST_F(CouchChangeListenerTest, NinetySecondsOfSilenceFailThePollWhichGoesAgainWhenItsOwnerSays)
{
    m_server.setResponse("GET", Changes, changesAnswer(Silent, true));
    listen(15.0);
    ASSERT_TRUE(pollsReach(1));
    ASSERT_TRUE(waitUntil([&] { return m_server.heldCount() == 1; }));
    // The answer's head reaches the poll before the clock moves: it counts as a sign of life.
    settle();
    m_clock->advance(89);
    settle();
    EXPECT_TRUE(m_failures.isEmpty());
    m_clock->advance(1.5);
    ASSERT_TRUE(waitUntil([&] { return !m_failures.isEmpty(); }));
    EXPECT_EQ(m_failures, QList<long> {long(CloudErrorCode::networkFailure)});
    m_clock->advance(14.5);
    settle();
    EXPECT_EQ(polls(), 1) << "asked again before its owner's 15 s";
    m_clock->advance(1);
    EXPECT_TRUE(pollsReach(2));
}

TEST_F(CouchChangeListenerTest, ServerFailuresAndGarbageGoToTheOwnerAndNothingEndsTheListener)
{
    m_server.setResponses("GET", Changes,
        {ScriptedResponse::text(503, R"({"error":"unavailable"})", "application/json").withHeader("Retry-After", "120"),
            changesAnswer(R"({"results":{},"last_seq":1})"), ScriptedResponse::text(401, R"({"error":"unauthorized"})", "application/json")});
    listen(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !m_failures.isEmpty(); }));
    EXPECT_EQ(m_failures, QList<long> {long(CloudErrorCode::serviceUnavailable)});
    m_clock->advance(10000);
    settle();
    EXPECT_EQ(polls(), 1);

    // A new listener whose owner retries at once: garbage, then a refusal.
    m_failures.clear();
    listen(0.0);
    ASSERT_TRUE(waitUntil([&] { return m_failures.size() >= 2; }));
    EXPECT_EQ(m_failures.mid(0, 2), (QList<long> {long(CloudErrorCode::internalError), long(CloudErrorCode::notAuthenticated)}));
}

TEST_F(CouchChangeListenerTest, EveryPollWaitsOutTheDeferralItsOwnerReports)
{
    m_deferral = 30;
    m_server.setResponse("GET", Changes, changesAnswer(Silent, true));
    listen();
    settle();
    EXPECT_EQ(polls(), 0);
    m_deferral = 0;
    m_clock->advance(30);
    EXPECT_TRUE(pollsReach(1));
}

TEST_F(CouchChangeListenerTest, EndingTheListenerCancelsItsPollAndTellsNothing)
{
    m_server.setResponse("GET", Changes, changesAnswer(R"({"results":[{"seq":1,"id":"a","changes":[]}],"last_seq":1})", true));
    listen();
    ASSERT_TRUE(waitUntil([&] { return m_server.heldCount() == 1; }));
    m_listener.reset();
    m_server.sendHeldBody(1000);
    m_clock->advance(1000);
    settle();
    EXPECT_TRUE(m_answers.isEmpty());
    EXPECT_TRUE(m_failures.isEmpty());
    EXPECT_EQ(polls(), 1);
}

} // namespace
