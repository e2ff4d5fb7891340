// Writing one output file: its pixels, then its tags, the mark of its photo
// among them. An output without its mark can never be told from other files
// and is never deleted with its photo, so an output is written only whole
// and marked: a file already there is replaced by nothing less.
#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "src/pipeline/pipeline_types.h"

namespace vel
{
enum class output_write
{
    written,     // pixels and tags
    failed,      // the pixels could not be written; nothing changed at the file
    no_room,     // the drive has no room for the marked file; nothing changed at the file
    not_marked,  // the tags (and the mark) could not be written; nothing changed at the file
    unanswered,  // the drive did not answer in time; what it did is unknown
    cancelled,   // the user cancelled the write; nothing changed at the file
};

// Writes output to file as zev::image_unified::save does with the image's
// own tags and the orientation reset (a BMP gets none: it holds no tags),
// and reports the tag step as well. The pixels and tags go into a temporary
// beside the file that replaces it only when complete. A tag tool's
// temporary "<file>_exiftool_tmp" left by a run that was killed would make
// the tag step fail: it is removed first.
output_write write_output_file(const photo_image& output, const QString& file, int quality, int mode);

// Writes so beside the window under the waiting routine, with its deadline
// and the write's box (what names the write there) and Cancel: a drive that
// stops answering holds that thread, not the window's. The output is shared
// with the write, which may outlive the wait; a write whose wait ended
// (cancelled, unanswered) before it was renamed into place leaves the file
// as it was and no temporary behind once it ends.
output_write write_output_beside(std::shared_ptr<const photo_image> output, const QString& file, int quality,
                                 int mode, const QString& what);

// What a save of several formats has done when it stops, or (before_cancel)
// while it writes one: the formats written (they stay) and those not written
// or that a Cancel leaves unwritten, by file name; empty when there is only
// the one file.
QString formats_written_and_not(const QStringList& written, const QStringList& not_written,
                                bool before_cancel = false);

// Runs on the writing thread before each output is written; tests slow the
// writes down with it. Returns the previous one.
using output_stage_hook = std::function<void(const QString& file)>;
output_stage_hook set_output_stage_hook(output_stage_hook hook);
}  // namespace vel
