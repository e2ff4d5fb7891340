// What the thumbnail strip costs.
//
// Opening a photo and one step through its folder, in the window, for
// folders of 200, 2,000, 20,000 and 100,000 small photos, beside the plain
// load of the same photo in the same run: the strip adds to the load only
// what the tiles on screen need, whatever the size of the folder. Each step
// writes the side file of the photo it leaves into the folder, as stepping
// through photos not seen before does.
//
// The figures to compare are those of one run; rounds are runs, e.g.
//   for i in 1 2 3 4 5; do
//     thumbnail_strip_bench --benchmark_filter='step_to_the_next_photo/(200|100000)'
//   done
//
// And the side files of a rebuild: the window's cache of side-file summaries
// when nothing changed (one file status per tile), beside one ExifTool read
// and record parse per tile, as a strip without the cache reads them.
#include <sys/time.h>

#include <map>
#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench/build_decoder.h"
#include "src/document/side_file.h"
#include "src/document/side_file_summaries.h"
#include "src/window/main_window.h"
#include "src/window/window_environment.h"
#include "toolkit/core/packet.h"
#include "toolkit/core/text.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
// ---- opening and stepping in folders of many photos ----

// A folder of count photos of 64 x 48 pixels, "photo_00000.png" on; its
// modification time is set an hour back, as for a folder not written to
// while it is browsed.
QString photo_folder(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    std::unique_ptr<QTemporaryDir>& folder = folders[count];
    if (!folder)
    {
        folder = std::make_unique<QTemporaryDir>();
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(QColor(150, 60, 40));
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            photo.save(&buffer, "PNG");
        }
        for (int i = 0; i < count; ++i)
        {
            QFile file(folder->filePath(QStringLiteral("photo_%1.png").arg(i, 5, 10, QLatin1Char('0'))));
            if (file.open(QIODevice::WriteOnly))
                file.write(png);
        }
        timeval hour_ago[2];
        gettimeofday(&hour_ago[0], nullptr);
        hour_ago[0].tv_sec -= 3600;
        hour_ago[1] = hour_ago[0];
        utimes(QFile::encodeName(folder->path()).constData(), hour_ago);
    }
    return folder->path();
}

QString photo_in(int count, int index)
{
    return QDir(photo_folder(count)).filePath(QStringLiteral("photo_%1.png").arg(index, 5, 10, QLatin1Char('0')));
}

// The run's window, shown; main ends it before the application.
std::unique_ptr<MainWindow> made_window;

MainWindow& window()
{
    std::unique_ptr<MainWindow>& made = made_window;
    if (!made)
    {
        vel::main_window_environment().arguments = [] { return QStringList{QStringLiteral("veltrim")}; };
        made = std::make_unique<MainWindow>();
        made->resize(1400, 900);
        made->show();
    }
    return *made;
}

// The photo's own load, as the window reads it from the drive.
void plain_load(benchmark::State& state)
{
    const QString path = photo_in(int(state.range(0)), 1);
    for (auto _ : state)
    {
        vel::photo_image photo(path, false, false, true);
        benchmark::DoNotOptimize(photo.width());
    }
}

// Opening a photo of the folder while the window shows another folder: the
// strip lists the new folder.
void open_from_another_folder(benchmark::State& state)
{
    const int count = int(state.range(0));
    MainWindow& w = window();
    const QString other = photo_in(1, 0);
    const QString target = photo_in(count, 1);
    for (auto _ : state)
    {
        state.PauseTiming();
        w.load_photo(other, true, true, true, false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w.load_photo(target, true, true, true, false);
        QCoreApplication::processEvents();
    }
}

// Opening another photo of the folder the window shows (a tile's click).
void open_in_the_same_folder(benchmark::State& state)
{
    const int count = int(state.range(0));
    MainWindow& w = window();
    w.load_photo(photo_in(count, 0), true, true, true, false);
    int index = 1;
    for (auto _ : state)
    {
        w.load_photo(photo_in(count, index), true, true, true, false);
        QCoreApplication::processEvents();
        index = index == 1 ? 2 : 1;
    }
}

// One step to the next photo, as the arrow button takes it.
void step_to_the_next_photo(benchmark::State& state)
{
    const int count = int(state.range(0));
    MainWindow& w = window();
    w.load_photo(photo_in(count, 0), true, true, true, false);
    for (auto _ : state)
    {
        w.photo_next(true, true, true, true);
        QCoreApplication::processEvents();
    }
}

constexpr int few = 200, many = 2000, very_many = 20000, most = 100000;
BENCHMARK(plain_load)->Arg(few)->Arg(many)->Arg(very_many)->Arg(most)->Unit(benchmark::kMillisecond);
BENCHMARK(open_from_another_folder)
    ->Arg(few)
    ->Arg(many)
    ->Arg(very_many)
    ->Arg(most)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(open_in_the_same_folder)->Arg(few)->Arg(many)->Arg(very_many)->Arg(most)->Unit(benchmark::kMillisecond);
// As many steps in each folder, all to photos not stepped from before.
BENCHMARK(step_to_the_next_photo)
    ->Arg(few)
    ->Arg(many)
    ->Arg(very_many)
    ->Arg(most)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// ---- the side files of a rebuild ----

constexpr int side_file_count = 300;

// 300 side files, each with a brush state record and a small preview in its
// "Description".
const QStringList& side_files()
{
    static QTemporaryDir folder;
    static const QStringList files = [] {
        QStringList paths;
        QImage preview(75, 50, QImage::Format_RGB32);
        preview.fill(Qt::darkCyan);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            preview.save(&buffer, "PNG");
        }
        zev::packet record;
        record.int8s = {0x42};
        record.uint8s = {0, 0, 0, 0, 0, 0, 0, 1, 1};
        record.strings = {"", "", png.toStdString(), "", "end"};
        const QString description = QString::fromStdString(zev::to_hex(record.serialize(false)));
        QImage plane(64, 48, QImage::Format_Grayscale8);
        plane.fill(127);
        for (int i = 0; i < side_file_count; ++i)
        {
            const QString path = folder.filePath(QStringLiteral("photo_%1.brush").arg(i, 3, 10, QLatin1Char('0')));
            plane.save(path, "PNG");
            zev::exiftool::write_tags(path, {{QStringLiteral("Description"), description}});
            paths.append(path);
        }
        return paths;
    }();
    return files;
}

void warm_cache(benchmark::State& state)
{
    const QStringList& files = side_files();
    vel::side_file_summaries cache;
    for (const QString& file : files)
        cache.get(file);  // the first rebuild reads each file once
    int flags = 0;
    for (auto _ : state)
        for (const QString& file : files)
            flags += cache.get(file).ai_mask;
    benchmark::DoNotOptimize(flags);
    state.SetItemsProcessed(state.iterations() * files.size());
}

void exiftool_read_per_tile(benchmark::State& state)
{
    const QStringList& files = side_files();
    int flags = 0;
    for (auto _ : state)
        for (const QString& file : files)
        {
            const exif_tag_map tags = zev::exiftool::read_tags(file);
            const auto found = tags.find(QStringLiteral("Description"));
            if (found != tags.end())
                flags += vel::summarize_description(found->second.toStdString()).ai_mask;
        }
    benchmark::DoNotOptimize(flags);
    state.SetItemsProcessed(state.iterations() * files.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A settings store and configuration folder of the run's own.
    QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    QApplication application(argc, argv);
    bench::use_build_decoder();
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrim"));
    benchmark::Initialize(&argc, argv);
    const bool with_exiftool = !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty();
    if (with_exiftool)
    {
        benchmark::RegisterBenchmark("warm_cache", warm_cache)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("exiftool_read_per_tile", exiftool_read_per_tile)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    else
        fprintf(stderr, "exiftool is not installed: the side-file benchmarks are left out\n");
    benchmark::RunSpecifiedBenchmarks();
    made_window.reset();
    if (with_exiftool)
        zev::exiftool::shutdown(false);
    return 0;
}
