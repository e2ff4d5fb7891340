// The one reader of a side file's planes, for every road that reads one:
// opening, stepping, folder runs, new files, the fallback brush and the
// partner's "LoadBrush". A side file is a PNG this program wrote; only a PNG
// (signature checked) whose header gives the size of its photo is decoded,
// and only its pixel chunks reach the decoder process, so neither another
// format nor a pile of text chunks is ever decoded.
#pragma once

#include <optional>
#include <string>

#include <QSize>
#include <QString>

#include "src/pipeline/pipeline_types.h"

namespace vel
{
struct side_file_planes
{
    // A grey file gives the brush plane only; a colour file red = brush,
    // green = AI mask, blue = AI shadow.
    plane brush;
    plane ai_mask;
    plane ai_shadow;
    // The brush state record of its "Description" as the metadata tool reads
    // it, told from the same bytes: nothing when the file holds it in a way
    // only the metadata tool reads (compressed text, XMP, more than one, or
    // none at all), which then reads it.
    std::optional<std::string> description;
};

// How the planes' size is held against the photo's: a photo's own side file
// has its size exactly; a brush named by the partner or the settings may be
// of another size (it is scaled or kept as it is) but holds no more pixels.
enum class planes_size
{
    the_photos,
    at_most_the_photos,
};

// The planes of the file at path. photo_size is the photo's as it is shown;
// an empty size (no photo) checks none. Nothing, with the sentence that says
// why, when the file is not such a PNG or its pixels cannot be decoded.
// The "Description" of a side file's bytes, held as the metadata tool writes
// it: one plain text chunk of printable ASCII, beside at most an uncompressed
// XMP packet without Dublin Core (which could hold a description of its own).
std::optional<std::string> plain_side_file_description(const QByteArray& bytes);

std::optional<side_file_planes> read_side_file_planes(const QString& path, QSize photo_size, planes_size rule,
                                                      QString& refusal);
}  // namespace vel
