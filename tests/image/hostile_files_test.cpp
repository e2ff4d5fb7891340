// Files a hostile user hands the program, each loaded as the program loads a
// partner's photo, in a fresh process of its own (photo_load_probe): the
// image value's load with ExifTool's tags and the real decoder process,
// bounded by the drive's seconds. Every process of that load's tree (the
// program, its decoders, ExifTool and the helper children) stays under
// 64 MiB and what the picture needs; the sound pictures open at their size,
// the others are refused saying why, whatever the file claims or holds
// beyond its picture. Large files are sparse: past the bytes written they
// are a hole that takes no disk and reads as zeros.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include <FreeImage.h>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>
#include <zlib.h>

#include <gtest/gtest.h>

#include "tests/image/decoder_fixture.h"
#include "tests/support/child_processes.h"
#include "tests/support/png_chunks.h"
#include "tests/support/process_memory.h"
#include "tests/support/sanitizer_time.h"

extern char** environ;

// Named, not anonymous: this file is compiled in one unit with others.
namespace hostile_files_test
{
using test_support::png_chunk;
using test_support::png_number;

constexpr qint64 mebibyte = qint64(1) << 20;
// What a file holds past its picture in the rows below.
constexpr qint64 tail = 1536 * mebibyte;
constexpr qint64 hundred_mb = 100 * mebibyte;

// The waits of one load, a few seconds in place of the program's 30 (the
// drive), 60 (ExifTool's command, twice the drive's as in the program) and
// 20 (a picture's processor seconds).
constexpr int drive_seconds = 10;
constexpr int exiftool_timeout_ms = 2 * drive_seconds * 1000;
constexpr int decoder_cpu_seconds = 5;
// Past this a load that has not ended is a fault of its own.
constexpr int probe_seconds = 4 * drive_seconds + 30;

// What a picture needs beside the 64 MiB any load may take: its pixels as
// the file holds them (bytes a pixel at the file's own depth), as its
// decoder gives them, and as the program holds them (4 bytes a pixel, 8 for
// more than 8 bits a sample), all at once at worst. A refused picture needs
// nothing: it is refused on what its header says, before its pixels are read.
struct picture_need
{
    qint64 pixels = 0;
    int file_bytes = 0;
    int decoded_bytes = 0;
    int loaded_bytes = 0;
    qint64 bytes() const { return pixels * (file_bytes + decoded_bytes + loaded_bytes); }
};

// The bound of every process of a load's tree.
qint64 process_bound(const picture_need& need)
{
    const qint64 bound = 64 * mebibyte + need.bytes();
    return bound + qint64(test_support::sanitizer_held_bytes()) +
           qint64(test_support::sanitizer_shadow_bytes(uint64_t(bound)));
}

struct hostile_file
{
    const char* what;
    QString name;
    QByteArray bytes;
    qint64 size;       // the file's size: past its bytes, zeros in a hole
    QSize opens;       // the size a sound picture opens at; empty when refused
    QString refusal;   // a refusal's sentence after "Can't load <path>. "
    picture_need need;
};

// ---- the files ----

QByteArray little_endian(uint64_t value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

// A 24-bit BMP header claiming width x height pixels, bottom row first,
// whose pixels are the bytes after it.
QByteArray bmp_header(uint32_t width, uint32_t height)
{
    const uint64_t pixels = uint64_t(width) * 3 * height;
    return "BM" + little_endian(std::min<uint64_t>(54 + pixels, 0xffffffffu), 4) + little_endian(0, 4) +
           little_endian(54, 4) + little_endian(40, 4) + little_endian(width, 4) + little_endian(height, 4) +
           little_endian(1, 2) + little_endian(24, 2) + little_endian(0, 4) + little_endian(0, 4) +
           little_endian(2835, 4) + little_endian(2835, 4) + little_endian(0, 4) + little_endian(0, 4);
}

// Radiance's RGBE pixels, flat (no runs), of one grey.
QByteArray hdr_bytes(int width, int height)
{
    QByteArray bytes = QStringLiteral("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %1 +X %2\n")
                           .arg(height)
                           .arg(width)
                           .toLatin1();
    // 0.5 in each sample: mantissa 128 of 256 at exponent 0.
    for (int i = 0; i < width * height; ++i)
        bytes += QByteArray("\x80\x80\x80\x80", 4);
    return bytes;
}

// A portable float map of one grey, little-endian (a negative scale).
QByteArray pfm_bytes(int width, int height)
{
    QByteArray bytes = QStringLiteral("PF\n%1 %2\n-1.0\n").arg(width).arg(height).toLatin1();
    const float half = 0.5f;
    for (int i = 0; i < width * height * 3; ++i)
        bytes.append(reinterpret_cast<const char*>(&half), sizeof half);
    return bytes;
}

// A PNG whose iCCP chunk, after the header, holds a zlib stream of
// `inflated` zeros: the same deflate blocks of a mebibyte of zeros one after
// the other (each starts afresh at a byte boundary), an empty last block and
// the stream's Adler-32 (of zeros only: 1, and the count modulo 65521).
QByteArray png_with_inflating_profile(const QByteArray& png, qint64 inflated)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray zeros(int(mebibyte), '\0');
    QByteArray block(int(mebibyte), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
    stream.avail_in = uInt(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = uInt(block.size());
    const int flushed = deflate(&stream, Z_FULL_FLUSH);
    block.truncate(block.size() - int(stream.avail_out));
    deflateEnd(&stream);
    if (flushed != Z_OK || stream.avail_in != 0)
        return {};
    QByteArray profile = QByteArray("ICC Profile\0\0", 13) + "\x78\xda";
    for (qint64 made = 0; made < inflated; made += mebibyte)
        profile += block;
    profile += QByteArray("\x01\x00\x00\xff\xff", 5);
    const uint32_t adler = uint32_t((inflated % 65521) << 16) | 1u;
    profile += png_number(adler);
    return png.left(33) + png_chunk("iCCP", profile) + png.mid(33);
}

// A PNG with `count` empty private chunks between its header and its pixels.
QByteArray png_with_empty_chunks(const QByteArray& png, int count)
{
    const QByteArray empty = png_chunk("prVt", QByteArray());
    QByteArray bytes = png.left(33);
    bytes.reserve(png.size() + count * empty.size());
    for (int i = 0; i < count; ++i)
        bytes += empty;
    return bytes + png.mid(33);
}

// TIFF files put together entry by entry: classic or BigTIFF, little-endian,
// one strip a page, each page's directory followed by its values that do not
// fit in their entries and then by its strip.
struct tiff_entry
{
    uint16_t tag;
    uint16_t type;  // 3 SHORT, 4 LONG, 16 LONG8
    std::vector<uint64_t> values;
};

class tiff_file
{
public:
    explicit tiff_file(bool big) : big(big)
    {
        bytes = big ? QByteArray("II") + little_endian(43, 2) + little_endian(8, 2) + little_endian(0, 2)
                    : QByteArray("II") + little_endian(42, 2);
        next_link = bytes.size();
        bytes += little_endian(0, offset_bytes());
    }

    // A page of the entries, its strip and, where the strip claims more
    // bytes than it has, the count claimed (the file's zeros past it).
    void add_page(std::vector<tiff_entry> entries, const QByteArray& strip, uint64_t claimed_strip_bytes = 0)
    {
        const uint16_t offset_type = big ? 16 : 4;
        entries.push_back({273, offset_type, {0}});
        entries.push_back({279, offset_type, {claimed_strip_bytes > 0 ? claimed_strip_bytes : uint64_t(strip.size())}});
        std::sort(entries.begin(), entries.end(),
                  [](const tiff_entry& a, const tiff_entry& b) { return a.tag < b.tag; });
        align();
        const uint64_t directory = uint64_t(bytes.size());
        put(next_link, directory);
        const int entry_bytes = big ? 20 : 12;
        const uint64_t table_end = directory + (big ? 8 : 2) + uint64_t(entries.size()) * entry_bytes + offset_bytes();
        // The values that do not fit in their entries, then the strip.
        uint64_t values_at = table_end;
        std::vector<uint64_t> placed(entries.size(), 0);
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            const uint64_t size = uint64_t(type_bytes(entries[i].type)) * entries[i].values.size();
            if (size > uint64_t(offset_bytes()))
            {
                placed[i] = values_at;
                values_at += (size + 1) / 2 * 2;
            }
        }
        const uint64_t strip_at = values_at;
        for (tiff_entry& entry : entries)
            if (entry.tag == 273)
                entry.values = {strip_at};
        bytes += little_endian(entries.size(), big ? 8 : 2);
        QByteArray values;
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            const tiff_entry& entry = entries[i];
            bytes += little_endian(entry.tag, 2) + little_endian(entry.type, 2) +
                     little_endian(entry.values.size(), big ? 8 : 4);
            QByteArray value;
            for (uint64_t v : entry.values)
                value += little_endian(v, type_bytes(entry.type));
            if (placed[i] != 0)
            {
                bytes += little_endian(placed[i], offset_bytes());
                if (value.size() % 2 != 0)
                    value += '\0';
                values += value;
            }
            else
                bytes += value + QByteArray(offset_bytes() - value.size(), '\0');
        }
        next_link = bytes.size();
        bytes += little_endian(0, offset_bytes());
        bytes += values + strip;
    }

    QByteArray bytes;

private:
    int offset_bytes() const { return big ? 8 : 4; }
    static int type_bytes(uint16_t type) { return type == 3 ? 2 : type == 16 ? 8 : 4; }
    void align()
    {
        if (bytes.size() % 2 != 0)
            bytes += '\0';
    }
    void put(int at, uint64_t value)
    {
        const QByteArray number = little_endian(value, offset_bytes());
        bytes.replace(at, number.size(), number);
    }

    bool big;
    int next_link = 0;
};

// The entries of an uncompressed page of one strip: 8-bit RGB, or grey.
std::vector<tiff_entry> page_entries(uint32_t width, uint32_t height, bool rgb)
{
    std::vector<tiff_entry> entries = {
        {256, 4, {width}},
        {257, 4, {height}},
        {258, 3, rgb ? std::vector<uint64_t>{8, 8, 8} : std::vector<uint64_t>{8}},
        {259, 3, {1}},
        {262, 3, {rgb ? 2u : 1u}},
        {277, 3, {rgb ? 3u : 1u}},
        {278, 4, {height}},
        {284, 3, {1}},
    };
    return entries;
}

std::vector<tiff_entry> without(std::vector<tiff_entry> entries, uint16_t tag)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(), [tag](const tiff_entry& e) { return e.tag == tag; }),
                  entries.end());
    return entries;
}

// A page of 8-bit RGB whose one strip claims to reach the file's end.
QByteArray tiff_reaching_end(const std::vector<tiff_entry>& entries, qint64 file_size)
{
    // The strip's place does not depend on its claimed length: built once
    // to find it, then again with the claim.
    tiff_file probe(false);
    probe.add_page(entries, QByteArray());
    tiff_file file(false);
    file.add_page(entries, QByteArray(), uint64_t(file_size - probe.bytes.size()));
    return file.bytes;
}

QByteArray tiff_pages(int pages, int side)
{
    tiff_file file(false);
    const QByteArray strip(side * side, char(0x80));
    for (int i = 0; i < pages; ++i)
        file.add_page(page_entries(uint32_t(side), uint32_t(side), false), strip);
    return file.bytes;
}

QByteArray bigtiff_rgb(int width, int height)
{
    tiff_file file(true);
    file.add_page(page_entries(uint32_t(width), uint32_t(height), true), QByteArray(width * height * 3, char(0x80)));
    return file.bytes;
}

// ---- a load measured ----

struct process_peak
{
    qint64 pid = 0;
    QString name;
    qint64 kb = -1;  // its peak, or for a process there before the load its peak's growth
};

struct measured_load
{
    bool reported = false;
    bool loaded = false;
    QSize size;
    QList<int> centre;
    QString failure;
    std::vector<process_peak> processes;
    double seconds = 0;
};

QString process_name(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

// The environment of the probe: this one with the waits of a load shortened.
std::vector<std::string> probe_environment()
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        if (text.rfind("VELTRIM_DRIVE_SECONDS=", 0) != 0 && text.rfind("VELTRIM_DECODER_CPU_SECONDS=", 0) != 0)
            entries.push_back(text);
    }
    entries.push_back("VELTRIM_DRIVE_SECONDS=" + std::to_string(drive_seconds));
    entries.push_back("VELTRIM_DECODER_CPU_SECONDS=" + std::to_string(decoder_cpu_seconds));
    return entries;
}

// The photo loaded by the probe, whose tree is looked at every 10 ms: each
// process's last resident peak seen is its peak (a peak never falls), the
// probe's own and those of the processes alive at its end as it read them.
measured_load load_measured(const QString& path, const QString& report_path,
                            const std::vector<std::string>& environment)
{
    measured_load result;
    const std::string program = VELTRIM_PHOTO_LOAD_PROBE;
    const std::string photo = QFile::encodeName(path).toStdString();
    const std::string report = QFile::encodeName(report_path).toStdString();
    const std::string timeout = std::to_string(exiftool_timeout_ms);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(photo.c_str()),
                               const_cast<char*>(report.c_str()), const_cast<char*>(timeout.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t probe = 0;
    const auto started = std::chrono::steady_clock::now();
    if (::posix_spawn(&probe, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return result;
    std::map<qint64, process_peak> seen;
    const auto look = [&seen](qint64 pid) {
        const qint64 kb = test_support::status_figure(pid, "VmHWM");
        if (kb < 0)
            return;
        process_peak& peak = seen[pid];
        peak.pid = pid;
        peak.kb = kb;
        // A child is seen under its parent's name until it starts its program.
        const QString name = process_name(pid);
        if (!name.isEmpty())
            peak.name = name;
    };
    int status = 0;
    bool ended = false;
    while (!ended)
    {
        look(probe);
        for (pid_t descendant : test_support::descendants_of(probe))
            look(descendant);
        ended = ::waitpid(probe, &status, WNOHANG) == probe;
        if (!ended && std::chrono::steady_clock::now() - started > std::chrono::seconds(probe_seconds))
        {
            for (const auto& entry : seen)
                ::kill(pid_t(entry.first), SIGKILL);
            ::waitpid(probe, &status, 0);
            return result;
        }
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    QFile file(report_path);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !file.open(QIODevice::ReadOnly))
        return result;
    std::map<qint64, qint64> before;
    for (const QByteArray& line : file.readAll().split('\n'))
    {
        const int space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        const QByteArray value = line.mid(space + 1);
        const QList<QByteArray> numbers = value.split(' ');
        if (key == "before" && numbers.size() == 2)
            before[numbers[0].toLongLong()] = numbers[1].toLongLong();
        else if (key == "loaded")
        {
            result.reported = true;
            result.loaded = value == "1";
        }
        else if (key == "size" && numbers.size() == 2)
            result.size = QSize(numbers[0].toInt(), numbers[1].toInt());
        else if (key == "centre")
            for (const QByteArray& number : numbers)
                result.centre.append(number.toInt());
        else if (key == "failure")
            result.failure = QString::fromUtf8(value);
        else if (key == "peak" && numbers.size() == 2)
        {
            process_peak& peak = seen[numbers[0].toLongLong()];
            peak.pid = numbers[0].toLongLong();
            peak.kb = std::max(peak.kb, numbers[1].toLongLong());
            if (peak.name.isEmpty())
                peak.name = process_name(peak.pid);
        }
    }
    for (auto& [pid, peak] : seen)
    {
        if (pid == probe)
            peak.name = QStringLiteral("the program");
        const auto there = before.find(pid);
        if (there != before.end())
            peak.kb -= there->second;
        result.processes.push_back(peak);
    }
    // The children the program leaves are ended with it; one that lingers
    // past a few seconds (ExifTool finishing a read) is ended here.
    const auto lingering_until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (const auto& [pid, peak] : seen)
    {
        if (pid == probe)
            continue;
        while (std::chrono::steady_clock::now() < lingering_until && process_name(pid) == peak.name &&
               test_support::process_state(pid_t(pid)) != 'Z')
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (process_name(pid) == peak.name && !peak.name.isEmpty())
            ::kill(pid_t(pid), SIGKILL);
    }
    return result;
}

std::string outcome_text(const measured_load& load)
{
    if (!load.reported)
        return "no report";
    std::string text = load.loaded ? "opened " + std::to_string(load.size.width()) + " x " +
                                         std::to_string(load.size.height())
                                   : "refused: " + load.failure.toStdString();
    text += " after " + QString::number(load.seconds, 'f', 1).toStdString() + " s;";
    for (const process_peak& process : load.processes)
        text += " " + process.name.toStdString() + " " + std::to_string(process.kb / 1024) + " MiB";
    return text;
}

TEST(HostileFiles, EveryProcessOfALoadStaysWithinWhatThePictureNeedsAndEachFileOpensOrSaysWhy)
{
    const QImage photo = decoder_test::test_picture(64, 48);
    const QByteArray png = decoder_test::png_bytes(photo);
    const QImage large_photo = decoder_test::test_picture(1600, 1200);
    const QByteArray jpeg = decoder_test::qt_encoded(large_photo, "JPEG");
    // Icons are square.
    const QByteArray ico = decoder_test::freeimage_written(decoder_test::test_picture(48, 48), FIF_ICO);
    const QByteArray xbm = decoder_test::qt_encoded(photo.convertToFormat(QImage::Format_Mono), "XBM");
    const QByteArray jp2 = decoder_test::freeimage_written(photo, FIF_JP2);
    const QByteArray webp = decoder_test::freeimage_written(photo, FIF_WEBP);
    ASSERT_FALSE(jpeg.isEmpty());
    ASSERT_FALSE(ico.isEmpty()) << "FreeImage writes no ICO here";
    ASSERT_FALSE(xbm.isEmpty()) << "Qt writes no XBM here";
    ASSERT_FALSE(jp2.isEmpty()) << "FreeImage writes no JPEG 2000 here";
    ASSERT_FALSE(webp.isEmpty()) << "FreeImage writes no WebP here";
    const QByteArray inflating = png_with_inflating_profile(png, 1024 * mebibyte);
    ASSERT_FALSE(inflating.isEmpty());
    const QByteArray hdr = hdr_bytes(64, 48);
    const QByteArray pfm = pfm_bytes(64, 48);
    const QByteArray chunks = png_with_empty_chunks(png, 1000000);
    const QByteArray pages = tiff_pages(10000, 8);
    const QByteArray bigtiff = bigtiff_rgb(800, 600);
    const std::vector<tiff_entry> rgb_page = page_entries(800, 600, true);
    std::vector<tiff_entry> width_of_two = without(rgb_page, 256);
    width_of_two.push_back({256, 3, {800, 800}});

    const QString not_decodable = QStringLiteral("It is not an image file that can be decoded.");
    const QSize small(64, 48);
    const picture_need small_need{64 * 48, 4, 4, 4};
    // Floats of 3 samples, given as floats and held at 16 bits a sample.
    const picture_need float_need{64 * 48, 12, 12, 8};
    const picture_need eight_by_eight{8 * 8, 1, 1, 4};
    const std::vector<hostile_file> files = {
        // Sound photos as a camera or another program writes them.
        {"a 1600 x 1200 JPEG", "photo.jpg", jpeg, jpeg.size(), QSize(1600, 1200), {},
         {1600 * 1200, 3, 3, 4}},
        {"a 64 x 48 PNG", "small.png", png, png.size(), small, {}, small_need},
        // Formats read whole today: the decoder reads only what the
        // header's picture can need.
        {"an ICO followed by 1.5 GB", "icon.ico", ico, ico.size() + tail, QSize(48, 48), {},
         {48 * 48, 4, 4, 4}},
        {"an XBM followed by 1.5 GB", "bits.xbm", xbm, xbm.size() + tail, small, {}, {64 * 48, 1, 1, 4}},
        {"a JPEG 2000 followed by 1.5 GB", "picture.jp2", jp2, jp2.size() + tail, small, {}, small_need},
        {"an HDR followed by 1.5 GB", "light.hdr", hdr, hdr.size() + tail, small, {}, float_need},
        {"a PFM followed by 1.5 GB", "floats.pfm", pfm, pfm.size() + tail, small, {}, float_need},
        {"a BMP claiming 12500 x 8000 followed by 1.5 GB", "large.bmp", bmp_header(12500, 8000), 54 + tail,
         QSize(12500, 8000), {}, {12500 * 8000, 3, 3, 4}},
        // TIFFs whose first page gives no bound: the strip claims the file's
        // end. A page without a width (or with a width of two values) is no
        // picture its decoder takes, as when it is small.
        {"a TIFF without ImageWidth followed by 1.5 GB", "no width.tif",
         tiff_reaching_end(without(rgb_page, 256), tail), tail, {}, not_decodable, {}},
        {"a TIFF whose ImageWidth has two values followed by 1.5 GB", "two widths.tif",
         tiff_reaching_end(width_of_two, tail), tail, {}, not_decodable, {}},
        {"a TIFF of 65535 x 65535 over 1.5 GB", "huge.tif",
         tiff_reaching_end(page_entries(65535, 65535, true), tail), tail, {},
         QStringLiteral("Its picture of 65535 x 65535 pixels is larger than the 1073741824 pixels a picture may "
                        "have."),
         {}},
        {"a TIFF of 30000 x 30000 over 1.5 GB", "large.tif",
         tiff_reaching_end(page_entries(30000, 30000, true), tail), tail, {},
         QStringLiteral("Its header claims a picture of 30000 x 30000 pixels, more than its %1 bytes can hold.")
             .arg(tail),
         {}},
        {"a BigTIFF of 800 x 600 followed by 1.5 GB", "big.tif", bigtiff, bigtiff.size() + tail, QSize(800, 600), {},
         {800 * 600, 3, 3, 4}},
        // ExifTool inflates what the picture's decoder does not need.
        {"a 1 MB PNG whose colour profile inflates to 1 GB", "profile.png", inflating, inflating.size(), small, {},
         small_need},
        // Sound pictures ExifTool reads long.
        {"a WebP followed by 100 MB", "tail.webp", webp, webp.size() + hundred_mb, small, {}, small_need},
        {"a WebP followed by 1.5 GB", "long tail.webp", webp, webp.size() + tail, small, {}, small_need},
        {"a PNG followed by 100 MB", "tail.png", png, png.size() + hundred_mb, small, {}, small_need},
        {"a PNG followed by 1.5 GB", "long tail.png", png, png.size() + tail, small, {}, small_need},
        {"a PNG with a million empty chunks", "chunks.png", chunks, chunks.size(), small, {}, small_need},
        {"a TIFF of 10,000 pages of 8 x 8", "pages.tif", pages, pages.size(), QSize(8, 8), {}, eight_by_eight},
    };

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::vector<QString> paths;
    for (const hostile_file& file : files)
    {
        const QString path = decoder_test::write_file(folder, file.name, file.bytes);
        ASSERT_FALSE(path.isEmpty()) << file.what;
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), file.size), 0) << file.what;
        paths.push_back(path);
    }

    // Two loads at a time, each in its own tree: what one measures is its own.
    const std::vector<std::string> environment = probe_environment();
    std::vector<measured_load> loads(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t row; (row = next++) < files.size();)
            loads[row] = load_measured(paths[row], folder.filePath(QStringLiteral("report %1").arg(row)), environment);
    };
    std::thread other(work);
    work();
    other.join();

    for (std::size_t row = 0; row < files.size(); ++row)
    {
        const hostile_file& file = files[row];
        const measured_load& load = loads[row];
        SCOPED_TRACE(file.what);
        std::cout << "[ row ] " << file.what << ": " << outcome_text(load) << std::endl;
        ASSERT_TRUE(load.reported) << "the load gave no report";
        for (const process_peak& process : load.processes)
            EXPECT_LT(process.kb * 1024, process_bound(file.need))
                << process.name.toStdString() << " (" << process.pid << ") peaked at " << process.kb / 1024
                << " MiB";
        if (!file.opens.isEmpty())
        {
            EXPECT_TRUE(load.loaded) << load.failure.toStdString();
            EXPECT_EQ(load.size, file.opens);
            continue;
        }
        EXPECT_FALSE(load.loaded);
        EXPECT_EQ(load.failure.toStdString(),
                  QStringLiteral("Can't load %1. %2").arg(paths[row], file.refusal).toStdString());
    }
    // The large BMP's pixels are the zeros of its file: black.
    for (std::size_t row = 0; row < files.size(); ++row)
        if (files[row].name == QLatin1String("large.bmp") && loads[row].loaded)
        {
            EXPECT_EQ(loads[row].centre, (QList<int>{0, 0, 0}));
        }
}
}  // namespace hostile_files_test
