// Reading the tags of many small files: the stay-open driver against one
// exiftool process per file, as a script would run it.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "toolkit/metadata/exiftool.h"

namespace
{
// Measures tag reading over a shared set of small generated JPEGs, once through the driver's
// read_tags and once by launching the program anew for each file. The set is made on the first
// call of sample_files, which both benchmarks make before their timed loops. Both report files per
// second, so their different iteration counts do not matter when comparing them.
constexpr int file_count = 200;

const QStringList& sample_files()
{
    // Static like the list, so the folder and its files last until the program exits; a local one
    // would delete them on return.
    static QTemporaryDir folder;
    static const QStringList files = [] {
        QStringList paths;
        QImage image(16, 16, QImage::Format_RGB32);
        for (int i = 0; i < file_count; ++i)
        {
            // With i at most 199, both i and 255 - i stay within 0 to 255, and each file gets its
            // own colour.
            image.fill(QColor(i, 255 - i, 128));
            const QString path = folder.filePath(QStringLiteral("sample_%1.jpg").arg(i));
            image.save(path, "JPG");
            paths.append(path);
        }
        zev::exiftool::write_tags(paths.front(), {{"Comment", "benchmark"}});
        return paths;
    }();
    return files;
}

void stay_open_driver(benchmark::State& state)
{
    const QStringList& files = sample_files();
    zev::exiftool::read_tags(files.front());  // the one process start, outside the measurement
    size_t tags = 0;
    for (auto _ : state)
    {
        for (const QString& file : files)
            tags += zev::exiftool::read_tags(file).size();
    }
    benchmark::DoNotOptimize(tags);
    state.SetItemsProcessed(state.iterations() * files.size());
    // An average over reads, not a rate: 3 iterations of 200 files divide the sum by 600.
    state.counters["tags_per_file"] = double(tags) / double(state.iterations() * files.size());
}

void process_per_file(benchmark::State& state)
{
    const QStringList& files = sample_files();
    const QString program = zev::exiftool::program();
    size_t bytes = 0;
    for (auto _ : state)
    {
        for (const QString& file : files)
        {
            QProcess process;
            process.start(program, {"-charset", "filename=utf8", "-args", "-sort", "-fast", file});
            // -1 waits without a time limit, so a slow start is measured in full and not cut off.
            process.waitForFinished(-1);
            bytes += process.readAllStandardOutput().size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * files.size());
}

BENCHMARK(stay_open_driver)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(process_per_file)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
    {
        // Without the program there is nothing to measure; the exit code stays 0, so the run does
        // not count as failed.
        fprintf(stderr, "exiftool is not installed\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    zev::exiftool::shutdown(false);
    return 0;
}
