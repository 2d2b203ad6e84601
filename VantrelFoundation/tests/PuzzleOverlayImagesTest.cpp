// Overlay images named by a puzzle, fetched from the loopback server.

#include "DownloadTestSupport.h"

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <Platform/Core/Dates/Clock.h>

#include <tests/support/NewYorkNoon.h>

using namespace downloadtest;
using namespace Qt::StringLiterals;
using ImageKind = CrosswordPuzzle::OverlayImageType;
using Images = std::map<ImageKind, QByteArray>;

namespace
{

/** Fetches the puzzle's images and waits (bounded) for the completion. */
bool fetchImages(const std::shared_ptr<CrosswordPuzzle> &puzzle)
{
    // Set by the completion handler through a reference, so this variable has to outlive the wait
    // below.
    bool done = false;
    PuzzleDownloader::downloadOverlayImages(puzzle, [&done] { done = true; });
    return waitUntil([&] { return done; });
}

// The bodies in these tests are short texts and not real images. They are expected back unchanged,
// so the downloader stores the bytes without decoding them.
ScriptedResponse png(QByteArray body)
{
    return ScriptedResponse::text(200, std::move(body), "image/png");
}

} // namespace

TEST(PuzzleOverlayImages, AnswersAndAddresses)
{
    struct Case
    {
        const char *name;
        /** Addresses; "SERVER" stands for the loopback server's address. */
        std::map<ImageKind, QString> addresses;
        // Image bytes the puzzle holds before the fetch, used to see whether a failed download
        // leaves them in place.
        std::optional<Images> earlier;
        std::vector<std::pair<QByteArray, ScriptedResponse>> routes;
        // No value and an empty map are different results. A puzzle whose addresses yield nothing
        // ends with an empty map, while one without addresses keeps having no value.
        std::optional<Images> expected;
        // Must be listed in sorted order, so "/solve.png" comes before "/start.png".
        QStringList requests;
    };
    // One byte over the limit, the smallest body that has to be dropped.
    const QByteArray tooLarge(PuzzleDownloader::MaximumOverlayImageBytes + 1, 'x');
    ScriptedResponse streamedPastTheBound = png(tooLarge);
    // No length announced: the body is only found too large while it streams in.
    streamedPastTheBound.endsByClosing = true;
    // One failed image does not spoil the other: with an invalid start address the solve image is
    // still stored. A failure also never clears bytes held earlier in these cases. File, qrc and
    // ftp addresses cause no request, and a data address is decoded without the network.
    const Case cases[] = {
        {"BothStored", {{ImageKind::onStart, u"SERVER/start.png"_s}, {ImageKind::onSolve, u"SERVER/solve.png"_s}}, std::nullopt,
            {{"/start.png", png("START")}, {"/solve.png", png("SOLVE")}}, Images {{ImageKind::onStart, "START"}, {ImageKind::onSolve, "SOLVE"}},
            {u"GET /solve.png"_s, u"GET /start.png"_s}},
        {"InvalidAddressSkipped", {{ImageKind::onStart, u"http://exa mple.com/start.png"_s}, {ImageKind::onSolve, u"SERVER/solve.png"_s}}, std::nullopt,
            {{"/solve.png", png("SOLVE")}}, Images {{ImageKind::onSolve, "SOLVE"}}, {u"GET /solve.png"_s}},
        {"NotFoundKeepsTheEarlierBytes", {{ImageKind::onStart, u"SERVER/start.png"_s}}, Images {{ImageKind::onStart, "EARLIER"}},
            {{"/start.png", ScriptedResponse::text(404, "<html>not here</html>", "text/html")}}, Images {{ImageKind::onStart, "EARLIER"}},
            {u"GET /start.png"_s}},
        {"DroppedConnectionKeepsTheEarlierBytes", {{ImageKind::onSolve, u"SERVER/solve.png"_s}}, Images {{ImageKind::onSolve, "EARLIER"}},
            {{"/solve.png",
                [] {
                    // Built in a lambda called on the spot, because the flag has to be set on an
                    // object before it goes into the list.
                    ScriptedResponse dropped;
                    dropped.closeWithoutAnswer = true;
                    return dropped;
                }()}},
            Images {{ImageKind::onSolve, "EARLIER"}}, {u"GET /solve.png"_s}},
        {"AnnouncedPastTheBoundIsDropped", {{ImageKind::onStart, u"SERVER/start.png"_s}}, Images {{ImageKind::onStart, "EARLIER"}},
            {{"/start.png", png(tooLarge)}}, Images {{ImageKind::onStart, "EARLIER"}}, {u"GET /start.png"_s}},
        {"StreamedPastTheBoundIsDropped", {{ImageKind::onStart, u"SERVER/start.png"_s}}, std::nullopt, {{"/start.png", streamedPastTheBound}}, Images {},
            {u"GET /start.png"_s}},
        {"LocalAndOtherSchemesAreNotFetched", {{ImageKind::onStart, u"file:///etc/passwd"_s}, {ImageKind::onSolve, u"qrc:/overlay.png"_s}},
            Images {{ImageKind::onSolve, "EARLIER"}}, {}, Images {{ImageKind::onSolve, "EARLIER"}}, {}},
        {"FTPIsNotFetched", {{ImageKind::onStart, u"ftp://127.0.0.1/start.png"_s}}, std::nullopt, {}, Images {}, {}},
        {"DataAddressIsDecodedHere", {{ImageKind::onStart, u"data:image/png;base64,UE5HIQ=="_s}}, std::nullopt, {}, Images {{ImageKind::onStart, "PNG!"}}, {}},
        {"NoAddressesLeaveThePuzzleAlone", {}, std::nullopt, {}, std::nullopt, {}},
    };
    LoopbackOnlyGuard guard;
    // A lost connection is tried again after a delay; once is enough here.
    ScopedDefault noRetries(u"KTNetworkingMaximumRequestRetryCount"_s, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so no route or recorded request carries over from the one
        // before.
        LoopbackHTTPServer server;
        for (const auto &[path, response] : c.routes)
            server.setResponse("GET", path, response);
        auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
        // Without addresses the setter is not called at all, which keeps the puzzle in its
        // untouched state for the last case.
        if (!c.addresses.empty()) {
            std::map<ImageKind, QString> addresses;
            for (const auto &[kind, address] : c.addresses)
                addresses[kind] = QString(address).replace(u"SERVER"_s, u"http://127.0.0.1:%1"_s.arg(server.port()));
            puzzle->setOverlayImageURLStrings(addresses);
        }
        puzzle->setOverlayImageData(c.earlier);
        // The guard lives across the cases, so its record is emptied to count this case's requests
        // alone.
        guard.sent.clear();
        ASSERT_TRUE(fetchImages(puzzle));
        EXPECT_EQ(puzzle->overlayImageData(), c.expected);
        QStringList requests = received(server);
        // Two images are fetched side by side and may arrive in either order, so the list is
        // sorted before it is compared.
        requests.sort();
        // QtNetwork sends a GET once more when its connection closes without an answer.
        requests.removeDuplicates();
        EXPECT_EQ(requests, c.requests);
        // Counts the requests on the sending side, where QtNetwork's own repeat does not appear.
        // The dropped connection must therefore count as one, and refused schemes as none.
        EXPECT_EQ(qsizetype(guard.sent.size()), c.requests.size());
    }
}

TEST(PuzzleOverlayImages, BothImagesAreFetchedAtOnce)
{
    LoopbackHTTPServer server;
    ScriptedResponse start = png("START");
    // The body is held back until the test releases it, so this answer cannot finish early.
    start.holdBody = true;
    ScriptedResponse solve = png("SOLVE");
    solve.holdBody = true;
    server.setResponse("GET", "/start.png", start);
    server.setResponse("GET", "/solve.png", solve);
    auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
    puzzle->setOverlayImageURLStrings(std::map<ImageKind, QString> {
        {ImageKind::onStart, server.url(u"/start.png"_s).toString()}, {ImageKind::onSolve, server.url(u"/solve.png"_s).toString()}});
    bool done = false;
    PuzzleDownloader::downloadOverlayImages(puzzle, [&done] { done = true; });
    // Neither answer is finished before both requests have arrived.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    EXPECT_FALSE(done);
    // Nothing is stored while the answers are still open.
    EXPECT_FALSE(puzzle->overlayImageData());
    // Lets both answers finish. Had the second request waited for the first answer, the held count
    // would have stopped at one and the wait above would have failed.
    server.sendHeldBody(100);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(puzzle->overlayImageData(), (Images {{ImageKind::onStart, "START"}, {ImageKind::onSolve, "SOLVE"}}));
}

TEST(PuzzleOverlayImages, AnImageAskedAgainLaterArrivesAndTheDownloadFinishesWithIt)
{
    const auto json = fixture("nyt-json/lin313__crosswords_2023_02_12.json");
    // The puzzle file lives outside the project, so its absence skips the test and does not fail
    // it.
    if (!json)
        GTEST_SKIP() << "outside puzzle fixtures not found (expected ../shared/fixtures beside the project)";
    struct Case
    {
        const char *name;
        ScriptedResponse first;
    };
    // Announces 100 bytes but sends three, so the connection ends before the body is complete and
    // the download counts as lost.
    ScriptedResponse cut = png("STA");
    cut.declaredLength = 100;
    const Case cases[] = {
        {"TooManyRequests", ScriptedResponse::text(429, "slow down").withHeader("Retry-After", "0")},
        {"RequestTimeout", ScriptedResponse::text(408, "again")},
        {"LostConnection", cut},
    };
    LoopbackOnlyGuard guard;
    // Fixes the date the downloader works from, so that the pattern in the source's address is
    // filled in as 2024-03-07, the path the server answers below.
    platform::ScopedClock scoped(std::make_shared<platform::ManualClock>(vantrel::test::newYorkNoon(7).date()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHTTPServer server;
        // The puzzle names its image on the loopback server; nothing else of the file changes.
        QByteArray page = *json;
        // Changes a copy, because each case has a server with its own port and needs the original
        // address to replace.
        page.replace("https://www.nytimes.com/games-assets/overlays/Feb1223.start.png", server.url(u"/start.png"_s).toEncoded());
        server.setResponse("GET", "/svc/2024-03-07.json", ScriptedResponse::text(200, page, "application/json"));
        // The first request gets the failing answer and the next one the image. Retries keep their
        // default here, unlike in the first test, since the lost connection depends on one.
        server.setResponses("GET", "/start.png", {c.first, png("START")});
        auto source = PuzzleSource::puzzleSourceWithName(u"Times"_s, server.url().toString() + u"svc/%Y-%m-%d.json"_s, PuzzleSource::EveryDay);
        source->setUniqueIdentifier(PuzzleSource::kNewYorkTimesMiniUniqueID);
        const auto downloader = PuzzleDownloader::make(source, 0);
        auto delegate = std::make_shared<RecordingDelegate>();
        downloader->beginThreadedDownloadNotifying(delegate);
        // Only the downloader's own completion handler holds the image's request once it is sent.
        ASSERT_TRUE(waitUntil([&] { return delegate->states.size() >= 2; }));
        // The download may report itself finished only once the repeated image request is done, so
        // the image is checked right after this state without a further wait.
        EXPECT_EQ(delegate->states.back(), PuzzleDownloader::DownloadStateCode::finishedDownload);
        ASSERT_TRUE(downloader->downloadedPuzzle());
        EXPECT_EQ(downloader->downloadedPuzzle()->overlayImageData(), (Images {{ImageKind::onStart, "START"}}));
        // One failed request and one repeat: fewer would mean no retry took place, more would mean
        // it went on after success.
        EXPECT_EQ(server.requestsFor("/start.png").size(), 2);
    }
}
