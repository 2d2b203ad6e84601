// The aggregator's downloads against the loopback server with a real library in a temporary folder: each
// request's chain of attempts (retries, older puzzles, missing days), what is filed, the alerts the user sees
// and what the delegate hears, in order.

#include "AggregatorDownloadSupport.h"

#include <KTFoundation/HTTP/KTNetworkLogging.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

namespace
{

// Log lines beginning with "alert" hold the title, a colon and the message the user sees. Those
// beginning with "error" hold the code the delegate receives. The log keeps both kinds in one
// list, so their order is checked too.
const QString downloadFailed = u"alert Puzzle Download Failed: "_s;
const QString noConnection
    = u"Vantrel failed to connect to the web server for this puzzle. Are you connected to the internet? Please try again when you have a more reliable connection."_s;
// The phrase depends on the request: "from this source" when the newest puzzle was asked for, "for
// the specified date" when a day was given.
QString failedMessage(const char *phrase)
{
    return u"Vantrel failed to download a puzzle %1. Some sources have irregular publishing schedules or occasionally skip a regularly scheduled puzzle. Please try again later."_s
        .arg(QLatin1StringView(phrase));
}
const QString noPuzzle = u"alert No Puzzle Available: There is no puzzle available from this source for the selected date."_s;

// An answer of none is an empty 204, which says there is no puzzle for that day, while notFound is
// a 404. The html answer has status 200 but carries a page instead of a puzzle, and dropped closes
// the connection without a response.
enum class Answer { puzzle, none, notFound, html, dropped };

// One request with the state before it, the server's answers and the expected outcome. A field
// left out of a case keeps its empty default. Days are numbers in March 2024, except that 229 is
// February 29, the day before March 1 in that leap year.
struct Chain
{
    const char *name;
    /** Days of March 2024 filed, and recorded as missing, before the request. */
    QList<int> filed {};
    QList<int> missing {};
    /** The day asked for; 0 asks for the newest puzzle. */
    int day = 0;
    /** How the server answers a day's path (unlisted days: 404). */
    std::map<int, Answer> answers {};
    // In the order they are sent. Left empty, it means that the request has to be met without
    // asking the server.
    QList<int> expectedRequests {};
    /**
     * When set, the requests the chain sent (network-log notifications), and `expectedRequests` only the days
     * asked for: an answer ended by closing the connection may make Qt send the same GET once more by itself.
     */
    int attempts = 0;
    QStringList expectedLog {};
    // Days that must be recorded as missing afterwards. A day that was recorded but is not listed
    // here does not fail the test.
    QList<int> expectedMissing {};
};

class PuzzleAggregatorChain : public AggregatorDownloadTest, public ::testing::WithParamInterface<Chain>
{
};

} // namespace

TEST_P(PuzzleAggregatorChain, AsksFilesAndReportsInOrder)
{
    const Chain &chain = GetParam();
    for (const int day : chain.filed)
        file(day);
    for (const int day : chain.missing)
        recordMissing(day);
    // Answers are scripted before the download starts, so that the first attempt already meets
    // them.
    for (const auto &[day, answer] : chain.answers) {
        switch (answer) {
        case Answer::puzzle:
            m_server.setResponse("GET", dayPath(day), m_puz);
            break;
        case Answer::none:
            m_server.setResponse("GET", dayPath(day), ScriptedResponse::text(204));
            break;
        case Answer::notFound:
            m_server.setResponse("GET", dayPath(day), ScriptedResponse::text(404, "Not Found"));
            break;
        case Answer::html:
            m_server.setResponse("GET", dayPath(day), ScriptedResponse::text(200, "<html><body>Oops</body></html>", "text/html"));
            break;
        case Answer::dropped: {
            ScriptedResponse drop;
            drop.closeWithoutAnswer = true;
            m_server.setResponse("GET", dayPath(day), drop);
            break;
        }
        }
    }

    int sent = 0;
    // Registered before the download so that the first attempt is counted as well. It counts what
    // the chain itself sends, which can differ from the number of GETs reaching the server.
    const platform::ObserverToken counter = platform::NotificationCenter::defaultCenter().addObserver(
        KTNetworkRequestSentNotification, nullptr, [&sent](const platform::Notification &) { ++sent; });
    // Day 0 becomes an empty date, which asks for the newest puzzle. Other days are passed as noon
    // in New York.
    m_aggregator->downloadPuzzle(m_source, chain.day ? std::optional(newYorkNoon(chain.day)) : std::nullopt);
    // A day that is already filed needs no request, so the source may be free again by now. In the
    // other cases it has to be held until the chain ends.
    EXPECT_TRUE(m_aggregator->isDownloading(*m_source) || chain.expectedRequests.isEmpty());
    // Waits for as many log lines as the case expects. The full comparison below then also catches
    // lines that are wrong or out of order.
    runUntilLogged(chain.expectedLog.size());

    QStringList expectedRequests;
    for (const int day : chain.expectedRequests)
        expectedRequests << QString::fromLatin1(dayPath(day));
    if (chain.attempts) {
        EXPECT_EQ(sent, chain.attempts);
        QStringList days = getRequests();
        // The eleven attempts of the dropped case ask for the same path, so without duplicates a
        // single day is left to compare.
        days.removeDuplicates();
        EXPECT_EQ(days, expectedRequests);
    } else {
        EXPECT_EQ(getRequests(), expectedRequests) << getRequests().join(u' ').toStdString();
    }
    EXPECT_EQ(m_log.lines, chain.expectedLog) << m_log.lines.join(u" | "_s).toStdString();
    EXPECT_FALSE(m_aggregator->isDownloading(*m_source)) << "every ending releases the source";
    for (const int day : chain.expectedMissing)
        EXPECT_TRUE(isMissing(day)) << day;
    // Whatever ended the chain, a puzzle filed is a file with a row; nothing else is filed.
    const bool filedNew = std::any_of(chain.expectedLog.begin(), chain.expectedLog.end(), [](const QString &line) { return line.startsWith(u"finished"_s); })
        && !chain.expectedRequests.isEmpty();
    const QStringList files = QDir(m_dir.filePath(u"Library/Puzzles/Morning Grid"_s)).entryList({u"*.vantrel"_s});
    // A finished line alone does not prove a new file, because a day filed earlier is reported the
    // same way. With day 7 already filed and no request sent, one file is expected, 1 + 0; a fresh
    // download into an empty library gives 0 + 1.
    EXPECT_EQ(files.size(), chain.filed.size() + (filedNew ? 1 : 0)) << files.join(u", "_s).toStdString();
}

// The newest day is March 7. Filed and missing days are passed over, so 7 filed and 6 missing
// leads to 5. A walk stops after six days, 7 down to 2, with error 0. Stepping back one day is
// silent, but two days or more brings a notice after the finished line. Five missing days in a
// row, 6 to 2, mean error 6 instead. A single day answered with 204 ends at once with error 4,
// whereas an error page starts a walk back. Ten retries after the first attempt make eleven.
INSTANTIATE_TEST_SUITE_P(Requests, PuzzleAggregatorChain,
    ::testing::Values(Chain {.name = "TheNewestPuzzleIsFiled", .answers = {{7, Answer::puzzle}}, .expectedRequests = {7}, .expectedLog = {finishedDay(7)}},
        Chain {.name = "IndexTwoAfterAFiledAndAMissingDay",
            .filed = {7},
            .missing = {6},
            .answers = {{5, Answer::puzzle}},
            .expectedRequests = {5},
            .expectedLog = {finishedDay(5)}},
        Chain {.name = "AFiledDayIsHandedOverWithoutARequest", .filed = {7}, .day = 7, .expectedLog = {finishedDay(7)}},
        Chain {.name = "ADayWithoutAPuzzle",
            .day = 5,
            .answers = {{5, Answer::none}},
            .expectedRequests = {5},
            .expectedLog = {noPuzzle, u"error 4"_s},
            .expectedMissing = {5}},
        Chain {.name = "ADayKnownToBeMissingIsAskedForAgain",
            .missing = {5},
            .day = 5,
            .answers = {{5, Answer::none}},
            .expectedRequests = {5},
            .expectedLog
            = {u"alert No Puzzle Available: Vantrel tried again to download the puzzle for the selected date, but the source still doesn\u2019t have one. It may have skipped that date, or it may no longer keep puzzles that old online."_s,
                u"error 4"_s}},
        Chain {.name = "NoPuzzleForTheNewestTakesThePreviousDay",
            .answers = {{7, Answer::none}, {6, Answer::puzzle}},
            .expectedRequests = {7, 6},
            .expectedLog = {finishedDay(6)},
            .expectedMissing = {7}},
        Chain {.name = "TheDayBeforeTheNewestNeedsNoNotice",
            .answers = {{7, Answer::notFound}, {6, Answer::puzzle}},
            .expectedRequests = {7, 6},
            .expectedLog = {finishedDay(6)}},
        Chain {.name = "AnOlderPuzzleIsNoticed",
            .answers = {{7, Answer::notFound}, {6, Answer::notFound}, {5, Answer::puzzle}},
            .expectedRequests = {7, 6, 5},
            .expectedLog = {finishedDay(5),
                u"alert Newest Puzzle Unavailable: Vantrel couldn\u2019t download the newest puzzle from Morning Grid, so it downloaded the puzzle for March 5, 2024 instead."_s}},
        Chain {.name = "SixNotFoundThenFailed",
            .expectedRequests = {7, 6, 5, 4, 3, 2},
            .expectedLog = {downloadFailed + failedMessage("from this source"), u"error 0"_s}},
        Chain {.name = "AnErrorPageForADayWalksBackFromIt",
            .day = 5,
            .answers = {{5, Answer::html}},
            .expectedRequests = {5, 4, 3, 2, 1, 229},
            .expectedLog = {downloadFailed + failedMessage("for the specified date"), u"error 0"_s}},
        Chain {.name = "FiveMissingDaysMeanNoOlderPuzzles",
            .filed = {7},
            .missing = {6, 5, 4, 3},
            .expectedRequests = {2},
            .expectedLog
            = {u"alert No Older Puzzles Available: Morning Grid doesn\u2019t have any older puzzles available to download. Some sources only keep their most recent puzzles online."_s,
                u"error 6"_s},
            .expectedMissing = {2}},
        Chain {.name = "ALostConnectionIsRetriedTenTimes",
            .day = 5,
            .answers = {{5, Answer::dropped}},
            .expectedRequests = {5},
            .attempts = 11,
            .expectedLog = {downloadFailed + noConnection, u"error 0"_s}}),
    [](const ::testing::TestParamInfo<Chain> &info) { return std::string(info.param.name); });

TEST_F(AggregatorDownloadTest, ASecondRequestIsToldApartAndTheFirstGoesOn)
{
    m_server.setResponse("GET", dayPath(7), m_puz);
    m_aggregator->downloadPuzzle(m_source, std::nullopt);
    // No events are processed between the two calls, so the first request is certainly still under
    // way when this one arrives.
    m_aggregator->downloadPuzzle(m_source, newYorkNoon(3));
    EXPECT_TRUE(m_aggregator->isDownloading(*m_source));
    runUntilLogged(2);
    // The refusal, error 5, is logged first because the first request has yet to get its answer.
    // It brings no alert and does not disturb that download.
    EXPECT_EQ(m_log.lines, (QStringList {u"error 5"_s, finishedDay(7)}));
    ASSERT_EQ(m_log.downloaders.size(), 2);
    ASSERT_NE(m_log.downloaders.at(0), nullptr);
    // The delegate gets the refused request's own downloader, recognisable by its date of March 3,
    // and not the one that is running. Whole days are compared, so the time of day plays no part.
    EXPECT_EQ(m_log.downloaders.at(0)->puzzleHistoryDate()->dayOfCommonEra(), newYorkNoon(3).dayOfCommonEra()) << "the refused request's downloader";
    EXPECT_EQ(getRequests(), QStringList {QString::fromLatin1(dayPath(7))});
    EXPECT_TRUE(isArchived(7));

    // A source that is not on the web asks for nothing and hears nothing.
    const auto local = PuzzleSourceUI::puzzleSourceWithName(u"Local"_s, u"unsorted"_s, 127);
    m_aggregator->downloadPuzzle(local, std::nullopt);
    EXPECT_FALSE(m_aggregator->isDownloading(*local));
    // Gives a late line the chance to arrive; without the wait, an unchanged count would prove
    // little.
    settle();
    EXPECT_EQ(m_log.lines.size(), 2);
    // An attempt that is no longer under way is not listened to.
    m_aggregator->puzzleDownloaderDidChangeState(m_log.downloaders.at(1));
    // This downloader is for the same source but was never started by the aggregator, so a
    // matching source must not be enough for its state to be acted on.
    m_aggregator->puzzleDownloaderDidChangeState(PuzzleDownloader::make(m_source, 0));
    settle();
    EXPECT_EQ(m_log.lines.size(), 2);
}

TEST_F(AggregatorDownloadTest, CancellingEndsAWalkThroughDaysWithoutAPuzzleAtOnce)
{
    // Every day answers 204: the user ends the walk before its limit does.
    for (int day = 1; day <= 7; ++day)
        m_server.setResponse("GET", dayPath(day), ScriptedResponse::text(204));
    m_aggregator->downloadPuzzle(m_source, std::nullopt);
    // Three requests place the cancellation in the middle of the walk, which would otherwise go on
    // to six.
    vantrel::test::waitUntil([&] { return getRequests().size() >= 3; });
    m_aggregator->cancelDownloads(*m_source);
    // Taken straight after the cancellation and before further waiting, so a request that reaches
    // the server later shows up as a larger number.
    const qsizetype sent = getRequests().size();
    runUntilLogged(1);
    // A cancellation is reported to the delegate as error 2 and shows no alert, since the user
    // asked for it.
    EXPECT_EQ(m_log.lines, QStringList {u"error 2"_s}) << "no alert";
    EXPECT_LE(getRequests().size(), sent) << "nothing more is asked";
    EXPECT_FALSE(m_aggregator->isDownloading(*m_source));

    // The source downloads again afterwards.
    m_server.setResponse("GET", dayPath(2), m_puz);
    m_aggregator->downloadPuzzle(m_source, newYorkNoon(2));
    runUntilLogged(2);
    EXPECT_EQ(m_log.lines.last(), finishedDay(2));
}

TEST_F(AggregatorDownloadTest, CancellingBeforeTheFirstAttemptStartsFreesTheSourceOnce)
{
    m_server.setResponse("GET", dayPath(7), m_puz);
    m_aggregator->downloadPuzzle(m_source, std::nullopt);
    // Called before the event loop has run, so the first attempt has not been sent and there is no
    // answer that could end the chain. The cancellation itself has to free the source and report
    // once.
    m_aggregator->cancelDownloads(*m_source);
    runUntilLogged(1);
    EXPECT_EQ(m_log.lines, QStringList {u"error 2"_s}) << "reported once, without an alert";
    EXPECT_TRUE(getRequests().isEmpty());
    EXPECT_FALSE(m_aggregator->isDownloading(*m_source));

    // Nothing was filed or found missing by the cancelled request, so the newest puzzle is still
    // that of March 7.
    m_aggregator->downloadPuzzle(m_source, std::nullopt);
    runUntilLogged(2);
    EXPECT_EQ(m_log.lines.last(), finishedDay(7)) << "not 5: the source is free";
}

TEST_F(AggregatorDownloadTest, AnEmptyAnswerForEveryDayEndsWithinTheLimitsOfAMissingPuzzle)
{
    // Ten weeks of 204s: a walk that did not count them would go through all of them and on.
    QList<QByteArray> paths;
    // Steps through real dates because the range crosses two month ends and the turn of the year.
    // From March 7 back to December 28 it covers 71 days, far more than the walk may ask for.
    for (QDate day(2024, 3, 7); day >= QDate(2023, 12, 28); day = day.addDays(-1)) {
        // The same path form that the source asks for, for example /d/20240307.puz.
        paths << "/d/" + day.toString(u"yyyyMMdd"_s).toLatin1() + ".puz";
        m_server.setResponse("GET", paths.last(), ScriptedResponse::text(204));
    }
    m_aggregator->downloadPuzzle(m_source, std::nullopt);
    runUntilLogged(2);
    // Six days, 7 down to 2, is the limit that also applies to 404 answers. An empty answer
    // therefore has to count as a failed day, or the walk would not stop here.
    EXPECT_EQ(getRequests(),
        (QStringList {QString::fromLatin1(dayPath(7)), QString::fromLatin1(dayPath(6)), QString::fromLatin1(dayPath(5)), QString::fromLatin1(dayPath(4)),
            QString::fromLatin1(dayPath(3)), QString::fromLatin1(dayPath(2))}));
    EXPECT_EQ(m_log.lines, (QStringList {downloadFailed + failedMessage("from this source"), u"error 0"_s}));
    EXPECT_FALSE(m_aggregator->isDownloading(*m_source));
    // The six days are recorded as missing even though the request as a whole failed, so later
    // requests for the newest puzzle can pass over them.
    for (int day = 2; day <= 7; ++day)
        EXPECT_TRUE(isMissing(day)) << day;
}

namespace
{

/** An archive whose filing gives neither a file nor an error. */
class ArchiveFilingNothing : public PuzzleArchive
{
public:
    ArchiveFilingNothing(const QUrl &folder, const QList<std::shared_ptr<PuzzleSource>> &sources)
        : PuzzleArchive(folder, sources)
    {
    }
    using PuzzleArchive::savePuzzle;
    // Returning nothing without an error leaves it to the aggregator to notice that no file was
    // made. Overriding one overload would hide the others of the base class, which is why the
    // using-declaration above brings them back.
    std::optional<QUrl> savePuzzle(const PuzzleData &) override { return std::nullopt; }
};

class FilingWithoutAFile : public AggregatorDownloadTest
{
protected:
    void SetUp() override
    {
        // The factory is shared by the whole process. It is set before the base SetUp, so an
        // archive created there is already the one that files nothing.
        PuzzleAggregator::setPuzzleArchiveFactory(
            [](const QUrl &folder, const QList<std::shared_ptr<PuzzleSource>> &sources) { return PuzzleArchive::make<ArchiveFilingNothing>(folder, sources); });
        AggregatorDownloadTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base fixture is taken down first, then the factory is cleared
        // so that later tests get an ordinary archive.
        AggregatorDownloadTest::TearDown();
        PuzzleAggregator::setPuzzleArchiveFactory({});
    }
};

} // namespace

TEST_F(FilingWithoutAFile, IsAFailureToSaveThatLetsTheSourceDownloadAgain)
{
    m_server.setResponse("GET", dayPath(5), m_puz);
    // The second round repeats the first exactly. It would log error 5 if the failed save had left
    // the source marked as downloading.
    for (int request = 1; request <= 2; ++request) {
        m_aggregator->downloadPuzzle(m_source, newYorkNoon(5));
        runUntilLogged(2 * request);
        // Each round adds an alert and an error, so round 1 expects 2 lines and round 2 expects 4.
        // The assertion stops the test before the index below could run past the end.
        ASSERT_EQ(m_log.lines.size(), 2 * request);
        EXPECT_TRUE(m_log.lines.at(2 * request - 2).startsWith(u"alert Failed To Save"_s)) << m_log.lines.at(2 * request - 2).toStdString();
        EXPECT_EQ(m_log.lines.last(), u"error 1"_s) << "not 5: the first request no longer holds the source";
        EXPECT_FALSE(m_aggregator->isDownloading(*m_source));
    }
    // Since nothing was filed the first time, the same day has to be fetched again and not handed
    // over from the library.
    EXPECT_EQ(getRequests().size(), 2);
}

// Needs no server or library: the texts depend on a downloader and an error code, so nothing is
// downloaded here.
TEST(PuzzleAggregatorAlertTexts, FollowTheCodeAndTheAttempt)
{
    const auto source = PuzzleSourceUI::puzzleSourceWithName(u"Morning Grid"_s, u"https://127.0.0.1/%Y%m%d.puz"_s, 127);
    const auto newest = PuzzleDownloader::make(source, 0);
    // Differs from the one above in having a date, and that decides which phrase the failure
    // message uses.
    const auto dated = PuzzleDownloader::make(source, 0, newYorkNoon(5));
    const auto text = [](const PuzzleDownloader &downloader, long code) {
        const auto texts = PuzzleAggregator::alertTexts(downloader, code);
        // Joins title and message in the form used by the log lines. The word "none" stands for a
        // code without texts, for which no alert is shown.
        return texts ? texts->first + u": "_s + texts->second : u"none"_s;
    };
    EXPECT_EQ(text(*newest, PuzzleAggregatorErrorDownloadFailed), u"Puzzle Download Failed: "_s + failedMessage("from this source"));
    EXPECT_EQ(text(*dated, PuzzleAggregatorErrorDownloadFailed), u"Puzzle Download Failed: "_s + failedMessage("for the specified date"));
    EXPECT_EQ(text(*newest, PuzzleAggregatorErrorSaveFailed),
        u"Failed To Save: The downloaded puzzle could not be saved to the puzzle folder. Please make sure your disk is not full and you have permission to access your home folder."_s);
    // These two codes reach the delegate without an alert, in line with the bare error 2 and error
    // 5 in the logs of the tests above.
    EXPECT_EQ(text(*newest, PuzzleAggregatorErrorCancelled), u"none"_s);
    EXPECT_EQ(text(*newest, PuzzleAggregatorErrorAlreadyDownloading), u"none"_s);
    EXPECT_EQ(text(*newest, PuzzleAggregatorErrorPuzzleExists),
        u"Puzzle Exists: The requested puzzle could not be saved to because an existing puzzle file already exists."_s);
    // A number that is no known code still gets a general text, not an empty result, so an
    // unforeseen failure does not pass unnoticed.
    EXPECT_EQ(text(*newest, 42), u"Unknown Error: Something unexpected prevented the puzzle from being downloaded."_s);
    // A display name with "%@" in it is inserted as it is.
    source->setConfiguredDisplayName(u"Grid %@ 100%"_s);
    // The name was changed after the downloader had been made, so it has to be read from the
    // source when the text is built. The percent signs in it must not be taken for placeholders.
    EXPECT_EQ(text(*newest, PuzzleAggregatorErrorNoOlderPuzzles),
        u"No Older Puzzles Available: Grid %@ 100% doesn\u2019t have any older puzzles available to download. Some sources only keep their most recent puzzles online."_s);
}
