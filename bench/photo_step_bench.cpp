// A step between large photos.
//
// Steps through a folder of 24-megapixel JPEG photos in the window, none of
// them edited: each step writes the side file of the photo it leaves and
// loads its target, a photo of the same size (as one camera fills a folder),
// while the photo left is still in the window until the target is read. Two
// kinds of step are measured. First the new-photo steps: consecutive steps
// forward through photos never opened, each leaving a photo whose side file
// no step has written yet (its first write, tags and all), as a user
// stepping through a shoot waits for them. Then the revisits: a step back to
// the photo just left (its side file, written when it was left, is read),
// itself leaving a photo for the first time; each revisit round is a step
// forward to a new photo, the revisit, and two steps forward to the next new
// photo, only the revisit measured. The rounds are steps and nothing else:
// no load of the photo outside a step, which would pay for fresh memory and
// leave freed blocks for the step to reuse.
// Beside each step, in the same run, the floor of what it must do: the photo
// decoded by libjpeg-turbo into a reused buffer, plus a side file of its size
// (a plain grey PNG, encoded once as the window encodes an untouched plane
// once) written, flushed to the drive and renamed into place, and for a
// revisit the side file the window wrote read by libpng into a reused buffer.
// That is a floor: a program that only shows photos needs no more than one
// decode into a buffer it keeps, and the side file's bytes and its write
// cannot be skipped. Each figure is given as the minimum and the median over
// the rounds, each step as a ratio to its floor; beside the times, this
// process's minor page faults (first touches of fresh memory; the decoder
// process's own are not counted) and processor time over all its threads,
// and its peak resident memory with one photo open (from the window as shown
// to the photo settled on screen, and once the next step is readied), after
// the first step and after the last, and after the last the memory of all
// the program's processes (the window's and its helpers') beside the
// window's own.
//
//   photo_step_bench [--rounds=N] [--auto-calculate] [--unpinned | --cores=LIST] | tail -36
// At least 5 rounds (7 by default) of each kind. With
// --auto-calculate the window asks for the AI mask of each photo it opens, of
// the stand-in machine-learning service (a mask and a shadow of the photo's
// size, made at once), so that each photo holds what a service gives.
// Pinned to two cores with the X server, unless asked otherwise
// (bench/pinned_cores.h). Under the X server of DISPLAY, else offscreen
// (bench.sh gives it an Xvfb): the memory a window holds depends on the
// platform it shows on.
// The figures come last on standard output, after the window's own timing
// lines; each round's figures go to standard error as it ends.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <png.h>
#include <unistd.h>

#include "bench/build_decoder.h"
#include "bench/freeze_watch.h"
#include "bench/png_floor.h"
#include "bench/jpeg_floor.h"
#include "bench/pinned_cores.h"
#include "bench/process_figures.h"
#include "bench/process_tree.h"
#include "bench/round_figures.h"
#include "bench/synthetic_photo.h"
#include "src/pipeline/editing_state.h"
#include "src/document/next_step_ready.h"
#include "src/document/side_file.h"
#include "ml/ml_service_interface.h"
#include "tests/support/standin_service.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "src/window/window_environment.h"
#include "toolkit/core/large_blocks.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
using clock_type = std::chrono::steady_clock;

// The folder of photos: count JPEG files of the same size, each with pixels
// of its own in every row (a photo a decoder or a cache could take for
// another by its first rows is no other photo), as a camera fills a folder.
QString photo_folder(int count = 0)
{
    static QTemporaryDir folder;
    static const bool made = [count] {
        QImage photo = bench::synthetic_photo();
        for (int i = 0; i < count; ++i)
        {
            for (int y = 0; y < photo.height(); ++y)
                photo.setPixel((y * 7 + i * 131) % photo.width(), y, qRgb(255, (i * 37 + y) % 256, 0));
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
    return QDir(photo_folder()).filePath(QStringLiteral("photo_%1.jpg").arg(index, 2, 10, QLatin1Char('0')));
}

void remove_side_files(int count)
{
    for (int i = 0; i < count; ++i)
        QFile::remove(vel::brush_side_file(photo_in(i)));
}

using bench::figures;
using bench::milliseconds_since;

// The floor: the JPEG decoded into a reused buffer, and a side file of the
// photo's size written beside it, flushed to the drive, and renamed into
// place; for a revisit also the side file the window wrote, read by libpng.
class floor_step
{
public:
    floor_step()
        : side_file(QDir(photo_folder()).filePath(QStringLiteral("floor.brush"))),
          temporary(QDir(photo_folder()).filePath(QStringLiteral(".floor.brush")))
    {
    }

    // Milliseconds of the load (and of the side file's read) and of the write.
    bool run(const QString& photo, const QString& side_file_to_read, double& load_ms, double& write_ms)
    {
        const clock_type::time_point start = clock_type::now();
        if (!floor.load(QFile::encodeName(photo).constData()))
            return false;
        if (!side_file_to_read.isEmpty() && !grey.load(side_file_to_read))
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
            !out.flush() || ::fsync(out.handle()) != 0)
            return false;
        out.close();
        if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(side_file).constData()) != 0)
            return false;
        write_ms = milliseconds_since(write_start);
        return true;
    }

private:
    const QString side_file;
    const QString temporary;
    QByteArray encoded;
    QSize encoded_size;
    bench::jpeg_floor floor;
    bench::png_floor grey;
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

// One step to the next photo (direction 1) or the one before (-1), as the
// arrow buttons take it, and the events it leaves behind; with the longest
// time the window's thread handled no event during it.
cost step_between_large_photos(MainWindow& window, int direction, double* longest_freeze_ms = nullptr)
{
    static bench::freeze_watch watch;
    // The step reads its target from the drive: the buffer holds no photo
    // not yet shown.
    vel::rooms(window).images_buffer.clear();
    QCoreApplication::processEvents();
    watch.start();
    const cost spent = measured([&window, direction] {
        const bool stepped = direction > 0 ? vel::rooms(window).browser.photo_next(vel::full_folder_step)
                                           : vel::rooms(window).browser.photo_prev(vel::full_folder_step);
        if (!stepped)
            return false;
        QCoreApplication::processEvents();
        return true;
    });
    const double longest = watch.stop();
    if (longest_freeze_ms != nullptr)
        *longest_freeze_ms = longest;
    return spent;
}

// Processes that keep a core busy, started on the bench's cores (they
// inherit them), ended with the bench.
class busy_loops
{
public:
    explicit busy_loops(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (loop->waitForStarted())
                loops.push_back(std::move(loop));
        }
    }
    ~busy_loops()
    {
        for (const auto& loop : loops)
        {
            loop->kill();
            loop->waitForFinished();
        }
    }
    int count() const { return int(loops.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> loops;
};

// --busy=N: N busy loops beside the window on its cores.
int busy_option(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--busy=", 7) == 0)
            return std::max(0, std::atoi(argv[i] + 7));
    return 0;
}

// Waits (events running) until the next step's readying ahead, begun a
// moment after a photo opened (a second after it), has ended; false when
// none began within three seconds (none is begun where the memory is kept
// already) or it did not end within thirty.
bool wait_for_next_step_readied(double& waited_ms)
{
    QElapsedTimer waited;
    waited.start();
    while (vel::next_step::begun_count() == 0 && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (vel::next_step::under_way() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    waited_ms = double(waited.elapsed());
    return vel::next_step::begun_count() > 0 && !vel::next_step::under_way();
}

// Lets the events of a second pass and paints the main view, as it is
// painted once its image has stayed the same for a while.
void settle(MainWindow& window)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (vel::rooms(window).viewing.view_main != nullptr)
        vel::rooms(window).viewing.view_main->viewport()->repaint();
    QCoreApplication::processEvents();
}

void print_row(const char* name, const figures& f)
{
    std::printf("%-40s %9.1f %9.1f\n", name, f.min(), f.median());
}
}  // namespace

int main(int argc, char** argv)
{
    // Before any thread: the window, its helpers and the floors share two cores.
    const bench::pinned_cores cores(argc, argv);
    const int rounds = bench::rounds_option(argc, argv, 7);
    bool auto_calculate = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--auto-calculate") == 0)
            auto_calculate = true;
    }
    // As the program's start-up sets it.
    zev::map_large_blocks_apart();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM").isEmpty() ? "xcb" : qgetenv("QT_QPA_PLATFORM");
    // The photo opened, one new photo for each new-photo step, and two for
    // each revisit round (its new photo and the one after the revisit).
    const int photo_count = 1 + rounds + 2 * rounds;
    QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, true);
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrim"));
    bench::use_build_decoder();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty() || photo_folder(photo_count).isEmpty())
    {
        std::fprintf(stderr, "exiftool is not installed or the photos could not be made: nothing to measure\n");
        return 1;
    }

    vel::main_window_environment().arguments = [] { return QStringList{QStringLiteral("veltrim")}; };
    // With Auto Calculate, the window's configuration points its front at
    // the stand-in service while it is made.
    std::unique_ptr<test_support::standin_process> standin;
    const QString config_path = folder.filePath(QStringLiteral("config/Kestrune/veltrim.json"));
    if (auto_calculate)
    {
        standin = std::make_unique<test_support::standin_process>(
            QStringList{QStringLiteral("CarSegNet"), QStringLiteral("CarShadowGenNet")});
        QDir().mkpath(QFileInfo(config_path).path());
        QFile config(config_path);
        if (!standin->started() || !config.open(QIODevice::WriteOnly))
        {
            std::fprintf(stderr, "the stand-in service did not start: nothing to measure\n");
            return 1;
        }
        const QJsonObject ports{{QStringLiteral("CarSegNet"), standin->port(QStringLiteral("CarSegNet"))},
                                {QStringLiteral("CarShadowGenNet"), standin->port(QStringLiteral("CarShadowGenNet"))}};
        const QJsonObject ml{
            {QStringLiteral("connection_string"), QStringLiteral("direct://127.0.0.1/CarBackgroundRemovalWithShadowGen")},
            {QStringLiteral("network_ports"), ports}};
        config.write(QJsonDocument(QJsonObject{{QStringLiteral("ml"), ml}}).toJson());
    }
    // As the program's start does.
    zev::exiftool_worker_init();
    zev::exiftool::warm_writer();
    auto window = std::make_unique<MainWindow>();
    if (auto_calculate)
    {
        QFile::remove(config_path);
        QElapsedTimer waited;
        waited.start();
        while (!(vel::rooms(*window).ml.service() && vel::rooms(*window).ml.service()->isAvailable()) && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!(vel::rooms(*window).ml.service() && vel::rooms(*window).ml.service()->isAvailable()))
        {
            std::fprintf(stderr, "the window's front did not reach the stand-in service: nothing to measure\n");
            return 1;
        }
    }
    window->resize(1400, 900);
    window->show();
    // "Auto Calculate" ticked as the partner ticks it.
    if (auto_calculate && !vel::rooms(*window).editing.edits().auto_ai_mask)
    {
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_ai_mask, true);
        vel::rooms(*window).mask.auto_ai_mask_changed();
    }
    remove_side_files(photo_count);
    // One photo open: from the window as shown (the folder's photos made
    // before it are not its peak) to the photo on screen once it has
    // settled, when the view has made it ready for display, as a user who
    // opens one photo sees it.
    QCoreApplication::processEvents();
    const double window_resident = bench::resident_mib();
    const bool peak_from_window = bench::reset_peak_resident();
    vel::rooms(*window).browser.load_photo(photo_in(0), vel::photo_load::update_images | vel::photo_load::with_brush);
    QCoreApplication::processEvents();
    settle(*window);
    const double open_peak = bench::peak_resident_mib();
    // A moment after the open, the window readies what the next step will
    // need beside this photo: its peak with one photo open includes that.
    double readying_ms = 0;
    const bool readied = wait_for_next_step_readied(readying_ms);
    const double readied_peak = bench::peak_resident_mib();

    // Beside the steps (not the open before them), as a user's machine
    // that builds or renders meanwhile.
    std::optional<busy_loops> busy;
    busy.emplace(busy_option(argc, argv));
    const int busy_count = busy->count();
    figures new_floor_load, new_floor_write, new_floor_total, new_step, new_faults, new_cpu, new_freeze;
    figures old_floor_load, old_floor_total, old_step, old_faults, old_cpu, old_freeze;
    floor_step floor;
    // The floor's buffers and the decoder are warm before the rounds, as in
    // a session of steps: the floor loads once first.
    double load_ms = 0, write_ms = 0;
    bool ok = floor.run(photo_in(0), QString(), load_ms, write_ms);
    double first_step_peak = -1;
    // The new-photo steps, one after the other through photos never opened:
    // each leaves a photo no step has written the side file of.
    int at = 0;
    for (int round = 0; ok && round < rounds; ++round)
    {
        const cost floor_cost = measured([&] { return floor.run(photo_in(at + 1), QString(), load_ms, write_ms); });
        double freeze_ms = 0;
        const cost step_cost = step_between_large_photos(*window, 1, &freeze_ms);
        ok = floor_cost.ms >= 0 && step_cost.ms >= 0 && vel::rooms(*window).editing.photo_path() == photo_in(at + 1);
        if (!ok)
            break;
        ++at;
        if (round == 0)
            first_step_peak = bench::peak_resident_mib();
        new_floor_load.samples.push_back(load_ms);
        new_floor_write.samples.push_back(write_ms);
        new_floor_total.samples.push_back(load_ms + write_ms);
        new_step.samples.push_back(step_cost.ms);
        new_faults.samples.push_back(double(step_cost.faults));
        new_cpu.samples.push_back(step_cost.cpu_ms);
        new_freeze.samples.push_back(freeze_ms);
        std::fprintf(stderr,
                     "new-photo round %d: floor %.0f + %.0f ms, step %.0f ms (%ld faults, %.0f ms CPU, longest "
                     "freeze %.0f ms); resident %.0f MiB, peak %.0f MiB\n",
                     round, load_ms, write_ms, step_cost.ms, step_cost.faults, step_cost.cpu_ms, freeze_ms,
                     bench::resident_mib(), bench::peak_resident_mib());
    }
    // The revisits: from a photo never left, a step forward to a new photo
    // (which writes the side file of the photo left), the revisit back to it
    // (which reads that side file and writes the new photo's first), and two
    // steps forward to the next photo never left; only the revisit measured.
    for (int round = 0; ok && round < rounds; ++round)
    {
        const QString revisited = photo_in(at);
        ok = step_between_large_photos(*window, 1).ms >= 0 && vel::rooms(*window).editing.photo_path() == photo_in(at + 1);
        if (!ok)
            break;
        const cost old_floor_cost = measured(
            [&] { return floor.run(revisited, vel::brush_side_file(revisited), load_ms, write_ms); });
        double freeze_ms = 0;
        const cost revisit_cost = step_between_large_photos(*window, -1, &freeze_ms);
        ok = old_floor_cost.ms >= 0 && revisit_cost.ms >= 0 && vel::rooms(*window).editing.photo_path() == revisited &&
             step_between_large_photos(*window, 1).ms >= 0 && step_between_large_photos(*window, 1).ms >= 0 &&
             vel::rooms(*window).editing.photo_path() == photo_in(at + 2);
        if (!ok)
            break;
        at += 2;
        old_floor_load.samples.push_back(load_ms);
        old_floor_total.samples.push_back(load_ms + write_ms);
        old_step.samples.push_back(revisit_cost.ms);
        old_faults.samples.push_back(double(revisit_cost.faults));
        old_cpu.samples.push_back(revisit_cost.cpu_ms);
        old_freeze.samples.push_back(freeze_ms);
        std::fprintf(stderr,
                     "revisit round %d: floor %.0f + %.0f ms, step %.0f ms (%ld faults, %.0f ms CPU, longest "
                     "freeze %.0f ms); resident %.0f MiB, peak %.0f MiB\n",
                     round, load_ms, write_ms, revisit_cost.ms, revisit_cost.faults, revisit_cost.cpu_ms, freeze_ms,
                     bench::resident_mib(), bench::peak_resident_mib());
    }
    const double last_peak = bench::peak_resident_mib();
    // The busy loops are no processes of the program's.
    busy.reset();
    // The stand-in service is not the program's.
    const bench::program_memory together =
        bench::memory_of_the_program(::getpid(), standin ? pid_t(standin->pid()) : 0);
    window.reset();
    zev::exiftool::shutdown(false);
    if (!ok)
    {
        std::fprintf(stderr, "a photo could not be decoded, a side file written or read, or a step taken\n");
        return 1;
    }

    std::printf("24 MP JPEG photos, %d rounds, %s, Auto Calculate %s (ms)   min    median\n", rounds,
                platform.constData(), auto_calculate ? "on" : "off");
    std::printf("%s; %d busy loops beside the steps on them\n", cores.description().c_str(), busy_count);
    print_row("floor: libjpeg-turbo load", new_floor_load);
    print_row("floor: side-file write (fsync, rename)", new_floor_write);
    print_row("floor: load + side-file write", new_floor_total);
    print_row("window: step to a new photo", new_step);
    print_row("window: new-photo step, CPU (ms)", new_cpu);
    print_row("window: new-photo step, minor faults", new_faults);
    print_row("window: new-photo step, longest freeze", new_freeze);
    print_row("revisit floor: load + libpng side file", old_floor_load);
    print_row("revisit floor: + side-file write", old_floor_total);
    print_row("window: step back to a photo left", old_step);
    print_row("window: revisit step, CPU (ms)", old_cpu);
    print_row("window: revisit step, minor faults", old_faults);
    print_row("window: revisit step, longest freeze", old_freeze);
    std::printf("%-40s %9.0f   (goal: within 200 on quiet cores; any over 1000 shows the wait box)\n",
                "longest freeze of any step (ms)",
                std::max(new_freeze.samples.empty() ? 0.0 : *std::max_element(new_freeze.samples.begin(), new_freeze.samples.end()),
                         old_freeze.samples.empty() ? 0.0 : *std::max_element(old_freeze.samples.begin(), old_freeze.samples.end())));
    std::printf("peak resident memory of this process (MiB; the floor's buffers included)\n");
    const double raw_mib = double(bench::photo_width) * bench::photo_height * 4 / (1024 * 1024);
    std::printf("%-40s %9.0f\n", "the window before the photo (resident)", window_resident);
    std::printf("%-40s %9.0f   (%.2f x raw; %.2f x raw above the window)%s\n", "one photo open, settled", open_peak,
                open_peak / raw_mib, (open_peak - window_resident) / raw_mib,
                peak_from_window ? "" : " (peak from the process start)");
    std::printf("%-40s %9.0f   (%.2f x raw, goal: within 4; %.2f x raw above the window)%s\n",
                "one photo open, next step readied",
                readied_peak, readied_peak / raw_mib, (readied_peak - window_resident) / raw_mib,
                readied ? "" : " (no readying seen)");
    std::printf("%-40s %9.0f\n", "readying ahead ended after (ms)", readying_ms);
    std::printf("%-40s %9.0f\n", "after the first step", first_step_peak);
    std::printf("%-40s %9.0f   (%.2f of the first step's; %d steps)\n", "after the last step", last_peak,
                last_peak / first_step_peak, 5 * rounds);
    std::printf("memory of the program's processes after the last step (proportional sets, MiB)\n");
    std::printf("%-40s %9.0f\n", "the window's process", together.own_mib);
    for (const auto& named : together.by_name)
        std::printf("%-40s %9.0f   (%d processes, the largest %.1f)\n", named.first.c_str(), named.second.mib,
                    named.second.count, named.second.largest_mib);
    std::printf("%-40s %9.0f   (%.2f x the window's own; goal: within 1.2)\n", "all the program's processes",
                together.total_mib,
                together.own_mib > 0 ? together.total_mib / together.own_mib : 0.0);
    std::printf("ratios, each round's over its floor      min    median\n");
    const figures new_ratio = bench::ratios_per_round(new_step, new_floor_total);
    const figures old_ratio = bench::ratios_per_round(old_step, old_floor_total);
    // With Auto Calculate a new photo's step waits for the service's mask,
    // which its floor does not hold.
    std::printf("%-40s %9.2f %9.2f   (%s)\n", "new step / (load + side-file write)", new_ratio.min(),
                new_ratio.median(), auto_calculate ? "the service's answer included; no goal" : "goal: within 2.5");
    std::printf("%-40s %9.2f %9.2f   (goal: within %.1f)\n", "revisit / (load + read + write)", old_ratio.min(),
                old_ratio.median(), auto_calculate ? 3.0 : 2.5);
    // The first step after the photo was opened, against the later ones:
    // what it pays that they do not (memory, helpers, work made ahead). As
    // a ratio of milliseconds, and as the first step's ratio over its floor
    // against each later step's over its own (min / median over the later
    // steps), which a load that comes and goes shifts less.
    figures later_steps;
    later_steps.samples.assign(new_step.samples.begin() + 1, new_step.samples.end());
    std::printf("%-40s %9.0f %9.0f   (first / later %.2f)\n", "first new step, later new steps' median",
                new_step.samples.front(), later_steps.median(), new_step.samples.front() / later_steps.median());
    figures first_over_later;
    for (std::size_t i = 1; i < new_ratio.samples.size(); ++i)
        first_over_later.samples.push_back(new_ratio.samples.front() / new_ratio.samples[i]);
    std::printf("%-40s %9.2f %9.2f   (goal: within 1.2)\n", "first step's ratio / a later one's",
                first_over_later.min(), first_over_later.median());
    return 0;
}
