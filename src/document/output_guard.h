// Keeping outputs apart from photos. Every output carries a mark naming the
// photo it was cut from, so that deleting a photo removes its outputs and
// nothing else; and no save writes over a photo of the photo's folder.
#pragma once

#include <QString>
#include <QStringList>

#include "toolkit/metadata/exif_tag_map.h"

namespace vel
{
// The tag of the mark, "DerivedFromFilePath" (XMP); its value is the photo's
// file name without folder. PNG, TIFF and JPEG outputs carry it; BMP holds
// no tags, so a BMP output is never taken for marked.
const QString& output_mark_tag();

// Puts the mark for photo_path into the tags an output is written with,
// replacing a mark the photo itself may carry.
void add_output_mark(exif_tag_map& tags, const QString& photo_path);

// True when file carries the mark of photo_path (read through ExifTool).
// False when the mark is missing, names another photo or cannot be read.
bool is_marked_output_of(const QString& file, const QString& photo_path);

// True when both paths, followed through links, name one existing file.
bool is_same_file(const QString& a, const QString& b);

// True when writing target would replace photo_path itself, or another photo
// of its folder: a file there that the folder listing counts as a photo (an
// image file that is no side file, hidden ones too), compared by absolute,
// canonical path. A marked output of photo_path is no photo and may be
// replaced.
bool would_replace_photo(const QString& target, const QString& photo_path);

// The photo of side_file's folder whose side file side_file is, when that is
// another photo than photo_path: a file the folder listing counts as a photo,
// with the side file's name stem, that is neither photo_path nor a marked
// output of it. Empty when side_file is photo_path's own side file or
// belongs to no other photo.
QString other_photo_of_side_file(const QString& side_file, const QString& photo_path);

// The other photos of photo_path's folder with the same name without the
// last extension (they share one side file and one set of outputs).
QStringList photos_sharing_stem(const QString& photo_path);

// Logs a warning naming photo_path and each photo of its folder that shares
// its name stem.
void warn_of_shared_stem(const QString& photo_path);
}  // namespace vel
