// The few tags that decide how a photo is shown, read from the file itself
// while ExifTool's interpreter is still starting, or where ExifTool takes
// far longer over the file than its picture does: the orientation and the
// colour space its Exif block holds. A photo shown with them is the one
// ExifTool's tags would show; ExifTool's answer, where it comes, is compared
// (tags_decide_alike), and decides.
#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

#include "toolkit/metadata/exif_tag_map.h"

namespace zev
{
// The tags "Orientation", "ColorSpace" and "InteropIndex" of a JPEG held in
// data (from its first byte up to at least its first scan), in ExifTool's
// printed texts as far as loading reads them; a tag the file lacks is absent.
// Nothing when it cannot tell what ExifTool would answer: not a JPEG, the
// head cut short, a damaged or second Exif block, an XMP block naming an
// orientation, or an orientation only in the thumbnail's directory.
std::optional<exif_tag_map> jpeg_own_tags(const QByteArray& data);

// The tags "Orientation", "ColorSpace" and "InteropIndex" the file tells
// itself: a JPEG's (jpeg_own_tags of its head), a PNG's from the Exif chunk
// before its pixels, a WebP's from the Exif chunk within its RIFF, a TIFF's
// from its first directory and the Exif directory it names. Only the parts
// these need are read, never what follows the picture. Nothing for other
// files, files that cannot be read, and where the file keeps tags that may
// name another orientation (XMP, or Exif kept as text). Tests put another
// reader in place (the previous one is returned; an empty one restores
// this).
using own_tags_reader = std::function<std::optional<exif_tag_map>(const QString& path)>;
std::optional<exif_tag_map> read_own_tags(const QString& path);
own_tags_reader set_own_tags_reader(own_tags_reader reader);

// Whether the tags name the Adobe RGB colour space for a picture without a
// profile of its own: "ColorSpace" "Uncalibrated" with an "InteropIndex"
// beginning "R03".
bool tags_name_adobe_rgb(const exif_tag_map& tags);

// Whether the two maps turn and colour a picture alike: the same
// orientation code and the same colour space.
bool tags_decide_alike(const exif_tag_map& a, const exif_tag_map& b);
}  // namespace zev
