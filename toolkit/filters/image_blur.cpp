// The image value's tent blur: weights r + 1 - |i| for offsets -r .. r, the
// same along rows and then columns, each pass divided by (r + 1)^2 and rounded
// down, edges repeating the border pixels. Every byte of a pixel is one
// channel. Sliding sums make the cost per pixel independent of the radius:
// with Out the window's values up to the centre and In those after it,
//   S(p + 1) = S(p) - Out(p) + In(p) + v(p + r + 1),
//   Out(p + 1) = Out(p) - v(p - r) + v(p + 1),
//   In(p + 1) = In(p) - v(p + 1) + v(p + r + 1),
// positions clamped to the line. Runs on the calling thread.
#include <cstdint>
#include <cstring>
#include <vector>

#include "toolkit/core/timer.h"
#include "toolkit/filters/filter_radius.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/pixel_depth.h"
#include "toolkit/image/pixel_rows.h"

namespace zev
{
namespace
{
// floor(sum / divisor) for 0 <= sum <= 255 x divisor < 2^53: a double
// estimate, corrected to the exact quotient.
struct tent_divider
{
    explicit tent_divider(int64_t d) : divisor(d), inverse(1.0 / static_cast<double>(d)) {}
    unsigned char operator()(int64_t sum) const
    {
        int64_t q = static_cast<int64_t>(static_cast<double>(sum) * inverse);
        if (q * divisor > sum)
            --q;
        else if ((q + 1) * divisor <= sum)
            ++q;
        return static_cast<unsigned char>(q);
    }
    int64_t divisor;
    double inverse;
};

// The sliding state of one line (or of one column, for the column pass).
struct tent_window
{
    int64_t sum = 0;    // S
    int64_t before = 0; // Out: offsets -r .. 0
    int64_t after = 0;  // In: offsets 1 .. r
};

// The window at position 0 of a line of n values value(k), clamped.
template <typename Value>
tent_window tent_start(int n, int64_t r, Value value)
{
    tent_window w;
    const int64_t first = value(0);
    const int64_t last = value(n - 1);
    w.before = (r + 1) * first;
    w.sum = first * (r * (r + 1) / 2) + (r + 1) * first;
    const int64_t direct = r < n - 1 ? r : n - 1;  // offsets 1 .. direct lie inside the line
    for (int64_t i = 1; i <= direct; ++i)
    {
        const int64_t v = value(static_cast<int>(i));
        w.after += v;
        w.sum += (r + 1 - i) * v;
    }
    if (r > direct)
    {
        // Offsets direct + 1 .. r repeat the last value.
        const int64_t beyond = r - direct;
        w.after += beyond * last;
        w.sum += last * (beyond * (beyond + 1) / 2);
    }
    return w;
}

inline int clamp_position(int64_t p, int n)
{
    return p < 0 ? 0 : p >= n ? n - 1 : static_cast<int>(p);
}

template <typename Value>
inline void tent_step(tent_window& w, int p, int n, int r, Value value)
{
    const int64_t entering = value(clamp_position(static_cast<int64_t>(p) + r + 1, n));
    const int64_t next = value(clamp_position(static_cast<int64_t>(p) + 1, n));
    w.sum += w.after - w.before + entering;
    w.before += next - value(clamp_position(static_cast<int64_t>(p) - r, n));
    w.after += entering - next;
}

// Blurs the image's rows of width x channels bytes.
void tent_blur(const pixel_rows& image, int r)
{
    const int width = image.width;
    const int height = image.height;
    const int channels = image.bytes_per_pixel;
    const tent_divider divide(static_cast<int64_t>(r + 1) * (r + 1));
    const int64_t line = static_cast<int64_t>(width) * channels;
    // The row pass result, every value a byte (a mean rounded down).
    std::vector<unsigned char> rows(static_cast<std::size_t>(line) * height);
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* in = image.row(y);
        unsigned char* out = rows.data() + y * line;
        for (int c = 0; c < channels; ++c)
        {
            const auto value = [&](int x) { return static_cast<int64_t>(in[static_cast<int64_t>(x) * channels + c]); };
            tent_window w = tent_start(width, r, value);
            for (int x = 0; x < width; ++x)
            {
                out[static_cast<int64_t>(x) * channels + c] = divide(w.sum);
                tent_step(w, x, width, r, value);
            }
        }
    }
    // Column pass, row after row, with one window per byte column.
    std::vector<tent_window> windows(static_cast<std::size_t>(line));
    for (int64_t i = 0; i < line; ++i)
        windows[i] = tent_start(height, r, [&](int y) { return static_cast<int64_t>(rows[y * line + i]); });
    for (int y = 0; y < height; ++y)
    {
        unsigned char* out = image.row(y);
        const unsigned char* entering = rows.data() + clamp_position(static_cast<int64_t>(y) + r + 1, height) * line;
        const unsigned char* next = rows.data() + clamp_position(static_cast<int64_t>(y) + 1, height) * line;
        const unsigned char* leaving = rows.data() + clamp_position(static_cast<int64_t>(y) - r, height) * line;
        for (int64_t i = 0; i < line; ++i)
        {
            tent_window& w = windows[i];
            out[i] = divide(w.sum);
            w.sum += w.after - w.before + entering[i];
            w.before += next[i] - leaving[i];
            w.after += entering[i] - next[i];
        }
    }
}
}  // namespace

template <typename Impl>
void image_unified<Impl>::blur(int radius)
{
    timer total("blur", true);
    if (radius <= 0 || empty())
        return;
    check_filter_radius("blur", radius);
    const int depth = bytes_per_pixel();
    // Eight-byte FreeImage pixels hold 16-bit channels, which a byte-wise blur
    // would tear apart.
    require_pixel_depth("blur", depth, {1, 3, 4});
    // writable_rows detaches a Qt-backed image, so only this image changes.
    tent_blur(writable_rows(*this), radius);
}

template void image_unified<image_simple<1>>::blur(int);
template void image_unified<image_simple<3>>::blur(int);
template void image_unified<image_simple<4>>::blur(int);
template void image_unified<image_freeimage>::blur(int);
template void image_unified<image_crossbreed>::blur(int);
}  // namespace zev
