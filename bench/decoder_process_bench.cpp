// Loading a 24-megapixel JPEG (6000 x 4000) as a photo through the decoder
// process (decoded there, pixels handed over in shared memory), right after
// the last load and after a pause of 5 seconds, beside the same load decoded
// in this process with the decoder's heap settings, beside the window's own
// load of a photo (the photo value the window keeps, decoded by the decoder
// process, upright by its orientation), and beside the floor: libjpeg-turbo
// decoding the file into 32-bit pixels in a buffer kept from one load to the
// next, right after the last and after the same pause: what a pause costs the
// machine itself (caches, processor idle states) with nothing to map or fault
// in. Each load but the floor's reads the next of a few photos of the same
// size into a new image while the one loaded before is still held, and lets
// that one go only once the new one is in, as a step between photos does: no
// load reuses the pixels of the image it replaces. The same photos as BMPs,
// one right after another, whose bytes and bitmaps are the decoder's own
// heap: what the decoder gives back of it once a picture is answered is what
// the next one maps afresh. Wall-clock time per load
// and megapixels per second. Goals: after a pause within 1.3 x of right after
// another, and within 1.5 x of the floor.
//
// The cases run interleaved in rounds (at least 5), each reported with its
// minimum and median over the rounds.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench/build_decoder.h"
#include "bench/jpeg_floor.h"
#include "bench/synthetic_photo.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"

namespace
{
using bench::megapixels;
using bench::synthetic_photo;

constexpr int rounds = 5;
constexpr auto pause = std::chrono::seconds(5);

constexpr int photo_count = 3;

// photo_count JPEG files of the same size, each with pixels of its own.
struct photo_files
{
    QTemporaryDir folder;
    QString jpeg[photo_count];
    // The same photos as BMPs: read and decoded in the decoder's own heap.
    QString bmp[photo_count];
    photo_files()
    {
        QImage photo = synthetic_photo();
        for (int i = 0; i < photo_count; ++i)
        {
            photo.setPixel(i, 0, qRgb(255, i, 0));
            jpeg[i] = folder.filePath(QStringLiteral("photo_%1.jpg").arg(i));
            photo.save(jpeg[i], "JPEG", 92);
            bmp[i] = folder.filePath(QStringLiteral("photo_%1.bmp").arg(i));
            photo.save(bmp[i], "BMP");
        }
    }
};

const photo_files& photos()
{
    static const photo_files* made = new photo_files;
    return *made;
}

void count_megapixels(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(megapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Each round loads the next photo into a new image while the last one is
// held; the last one goes once the new one is in (not timed).
template <typename image_type, typename load_type>
void load_beside_held(benchmark::State& state, bool after_pause, load_type load_into,
                      const QString (&files)[photo_count] = photos().jpeg)
{
    int next = 0;
    auto held = std::make_unique<image_type>();
    load_into(*held, files[next++ % photo_count]);  // a running decoder and warm caches
    if (held->width() <= 0)
        state.SkipWithError("the photo did not load");
    for (auto _ : state)
    {
        if (after_pause)
        {
            state.PauseTiming();
            std::this_thread::sleep_for(pause);
            state.ResumeTiming();
        }
        auto incoming = std::make_unique<image_type>();
        load_into(*incoming, files[next++ % photo_count]);
        benchmark::DoNotOptimize(incoming->width());
        state.PauseTiming();
        held = std::move(incoming);
        state.ResumeTiming();
    }
    count_megapixels(state);
}

void load(benchmark::State& state, bool in_process, bool after_pause)
{
    zev::decoder::set_decodes_here(in_process);
    load_beside_held<zev::image_freeimage>(state, after_pause,
                                           [](zev::image_freeimage& image, const QString& path) {
                                               image.load(path, {});
                                           });
    zev::decoder::set_decodes_here(false);
}

// The photo value the window keeps, read as the window reads a photo.
void BM_LoadPhoto_AsTheWindow(benchmark::State& state)
{
    using photo_image = zev::image_unified<zev::image_freeimage>;
    load_beside_held<photo_image>(state, false, [](photo_image& image, const QString& path) {
        image.load(path, false, false, true);
    });
}

void BM_LoadPhoto_Floor(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(photos().jpeg[0]);
    bench::jpeg_floor floor;
    if (!floor.load(path.constData()))
        state.SkipWithError("the photo could not be decoded");
    for (auto _ : state)
    {
        floor.load(path.constData());
        benchmark::DoNotOptimize(floor.pixels.data());
    }
    count_megapixels(state);
}

void BM_LoadPhoto_Floor_After5sPause(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(photos().jpeg[0]);
    bench::jpeg_floor floor;
    if (!floor.load(path.constData()))
        state.SkipWithError("the photo could not be decoded");
    for (auto _ : state)
    {
        state.PauseTiming();
        std::this_thread::sleep_for(pause);
        state.ResumeTiming();
        floor.load(path.constData());
        benchmark::DoNotOptimize(floor.pixels.data());
    }
    count_megapixels(state);
}

void BM_LoadPhoto_InProcess(benchmark::State& state)
{
    load(state, true, false);
}

void BM_LoadPhoto_DecoderProcess(benchmark::State& state)
{
    load(state, false, false);
}

void BM_LoadPhoto_DecoderProcess_After5sPause(benchmark::State& state)
{
    load(state, false, true);
}

// A BMP photo right after another: its bytes and bitmaps are the decoder's
// heap, which it gives back beyond what it keeps once each is answered.
void BM_LoadBmp_DecoderProcess(benchmark::State& state)
{
    load_beside_held<zev::image_freeimage>(
        state, false, [](zev::image_freeimage& image, const QString& path) { image.load(path, {}); }, photos().bmp);
}

double smallest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

BENCHMARK(BM_LoadPhoto_Floor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(rounds)
    ->ComputeStatistics("min", smallest);
BENCHMARK(BM_LoadPhoto_InProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(rounds)
    ->ComputeStatistics("min", smallest);
BENCHMARK(BM_LoadPhoto_DecoderProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(rounds)
    ->ComputeStatistics("min", smallest);
BENCHMARK(BM_LoadBmp_DecoderProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(rounds)
    ->ComputeStatistics("min", smallest);
BENCHMARK(BM_LoadPhoto_AsTheWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(rounds)
    ->ComputeStatistics("min", smallest);
BENCHMARK(BM_LoadPhoto_Floor_After5sPause)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Repetitions(rounds)
    ->ComputeStatistics("min", smallest);
BENCHMARK(BM_LoadPhoto_DecoderProcess_After5sPause)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Repetitions(rounds)
    ->ComputeStatistics("min", smallest);
}  // namespace

int main(int argc, char** argv)
{
    // The decoder's heap settings (src/decoder/main.cpp), so that the load in
    // this process compares like with like.
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_MAX, 0);
    ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    QGuiApplication application(argc, argv);
    bench::use_build_decoder();
    // Interleaved rounds unless asked otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(argv + 1, argv + argc, [](const char* argument) {
            return std::strncmp(argument, "--benchmark_enable_random_interleaving", 38) == 0;
        }))
        arguments.insert(arguments.begin() + 1, interleaving);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
