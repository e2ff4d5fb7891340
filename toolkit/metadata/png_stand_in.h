// ExifTool copies a PNG's image data chunks (IDAT) as they stand, unread, when
// it writes tags into the file. So it can be handed a stand-in of a large
// picture: the same bytes with the run of IDAT chunks replaced by one small
// IDAT chunk of its own, a few KiB instead of the whole picture. The picture's
// own run then takes the small chunk's place in what ExifTool wrote, which
// gives the bytes ExifTool would have written from the whole file.
#pragma once

#include <optional>

#include <QByteArray>

namespace zev
{
struct png_stand_in
{
    QByteArray bytes;         // every chunk of the picture but its IDAT run, the small IDAT in its place
    qint64 data_offset = 0;   // where the IDAT run lies in the picture
    qint64 data_length = 0;
};

// Nothing when png is no whole PNG (signature, chunks up to IEND and nothing
// after it), has no IDAT chunk, has IDAT chunks that do not follow one
// another, or an IDAT chunk whose CRC is wrong (ExifTool may check it).
std::optional<png_stand_in> make_png_stand_in(const QByteArray& png);

// Where the stand-in's IDAT chunk lies in tagged (ExifTool's file written
// from a stand-in): the picture's IDAT run replaces those bytes. Nothing,
// and the picture is to be written whole, when tagged is no whole PNG, holds
// the stand-in's chunk not exactly once or another IDAT chunk beside it, or
// holds after it anything but text, EXIF and time chunks and its IEND: a
// chunk there could describe image data it never saw.
struct png_data_place
{
    qint64 offset = 0;
    qint64 length = 0;
};
std::optional<png_data_place> find_stand_in_data(const QByteArray& tagged);
}  // namespace zev
