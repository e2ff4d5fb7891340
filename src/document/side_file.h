// Where a photo keeps its edits, and how the brush state record is found in
// the side file's "Description" tag. The brush writer and loader, the
// thumbnail strip and the deletion of a photo all name files through these,
// so that they always agree.
#pragma once

#include <optional>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "src/pipeline/preview_size.h"
#include "src/pipeline/thumbnail_key.h"
#include "toolkit/core/packet.h"

namespace vel
{
// The photo's side file: "<name>.brush" beside the photo, where <name> is the
// file name without its last extension (the whole name when it has none).
// "/x/a.tar.gz" gives "/x/a.tar.brush", "/x/photo" gives "/x/photo.brush".
// Empty for an empty path.
QString brush_side_file(const QString& photo_path);

// The key of a side file's photo in the thumbnail cache (thumbnail_key of
// the photo): the side file's path without ".brush".
QString thumbnail_key_of_side_file(const QString& side_file);

// The record's hexadecimal text inside a "Description": from the first
// signature "0142" to the last end token "656E64" that lies an even number of
// characters after it (so one inside the preview's digits or at an odd place
// is passed over), end token included. The marks are matched exactly (the
// end token in upper case, as written); the digits between them may be in
// either case. Nothing when either end is missing.
std::optional<std::string> locate_brush_payload(const std::string& description);

// The record of a "Description": the located payload, decoded and parsed.
// Nothing when no payload is found.
std::optional<zev::packet> parse_brush_record(const std::string& description);

// The preview of a brush state record from its PNG bytes; null when there
// are none or they cannot be decoded. A preview whose header claims more than
// max_preview_size is not decoded: it is skipped with a log line naming
// source, the side file.
QImage read_record_preview(const QByteArray& png, const QString& source);
}  // namespace vel
