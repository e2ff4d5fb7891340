// Loading a 24-megapixel JPEG (6000 x 4000) as a photo through the decoder
// process (decoded there, pixels handed over in shared memory) beside the
// same load decoded in this process, in wall-clock time per load and
// megapixels per second. The goal: the decoder process within 10 % and a few
// milliseconds of the in-process load.
#include <cstdint>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench/build_decoder.h"
#include "bench/synthetic_photo.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_freeimage.h"

namespace
{
using bench::megapixels;
using bench::synthetic_photo;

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

void load(benchmark::State& state, bool in_process)
{
    zev::decoder::set_decodes_here(in_process);
    zev::image_freeimage image;
    image.load(photo().jpeg, {});  // a running decoder and warm caches for both
    if (!image.is_valid())
        state.SkipWithError("the photo did not load");
    for (auto _ : state)
    {
        image.load(photo().jpeg, {});
        benchmark::DoNotOptimize(image.bits());
    }
    zev::decoder::set_decodes_here(false);
    state.counters["MP/s"] = benchmark::Counter(megapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LoadPhoto_InProcess(benchmark::State& state)
{
    load(state, true);
}

void BM_LoadPhoto_DecoderProcess(benchmark::State& state)
{
    load(state, false);
}

BENCHMARK(BM_LoadPhoto_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_LoadPhoto_DecoderProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    bench::use_build_decoder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
