// Sound photos whose tags ExifTool reads (or would read, handed them whole)
// far longer than their picture takes to decode: a WebP and a PNG followed
// by 1.5 GB (zeros that take no room on the disk), a PNG of a million empty
// chunks, a TIFF of 10,000 pages. Each is 32 x 16 (the TIFF's first page
// 16 x 8, its others 8 x 8) and tagged by ExifTool itself to be turned a
// quarter clockwise.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <vector>

#include <FreeImage.h>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>

#include "tests/support/exiftool_commands.h"
#include "tests/support/png_chunks.h"
#include "toolkit/image/image_freeimage.h"

namespace test_support
{
struct slow_tag_file
{
    const char* what;
    QString path;
    // Whether ExifTool takes minutes over it, or a few seconds at most (the
    // PNG's tail is left out of what it is handed).
    bool minutes;
};

namespace slow_tags_detail
{
inline bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool grow(const QString& path, qint64 more)
{
    return ::truncate(QFile::encodeName(path).constData(), QFileInfo(path).size() + more) == 0;
}

// Red left, blue right.
inline QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? qRgb(220, 30, 30) : qRgb(30, 30, 220));
    return image;
}

// Through FreeImage, which writes WebP where Qt may not; false where it
// cannot.
inline bool write_webp(const QString& path)
{
    zev::image_freeimage::initialise_libraries();
    if (!FreeImage_FIFSupportsWriting(FIF_WEBP))
        return false;
    FIBITMAP* bitmap = FreeImage_Allocate(32, 16, 24);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 32; ++x)
        {
            RGBQUAD colour{BYTE(x < 16 ? 30 : 220), 30, BYTE(x < 16 ? 220 : 30), 0};
            FreeImage_SetPixelColor(bitmap, x, y, &colour);
        }
    const bool saved = FreeImage_Save(FIF_WEBP, bitmap, QFile::encodeName(path).constData(), WEBP_LOSSLESS);
    FreeImage_Unload(bitmap);
    return saved;
}

// Pages of 8 x 8 RGB pixels, little-endian, but for the first of 16 x 8
// (whose turn shows), turned as the orientation says.
inline QByteArray many_page_tiff(int pages, int orientation)
{
    QByteArray file("II*\0\x08\0\0\0", 8);
    QDataStream out(&file, QIODevice::WriteOnly | QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int page = 0; page < pages; ++page)
    {
        struct entry
        {
            quint16 tag, type;
            quint32 value;
        };
        const quint32 width = page == 0 ? 16 : 8;
        const quint32 bytes = width * 8 * 3;
        std::vector<entry> entries = {{256, 3, width}, {257, 3, 8}, {258, 3, 8}, {259, 3, 1},   {262, 3, 2},
                                      {273, 4, 0},     {277, 3, 3}, {278, 3, 8}, {279, 4, bytes}};
        if (page == 0)
            entries.insert(entries.begin() + 6, entry{274, 3, quint32(orientation)});
        const quint32 pixels = quint32(file.size()) + 2 + 12 * quint32(entries.size()) + 4;
        for (entry& e : entries)
            if (e.tag == 273)
                e.value = pixels;
        out << quint16(entries.size());
        for (const entry& e : entries)
        {
            out << e.tag << e.type << quint32(1);
            if (e.type == 3)
                out << quint16(e.value) << quint16(0);
            else
                out << e.value;
        }
        out << quint32(page + 1 < pages ? pixels + bytes : 0);
        out.writeRawData(QByteArray(int(bytes), char(page % 200)).constData(), int(bytes));
    }
    return file;
}
}  // namespace slow_tags_detail

// The files in the folder, their names beginning with prefix; empty when
// one could not be made (no WebP writer, no ExifTool).
inline std::vector<slow_tag_file> make_slow_tag_files(const QString& folder, const QString& prefix = QString())
{
    using namespace slow_tags_detail;
    const QDir place(folder);
    const QString long_webp = place.filePath(prefix + "webp-tail.webp");
    const QString long_png = place.filePath(prefix + "png-tail.png");
    const QString chunks_png = place.filePath(prefix + "chunks.png");
    const QString pages_tif = place.filePath(prefix + "pages.tif");
    if (!write_webp(long_webp) || !halves(32, 16).save(long_png, "PNG") || !halves(32, 16).save(chunks_png, "PNG"))
        return {};
    std::vector<QStringList> tagging;
    for (const QString& path : {long_webp, long_png, chunks_png})
        tagging.push_back({"-overwrite_original", "-Orientation#=6", path});
    const std::vector<exiftool_answer> tagged = run_exiftool_commands(tagging);
    if (tagged.size() != tagging.size())
        return {};
    // The empty chunks go before the pixels, after the Exif chunk.
    QByteArray chunks = read(chunks_png);
    const int pixels = chunks.indexOf("IDAT") - 4;
    if (pixels < 8)
        return {};
    const QByteArray empty = png_chunk("teSt", QByteArray());
    QByteArray filler;
    filler.reserve(empty.size() * 1000000);
    for (int i = 0; i < 1000000; ++i)
        filler += empty;
    chunks.insert(pixels, filler);
    if (!grow(long_webp, qint64(1536) << 20) || !grow(long_png, qint64(1536) << 20) || !write(chunks_png, chunks) ||
        !write(pages_tif, many_page_tiff(10000, 6)))
        return {};
    return {
        {"a WebP followed by 1.5 GB", long_webp, true},
        {"a PNG followed by 1.5 GB", long_png, false},
        {"a PNG of a million empty chunks", chunks_png, false},
        {"a TIFF of 10,000 pages of 8 x 8 (the first 16 x 8)", pages_tif, false},
    };
}
}  // namespace test_support
