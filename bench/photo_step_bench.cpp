// A step between large photos.
//
// One step to the next photo of a folder of 24-megapixel JPEG photos, in the
// window, none of them edited and none with a side file yet: the step writes
// the side file of the photo it leaves and loads the next one. Beside it, in
// the same run and interleaved with it round by round, the floor of what the
// step must do: the photo decoded by libjpeg-turbo into a reused buffer, plus
// a side file of its size (a plain grey PNG, encoded once as the window
// encodes an untouched plane once, and a "Description" written by ExifTool); and the window's own load of the
// photo alone. Each figure is given as the minimum and the median over the
// rounds, and the step as a ratio to the floor.
//
//   photo_step_bench [--rounds=N] | tail -9     (at least 5 rounds; 7 by default)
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
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/build_decoder.h"
#include "bench/jpeg_floor.h"
#include "bench/round_figures.h"
#include "bench/synthetic_photo.h"
#include "src/document/side_file.h"
#include "src/window/main_window.h"
#include "src/window/window_environment.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
using clock_type = std::chrono::steady_clock;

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

// The window's load of the photo alone, as a step reads it from the drive.
double window_photo_load()
{
    const clock_type::time_point start = clock_type::now();
    vel::photo_image image(photo_in(0), false, false, true);
    if (image.width() <= 0)
        return -1;
    return milliseconds_since(start);
}

// One step to the next photo, as the arrow button takes it, and the events
// it leaves behind; the photo left has no side file yet, so the step writes it.
double step_between_large_photos(MainWindow& window)
{
    // Each step leaves a photo without side file, and reads its target from
    // the drive: the buffer holds no photo not yet shown.
    QFile::remove(vel::brush_side_file(window.photo_field_text()));
    window.images_buffer.clear();
    QCoreApplication::processEvents();
    const clock_type::time_point start = clock_type::now();
    if (!window.photo_next(true, true, true, true))
        return -1;
    QCoreApplication::processEvents();
    return milliseconds_since(start);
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
    window->load_photo(photo_in(0), true, true, true, false);
    QCoreApplication::processEvents();

    figures floor_load, floor_write, floor_total, window_load, step;
    floor_step floor;
    // One of each before the rounds: the floor's buffer, the decoder and
    // ExifTool are then as warm as in a session of steps.
    double load_ms = 0, write_ms = 0;
    bool ok = floor.run(load_ms, write_ms) && window_photo_load() >= 0 && step_between_large_photos(*window) >= 0;
    for (int round = 0; ok && round < rounds; ++round)
    {
        ok = floor.run(load_ms, write_ms);
        const double window_ms = window_photo_load();
        const double step_ms = step_between_large_photos(*window);
        ok = ok && window_ms >= 0 && step_ms >= 0;
        if (!ok)
            break;
        floor_load.samples.push_back(load_ms);
        floor_write.samples.push_back(write_ms);
        floor_total.samples.push_back(load_ms + write_ms);
        window_load.samples.push_back(window_ms);
        step.samples.push_back(step_ms);
        std::fprintf(stderr, "round %d: floor %.0f + %.0f ms, window load %.0f ms, step %.0f ms\n", round, load_ms,
                     write_ms, window_ms, step_ms);
    }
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
    print_row("window: load of the photo alone", window_load);
    print_row("window: one step, photo left unedited", step);
    std::printf("ratios                                         min    median\n");
    std::printf("%-40s %9.2f %9.2f   (goal: within 3.0)\n", "step / (floor load + side-file write)",
                step.min() / floor_total.min(), step.median() / floor_total.median());
    std::printf("%-40s %9.2f %9.2f\n", "window load / floor load", window_load.min() / floor_load.min(),
                window_load.median() / floor_load.median());
    return 0;
}
