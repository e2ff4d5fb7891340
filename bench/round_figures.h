// The times of a bench's rounds, and their minimum and median.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench
{
inline double milliseconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct figures
{
    std::vector<double> samples;
    double min() const { return *std::min_element(samples.begin(), samples.end()); }
    double median() const
    {
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};
}  // namespace bench
