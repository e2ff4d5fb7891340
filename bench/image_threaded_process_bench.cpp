// Band-parallel image passes beside what a user would otherwise write: a
// plain memset for filling a mask, and QImage::invertPixels or a one-thread
// loop for a per-pixel pass over a Qt-backed image.
#include <cstring>

#include <QImage>

#include <benchmark/benchmark.h>

#include "toolkit/image/image_threaded_process.h"

namespace
{
// A mask of this size holds 4096 * 4096 = 16,777,216 bytes, and a four-byte image 67,108,864.
constexpr int side = 4096;

void FillMask_BandParallel(benchmark::State& state)
{
    zev::image_unified<zev::image_simple<1>> mask(side, side);
    unsigned char value = 0;
    for (auto _ : state)
    {
        // A new value for each pass, wrapping from 255 to 0. The lambda captures it by copy, so
        // the bands share no changing variable.
        ++value;
        zev::image_threaded_process(mask, mask.rect(), [value](auto& image, QRect band) {
            zev::fill_band(image, band, value);
        });
        benchmark::DoNotOptimize(mask.impl.data);
    }
    state.SetBytesProcessed(state.iterations() * mask.size_in_bytes());
}
// Wall time is used because the CPU time of the calling thread would leave out work done on other
// threads.
BENCHMARK(FillMask_BandParallel)->UseRealTime();

void FillMask_Memset(benchmark::State& state)
{
    zev::image_unified<zev::image_simple<1>> mask(side, side);
    unsigned char value = 0;
    for (auto _ : state)
    {
        std::memset(mask.impl.data, ++value, static_cast<size_t>(mask.size_in_bytes()));
        benchmark::DoNotOptimize(mask.impl.data);
    }
    state.SetBytesProcessed(state.iterations() * mask.size_in_bytes());
}
BENCHMARK(FillMask_Memset)->UseRealTime();

// Flips the colour bits and keeps alpha: 0xFF102030 becomes 0xFFEFDFCF, and a second pass restores
// it. Bands must therefore not overlap, or the shared pixels would be turned back. QRect's bottom
// and right are inclusive, hence the <= in both loops; an empty rectangle does nothing.
void invert_rows(zev::image_unified<zev::image_crossbreed>& image, QRect band)
{
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        zev::pixel_argb* row = image.impl.scan_line(y);
        for (int x = band.left(); x <= band.right(); ++x)
            row[x] = zev::pixel_argb(row[x].argb() ^ 0x00FFFFFFu);
    }
}

void InvertArgb_BandParallel(benchmark::State& state)
{
    zev::image_unified<zev::image_crossbreed> shown(side, side, true);
    for (auto _ : state)
    {
        zev::image_threaded_process(shown, shown.rect(), invert_rows);
        benchmark::DoNotOptimize(shown.impl.constBits());
    }
    state.SetBytesProcessed(state.iterations() * shown.size_in_bytes());
}
BENCHMARK(InvertArgb_BandParallel)->UseRealTime();

void InvertArgb_OneThread(benchmark::State& state)
{
    zev::image_unified<zev::image_crossbreed> shown(side, side, true);
    for (auto _ : state)
    {
        // The same row function over the whole image in one call, so the difference from the
        // banded run is the splitting alone.
        invert_rows(shown, shown.rect());
        benchmark::DoNotOptimize(shown.impl.constBits());
    }
    state.SetBytesProcessed(state.iterations() * shown.size_in_bytes());
}
BENCHMARK(InvertArgb_OneThread)->UseRealTime();

void InvertArgb_QImageInvertPixels(benchmark::State& state)
{
    QImage shown(side, side, QImage::Format_ARGB32);
    shown.fill(0xFF000000u);
    for (auto _ : state)
    {
        // InvertRgb leaves alpha untouched, so this does the same work per pixel as the XOR above.
        shown.invertPixels(QImage::InvertRgb);
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.SetBytesProcessed(state.iterations() * shown.sizeInBytes());
}
BENCHMARK(InvertArgb_QImageInvertPixels)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
