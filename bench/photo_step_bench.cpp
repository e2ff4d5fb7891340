// A step between large photos.
//
// Steps to the next photo of a folder of 24-megapixel JPEG photos, in the
// window, none of them edited and none with a side file yet: each step writes
// the side file of the photo it leaves and loads the next one, a photo of the
// same size (as one camera fills a folder), while the photo left is still in
// the window until the next one is read. The rounds are steps and nothing
// else: no load of the photo outside a step, which would pay for fresh memory
// and leave freed blocks for the step to reuse. Beside each step, in the same
// run and interleaved with it round by round, the floor of what the step must
// do: the photo decoded by libjpeg-turbo into a reused buffer, plus a side
// file of its size (a plain grey PNG, encoded once as the window encodes an
// untouched plane once, and a "Description" written by ExifTool). That is a
// floor: a program that only shows photos needs no more than one decode into
// a buffer it keeps, and the side file's bytes and its write cannot be
// skipped. Each figure is given as the minimum and the median over the
// rounds, the step as a ratio to the floor; beside the times, this process's
// minor page faults (first touches of fresh memory; the decoder process's
// own are not counted) and processor time over all its threads, and its
// peak resident memory with one photo open (from the window as shown to the
// photo settled on screen), after the first step and after the last.
//
//   photo_step_bench [--rounds=N] | tail -14     (at least 5 rounds; 7 by default)
// The figures come last on standard output, after the window's own timing
// lines; each round's figures go to standard error as it ends.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/build_decoder.h"
#include "bench/jpeg_floor.h"
#include "bench/process_figures.h"
#include "bench/round_figures.h"
#include "bench/synthetic_photo.h"
#include "src/document/side_file.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"
#include "src/window/window_environment.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
using clock_type = std::chrono::steady_clock;

constexpr int photo_count = 12;

// The folder of photos: photo_count JPEG files of the same size, each with
// pixels of its own, as a camera fills a folder.
QString photo_folder()
{
    static QTemporaryDir folder;
    static const bool made = [] {
        QImage photo = bench::synthetic_photo();
        for (int i = 0; i < photo_count; ++i)
        {
            photo.setPixel(i, 0, qRgb(255, i, 0));
            if (!photo.save(folder.filePath(QStringLiteral("photo_%1.jpg").arg(i, 2, 10, QLatin1Char('0'))), "JPEG",
                            90))
                return false;
        }
        return true;
    }();
    return made ? folder.path() : QString();
}

QString photo_in(int index)
{
    return QDir(photo_folder()).filePath(QStringLiteral("photo_%1.jpg").arg(index % photo_count, 2, 10, QLatin1Char('0')));
}

void remove_side_files()
{
    for (int i = 0; i < photo_count; ++i)
        QFile::remove(vel::brush_side_file(photo_in(i)));
}

using bench::figures;
using bench::milliseconds_since;

// The floor: the JPEG decoded into a reused buffer, and a side file of the
// photo's size written beside it, through a temporary that replaces it.
class floor_step
{
public:
    floor_step()
        : path(QFile::encodeName(photo_in(0))),
          side_file(QDir(photo_folder()).filePath(QStringLiteral("floor.brush"))),
          temporary(QDir(photo_folder()).filePath(QStringLiteral(".floor.brush")))
    {
        // A record of the size the window writes: its values and a small
        // preview, as hexadecimal text.
        description = QStringLiteral("0142") + QString(4000, QLatin1Char('A')) + QStringLiteral("656E64");
    }

    // Milliseconds of the load and of the write; negative when one failed.
    bool run(double& load_ms, double& write_ms)
    {
        const clock_type::time_point start = clock_type::now();
        if (!floor.load(path.constData()))
            return false;
        load_ms = milliseconds_since(start);
        // An untouched plane of one size is the same PNG every time, and the
        // window writes it from the bytes it kept: the floor encodes it once,
        // outside the figures, and writes those bytes.
        if (encoded.isEmpty() || encoded_size != QSize(floor.width, floor.height))
        {
            QImage plane(floor.width, floor.height, QImage::Format_Grayscale8);
            plane.fill(127);
            QBuffer buffer(&encoded);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "PNG");
            writer.setQuality(83);
            if (!writer.write(plane))
                return false;
            encoded_size = QSize(floor.width, floor.height);
        }
        const clock_type::time_point write_start = clock_type::now();
        QFile out(temporary);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(encoded) != encoded.size() ||
            !out.flush())
            return false;
        out.close();
        zev::exiftool::write_tags(temporary, {{QStringLiteral("Description"), description}});
        QFile::remove(temporary + QStringLiteral("_original"));
        QFile::remove(side_file);
        if (!QFile::rename(temporary, side_file))
            return false;
        write_ms = milliseconds_since(write_start);
        return true;
    }

private:
    const QByteArray path;
    const QString side_file;
    const QString temporary;
    QString description;
    QByteArray encoded;
    QSize encoded_size;
    bench::jpeg_floor floor;
};

// What one step or one floor cost: wall time, and this process's minor page
// faults and processor time.
struct cost
{
    double ms = -1;
    long faults = 0;
    double cpu_ms = 0;
};

template <typename work_type>
cost measured(work_type work)
{
    const bench::process_counts before = bench::process_counts::now();
    const clock_type::time_point start = clock_type::now();
    if (!work())
        return {};
    cost spent;
    spent.ms = milliseconds_since(start);
    const bench::process_counts after = bench::process_counts::now();
    spent.faults = after.minor_faults - before.minor_faults;
    spent.cpu_ms = after.cpu_ms - before.cpu_ms;
    return spent;
}

// One step to the next photo, as the arrow button takes it, and the events
// it leaves behind; the photo left has no side file yet, so the step writes it.
cost step_between_large_photos(MainWindow& window)
{
    // Each step leaves a photo without side file, and reads its target from
    // the drive: the buffer holds no photo not yet shown.
    QFile::remove(vel::brush_side_file(window.photo_field_text()));
    window.images_buffer.clear();
    QCoreApplication::processEvents();
    return measured([&window] {
        if (!window.browsing.photo_next(true, true, true, true))
            return false;
        QCoreApplication::processEvents();
        return true;
    });
}

// Lets the events of a second pass and paints the main view, as it is
// painted once its image has stayed the same for a while.
void settle(MainWindow& window)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (window.viewing.view_main != nullptr)
        window.viewing.view_main->viewport()->repaint();
    QCoreApplication::processEvents();
}

void print_row(const char* name, const figures& f)
{
    std::printf("%-40s %9.1f %9.1f\n", name, f.min(), f.median());
}
}  // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(5, std::atoi(argv[i] + 9));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrim"));
    bench::use_build_decoder();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty() || photo_folder().isEmpty())
    {
        std::fprintf(stderr, "exiftool is not installed or the photos could not be made: nothing to measure\n");
        return 1;
    }

    vel::main_window_environment().arguments = [] { return QStringList{QStringLiteral("veltrim")}; };
    auto window = std::make_unique<MainWindow>();
    window->resize(1400, 900);
    window->show();
    remove_side_files();
    // One photo open: from the window as shown (the folder's photos made
    // before it are not its peak) to the photo on screen once it has
    // settled, when the view has made it ready for display, as a user who
    // opens one photo sees it.
    QCoreApplication::processEvents();
    const double window_resident = bench::resident_mib();
    const bool peak_from_window = bench::reset_peak_resident();
    window->browsing.load_photo(photo_in(0), true, true, true, false);
    QCoreApplication::processEvents();
    settle(*window);
    const double open_peak = bench::peak_resident_mib();

    figures floor_load, floor_write, floor_total, step, step_faults, floor_faults, step_cpu;
    floor_step floor;
    // The floor's buffer, the decoder and ExifTool are warm before the
    // rounds, as in a session of steps: the floor loads once first. The
    // window has opened one photo, and each round is one step.
    double load_ms = 0, write_ms = 0;
    bool ok = floor.run(load_ms, write_ms);
    double first_step_peak = -1;
    for (int round = 0; ok && round < rounds; ++round)
    {
        const cost floor_cost = measured([&] { return floor.run(load_ms, write_ms); });
        const cost step_cost = step_between_large_photos(*window);
        ok = floor_cost.ms >= 0 && step_cost.ms >= 0;
        if (!ok)
            break;
        if (round == 0)
            first_step_peak = bench::peak_resident_mib();
        floor_load.samples.push_back(load_ms);
        floor_write.samples.push_back(write_ms);
        floor_total.samples.push_back(load_ms + write_ms);
        floor_faults.samples.push_back(double(floor_cost.faults));
        step.samples.push_back(step_cost.ms);
        step_faults.samples.push_back(double(step_cost.faults));
        step_cpu.samples.push_back(step_cost.cpu_ms);
        std::fprintf(stderr, "round %d: floor %.0f + %.0f ms (%ld faults), step %.0f ms (%ld faults, %.0f ms CPU)\n",
                     round, load_ms, write_ms, floor_cost.faults, step_cost.ms, step_cost.faults, step_cost.cpu_ms);
    }
    const double last_peak = bench::peak_resident_mib();
    window.reset();
    zev::exiftool::shutdown(false);
    if (!ok)
    {
        std::fprintf(stderr, "a photo could not be decoded, a side file written or a step taken\n");
        return 1;
    }

    std::printf("24 MP JPEG photos, %d rounds (ms)              min    median\n", rounds);
    print_row("floor: libjpeg-turbo load", floor_load);
    print_row("floor: side-file write", floor_write);
    print_row("floor: load + side-file write", floor_total);
    print_row("window: one step, photo left unedited", step);
    print_row("window: step, processor time (ms)", step_cpu);
    print_row("floor: minor page faults", floor_faults);
    print_row("window: step, minor page faults", step_faults);
    std::printf("peak resident memory of this process (MiB; the floor's buffer included)\n");
    const double raw_mib = double(bench::photo_width) * bench::photo_height * 4 / (1024 * 1024);
    std::printf("%-40s %9.0f\n", "the window before the photo (resident)", window_resident);
    std::printf("%-40s %9.0f   (%.2f x raw; %.2f x raw above the window)%s\n", "one photo open, settled", open_peak,
                open_peak / raw_mib, (open_peak - window_resident) / raw_mib,
                peak_from_window ? "" : " (peak from the process start)");
    std::printf("%-40s %9.0f\n", "after the first step", first_step_peak);
    std::printf("%-40s %9.0f   (%.2f of the first step's)\n", "after the last step", last_peak,
                last_peak / first_step_peak);
    std::printf("ratios                                         min    median\n");
    std::printf("%-40s %9.2f %9.2f   (goal: within 3.0)\n", "step / (floor load + side-file write)",
                step.min() / floor_total.min(), step.median() / floor_total.median());
    return 0;
}
