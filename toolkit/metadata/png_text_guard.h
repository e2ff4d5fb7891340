// PNG text chunks (tEXt, zTXt, iTXt) larger than a few MiB never reach
// ExifTool: the tags of such a file are read from a copy without those
// chunks, so neither ExifTool nor this program holds such a text, when a
// photo is loaded or when its tags are carried into an output file. Nor do
// more than a MiB of bytes after its IEND chunk, which ExifTool would walk
// for minutes where they are many: the copy ends at IEND. Nor does
// a PNG whose chunks break off before its end (a file still being written):
// its tags are not read at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <QString>
#include <QTemporaryDir>

#include "toolkit/metadata/exif_tag_map.h"

namespace zev
{
// The most bytes of text one chunk may hold, inflated; tests lower it.
constexpr uint64_t default_max_png_text_bytes = 4 * 1024 * 1024;
extern std::atomic<uint64_t> max_png_text_bytes;

class png_text_guard
{
public:
    // Looks at the file's chunks (a PNG's only; other files pass as they
    // are) and, when some text is too large, logs each skipped chunk and
    // writes the copy.
    explicit png_text_guard(const QString& path);

    // The file to read tags from: the file itself, the copy, or empty when
    // the copy could not be written or the PNG breaks off before its end
    // (then no tags are read).
    const QString& tag_source() const { return source; }
    // Tags read from the copy name the copy's folder: the file's own is put
    // back.
    void restore_file_tags(exif_tag_map& tags) const;

private:
    QString original;
    QString source;
    std::unique_ptr<QTemporaryDir> folder;
};
}  // namespace zev
