// The network log's costs: redacting one event of 1 MB (a JSON reply, a form body) with 20 secrets in use, and the
// secrets' forms alone; a console of Qt's plain-text view, set up as the log's console is (read-only, no undo, a
// fixed-pitch font at 12 points, each event's blocks marked with its band), taking one 10 KB event while it holds
// 19 MB, median and 99th percentile, until the view has painted; and writing out a full queue (20,971,520 UTF-16
// units of 10 KB events) into an empty console until it has painted, event by event and in one edit.

#include <KTFoundation/HTTP/KTNetworkLogRedaction.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>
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

// A console as the network log sets one up, appending each event as blocks of its band and following the end
// when it was at the bottom.
class Console
{
public:
    Console()
    {
        m_view.setReadOnly(true);
        m_view.setUndoRedoEnabled(false);
        m_view.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_view.document()->setDocumentMargin(10);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(12);
        m_view.setFont(font);
        m_view.resize(900, 700);
        m_view.show();
        QApplication::processEvents();
    }

    /** Appends every event in one edit of the document, so the view lays out once at the end. */
    void appendAll(const std::vector<QString> &events)
    {
        QTextCursor cursor(m_view.document());
        cursor.beginEditBlock();
        for (const QString &event : events)
            append(event);
        cursor.endEditBlock();
    }

    void append(const QString &event)
    {
        const bool atBottom = m_view.verticalScrollBar()->value() == m_view.verticalScrollBar()->maximum();
        QTextCursor cursor(m_view.document());
        cursor.movePosition(QTextCursor::End);
        const int firstNew = m_view.document()->blockCount() - (m_view.document()->isEmpty() ? 1 : 0);
        if (!m_view.document()->isEmpty())
            cursor.insertBlock();
        cursor.insertText(event);
        for (QTextBlock block = m_view.document()->findBlockByNumber(firstNew); block.isValid(); block = block.next())
            block.setUserState(m_band % 2);
        ++m_band;
        m_length += event.size();
        if (atBottom)
            m_view.verticalScrollBar()->setValue(m_view.verticalScrollBar()->maximum());
    }

    /** Lays out and paints what changed, as the end of the event-loop turn does. */
    void paint()
    {
        m_view.viewport()->repaint();
        QApplication::processEvents();
    }

    qsizetype length() const { return m_length; }

private:
    QPlainTextEdit m_view;
    int m_band = 0;
    qsizetype m_length = 0;
};

// A 10 KB event as the log writes one: a request line, headers and a JSON body, in lines of about 100 units.
QString tenKilobyteEvent(int number)
{
    QString text = u"GET https://example.test/puzzles/%1 (200)\n"_s.arg(number);
    while (text.size() < 10'000)
        text += u"  {\"id\": %1, \"title\": \"Crossword number %1 of the archive\", \"author\": \"Someone\"},\n"_s.arg(text.size());
    return text;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(double(values.size()) * fraction)));
}

void BM_AppendTenKilobyteEventTo19MBConsole(benchmark::State &state)
{
    Console console;
    int number = 0;
    while (console.length() < 19 * Megabyte)
        console.append(tenKilobyteEvent(number++));
    console.paint();
    std::vector<double> micros;
    for (auto _ : state) {
        const QString event = tenKilobyteEvent(number++);
        QElapsedTimer timer;
        timer.start();
        console.append(event);
        console.paint();
        const double elapsed = double(timer.nsecsElapsed()) / 1000.0;
        state.SetIterationTime(elapsed / 1e6);
        micros.push_back(elapsed);
    }
    state.counters["p50_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["console_MB"] = double(console.length()) / double(Megabyte);
}
// Stays under the console's budget: 19 MB and 150 events of 10 KB.
BENCHMARK(BM_AppendTenKilobyteEventTo19MBConsole)->UseManualTime()->Iterations(150)->Unit(benchmark::kMicrosecond);

enum class WriteOut { EventByEvent, OneEdit };

void writeOutFullQueue(benchmark::State &state, WriteOut writeOut)
{
    std::vector<QString> queue;
    qsizetype queued = 0;
    while (queued + 10'000 <= ConsoleBudget) {
        queue.push_back(tenKilobyteEvent(int(queue.size())));
        queued += queue.back().size();
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto console = std::make_unique<Console>();
        state.ResumeTiming();
        if (writeOut == WriteOut::OneEdit) {
            console->appendAll(queue);
        } else {
            for (const QString &event : queue)
                console->append(event);
        }
        console->paint();
        state.PauseTiming();
        console.reset();
        state.ResumeTiming();
    }
    state.counters["queued_MB"] = double(queued) / double(Megabyte);
}

void BM_WriteOutFullQueue(benchmark::State &state)
{
    writeOutFullQueue(state, WriteOut::EventByEvent);
}
BENCHMARK(BM_WriteOutFullQueue)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_WriteOutFullQueueInOneEdit(benchmark::State &state)
{
    writeOutFullQueue(state, WriteOut::OneEdit);
}
BENCHMARK(BM_WriteOutFullQueueInOneEdit)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
