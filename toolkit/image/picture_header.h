// The check every picture from outside passes before it is decoded: its
// header is read alone, and a picture is refused when the header claims more
// pixels than a picture may have, a size the file's bytes cannot hold, or
// more memory than is available. Decoders allocate from the header's word
// before they read a pixel, so a small hostile file would otherwise cost
// gigabytes and minutes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "toolkit/image/load_error.h"

namespace zev
{
// The most pixels a picture may claim, 2^30 unless the application
// configuration says otherwise. The main window sets it at start-up; every
// load reads it.
constexpr uint64_t default_max_picture_pixels = uint64_t(1) << 30;
extern std::atomic<uint64_t> max_picture_pixels;

// Why the picture held in the bytes must not be decoded, as the sentence
// that follows "Can't load <name>. "; empty when it may be decoded, and for
// data whose header cannot be read alone. freeimage_format is the format
// FreeImage detected (FIF_UNKNOWN, -1: detect it from the bytes).
QString picture_refusal(const unsigned char* data, std::size_t size, int freeimage_format = -1);
QString picture_refusal(const QByteArray& bytes);

// Why a picture of width x height pixels is refused for its size alone
// (more than max_picture_pixels), as picture_refusal says it; empty when not.
QString pixel_count_refusal(uint64_t width, uint64_t height);

// What a picture's header claims, read by a walker of the file's own
// structure before the file is read (a TIFF's first page): the same check
// as picture_refusal then refuses it before its bytes are held.
struct picture_claim
{
    uint64_t width = 0;
    uint64_t height = 0;
    unsigned bits_per_pixel = 32;  // of the decoded bitmap
    int freeimage_type = 1;        // FREE_IMAGE_TYPE of the decoded bitmap (FIT_BITMAP)
    uint64_t least_file_bytes = 0;  // 0: the header cannot tell
};
// Why such a picture in a file of file_bytes must not be decoded, in
// picture_refusal's words: too_large for its pixels, memory or address
// space, undecodable for a file too short for it; none when it may be.
load_refusal claim_refusal(const picture_claim& claim, uint64_t file_bytes);

// After a decode, for the formats stored as plain rows (WBMP, raw PBM, PGM,
// PPM), whose decoders read on past the end of the data and leave the rest
// black: why a picture of this size (bits_per_pixel as decoded) cannot have
// come from file_bytes, as picture_refusal says it; empty when it can, and
// for other formats. It holds whatever the header reader made of the header.
QString rows_refusal(int freeimage_format, uint64_t width, uint64_t height, unsigned bits_per_pixel,
                     std::size_t file_bytes);

// What a file that starts with head can need, read from its start, its
// header first: nothing after the bytes its picture can need is any of it.
struct picture_file_need
{
    // FreeImage's format of the contents, else the one the file's name
    // gives; FIF_UNKNOWN (-1) when neither tells.
    int format = -1;
    // What its header claims; 0 while head holds no header, and for formats
    // whose header the check does not read (TIFF, camera RAW).
    uint64_t pixels = 0;
    // The most bytes the file can need: the header's picture at the
    // format's own depth with the format's overhead at its worst, and room
    // for metadata (picture_metadata_room). 0 when the header does not tell.
    uint64_t bytes = 0;
};
picture_file_need picture_file_needs(const QByteArray& head, const QString& name = QString());

// The most bytes a file of the format can need when its header gives no
// bound: room for metadata and the largest picture allowed
// (max_picture_pixels) at the format's widest depth. No bound (the largest
// value) for an unknown format.
uint64_t most_file_bytes_of_format(int freeimage_format);

// The size a JPEG's frame header gives, from the first bytes of the file
// (the header is read alone); an invalid size when the bytes hold no frame
// header.
QSize jpeg_frame_size(const QByteArray& head);

// Qt's decoders behind the same check, for the roads that need a QImage:
// the file or bytes decoded by Qt, the format named by the suffix of the
// path or name first, else chosen from the contents.
// A refused or undecodable picture gives a null image; a refusal is written
// to standard error as "Can't load <name>. <reason>".
QImage read_qimage(const QString& path);
QImage read_qimage(const QByteArray& bytes, const QString& name = QStringLiteral("image"));
}  // namespace zev
