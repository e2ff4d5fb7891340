// What the thumbnail strip costs.
//
// Opening a photo and one step through its folder, in the window, for
// folders of 200, 2,000, 20,000 and 100,000 small photos, beside the plain
// load of the same photo in the same run: the strip adds to the load only
// what the tiles on screen need, whatever the size of the folder. Each step
// writes the side file of the photo it leaves into the folder, as stepping
// through photos not seen before does.
//
// Each folder size runs in a process of its own (this program with
// --folder-size=N), so that no size carries the one-time costs of a process
// (its first window, fonts, decoder, ExifTool) for another; a round runs
// every size once, in the opposite order from the round before. Figures are
// wall time, the median of a process's repetitions, given as the minimum and
// the median over the rounds; the plain load is the floor of a step or an
// opening, since both load the photo.
//
//   thumbnail_strip_bench [--rounds=N]     (at least 5 rounds; 5 by default)
//
// And the side files of a rebuild: the window's cache of side-file summaries
// when nothing changed (one file status per tile), beside one ExifTool read
// and record parse per tile, as a strip without the cache reads them.
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/build_decoder.h"
#include "bench/round_figures.h"
#include "src/document/side_file.h"
#include "src/document/side_file_summaries.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "src/window/window_environment.h"
#include "toolkit/core/packet.h"
#include "toolkit/core/text.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
// ---- opening and stepping in folders of many photos ----

void set_hour_back(const QString& folder)
{
    timeval hour_ago[2];
    gettimeofday(&hour_ago[0], nullptr);
    hour_ago[0].tv_sec -= 3600;
    hour_ago[1] = hour_ago[0];
    utimes(QFile::encodeName(folder).constData(), hour_ago);
}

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
        set_hour_back(folder->path());
    }
    return folder->path();
}

// The window, shown; the process ends it before the application.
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

using bench::figures;
using bench::milliseconds_since;
using clock_type = std::chrono::steady_clock;

template <typename work_type>
double timed(work_type work)
{
    const clock_type::time_point start = clock_type::now();
    work();
    return milliseconds_since(start);
}

constexpr int repetitions = 10;

// The cases of one folder size, in this process: each case's median over
// its repetitions, in milliseconds, in the order of case_names.
const char* const case_names[] = {"plain load", "open from another folder", "open in the same folder",
                                  "step to the next photo"};

std::vector<double> run_folder_cases(const QString& folder, const QString& other_folder)
{
    const auto photo = [](const QString& in, int index) {
        return QDir(in).filePath(QStringLiteral("photo_%1.png").arg(index, 5, 10, QLatin1Char('0')));
    };
    MainWindow& w = window();
    figures plain, from_other, same_folder, step;
    for (int i = 0; i < repetitions; ++i)
        plain.samples.push_back(timed([&] {
            vel::photo_image loaded(photo(folder, 1), false, false, true);
            if (loaded.width() <= 0)
                std::fprintf(stderr, "the photo did not load\n");
        }));
    for (int i = 0; i < repetitions; ++i)
    {
        vel::rooms(w).browser.load_photo(photo(other_folder, 0), vel::photo_load::update_images | vel::photo_load::with_brush);
        QCoreApplication::processEvents();
        from_other.samples.push_back(timed([&] {
            vel::rooms(w).browser.load_photo(photo(folder, 1), vel::photo_load::update_images | vel::photo_load::with_brush);
            QCoreApplication::processEvents();
        }));
    }
    for (int i = 0; i < repetitions; ++i)
        same_folder.samples.push_back(timed([&] {
            vel::rooms(w).browser.load_photo(photo(folder, 1 + i % 2),
                                  vel::photo_load::update_images | vel::photo_load::with_brush);
            QCoreApplication::processEvents();
        }));
    // As many steps, all to photos not stepped from before.
    vel::rooms(w).browser.load_photo(photo(folder, 0), vel::photo_load::update_images | vel::photo_load::with_brush);
    QCoreApplication::processEvents();
    for (int i = 0; i < repetitions; ++i)
        step.samples.push_back(timed([&] {
            vel::rooms(w).browser.photo_next(vel::full_folder_step);
            QCoreApplication::processEvents();
        }));
    return {plain.median(), from_other.median(), same_folder.median(), step.median()};
}

// The figures of one folder size in a process of its own; empty when it
// failed.
std::vector<double> folder_cases_in_own_process(int count)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                  {QStringLiteral("--folder-size=%1").arg(count), QStringLiteral("--folder=") + photo_folder(count),
                   QStringLiteral("--other-folder=") + photo_folder(1)});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    std::vector<double> values;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("case "))
            values.push_back(line.mid(5).toDouble());
    return values.size() == std::size(case_names) ? values : std::vector<double>();
}

// The folder as it was before the process stepped through it: no side files,
// its modification time an hour back.
void restore_folder(int count)
{
    const QString folder = photo_folder(count);
    QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.brush")}, QDir::Files | QDir::Hidden))
        dir.remove(name);
    set_hour_back(folder);
}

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

// Where the summaries' flags go, so that reading them is not left out.
volatile int kept_result = 0;

// One rebuild's side-file summaries from the window's cache, each file read
// once before.
double warm_cache()
{
    const QStringList& files = side_files();
    static vel::side_file_summaries cache;
    static const bool read_once = [] {
        for (const QString& file : side_files())
            cache.get(file);
        return true;
    }();
    int flags = read_once ? 0 : 1;
    const double ms = timed([&] {
        for (const QString& file : files)
            flags += cache.get(file).ai_mask;
    });
    kept_result = flags;
    return ms;
}

// One rebuild's side-file summaries, one ExifTool read per tile.
double exiftool_read_per_tile()
{
    const QStringList& files = side_files();
    int flags = 0;
    const double ms = timed([&] {
        for (const QString& file : files)
        {
            const exif_tag_map tags = zev::exiftool::read_tags(file);
            const auto found = tags.find(QStringLiteral("Description"));
            if (found != tags.end())
                flags += vel::summarize_description(found->second.toStdString()).ai_mask;
        }
    });
    kept_result = flags;
    return ms;
}

QString option_value(int argc, char** argv, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0)
            return QString::fromLocal8Bit(argv[i] + length);
    return QString();
}

void print_row(const QString& name, const figures& f)
{
    std::printf("%-44s %9.2f %9.2f\n", name.toUtf8().constData(), f.min(), f.median());
}
}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A settings store and configuration folder of the process's own.
    QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    QApplication application(argc, argv);
    bench::use_build_decoder();
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrim"));

    if (!option_value(argc, argv, "--folder-size=").isEmpty())
    {
        const std::vector<double> values =
            run_folder_cases(option_value(argc, argv, "--folder="), option_value(argc, argv, "--other-folder="));
        made_window.reset();
        zev::exiftool::shutdown(false);
        for (double value : values)
            std::printf("case %.4f\n", value);
        return 0;
    }

    int rounds = 5;
    const QString asked_rounds = option_value(argc, argv, "--rounds=");
    if (!asked_rounds.isEmpty())
        rounds = std::max(5, asked_rounds.toInt());
    const int sizes[] = {200, 2000, 20000, 100000};
    const int size_count = int(std::size(sizes));
    // figures[size][case]
    std::vector<std::vector<figures>> results(std::size(sizes), std::vector<figures>(std::size(case_names)));
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < size_count; ++i)
        {
            const int size_index = round % 2 == 0 ? i : size_count - 1 - i;
            const std::vector<double> values = folder_cases_in_own_process(sizes[size_index]);
            restore_folder(sizes[size_index]);
            restore_folder(1);
            if (values.empty())
            {
                std::fprintf(stderr, "the process for %d photos failed\n", sizes[size_index]);
                return 1;
            }
            for (std::size_t c = 0; c < values.size(); ++c)
                results[size_index][c].samples.push_back(values[c]);
            std::fprintf(stderr, "round %d, %d photos: step %.1f ms, plain load %.1f ms\n", round,
                         sizes[size_index], values[3], values[0]);
        }

    std::printf("wall time, %d rounds of one process per folder size (ms)  min    median\n", rounds);
    for (std::size_t c = 0; c < std::size(case_names); ++c)
        for (int i = 0; i < size_count; ++i)
            print_row(QStringLiteral("%1, %2 photos").arg(QLatin1String(case_names[c])).arg(sizes[i]), results[i][c]);
    std::printf("ratios to the plain load                              min    median\n");
    for (int i = 0; i < size_count; ++i)
        std::printf("%-44s %9.2f %9.2f\n",
                    QStringLiteral("step / plain load, %1 photos").arg(sizes[i]).toUtf8().constData(),
                    results[i][3].min() / results[i][0].min(), results[i][3].median() / results[i][0].median());

    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
    {
        std::fprintf(stderr, "exiftool is not installed: the side-file figures are left out\n");
        return 0;
    }
    figures cached, per_tile;
    for (int round = 0; round < rounds; ++round)
    {
        cached.samples.push_back(warm_cache());
        per_tile.samples.push_back(exiftool_read_per_tile());
    }
    std::printf("side files of a rebuild, %d tiles (ms)                min    median\n", side_file_count);
    print_row(QStringLiteral("window's cache of summaries"), cached);
    print_row(QStringLiteral("one ExifTool read per tile"), per_tile);
    zev::exiftool::shutdown(false);
    return 0;
}
