#pragma once

// What the benchmarks share: running the selected ones, and the clocks and percentiles of those that report them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace vantrel::bench
{

/** The processor time of \a clock, in microseconds. */
inline double cpuMicros(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

/** The calling thread's own processor time, in microseconds: other processes on a busy machine do not count. */
inline double threadMicros()
{
    return cpuMicros(CLOCK_THREAD_CPUTIME_ID);
}

/** The processor time of every thread of this process, in microseconds. */
inline double processMicros()
{
    return cpuMicros(CLOCK_PROCESS_CPUTIME_ID);
}

/** The value below which `fraction` of the values lie (0 for none). */
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

/** Runs the benchmarks the command line selects: 1 when it holds an argument none of them knows, else 0. */
inline int runBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace vantrel::bench
