// Start to first paint.
//
// The real program started with a photo on its command line, from the start
// of its process to the line it writes when the main view first paints the
// photo (VELTRIM_MARK_FIRST_PAINT), once with a 24-megapixel JPEG and once
// with a 64 x 48 JPEG. Beside it, in the same run and interleaved round by
// round: a trivial Qt widgets program (this program with --trivial: one
// window that writes the same line when it first paints), and the floor load
// of each photo, taken in a fresh process (this program with --floor=PATH:
// libjpeg-turbo decoding the file once into fresh memory, bench/jpeg_floor.h,
// timed inside that process), as a starting program must decode it. Trivial
// window plus floor load is a floor for a start with a photo: any Qt program
// that shows a photo pays at least the start of a window and one decode into
// memory it has not touched before. Each launch gets a configuration folder
// of its own, so every start is a first start with the photo named and no
// remembered files; each program measured is ended with the helpers it
// started before the next starts, so that none starts beside another's
// helpers still ending.
//
// Beside the first paint, the settled view: the program writes when its
// start's view has settled (the photo framed as it stays) how long after its
// first paint the screen first showed that view, 0 when the first paint
// already did; and, at the settled view, the memory of all the program's
// processes (the window's and every helper's proportional sets, by name).
// Each ratio is taken per round, over the floor measured in that round, and
// given as the minimum and median over the rounds.
//
//   startup_bench [--rounds=N] [--beside=PROGRAM] [--unpinned | --cores=LIST]
//
// At least 5 rounds, 7 by default. --beside names another build of the
// program (an earlier one, say) that is started in the same rounds, right
// after this build each time, so that the two compare under the same load;
// it is taken as settled at its first paint (an earlier build may write no
// settled-view line). Pinned to two cores by default, with everything it starts and the X server
// (bench/pinned_cores.h).
//
// Every program of a run starts under the same platform: the X server of
// DISPLAY when there is one (xvfb-run, say), else an Xvfb this bench starts
// for the run when Xvfb is installed, else offscreen (said in the figures;
// it skips the X and OpenGL loading every window pays). QT_QPA_PLATFORM, when
// set, is used as it is.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include "bench/jpeg_floor.h"
#include "bench/pinned_cores.h"
#include "bench/process_figures.h"
#include "bench/process_tree.h"
#include "bench/round_figures.h"
#include "bench/synthetic_photo.h"

namespace
{
using clock_type = std::chrono::steady_clock;

// ---- the trivial program ----

class trivial_window : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor(47, 47, 47));
        if (!marked)
        {
            marked = true;
            static const char line[] = "first paint: trivial\n";
            if (::write(STDOUT_FILENO, line, sizeof line - 1) < 0)
                return;
        }
    }

private:
    bool marked = false;
};

// The floor in a fresh process: one decode of the photo, its milliseconds
// on standard output.
int run_floor(const char* path)
{
    bench::jpeg_floor floor;
    const clock_type::time_point start = clock_type::now();
    if (!floor.load(path))
        return 1;
    std::printf("%.3f\n", bench::milliseconds_since(start));
    return 0;
}

int run_trivial(int argc, char** argv)
{
    // As the program's windows paint: raster widgets, no OpenGL surface and
    // so no OpenGL drivers loaded before the first paint.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, true);
    QApplication application(argc, argv);
    trivial_window window;
    window.resize(1280, 880);
    window.show();
    return application.exec();
}

// ---- the measurements ----

using bench::figures;
using bench::milliseconds_since;

// One start: the milliseconds until the program wrote its first-paint line
// and until the screen showed its settled view, and the memory of its
// processes then; negative times when it wrote no line within a minute.
struct start_figures
{
    double first_paint_ms = -1;
    double settled_ms = -1;
    bench::program_memory memory;
};

// The milliseconds written on a "settled view: +<ms> ms" line of seen, or
// a negative number while there is none.
double settled_after_first_paint(const QByteArray& seen)
{
    const int at = seen.indexOf("settled view: +");
    const int end = at < 0 ? -1 : seen.indexOf('\n', at);
    if (end < 0)
        return -1;
    const int start = at + int(sizeof "settled view: +") - 1;
    bool read = false;
    const double ms = seen.mid(start, end - start).split(' ').value(0).toDouble(&read);
    return read ? ms : -1;
}

// Starts the program with the arguments and a configuration folder of its
// own. A program that writes no settled-view line (the trivial window) is
// settled at its first paint.
start_figures start_to_first_paint(const QString& program, const QStringList& arguments,
                                   const QString& config_folder, bool settles)
{
    QDir().mkpath(config_folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELTRIM_MARK_FIRST_PAINT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config_folder);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    const clock_type::time_point start = clock_type::now();
    process.start(program, arguments);
    start_figures result;
    QByteArray seen;
    while (milliseconds_since(start) < 60000 && process.state() != QProcess::NotRunning)
    {
        if (!process.waitForReadyRead(1000))
            continue;
        seen += process.readAllStandardOutput();
        if (result.first_paint_ms < 0 && (seen.startsWith("first paint:") || seen.contains("\nfirst paint:")))
            result.first_paint_ms = milliseconds_since(start);
        const double settled = settles ? settled_after_first_paint(seen) : 0;
        if (result.first_paint_ms >= 0 && settled >= 0)
        {
            result.settled_ms = result.first_paint_ms + settled;
            result.memory = bench::memory_of_the_program(pid_t(process.processId()));
            break;
        }
    }
    // Not measured: the program ends with its helpers, before anything else starts.
    bench::kill_descendants(pid_t(process.processId()));
    process.kill();
    process.waitForFinished(10000);
    if (result.settled_ms < 0)
        result.first_paint_ms = -1;
    return result;
}

// The floor load of the photo in a fresh process of this program; negative
// when it failed.
double floor_load(const QString& self, const QString& photo)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(self, {QStringLiteral("--floor=") + photo});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    bool read = false;
    const double ms = process.readAllStandardOutput().trimmed().toDouble(&read);
    return read ? ms : -1;
}

// The platform every program of the run starts under; an Xvfb started here
// ends with the run.
class platform
{
public:
    platform()
    {
        if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        {
            name = qgetenv("QT_QPA_PLATFORM");
            return;
        }
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        {
            use(QStringLiteral("xcb"), qgetenv("DISPLAY") + " (X server of DISPLAY)");
            return;
        }
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (!xvfb.isEmpty())
        {
            // The server writes the display it took when it is ready.
            server.setStandardErrorFile(QProcess::nullDevice());
            server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp")});
            QByteArray display;
            const clock_type::time_point start = clock_type::now();
            while (!display.contains('\n') && milliseconds_since(start) < 20000 &&
                   server.state() != QProcess::NotRunning)
                if (server.waitForReadyRead(1000))
                    display += server.readAllStandardOutput();
            if (display.contains('\n'))
            {
                qputenv("DISPLAY", ":" + display.trimmed());
                use(QStringLiteral("xcb"), ":" + display.trimmed() + " (Xvfb started by this bench)");
                return;
            }
            server.kill();
            server.waitForFinished(5000);
        }
        use(QStringLiteral("offscreen"), "offscreen: no X server and no Xvfb; X and OpenGL loading not paid");
    }

    ~platform()
    {
        if (server.state() != QProcess::NotRunning)
        {
            server.terminate();
            if (!server.waitForFinished(5000))
                server.kill();
            server.waitForFinished(5000);
        }
    }

    QByteArray name;

private:
    void use(const QString& qpa, const QByteArray& description)
    {
        qputenv("QT_QPA_PLATFORM", qpa.toUtf8());
        name = description;
    }

    QProcess server;
};

void print_row(const char* name, const figures& f)
{
    std::printf("%-40s %9.1f %9.1f\n", name, f.min(), f.median());
}

void print_ratio(const char* name, const figures& ratios, const char* goal)
{
    std::printf("%-40s %9.2f %9.2f   (goal: %s)\n", name, ratios.min(), ratios.median(), goal);
}

// Each round's a - b.
figures differences(const figures& a, const figures& b)
{
    figures result;
    for (std::size_t i = 0; i < a.samples.size() && i < b.samples.size(); ++i)
        result.samples.push_back(a.samples[i] - b.samples[i]);
    return result;
}

figures sums(const figures& a, const figures& b)
{
    figures result;
    for (std::size_t i = 0; i < a.samples.size() && i < b.samples.size(); ++i)
        result.samples.push_back(a.samples[i] + b.samples[i]);
    return result;
}

void print_memory(const char* name, const bench::program_memory& memory)
{
    std::printf("%s, at the settled view (proportional sets, MiB)\n", name);
    std::printf("  %-38s %9.1f\n", "the window's process", memory.own_mib);
    for (const auto& named : memory.by_name)
        std::printf("  %-38s %9.1f   (%d processes, the largest %.1f)\n", named.first.c_str(), named.second.mib,
                    named.second.count, named.second.largest_mib);
    std::printf("  %-38s %9.1f   (%.2f x the window's own)\n", "all the program's processes", memory.total_mib,
                memory.own_mib > 0 ? memory.total_mib / memory.own_mib : 0.0);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--trivial") == 0)
        return run_trivial(argc, argv);
    if (argc > 1 && std::strncmp(argv[1], "--floor=", 8) == 0)
        return run_floor(argv[1] + 8);

    // Before anything starts: every program of the run inherits the cores.
    const bench::pinned_cores cores(argc, argv);
    const int rounds = bench::rounds_option(argc, argv, 7);
    QString beside;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--beside=", 9) == 0)
            beside = QString::fromLocal8Bit(argv[i] + 9);
    }

    const QString program = QStringLiteral(VELTRIM_BENCH_PROGRAM);
    // This program, for the trivial window and the floor.
    const QString trivial = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QTemporaryDir folder;
    const QString large_photo = folder.filePath(QStringLiteral("large.jpg"));
    const QString small_photo = folder.filePath(QStringLiteral("small.jpg"));
    if (!bench::synthetic_photo().save(large_photo, "JPEG", 90) ||
        !bench::synthetic_photo().scaled(64, 48).save(small_photo, "JPEG", 90))
    {
        std::fprintf(stderr, "the photos could not be made: nothing to measure\n");
        return 1;
    }
    const platform run_platform;
    std::fprintf(stderr, "platform: %s; %s\n", run_platform.name.constData(), cores.description().c_str());

    figures trivial_start, large_start, small_start, large_settled, small_settled, large_floor, small_floor,
        beside_large, beside_small, beside_large_settled, beside_small_settled;
    bench::program_memory large_memory, small_memory;
    int launch = 0;
    const auto config = [&] { return folder.filePath(QStringLiteral("config-%1").arg(launch++)); };
    const start_figures none;
    for (int round = 0; round < rounds; ++round)
    {
        const start_figures trivial_run = start_to_first_paint(trivial, {QStringLiteral("--trivial")}, config(), false);
        const start_figures large = start_to_first_paint(program, {large_photo}, config(), true);
        const double large_floor_ms = floor_load(trivial, large_photo);
        const start_figures small = start_to_first_paint(program, {small_photo}, config(), true);
        const double small_floor_ms = floor_load(trivial, small_photo);
        const start_figures beside_large_run =
            beside.isEmpty() ? none : start_to_first_paint(beside, {large_photo}, config(), false);
        const start_figures beside_small_run =
            beside.isEmpty() ? none : start_to_first_paint(beside, {small_photo}, config(), false);
        if (trivial_run.first_paint_ms < 0 || large.first_paint_ms < 0 || small.first_paint_ms < 0 ||
            large_floor_ms < 0 || small_floor_ms < 0 ||
            (!beside.isEmpty() && (beside_large_run.first_paint_ms < 0 || beside_small_run.first_paint_ms < 0)))
        {
            std::fprintf(stderr,
                         "round %d: a program wrote no first-paint or settled-view line, or a photo could not be "
                         "decoded\n",
                         round);
            return 1;
        }
        trivial_start.samples.push_back(trivial_run.first_paint_ms);
        large_start.samples.push_back(large.first_paint_ms);
        large_settled.samples.push_back(large.settled_ms);
        large_floor.samples.push_back(large_floor_ms);
        small_start.samples.push_back(small.first_paint_ms);
        small_settled.samples.push_back(small.settled_ms);
        small_floor.samples.push_back(small_floor_ms);
        beside_large.samples.push_back(beside_large_run.first_paint_ms);
        beside_small.samples.push_back(beside_small_run.first_paint_ms);
        beside_large_settled.samples.push_back(beside_large_run.settled_ms);
        beside_small_settled.samples.push_back(beside_small_run.settled_ms);
        large_memory = large.memory;
        small_memory = small.memory;
        std::fprintf(stderr,
                     "round %d: trivial %.0f ms, 24 MP %.0f ms (settled %.0f), 64x48 %.0f ms (settled %.0f)\n",
                     round, trivial_run.first_paint_ms, large.first_paint_ms, large.settled_ms, small.first_paint_ms,
                     small.settled_ms);
    }

    std::printf("platform: %s\n", run_platform.name.constData());
    std::printf("%s\n", cores.description().c_str());
    std::printf("start to first paint and settled view, %d rounds (ms)   min    median\n", rounds);
    print_row("trivial Qt program", trivial_start);
    print_row("veltrim, 24 MP JPEG: first paint", large_start);
    print_row("veltrim, 24 MP JPEG: settled view", large_settled);
    print_row("veltrim, 64x48 JPEG: first paint", small_start);
    print_row("veltrim, 64x48 JPEG: settled view", small_settled);
    print_row("floor load, 24 MP JPEG", large_floor);
    print_row("floor load, 64x48 JPEG", small_floor);
    if (!beside.isEmpty())
    {
        print_row("beside, 24 MP JPEG: first paint", beside_large_settled);
        print_row("beside, 64x48 JPEG: first paint", beside_small_settled);
    }
    print_memory("veltrim, 24 MP JPEG (last round)", large_memory);
    print_memory("veltrim, 64x48 JPEG (last round)", small_memory);

    std::printf("each round's figures over its floor              min    median\n");
    const figures large_floor_total = sums(trivial_start, large_floor);
    print_ratio("24 MP settled / (trivial + floor load)", bench::ratios_per_round(large_settled, large_floor_total),
                "within 2.0 median");
    print_ratio("64x48 settled / trivial", bench::ratios_per_round(small_settled, trivial_start), "none; below");
    // The photo named on the command line opens once it has stood still for
    // the size wait's 100 ms; beyond that the goal allows 40 ms.
    const figures small_beyond = differences(small_settled, trivial_start);
    std::printf("%-40s %9.1f %9.1f   (goal: within 140 ms: the 100 ms size wait + 40)\n",
                "64x48 settled - trivial (ms)", small_beyond.min(), small_beyond.median());
    if (!beside.isEmpty())
    {
        print_ratio("beside, 24 MP first paint / (triv. + floor)",
                    bench::ratios_per_round(beside_large_settled, large_floor_total), "as above");
        const figures beside_beyond = differences(beside_small_settled, trivial_start);
        std::printf("%-40s %9.1f %9.1f\n", "beside, 64x48 first paint - trivial (ms)", beside_beyond.min(),
                    beside_beyond.median());
    }
    return 0;
}
