// Which bytes of a PNG or TIFF file a decoder is given, found by walking the
// file's structure before any of it is held: every length it claims is
// weighed against the bytes the file still holds and against what its kind
// needs, so a file that claims gigabytes costs only what it holds, and a
// large picture file costs no more than what its picture uses.
//
// A PNG keeps its chunks up to IEND, each checked as it comes: a chunk that
// claims more bytes than follow it refuses the file; compressed pixels past
// what the header's rows can need refuse it too. Metadata chunks over the
// limits below are left out: the decoder does not need them (tags are read
// by ExifTool), and a sound picture with much metadata still opens.
// A TIFF (classic or BigTIFF) is judged by its first page's directory before
// anything else of it is read: a page the decoder cannot read, or whose
// picture the header check refuses, is refused at once; otherwise it keeps
// the bytes the directory reaches, its strips or tiles (each as far as the
// decoder reads it) included, and nothing after.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "toolkit/image/load_error.h"

namespace zev
{
struct file_range
{
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct picture_layout
{
    // Why the file is refused (follows "Can't load <name>. "); empty when
    // it is not. kind: too_large for a header of too many pixels or of a
    // picture the memory cannot hold, else undecodable.
    QString refusal;
    load_error kind = load_error::undecodable;
    // The ranges to read, in the file's order; empty with no refusal when
    // the file is not of a structure judged here (it is read as before).
    std::vector<file_range> kept;
};

// The bytes of the file at offset, at most length of them (fewer at its end).
using read_at = std::function<QByteArray(uint64_t offset, uint64_t length)>;

// A PNG's metadata chunk (text, its own marks, unknown kinds) longer than
// this is left out, as is one that would take the metadata of the file past
// most_png_metadata_bytes.
constexpr uint64_t most_png_metadata_chunk_bytes = uint64_t(4) << 20;
constexpr uint64_t most_png_metadata_bytes = uint64_t(16) << 20;
// An embedded colour profile larger than this is left out.
constexpr uint64_t most_png_profile_bytes = uint64_t(16) << 20;

// The layout of the PNG file of file_size bytes; nothing kept, no refusal,
// when it does not start with a PNG signature.
picture_layout png_layout(const read_at& read, uint64_t file_size);

// The same for a TIFF file, classic or BigTIFF.
picture_layout tiff_layout(const read_at& read, uint64_t file_size);
}  // namespace zev
