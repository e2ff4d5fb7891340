// The output composition on a 24-megapixel cut-out. "Keep original size"
// over white beside drawing the cut-out onto a white canvas with QPainter
// (what a user would reach for); the specific size with "Fill" and a border
// beside a memcpy of the bytes of its output. Rates are megapixels of the
// cut-out per second ("MP/s").
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include <QPainter>

#include "src/pipeline/output_composition.h"

namespace
{
constexpr int width = 6000;
constexpr int height = 4000;
constexpr int64_t pixels = static_cast<int64_t>(width) * height;

// A subject ellipse with a soft edge on transparency.
const vel::view_image& cut_out()
{
    static const vel::view_image image = [] {
        vel::view_image result(width, height);
        for (int y = 0; y < height; ++y)
        {
            auto* row = reinterpret_cast<uint32_t*>(result.impl.scanLine(y));
            for (int x = 0; x < width; ++x)
            {
                const double dx = (x - width / 2.0) / (width * 0.4);
                const double dy = (y - height / 2.0) / (height * 0.4);
                const double d = dx * dx + dy * dy;
                const uint32_t alpha = d < 0.95 ? 255u : d < 1.0 ? uint32_t((1.0 - d) * 20 * 255) : 0u;
                row[x] = alpha << 24 | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x40u;
            }
        }
        return result;
    }();
    return image;
}

void keep_original_over_white(benchmark::State& state)
{
    vel::output_context context;
    context.background_type = vel::background_kind::white;
    context.rect_border = QRect(600, 400, 4800, 3200);
    for (auto _ : state)
    {
        vel::view_image out;
        QString name;
        vel::save_without_background(context, out, name, cut_out());
        benchmark::DoNotOptimize(out.impl.constBits());
    }
    state.counters["MP/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(keep_original_over_white)->Unit(benchmark::kMillisecond)->UseRealTime();

void qpainter_onto_white(benchmark::State& state)
{
    const QImage& source = cut_out().impl;
    for (auto _ : state)
    {
        QImage canvas(width, height, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.drawImage(0, 0, source);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.counters["MP/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(qpainter_onto_white)->Unit(benchmark::kMillisecond)->UseRealTime();

vel::output_context fill_context()
{
    vel::output_context context;
    context.background_type = vel::background_kind::transparent;
    context.rect_border = QRect(0, 0, width, height);
    context.controls.size_mode = vel::output_size_mode::specific;
    context.controls.output_width = vel::typed_number("6100");
    context.controls.output_height = vel::typed_number("6100");
    context.controls.padding = vel::typed_number("50");
    context.controls.fill_scaling = true;
    return context;
}

void fill_and_border(benchmark::State& state)
{
    const vel::output_context context = fill_context();
    for (auto _ : state)
    {
        vel::view_image out;
        QString name;
        vel::save_without_background(context, out, name, cut_out());
        benchmark::DoNotOptimize(out.impl.constBits());
    }
    state.counters["MP/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(fill_and_border)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy of the output's bytes: the floor any composition of it must pay.
void memcpy_of_output(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(6100) * 6100 * 4;
    std::vector<unsigned char> from(bytes, 1);
    std::vector<unsigned char> to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(memcpy_of_output)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

// The cut-out is made before the first measurement, not inside it.
int main(int argc, char** argv)
{
    cut_out();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
