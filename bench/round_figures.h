// The times of a bench's rounds, and their minimum and median.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

// Each round's measure over that round's floor: a ratio of one round shares
// the machine's load of that moment, where the ratio of two minima or two
// medians may pair rounds that did not.
inline figures ratios_per_round(const figures& measured, const figures& floor)
{
    figures ratios;
    for (std::size_t i = 0; i < measured.samples.size() && i < floor.samples.size(); ++i)
        ratios.samples.push_back(measured.samples[i] / floor.samples[i]);
    return ratios;
}
// The rounds asked for with --rounds=N (at least 5), else the given count.
inline int rounds_option(int argc, char** argv, int rounds)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(5, std::atoi(argv[i] + 9));
    return rounds;
}
}  // namespace bench
