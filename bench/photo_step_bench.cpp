// A step between large photos.
//
// One step to the next photo of a folder of 24-megapixel JPEG photos, in the
// window, none of them edited and none with a side file yet: the step writes
// the side file of the photo it leaves and loads the next one. Beside it, in
// the same run, the floor of what the step must do: the photo decoded by
// libjpeg-turbo into a reused buffer, plus a side file of its size (a plain
// grey PNG and its "Description" written by ExifTool), and the window's own
// load of the photo alone.
//
// The figures to compare are those of one run; rounds are runs, e.g.
//   for i in 1 2 3 4 5; do photo_step_bench; done
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench/build_decoder.h"
#include "bench/jpeg_floor.h"
#include "bench/synthetic_photo.h"
#include "src/document/side_file.h"
#include "src/window/main_window.h"
#include "src/window/window_environment.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
constexpr int photo_count = 12;

// The folder of photos: the same JPEG under photo_count names.
QString photo_folder()
{
    static QTemporaryDir folder;
    static const bool made = [] {
        const QString first = folder.filePath(QStringLiteral("photo_00.jpg"));
        if (!bench::synthetic_photo().save(first, "JPEG", 90))
            return false;
        for (int i = 1; i < photo_count; ++i)
            QFile::copy(first, folder.filePath(QStringLiteral("photo_%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
        return true;
    }();
    return made ? folder.path() : QString();
}

QString photo_in(int index)
{
    return QDir(photo_folder()).filePath(QStringLiteral("photo_%1.jpg").arg(index % photo_count, 2, 10, QLatin1Char('0')));
}

// The run's window, shown; main ends it before the application.
std::unique_ptr<MainWindow> made_window;

MainWindow& window()
{
    if (!made_window)
    {
        vel::main_window_environment().arguments = [] { return QStringList{QStringLiteral("veltrim")}; };
        made_window = std::make_unique<MainWindow>();
        made_window->resize(1400, 900);
        made_window->show();
    }
    return *made_window;
}

void remove_side_files()
{
    for (int i = 0; i < photo_count; ++i)
        QFile::remove(vel::brush_side_file(photo_in(i)));
}

// The floor: the JPEG decoded into a reused buffer, and a side file of the
// photo's size written beside it.
void floor_load_and_side_file_write(benchmark::State& state)
{
    const QString photo = photo_in(0);
    const QByteArray path = QFile::encodeName(photo);
    const QString side_file = QDir(photo_folder()).filePath(QStringLiteral("floor.brush"));
    const QString temporary = QDir(photo_folder()).filePath(QStringLiteral(".floor.brush"));
    bench::jpeg_floor floor;
    for (auto _ : state)
    {
        if (!floor.load(path.constData()))
            state.SkipWithError("the photo could not be decoded");
        QImage plane(floor.width, floor.height, QImage::Format_Grayscale8);
        plane.fill(127);
        plane.save(temporary, "PNG");
        zev::exiftool::write_tags(temporary, {{QStringLiteral("Description"), QStringLiteral("0142")}});
        QFile::remove(temporary + QStringLiteral("_original"));
        QFile::remove(side_file);
        QFile::rename(temporary, side_file);
    }
}

// The window's load of the photo alone, as a step reads it from the drive.
void window_photo_load(benchmark::State& state)
{
    const QString photo = photo_in(0);
    for (auto _ : state)
    {
        vel::photo_image image(photo, false, false, true);
        benchmark::DoNotOptimize(image.width());
    }
}

// One step to the next photo, as the arrow button takes it; the photo left
// has no side file yet, so the step writes it.
void step_between_large_photos(benchmark::State& state)
{
    MainWindow& w = window();
    remove_side_files();
    w.load_photo(photo_in(0), true, true, true, false);
    QCoreApplication::processEvents();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Each step leaves a photo without side file, and reads its target
        // from the drive: the buffer holds no photo not yet shown.
        QFile::remove(vel::brush_side_file(w.photo_field_text()));
        w.images_buffer.clear();
        state.ResumeTiming();
        w.photo_next(true, true, true, true);
        QCoreApplication::processEvents();
    }
}
}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrim"));
    bench::use_build_decoder();
    benchmark::Initialize(&argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty() || photo_folder().isEmpty())
    {
        fprintf(stderr, "exiftool is not installed or the photos could not be made: nothing to measure\n");
        return 1;
    }
    benchmark::RegisterBenchmark("floor_load_and_side_file_write", floor_load_and_side_file_write)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(8);
    benchmark::RegisterBenchmark("window_photo_load", window_photo_load)->Unit(benchmark::kMillisecond)->Iterations(8);
    benchmark::RegisterBenchmark("step_between_large_photos", step_between_large_photos)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(8);
    benchmark::RunSpecifiedBenchmarks();
    made_window.reset();
    zev::exiftool::shutdown(false);
    return 0;
}
