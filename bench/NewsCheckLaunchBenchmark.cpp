// The news check must not hold the launch up: from the start of main to the end of did-finish-launching with
// news checks on (a loopback server that answers only after 2 s) and off. One application object per process, so
// each run is a child process (this program started again with --launch-news or --launch-quiet) that measures its
// own span and prints it; the parent serves the feed meanwhile and reports the span as the iteration's time.

#include <KTUIKit/Application/KTApplication.h>
#include <KTUIKit/Application/KTApplicationDelegate.h>
#include <KTUIKit/Application/KTApplicationInfo.h>
#include <KTUIKit/Application/KTUserInterfaceApplicationDelegate.h>
#include <KTUIKit/News/KTFeedNewsPresenter.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Application/Application.h>

#include <LoopbackHTTPServer.h>

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;

namespace
{

QString s_program;
std::unique_ptr<LoopbackHTTPServer> s_server;

/** Runs one child while the event loop serves the feed; answers the child's measured span in nanoseconds. */
std::optional<qint64> runChild(const QString &mode)
{
    QProcess child;
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"VANTREL_BENCH_NEWS_URL"_s, s_server->url(QString()).toString());
    child.setProcessEnvironment(environment);
    // The answer comes 2 s after the question, whatever the child does meanwhile.
    QTimer release;
    QObject::connect(&release, &QTimer::timeout, [] { s_server->sendHeldBody(1 << 20); });
    release.start(2000);
    child.start(s_program, {mode});
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    if (child.state() != QProcess::NotRunning || child.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const qint64 span = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n').value(0).toLongLong(&ok);
    return ok ? std::optional<qint64>(span) : std::nullopt;
}

void measure(benchmark::State &state, const QString &mode)
{
    const int before = int(s_server->requests().size());
    for (auto _ : state) {
        const std::optional<qint64> span = runChild(mode);
        if (!span) {
            state.SkipWithError("the launch did not finish");
            return;
        }
        state.SetIterationTime(double(*span) / 1e9);
    }
    state.counters["news_requests"] = double(int(s_server->requests().size()) - before) / double(state.iterations());
}

void BM_LaunchWithNewsCheckOn(benchmark::State &state)
{
    measure(state, u"--launch-news"_s);
}
BENCHMARK(BM_LaunchWithNewsCheckOn)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_LaunchWithNewsCheckOff(benchmark::State &state)
{
    measure(state, u"--launch-quiet"_s);
}
BENCHMARK(BM_LaunchWithNewsCheckOff)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

/** The child: the application, a plain kit delegate, the news setting, and the launch up to its end. */
int launchChild(int argc, char **argv, std::chrono::steady_clock::time_point start, bool news)
{
    KTApplication app(argc, argv);
    auto &defaults = platform::UserDefaults::standard();
    defaults.setValue(KTUserInterfaceApplicationDelegate::KTEnableNewsChecksKey(), news);
    defaults.setValue(KTNewsCheckBaseURLKey(), qEnvironmentVariable("VANTREL_BENCH_NEWS_URL"));
    KTFeedNewsPresenter::install();
    KTApplicationDelegate delegate;
    platform::Application::setDelegate(&delegate);
    app.finishLaunching();
    const auto span = std::chrono::steady_clock::now() - start;
    std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(span).count()));
    std::fflush(stdout);
    // Outside the measured span: the check's request goes out, so the parent sees that it was made.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    platform::Application::setDelegate(nullptr);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const auto start = std::chrono::steady_clock::now();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && (std::strcmp(argv[1], "--launch-news") == 0 || std::strcmp(argv[1], "--launch-quiet") == 0))
        return launchChild(argc, argv, start, std::strcmp(argv[1], "--launch-news") == 0);

    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString path = home.path() + u'/' + QString::fromLatin1(variable);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
    qputenv("HOME", QFile::encodeName(home.path()));

    QCoreApplication app(argc, argv);
    s_program = QCoreApplication::applicationFilePath();
    s_server = std::make_unique<LoopbackHTTPServer>();
    ScriptedResponse feed = ScriptedResponse::text(200,
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><item><priority>high</priority><guid>b-1</guid><description>News</description></item>"
        "</channel></rss>",
        "application/rss+xml");
    feed.holdBody = true;
    s_server->setResponse("GET", "/news/check.php", feed);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s_server.reset();
    return 0;
}
