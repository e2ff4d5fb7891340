// The stain remover's decisions made pixel by pixel: a plain 4-connected
// flood fill over each kind, for the tests and the benchmark to compare with.
#pragma once

#include <cstdint>
#include <vector>

namespace stain_reference
{
// Rows without gaps, width x height bytes each; stains receives 255, 0 or
// stays as it is.
inline void mark(const unsigned char* mask, const unsigned char* brush, int width, int height, int hole_limit,
                 int dust_limit, unsigned char* stains)
{
    const int64_t count = int64_t(width) * height;
    std::vector<int> value(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        value[i] = mask[i] + 2 * (brush[i] - 127);
    std::vector<int64_t> stack;
    std::vector<int64_t> group;
    std::vector<uint8_t> seen;
    auto pass = [&](bool holes, int limit, unsigned char mark_value) {
        if (limit < 1)
            return;
        auto member = [&](int64_t i) { return holes ? value[i] <= 254 : value[i] >= 1; };
        seen.assign(static_cast<std::size_t>(count), 0);
        for (int64_t start = 0; start < count; ++start)
        {
            if (seen[start] || !member(start))
                continue;
            group.clear();
            stack.assign(1, start);
            seen[start] = 1;
            while (!stack.empty())
            {
                const int64_t i = stack.back();
                stack.pop_back();
                group.push_back(i);
                const int x = static_cast<int>(i % width);
                const int64_t neighbours[4] = {x > 0 ? i - 1 : -1, x + 1 < width ? i + 1 : -1, i - width,
                                               i + width};
                for (const int64_t n : neighbours)
                    if (n >= 0 && n < count && !seen[n] && member(n))
                    {
                        seen[n] = 1;
                        stack.push_back(n);
                    }
            }
            if (static_cast<int64_t>(group.size()) <= limit)
                for (const int64_t i : group)
                    stains[i] = mark_value;
        }
    };
    pass(true, hole_limit, 255);
    pass(false, dust_limit, 0);
}
}  // namespace stain_reference
