// The puzzle downloader against the loopback server: formats, redirects, sign-in walls, refusals, probes,
// unreachable servers, cancelling and retrying, and credentials kept off plain connections.

#include "DownloadTestSupport.h"

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/HTTP/KTNetworkingError.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Network/URLError.h>

#include <Platform/Core/Dispatch/WorkerPool.h>

#include <QTcpServer>
#include <QThread>

#include <atomic>
#include <future>

using namespace downloadtest;
using namespace Qt::StringLiterals;
using State = PuzzleDownloader::DownloadStateCode;

namespace
{

// With this identifier a refusal such as a 401 or a sign-in page ends in failure without a
// question. The scenarios that expect a question use one of the PuzzleSource constants instead.
const QString plainSourceID = u"5F1C2D9E-0000-4000-8000-000000000001"_s;
// Domain and code of the error that carries no detail of its own. It is compared through text(),
// so a change of the error's message alone would not break a test.
const std::pair<QString, long> genericError {QString(), -1};

// Builds a moment in the New York time zone whatever zone the test machine is set to. Both lookups
// are dereferenced without a check, so call it with real calendar dates.
KTCalendarDate newYorkNoon(int year, int month, int day)
{
    platform::Calendar calendar;
    calendar.setTimeZone(*platform::TimeZone::fromIdentifier(u"America/New_York"_s));
    platform::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    // Noon keeps the moment far from a change of day: on 7 March 2024 it is 17:00 UTC, the same
    // date in both zones. Tests that need another time of day add seconds to it.
    components.hour = 12;
    return KTCalendarDate(*calendar.dateFromComponents(components), calendar);
}

// One scripted path of the loopback server. The path is matched without its query, so "/avc/get"
// also serves "/avc/get?id=20240307". Several responses are given out in order, one for each
// request, as in the 401 followed by the puzzle, and the method "*" stands for GET as well as
// HEAD.
struct Route
{
    QByteArray method;
    QByteArray path;
    std::vector<ScriptedResponse> responses;
};

// How the sign-in question is met: none attaches no question handler, give hands over a user name
// and password, and decline attaches a handler that has nothing to offer. A scenario can expect no
// question and still use decline, which proves that the downloader could have asked but did not.
enum class Answer { none, give, decline };

// One row of the table: the fields up to cookie set the scene, and the rest are expectations or
// loosen a check. A field left out keeps its default and is mostly still checked, so a row without
// an error demands that there is none. Designated initializers must follow the order of
// declaration, so a new field has to be placed where the existing rows stay in order.
struct Scenario
{
    const char *name;
    QString identifier = plainSourceID;
    // For a plain source 0 reads Across Lite and 1 reads Uclick XML. The format is not the sole
    // criterion: the New York Times rows leave it at 0 and their JSON is still read.
    qint32 format = 0;
    /** Appended to the server's address. */
    QString pathTemplate {};
    // Counts puzzles back from the newest. The source publishes daily, so index 2 with the clock
    // on 7 March asks for 2024-03-05.
    qint64 index = 0;
    std::vector<Route> routes {};
    Answer answer = Answer::none;
    // When set, it takes the place of the question handler, so the number of questions stays 0 in
    // such a row.
    std::optional<QString> cookie {};

    // The announcements expected, in order. The length of the list is also the number of
    // announcements the loop waits for before it checks anything.
    std::vector<State> states {};
    // Nothing means that the downloader must hold no error, which is also the case after a
    // declined question: that ends as a cancellation and not as a failure.
    std::optional<std::pair<QString, long>> error {};
    // The status of the last answer to the download itself. Followed redirects leave the final
    // 200, a 303 that is not followed stays 303, and a later HEAD probe does not replace the 404
    // of the GET.
    std::optional<qint64> status {};
    // Expected for the 204 answer, which still counts as a failed download with the generic error.
    bool noPuzzleAvailable = false;
    // Expected when the GET gives 404 while the HEAD probe for an old puzzle gives 200: the server
    // still serves puzzles, so this one is really missing. A probe that gets 404 or no answer at
    // all confirms nothing.
    bool confirmedNotFound = false;
    bool puzzle = false;
    // Checked when set. Such a row must also expect a puzzle, because the check reads the title
    // through the puzzle pointer.
    std::optional<QString> title {};
    // Method and path with query, in order of arrival. Redirect hops and probes are part of the
    // list, so an unexpected extra request fails the row.
    QStringList requests {};
    int questions = 0;
    /** The Cookie field of the first request; nothing when it must have none. */
    std::optional<QByteArray> firstCookie {};
    /**
     * The answer ends only by closing the connection: when the close reaches Qt before the answer's first byte, Qt
     * sends the same GET once more by itself (seen under load), which is not a retry of the downloader's.
     */
    bool qtMayResend = false;
    /** The HTTP layer retries nothing by itself (its back-off waits on the manual clock). */
    bool noRetries = false;
};

// The members are built in the order they are declared, so the manual clock exists before m_scoped
// installs it. Keep that order when adding members.
class PuzzleDownloaderTest : public ::testing::Test
{
protected:
    // Time stands still at noon on 7 March 2024 until a test moves it. The dates in the expected
    // paths rest on this, and time-outs and back-offs do not run out by themselves however slow
    // the machine is.
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(newYorkNoon(2024, 3, 7).date());
    platform::ScopedClock m_scoped {m_clock};
    // Its sent list records the requests that went out, which lets tests show that a refused
    // download put nothing on the network.
    LoopbackOnlyGuard m_guard;

    // The source is set to publish every day, so a puzzle index equals a number of calendar days
    // back. The identifier is replaced after creation because the tests pick the downloader's
    // behaviour for a given source through it.
    static std::shared_ptr<PuzzleSource> makeSource(const QString &urlTemplate, const QString &identifier, qint32 format = 0)
    {
        auto source = PuzzleSource::puzzleSourceWithName(u"Morning Grid"_s, urlTemplate, PuzzleSource::EveryDay);
        source->setUniqueIdentifier(identifier);
        source->setPuzzleFileFormat(format);
        return source;
    }
};

// Turns an optional error into one comparable string, so a failed expectation prints the domain
// and code and a missing error reads "none".
QString text(const std::optional<platform::Error> &error)
{
    return error ? u"%1 %2"_s.arg(error->domain()).arg(error->code()) : u"none"_s;
}

} // namespace

// Runs each row of the table against its own server, source and downloader, then compares
// announcements, error, status, flags, puzzle, requests and questions. A new behaviour of the
// downloader is best pinned by adding a row here.
TEST_F(PuzzleDownloaderTest, AnswersOfTheServer)
{
    // The fixtures live outside the project. If one of the three is missing the whole test is
    // skipped, including the rows that need no fixture.
    const auto puz = fixture("puz/kotwords__test.puz");
    const auto xml = fixture("uclick-xml/shortyz__usatodaytest.xml");
    const auto json = fixture("nyt-json/lin313__crosswords_mini_2023_01_26.json");
    if (!puz || !xml || !json)
        GTEST_SKIP() << "outside puzzle fixtures not found (expected ../shared/fixtures beside the project)";
    const ScriptedResponse puzAnswer = ScriptedResponse::text(200, *puz, "application/x-crossword");
    const ScriptedResponse html = ScriptedResponse::text(200, "<html><body><form>Sign in</form></body></html>", "text/html");
    // The three endings used in the table. A declined question ends in canceledDownload with no
    // error, while an unusable answer that raises no question ends in downloadError with the
    // generic error.
    const std::vector<State> finished {State::downloading, State::finishedDownload};
    const std::vector<State> failed {State::downloading, State::downloadError};
    const std::vector<State> canceled {State::downloading, State::canceledDownload};

    // The date patterns are filled in from the fixed clock, so "/daily/%Y%m%d.puz" becomes
    // "/daily/20240307.puz". A probe fills the same template with 20200227 and sends it as a HEAD
    // request, which needs the date in the query: the row whose date sits in the path sends no
    // probe and asks straight away.
    const std::vector<Scenario> scenarios = {
        {.name = "AcrossLiteForAPlainSource",
            .pathTemplate = u"/daily/%Y%m%d.puz"_s,
            .routes = {{"GET", "/daily/20240307.puz", {puzAnswer}}},
            .states = finished,
            .status = 200,
            .puzzle = true,
            .requests = {u"GET /daily/20240307.puz"_s}},
        {.name = "UclickXMLForFormat1",
            .format = 1,
            .pathTemplate = u"/feed/%Y%m%d.xml"_s,
            .routes = {{"GET", "/feed/20240307.xml", {ScriptedResponse::text(200, *xml, "text/xml")}}},
            .states = finished,
            .status = 200,
            .puzzle = true,
            .requests = {u"GET /feed/20240307.xml"_s}},
        {.name = "NYTJSONWithoutASignIn",
            .identifier = PuzzleSource::kNewYorkTimesMiniUniqueID,
            .pathTemplate = u"/svc/mini/%Y-%m-%d.json"_s,
            .routes = {{"GET", "/svc/mini/2024-03-07.json", {ScriptedResponse::text(200, *json, "application/json")}}},
            .states = finished,
            .status = 200,
            .puzzle = true,
            .requests = {u"GET /svc/mini/2024-03-07.json"_s}},
        {.name = "NYTJSONWithASignInCookie",
            .identifier = PuzzleSource::kNewYorkTimesMiniUniqueID,
            .pathTemplate = u"/svc/mini/%Y-%m-%d.json"_s,
            .routes = {{"GET", "/svc/mini/2024-03-07.json", {ScriptedResponse::text(200, *json, "application/json")}}},
            .cookie = u"NYT-S=token42"_s,
            .states = finished,
            .status = 200,
            .puzzle = true,
            .requests = {u"GET /svc/mini/2024-03-07.json"_s},
            .firstCookie = "NYT-S=token42"},
        {.name = "OrluneMinisAreTitledByTheirDate",
            .identifier = PuzzleSource::kOrluneMinisUniqueID,
            .pathTemplate = u"/mini/%Y%m%d.puz"_s,
            .routes = {{"GET", "/mini/20240307.puz", {puzAnswer}}},
            .states = finished,
            .status = 200,
            .puzzle = true,
            .title = u"03/07/2024"_s,
            .requests = {u"GET /mini/20240307.puz"_s}},
        {.name = "RedirectsAreFollowed",
            .pathTemplate = u"/old.puz"_s,
            .routes = {{"GET", "/old.puz", {ScriptedResponse::redirect(301, "/older.puz")}},
                {"GET", "/older.puz", {ScriptedResponse::redirect(302, "/new.puz")}}, {"GET", "/new.puz", {puzAnswer}}},
            .states = finished,
            .status = 200,
            .puzzle = true,
            .requests = {u"GET /old.puz"_s, u"GET /older.puz"_s, u"GET /new.puz"_s}},
        {.name = "NYTNewestDoesNotFollowASeeOther",
            .identifier = PuzzleSource::kNewYorkTimesUniqueID,
            .pathTemplate = u"/svc/daily/%Y-%m-%d.json"_s,
            .routes = {{"GET", "/svc/daily/2024-03-07.json", {ScriptedResponse::redirect(303, "/login")}}},
            .answer = Answer::decline,
            .states = failed,
            .error = genericError,
            .status = 303,
            .requests = {u"GET /svc/daily/2024-03-07.json"_s}},
        {.name = "NYTOlderPuzzleAsksAfterASeeOther",
            .identifier = PuzzleSource::kNewYorkTimesUniqueID,
            .pathTemplate = u"/svc/daily/%Y-%m-%d.json"_s,
            .index = 2,
            .routes = {{"GET", "/svc/daily/2024-03-05.json", {ScriptedResponse::redirect(303, "/login")}}},
            .answer = Answer::decline,
            .states = canceled,
            .status = 303,
            .requests = {u"GET /svc/daily/2024-03-05.json"_s},
            .questions = 1},
        {.name = "SignInPageOfAPlainSource",
            .pathTemplate = u"/daily.puz"_s,
            .routes = {{"GET", "/daily.puz", {ScriptedResponse::redirect(302, "/signin")}}, {"GET", "/signin", {html}}},
            .answer = Answer::decline,
            .states = failed,
            .error = genericError,
            .status = 200,
            .requests = {u"GET /daily.puz"_s, u"GET /signin"_s}},
        {.name = "RefusedGroupSourceAsksAndDownloadsAgain",
            .identifier = PuzzleSource::kAVClubClassicUniqueID,
            .pathTemplate = u"/avc/%Y%m%d.puz?u=%user%&p=%pass%"_s,
            .routes = {{"GET", "/avc/20240307.puz", {ScriptedResponse::text(401, "sign in first"), puzAnswer}}},
            .answer = Answer::give,
            .states = finished,
            .status = 200,
            .puzzle = true,
            .requests = {u"GET /avc/20240307.puz?u=&p="_s, u"GET /avc/20240307.puz?u=ann%20smith&p=p%40ss%3A1"_s},
            .questions = 1},
        {.name = "RefusedGroupSourceDeclined",
            .identifier = PuzzleSource::kAVClubClassicUniqueID,
            .pathTemplate = u"/avc/%Y%m%d.puz?u=%user%"_s,
            .routes = {{"GET", "/avc/20240307.puz", {ScriptedResponse::text(401, "sign in first")}}},
            .answer = Answer::decline,
            .states = canceled,
            .status = 401,
            .requests = {u"GET /avc/20240307.puz?u="_s},
            .questions = 1},
        {.name = "NYTPageThatIsNoPuzzleAsks",
            .identifier = PuzzleSource::kNewYorkTimesUniqueID,
            .pathTemplate = u"/svc/daily/%Y-%m-%d.json"_s,
            .routes = {{"GET", "/svc/daily/2024-03-07.json", {html}}},
            .answer = Answer::decline,
            .states = canceled,
            .status = 200,
            .requests = {u"GET /svc/daily/2024-03-07.json"_s},
            .questions = 1},
        {.name = "ErrorPageForFormat0",
            .pathTemplate = u"/daily.puz"_s,
            .routes = {{"GET", "/daily.puz", {html}}},
            .answer = Answer::decline,
            .states = failed,
            .error = genericError,
            .status = 200,
            .requests = {u"GET /daily.puz"_s}},
        {.name = "ErrorPageForFormat1",
            .format = 1,
            .pathTemplate = u"/daily.xml"_s,
            .routes = {{"GET", "/daily.xml", {html}}},
            .answer = Answer::decline,
            .states = failed,
            .error = genericError,
            .status = 200,
            .requests = {u"GET /daily.xml"_s}},
        {.name = "PuzCutShortWithoutALength",
            .pathTemplate = u"/daily.puz"_s,
            .routes = {{"GET", "/daily.puz", {[&] {
                            // Cut inside the grids; the connection's end is the only end the client sees.
                            ScriptedResponse cut = ScriptedResponse::text(200, puz->left(80), "application/x-crossword");
                            // Without a length the client cannot tell a cut body from a complete
                            // one. The exchange counts as a success with status 200, and it is the
                            // reading of the 80 bytes that has to fail.
                            cut.endsByClosing = true;
                            return cut;
                        }()}}},
            .states = failed,
            .error = genericError,
            .status = 200,
            .requests = {u"GET /daily.puz"_s},
            .qtMayResend = true},
        {.name = "NoContent",
            .pathTemplate = u"/daily.puz"_s,
            .routes = {{"GET", "/daily.puz", {ScriptedResponse::text(204)}}},
            .states = failed,
            .error = genericError,
            .status = 204,
            .noPuzzleAvailable = true,
            .requests = {u"GET /daily.puz"_s}},
        {.name = "NotFoundWhileAnOldPuzzleIsFound",
            .identifier = PuzzleSource::kAVClubClassicUniqueID,
            .pathTemplate = u"/avc/get?id=%Y%m%d"_s,
            .routes = {{"GET", "/avc/get", {ScriptedResponse::text(404, "none")}}, {"HEAD", "/avc/get", {ScriptedResponse::text(200)}}},
            .answer = Answer::decline,
            .states = failed,
            .error = genericError,
            .status = 404,
            .confirmedNotFound = true,
            .requests = {u"GET /avc/get?id=20240307"_s, u"HEAD /avc/get?id=20200227"_s}},
        {.name = "NotFoundWithAProbeThatNeverArrivesConfirmsNothing",
            .identifier = PuzzleSource::kAVClubClassicUniqueID,
            .pathTemplate = u"/avc/get?id=%Y%m%d"_s,
            .routes = {{"GET", "/avc/get", {ScriptedResponse::text(404, "none")}}, {"HEAD", "/avc/get", {[] {
                                                                                        ScriptedResponse dropped;
                                                                                        // The probe ends without a status. The row expects a
                                                                                        // plain failure and no question, unlike the next
                                                                                        // row, where the probe is answered with 404 and the
                                                                                        // downloader asks.
                                                                                        dropped.closeWithoutAnswer = true;
                                                                                        return dropped;
                                                                                    }()}}},
            .answer = Answer::decline,
            .states = failed,
            .error = genericError,
            .status = 404,
            .requests = {u"GET /avc/get?id=20240307"_s, u"HEAD /avc/get?id=20200227"_s},
            .qtMayResend = true,
            .noRetries = true},
        {.name = "NotFoundLikeAnOldPuzzleAsks",
            .identifier = PuzzleSource::kAVClubClassicUniqueID,
            .pathTemplate = u"/avc/get?id=%Y%m%d"_s,
            .routes = {{"*", "/avc/get", {ScriptedResponse::text(404, "none")}}},
            .answer = Answer::decline,
            .states = canceled,
            .status = 404,
            .requests = {u"GET /avc/get?id=20240307"_s, u"HEAD /avc/get?id=20200227"_s},
            .questions = 1},
        {.name = "NotFoundWithoutAnIdentifierToProbeAsks",
            .identifier = PuzzleSource::kAVClubClassicUniqueID,
            .pathTemplate = u"/avc/%Y%m%d.puz"_s,
            .routes = {{"GET", "/avc/20240307.puz", {ScriptedResponse::text(404, "none")}}},
            .answer = Answer::decline,
            .states = canceled,
            .status = 404,
            .requests = {u"GET /avc/20240307.puz"_s},
            .questions = 1},
        {.name = "OrluneAsksWhateverTheProbeSays",
            .identifier = PuzzleSource::kOrluneCrosswordsUniqueID,
            .pathTemplate = u"/orl/get?id=%Y%m%d"_s,
            .routes = {{"GET", "/orl/get", {ScriptedResponse::text(404, "none")}}, {"HEAD", "/orl/get", {ScriptedResponse::text(200)}}},
            .answer = Answer::decline,
            .states = canceled,
            .status = 404,
            .confirmedNotFound = true,
            .requests = {u"GET /orl/get?id=20240307"_s, u"HEAD /orl/get?id=20200227"_s},
            .questions = 1},
        {.name = "RefusedPlainSourceFails",
            .pathTemplate = u"/daily.puz"_s,
            .routes = {{"GET", "/daily.puz", {ScriptedResponse::text(401, "no")}}},
            .answer = Answer::decline,
            .states = failed,
            .error = genericError,
            .status = 401,
            .requests = {u"GET /daily.puz"_s}},
    };

    for (const Scenario &s : scenarios) {
        // Adds the row's name to the messages of failures inside this pass, since the checks below
        // are shared by the whole table.
        SCOPED_TRACE(s.name);
        // Declared outside the if so that the setting lasts until the end of this pass and is then
        // put back. A local inside the if would be gone before the download starts.
        std::optional<ScopedDefault> noRetries;
        if (s.noRetries)
            noRetries.emplace(u"KTNetworkingMaximumRequestRetryCount"_s, 0);
        // A fresh server for each row keeps requests of one row out of the list checked in the
        // next.
        LoopbackHTTPServer server;
        for (const Route &route : s.routes)
            server.setResponses(route.method, route.path, route.responses);
        // The port is filled in before the template is appended, so arg() sees just its own marker
        // and cannot touch the percent signs of the template.
        const auto source = makeSource(u"http://127.0.0.1:%1"_s.arg(server.port()) + s.pathTemplate, s.identifier, s.format);
        const auto downloader = PuzzleDownloader::make(source, s.index);
        // Created in each row, even when it is not attached, so that its question count can be
        // compared at the end. The space, the at sign and the colon are there to test escaping:
        // "ann smith" must arrive as ann%20smith and "p@ss:1" as p%40ss%3A1.
        auto answerer = std::make_shared<CredentialAnswerer>(s.answer == Answer::give ? std::optional(std::pair(u"ann smith"_s, u"p@ss:1"_s)) : std::nullopt);
        // A cookie wins over the answer setting. With neither, setAuthentication is not called at
        // all, which covers a download without any sign-in object.
        if (s.cookie) {
            downloader->setAuthentication(CookieAuthentication::make(*s.cookie));
        } else if (s.answer != Answer::none) {
            auto authentication = KTAuthentication::make();
            authentication->setDelegate(answerer);
            downloader->setAuthentication(authentication);
        }
        auto delegate = std::make_shared<RecordingDelegate>();
        downloader->beginThreadedDownloadNotifying(delegate);
        // The result of the wait is not checked here: if an announcement stays out, the comparison
        // of the states below fails and shows what did arrive.
        waitUntil([&] { return delegate->states.size() >= s.states.size(); });
        // Gives surplus announcements and requests time to turn up. Without this pause a needless
        // third state or second request could arrive after the checks and go unnoticed.
        settle(100);

        EXPECT_EQ(delegate->states, s.states);
        EXPECT_EQ(text(downloader->error()), s.error ? text(platform::Error(s.error->first, s.error->second)) : u"none"_s);
        EXPECT_EQ(downloader->lastDownloadResponseStatusCode(), s.status);
        EXPECT_EQ(downloader->lastDownloadIndicatedNoPuzzleAvailable(), s.noPuzzleAvailable);
        EXPECT_EQ(downloader->lastDownloadConfirmedPuzzleNotFound(), s.confirmedNotFound);
        // Each row's GET got an HTTP answer, so none may be reported as unreachable, not even when
        // the probe after it is dropped.
        EXPECT_FALSE(downloader->failedToReachServer());
        // An ASSERT, because the checks below dereference the puzzle. When it fails it leaves the
        // whole test, so the remaining rows are not run.
        ASSERT_EQ(downloader->downloadedPuzzle() != nullptr, s.puzzle);
        if (s.puzzle) {
            EXPECT_EQ(downloader->downloadedPuzzle()->puzzleSourceUniqueIdentifier(), s.identifier);
            // A finished download reports a progress of 0.0, not 1.0.
            EXPECT_DOUBLE_EQ(downloader->downloadProgress(), 0.0);
        }
        if (s.title) {
            EXPECT_EQ(downloader->downloadedPuzzle()->title(), *s.title);
        }
        QStringList requests = received(server);
        // Removes neighbouring duplicates only: GET, GET, HEAD becomes GET, HEAD. This would also
        // hide a retry by the downloader, so set the flag just for rows where the connection
        // closes in place of a proper end.
        if (s.qtMayResend)
            requests.erase(std::unique(requests.begin(), requests.end()), requests.end());
        EXPECT_EQ(requests, s.requests);
        EXPECT_EQ(answerer->questions, s.questions);
        // Guards first(), which must not be called on an empty list. The comparison also covers
        // rows without a cookie, where the header has to be absent.
        if (!server.requests().isEmpty()) {
            EXPECT_EQ(server.requests().first().header("Cookie"), s.firstCookie);
        }
    }
}

// Three ways of not getting a complete answer: nobody listens, the connection ends too early, or
// the body stays out. All of them must end in downloadError and be reported as a server that could
// not be reached.
TEST_F(PuzzleDownloaderTest, UnreachableServers)
{
    // A retry would wait for its back-off on the manual clock, which nobody moves here, and the
    // failure would not be announced in time.
    ScopedDefault noRetries(u"KTNetworkingMaximumRequestRetryCount"_s, 0);
    struct Case
    {
        const char *name;
        // Sets up the server for the case and returns the address to download. The closed-port
        // case ignores the server it is given.
        std::function<QUrl(LoopbackHTTPServer &)> prepare;
        /** Seconds the clock moves once the request is under way. */
        double wait = 0;
    };
    const Case cases[] = {
        {"ClosedPort",
            [](LoopbackHTTPServer &) {
                QTcpServer closed;
                closed.listen(QHostAddress::LocalHost);
                // Listening without a port number makes the system pick a free one. It has to be
                // read before close(), after which serverPort() gives 0; the port then has no
                // listener and the connection is refused.
                const quint16 port = closed.serverPort();
                closed.close();
                return QUrl(u"http://127.0.0.1:%1/daily.puz"_s.arg(port));
            }},
        {"ConnectionDroppedMidBody",
            [](LoopbackHTTPServer &server) {
                ScriptedResponse cut = ScriptedResponse::text(200, QByteArray(300, 'x'), "application/x-crossword");
                // The answer promises 4000 bytes and brings 300, so the client can tell that 3700
                // are missing. That makes it a transport failure, unlike the cut puzzle without a
                // length in the table above.
                cut.declaredLength = 4000;
                server.setResponse("GET", "/daily.puz", cut);
                return server.url(u"/daily.puz"_s);
            }},
        {"StallPastTheTimeOut",
            [](LoopbackHTTPServer &server) {
                ScriptedResponse held = ScriptedResponse::text(200, QByteArray(300, 'x'), "application/x-crossword");
                held.holdBody = true;
                server.setResponse("GET", "/daily.puz", held);
                return server.url(u"/daily.puz"_s);
            },
            KTHTTPRequest::defaultTimeoutInterval() + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHTTPServer server;
        const QUrl url = c.prepare(server);
        const auto downloader = PuzzleDownloader::make(makeSource(url.toString(), plainSourceID), 0);
        auto delegate = std::make_shared<RecordingDelegate>();
        downloader->beginThreadedDownloadNotifying(delegate);
        // The clock may move only once the server holds the request. Moved earlier, the jump could
        // pass before the time-out begins to count, and the download would then hang on a clock
        // that stands still.
        if (c.wait > 0) {
            ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
            settle();
            m_clock->advance(c.wait);
        }
        ASSERT_TRUE(waitUntil([&] { return delegate->states.size() >= 2; }));
        settle();
        EXPECT_EQ(delegate->states, (std::vector {State::downloading, State::downloadError}));
        ASSERT_TRUE(downloader->error());
        EXPECT_TRUE(downloader->failedToReachServer()) << text(downloader->error()).toStdString();
        EXPECT_EQ(downloader->downloadedPuzzle(), nullptr);
    }
}

// Checks the sorting of errors directly, without a server. Domain and code decide together: -1001
// counts as unreachable in URLErrorDomain but not in another domain, and within KTNetworkingDomain
// 204 counts while 404 does not.
TEST_F(PuzzleDownloaderTest, UnreachableErrors)
{
    struct Case
    {
        QString domain;
        long code;
        bool unreachable;
    };
    const Case cases[] = {
        {KTNetworkingDomain, 204, true},
        {KTNetworkingDomain, 404, false},
        {platform::URLErrorDomain, -1009, true},
        {platform::URLErrorDomain, -1005, true},
        {platform::URLErrorDomain, -1001, true},
        {platform::URLErrorDomain, -1003, true},
        {platform::URLErrorDomain, -1004, true},
        {platform::URLErrorDomain, -1006, true},
        {platform::URLErrorDomain, -1018, true},
        {platform::URLErrorDomain, -1019, true},
        {platform::URLErrorDomain, -1020, true},
        {platform::URLErrorDomain, -1002, false},
        {platform::URLErrorDomain, -999, false},
        {u"SomeOtherDomain"_s, -1001, false},
        {QString(), -1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PuzzleDownloader::errorIndicatesUnreachableServer(platform::Error(c.domain, c.code)), c.unreachable) << c.domain.toStdString() << c.code;
    // The conversion from a raw number gives nothing for values outside the enumeration: 6 is
    // still a state, while 7 and -1 are not.
    EXPECT_FALSE(PuzzleDownloader::downloadStateCode(7));
    EXPECT_FALSE(PuzzleDownloader::downloadStateCode(-1));
    EXPECT_EQ(PuzzleDownloader::downloadStateCode(6), State::needsAuthentication);
}

// Shows that the day is fixed at the start: the address and puzzleDate() stay on 7 March although
// the answer comes in on 8 March.
TEST_F(PuzzleDownloaderTest, TheDayIsTakenWhenTheDownloadStarts)
{
    const auto puz = fixture("puz/kotwords__test.puz");
    if (!puz)
        GTEST_SKIP() << "outside puzzle fixtures not found";
    // Ten seconds before midnight in New York; the answer arrives after it (well within the request's time-out).
    m_clock->setNow(newYorkNoon(2024, 3, 7).date().addingSeconds(12 * 3600 - 10));
    LoopbackHTTPServer server;
    ScriptedResponse held = ScriptedResponse::text(200, *puz, "application/x-crossword");
    // Holding the body keeps the exchange open while the clock is moved past midnight.
    held.holdBody = true;
    server.setResponse("GET", "/d/20240307.puz", held);
    const auto downloader = PuzzleDownloader::make(makeSource(u"http://127.0.0.1:%1/d/%Y%m%d.puz"_s.arg(server.port()), plainSourceID), 0);
    auto delegate = std::make_shared<RecordingDelegate>();
    downloader->beginThreadedDownloadNotifying(delegate);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // From 23:59:50 this leads to 00:00:10 on 8 March.
    m_clock->advance(20);
    // Proves that the jump did cross midnight: a source asked now gives 8 March. Without this
    // check the test could pass with the clock still on the old day.
    ASSERT_EQ(makeSource(u"http://127.0.0.1/%Y%m%d"_s, plainSourceID)->dateForPuzzle(0)->dayOfCommonEra(), newYorkNoon(2024, 3, 8).dayOfCommonEra())
        << "past midnight";
    server.sendHeldBody(puz->size());
    ASSERT_TRUE(waitUntil([&] { return delegate->states.size() >= 2; }));
    settle();
    EXPECT_EQ(delegate->states, (std::vector {State::downloading, State::finishedDownload}));
    ASSERT_TRUE(downloader->puzzleDate());
    EXPECT_EQ(downloader->puzzleDate()->dayOfCommonEra(), newYorkNoon(2024, 3, 7).dayOfCommonEra());
    EXPECT_EQ(received(server), QStringList {u"GET /d/20240307.puz"_s});
}

// A cancellation is announced at once but does not stop an exchange under way: its outcome follows
// as a third state, whether it is a puzzle or an error.
TEST_F(PuzzleDownloaderTest, CancelDuringTheExchangeStillEndsWithTheOutcome)
{
    const auto puz = fixture("puz/kotwords__test.puz");
    if (!puz)
        GTEST_SKIP() << "outside puzzle fixtures not found";
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "succeeds" : "fails");
        LoopbackHTTPServer server;
        ScriptedResponse held = succeeds ? ScriptedResponse::text(200, *puz, "application/x-crossword") : ScriptedResponse::text(500, "broken");
        held.holdBody = true;
        server.setResponse("GET", "/daily.puz", held);
        auto downloader = PuzzleDownloader::make(makeSource(server.url(u"/daily.puz"_s).toString(), plainSourceID), 0);
        auto delegate = std::make_shared<RecordingDelegate>();
        downloader->beginThreadedDownloadNotifying(delegate);
        ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
        // Called while the server holds the body, so the request has been sent and its outcome is
        // still open.
        downloader->cancel();
        // The owner may let go of a cancelled downloader: the exchange keeps it alive until it ends.
        const std::weak_ptr<PuzzleDownloader> weak = downloader;
        downloader.reset();
        server.sendHeldBody(puz->size());
        ASSERT_TRUE(waitUntil([&] { return delegate->states.size() >= 3; }));
        settle();
        const State outcome = succeeds ? State::finishedDownload : State::downloadError;
        EXPECT_EQ(delegate->states, (std::vector {State::downloading, State::canceledDownload, outcome}));
        // Once the outcome is announced nothing may keep the downloader alive. The settle() before
        // it lets the last callbacks let go of their references first.
        EXPECT_TRUE(weak.expired());
    }
}

// Cancels in the gap between the arrival of the answer and its decoding, a later point than in the
// test before. The puzzle must still be delivered after the cancellation.
TEST_F(PuzzleDownloaderTest, CancelWhileDecodingStillEndsWithThePuzzle)
{
    const auto puz = fixture("puz/kotwords__test.puz");
    if (!puz)
        GTEST_SKIP() << "outside puzzle fixtures not found";
    LoopbackHTTPServer server;
    server.setResponse("GET", "/daily.puz", ScriptedResponse::text(200, *puz, "application/x-crossword"));
    const auto downloader = PuzzleDownloader::make(makeSource(server.url(u"/daily.puz"_s).toString(), plainSourceID), 0);
    auto delegate = std::make_shared<RecordingDelegate>();
    // Every thread of the worker pool is kept busy, so the decoding waits until the test has cancelled.
    std::promise<void> release;
    // A shared future, copied into each task, lets one set_value() wake all the waiting threads.
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> busy = 0;
    // The test relies on the pool running exactly this many tasks at once. With fewer threads busy
    // would not reach the count, and with more a free thread could decode before the cancellation.
    const int threads = QThread::idealThreadCount();
    for (int i = 0; i < threads; ++i) {
        platform::WorkerPool::shared().run([released, &busy](std::stop_token) {
            ++busy;
            released.wait();
        });
    }
    // The download starts only when the whole pool is taken, otherwise decoding could slip in
    // ahead of a blocking task.
    ASSERT_TRUE(waitUntil([&] { return busy == threads; }));
    downloader->beginThreadedDownloadNotifying(delegate);
    // The status is set before decoding, so it signals that the answer is in. The result is
    // checked after the release, so a failed wait does not leave the pool blocked while the test
    // goes on.
    const bool answered = waitUntil([&] { return downloader->lastDownloadResponseStatusCode() == 200; });
    downloader->cancel();
    release.set_value();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(waitUntil([&] { return delegate->states.size() >= 3; }));
    settle();
    EXPECT_EQ(delegate->states, (std::vector {State::downloading, State::canceledDownload, State::finishedDownload}));
    EXPECT_NE(downloader->downloadedPuzzle(), nullptr);
}

// A retry needs a delegate to report to. With the delegate gone it must end in downloadError
// without sending a second request.
TEST_F(PuzzleDownloaderTest, RetryAfterTheDelegateWentAwayFails)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/avc", ScriptedResponse::text(401, "sign in"));
    const auto downloader = PuzzleDownloader::make(makeSource(u"http://127.0.0.1:%1/avc?u=%user%"_s.arg(server.port()), PuzzleSource::kAVClubPlusUniqueID), 0);
    // An authentication nobody answers for: the question is declined at once.
    downloader->setAuthentication(KTAuthentication::make());
    auto delegate = std::make_shared<RecordingDelegate>();
    downloader->beginThreadedDownloadNotifying(delegate);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    settle();
    // Copied now because the record disappears with the delegate on the next line.
    const std::vector<State> seen = delegate->states;
    // This was the test's own reference; the downloader does not keep its delegate alive, which is
    // what the retry below runs into.
    delegate.reset();
    downloader->retryDownloadWithAuthentication();
    settle();
    EXPECT_EQ(seen, (std::vector {State::downloading, State::canceledDownload}));
    EXPECT_EQ(downloader->downloadState(), State::downloadError);
    EXPECT_EQ(server.requests().size(), 1);
    // The error of the declined question (none) gives way to the generic one.
    EXPECT_EQ(text(downloader->error()), u" -1"_s);
}

TEST_F(PuzzleDownloaderTest, AURLThatCannotBeMadeFailsWithTheGenericError)
{
    // The space in the path keeps the filled-in template from becoming a URL.
    const auto downloader = PuzzleDownloader::make(makeSource(u"https://example.com/a b/%Y"_s, plainSourceID), 0);
    auto delegate = std::make_shared<RecordingDelegate>();
    downloader->beginThreadedDownloadNotifying(delegate);
    ASSERT_TRUE(waitUntil([&] { return delegate->states.size() >= 2; }));
    // Both changes happen before the first announcement runs, and each announcement reads the state as it is then.
    EXPECT_EQ(delegate->states, (std::vector {State::downloadError, State::downloadError}));
    EXPECT_EQ(text(downloader->error()), u" -1"_s);
    // The failure comes before anything is sent, so the guard has recorded no request.
    EXPECT_TRUE(m_guard.sent.empty());
}

TEST_F(PuzzleDownloaderTest, CredentialsTravelOnlyOverHTTPSOrToThisMachine)
{
    // 127.0.0.2 is this machine too, but not a name the rule trusts: it stands for any plain-http host here.
    struct Case
    {
        const char *name;
        QString urlTemplate;
        std::shared_ptr<KTAuthentication> authentication;
        bool sent;
    };
    // No route is set on it, so a request that does go out fails as well. Both kinds of case
    // therefore end in downloadError, and the guard's list is what tells a refusal from a failed
    // exchange.
    LoopbackHTTPServer server;
    const QString port = QString::number(server.port());
    const Case cases[] = {
        {"PasswordInThePlainURL", u"http://127.0.0.2:%1/get?u=%user%&p=%pass%"_s.arg(port), KTAuthentication::simpleAuthentication(u"ann"_s, u"pw"_s), false},
        {"CookieOverPlainHTTP", u"http://127.0.0.2:%1/get"_s.arg(port), CookieAuthentication::make(u"S=1"_s), false},
        {"NothingSecretOverPlainHTTP", u"http://127.0.0.2:%1/get?u=%user%"_s.arg(port), KTAuthentication::make(), true},
        {"PasswordToTheLoopbackAddress", u"http://127.0.0.1:%1/get?u=%user%&p=%pass%"_s.arg(port), KTAuthentication::simpleAuthentication(u"ann"_s, u"pw"_s),
            true},
        {"PasswordToLocalhost", u"http://localhost:%1/get?u=%user%&p=%pass%"_s.arg(port), KTAuthentication::simpleAuthentication(u"ann"_s, u"pw"_s), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The guard lives as long as the test, so requests of earlier cases would otherwise be
        // counted again.
        m_guard.sent.clear();
        const auto downloader = PuzzleDownloader::make(makeSource(c.urlTemplate, plainSourceID), 0);
        downloader->setAuthentication(c.authentication);
        auto delegate = std::make_shared<RecordingDelegate>();
        downloader->beginThreadedDownloadNotifying(delegate);
        ASSERT_TRUE(waitUntil([&] { return delegate->states.size() >= 2; }));
        settle();
        EXPECT_EQ(m_guard.sent.size(), c.sent ? 1u : 0u);
        // A refusal comes in the same turn as the start: both announcements read its state.
        EXPECT_EQ(delegate->states, (std::vector {c.sent ? State::downloading : State::downloadError, State::downloadError}));
        // Only a refusal has a fixed error, the generic one. After a request was sent the error
        // depends on how the exchange failed, so it is not compared.
        if (!c.sent) {
            EXPECT_EQ(text(downloader->error()), u" -1"_s);
        }
    }
}
