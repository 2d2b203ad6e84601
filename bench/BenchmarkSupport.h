#pragma once

// What the benchmarks that report percentiles share.

#include <algorithm>
#include <ctime>
#include <vector>

namespace vantrel::bench
{

/** The calling thread's own processor time, in microseconds: other processes on a busy machine do not count. */
inline double threadMicros()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

/** The value below which `fraction` of the values lie (0 for none). */
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

} // namespace vantrel::bench
