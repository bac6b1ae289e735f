#pragma once

// Figures of a set of timed runs (plain C++, for benchmarks with and
// without Qt).

#include <algorithm>
#include <vector>

namespace zorva::bench {

// The median of a set of timings: the middle one, or the mean of the middle
// two for an even count.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures
{
    double median = 0;
    double best = 0;
};

inline Figures summarise(const std::vector<double> &ms)
{
    return {median(ms), ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end())};
}

} // namespace zorva::bench
