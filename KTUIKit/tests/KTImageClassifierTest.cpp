// The image classifier of clue text: which URLs are candidates, one fetch per URL for concurrent askers, failures
// asked again, oversized images never analysed; and the network fetcher's byte limit, statuses, redirects, schemes,
// certificates and time-out, against the loopback server.

#include <KTUIKit/Images/KTImage.h>
#include <KTUIKit/Images/KTNetworkImageFetcher.h>
#include <KTUIKit/Images/KTWebContentLabelImageClassifier.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Network/URLSessionConfiguration.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>

using namespace Qt::StringLiterals;
using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;
using vantrel::test::waitUntil;

namespace
{

// One path filled with black, which the real analysis answers with true. The network tests use the
// same bytes as a response body and compare them exactly, so a change here affects both kinds of
// test.
const QByteArray darkSVG = "<svg xmlns='http://www.w3.org/2000/svg'><path fill='#000'/></svg>";

/** Answers fetches by hand: the test decides when and with what. */
class FakeFetcher : public KTImageFetcher
{
public:
    // One recorded call. Keeping the completion lets a test leave a fetch pending for as long as
    // it likes and then end it with a result of its choice.
    struct Request
    {
        QUrl url;
        qint64 limit;
        Completion completion;
    };
    // In order of arrival and never emptied, so size() counts the fetches started so far and
    // last() is the newest one.
    QList<Request> requests;

    // Records the call and returns without answering. The classifier is therefore left with a
    // fetch in flight, which is what the test of concurrent askers needs.
    void fetch(const QUrl &url, qint64 byteLimit, Completion completion) override { requests.append({url, byteLimit, std::move(completion)}); }
};

// Collects a classifier's answers in order, so that a test can check how many came as well as what
// they were.
struct Answers
{
    QList<bool> values;
    // The returned callback holds a pointer to this object, so the object has to stay where it is
    // until the last answer has arrived. One object may hand out several collectors; their answers
    // go into the same list.
    std::function<void(bool)> collector()
    {
        return [this](bool value) { values.append(value); };
    }
};

// Runs the Qt event loop until the condition holds, so answers delivered through that loop can
// arrive meanwhile. Gives false after ten seconds, which is why callers wrap it in an assertion.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10'000);
}

struct CandidateCase
{
    const char *name;
    QString url;
    bool candidate;
};

class ClassifierCandidates : public ::testing::TestWithParam<CandidateCase>
{
};

TEST_P(ClassifierCandidates, OnlySVGOverTheWebOrInlineIsFetched)
{
    // The static check and the classifier's behaviour are tested against the same expectation: a
    // URL that is refused here must also start no fetch below.
    EXPECT_EQ(KTWebContentLabelImageClassifier::isCandidate(QUrl(GetParam().url)), GetParam().candidate);
    auto fetcher = std::make_shared<FakeFetcher>();
    KTWebContentLabelImageClassifier classifier(fetcher);
    Answers answers;
    classifier.isDarkLineArt(QUrl(GetParam().url), answers.collector());
    EXPECT_EQ(fetcher->requests.size(), GetParam().candidate ? 1 : 0);
    // A refused URL is answered with false inside the call itself, so there is no wait before this
    // check. For a candidate the fake fetcher has not answered yet, and no answer is expected
    // here.
    if (!GetParam().candidate) {
        EXPECT_EQ(answers.values, QList<bool> {false});
    }
}

// The extension and the data URL's type match in either case, and a query after the path does not
// hide the extension: "a.svg?x=1" is a candidate. An .svg extension alone is not enough, since the
// file URL and the one without a scheme are both refused.
INSTANTIATE_TEST_SUITE_P(URLs, ClassifierCandidates,
    ::testing::Values(CandidateCase {"HttpsUpperCaseExtension", u"https://example.org/clues/star.SVG"_s, true},
        CandidateCase {"Http", u"http://example.org/a.svg?x=1"_s, true}, CandidateCase {"Png", u"https://example.org/a.png"_s, false},
        CandidateCase {"DataUpperCase", u"DATA:IMAGE/SVG+XML;base64,PHN2Zy8+"_s, true}, CandidateCase {"DataPng", u"data:image/png;base64,AAAA"_s, false},
        CandidateCase {"File", u"file:///tmp/a.svg"_s, false}, CandidateCase {"NoScheme", u"a.svg"_s, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Joins the classifier to the fake fetcher and to the real analysis, with a counter around it.
// Members are initialised in the order they are declared, so the fetcher and the counter have to
// stand before the classifier that uses them.
class ImageClassifier : public ::testing::Test
{
protected:
    std::shared_ptr<FakeFetcher> m_fetcher = std::make_shared<FakeFetcher>();
    // Atomic, so that the count stays right even if an analysis runs on another thread.
    std::atomic<int> m_analyses {0};
    // Calls the real analysis after counting, so the answers are genuine and a test can also prove
    // that the analysis ran once or not at all.
    KTWebContentLabelImageClassifier m_classifier {m_fetcher, [this](const QByteArray &data) {
                                                       ++m_analyses;
                                                       return KTImage::svgDataIsDarkLineArt(data);
                                                   }};
    const QUrl m_url {u"https://example.org/star.svg"_s};
};

TEST_F(ImageClassifier, ConcurrentAskersShareOneFetchAndLaterOnesAreAnsweredFromTheStore)
{
    Answers first, second, later;
    m_classifier.isDarkLineArt(m_url, first.collector());
    m_classifier.isDarkLineArt(m_url, second.collector());
    // Has to be an assertion that stops the test, because the next lines take the first request of
    // the list.
    ASSERT_EQ(m_fetcher->requests.size(), 1);
    // The classifier passes its own maximum to the fetcher, so that an oversized image can be
    // refused while it is still being read.
    EXPECT_EQ(m_fetcher->requests.first().limit, KTWebContentLabelImageClassifier::maximumImageBytes);
    // This single completion has to answer both askers. Their answers depend on the analysis and
    // may come only after the event loop has run, hence the wait.
    m_fetcher->requests.first().completion(KTImageFetchResult::ok(darkSVG));
    ASSERT_TRUE(waitFor([&] { return first.values.size() == 1 && second.values.size() == 1; }));
    EXPECT_EQ(first.values, QList<bool> {true});
    EXPECT_EQ(second.values, QList<bool> {true});

    // The answer is now stored, so it comes inside the call and is checked without waiting. The
    // counts below stay at one fetch and one analysis for three askers.
    m_classifier.isDarkLineArt(m_url, later.collector());
    EXPECT_EQ(later.values, QList<bool> {true});
    EXPECT_EQ(m_fetcher->requests.size(), 1);
    EXPECT_EQ(m_analyses, 1);
}

TEST_F(ImageClassifier, AFailedFetchAnswersFalseAndIsAskedAgain)
{
    Answers answers;
    m_classifier.isDarkLineArt(m_url, answers.collector());
    // A failure needs no analysis, so the answer is there as soon as the completion returns.
    m_fetcher->requests.first().completion(KTImageFetchResult::failed());
    EXPECT_EQ(answers.values, QList<bool> {false});
    // The same URL leads to a second request, which shows that the false given for a failed fetch
    // was not stored. Otherwise one network error would settle the image's answer for good.
    m_classifier.isDarkLineArt(m_url, answers.collector());
    ASSERT_EQ(m_fetcher->requests.size(), 2);
    m_fetcher->requests.last().completion(KTImageFetchResult::ok(darkSVG));
    ASSERT_TRUE(waitFor([&] { return answers.values.size() == 2; }));
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
    // inside the braces.
    EXPECT_EQ(answers.values, (QList<bool> {false, true}));
}

TEST_F(ImageClassifier, AnOversizedImageIsAnsweredFalseRememberedAndNeverAnalysed)
{
    // Two ways of being oversized: the fetcher reports it, or the fetcher reports success with
    // 3,000,000 bytes and the classifier itself has to turn them away.
    for (const auto &result : {KTImageFetchResult::tooLarge(), KTImageFetchResult::ok(QByteArray(3'000'000, ' '))}) {
        Answers answers;
        // The status number gives each round a URL of its own. With a shared URL the second round
        // would be answered from what the first one stored, without a fetch.
        const QUrl url(u"https://example.org/%1.svg"_s.arg(int(result.status)));
        m_classifier.isDarkLineArt(url, answers.collector());
        m_fetcher->requests.last().completion(result);
        EXPECT_EQ(answers.values, QList<bool> {false});
        // Unlike a failure, this false is remembered: asking again must leave the number of
        // requests as it was.
        const qsizetype fetches = m_fetcher->requests.size();
        m_classifier.isDarkLineArt(url, answers.collector());
        EXPECT_EQ(m_fetcher->requests.size(), fetches);
    }
    // Work still waiting on the main queue gets its turn before the analyses are counted, so a
    // queued one is not missed.
    platform::MainQueue::drain();
    EXPECT_EQ(m_analyses, 0);
}

// The network fetcher against the loopback server: what each kind of answer gives.
struct FetchCase
{
    const char *name;
    ScriptedResponse response;
    KTImageFetchResult::Status expected;
    // The classifier's own maximum unless a case gives a smaller one, as the chunked cases do.
    qint64 limit = KTWebContentLabelImageClassifier::maximumImageBytes;
};

// Makes a successful answer of exactly the given size. The content is only spaces, because the
// fetcher is tested on the number of bytes and not on what they draw.
ScriptedResponse bodyOf(qint64 size, bool chunked = false)
{
    ScriptedResponse response = ScriptedResponse::text(200, QByteArray(size, ' '), "image/svg+xml");
    response.chunked = chunked;
    return response;
}

ScriptedResponse announcedOnly(qint64 size)
{
    // Only the status line and fields are sent: the announced length alone has to stop the fetch.
    ScriptedResponse response = bodyOf(size);
    response.holdBody = true;
    return response;
}

// Declares 5000 bytes but carries 1000, so the body ends 4000 bytes early. The fetch has to fail
// despite its status of 200, or a truncated image would be passed on.
ScriptedResponse cutShort()
{
    ScriptedResponse response = bodyOf(1000);
    response.declaredLength = 5000;
    return response;
}

ScriptedResponse closedWithoutAnswer()
{
    ScriptedResponse response;
    response.closeWithoutAnswer = true;
    return response;
}

class NetworkImageFetcher : public ::testing::TestWithParam<FetchCase>
{
};

TEST_P(NetworkImageFetcher, StopsReadingPastTheLimitAndChecksTheStatus)
{
    const FetchCase &c = GetParam();
    LoopbackHTTPServer server;
    server.setResponse("GET", "/a.svg", c.response);
    KTNetworkImageFetcher fetcher;
    // Empty means that no answer has come yet, which has to be distinguishable from an answer that
    // reports failure.
    std::optional<KTImageFetchResult> result;
    fetcher.fetch(server.url(u"/a.svg"_s), c.limit, [&](const KTImageFetchResult &answer) { result = answer; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, c.expected);
    if (c.expected == KTImageFetchResult::Status::ok) {
        // Bytes are compared only for a successful fetch; for the other results the status is all
        // that is checked.
        EXPECT_EQ(result->data, c.response.body);
    }
    // Qt's connection manager sends a GET again once when the connection closes before any answer.
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().first().method, QByteArray("GET"));
}

// The limit is inclusive, whether the length is announced or counted: with a limit of 1000, a
// chunked body of 1000 bytes succeeds and one of 1001 is too large. A 304 counts as a failure just
// like 404 and 500.
INSTANTIATE_TEST_SUITE_P(Answers, NetworkImageFetcher,
    ::testing::Values(FetchCase {"Small", bodyOf(1000), KTImageFetchResult::Status::ok},
        FetchCase {"ExactlyTheLimit", bodyOf(KTWebContentLabelImageClassifier::maximumImageBytes), KTImageFetchResult::Status::ok},
        // Chunks announce no length: the bytes read decide (the loopback server's chunks are small, so the limit is too).
        FetchCase {"ChunkedExactlyTheLimit", bodyOf(1000, true), KTImageFetchResult::Status::ok, 1000},
        FetchCase {"StreamedPastTheLimit", bodyOf(1001, true), KTImageFetchResult::Status::tooLarge, 1000},
        FetchCase {
            "AnnouncedOneBytePastTheLimit", announcedOnly(KTWebContentLabelImageClassifier::maximumImageBytes + 1), KTImageFetchResult::Status::tooLarge},
        FetchCase {"NotFound", ScriptedResponse::text(404, "missing"), KTImageFetchResult::Status::failed},
        FetchCase {"ServerError", ScriptedResponse::text(500, "broken"), KTImageFetchResult::Status::failed},
        FetchCase {"NotModified", ScriptedResponse::text(304), KTImageFetchResult::Status::failed},
        FetchCase {"CutShort", cutShort(), KTImageFetchResult::Status::failed},
        FetchCase {"ClosedWithoutAnswer", closedWithoutAnswer(), KTImageFetchResult::Status::failed}),
    [](const auto &info) { return std::string(info.param.name); });

// Turns the asynchronous fetch into a blocking call. If no answer comes in time, the expectation
// records an error naming the URL and the caller gets a failed result, so a time-out is still
// reported where the caller expects failure.
KTImageFetchResult fetchFrom(KTNetworkImageFetcher &fetcher, const QUrl &url)
{
    std::optional<KTImageFetchResult> result;
    fetcher.fetch(url, KTWebContentLabelImageClassifier::maximumImageBytes, [&](const KTImageFetchResult &answer) { result = answer; });
    EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << url.toString().toStdString();
    return result.value_or(KTImageFetchResult::failed());
}

TEST(NetworkImageFetcherRedirects, FollowsFiveRedirectsOverHTTPAndNoOtherScheme)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/star.svg", ScriptedResponse::text(200, darkSVG, "image/svg+xml"));
    // /hop1 → /hop2 → … → /hopN → /star.svg: N redirects.
    for (int hop = 1; hop <= 6; ++hop) {
        // The numbers count down: /hop5 leads to /hop4 and so on to /hop1, which leads to
        // /star.svg. Starting at /hop5 therefore takes five redirects and starting at /hop6 takes
        // six.
        const QByteArray next = hop == 1 ? QByteArray("/star.svg") : "/hop" + QByteArray::number(hop - 1);
        // Odd hops answer 302 and even ones 301, so both statuses are followed within one chain.
        server.setResponse("GET", "/hop" + QByteArray::number(hop), ScriptedResponse::redirect(hop % 2 ? 302 : 301, next));
    }
    server.setResponse("GET", "/to-file", ScriptedResponse::redirect(302, "file:///etc/hostname"));
    // The fetcher accepts data URLs when asked for one directly; as the target of a redirect the
    // same kind of URL has to fail.
    server.setResponse("GET", "/to-data", ScriptedResponse::redirect(302, "data:image/svg+xml;base64," + darkSVG.toBase64()));

    KTNetworkImageFetcher fetcher;
    const KTImageFetchResult fiveHops = fetchFrom(fetcher, server.url(u"/hop5"_s));
    EXPECT_EQ(fiveHops.status, KTImageFetchResult::Status::ok);
    EXPECT_EQ(fiveHops.data, darkSVG);

    // The five-hop fetch has already requested the image, so the count is compared with its
    // earlier value and not with zero.
    const qsizetype before = server.requestsFor("/star.svg").size();
    EXPECT_EQ(fetchFrom(fetcher, server.url(u"/hop6"_s)).status, KTImageFetchResult::Status::failed);
    EXPECT_EQ(server.requestsFor("/star.svg").size(), before) << "the sixth redirect is not followed";

    EXPECT_EQ(fetchFrom(fetcher, server.url(u"/to-file"_s)).status, KTImageFetchResult::Status::failed);
    EXPECT_EQ(fetchFrom(fetcher, server.url(u"/to-data"_s)).status, KTImageFetchResult::Status::failed);
}

TEST(NetworkImageFetcherSecurity, TrustsOnlyValidCertificatesOfATrustedAuthority)
{
    platform::URLSessionConfiguration trusting;
    trusting.setAdditionalTrustedCertificatesForTesting({LoopbackHTTPServer::certificateAuthorityPEM()});
    struct Case
    {
        const char *name;
        LoopbackHTTPServer::Certificate certificate;
        bool trustAuthority;
        KTImageFetchResult::Status expected;
    };
    // Each failing case differs from the valid one in a single respect. UnknownAuthority even
    // presents the same valid certificate and differs only in that the fetcher was not told to
    // trust its authority.
    for (const Case &c : {Case {"Valid", LoopbackHTTPServer::Certificate::Valid, true, KTImageFetchResult::Status::ok},
             Case {"UnknownAuthority", LoopbackHTTPServer::Certificate::Valid, false, KTImageFetchResult::Status::failed},
             Case {"Expired", LoopbackHTTPServer::Certificate::Expired, true, KTImageFetchResult::Status::failed},
             Case {"OtherHost", LoopbackHTTPServer::Certificate::OtherHost, true, KTImageFetchResult::Status::failed}}) {
        LoopbackHTTPServer server(LoopbackHTTPServer::Security::TLS, c.certificate);
        server.setResponse("GET", "/star.svg", ScriptedResponse::text(200, darkSVG, "image/svg+xml"));
        KTNetworkImageFetcher fetcher(c.trustAuthority ? trusting : platform::URLSessionConfiguration());
        EXPECT_EQ(fetchFrom(fetcher, server.url(u"/star.svg"_s)).status, c.expected) << c.name;
    }
}

TEST(NetworkImageFetcherTimeOut, AFetchThatReceivesNothingForThirtySecondsFails)
{
    // With a clock moved by hand, the time-out is reached without waiting for it in real time. It
    // is installed before the fetcher exists, so the fetch is timed by it from the start.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::ScopedClock scoped(clock);
    LoopbackHTTPServer server;
    ScriptedResponse held = ScriptedResponse::text(200, darkSVG, "image/svg+xml");
    held.holdBody = true;
    server.setResponse("GET", "/star.svg", held);
    KTNetworkImageFetcher fetcher;
    std::optional<KTImageFetchResult> result;
    fetcher.fetch(server.url(u"/star.svg"_s), 1'000, [&](const KTImageFetchResult &answer) { result = answer; });
    // The server holds the body back from here on, so the fetch has begun but has nothing further
    // to receive.
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    // The fields have to reach the fetch before the clock moves; a short real-time settle lets them.
    waitUntil([] { return false; }, 100);
    // One second short of the time-out the fetch must still be pending; the later advance of two
    // seconds puts it one second past.
    clock->advance(KTNetworkImageFetcher::IdleTimeoutSeconds - 1);
    platform::MainQueue::drain();
    EXPECT_FALSE(result.has_value());
    clock->advance(2);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, KTImageFetchResult::Status::failed);
}

TEST(NetworkImageFetcherLifetime, DestroyingTheFetcherEndsItsFetchesOnce)
{
    LoopbackHTTPServer server;
    ScriptedResponse held = ScriptedResponse::text(200, darkSVG, "image/svg+xml");
    held.holdBody = true;
    server.setResponse("GET", "/star.svg", held);
    // A list and not a single value, so that a second answer would be noticed. It lives outside
    // the block because the fetcher's destruction still delivers an answer into it.
    QList<KTImageFetchResult> results;
    {
        KTNetworkImageFetcher fetcher;
        fetcher.fetch(server.url(u"/star.svg"_s), 1'000, [&](const KTImageFetchResult &answer) { results.append(answer); });
        ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    }
    // The body is released only after the fetcher is gone. It must neither add a second answer nor
    // turn the failure into a success, and the short pause gives it time to do so if it could.
    server.sendHeldBody(darkSVG.size());
    waitUntil([] { return false; }, 100);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().status, KTImageFetchResult::Status::failed);
}

TEST(NetworkImageFetcherSchemes, DataURLsAreDecodedLocallyAndOtherSchemesRefused)
{
    KTNetworkImageFetcher fetcher;
    QList<KTImageFetchResult> results;
    // Each call shares this callback, so the results stand in the order of the calls and are told
    // apart by their index below.
    auto collect = [&](const KTImageFetchResult &result) { results.append(result); };
    fetcher.fetch(QUrl(u"data:image/svg+xml;base64,"_s + QString::fromLatin1(darkSVG.toBase64())), 1'000, collect);
    // Without the base64 marker the data is percent-encoded text: "%3Csvg%2F%3E" has to come back
    // as "<svg/>".
    fetcher.fetch(QUrl(u"data:image/svg+xml,%3Csvg%2F%3E"_s), 1'000, collect);
    // The byte limit holds for data URLs as well: the same image that passed with 1,000 is too
    // large with 10.
    fetcher.fetch(QUrl(u"data:image/svg+xml;base64,"_s + QString::fromLatin1(darkSVG.toBase64())), 10, collect);
    fetcher.fetch(QUrl(u"file:///etc/hostname"_s), 1'000, collect);
    fetcher.fetch(QUrl(u"ftp://example.org/a.svg"_s), 1'000, collect);
    // Five results directly after five calls, with no wait: decoding and refusing both answer
    // before fetch returns.
    ASSERT_EQ(results.size(), 5);
    EXPECT_EQ(results[0].status, KTImageFetchResult::Status::ok);
    EXPECT_EQ(results[0].data, darkSVG);
    EXPECT_EQ(results[1].data, QByteArray("<svg/>"));
    EXPECT_EQ(results[2].status, KTImageFetchResult::Status::tooLarge);
    EXPECT_EQ(results[3].status, KTImageFetchResult::Status::failed);
    EXPECT_EQ(results[4].status, KTImageFetchResult::Status::failed);
}

} // namespace
