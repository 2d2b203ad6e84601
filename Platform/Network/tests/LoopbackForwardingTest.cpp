// The forwarding mode of the loopback test server, which the sync tests put between the record store and the
// CouchDB test server to break the wire at chosen moments. The target here is a second, scripted loopback server.

#include <Platform/Network/URLError.h>
#include <Platform/Network/URLSession.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;
using vantrel::test::waitUntil;
using vantrel::test::WireFault;

namespace
{

struct Received
{
    std::optional<QByteArray> data;
    std::optional<HTTPURLResponse> response;
    std::optional<Error> error;
    bool done = false;

    int status() const { return response ? response->statusCode() : 0; }
    long errorCode() const { return error ? error->code() : 0; }
};

Received send(URLSession &session, const QUrl &url, const QString &method = u"GET"_s, std::optional<QByteArray> body = std::nullopt)
{
    URLRequest request(url);
    request.setHTTPMethod(method);
    request.setHTTPBody(std::move(body));
    request.setValueForHTTPHeaderField(u"application/json"_s, u"Accept"_s);
    auto received = std::make_shared<Received>();
    session
        .dataTask(request,
            [received](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response, std::optional<Error> error) {
                received->data = std::move(data);
                received->response = std::move(response);
                received->error = std::move(error);
                received->done = true;
            })
        ->resume();
    EXPECT_TRUE(waitUntil([&] { return received->done; }));
    return *received;
}

// A target answering POST /db/_bulk_docs with 201 and a JSON body, and the forwarder in front of it.
struct Wire
{
    LoopbackHTTPServer target;
    LoopbackHTTPServer forwarder;
    URLSession session;

    static inline const QByteArray Answer = R"([{"ok":true,"id":"a","rev":"1-x"}])";

    explicit Wire(const ScriptedResponse &answer = ScriptedResponse::text(201, Answer, "application/json"))
    {
        target.setResponse("POST", "/db/_bulk_docs", answer.withHeader("X-Server", "target"));
        target.setResponse("GET", "/db/doc", ScriptedResponse::text(200, "{}", "application/json"));
        forwarder.forwardTo(target.url());
    }

    Received post() { return send(session, forwarder.url(u"/db/_bulk_docs?w=1"_s), u"POST"_s, QByteArray(R"({"docs":[]})")); }
};

} // namespace

TEST(LoopbackForwarding, PassesTheRequestAsSentAndRelaysTheAnswer)
{
    Wire wire;
    const Received received = wire.post();

    ASSERT_FALSE(received.error) << received.error->localizedDescription().toStdString();
    EXPECT_EQ(received.status(), 201);
    EXPECT_EQ(received.data, Wire::Answer);
    EXPECT_EQ(received.response->valueForHTTPHeaderField(u"X-Server"_s), u"target"_s);

    ASSERT_EQ(wire.target.requests().size(), 1);
    const auto &arrived = wire.target.requests().first();
    EXPECT_EQ(arrived.method, "POST");
    EXPECT_EQ(arrived.target, "/db/_bulk_docs?w=1");
    EXPECT_EQ(arrived.body, R"({"docs":[]})");
    EXPECT_EQ(arrived.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(arrived.header("Host"), "127.0.0.1:" + QByteArray::number(wire.target.port()));

    ASSERT_EQ(wire.forwarder.forwardedRequests().size(), 1);
    EXPECT_EQ(wire.forwarder.forwardedRequests().first().forwardedStatus, 201);
}

TEST(LoopbackForwarding, RelaysEveryFramingOfTheTargetsAnswerWithItsLength)
{
    const QByteArray body = QByteArray(R"({"rows":[)") + QByteArray(3000, ' ') + "]}";
    struct Case
    {
        const char *name;
        ScriptedResponse answer;
    };
    ScriptedResponse chunked = ScriptedResponse::text(200, body, "application/json");
    chunked.chunked = true;
    ScriptedResponse byClosing = ScriptedResponse::text(200, body, "application/json");
    byClosing.endsByClosing = true;
    const Case cases[] = {
        {"with a length", ScriptedResponse::text(200, body, "application/json")},
        {"in chunks", chunked},
        {"ended by closing", byClosing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Wire wire(c.answer);
        // Two requests on the client's kept-alive connection: the second waits for the first's relayed answer.
        const Received first = wire.post();
        const Received second = wire.post();
        for (const Received &received : {first, second}) {
            ASSERT_FALSE(received.error);
            EXPECT_EQ(received.status(), 200);
            EXPECT_EQ(received.data, body);
        }
        EXPECT_EQ(wire.target.requests().size(), 2);
    }
}

TEST(LoopbackForwarding, BreaksTheWireWhereTheFaultSays)
{
    struct Case
    {
        const char *name;
        WireFault fault;
        // Expected: how many times the request reached the forwarder and the target, and what the client got.
        int arrivals;
        int targetRequests;
        int status;
        long errorCode;
    };
    const long lost = long(URLErrorCode::NetworkConnectionLost);
    // A request whose connection closes before any answer is sent once more by the client on a new connection; the
    // fault list repeats, so the second send meets the same fault.
    const Case cases[] = {
        {"pass", WireFault::pass(), 1, 1, 201, 0},
        {"dropped before forwarding", WireFault::dropBeforeForwarding(), 2, 0, 0, lost},
        {"dropped after the target answered", WireFault::dropAfterForwarding(), 2, 2, 0, lost},
        {"answer cut after 5 bytes", WireFault::cutAnswerAfter(5), 1, 1, 0, lost},
        {"answered by the forwarder", WireFault::answer(ScriptedResponse::text(503, "busy").withHeader("Retry-After", "7")), 1, 0, 503, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Wire wire;
        wire.forwarder.addFaults("POST", "/db/_bulk", {c.fault}, LoopbackHTTPServer::AfterFaults::RepeatLast);
        const Received received = wire.post();

        EXPECT_EQ(received.errorCode(), c.errorCode);
        EXPECT_EQ(received.status(), c.status);
        EXPECT_EQ(wire.forwarder.requests().size(), c.arrivals);
        EXPECT_EQ(wire.target.requests().size(), c.targetRequests);
        EXPECT_EQ(wire.forwarder.forwardedRequests().size(), c.targetRequests);
        for (const auto &request : wire.forwarder.forwardedRequests())
            EXPECT_EQ(request.forwardedStatus, 201);
        if (c.fault.kind == WireFault::Kind::Answer) {
            EXPECT_EQ(received.response->valueForHTTPHeaderField(u"Retry-After"_s), u"7"_s);
        }
    }
}

TEST(LoopbackForwarding, FaultsMeetMatchingRequestsInTurnThenTheyPass)
{
    Wire wire;
    wire.forwarder.addFaults("POST", "/db/_bulk_docs", {WireFault::pass(), WireFault::answer(ScriptedResponse::text(500, "first"))});
    wire.forwarder.addFaults("*", "/db/", {WireFault::answer(ScriptedResponse::text(502, "second"))});

    // Another method's request under the first list's prefix meets only the second list.
    EXPECT_EQ(send(wire.session, wire.forwarder.url(u"/db/doc"_s)).status(), 502);
    EXPECT_EQ(wire.post().status(), 201);
    EXPECT_EQ(wire.post().status(), 500);
    // Both lists are used up: everything passes.
    EXPECT_EQ(wire.post().status(), 201);
    EXPECT_EQ(send(wire.session, wire.forwarder.url(u"/db/doc"_s)).status(), 200);

    EXPECT_EQ(wire.forwarder.requests().size(), 5);
    EXPECT_EQ(wire.forwarder.forwardedRequests().size(), 3);
    EXPECT_EQ(wire.target.requests().size(), 3);
}

TEST(LoopbackForwarding, PutsTheTargetsPathInFrontAndAnswersWhenTheTargetIsGone)
{
    LoopbackHTTPServer target;
    target.setResponse("GET", "/couch/db", ScriptedResponse::text(200, "{}", "application/json"));
    LoopbackHTTPServer forwarder;
    forwarder.forwardTo(target.url(u"/couch/"_s));
    URLSession session;
    EXPECT_EQ(send(session, forwarder.url(u"/db"_s)).status(), 200);
    ASSERT_EQ(target.requests().size(), 1);
    EXPECT_EQ(target.requests().first().target, "/couch/db");

    // A target that is not listening: the client learns of a broken connection, not of an answer.
    const QUrl gone = [] {
        LoopbackHTTPServer closed;
        return closed.url();
    }();
    forwarder.forwardTo(gone);
    const Received received = send(session, forwarder.url(u"/db"_s));
    EXPECT_NE(received.errorCode(), 0);
    EXPECT_FALSE(forwarder.requests().last().forwarded);
}
