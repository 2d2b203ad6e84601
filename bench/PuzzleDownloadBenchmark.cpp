// One puzzle download handled end to end against a loopback server on a thread of its own: the main thread's
// processor time from the start of the download to its last announcement (the network wait and the decoding on
// the worker pool are not in it), for an Across Lite, an NYT JSON and a Uclick XML puzzle. And cutting a
// puzzle's JSON out of a 2 MB page by each strategy, with the worst page there is, bounded and not.

#include <VantrelFoundation/Downloading/PuzzleDownloader.h>
#include <VantrelFoundation/Formats/WebScraper/EmbeddedJSONCrosswordPageScraper.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <Platform/Core/Text/Regex.h>

#include <LoopbackHTTPServer.h>

#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <future>
#include <vector>

using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;

namespace
{

QByteArray fixture(const char *relativePath)
{
    // The folder named in the environment wins over the one the build was configured with.
    const QString folder = qEnvironmentVariable("VANTREL_FIXTURES_DIR", QStringLiteral(VANTREL_FIXTURES_DIR));
    QFile file(folder + u'/' + QString::fromUtf8(relativePath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** The loopback server, made and run on a thread of its own so that its work is not the main thread's. */
class ServerThread : public QThread
{
public:
    explicit ServerThread(QByteArray body)
        : m_body(std::move(body))
    {
        start();
        m_port = m_portPromise.get_future().get();
    }
    ~ServerThread() override
    {
        quit();
        wait();
    }
    quint16 port() const { return m_port; }

protected:
    void run() override
    {
        LoopbackHTTPServer server;
        server.setResponse("GET", "/puzzle", ScriptedResponse::text(200, m_body, "application/octet-stream"));
        m_portPromise.set_value(server.port());
        exec();
    }

private:
    QByteArray m_body;
    std::promise<quint16> m_portPromise;
    quint16 m_port = 0;
};

class Done : public PuzzleDownloadDelegate
{
public:
    void puzzleDownloaderDidChangeState(const std::shared_ptr<PuzzleDownloader> &downloader) override
    {
        const auto state = downloader->downloadState();
        finished = state != PuzzleDownloader::DownloadStateCode::downloading;
        succeeded = state == PuzzleDownloader::DownloadStateCode::finishedDownload;
    }
    bool finished = false;
    bool succeeded = false;
};

void downloadBenchmark(benchmark::State &state, const char *file, const QString &identifier, qint32 format)
{
    const QByteArray body = fixture(file);
    if (body.isEmpty()) {
        state.SkipWithError("fixtures not found");
        return;
    }
    ServerThread server(body);
    auto source = PuzzleSource::puzzleSourceWithName(QStringLiteral("Bench"), QStringLiteral("http://127.0.0.1:%1/puzzle").arg(server.port()), 0);
    source->setUniqueIdentifier(identifier);
    source->setPuzzleFileFormat(format);
    // One download, `seconds` its share of the main thread's processor time; false when it failed.
    const auto download = [&source](double &seconds) {
        auto delegate = std::make_shared<Done>();
        const auto downloader = PuzzleDownloader::make(source, 0);
        const double before = vantrel::bench::threadMicros() / 1e6;
        downloader->beginThreadedDownloadNotifying(delegate);
        // Sleeps until the next event: the form with a time limit drops WaitForMoreEvents and spins, which would
        // count the whole network wait and the worker's decoding as the main thread's time.
        while (!delegate->finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        seconds = vantrel::bench::threadMicros() / 1e6 - before;
        return delegate->succeeded;
    };
    // The first download of the process also starts the network access's own thread and settings.
    double first = 0;
    if (!download(first)) {
        state.SkipWithError("the download failed");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        double seconds = 0;
        if (!download(seconds)) {
            state.SkipWithError("the download failed");
            return;
        }
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
    }
    state.counters["first_us"] = first * 1e6;
    state.counters["p50_us"] = vantrel::bench::percentile(micros, 0.5);
    state.counters["p90_us"] = vantrel::bench::percentile(micros, 0.9);
    state.counters["max_us"] = vantrel::bench::percentile(micros, 1.0);
}

// A fixed count: left to itself the library repeats until the measured time reaches half a second, and with
// well under a millisecond of the main thread's time per download that is thousands of downloads, each waiting
// some 40 ms on the loopback connection (the server's reply leaves in two segments, and the second waits for the
// acknowledgement the client delays).
constexpr benchmark::IterationCount DownloadIterations = 100;

void BM_DownloadMainThreadAcrossLite(benchmark::State &state)
{
    // A 21 × 21 Sunday.
    downloadBenchmark(state, "puz/shortyz__2010-7-4-LosAngelesTimes.puz", QStringLiteral("B0000000-0000-4000-8000-000000000001"), 0);
}
BENCHMARK(BM_DownloadMainThreadAcrossLite)->UseManualTime()->Iterations(DownloadIterations)->Unit(benchmark::kMicrosecond);

void BM_DownloadMainThreadNYTJSON(benchmark::State &state)
{
    // A 21 × 21 Sunday.
    downloadBenchmark(state, "nyt-json/lin313__crosswords_2023_01_01.json", PuzzleSource::kNewYorkTimesUniqueID, 0);
}
BENCHMARK(BM_DownloadMainThreadNYTJSON)->UseManualTime()->Iterations(DownloadIterations)->Unit(benchmark::kMicrosecond);

void BM_DownloadMainThreadUclickXML(benchmark::State &state)
{
    // 15 × 15, the largest Uclick fixture.
    downloadBenchmark(state, "uclick-xml/shortyz__usatodaytest.xml", QStringLiteral("B0000000-0000-4000-8000-000000000002"), 1);
}
BENCHMARK(BM_DownloadMainThreadUclickXML)->UseManualTime()->Iterations(DownloadIterations)->Unit(benchmark::kMicrosecond);

// A page of about 2 MB of markup with the JSON near its end.
QString largePage(const QString &carrier)
{
    QString page = QStringLiteral("<html><body>");
    const QString filler = QStringLiteral("<div class=\"row\"><span>Some text of the page</span></div>\n");
    while (page.size() < 2 * 1024 * 1024)
        page += filler;
    return page + carrier + QStringLiteral("</body></html>");
}

const QString pageJSON = QStringLiteral(R"({"size": 3, "grid": ["a","b","c","d","#","e","f","g","h"]})");

void BM_ExtractScriptTag2MB(benchmark::State &state)
{
    const QString page = largePage(QStringLiteral("<script id=\"xw\" type=\"application/json\">") + pageJSON + QStringLiteral("</script>"));
    for (auto _ : state)
        benchmark::DoNotOptimize(extractEmbeddedJSON(page, EmbeddedJSONExtractionStrategy::scriptTag(QStringLiteral("xw"))));
}
BENCHMARK(BM_ExtractScriptTag2MB)->Unit(benchmark::kMillisecond);

void BM_ExtractVariable2MB(benchmark::State &state)
{
    const QString page = largePage(QStringLiteral("<script>var xw = ") + pageJSON + QStringLiteral(";</script>"));
    for (auto _ : state)
        benchmark::DoNotOptimize(extractEmbeddedJSON(page, EmbeddedJSONExtractionStrategy::javaScriptVariable(QStringLiteral("xw"))));
}
BENCHMARK(BM_ExtractVariable2MB)->Unit(benchmark::kMillisecond);

// Declarations of the name that never close: each one's lazy match runs to the end of the page.
QString hostilePage(qsizetype bytes)
{
    return QStringLiteral("var p = {").repeated(bytes / 9);
}

// Without a bound, at sizes that still end: the time grows with the square of the size.
void BM_HostilePageUnbounded(benchmark::State &state)
{
    const QString page = hostilePage(state.range(0));
    const auto expression = platform::Regex::make(
        QStringLiteral("(?:var|let|const)\\s+p\\s*=\\s*(\\{[\\s\\S]*?\\}|\\[[\\s\\S]*?\\])\\s*;"), platform::Regex::Option::CaseInsensitive);
    for (auto _ : state)
        benchmark::DoNotOptimize(expression->firstMatch(page));
}
BENCHMARK(BM_HostilePageUnbounded)->Arg(16 * 1024)->Arg(32 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

// With the extraction's bound, at 2 MB.
void BM_HostilePageBounded2MB(benchmark::State &state)
{
    const QString page = hostilePage(2 * 1024 * 1024);
    for (auto _ : state) {
        try {
            extractEmbeddedJSON(page, EmbeddedJSONExtractionStrategy::javaScriptVariable(QStringLiteral("p")));
        } catch (const WebCrosswordScraperError &) {
        }
    }
}
BENCHMARK(BM_HostilePageBounded2MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
