// A side file's tags (an untouched brush, three planes packed, a brush
// painted all over): the bytes written and then tagged by ExifTool in place
// (ExifTool copies the file beside it and back: the bytes reach the drive
// three times) against ExifTool writing a new file of the bytes in memory
// with the tags (the bytes reach the drive once); each flushed to the drive
// and renamed into place, beside the floor, the same bytes written once
// without tags. And ExifTool's first write, which loads its writer, against
// a later one, with and without the start's write into a scratch file.
//
//   side_file_tags_bench [--rounds=N]
// At least 5 rounds (9 by default), each running every case once; figures
// are the minimum and the median over the rounds, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include "bench/round_figures.h"
#include "bench/side_file_png.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
using clock_type = std::chrono::steady_clock;

const exif_tag_map& side_file_tags()
{
    static const exif_tag_map tags{{"Description", QString(1200, QLatin1Char('A'))},
                                   {"Orientation#", "1"},
                                   {"ExifImageWidth", "6000"},
                                   {"ExifImageHeight", "4000"},
                                   {"DerivedFromDocumentID", "sha256:0123456789abcdef"}};
    return tags;
}

// Written, flushed to the drive and renamed into place, as the window's
// writes are; false when a step failed.
bool write_file(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    const bool written = ::write(descriptor, bytes.constData(), std::size_t(bytes.size())) == bytes.size() &&
                         ::fsync(descriptor) == 0;
    ::close(descriptor);
    return written;
}

bool place(const QString& temporary, const QString& path)
{
    return ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

// ExifTool's new file of the bytes with their tags, flushed and renamed.
bool tagged_write(const QByteArray& png, const QString& temporary, const QString& path)
{
    QFile::remove(temporary);
    if (!zev::exiftool::write_tagged_png(png, temporary, side_file_tags()))
        return false;
    const int descriptor = ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    return synced && place(temporary, path);
}

// A 6000 x 4000 brush with strokes in every part of it: rows of noise, a
// third of them, so that its image data is several MB.
QByteArray painted_brush_png()
{
    QImage image(6000, 4000, QImage::Format_Grayscale8);
    image.fill(128);
    unsigned seed = 7;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); ++x)
        {
            seed = seed * 1103515245u + 12345u;
            image.scanLine(y)[x] = uchar(seed >> 16);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 83);
    return bytes;
}

double timed(const std::function<bool()>& work)
{
    const auto start = clock_type::now();
    if (!work())
    {
        std::fprintf(stderr, "a write failed\n");
        std::exit(1);
    }
    return bench::milliseconds_since(start);
}

void print_row(const char* what, const bench::figures& figures)
{
    std::printf("%-52s %9.1f %9.1f\n", what, figures.min(), figures.median());
}

// ExifTool started afresh and its interpreter loaded (one read answered).
void fresh_exiftool(const QString& any_file, bool warm_writer)
{
    zev::exiftool::shutdown(false);
    zev::exiftool_worker_init();
    if (warm_writer)
        zev::exiftool::warm_writer();
    zev::exiftool::read_selected_tags(any_file, {"ImageWidth"});
    // Queued behind the scratch write, when there is one.
    zev::exiftool::read_selected_tags(any_file, {"ImageWidth"});
}
}  // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::rounds_option(argc, argv, 9);
    QGuiApplication application(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
    {
        std::fprintf(stderr, "exiftool is not installed: nothing to measure\n");
        return 1;
    }
    QTemporaryDir folder;
    const QString side_file = folder.filePath(QStringLiteral("photo.brush"));
    const QString temporary = folder.filePath(QStringLiteral(".photo.tmp.brush"));
    const QByteArray kinds[] = {bench::side_file_png(false), bench::side_file_png(true), painted_brush_png()};
    const char* kind_names[] = {"grey brush", "three planes", "a brush painted all over"};
    constexpr int kind_count = 3;

    bench::figures floor[kind_count], in_place[kind_count], in_memory[kind_count], cold_first, warm_first, later;
    for (int round = 0; round < rounds; ++round)
    {
        for (int kind = 0; kind < kind_count; ++kind)
        {
            const QByteArray& png = kinds[kind];
            floor[kind].samples.push_back(
                timed([&] { return write_file(temporary, png) && place(temporary, side_file); }));
            in_place[kind].samples.push_back(timed([&] {
                return write_file(temporary, png) && zev::exiftool::write_tags(temporary, side_file_tags()) &&
                       place(temporary, side_file);
            }));
            in_memory[kind].samples.push_back(timed([&] { return tagged_write(png, temporary, side_file); }));
        }
        // The first tag write of an ExifTool that has answered a read, with
        // and without the scratch write, and a later one.
        for (const bool warm : {false, true})
        {
            fresh_exiftool(side_file, warm);
            const double first = timed([&] { return tagged_write(kinds[0], temporary, side_file); });
            (warm ? warm_first : cold_first).samples.push_back(first);
            if (warm)
                later.samples.push_back(timed([&] { return tagged_write(kinds[0], temporary, side_file); }));
        }
        std::fprintf(stderr, "round %d done\n", round);
    }
    zev::exiftool::shutdown(false);

    std::printf("side files of 6000 x 4000, %d rounds (ms)                    min    median\n", rounds);
    for (int kind = 0; kind < kind_count; ++kind)
    {
        std::printf("%s: %d bytes\n", kind_names[kind], int(kinds[kind].size()));
        print_row("  floor: written once, no tags", floor[kind]);
        print_row("  written, then tagged in place by ExifTool", in_place[kind]);
        print_row("  a new file of the bytes in memory, tagged", in_memory[kind]);
        std::printf("%-52s %9.2f %9.2f\n", "  in place / new file", in_place[kind].min() / in_memory[kind].min(),
                    in_place[kind].median() / in_memory[kind].median());
    }
    std::printf("grey brush, a new tagged file, by a fresh ExifTool\n");
    print_row("  its first write", cold_first);
    print_row("  its first write after the scratch write", warm_first);
    print_row("  a later write", later);
    std::printf("%-52s %9.2f %9.2f\n", "  first / later", cold_first.min() / later.min(),
                cold_first.median() / later.median());
    std::printf("%-52s %9.2f %9.2f\n", "  first after the scratch write / later", warm_first.min() / later.min(),
                warm_first.median() / later.median());
    return 0;
}
