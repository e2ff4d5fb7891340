#include "tools/hostile_pictures/hostile_pictures.h"

#include <cstdint>

namespace hostile
{
namespace
{
void big_endian(QByteArray& bytes, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

void little_endian(QByteArray& bytes, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// An RGB PSD of 10 x 10 pixels whose run-length rows overrun their buffers;
// long enough for the rows its header claims, so that it reaches a decoder.
QByteArray overrunning_psd()
{
    QByteArray bytes("8BPS");
    big_endian(bytes, 1, 2);
    bytes.append(6, '\0');
    big_endian(bytes, 3, 2);   // channels
    big_endian(bytes, 10, 4);  // height
    big_endian(bytes, 10, 4);  // width
    big_endian(bytes, 8, 2);   // depth
    big_endian(bytes, 3, 2);   // RGB
    big_endian(bytes, 0, 4);   // colour mode data
    big_endian(bytes, 0, 4);   // image resources
    big_endian(bytes, 0, 4);   // layers and masks
    big_endian(bytes, 1, 2);   // run-length rows
    for (int row = 0; row < 30; ++row)
        big_endian(bytes, 0xFFFF, 2);
    for (int run = 0; run < 40; ++run)
        bytes.append("\x81\x00", 2);
    return bytes;
}

// An XBM cut short after its first value: the reader walks on past the end
// of the file for ever. (A size past the pixel limit is refused on its
// header before any decoder runs.)
QByteArray endless_xbm()
{
    return QByteArray("#define x_width 64\n#define x_height 2\nstatic char x_bits[] = {\n0x01,");
}

// A run-length TGA that claims 65535 x 65535 pixels in a few bytes.
QByteArray huge_tga()
{
    QByteArray bytes;
    bytes.append(char(0));   // no identification
    bytes.append(char(0));   // no colour map
    bytes.append(char(10));  // run-length true colour
    bytes.append(5, '\0');   // colour map description
    little_endian(bytes, 0, 2);
    little_endian(bytes, 0, 2);
    little_endian(bytes, 65535, 2);
    little_endian(bytes, 65535, 2);
    bytes.append(char(24));
    bytes.append(char(0x20));
    for (int i = 0; i < 40; ++i)
        bytes.append("\xFF\x10\x20\x30", 4);
    return bytes;
}

// A run-length PCX of 60000 x 60000 pixels.
QByteArray huge_pcx()
{
    QByteArray bytes;
    bytes.append(char(10));
    bytes.append(char(5));
    bytes.append(char(1));
    bytes.append(char(8));
    little_endian(bytes, 0, 2);
    little_endian(bytes, 0, 2);
    little_endian(bytes, 59999, 2);
    little_endian(bytes, 59999, 2);
    little_endian(bytes, 72, 2);
    little_endian(bytes, 72, 2);
    bytes.append(48, '\0');
    bytes.append(char(0));
    bytes.append(char(3));          // planes
    little_endian(bytes, 60000, 2);  // bytes per line
    little_endian(bytes, 1, 2);
    bytes.append(58, '\0');
    for (int i = 0; i < 40; ++i)
        bytes.append("\xFF\x80", 2);
    return bytes;
}
}  // namespace

QByteArray progressive_jpeg(int scans)
{
    QByteArray bytes("\xFF\xD8", 2);
    // One quantisation table of ones.
    bytes.append("\xFF\xDB", 2);
    big_endian(bytes, 67, 2);
    bytes.append(char(0));
    bytes.append(64, char(1));
    // Progressive frame: 8 bits, 8 x 8, one component.
    bytes.append("\xFF\xC2", 2);
    big_endian(bytes, 11, 2);
    bytes.append(char(8));
    big_endian(bytes, 8, 2);
    big_endian(bytes, 8, 2);
    bytes.append(char(1));
    bytes.append("\x01\x11\x00", 3);
    // A DC table with one code of one bit for difference category 0.
    bytes.append("\xFF\xC4", 2);
    big_endian(bytes, 20, 2);
    bytes.append(char(0x00));
    bytes.append(char(1));
    bytes.append(15, '\0');
    bytes.append(char(0));
    for (int scan = 0; scan < scans; ++scan)
    {
        bytes.append("\xFF\xDA", 2);
        big_endian(bytes, 8, 2);
        bytes.append(char(1));
        bytes.append("\x01\x00", 2);
        bytes.append("\x00\x00\x00", 3);  // DC only, first pass
        bytes.append(char(0x00));
    }
    bytes.append("\xFF\xD9", 2);
    return bytes;
}

QByteArray bmp_claiming(int width, int height)
{
    QByteArray bmp(200, '\x40');
    const auto put = [&bmp](int at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bmp[at + i] = static_cast<char>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, 200, 4);
    put(6, 0, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(30, 0, 4);
    put(34, 0, 4);
    put(38, 2835, 4);
    put(42, 2835, 4);
    put(46, 0, 4);
    put(50, 0, 4);
    return bmp;
}

QByteArray hollow_bmp()
{
    return bmp_claiming(30000, 30000);
}

QList<picture> pictures()
{
    return {
        {QStringLiteral("crash.psd"), overrunning_psd(), QStringLiteral("crash in the PSD decoder")},
        {QStringLiteral("psd-named.jpg"), overrunning_psd(), QStringLiteral("crash, chosen by content")},
        {QStringLiteral("endless.xbm"), endless_xbm(), QStringLiteral("endless loop in the XBM decoder")},
        {QStringLiteral("huge.tga"), huge_tga(), QStringLiteral("65535 x 65535 pixels from 200 bytes")},
        {QStringLiteral("huge.pcx"), huge_pcx(), QStringLiteral("60000 x 60000 pixels from 200 bytes")},
        {QStringLiteral("scans.jpg"), progressive_jpeg(3000), QStringLiteral("3000 scans of one picture")},
    };
}

picture named(const QString& name)
{
    for (const picture& candidate : pictures())
        if (candidate.name == name)
            return candidate;
    return {};
}
}  // namespace hostile
