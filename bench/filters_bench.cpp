// The image filters on a 24-megapixel four-channel image and a 24-megapixel
// mask, in both builds, on one band and on all cores, beside a plain memcpy
// of the same bytes (the memory-bandwidth floor: each two-pass filter reads
// and writes the image twice) and beside a separable box blur written
// plainly, as a user would without these kernels. Rates are in megapixels
// per second ("MP/s").
#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "toolkit/core/named_parameter.h"
#include "toolkit/filters/blur_box.h"
#include "toolkit/filters/blur_transparent_adjacent.h"
#include "toolkit/filters/shadow_artificial.h"
#include "toolkit/filters/shrink_from_transparent.h"
#include "toolkit/image/image_unified.h"

namespace
{
// Runs in-place filters over a generated photo and a mask cut from its alpha channel, next to two
// memory copies and a hand-written blur as yardsticks. The filter benchmarks come from one macro
// and go through run_filter, which sets the band count and restores the image before each timed
// call. The band count is a process-wide setting, so it is set again at the start of each filter
// run. main has to warm up the filters before the benchmarks start.
constexpr int width = 6000;
constexpr int height = 4000;
constexpr int radius = 10;
// Held in 64 bits, so that byte counts and rates derived from it need no care about int overflow.
constexpr int64_t pixels = static_cast<int64_t>(width) * height;

using photo_type = zev::image_unified<zev::image_simple<4>>;
using mask_type = zev::image_unified<zev::image_simple<1>>;

// A subject on a transparent background, with noise in every channel.
photo_type& photo()
{
    static photo_type image = [] {
        photo_type result(width, height);
        std::mt19937 random(3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                auto& p = result.impl.row(y)[x];
                // One 32-bit draw feeds the three colour channels with a byte each; the fixed seed
                // makes the photo repeatable.
                const uint32_t noise = random();
                const int dx = x - width / 2, dy = y - height / 2;
                // An ellipse twice as wide as high: the limit is 4000 * 4000 / 9 = 1777777, so it
                // reaches about 1333 rows and 2667 columns from the centre and leaves a
                // transparent border on each side.
                const bool inside = dx * dx / 4 + dy * dy < height * height / 9;
                p = {{static_cast<uint8_t>(noise), static_cast<uint8_t>(noise >> 8), static_cast<uint8_t>(noise >> 16),
                      static_cast<uint8_t>(inside ? 255 : 0)}};
            }
        return result;
    }();
    return image;
}

mask_type& mask()
{
    static mask_type image = [] {
        mask_type result(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                result.impl.row(y)[x][0] = photo().impl.row(y)[x][3];
        return result;
    }();
    return image;
}

void set_bands(benchmark::State& state)
{
    // hardware_concurrency may return 0 when the count is unknown; the maximum keeps at least one
    // band.
    const int all = std::max(1u, std::thread::hardware_concurrency());
    zev::named_parameter<int>::set("custom_core_count", state.range(0) == 0 ? all : 1);
}

void report(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Filters work in place: every iteration starts from a fresh copy, outside
// the timed part.
template <typename Image, typename Filter>
void run_filter(benchmark::State& state, const Image& source, Filter filter)
{
    set_bands(state);
    Image image = source;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Without this, a second iteration would filter the output of the first, and the filters
        // would soon work on an image with its noise and edges smoothed away.
        image = source;
        state.ResumeTiming();
        filter(image);
        // Makes the compiler treat the filtered pixels as read, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    report(state);
}

void Memcpy_Photo(benchmark::State& state)
{
    std::vector<uint8_t> copy(static_cast<size_t>(pixels) * 4);
    for (auto _ : state)
    {
        std::memcpy(copy.data(), photo().impl.data, copy.size());
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(Memcpy_Photo)->UseRealTime()->Unit(benchmark::kMillisecond);

void Memcpy_Mask(benchmark::State& state)
{
    std::vector<uint8_t> copy(static_cast<size_t>(pixels));
    for (auto _ : state)
    {
        std::memcpy(copy.data(), mask().impl.data, copy.size());
        benchmark::ClobberMemory();
    }
    // The rate counts pixels, not bytes: a mask pixel is one byte and a photo pixel four, so
    // compare a mask filter with this copy and a photo filter with the other.
    report(state);
}
BENCHMARK(Memcpy_Mask)->UseRealTime()->Unit(benchmark::kMillisecond);

// A plainly written separable box blur of four-byte pixels, one thread:
// sliding sums, a division per channel, as a user would write it.
void PlainBoxBlur_Photo(benchmark::State& state)
{
    // Not restored between iterations: each one blurs the last result again. The loops do the same
    // arithmetic whatever the pixel values, so the work stays the same.
    photo_type image = photo();
    std::vector<uint8_t> temporary(static_cast<size_t>(pixels) * 4);
    for (auto _ : state)
    {
        const int window = 2 * radius + 1;
        uint8_t* data = reinterpret_cast<uint8_t*>(image.impl.data);
        for (int y = 0; y < height; ++y)
            for (int c = 0; c < 4; ++c)
            {
                const uint8_t* in = data + static_cast<size_t>(y) * width * 4 + c;
                uint8_t* out = temporary.data() + static_cast<size_t>(y) * width * 4 + c;
                int sum = 0;
                // Primes the sum with 20 of the 21 samples, and the loop below adds the last. For
                // x = 0 that makes pixel 0 eleven times (k from -10 to 0) and pixels 1 to 10 once
                // each, so edge pixels are repeated outwards.
                for (int k = -radius; k < radius; ++k)
                    sum += in[std::clamp(k, 0, width - 1) * 4];
                for (int x = 0; x < width; ++x)
                {
                    sum += in[std::min(x + radius, width - 1) * 4];
                    // Adding half the window rounds to nearest: 21 samples of 255 give (5355 + 10)
                    // / 21 = 255, so the cast cannot overflow.
                    out[x * 4] = static_cast<uint8_t>((sum + window / 2) / window);
                    // Taken out only after the output is written, since this pixel still belongs
                    // to the window centred on x.
                    sum -= in[std::max(x - radius, 0) * 4];
                }
            }
        // The second pass runs down the columns, from temporary back into the image. It steps
        // through single bytes, so 4 * 6000 columns cover the four channels without an inner
        // channel loop.
        for (int x = 0; x < width * 4; ++x)
        {
            const size_t stride = static_cast<size_t>(width) * 4;
            int sum = 0;
            for (int k = -radius; k < radius; ++k)
                sum += temporary[std::clamp(k, 0, height - 1) * stride + x];
            for (int y = 0; y < height; ++y)
            {
                sum += temporary[std::min(y + radius, height - 1) * stride + x];
                data[y * stride + x] = static_cast<uint8_t>((sum + window / 2) / window);
                sum -= temporary[std::max(y - radius, 0) * stride + x];
            }
        }
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(PlainBoxBlur_Photo)->UseRealTime()->Unit(benchmark::kMillisecond);

// Argument: 0 = all cores, 1 = one band.
#define FILTER_BENCHMARK(name, source, call)                                              \
    void name(benchmark::State& state)                                                     \
    {                                                                                      \
        run_filter(state, source(), [](auto& image) { call; });                            \
    }                                                                                      \
    BENCHMARK(name)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The last argument is pasted into a lambda whose parameter is named image, so each call must use
// that name. Its commas sit inside parentheses and do not split the macro's arguments. The SSE2 or
// AVX2 kernel is named outright, so the processor must support the one that runs.
FILTER_BENCHMARK(BoxBlur_Photo_Sse2, photo, zev::blur_box_bpp4_sse2_simple4(image, radius, true, true))
FILTER_BENCHMARK(BoxBlur_Photo_Avx2, photo, zev::blur_box_bpp4_avx2_simple4(image, radius, true, true))
FILTER_BENCHMARK(BoxBlur_Mask_Sse2, mask, zev::blur_box_bpp1_sse2(image, radius, true, true))
FILTER_BENCHMARK(BoxBlur_Mask_Avx2, mask, zev::blur_box_bpp1_avx2(image, radius, true, true))
FILTER_BENCHMARK(BlurTransparentAdjacent_Photo_Sse2, photo,
                 zev::blur_transparent_adjacent_bpp4_sse2_simple4(image, radius))
FILTER_BENCHMARK(BlurTransparentAdjacent_Photo_Avx2, photo,
                 zev::blur_transparent_adjacent_bpp4_avx2_simple4(image, radius))
FILTER_BENCHMARK(BlurTransparentAdjacent_Mask_Sse2, mask, zev::blur_transparent_adjacent_bpp1_sse2_simple1(image, radius))
FILTER_BENCHMARK(BlurTransparentAdjacent_Mask_Avx2, mask, zev::blur_transparent_adjacent_bpp1_avx2_simple1(image, radius))
FILTER_BENCHMARK(ShrinkFromTransparent_Mask_Sse2, mask, zev::shrink_from_transparent_bpp1_sse2_simple1(image, radius))
FILTER_BENCHMARK(ShrinkFromTransparent_Mask_Avx2, mask, zev::shrink_from_transparent_bpp1_avx2_simple1(image, radius))
FILTER_BENCHMARK(ShadowArtificial_Photo_Sse2, photo,
                 zev::shadow_artificial_sse2(image.impl.to_image_access_argb32(), 0.8f, 0.01f, 0.0066f, 0.01f, 0.035f))
FILTER_BENCHMARK(ShadowArtificial_Photo_Avx2, photo,
                 zev::shadow_artificial_avx2(image.impl.to_image_access_argb32(), 0.8f, 0.01f, 0.0066f, 0.01f, 0.035f))
}  // namespace

int main(int argc, char** argv)
{
    // The band pools keep the worker count of their first call: make them
    // with every core before a one-band run could make them with one.
    zev::named_parameter<int>::set("custom_core_count", std::max(1u, std::thread::hardware_concurrency()));
    photo_type small_photo(64, 64, true);
    mask_type small_mask(64, 64, true);
    // One tiny blur for each pixel type is enough to start the pools. These calls must stay after
    // the setting above and before the benchmarks run, where set_bands may choose one band.
    small_photo.blur_box(1);
    small_mask.blur_box(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
