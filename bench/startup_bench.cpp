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
//   startup_bench [--rounds=N] [--beside=PROGRAM]
//
// At least 5 rounds, 7 by default. --beside names another build of the
// program (an earlier one, say) that is started in the same rounds, right
// after this build each time, so that the two compare under the same load.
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

// Starts the program with the arguments and a configuration folder of its
// own; the milliseconds until it wrote its first-paint line, or a negative
// number when it wrote none within a minute.
double start_to_first_paint(const QString& program, const QStringList& arguments, const QString& config_folder)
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
    double elapsed = -1;
    QByteArray seen;
    while (milliseconds_since(start) < 60000 && process.state() != QProcess::NotRunning)
    {
        if (!process.waitForReadyRead(1000))
            continue;
        seen += process.readAllStandardOutput();
        if (seen.startsWith("first paint:") || seen.contains("\nfirst paint:"))
        {
            elapsed = milliseconds_since(start);
            break;
        }
    }
    // Not measured: the program ends with its helpers, before anything else starts.
    bench::kill_descendants(pid_t(process.processId()));
    process.kill();
    process.waitForFinished(10000);
    return elapsed;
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
    std::printf("%-34s %9.1f %9.1f\n", name, f.min(), f.median());
}

void print_ratio(const char* name, double by_min, double by_median, double goal)
{
    std::printf("%-34s %9.2f %9.2f   (goal: within %.1f)\n", name, by_min, by_median, goal);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--trivial") == 0)
        return run_trivial(argc, argv);
    if (argc > 1 && std::strncmp(argv[1], "--floor=", 8) == 0)
        return run_floor(argv[1] + 8);

    int rounds = 7;
    QString beside;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(5, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--beside=", 9) == 0)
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
    std::fprintf(stderr, "platform: %s\n", run_platform.name.constData());

    figures trivial_start, large_start, small_start, large_floor, small_floor, beside_large, beside_small;
    int launch = 0;
    const auto config = [&] { return folder.filePath(QStringLiteral("config-%1").arg(launch++)); };
    for (int round = 0; round < rounds; ++round)
    {
        const double trivial_ms = start_to_first_paint(trivial, {QStringLiteral("--trivial")}, config());
        const double large_ms = start_to_first_paint(program, {large_photo}, config());
        const double large_floor_ms = floor_load(trivial, large_photo);
        const double small_ms = start_to_first_paint(program, {small_photo}, config());
        const double small_floor_ms = floor_load(trivial, small_photo);
        const double beside_large_ms = beside.isEmpty() ? 0 : start_to_first_paint(beside, {large_photo}, config());
        const double beside_small_ms = beside.isEmpty() ? 0 : start_to_first_paint(beside, {small_photo}, config());
        if (trivial_ms < 0 || large_ms < 0 || small_ms < 0 || large_floor_ms < 0 || small_floor_ms < 0 ||
            beside_large_ms < 0 || beside_small_ms < 0)
        {
            std::fprintf(stderr, "round %d: a program wrote no first-paint line, or a photo could not be decoded\n",
                         round);
            return 1;
        }
        trivial_start.samples.push_back(trivial_ms);
        large_start.samples.push_back(large_ms);
        large_floor.samples.push_back(large_floor_ms);
        small_start.samples.push_back(small_ms);
        small_floor.samples.push_back(small_floor_ms);
        beside_large.samples.push_back(beside_large_ms);
        beside_small.samples.push_back(beside_small_ms);
        std::fprintf(stderr, "round %d: trivial %.0f ms, 24 MP %.0f ms, 64x48 %.0f ms\n", round, trivial_ms,
                     large_ms, small_ms);
    }

    std::printf("platform: %s\n", run_platform.name.constData());
    std::printf("start to first paint, %d rounds (ms)      min    median\n", rounds);
    print_row("trivial Qt program", trivial_start);
    print_row("veltrim, 24 MP JPEG", large_start);
    print_row("veltrim, 64x48 JPEG", small_start);
    print_row("floor load, 24 MP JPEG", large_floor);
    print_row("floor load, 64x48 JPEG", small_floor);
    if (!beside.isEmpty())
    {
        print_row("beside, 24 MP JPEG", beside_large);
        print_row("beside, 64x48 JPEG", beside_small);
    }
    std::printf("ratios                                   min    median\n");
    print_ratio("24 MP / (trivial + floor load)", large_start.min() / (trivial_start.min() + large_floor.min()),
                large_start.median() / (trivial_start.median() + large_floor.median()), 2.0);
    print_ratio("64x48 / trivial", small_start.min() / trivial_start.min(),
                small_start.median() / trivial_start.median(), 2.0);
    if (!beside.isEmpty())
    {
        std::printf("beside, 24 MP / (trivial + floor) %9.2f %9.2f\n",
                    beside_large.min() / (trivial_start.min() + large_floor.min()),
                    beside_large.median() / (trivial_start.median() + large_floor.median()));
        std::printf("beside, 64x48 / trivial           %9.2f %9.2f\n", beside_small.min() / trivial_start.min(),
                    beside_small.median() / trivial_start.median());
    }
    return 0;
}
