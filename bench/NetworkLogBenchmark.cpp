// The network log's costs: redacting one event of 1 MB (a JSON reply, a form body) with 20 secrets in use, and the
// secrets' forms alone; the log window's own console, kept at the length it trims to, taking one 10 KB event after
// another until painted (median, 99th percentile and the longest, on the clock and in the main thread's processor
// time); and a queue as full as the console's bound (20,971,520 UTF-16 units of 10 KB events) written out when the
// window shows, until painted.

#include <KTUIKit/NetworkLog/KTNetworkLogWindowController.h>

#include <KTFoundation/HTTP/KTNetworkLogRedaction.h>

#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

constexpr qsizetype Megabyte = 1'000'000;
constexpr qsizetype ConsoleBudget = 20'971'520;

QStringList twentySecrets()
{
    QStringList secrets;
    for (int i = 0; i < 20; ++i)
        secrets << u"s3cr\"et %1 p@ss/word&%2"_s.arg(i).arg(i * 7919);
    return secrets;
}

// A JSON reply of about `size` units: records with plain members, a token member every tenth record and one of
// the secrets, JSON-escaped, every hundredth.
QString jsonReply(qsizetype size, const QStringList &secrets)
{
    QString text = u"{\"items\": [\n"_s;
    for (int record = 0; text.size() < size; ++record) {
        text += u"  {\"id\": %1, \"title\": \"Crossword number %1 of the archive\", \"author\": \"Someone\", \"date\": \"2024-01-01\""_s.arg(record);
        if (record % 10 == 0)
            text += u", \"token\": \"abc\\\"def%1\""_s.arg(record);
        if (record % 100 == 0)
            text += u", \"note\": \"%1\""_s.arg(QString(secrets.at(record / 100 % secrets.size())).replace(u"\""_s, u"\\\""_s));
        text += u"},\n"_s;
    }
    return text + u"]}"_s;
}

// A URL-encoded form body of about `size` units, a password field every fiftieth pair.
QString formBody(qsizetype size, const QStringList &secrets)
{
    QString text;
    for (int pair = 0; text.size() < size; ++pair) {
        if (!text.isEmpty())
            text += u'&';
        if (pair % 50 == 0) {
            const QString secret = secrets.at(pair / 50 % secrets.size());
            text += u"password="_s + QString::fromLatin1(QUrl::toPercentEncoding(secret, " ")).replace(u' ', u'+');
        } else {
            text += u"field%1=value+number+%1"_s.arg(pair);
        }
    }
    return text;
}

enum class Redaction { Whole, SecretsOnly };

void redactEvent(benchmark::State &state, const QString &content, Redaction redaction = Redaction::Whole)
{
    const QStringList secrets = twentySecrets();
    const QString url = u"https://user:%1@example.test/path/%2?token=x&q=%1"_s.arg(
        QString::fromLatin1(QUrl::toPercentEncoding(secrets.at(3))), QString::fromLatin1(QUrl::toPercentEncoding(secrets.at(4))));
    double totalMilliseconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (redaction == Redaction::SecretsOnly) {
            benchmark::DoNotOptimize(ktRedactSecrets(content, secrets));
        } else {
            benchmark::DoNotOptimize(ktRedactedURLString(url, secrets));
            benchmark::DoNotOptimize(ktRedactedContent(content, secrets));
        }
        totalMilliseconds += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["ms_per_MB"] = totalMilliseconds / double(state.iterations()) / (double(content.size()) / double(Megabyte));
}

void BM_RedactJSONReply1MB(benchmark::State &state)
{
    redactEvent(state, jsonReply(Megabyte, twentySecrets()));
}
BENCHMARK(BM_RedactJSONReply1MB)->Unit(benchmark::kMillisecond);

void BM_RedactFormBody1MB(benchmark::State &state)
{
    redactEvent(state, formBody(Megabyte, twentySecrets()));
}
BENCHMARK(BM_RedactFormBody1MB)->Unit(benchmark::kMillisecond);

// The share of the secrets' forms alone (the rest is the two credential patterns).
void BM_RedactSecretsOnlyJSONReply1MB(benchmark::State &state)
{
    redactEvent(state, jsonReply(Megabyte, twentySecrets()), Redaction::SecretsOnly);
}
BENCHMARK(BM_RedactSecretsOnlyJSONReply1MB)->Unit(benchmark::kMillisecond);

// The network log's own controller and console, its window shown (or hidden while the queue fills). Events are
// redacted on arrival as always; no secrets are in use here, so the redaction costs only its two patterns.
class Log
{
public:
    Log()
    {
        m_controller.setRequestSensitiveStringsProvider([] { return QStringList(); });
        m_controller.setResponseSensitiveStringsProvider([] { return QStringList(); });
        m_controller.window()->resize(900, 700);
    }

    void show()
    {
        m_controller.showWindow();
        paint();
    }

    void record(const QString &content)
    {
        m_controller.recordNetworkLoggingEvent(std::make_shared<KTNetworkLoggingEvent>(KTNetworkLoggingEventPhase::response, content, std::nullopt));
        m_recordedLength += content.size();
    }

    /** Lays out and paints what changed, as the end of the event-loop turn does. */
    void paint()
    {
        m_controller.consoleTextView()->viewport()->repaint();
        QApplication::processEvents();
    }

    qsizetype consoleLength() const { return m_controller.consoleTextView()->document()->characterCount() - 1; }
    /** The content recorded so far, the events' headers left out. */
    qsizetype recordedLength() const { return m_recordedLength; }

private:
    KTNetworkLogWindowController m_controller;
    qsizetype m_recordedLength = 0;
};

// A 10 KB reply as the log shows one: a JSON body in lines of about 100 units.
QString tenKilobyteEvent(int number)
{
    QString text = u"{\"puzzles\": %1, \"items\": [\n"_s.arg(number);
    while (text.size() < 10'000)
        text += u"  {\"id\": %1, \"title\": \"Crossword number %1 of the archive\", \"author\": \"Someone\"},\n"_s.arg(text.size());
    return text + u"]}"_s;
}

// The console at the length it keeps after trimming, taking one event after another until painted: about one
// append in a hundred crosses the console's bound and trims it back, and that one is in the figures too.
void BM_AppendTenKilobyteEventToFullConsole(benchmark::State &state)
{
    Log log;
    int number = 0;
    // Filled while hidden, then written out at once, which is quicker than showing each event.
    while (log.recordedLength() < KTNetworkLogWindowController::TrimmedConsoleLength - 20'000)
        log.record(tenKilobyteEvent(number++));
    log.show();
    std::vector<double> wall;
    std::vector<double> processor;
    for (auto _ : state) {
        const QString event = tenKilobyteEvent(number++);
        QElapsedTimer timer;
        timer.start();
        const double before = vantrel::bench::threadMicros();
        log.record(event);
        log.paint();
        processor.push_back(vantrel::bench::threadMicros() - before);
        wall.push_back(double(timer.nsecsElapsed()) / 1000.0);
        state.SetIterationTime(wall.back() / 1e6);
    }
    state.counters["p50_us"] = vantrel::bench::percentile(wall, 0.5);
    state.counters["p99_us"] = vantrel::bench::percentile(wall, 0.99);
    state.counters["max_us"] = vantrel::bench::percentile(wall, 1.0);
    state.counters["cpu_p50_us"] = vantrel::bench::percentile(processor, 0.5);
    state.counters["cpu_p99_us"] = vantrel::bench::percentile(processor, 0.99);
    state.counters["console_MB"] = double(log.consoleLength()) / double(Megabyte);
}
// 400 events of 10 KB: the console crosses its bound a few times.
BENCHMARK(BM_AppendTenKilobyteEventToFullConsole)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);

// A queue as full as it gets (the console's bound, in 10 KB events) written out when the window shows, until painted.
void BM_WriteOutFullQueue(benchmark::State &state)
{
    qsizetype queued = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto log = std::make_unique<Log>();
        for (int number = 0; log->recordedLength() + 10'100 <= ConsoleBudget; ++number)
            log->record(tenKilobyteEvent(number));
        queued = log->recordedLength();
        state.ResumeTiming();
        log->show();
        state.PauseTiming();
        log.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["queued_MB"] = double(queued) / double(Megabyte);
}
BENCHMARK(BM_WriteOutFullQueue)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
