// The mask operations of the pipeline on 24-megapixel planes. The ramp and
// the offset merges, in both builds, stand beside a plain memcpy of the bytes
// they read (the memory floor): one plane for the ramp, two for the merge. The stain remover stands beside a plain
// per-pixel 4-connected flood fill that makes the same decisions, on a clean
// mask (one subject, a few specks) and on a noisy one.
#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "src/pipeline/mask_merge.h"
#include "src/pipeline/mask_ramp.h"
#include "src/pipeline/stain_remover.h"
#include "tests/pipeline/stain_reference.h"
#include "toolkit/core/named_parameter.h"

namespace
{
constexpr int width = 6000;
constexpr int height = 4000;
constexpr int64_t pixels = int64_t(width) * height;

using plane = zev::image_unified<zev::image_simple<1>>;

plane make_plane(unsigned char value)
{
    plane result(width, height);
    result.fill(zev::pixel_w{{value}});
    return result;
}

// An AI-like mask: an opaque ellipse with a soft edge on 0.
const plane& soft_mask()
{
    static const plane mask = [] {
        plane result(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const double dx = (x - width / 2) / (width * 0.35);
                const double dy = (y - height / 2) / (height * 0.35);
                const double d = dx * dx + dy * dy;
                result.impl.row(y)[x][0] = d < 0.95 ? 255 : d > 1.05 ? 0 : static_cast<unsigned char>((1.05 - d) * 2550);
            }
        return result;
    }();
    return mask;
}

// The soft mask with specks and holes: every 200th pixel flipped (clean), or
// one pixel in six of random value (noisy).
plane speckled(int every, unsigned seed)
{
    plane result = soft_mask();
    std::mt19937 random(seed);
    for (int64_t i = 0; i < pixels; ++i)
        if (random() % every == 0)
            result.impl.data[i][0] = static_cast<unsigned char>(random());
    return result;
}

const plane& clean_mask()
{
    static const plane mask = speckled(20000, 1);
    return mask;
}

const plane& noisy_mask()
{
    static const plane mask = speckled(6, 2);
    return mask;
}

void report(benchmark::State& state)
{
    state.counters["MP/s"] =
        benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Arguments: the build (0 baseline, 1 AVX2) and the bands (0 one per core, 1 one).
void set_build(benchmark::State& state)
{
    zev::named_parameter<bool>::set("simd_force_baseline", state.range(0) == 0);
    const int all = std::max(1u, std::thread::hardware_concurrency());
    zev::named_parameter<int>::set("custom_core_count", state.range(1) == 0 ? all : 1);
}

void BM_Memcpy(benchmark::State& state)
{
    const int planes = static_cast<int>(state.range(0));
    std::vector<plane> sources(planes, soft_mask());
    std::vector<plane> targets(planes, make_plane(0));
    for (auto _ : state)
    {
        for (int i = 0; i < planes; ++i)
            std::memcpy(targets[i].impl.data, sources[i].impl.data, std::size_t(pixels));
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_Memcpy)->ArgName("planes")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Ramp(benchmark::State& state)
{
    set_build(state);
    const plane& source = soft_mask();
    plane target = make_plane(0);
    const vel::ramp_window window{QRectF(100, 100, width - 200, height - 200), 0, 0};
    for (auto _ : state)
    {
        vel::apply_ramp(source.impl.to_image_access_w8(), target.impl.to_image_access_w8(), window,
                        {0.1f, 0.9f, 0.5f});
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_Ramp)
    ->ArgNames({"avx2", "one_band"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MergeOffsets(benchmark::State& state)
{
    set_build(state);
    plane mask = soft_mask();
    const plane offsets = speckled(3, 5);
    for (auto _ : state)
    {
        vel::merge_offset_plane(mask.impl.to_image_access_w8(), offsets.impl.to_image_access_w8(),
                                QRect(0, 0, width, height));
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_MergeOffsets)
    ->ArgNames({"avx2", "one_band"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

const plane& mask_of(benchmark::State& state)
{
    return state.range(0) == 0 ? clean_mask() : noisy_mask();
}

constexpr vel::stain_limits limits{50, 50};

void BM_StainRemover(benchmark::State& state)
{
    zev::named_parameter<int>::erase("custom_core_count");
    const plane& mask = mask_of(state);
    const plane brush = make_plane(127);
    plane stains = make_plane(127);
    for (auto _ : state)
    {
        vel::reset_stain_plane(stains, mask.size());
        vel::mark_stains(mask.impl.to_image_access_w8(), brush.impl.to_image_access_w8(), limits,
                         stains.impl.to_image_access_w8());
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_StainRemover)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StainFloodFill(benchmark::State& state)
{
    const plane& mask = mask_of(state);
    const plane brush = make_plane(127);
    plane stains = make_plane(127);
    for (auto _ : state)
    {
        stains.fill(zev::pixel_w{{127}});
        stain_reference::mark(&mask.impl.data[0][0], &brush.impl.data[0][0], width, height, limits.holes,
                              limits.dust, &stains.impl.data[0][0]);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_StainFloodFill)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
