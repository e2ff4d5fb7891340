// Loading a 24-megapixel JPEG (6000 x 4000) as a photo through the decoder
// process (decoded there, pixels handed over in shared memory), right after
// the last load and after a pause of 5 seconds, beside the same load decoded
// in this process with the decoder's heap settings, and beside the floor:
// libjpeg-turbo decoding the file into 32-bit pixels in a buffer kept from
// one load to the next, right after the last and after the same pause: what
// a pause costs the machine itself (caches, processor idle states) with
// nothing to map or fault in. Wall-clock time per load and megapixels per
// second. Goals: after a pause within 1.3 x of right after another, and
// within 1.5 x of the floor.
//
// The cases run interleaved in rounds, each reported with its minimum and
// median over the rounds:
//   decoder_process_bench --benchmark_enable_random_interleaving=true
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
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

namespace
{
using bench::megapixels;
using bench::synthetic_photo;

constexpr int rounds = 5;
constexpr auto pause = std::chrono::seconds(5);

struct photo_file
{
    QTemporaryDir folder;
    QString jpeg;
    photo_file()
    {
        jpeg = folder.filePath("photo.jpg");
        synthetic_photo().save(jpeg, "JPEG", 92);
    }
};

const photo_file& photo()
{
    static const photo_file* made = new photo_file;
    return *made;
}

void count_megapixels(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(megapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

void load(benchmark::State& state, bool in_process, bool after_pause)
{
    zev::decoder::set_decodes_here(in_process);
    zev::image_freeimage image;
    image.load(photo().jpeg, {});  // a running decoder and warm caches for both
    if (!image.is_valid())
        state.SkipWithError("the photo did not load");
    for (auto _ : state)
    {
        if (after_pause)
        {
            state.PauseTiming();
            std::this_thread::sleep_for(pause);
            state.ResumeTiming();
        }
        image.load(photo().jpeg, {});
        benchmark::DoNotOptimize(image.bits());
    }
    zev::decoder::set_decodes_here(false);
    count_megapixels(state);
}

void BM_LoadPhoto_Floor(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(photo().jpeg);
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
    const QByteArray path = QFile::encodeName(photo().jpeg);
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
