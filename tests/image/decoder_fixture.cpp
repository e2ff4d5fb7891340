/*
 * Supplies image tests with encoded pictures, files on disk, a view of running decoder processes,
 * and temporary overrides of decoder settings. A generated picture is passed through Qt or
 * FreeImage to become bytes, which can then be written into a temporary folder. The process
 * helpers look up decoders by name and read their memory maps from /proc. The remaining types are
 * scope guards: each swaps in a process-wide setting on construction and puts the earlier value
 * back on destruction, so guards of one kind must be nested, with the last created destroyed
 * first.
 */
#include "tests/image/decoder_fixture.h"

#include <iostream>

#include <FreeImage.h>
#include <QBuffer>
#include <QFile>

#include "tests/support/child_processes.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/picture_header.h"

namespace decoder_test
{
// Each channel follows a different function of position, so flips, shifts and swapped channels
// show up in comparisons. At x=40, y=2 the pixel is red 280 % 256 = 24, green 22, blue 42. Alpha
// stays 255, so dropping it later loses nothing.
QImage test_picture(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgba(x * 7 % 256, y * 11 % 256, (x + y) % 256, 255));
    return picture;
}

QByteArray png_bytes(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Returns empty bytes both when FreeImage cannot write the format and when saving fails, so
// callers should check for emptiness.
QByteArray freeimage_written(const QImage& picture, int freeimage_format, int flags)
{
    const auto format = FREE_IMAGE_FORMAT(freeimage_format);
    zev::image_freeimage::initialise_libraries();
    if (!FreeImage_FIFSupportsWriting(format))
        return {};
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    FIBITMAP* bitmap = FreeImage_Allocate(rgb.width(), rgb.height(), 24);
    for (int y = 0; y < rgb.height(); ++y)
    {
        // FreeImage stores the bottom row first while Qt starts at the top: with height 4, Qt row
        // 0 goes to scanline 3.
        BYTE* row = FreeImage_GetScanLine(bitmap, rgb.height() - 1 - y);
        const uchar* from = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
        {
            // The FI_RGBA constants give FreeImage's channel order on this platform, whereas
            // Format_RGB888 is always red, green, blue.
            row[x * 3 + FI_RGBA_RED] = from[x * 3];
            row[x * 3 + FI_RGBA_GREEN] = from[x * 3 + 1];
            row[x * 3 + FI_RGBA_BLUE] = from[x * 3 + 2];
        }
    }
    // Formats of float samples, and of a palette, take only those.
    FIBITMAP* converted = nullptr;
    if (format == FIF_HDR || format == FIF_PFM || format == FIF_EXR)
    {
        converted = FreeImage_AllocateT(FIT_RGBF, FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap));
        for (unsigned y = 0; y < FreeImage_GetHeight(bitmap); ++y)
        {
            const BYTE* row = FreeImage_GetScanLine(bitmap, int(y));
            auto* samples = reinterpret_cast<float*>(FreeImage_GetScanLine(converted, int(y)));
            for (unsigned x = 0; x < FreeImage_GetWidth(bitmap); ++x)
            {
                // Scales bytes to the range 0 to 1, so 51 becomes 0.2.
                samples[x * 3] = row[x * 3 + FI_RGBA_RED] / 255.0f;
                samples[x * 3 + 1] = row[x * 3 + FI_RGBA_GREEN] / 255.0f;
                samples[x * 3 + 2] = row[x * 3 + FI_RGBA_BLUE] / 255.0f;
            }
        }
    }
    else if (format == FIF_GIF)
        converted = FreeImage_ConvertTo8Bits(bitmap);
    // The conversion is a separate bitmap, so the 24-bit one is released here and the single
    // unload at the end covers whichever remains.
    if (converted != nullptr)
    {
        FreeImage_Unload(bitmap);
        bitmap = converted;
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray bytes;
    if (FreeImage_SaveToMemory(format, bitmap, memory, flags))
    {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        // The acquired pointer belongs to the memory stream, so the bytes are copied before the
        // stream is closed.
        bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));
    }
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

QByteArray qt_encoded(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

QString write_file(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    // A short write counts as failure and yields a null path. On success the file is closed as the
    // function returns, before the caller uses the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

std::vector<pid_t> running_decoders()
{
    return test_support::children_named(QStringLiteral("veltrim-decoder"));
}

std::vector<std::string> program_memory_mapped_in_decoders()
{
    std::vector<std::string> found;
    for (pid_t decoder : running_decoders())
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(decoder));
        // A decoder may exit between being listed and being read, so one that cannot be opened is
        // skipped.
        if (!maps.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : maps.readAll().split('\n'))
            if (line.contains("/memfd:veltrim-"))
                found.push_back(std::to_string(decoder) + ": " + line.toStdString());
    }
    return found;
}

// rdbuf installs the new buffer and returns the old one, which is kept for the destructor.
captured_error::captured_error() : before(std::cerr.rdbuf(text.rdbuf())) {}

captured_error::~captured_error()
{
    // Runs before the members are destroyed, so std::cerr is not left pointing at a dead buffer.
    std::cerr.rdbuf(before);
}

// The old limit is read in the initialiser, before the body replaces it.
cpu_seconds::cpu_seconds(int seconds) : before(zev::decoder::cpu_seconds_per_picture())
{
    zev::decoder::set_cpu_seconds_per_picture(seconds);
}

cpu_seconds::~cpu_seconds()
{
    zev::decoder::set_cpu_seconds_per_picture(before);
}

picture_pixels::picture_pixels(uint64_t pixels) : before(zev::max_picture_pixels.exchange(pixels)) {}

picture_pixels::~picture_pixels()
{
    zev::max_picture_pixels = before;
}

decoder_program::decoder_program(const QString& path) : before(zev::decoder::program())
{
    zev::decoder::set_program(path);
}

decoder_program::~decoder_program()
{
    zev::decoder::set_program(before);
}

// The setter hands back the previous maker, so one call both installs and saves.
wait_display::wait_display(zev::decoder::wait_display_maker maker)
    : before(zev::decoder::set_wait_display(std::move(maker)))
{
}

wait_display::~wait_display()
{
    zev::decoder::set_wait_display(std::move(before));
}
}  // namespace decoder_test
