// Pieces of a picture file read where they lie, never the file whole: the
// completeness checks read headers and tables with it and seek over the
// pixels between them.
#pragma once

#include <QByteArray>
#include <QIODevice>

namespace vel
{
class picture_pieces
{
public:
    explicit picture_pieces(QIODevice& device) : size(device.size()), device(device) {}

    // The bytes [offset, offset + count), fewer where the file ends (none
    // when it cannot be read there).
    QByteArray at(qint64 offset, qint64 count);
    // The byte at offset, or -1 past the end.
    int byte(qint64 offset);

    // What the device holds now.
    const qint64 size;

private:
    QIODevice& device;
    QByteArray block;
    qint64 block_offset = -1;
};

// Whether a TIFF (classic or BigTIFF) ends before its picture does: no
// directory yet, or a directory, a value or a strip or tile of its chain of
// directories beyond the end of the file (picture_completeness_tiff.cpp).
bool tiff_cut_short(picture_pieces& file);
}  // namespace vel
