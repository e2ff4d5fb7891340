// Applying a 33-point colour lookup table to a 24-megapixel photo three ways:
// through the packed 2^24-entry table the main window expands it into, through
// the fixed 17-point table with its integer lookup, and through a Little CMS
// transform of the ICC profile exported from the table (what a user with a
// colour-managed tool would do). Also times the expansion itself.
#include <cmath>
#include <cstdint>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include "toolkit/files/lut_rgba_fixed.h"
#include "toolkit/files/lut_rgba_variable.h"

namespace
{
// 6000 by 4000 gives 24,000,000 pixels, and the scaled products in photo() stay well inside 32
// bits.
constexpr int width = 6000;
constexpr int height = 4000;

// A look: gentle S-curve per channel and a slight warm shift.
const zev::lut_rgba_variable& look()
{
    // Built on the first call and kept for the life of the process, so the benchmarks share one
    // table and the returned reference stays valid.
    static const zev::lut_rgba_variable table = [] {
        zev::lut_rgba_variable t;
        t.edge_length = 33;
        t.reset(1.0f);
        // The sine is zero at 0, 0.5 and 1, so those points stay put, while 0.25 becomes 0.33 and
        // 0.75 becomes 0.67. The slope stays positive, so the curve keeps 0..1 within 0..1.
        auto curve = [](float x) { return x + 0.08f * std::sin(6.2831853f * x); };
        // Works on the values reset left in the nodes, so it must follow reset. Only red needs the
        // cap: full red would become 1.04, whereas blue is scaled down.
        for (zev::lut_node& n : t.nodes)
            n = {curve(n.blue) * 0.96f, curve(n.green), std::min(1.0f, curve(n.red) * 1.04f), 1.0f};
        return t;
    }();
    return table;
}

const std::vector<uint32_t>& photo()
{
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(size_t(width) * height);
        // A fixed seed makes the noise, and so the table access pattern, the same on every run.
        uint32_t state = 12345;
        for (size_t i = 0; i < p.size(); ++i)
        {
            // Smooth gradients with a little noise, like a photo.
            state = state * 1664525u + 1013904223u;
            const uint32_t x = uint32_t(i % width), y = uint32_t(i / width);
            // The top bits of state add 0 to 7 to red and 0 to 3 to blue. Red reaches 254 at the
            // right edge, so 254 + 7 = 261 wraps to 5 under the mask; blue peaks at 214 and never
            // wraps.
            const uint32_t r = (x * 255 / width + (state >> 29)) & 255, g = (y * 255 / height) & 255,
                           b = ((x + y) * 127 / width + (state >> 30)) & 255;
            p[i] = 0xff000000u | r << 16 | g << 8 | b;
        }
        return p;
    }();
    return pixels;
}

void Expand33PointTable(benchmark::State& state)
{
    zev::aligned_buffer packed(zev::lut_rgba_variable::packed_entry_count);
    for (auto _ : state)
    {
        look().expand(packed.data);
        benchmark::DoNotOptimize(packed.data);
    }
    // Items here are table entries, not photo pixels, so this rate does not compare directly with
    // the Apply benchmarks.
    state.SetItemsProcessed(state.iterations() * int64_t(zev::lut_rgba_variable::packed_entry_count));
}
BENCHMARK(Expand33PointTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void ApplyPackedTable(benchmark::State& state)
{
    // Expanded before the loop, so only the lookups are timed.
    const zev::aligned_buffer packed = look().expand();
    const std::vector<uint32_t>& in = photo();
    std::vector<uint32_t> out(in.size());
    for (auto _ : state)
    {
        // The low 24 bits are the index: 0xff204060 reads entry 0x204060. Alpha comes from the
        // input pixel, and the entry's top byte is dropped.
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = (packed.data[in[i] & 0xffffff] & 0xffffff) | (in[i] & 0xff000000u);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}
BENCHMARK(ApplyPackedTable)->Unit(benchmark::kMillisecond);

void ApplyFixed17PointTable(benchmark::State& state)
{
    zev::lut_rgba_fixed fixed;
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
            {
                // Blue varies fastest in the node order: r 1, g 2, b 3 lands at 3 + 17 * (2 + 17 *
                // 1) = 326.
                const zev::lut_node n = look().sample17(r, g, b);
                fixed.nodes[b + 17 * (g + 17 * r)] = uint32_t(zev::lut_byte(n.blue)) |
                                                     uint32_t(zev::lut_byte(n.green)) << 8 |
                                                     uint32_t(zev::lut_byte(n.red)) << 16 | 0xff000000u;
            }
    const std::vector<uint32_t>& in = photo();
    std::vector<uint32_t> out(in.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = fixed.lookup(int(in[i] >> 16 & 255), int(in[i] >> 8 & 255), int(in[i] & 255));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}
BENCHMARK(ApplyFixed17PointTable)->Unit(benchmark::kMillisecond);

void ExpandFixed17PointTable(benchmark::State& state)
{
    zev::lut_rgba_fixed fixed;
    fixed.load_3dl(":/images/LUT_desaturate_red.3dl");
    // expand receives only a pointer, so the buffer must be sized for the full table here.
    std::vector<uint32_t> packed(zev::lut_rgba_variable::packed_entry_count);
    for (auto _ : state)
    {
        fixed.expand(packed.data());
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(packed.size()));
}
BENCHMARK(ExpandFixed17PointTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void ApplyLittleCmsTransformOfTheExportedProfile(benchmark::State& state)
{
    // Deletes its directory when the function returns, after the profile handles are closed.
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("look.icc");
    if (!look().save_as_icc(path))
    {
        state.SkipWithError("the profile could not be written");
        // SkipWithError does not leave the function, so the return is needed to keep the missing
        // profile from being opened.
        return;
    }
    cmsHPROFILE profile = cmsOpenProfileFromFile(QFile::encodeName(path).constData(), "r");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // BGRA byte order matches 0xAARRGGBB words on a little-endian machine. Without the copy flag
    // the transform would leave the output's alpha at its initial zero.
    cmsHTRANSFORM transform = cmsCreateTransform(profile, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_COPY_ALPHA);
    const std::vector<uint32_t>& in = photo();
    std::vector<uint32_t> out(in.size());
    for (auto _ : state)
    {
        cmsDoTransform(transform, in.data(), out.data(), cmsUInt32Number(in.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
    // These are C handles with no owner object, so they are released by hand; the early return
    // above comes before any is opened.
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(profile);
}
BENCHMARK(ApplyLittleCmsTransformOfTheExportedProfile)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
