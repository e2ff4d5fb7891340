// Writing one output file: its pixels, then its tags, the mark of its photo
// among them. An output without its mark can never be told from other files
// and is never deleted with its photo, so the tag step's result counts.
#pragma once

#include <QString>

#include "src/pipeline/pipeline_types.h"

namespace vel
{
enum class output_write
{
    written,   // pixels and tags
    failed,    // the pixels could not be written
    untagged,  // the pixels were written, the tags (and the mark) were not
};

// Writes output to file as zev::image_unified::save does with the image's
// own tags and the orientation reset (a BMP gets none: it holds no tags),
// and reports the tag step as well. A tag tool's temporary
// "<file>_exiftool_tmp" left by a run that was killed would make the tag
// step fail: it is removed first.
output_write write_output_file(const photo_image& output, const QString& file, int quality, int mode);
}  // namespace vel
