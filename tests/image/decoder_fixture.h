// Helpers of the decoder process tests: small pictures made in the test, the
// decoders this process runs, standard error captured, and guards for the
// decoder's settings that put them back however the test ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include "toolkit/image/decoder_client.h"
#include "toolkit/image/load_error.h"

namespace zev
{
// A failed load's kind by its name in test messages.
inline void PrintTo(load_error kind, std::ostream* out)
{
    static const char* const names[] = {"none",        "missing",        "too_large", "not_a_picture",
                                        "unknown_format", "undecodable", "decoder_failed", "cancelled"};
    const int index = int(kind);
    if (index >= 0 && index <= int(last_load_error))
        *out << names[index];
    else
        *out << "load_error(" << index << ")";
}
}  // namespace zev

namespace decoder_test
{
QImage test_picture(int width, int height);
QByteArray png_bytes(const QImage& picture);
// The picture as FreeImage writes it in the format (a FREE_IMAGE_FORMAT),
// from 24-bit pixels (floats for HDR, PFM and EXR, a palette for GIF) with
// its save flags; empty when FreeImage writes no such files here.
QByteArray freeimage_written(const QImage& picture, int freeimage_format, int flags = 0);
// The picture as Qt writes it in the format ("BMP", "JPEG", "XBM" ...).
QByteArray qt_encoded(const QImage& picture, const char* format);
// The file written into the folder; empty when it could not be.
QString write_file(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes);

// The decoders this process runs, by their process ids.
std::vector<pid_t> running_decoders();

// The lines of the decoders' /proc/<pid>/maps that map one of this
// program's memory files (its pixel blocks, a picture's bytes): none is
// left mapped in a decoder once it has answered.
std::vector<std::string> program_memory_mapped_in_decoders();

struct captured_error
{
    captured_error();
    ~captured_error();
    std::string str() const { return text.str(); }
    std::ostringstream text;
    std::streambuf* before;
};

// The processor seconds a picture may take, while the guard lives.
class cpu_seconds
{
public:
    explicit cpu_seconds(int seconds);
    ~cpu_seconds();

private:
    int before;
};

// max_picture_pixels, while the guard lives.
class picture_pixels
{
public:
    explicit picture_pixels(uint64_t pixels);
    ~picture_pixels();

private:
    uint64_t before;
};

// Pictures are decoded in this process while the guard lives.
class decoding_here
{
public:
    decoding_here() : before(zev::decoder::decodes_here()) { zev::decoder::set_decodes_here(true); }
    ~decoding_here() { zev::decoder::set_decodes_here(before); }

private:
    bool before;
};

// The decoder program, while the guard lives.
class decoder_program
{
public:
    explicit decoder_program(const QString& path);
    ~decoder_program();

private:
    QString before;
};

// What the GUI thread shows while it waits, while the guard lives.
class wait_display
{
public:
    explicit wait_display(zev::decoder::wait_display_maker maker);
    ~wait_display();

private:
    zev::decoder::wait_display_maker before;
};
}  // namespace decoder_test
