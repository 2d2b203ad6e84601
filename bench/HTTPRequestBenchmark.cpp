// The HTTP layer against a loopback server on a thread of its own: 1,000 small GETs one after another and with
// eight in flight, and the main thread's processor time per request, with and without an observer building both
// network-log events. The URL session alone runs the same exchanges, so the layer's share is the difference; the
// layer's own steps are also timed from inside.

#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTFoundation/HTTP/KTNetworkLogging.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Network/URLSession.h>

#include <LoopbackHTTPServer.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;

namespace
{

constexpr int RequestsPerBatch = 1000;

// The server answers on its own thread, so the main thread's time is the client's alone.
class ServerThread final : public QThread
{
public:
    ServerThread()
    {
        start();
        m_ready.acquire();
    }
    ~ServerThread() override
    {
        quit();
        wait();
    }
    QUrl url() const { return m_url; }
    /** Connections the server accepted so far, read on its own thread. */
    int connectionCount()
    {
        int count = 0;
        QMetaObject::invokeMethod(
            m_server, [&] { count = m_server->connectionCount(); }, Qt::BlockingQueuedConnection);
        return count;
    }

protected:
    void run() override
    {
        LoopbackHTTPServer server;
        server.setResponse("GET", "/small", ScriptedResponse::text(200, R"({"puzzle":"2026-12-17","ok":true})", "application/json; charset=utf-8"));
        m_url = server.url(u"/small"_s);
        m_server = &server;
        m_ready.release();
        exec();
        m_server = nullptr;
    }

private:
    QSemaphore m_ready;
    QUrl m_url;
    LoopbackHTTPServer *m_server = nullptr;
};

ServerThread *s_server = nullptr;

ServerThread &server()
{
    return *s_server;
}

double mainThreadProcessorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void waitFor(const int &done, int total)
{
    while (done < total)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The next exchange starts on the event loop's next turn, as a caller's own code would after a completion: started
// inside the completion, Qt finds the connection still busy with the answer just read and opens another.
// `started` counts an exchange when it is queued, so two completions in one turn never queue one too many.
void startNext(int &started, int total, const std::function<void()> &startOne)
{
    if (started >= total)
        return;
    ++started;
    QMetaObject::invokeMethod(qApp, startOne, Qt::QueuedConnection);
}

// The layer's own main-thread work, timed from inside its steps: making the request, the send (storing the handler
// and queueing the start), the start (building what the session sends, the task and its registration, the "sent"
// notification and its observers) and the end (the answer mapped onto the request, the "received" notification and
// its observers, the retry decision, queueing the completion). The URL session's and Qt's work and the event loop's
// hand-overs between these steps fall outside; so does releasing the request. Processor time, so that a loaded machine
// taking the thread off its core does not count; reading that clock is a system call of about a microsecond or two,
// so the cost of an empty section, measured first, is taken off each section.
double s_layerSeconds = 0;
int s_layerSections = 0;
double s_emptySectionSeconds = 0;

class TimedSection
{
public:
    TimedSection()
        : m_start(mainThreadProcessorSeconds())
    {
    }
    ~TimedSection()
    {
        s_layerSeconds += mainThreadProcessorSeconds() - m_start;
        ++s_layerSections;
    }
    TimedSection(const TimedSection &) = delete;
    TimedSection &operator=(const TimedSection &) = delete;

private:
    double m_start;
};

class TimedRequest final : public KTHTTPRequest
{
public:
    explicit TimedRequest(const QUrl &url)
        : KTHTTPRequest(url)
    {
    }

    void sendRequestWithCompletionHandler(CompletionHandler handler) override
    {
        TimedSection section;
        KTHTTPRequest::sendRequestWithCompletionHandler(std::move(handler));
    }
    void internalSendRequest() override
    {
        TimedSection section;
        KTHTTPRequest::internalSendRequest();
    }
    // The answer's mapping starts here for an answered exchange (a failed one starts at its error).
    void setHttpResponseReceived(bool received) override
    {
        if (received && !m_answerStarted)
            m_answerStarted = mainThreadProcessorSeconds();
        KTHTTPRequest::setHttpResponseReceived(received);
    }
    void didFinishReading() override
    {
        const double start = m_answerStarted.value_or(mainThreadProcessorSeconds());
        m_answerStarted.reset();
        KTHTTPRequest::didFinishReading();
        s_layerSeconds += mainThreadProcessorSeconds() - start;
        ++s_layerSections;
    }

private:
    std::optional<double> m_answerStarted;
};

// Sends `total` GETs through the layer with at most `inFlight` at a time; answers how many did not end in a 200.
int sendThroughTheLayer(int total, int inFlight)
{
    int started = 0;
    int done = 0;
    int failures = 0;
    std::function<void()> startOne = [&] {
        std::shared_ptr<KTHTTPRequest> request;
        {
            TimedSection section;
            request = KTHTTPRequest::make<TimedRequest>(server().url());
        }
        KTHTTPRequest *raw = request.get();
        // The request holds its handler, so the handler names it without owning it.
        request->send([&, raw] {
            if (raw->status() != KTHTTPRequestStatus::finished || raw->responseStatusCode() != 200)
                ++failures;
            ++done;
            startNext(started, total, startOne);
        });
    };
    for (int i = 0; i < inFlight && started < total; ++i) {
        ++started;
        startOne();
    }
    waitFor(done, total);
    return failures;
}

// The same exchanges on a URL session alone.
int sendThroughTheSession(platform::URLSession &session, int total, int inFlight)
{
    int started = 0;
    int done = 0;
    int failures = 0;
    std::function<void()> startOne = [&] {
        auto task = session.dataTask(platform::URLRequest(server().url()), [&](auto, std::optional<platform::HTTPURLResponse> response, auto error) {
            if (error || !response || response->statusCode() != 200)
                ++failures;
            ++done;
            startNext(started, total, startOne);
        });
        task->resume();
    };
    for (int i = 0; i < inFlight && started < total; ++i) {
        ++started;
        startOne();
    }
    waitFor(done, total);
    return failures;
}

void report(benchmark::State &state, double processorSeconds, int failures, int connections)
{
    const double requests = double(state.iterations()) * RequestsPerBatch;
    state.counters["mainThreadCPU_us_per_request"] = processorSeconds / requests * 1e6;
    if (s_layerSections > 0)
        state.counters["layerOwn_us_per_request"] = (s_layerSeconds - s_layerSections * s_emptySectionSeconds) / requests * 1e6;
    state.counters["failures"] = failures;
    state.counters["connections"] = connections;
}

// Arguments: requests in flight.
void BM_KTHTTPRequestThousandGETs(benchmark::State &state)
{
    const int inFlight = int(state.range(0));
    sendThroughTheLayer(20, inFlight); // connections, the shared session and first-use tables
    s_layerSeconds = 0;
    s_layerSections = 0;
    double processor = 0;
    int failures = 0;
    const int connectionsBefore = server().connectionCount();
    for (auto _ : state) {
        const double before = mainThreadProcessorSeconds();
        failures += sendThroughTheLayer(RequestsPerBatch, inFlight);
        processor += mainThreadProcessorSeconds() - before;
    }
    report(state, processor, failures, server().connectionCount() - connectionsBefore);
}
BENCHMARK(BM_KTHTTPRequestThousandGETs)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// As above with an observer that asks the request of each notification for its log event, as the network log does.
void BM_KTHTTPRequestThousandGETsWithLogEvents(benchmark::State &state)
{
    const int inFlight = int(state.range(0));
    auto &center = platform::NotificationCenter::defaultCenter();
    int events = 0;
    const auto sent = center.addObserver(KTNetworkRequestSentNotification, nullptr, [&](const platform::Notification &notification) {
        if (const auto object = ktNetworkLoggingObject(notification)) {
            benchmark::DoNotOptimize(object->eventForLoggingRequest());
            ++events;
        }
    });
    const auto received = center.addObserver(KTNetworkResponseReceivedNotification, nullptr, [&](const platform::Notification &notification) {
        if (const auto object = ktNetworkLoggingObject(notification)) {
            benchmark::DoNotOptimize(object->eventForLoggingResponse());
            ++events;
        }
    });
    sendThroughTheLayer(20, inFlight);
    events = 0;
    s_layerSeconds = 0;
    s_layerSections = 0;
    double processor = 0;
    int failures = 0;
    const int connectionsBefore = server().connectionCount();
    for (auto _ : state) {
        const double before = mainThreadProcessorSeconds();
        failures += sendThroughTheLayer(RequestsPerBatch, inFlight);
        processor += mainThreadProcessorSeconds() - before;
    }
    report(state, processor, failures, server().connectionCount() - connectionsBefore);
    state.counters["events_per_request"] = double(events) / (double(state.iterations()) * RequestsPerBatch);
}
BENCHMARK(BM_KTHTTPRequestThousandGETsWithLogEvents)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_URLSessionThousandGETs(benchmark::State &state)
{
    const int inFlight = int(state.range(0));
    platform::URLSession session;
    sendThroughTheSession(session, 20, inFlight);
    s_layerSeconds = 0;
    s_layerSections = 0;
    double processor = 0;
    int failures = 0;
    const int connectionsBefore = server().connectionCount();
    for (auto _ : state) {
        const double before = mainThreadProcessorSeconds();
        failures += sendThroughTheSession(session, RequestsPerBatch, inFlight);
        processor += mainThreadProcessorSeconds() - before;
    }
    report(state, processor, failures, server().connectionCount() - connectionsBefore);
}
BENCHMARK(BM_URLSessionThousandGETs)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The layer's own work without input or output: making and configuring a request and building what the session sends.
void BM_KTHTTPRequestBuilding(benchmark::State &state)
{
    for (auto _ : state) {
        auto request = KTHTTPRequest::requestWithURL(server().url());
        request->setRequestHeaderValue(u"application/json"_s, u"Accept"_s);
        benchmark::DoNotOptimize(request->requestForCurrentConfiguration());
    }
}
BENCHMARK(BM_KTHTTPRequestBuilding)->Unit(benchmark::kMicrosecond);

// Both log events of an answered request, as an observer of the two notifications builds them.
void BM_KTHTTPRequestLogEvents(benchmark::State &state)
{
    auto request = KTHTTPRequest::requestWithURL(server().url());
    int done = 0;
    request->send([&] { ++done; });
    waitFor(done, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(request->eventForLoggingRequest());
        benchmark::DoNotOptimize(request->eventForLoggingResponse());
    }
}
BENCHMARK(BM_KTHTTPRequestLogEvents)->Unit(benchmark::kMicrosecond);

void measureEmptySection()
{
    constexpr int Sections = 20000;
    s_layerSeconds = 0;
    for (int i = 0; i < Sections; ++i)
        TimedSection section;
    s_emptySectionSeconds = s_layerSeconds / Sections;
    s_layerSeconds = 0;
    s_layerSections = 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The layer reads its settings; keep them (and anything else it might write) out of the user's folders.
    QTemporaryDir home;
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::setenv(variable, home.path().toUtf8().constData(), 1);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    measureEmptySection();
    {
        ServerThread thread;
        s_server = &thread;
        benchmark::RunSpecifiedBenchmarks();
        s_server = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
