// The platform core under load: user defaults taking many changes, calendars read from several threads.

#include "BenchmarkSupport.h"

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/TimeZone.h>
#include <Platform/Core/Defaults/UserDefaults.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

// Bytes this process has handed to write() so far (the kernel's count, whatever wrote them).
qint64 bytesWrittenByProcess()
{
    QFile io(u"/proc/self/io"_s);
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

// 10,000 changes to a domain of 200 keys, as a preferences window dragging a slider makes them: the time the
// callers spend, and every byte written for them (the changes are saved before the count is read).
void BM_UserDefaultsTenThousandSets(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = u"org.example.bench.defaults%1"_s.arg(++round);
        platform::UserDefaults defaults(name);
        for (int key = 0; key < 200; ++key)
            defaults.setValue(u"Setting%1"_s.arg(key), u"a value of some length for key %1"_s.arg(key));
        defaults.synchronize();
        const qint64 before = bytesWrittenByProcess();
        state.ResumeTiming();

        for (int i = 0; i < 10000; ++i)
            defaults.setValue(u"Setting%1"_s.arg(i % 200), i);

        state.PauseTiming();
        defaults.synchronize();
        platform::UserDefaults::waitForBackgroundWrites();
        state.counters["bytes_written"] = double(bytesWrittenByProcess() - before);
        state.counters["file_bytes"] = double(QFileInfo(platform::UserDefaults::pathForDomain(name)).size());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UserDefaultsTenThousandSets)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int Reads = 1000000;

std::vector<double> sampleMoments()
{
    std::vector<double> udates; // ICU's milliseconds since 1970
    for (int i = 0; i < 1000; ++i)
        udates.push_back((978307200.0 + i * 86400.0 * 13.7) * 1000.0);
    return udates;
}

// A million reads in all, shared among `threadCount` threads.
template<typename Read>
void runOnThreads(int threadCount, Read read)
{
    const std::vector<double> moments = sampleMoments();
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            int sum = 0;
            for (int i = 0; i < Reads / threadCount; ++i)
                sum += read(moments[std::size_t((i + t * 250) % 1000)]);
            benchmark::DoNotOptimize(sum);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
}

// The Calendar as the application uses it: one const object read by every thread.
void BM_CalendarMillionComponentReads(benchmark::State &state)
{
    platform::Calendar calendar;
    calendar.setTimeZone(*platform::TimeZone::fromIdentifier(u"America/New_York"_s));
    const platform::Calendar &shared = calendar;
    for (auto _ : state) {
        runOnThreads(int(state.range(0)),
            [&](double udate) { return shared.component(platform::CalendarUnit::Day, platform::Date::fromSecondsSince1970(udate / 1000.0)); });
    }
    state.counters["reads_per_second"] = benchmark::Counter(double(Reads) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CalendarMillionComponentReads)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ways a shared calendar could be made safe, measured on ICU directly for comparison.
std::unique_ptr<icu::Calendar> newYorkCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createTimeZone("America/New_York"), status);
    calendar->setLenient(true);
    return calendar;
}

int dayOf(icu::Calendar &calendar, double udate)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(udate, status);
    return calendar.get(UCAL_DATE, status);
}

void BM_AlternativeCloneOnEveryRead(benchmark::State &state)
{
    const std::unique_ptr<const icu::Calendar> prototype = newYorkCalendar();
    for (auto _ : state) {
        runOnThreads(int(state.range(0)), [&](double udate) {
            std::unique_ptr<icu::Calendar> copy(prototype->clone());
            return dayOf(*copy, udate);
        });
    }
}
BENCHMARK(BM_AlternativeCloneOnEveryRead)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AlternativeOneCalendarBehindALock(benchmark::State &state)
{
    const std::unique_ptr<icu::Calendar> calendar = newYorkCalendar();
    std::mutex mutex;
    for (auto _ : state) {
        runOnThreads(int(state.range(0)), [&](double udate) {
            std::lock_guard lock(mutex);
            return dayOf(*calendar, udate);
        });
    }
}
BENCHMARK(BM_AlternativeOneCalendarBehindALock)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Preferences go to a folder of their own, never the user's.
    QTemporaryDir home;
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()).constData(), 1);
    QCoreApplication application(argc, argv);
    return vantrel::bench::runBenchmarks(argc, argv);
}
