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

// The value below which a fraction q (0..1) of a set of timings lies,
// interpolated linearly between the two nearest of the sorted set.
inline double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const size_t below = size_t(at);
    if (below + 1 >= v.size())
        return v.back();
    return v[below] + (at - double(below)) * (v[below + 1] - v[below]);
}

// A set of timings as its median, quartiles and extremes.
struct Spread
{
    double median = 0;
    double q1 = 0;
    double q3 = 0;
    double min = 0;
    double max = 0;
};

inline Spread spread(const std::vector<double> &ms)
{
    if (ms.empty())
        return {};
    return {median(ms), quantile(ms, 0.25), quantile(ms, 0.75), *std::min_element(ms.begin(), ms.end()),
            *std::max_element(ms.begin(), ms.end())};
}

} // namespace zorva::bench
