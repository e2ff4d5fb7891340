// The external view's colour management at 24 megapixels: building the
// 2^24-entry display table and converting one shown image through it, beside
// what a user would otherwise run, one Little CMS transform of the same image.
#include <cstdint>
#include <vector>

#include <QImage>

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include "src/views/display_colour.h"

namespace
{
// Times three jobs built on one sRGB to wide-gamut transform: filling the lookup table from it,
// mapping the image through a filled table, and handing the image straight to Little CMS. The
// transform and the image are function-local statics, made at first use and then shared, so both
// image cases read the same pixels. The table case fills its table before its timed loop, so that
// cost shows only in the benchmark that builds the table.
constexpr int width = 6000;
constexpr int height = 4000;

cmsHPROFILE wide_gamut_profile()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The three array entries are the same curve and the profile holds its own copies, so one free
    // is right and a free per entry would release it three times.
    cmsFreeToneCurve(gamma);
    return profile;
}

cmsHTRANSFORM display_transform()
{
    static const zev::colour_transforms::shared_transform transform = [] {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE wide = wide_gamut_profile();
        zev::colour_transforms::shared_transform t = views::create_display_transform(srgb, wide);
        // A Little CMS transform no longer needs its profiles once it is created, so both can be
        // closed before it is used.
        cmsCloseProfile(srgb);
        cmsCloseProfile(wide);
        return t;
    }();
    // The static keeps ownership: callers borrow the handle and must not delete it.
    return transform.get();
}

const QImage& shown_image()
{
    static const QImage image = [] {
        QImage result(width, height, QImage::Format_ARGB32);
        uint32_t state = 12345;
        for (int y = 0; y < height; ++y)
        {
            auto* row = reinterpret_cast<uint32_t*>(result.scanLine(y));
            for (int x = 0; x < width; ++x)
            {
                // Smooth gradients with a little noise, as in a photo.
                state = state * 1664525u + 1013904223u;
                // The top three bits of the state give noise from 0 to 7; the fixed seed makes the
                // image the same in each run.
                const uint32_t noise = state >> 29;
                // At x = 5999 the gradient is 5999 * 255 / 6000 = 254; with noise 7 the sum 261 is
                // masked to 5, so it cannot spill into the next channel.
                const uint32_t red = (x * 255 / width + noise) & 0xFF;
                const uint32_t green = (y * 255 / height + noise) & 0xFF;
                const uint32_t blue = ((x + y) * 255 / (width + height) + noise) & 0xFF;
                row[x] = 0xFF000000u | red << 16 | green << 8 | blue;
            }
        }
        return result;
    }();
    return image;
}

void build_display_table(benchmark::State& state)
{
    std::vector<zev::pixel_argb> table;
    for (auto _ : state)
    {
        views::build_colour_table(table, display_transform());
        benchmark::DoNotOptimize(table.data());
    }
    state.counters["MP/s"] = benchmark::Counter(views::colour_table_entries / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void convert_through_display_table(benchmark::State& state)
{
    std::vector<zev::pixel_argb> table;
    views::build_colour_table(table, display_transform());
    const QImage& shown = shown_image();
    QImage out;
    for (auto _ : state)
    {
        views::convert_through_table(shown, out, table);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["MP/s"] = benchmark::Counter(width * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The alternative: one Little CMS call over the whole image on one thread.
void little_cms_transform(benchmark::State& state)
{
    const QImage& shown = shown_image();
    QImage out(width, height, QImage::Format_ARGB32);
    for (auto _ : state)
    {
        // Both line strides are 4 * 6000 = 24000 bytes, as 32-bit rows have no padding; the plane
        // strides are 0 because the channels are interleaved.
        cmsDoTransformLineStride(display_transform(), shown.constBits(), out.bits(), width, height, 4 * width, 4 * width, 0, 0);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["MP/s"] = benchmark::Counter(width * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
}  // namespace

BENCHMARK(build_display_table)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(convert_through_display_table)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(little_cms_transform)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
