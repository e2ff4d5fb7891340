// The image update on a 24-megapixel photo with its mask planes: one full
// update of the composite view in both builds, beside a plain memcpy of the
// bytes its stages read (the memory-bandwidth floor); the photo view with the
// lookup table at part strength, where the AVX2 build gathers its table reads;
// the photo's colour-profile conversion of the composite; and the region
// update of a 256 x 256 brush stroke in fast mode beside the update of the
// whole photo. Rates are megapixels of
// the photo per second ("MP/s").
#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <lcms2.h>

#include "src/pipeline/mask_pipeline.h"

namespace
{
constexpr int width = 6000;
constexpr int height = 4000;
constexpr int64_t pixels = static_cast<int64_t>(width) * height;

// The scene's control values stand in for the snapshot the pipeline builds.
class quiet_window : public vel::pipeline_window
{
public:
    void add_window_controls(vel::pipeline_controls& controls) const override { controls = *given; }
    vel::view_mode shown_view_mode() const override { return given->view_mode; }
    const vel::pipeline_controls* given = nullptr;
};

// The pipeline with a noisy photo, a subject mask (an ellipse), a few brush
// strokes and, filled once, both colour tables.
struct scene
{
    quiet_window window;
    vel::editing_state editing;
    vel::mask_pipeline pipeline{window, editing};
    vel::pipeline_controls controls;

    scene()
    {
        window.given = &controls;
        // A fast update leaves the full border search to a timer of the GUI
        // thread's event loop. The bench runs no event loop, so that search
        // never runs here; the timer is not even started (outside a Qt
        // event loop Qt refuses it with a warning on every update).
        pipeline.run_later = [](int, std::function<void()>) {};
        // Smooth colour gradients with a little noise, as photos have: the
        // table reads of neighbouring pixels stay close together.
        vel::view_image photo(width, height);
        std::mt19937 random(5);
        for (int y = 0; y < height; ++y)
        {
            auto* row = reinterpret_cast<uint32_t*>(photo.impl.scanLine(y));
            for (int x = 0; x < width; ++x)
            {
                const uint32_t noise = random() & 0x070707u;
                const uint32_t red = x * 248u / width, green = y * 248u / height, blue = (x + y) * 124u / width;
                row[x] = (0xFF000000u | red << 16 | green << 8 | blue) + noise;
            }
        }
        pipeline.image_input = photo.to_freeimage();
        pipeline.image_input_rotated = pipeline.image_input;
        pipeline.image_mask_rotated = vel::plane(width, height);
        pipeline.image_mask_optimized = vel::plane(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const int dx = x - width / 2, dy = y - height / 2;
                const bool inside = dx * dx / 4 + dy * dy < height * height / 9;
                pipeline.image_mask_optimized.row(y)[x][0] = inside ? 255 : 0;
            }
        vel::plane brush(width, height);
        brush.fill(zev::pixel_w{{vel::plane_untouched}});
        for (int y = 1000; y < 1100; ++y)
            for (int x = 500; x < 5500; ++x)
                brush.row(y)[x][0] = 200;
        pipeline.document.read_brush(std::move(brush));
        pipeline.image_mask_polygons = vel::plane(width, height);
        pipeline.image_mask_polygons.fill(zev::pixel_w{{vel::plane_untouched}});
        pipeline.stain_plane = pipeline.image_mask_polygons;
        pipeline.icc_profile_lut.resize(std::size_t(1) << 24);
        pipeline.lut_full.resize(std::size_t(1) << 24);
        for (uint32_t i = 0; i < (1u << 24); ++i)
        {
            pipeline.icc_profile_lut[i] = zev::pixel_argb(i | 0xFF000000u);
            // A warming look: red up, blue down, as a colour grade would.
            const uint32_t red = std::min(255u, ((i >> 16) & 0xFF) * 9 / 8), green = (i >> 8) & 0xFF,
                           blue = (i & 0xFF) * 7 / 8;
            pipeline.lut_full[i] = zev::pixel_argb(0xFF000000u | red << 16 | green << 8 | blue);
        }
        pipeline.editing.set_loaded_photo_path("/photos/bench.jpg");
        controls.view_mode = vel::view_mode::composite;
        controls.highlight_edits = true;
        // The first update makes the result and the remaining planes.
        update();
    }

    void update(bool fast_mode = false)
    {
        std::unique_ptr<vel::update_images_parameters> params;
        pipeline.update_images(params, fast_mode);
    }
};

scene& shared_scene()
{
    static scene instance;
    return instance;
}

void report(benchmark::State& state)
{
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// One build of the pipeline on the default record.
void run_build(benchmark::State& state, void (vel::mask_pipeline::*build)(vel::update_images_parameters&, bool))
{
    scene& s = shared_scene();
    s.update();  // the snapshot the builds read
    for (auto _ : state)
    {
        auto params = s.pipeline.default_parameters(s.controls.view_mode);
        (s.pipeline.*build)(*params, false);
        benchmark::DoNotOptimize(s.pipeline.image_result.impl.constBits());
    }
    report(state);
}

void BM_CompositeUpdate_Baseline(benchmark::State& state)
{
    run_build(state, &vel::mask_pipeline::update_images_sse2);
}
void BM_CompositeUpdate_Avx2(benchmark::State& state)
{
    run_build(state, &vel::mask_pipeline::update_images_avx2);
}

// The whole entry as the window calls it (the chosen build, the tint curves,
// the thumbnail).
void BM_CompositeUpdate_Entry(benchmark::State& state)
{
    scene& s = shared_scene();
    for (auto _ : state)
        s.update();
    report(state);
}

// The bytes the composite reads (photo, working mask, brush plane) copied
// once: what the update cannot beat on this machine's memory.
void BM_MemcpyFloor(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(pixels) * (4 + 1 + 1);
    std::vector<unsigned char> source(bytes, 1), target(bytes, 0);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
    }
    report(state);
}

void run_photo_view(benchmark::State& state, void (vel::mask_pipeline::*build)(vel::update_images_parameters&, bool))
{
    scene& s = shared_scene();
    vel::pipeline_controls controls = s.controls;
    controls.view_mode = vel::view_mode::photo;
    controls.lut_loaded = true;
    controls.lut_position = 50000;
    s.window.given = &controls;
    s.update();  // the snapshot the builds read
    for (auto _ : state)
    {
        auto params = s.pipeline.default_parameters(vel::view_mode::photo);
        (s.pipeline.*build)(*params, false);
    }
    s.window.given = &s.controls;
    s.update();
    report(state);
}

void BM_PhotoViewPartialLut_Baseline(benchmark::State& state)
{
    run_photo_view(state, &vel::mask_pipeline::update_images_sse2);
}
void BM_PhotoViewPartialLut_Avx2(benchmark::State& state)
{
    run_photo_view(state, &vel::mask_pipeline::update_images_avx2);
}

// The composite of a photo with a colour profile: the own result is
// converted to the display profile inside the region.
void BM_CompositeUpdate_WithProfile(benchmark::State& state)
{
    scene& s = shared_scene();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE adobe = zev::image_freeimage::load_adobe_rgb_profile();
    s.pipeline.image_input_rotated.impl.create_transform(adobe ? adobe : srgb, srgb, 0);
    for (auto _ : state)
        s.update();
    s.pipeline.image_input_rotated.impl.delete_transforms();
    if (adobe)
        cmsCloseProfile(adobe);
    cmsCloseProfile(srgb);
    report(state);
}

// A brush stroke: a 256 x 256 region of the own result in fast mode, in the
// view mode of the first argument with the mask blur of the second; beside
// it the same update of the whole photo, which a region update saves.
void brush_stroke(benchmark::State& state, QRect region)
{
    scene& s = shared_scene();
    vel::pipeline_controls controls = s.controls;
    controls.view_mode = static_cast<vel::view_mode>(state.range(0));
    controls.mask_blur = static_cast<int>(state.range(1));
    s.window.given = &controls;
    for (auto _ : state)
    {
        auto params = s.pipeline.default_parameters(controls.view_mode);
        params->region = region;
        s.pipeline.update_images(params, true);
    }
    s.window.given = &s.controls;
    report(state);
}

void BM_BrushStrokeRegion(benchmark::State& state)
{
    brush_stroke(state, QRect(2800, 1900, 256, 256));
}
void BM_BrushStrokeWholePhoto(benchmark::State& state)
{
    brush_stroke(state, QRect());
}
}  // namespace

BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeUpdate_Entry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeUpdate_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeUpdate_Avx2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoViewPartialLut_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoViewPartialLut_Avx2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeUpdate_WithProfile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrushStrokeRegion)
    ->Args({3, 0})
    ->Args({3, 10})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BrushStrokeWholePhoto)->Args({3, 0})->Args({3, 10})->Unit(benchmark::kMillisecond)->UseRealTime();

// The pipeline reports every stage on standard output; the benchmark's own
// table goes to the real standard output, the reports nowhere.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::ostream table(std::cout.rdbuf());
    std::ostringstream discarded;
    std::cout.rdbuf(discarded.rdbuf());
    // Emptied between benchmarks so the discarded reports do not pile up.
    struct draining_reporter : benchmark::ConsoleReporter
    {
        draining_reporter() : ConsoleReporter(OO_Tabular) {}
        std::ostringstream* sink = nullptr;
        void ReportRuns(const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns(runs);
            sink->str({});
        }
    } draining;
    draining.sink = &discarded;
    draining.SetOutputStream(&table);
    draining.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&draining);
    std::cout.rdbuf(table.rdbuf());
    return 0;
}
