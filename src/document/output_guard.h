// Which files are a photo's own. A save may replace, and a delete may remove,
// only files that are the photo's own: its outputs (they carry a mark naming
// the photo), its side file, and files this program wrote for it that nobody
// changed since. Every road that writes or deletes outputs asks claim_of.
#pragma once

#include <QString>
#include <QStringList>

#include "toolkit/metadata/exif_tag_map.h"

namespace vel
{
// The tag of the mark, "DerivedFromFilePath" (XMP); its value is the photo's
// canonical absolute path. PNG, TIFF and JPEG outputs carry it; BMP holds no
// tags, so a BMP output is own only while this program knows it wrote it.
const QString& output_mark_tag();

// The photo's path as the mark holds it and as marks are compared: absolute,
// links followed (for a photo that does not exist, its folder's).
QString canonical_photo_path(const QString& photo_path);

// Puts the mark for photo_path into the tags an output is written with,
// replacing a mark the photo itself may carry.
void add_output_mark(exif_tag_map& tags, const QString& photo_path);

// True when a mark names photo_path: the same canonical path, or a photo
// that no longer exists at the marked path and has photo_path's file name
// (its folder was moved). A mark that is no absolute path (a bare name)
// names no photo.
bool mark_names_photo(const QString& mark, const QString& photo_path);

// True when file carries a mark naming photo_path (read through ExifTool).
bool is_marked_output_of(const QString& file, const QString& photo_path);

// True when both paths, followed through links, name one existing file.
bool is_same_file(const QString& a, const QString& b);

// The photo of side_file's folder whose side file side_file is, when that is
// another photo than photo_path: a file the folder listing counts as a photo,
// with the side file's name stem, that is neither photo_path nor a marked
// output of it. Empty when side_file is photo_path's own side file or
// belongs to no other photo.
QString other_photo_of_side_file(const QString& side_file, const QString& photo_path);

// Whose an existing file is, seen from a save or a delete for one photo.
enum class file_ownership
{
    absent,         // nothing there: a save may write it
    own,            // the photo's own: a save may replace it, a delete remove it
    the_photo,      // the photo itself
    other_output,   // an output marked for another photo (owner: that photo)
    other_side_file,// another photo's side file (owner: that photo)
    unmarked,       // any other file: no mark, a bare name, unreadable, not a brush record
};

struct file_claim
{
    file_ownership kind = file_ownership::absent;
    QString owner;  // the other photo, for other_output and other_side_file
    bool may_replace() const { return kind == file_ownership::absent || kind == file_ownership::own; }
};

// The one rule: whose file is, for photo_path. A side file name (".brush")
// is own when it is the photo's side file or a brush file (its "Description"
// holds a brush record) of no other photo. A link that leads nowhere, a
// folder or any other non-file counts as unmarked.
file_claim claim_of(const QString& file, const QString& photo_path);

// Whose the file is, for a message: "the photo itself", "an output saved
// for the photo \"<owner>\"", ... (translated).
QString owner_description(const file_claim& claim);

// Notes that file was just written for photo_path: while its size and time
// stay as they are it counts as the photo's own, marked or not.
void note_written_for(const QString& file, const QString& photo_path);

// The other photos of photo_path's folder with the same name without the
// last extension (they share one side file and one set of outputs).
QStringList photos_sharing_stem(const QString& photo_path);

// Logs a warning naming photo_path and each photo of its folder that shares
// its name stem.
void warn_of_shared_stem(const QString& photo_path);
}  // namespace vel
