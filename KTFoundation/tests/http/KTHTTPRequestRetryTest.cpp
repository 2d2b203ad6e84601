#include "HTTPTestSupport.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/Core/Dates/TimeZone.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace httptest;
using namespace Qt::StringLiterals;

namespace
{

// Lets the event loop deliver what is due without moving the clock.
void settle()
{
    waitUntil([] { return false; }, 30);
}

QByteArray httpDate(platform::Date date)
{
    platform::DateFormatter formatter;
    formatter.setLocale(u"en_US_POSIX"_s);
    formatter.setTimeZone(platform::TimeZone::gmt());
    formatter.setDateFormat(u"EEE, dd MMM yyyy HH:mm:ss zzz"_s);
    return formatter.stringFromDate(date).toLatin1();
}

class RetryTest : public ::testing::Test
{
protected:
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSince1970(1.7e9));
    platform::ScopedClock scopedClock {clock};
};

} // namespace

TEST_F(RetryTest, RetryAfterDecidesTheDelay)
{
    struct Case
    {
        const char *name;
        std::optional<QByteArray> retryAfter; // "date+N": an HTTP date N seconds from the moment the case runs
        std::optional<double> delay; // nothing: completes with 429 without a retry
    };
    const Case cases[] = {
        {"five seconds", "5", 5.0},
        {"two minutes is too long", "120", std::nullopt},
        {"a date half a minute ahead", "date+30", 30.0},
        {"a past date", "date+-30", 0.0},
        {"empty", "", 0.0},
        {"unreadable", "soon", 0.0},
        {"infinity", "inf", 0.0},
        {"absent", std::nullopt, 0.0},
    };
    for (const Case &c : cases) {
        LoopbackHTTPServer server;
        ScriptedResponse limited = ScriptedResponse::text(429, "slow down");
        if (c.retryAfter) {
            const QByteArray value = c.retryAfter->startsWith("date+") ? httpDate(clock->now().addingSeconds(c.retryAfter->mid(5).toDouble())) : *c.retryAfter;
            limited = limited.withHeader("Retry-After", value);
        }
        server.setResponses("GET", "/", {limited, ScriptedResponse::text(200, "fine")});
        const auto request = KTHTTPRequest::requestWithURL(server.url());
        Completions completions;
        request->send(completions.handler());
        ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1 && (request->sessionDataTask() == nullptr); })) << c.name;
        settle();
        if (!c.delay) {
            ASSERT_TRUE(waitUntil([&] { return *completions == 1; })) << c.name;
            EXPECT_EQ(request->responseStatusCode(), 429) << c.name;
            EXPECT_EQ(server.requests().size(), 1) << c.name;
            continue;
        }
        if (*c.delay > 0.5) {
            clock->advance(*c.delay - 0.5);
            settle();
            EXPECT_EQ(server.requests().size(), 1) << c.name << ": sent again too early";
        }
        clock->advance(0.6);
        ASSERT_TRUE(waitUntil([&] { return *completions == 1; })) << c.name;
        EXPECT_EQ(server.requests().size(), 2) << c.name;
        EXPECT_EQ(request->responseStatusCode(), 200) << c.name;
        EXPECT_FALSE(request->networkingError()) << c.name;
    }
}

TEST_F(RetryTest, RequestTimeoutIsSentTwentyOneTimesWithGrowingDelays)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/", ScriptedResponse::text(408, "again"));
    const auto request = KTHTTPRequest::requestWithURL(server.url());
    NotificationCounter notifications(request.get());
    Completions completions;
    QList<double> sendTimes;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(KTNetworkRequestSentNotification, request.get(),
        [&](const platform::Notification &) { sendTimes.append(clock->now().secondsSince(platform::Date::fromSecondsSince1970(1.7e9))); });
    request->send(completions.handler());
    for (int attempt = 0; attempt < 21; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return notifications.received == attempt + 1; })) << attempt;
        if (attempt == 20)
            break;
        settle();
        if (attempt > 0) {
            EXPECT_EQ(notifications.sent, attempt + 1) << "restarted before its delay, attempt " << attempt;
            clock->advance(attempt * 0.2);
        }
        ASSERT_TRUE(waitUntil([&] { return notifications.sent == attempt + 2; })) << attempt;
    }
    ASSERT_TRUE(waitUntil([&] { return *completions == 1; }));
    settle();
    EXPECT_EQ(*completions, 1);
    EXPECT_EQ(server.requests().size(), 21);
    EXPECT_EQ(notifications.sent, 21);
    EXPECT_EQ(notifications.received, 21);
    ASSERT_EQ(sendTimes.size(), 21);
    double expected = 0;
    for (int i = 1; i < 21; ++i) {
        expected += (i - 1) * 0.2;
        EXPECT_NEAR(sendTimes.at(i), expected, 1e-6) << i;
    }
    EXPECT_EQ(request->networkingError()->code(), KTNetworkingErrorCodeHTTPStatus);
    EXPECT_EQ(request->networkingError()->userInfo().value(KTNetworkingErrorUserInfoStatusCodeKey).toInt(), 408);
    EXPECT_EQ(request->retryCount(), 20);
}

TEST_F(RetryTest, WhatIsNeverRetried)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/busy", ScriptedResponse::text(503, "busy"));
    server.setResponse("GET", "/again", ScriptedResponse::text(408, "again"));
    ScriptedResponse slow = ScriptedResponse::text(200, "late");
    slow.holdBody = true;
    server.setResponse("GET", "/slow", slow);

    const auto busy = KTHTTPRequest::requestWithURL(server.url(u"/busy"_s));
    EXPECT_EQ(sendAndWait(busy), 1);
    EXPECT_EQ(server.requestsFor("/busy").size(), 1);
    EXPECT_EQ(busy->networkingError()->userInfo().value(KTNetworkingErrorUserInfoStatusCodeKey).toInt(), 503);

    {
        ScopedDefault noRetries(u"KTNetworkingMaximumRequestRetryCount"_s, 0);
        EXPECT_EQ(sendAndWait(KTHTTPRequest::requestWithURL(server.url(u"/again"_s))), 1);
        EXPECT_EQ(server.requestsFor("/again").size(), 1);
    }

    // A time-out ends the exchange at once.
    const auto timed = KTHTTPRequest::make<KTHTTPRequest>(server.url(u"/slow"_s), 10.0);
    Completions completions;
    timed->send(completions.handler());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    settle();
    clock->advance(11);
    ASSERT_TRUE(waitUntil([&] { return *completions == 1; }));
    EXPECT_EQ(timed->status(), KTHTTPRequestStatus::timedOut);
    EXPECT_TRUE(timed->timedOut());
    EXPECT_EQ(timed->errorString(), u"timed out after 10 seconds"_s);
    EXPECT_EQ(server.requestsFor("/slow").size(), 1);

    // A cancelled task is never sent again.
    const auto cancelled = KTHTTPRequest::requestWithURL(server.url(u"/slow"_s));
    Completions cancelledCompletions;
    cancelled->send(cancelledCompletions.handler());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    cancelled->sessionDataTask()->cancel();
    ASSERT_TRUE(waitUntil([&] { return *cancelledCompletions == 1; }));
    settle();
    EXPECT_EQ(cancelled->status(), KTHTTPRequestStatus::canceled);
    EXPECT_TRUE(cancelled->networkingError()->code() == 3072);
    EXPECT_EQ(server.requestsFor("/slow").size(), 2);
    EXPECT_EQ(*cancelledCompletions, 1);
}

TEST_F(RetryTest, LostConnectionsAreRetriedOnlyForIdempotentMethods)
{
    struct Case
    {
        const char *method;
        const char *cause;
        bool retried;
    };
    const Case cases[] = {
        {"GET", "lost", true},
        {"HEAD", "408", true},
        {"PUT", "lost", true},
        {"DELETE", "lost", true},
        {"POST", "lost", false},
        {"PATCH", "lost", false},
        {"POST", "429", true},
        {"POST", "408", true},
        {"GET", "429", true},
    };
    for (const Case &c : cases) {
        LoopbackHTTPServer server;
        // The connection drops inside the answer's body. (A connection that drops before any byte of the answer
        // is sent again by Qt's connection code itself.)
        ScriptedResponse first = ScriptedResponse::text(200, "cut");
        if (QByteArray(c.cause) == "lost")
            first.declaredLength = 100;
        else
            first = ScriptedResponse::text(QByteArray(c.cause).toInt(), "no");
        server.setResponses("*", "/", {first, ScriptedResponse::text(200, "ok")});
        const auto request = KTHTTPRequest::requestWithURL(server.url());
        request->setHTTPMethod(QString::fromLatin1(c.method));
        if (QByteArray(c.method) != "GET" && QByteArray(c.method) != "HEAD")
            request->setPostData(QByteArray("body"));
        const std::string name = std::string(c.method) + " " + c.cause;
        EXPECT_EQ(sendAndWait(request), 1) << name;
        EXPECT_EQ(server.requests().size(), c.retried ? 2 : 1) << name;
        EXPECT_EQ(request->status(), c.retried ? KTHTTPRequestStatus::finished : KTHTTPRequestStatus::failed) << name;
        if (!c.retried) {
            EXPECT_EQ(request->networkingError()->code(), -1005) << name;
        }
    }
}

TEST_F(RetryTest, ARequestHeldOnlyInsideItsOwnHandlerCompletesOnceAfterItsRetries)
{
    struct Case
    {
        const char *name;
        ScriptedResponse first;
    };
    ScriptedResponse cut = ScriptedResponse::text(200, "cut");
    cut.declaredLength = 100;
    const Case cases[] = {
        {"request timeout", ScriptedResponse::text(408, "again")},
        {"too many requests", ScriptedResponse::text(429, "slow down").withHeader("Retry-After", "1")},
        {"lost connection", cut},
    };
    for (const Case &c : cases) {
        LoopbackHTTPServer server;
        server.setResponses("GET", "/", {c.first, ScriptedResponse::text(200, "fine")});
        struct Seen
        {
            int completions = 0;
            qint64 status = 0;
            std::optional<QByteArray> body;
        };
        const auto seen = std::make_shared<Seen>();
        std::weak_ptr<KTHTTPRequest> weak;
        {
            // The caller keeps nothing but what its handler holds: the request itself, weakly.
            const auto request = KTHTTPRequest::requestWithURL(server.url());
            weak = request;
            request->send([weak, seen] {
                ++seen->completions;
                if (const auto finished = weak.lock()) {
                    seen->status = finished->responseStatusCode();
                    seen->body = finished->responseData();
                }
            });
        }
        ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; })) << c.name;
        settle();
        clock->advance(1.1);
        ASSERT_TRUE(waitUntil([&] { return seen->completions > 0; })) << c.name << ": the completion never came";
        settle();
        EXPECT_EQ(seen->completions, 1) << c.name;
        EXPECT_EQ(seen->status, 200) << c.name;
        EXPECT_EQ(seen->body, QByteArray("fine")) << c.name;
        EXPECT_EQ(server.requests().size(), 2) << c.name;
        EXPECT_TRUE(waitUntil([&] { return weak.expired(); })) << c.name << ": the request outlived its completion";
    }
}

TEST_F(RetryTest, RestartClearsTheBodyAndKeepsTheLastStatus)
{
    LoopbackHTTPServer server;
    ScriptedResponse slow = ScriptedResponse::text(200, "second");
    slow.holdBody = true;
    server.setResponses("GET", "/", {ScriptedResponse::text(429, "first").withHeader("Retry-After", "1"), slow});
    const auto request = KTHTTPRequest::requestWithURL(server.url());
    Completions completions;
    request->send(completions.handler());
    ASSERT_TRUE(waitUntil([&] { return request->responseData() == QByteArray("first"); }));
    settle();
    clock->advance(1.1);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(request->responseData(), QByteArray()) << "an empty body, not none, while the next attempt runs";
    EXPECT_TRUE(request->responseData().has_value());
    EXPECT_EQ(request->responseStatusCode(), 429);
    EXPECT_EQ(request->stringForResponseHeaderNamed(u"Retry-After"_s), u"1"_s);
    server.sendHeldBody(100);
    ASSERT_TRUE(waitUntil([&] { return *completions == 1; }));
    EXPECT_EQ(request->responseData(), QByteArray("second"));
}

TEST_F(RetryTest, RestartStormWhileTheMainThreadReads)
{
    // Under ThreadSanitizer: requests sent from worker threads restart on one 429 after another while the main
    // thread keeps reading their fields; once a request completed, a worker reads its outcome. Every write of a
    // request's state happens on the main thread, so none of this is a race.
    constexpr int Requests = 8;
    constexpr int Restarts = 5;
    LoopbackHTTPServer server;
    std::vector<std::shared_ptr<KTHTTPRequest>> requests;
    for (int i = 0; i < Requests; ++i) {
        const QByteArray path = "/storm/" + QByteArray::number(i);
        std::vector<ScriptedResponse> answers(Restarts, ScriptedResponse::text(429, "slow down").withHeader("Retry-After", "0"));
        answers.push_back(ScriptedResponse::text(200, "done"));
        server.setResponses("GET", path, std::move(answers));
        requests.push_back(KTHTTPRequest::requestWithURL(server.url(QString::fromLatin1(path))));
    }
    struct Outcomes
    {
        std::atomic<int> read {0};
        std::atomic<int> asExpected {0};
    };
    const auto outcomes = std::make_shared<Outcomes>();
    for (const auto &request : requests) {
        // The platform's pool marks its hand-over, which the sanitizer cannot see inside Qt's own pool.
        platform::WorkerPool::shared().run([request, outcomes](std::stop_token) {
            const std::weak_ptr<KTHTTPRequest> weak = request;
            request->send([weak, outcomes] {
                platform::WorkerPool::shared().run([request = weak.lock(), outcomes](std::stop_token) {
                    if (request && request->status() == KTHTTPRequestStatus::finished && request->responseStatusCode() == 200
                        && request->retryCount() == Restarts && request->responseData() == QByteArray("done") && !request->networkingError())
                        ++outcomes->asExpected;
                    ++outcomes->read;
                });
            });
        });
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto &request : requests) {
                (void)request->status();
                (void)request->retryCount();
                (void)request->responseStatusCode();
                (void)request->responseData();
                (void)request->responseHeaders();
                (void)request->networkingError();
                (void)request->finishedReading();
            }
            return outcomes->read == Requests;
        },
        30000));
    platform::WorkerPool::shared().waitForAll();
    EXPECT_EQ(outcomes->asExpected, Requests);
    for (int i = 0; i < Requests; ++i)
        EXPECT_EQ(server.requestsFor("/storm/" + QByteArray::number(i)).size(), Restarts + 1) << i;
}

TEST(KTHTTPRequestRetryAfter, Readings)
{
    platform::ScopedClock scoped(std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSince1970(1.7e9)));
    EXPECT_EQ(KTHTTPRequest::timeIntervalFromRetryAfterHeader(u"5"_s), 5.0);
    EXPECT_EQ(KTHTTPRequest::timeIntervalFromRetryAfterHeader(u"2.5"_s), 2.5);
    const QByteArray ahead = httpDate(platform::Clock::current()->now().addingSeconds(30));
    EXPECT_EQ(KTHTTPRequest::timeIntervalFromRetryAfterHeader(QString::fromLatin1(ahead)), 30.0) << ahead.constData();
    for (const QString &unread : {u" 5"_s, u"inf"_s, u"nan"_s, u""_s, u"5s"_s})
        EXPECT_FALSE(KTHTTPRequest::timeIntervalFromRetryAfterHeader(unread)) << unread.toStdString();
}
