// Scaling, rotation, blending and brush strokes on a 24-megapixel image,
// beside what a user would otherwise pick (FreeImage_Rescale and
// FreeImage_Rotate, QImage::scaled and QImage::transformed, QPainter
// source-over) and a plain memcpy of the same bytes, the memory-bandwidth
// floor. The operations' own timer lines are swallowed so that only the
// benchmark table is printed.
#include <cstring>
#include <iostream>
#include <random>
#include <streambuf>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include "toolkit/core/named_parameter.h"
#include "toolkit/core/simd_features.h"
#include "toolkit/image/blend.h"
#include "toolkit/image/image_unified.h"

namespace
{
// One pass covers 24,000,000 pixels, which is 96,000,000 bytes at four bytes each. The width is
// widened to 64 bits before the multiplication, so byte totals built from this constant stay in
// 64-bit arithmetic.
constexpr int width = 6000;
constexpr int height = 4000;
constexpr int64_t pixels = int64_t(width) * height;

using freeimage = zev::image_unified<zev::image_freeimage>;
using crossbreed = zev::image_unified<zev::image_crossbreed>;
using simple1 = zev::image_unified<zev::image_simple<1>>;

// Makes one row of pseudo-random bytes and copies it into every scan line, which is far cheaper
// than drawing 96 million numbers. The fixed seed gives the same pixels in each run, so figures
// can be compared. All rows are equal, and in a four-byte image the alpha byte is random like the
// others.
template <typename Image>
void fill_random(Image& image)
{
    std::mt19937 random(1);
    const std::size_t row_bytes = std::size_t(image.width()) * image.bytes_per_pixel();
    std::vector<unsigned char> row(row_bytes);
    for (auto& v : row)
        v = static_cast<unsigned char>(random());
    // Only width times bytes per pixel is copied for each row, so padding at the end of a scan
    // line is left alone.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scan_line(y), row.data() + 0, row_bytes);
}

// Built on the first call and shared by reference afterwards. The benchmarks that read it must
// leave it unchanged; those that need a writable image take a copy.
const freeimage& photo()
{
    static const freeimage image = [] {
        freeimage made(width, height, 4);
        fill_random(made);
        return made;
    }();
    return image;
}

// A quarter of the large photo's width and height, so scaling it to 6000 x 4000 enlarges by
// exactly four each way. It has the same size as the result of the scale-down benchmarks.
const freeimage& small_photo()
{
    static const freeimage image = [] {
        freeimage made(1500, 1000, 4);
        fill_random(made);
        return made;
    }();
    return image;
}

// Copies row by row because the two image kinds may pad their rows differently. The source must
// have four bytes per pixel, as both photos here do. Callers convert before their timed loop, so
// this copy is not part of their figures.
QImage as_qimage(const freeimage& image)
{
    QImage result(image.width(), image.height(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(result.scanLine(y), image.scan_line(y), std::size_t(image.width()) * 4);
    return result;
}

void report(benchmark::State& state, int64_t bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * double(pixels) / 1e6,
                                                 benchmark::Counter::kIsRate);
}

// ---- the floor ----

void Memcpy_24Mpx_Argb(benchmark::State& state)
{
    // Both buffers are written when they are constructed, so the first touch of their memory pages
    // falls outside the timing.
    std::vector<unsigned char> from(std::size_t(pixels) * 4, 1);
    std::vector<unsigned char> to(static_cast<std::size_t>(pixels) * 4);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    report(state, pixels * 4);
}
BENCHMARK(Memcpy_24Mpx_Argb)->Unit(benchmark::kMillisecond)->UseRealTime();

// One byte per pixel, so a pass moves 24,000,000 bytes, a quarter of the four-byte copy, for the
// same pixel count.
void Memcpy_24Mpx_Mask(benchmark::State& state)
{
    std::vector<unsigned char> from(std::size_t(pixels), 1);
    std::vector<unsigned char> to(static_cast<std::size_t>(pixels));
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    report(state, pixels);
}
BENCHMARK(Memcpy_24Mpx_Mask)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- scaling ----

void ScaleDown_ScaledBilinear(benchmark::State& state)
{
    // The returned image is a temporary, so releasing it is timed along with the scaling, as it is
    // in the FreeImage variants.
    for (auto _ : state)
        benchmark::DoNotOptimize(photo().scaled_bilinear(1500, 1000));
    report(state, pixels * 4);
}
BENCHMARK(ScaleDown_ScaledBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScaleDown_FreeImageRescaleBilinear(benchmark::State& state)
{
    for (auto _ : state)
    {
        FIBITMAP* scaled = FreeImage_Rescale(photo().impl.bitmap(), 1500, 1000, FILTER_BILINEAR);
        // FreeImage_Rescale hands back a new bitmap that the caller owns. Without the unload each
        // pass would leak about 6 MB of pixels.
        FreeImage_Unload(scaled);
    }
    report(state, pixels * 4);
}
BENCHMARK(ScaleDown_FreeImageRescaleBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScaleDown_FreeImageRescaleBox(benchmark::State& state)
{
    for (auto _ : state)
    {
        // At an exact reduction by four, the box filter averages about 4 x 4 source pixels into
        // each result pixel.
        FIBITMAP* scaled = FreeImage_Rescale(photo().impl.bitmap(), 1500, 1000, FILTER_BOX);
        FreeImage_Unload(scaled);
    }
    report(state, pixels * 4);
}
BENCHMARK(ScaleDown_FreeImageRescaleBox)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScaleDown_QImageSmooth(benchmark::State& state)
{
    const QImage source = as_qimage(photo());
    for (auto _ : state)
        benchmark::DoNotOptimize(source.scaled(1500, 1000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    report(state, pixels * 4);
}
BENCHMARK(ScaleDown_QImageSmooth)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScaleUp_ScaledBilinear(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(small_photo().scaled_bilinear(width, height));
    report(state, pixels * 4);
}
BENCHMARK(ScaleUp_ScaledBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Qt-backed kind, beside QImage::scaled on the same pixels.
void ScaleUp_ScaledBilinearQtBacked(benchmark::State& state)
{
    // The Qt-backed copy is made once before the loop, so only the scaling itself is timed.
    const crossbreed source(small_photo());
    for (auto _ : state)
        benchmark::DoNotOptimize(source.scaled_bilinear(width, height));
    report(state, pixels * 4);
}
BENCHMARK(ScaleUp_ScaledBilinearQtBacked)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScaleUp_FreeImageRescaleBilinear(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The result has 24 million pixels, about 96 MB, so the unload in each pass is what keeps
        // memory use level.
        FIBITMAP* scaled = FreeImage_Rescale(small_photo().impl.bitmap(), width, height, FILTER_BILINEAR);
        FreeImage_Unload(scaled);
    }
    report(state, pixels * 4);
}
BENCHMARK(ScaleUp_FreeImageRescaleBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScaleUp_QImageSmooth(benchmark::State& state)
{
    const QImage source = as_qimage(small_photo());
    for (auto _ : state)
        benchmark::DoNotOptimize(source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    report(state, pixels * 4);
}
BENCHMARK(ScaleUp_QImageSmooth)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- rotation ----

void Rotate_Rotated(benchmark::State& state)
{
    // Argument 0 asks for the baseline code and argument 1 leaves the choice to the library. On a
    // machine without AVX2 the second row is labelled as baseline too, so that the two rows are
    // not read as a comparison of instruction sets.
    const bool baseline = state.range(0) == 0;
    zev::named_parameter<bool>::set("simd_force_baseline", baseline);
    state.SetLabel(baseline ? "baseline" : (zev::simd_features::get().avx2 ? "avx2" : "baseline (no AVX2 here)"));
    for (auto _ : state)
        benchmark::DoNotOptimize(photo().rotated(1.7f, true));
    // The setting is stored under a name outside this function, so it has to be erased here or it
    // would still be in place for the benchmarks that run later.
    zev::named_parameter<bool>::erase("simd_force_baseline");
    report(state, pixels * 4);
}
BENCHMARK(Rotate_Rotated)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void Rotate_RotatedQtBacked(benchmark::State& state)
{
    const crossbreed source(photo());
    for (auto _ : state)
        benchmark::DoNotOptimize(source.rotated(1.7f, true));
    report(state, pixels * 4);
}
BENCHMARK(Rotate_RotatedQtBacked)->Unit(benchmark::kMillisecond)->UseRealTime();

void Rotate_QImageTransformedSmooth(benchmark::State& state)
{
    const QImage source = as_qimage(photo());
    // Qt enlarges the result to hold the turned corners: 1.7 degrees makes 6000 x 4000 roughly
    // 6116 x 4176, about 25.5 megapixels. The reported rate still counts the 24 megapixels of the
    // source.
    for (auto _ : state)
        benchmark::DoNotOptimize(source.transformed(QTransform().rotate(1.7), Qt::SmoothTransformation));
    report(state, pixels * 4);
}
BENCHMARK(Rotate_QImageTransformedSmooth)->Unit(benchmark::kMillisecond)->UseRealTime();

void Rotate_FreeImageRotate(benchmark::State& state)
{
    for (auto _ : state)
    {
        FIBITMAP* turned = FreeImage_Rotate(photo().impl.bitmap(), 1.7);
        FreeImage_Unload(turned);
    }
    report(state, pixels * 4);
}
BENCHMARK(Rotate_FreeImageRotate)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- blending ----

void Blend_IntoArgb32(benchmark::State& state)
{
    // The inputs and the target are made before the loop, and every pass blends into the same
    // target. This benchmark and the next differ only in the kind of image written to.
    freeimage bottom = photo();
    freeimage top = photo();
    crossbreed out(width, height);
    for (auto _ : state)
        zev::image_blend_alpha<zev::image_freeimage, zev::image_freeimage, zev::image_crossbreed,
                               zev::policy_alpha_mul>(bottom, top, out);
    report(state, pixels * 4);
}
BENCHMARK(Blend_IntoArgb32)->Unit(benchmark::kMillisecond)->UseRealTime();

void Blend_IntoFreeImage(benchmark::State& state)
{
    freeimage bottom = photo();
    freeimage top = photo();
    freeimage out(width, height, 4);
    for (auto _ : state)
        zev::image_blend_alpha<zev::image_freeimage, zev::image_freeimage, zev::image_freeimage,
                               zev::policy_alpha_mul>(bottom, top, out);
    report(state, pixels * 4);
}
BENCHMARK(Blend_IntoFreeImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void Blend_QPainterSourceOver(benchmark::State& state)
{
    const QImage bottom = as_qimage(photo());
    const QImage top = as_qimage(photo());
    QImage out = bottom;
    for (auto _ : state)
    {
        // Drawing changes the target, so each pass starts from a fresh deep copy of the bottom
        // image; otherwise the second pass would blend over the first one's result. The copy of 96
        // MB is part of the time. The painter is destroyed at the end of the pass, before the next
        // one replaces the image it draws on.
        out = bottom.copy();
        QPainter painter(&out);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(0, 0, top);
    }
    report(state, pixels * 4);
}
BENCHMARK(Blend_QPainterSourceOver)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- brush ----

void Stroke_OneSegmentOnMask(benchmark::State& state)
{
    // The mask is not cleared between passes, so from the second pass on the stroke lands on
    // pixels already painted. The segment runs 40 across and 30 down, a length of 50. The rate is
    // given in segments, since a stroke touches only a small part of the 24 megapixels.
    simple1 mask(width, height, true);
    for (auto _ : state)
        mask.draw_stroke(1000, 1000, 1040, 1030, zev::pixel_w{{255}}, 60.0f, 0.5f, 960, 980, -1, -1);
    state.counters["segments/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Stroke_OneSegmentOnMask)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Stroke_QPainterSegmentOnMask(benchmark::State& state)
{
    QImage mask(width, height, QImage::Format_Grayscale8);
    // A new QImage has undefined pixels, so the mask is cleared before the first stroke.
    mask.fill(0);
    for (auto _ : state)
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        // The round caps reach 60 pixels beyond each end, so the segment of length 50 covers a
        // shape about 170 long and 120 wide. Setting up and ending the painter is timed with every
        // stroke.
        painter.setPen(QPen(Qt::white, 120.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(1000, 1000), QPointF(1040, 1030));
    }
    state.counters["segments/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Stroke_QPainterSegmentOnMask)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The operations' timers write to std::cout; the table goes to the real
// standard output instead.
class null_buffer : public std::streambuf
{
protected:
    // No buffer area is ever set, so each character arrives here and is dropped. Returning it
    // reports success; returning end-of-file would put std::cout into a failed state.
    int overflow(int c) override { return c; }
};
}  // namespace

int main(int argc, char** argv)
{
    // Takes hold of the real output buffer before std::cout is redirected. The stream only borrows
    // that buffer.
    std::ostream table(std::cout.rdbuf());
    null_buffer discard;
    benchmark::Initialize(&argc, argv);
    // Made before timing starts, whichever benchmarks are picked.
    photo();
    small_photo();
    std::cout.rdbuf(&discard);
    benchmark::ConsoleReporter reporter;
    // The reporter would otherwise write to std::cout, and the table would be swallowed with the
    // timer lines.
    reporter.SetOutputStream(&table);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Must happen before the discarding buffer goes out of scope, or std::cout would be left
    // pointing at a destroyed object when it is flushed at exit.
    std::cout.rdbuf(table.rdbuf());
    return 0;
}
