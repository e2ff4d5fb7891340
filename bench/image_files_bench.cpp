// Loading, turning and saving a 24-megapixel photo (6000 x 4000, JPEG in;
// PNG, TIFF and JPEG out) through the image model, beside QImageReader,
// QImage::transformed and QImage::save on the same files, in megapixels per
// second. Each side writes at its own default: the image model's TIFF is LZW
// compressed and its JPEG quality 100, Qt's TIFF is uncompressed and its JPEG
// quality 75.
#include <iostream>
#include <sstream>

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTransform>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench/build_decoder.h"
#include "bench/synthetic_photo.h"
#include "toolkit/image/image_unified.h"

namespace
{
using bench::megapixels;
using bench::synthetic_photo;

struct photo_files
{
    QTemporaryDir folder;
    QString jpeg;
    zev::image_unified<zev::image_freeimage> loaded;
    QImage qt_loaded;

    photo_files()
    {
        jpeg = folder.filePath("photo.jpg");
        synthetic_photo().save(jpeg, "JPEG", 92);
        loaded = zev::image_unified<zev::image_freeimage>(jpeg, true, false, false);
        qt_loaded = QImageReader(jpeg).read();
    }
    QString out(const char* name) const { return folder.filePath(name); }
};

photo_files& files()
{
    static photo_files instance;
    return instance;
}

// The loaders report their colour decisions on standard output; the
// benchmark's table stays readable without them.
class quiet_stdout
{
public:
    quiet_stdout() : previous(std::cout.rdbuf(sink.rdbuf())) {}
    ~quiet_stdout() { std::cout.rdbuf(previous); }

private:
    std::ostringstream sink;
    std::streambuf* previous;
};

void report(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(megapixels * state.iterations(), benchmark::Counter::kIsRate);
}

void LoadJpeg_ImageModel(benchmark::State& state)
{
    quiet_stdout quiet;
    for (auto _ : state)
    {
        zev::image_unified<zev::image_freeimage> photo(files().jpeg, true, false, false);
        benchmark::DoNotOptimize(photo.impl.bitmap());
    }
    report(state);
}

void LoadJpeg_QImageReader(benchmark::State& state)
{
    for (auto _ : state)
    {
        QImage photo = QImageReader(files().jpeg).read();
        benchmark::DoNotOptimize(photo.constBits());
    }
    report(state);
}

// Each format at the program's default quality (-1) beside Qt's default.
void Save_ImageModel(benchmark::State& state, const char* name, int mode)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(files().loaded.impl.save(files().out(name), -1, mode, ""));
    report(state);
}

// The loader turns every photo whose tag asks for it: a quarter turn of the
// loaded photo beside Qt's own.
void QuarterTurn_ImageModel(benchmark::State& state)
{
    zev::image_unified<zev::image_freeimage> photo = files().loaded;
    for (auto _ : state)
        photo.correct_orientation(8);
    report(state);
}

void QuarterTurn_QImage(benchmark::State& state)
{
    QImage photo = files().qt_loaded;
    for (auto _ : state)
        photo = photo.transformed(QTransform().rotate(90));
    report(state);
}

void Save_QImage(benchmark::State& state, const char* name)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(files().qt_loaded.save(files().out(name)));
    report(state);
}
}  // namespace

BENCHMARK(LoadJpeg_ImageModel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadJpeg_QImageReader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QuarterTurn_ImageModel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QuarterTurn_QImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Save_ImageModel, png_fast, "fast.png", 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Save_ImageModel, png, "library.png", 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Save_QImage, png, "qt.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Save_ImageModel, tiff, "library.tif", 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Save_QImage, tiff, "qt.tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Save_ImageModel, jpeg, "library.jpg", 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Save_QImage, jpeg, "qt.jpg")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    bench::use_build_decoder();
    benchmark::Initialize(&argc, argv);
    {
        // The photo is made before any timing starts.
        quiet_stdout quiet;
        files();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
