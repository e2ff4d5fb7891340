// Whose a file is: the one rule that every road asking "may this file be
// replaced or removed for this photo" follows: saving (the save button,
// Ctrl+S, the folder run, the partner's save), the partner's "SaveBrush",
// the Reset of the side files, deleting a photo and the newcomer watcher.
//
// A photo's own files are its outputs (each carries a mark naming the photo
// and the photo's fingerprint), its side file (a brush record at its derived
// name, carrying the fingerprint too) and files this program wrote for it
// in this session that nobody changed since. A path is not a picture: a mark
// naming the photo's path counts only with the photo's fingerprint, or
// without any fingerprint (a mark of an earlier version) on the exact path.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "toolkit/metadata/exif_tag_map.h"

namespace vel
{
// The tag of the mark, "DerivedFromFilePath" (XMP); its value is the photo's
// canonical absolute path. PNG, TIFF and JPEG outputs carry it; BMP holds no
// tags, so a BMP output is own only while this program knows it wrote it.
const QString& output_mark_tag();

// The tag of the picture's fingerprint (see picture_fingerprint),
// "DerivedFromDocumentID" (XMP), in every output beside the mark and in the
// side file beside its "Description".
const QString& fingerprint_tag();

// The photo's path as the mark holds it and as marks are compared: absolute,
// links followed (for a photo that does not exist, its folder's).
QString canonical_photo_path(const QString& photo_path);

// Puts the mark of photo_path and the fingerprint of the picture read there
// into the tags an output is written with, replacing a mark or fingerprint
// the photo itself may carry. Without a fingerprint only the mark goes in.
void add_output_mark(exif_tag_map& tags, const QString& photo_path, const QString& photo_fingerprint);

// True when both paths, followed through links, name one existing file.
bool is_same_file(const QString& a, const QString& b);

// True when both paths name one place, whatever links or bind mounts lead
// there: one existing file or folder (the same device and inode), or, where
// neither exists yet, the same name in one such folder. Every check of the
// saving roads that asks "is this that file (or folder)" asks this.
bool is_same_place(const QString& a, const QString& b);

// Whose a file is, seen from a save or a delete for one photo.
enum class file_ownership
{
    absent,                  // nothing there: a save may write it
    own,                     // the photo's own: a save may replace it
    shared_side_file,        // the side file holding the edits of another photo of the same stem (owner: that photo)
    the_photo,               // the photo itself (or a link to it)
    other_output,            // an output marked for another photo (owner: that photo)
    earlier_picture_output,  // an output of another picture that had the photo's path (owner: that path)
    other_side_file,         // another photo's side file (owner: that photo)
    earlier_picture_side_file,  // the side file of another picture that had the photo's name
    other_picture_brush_file,   // a brush file at no photo's side-file name holding another picture's edits
    unmarked,  // any other file: no mark, a bare name, a link leading nowhere, a folder, no brush record
};

struct file_claim
{
    file_ownership kind = file_ownership::absent;
    QString owner;  // the other photo (or path), for the kinds that name one
    // The mark names the photo's exact path with its fingerprint, or this
    // session wrote the file for the photo: only such a file is deleted
    // with the photo.
    bool proven = false;
    bool may_replace() const
    {
        return kind == file_ownership::absent || kind == file_ownership::own;
    }
    bool may_remove() const { return kind == file_ownership::own && proven; }
};

// The one rule: whose file is, for photo_path.
// - Nothing there: absent, unless the name is another photo's side file.
// - A folder, a link leading nowhere, any non-file: unmarked.
// - The photo itself, or a link to it: the_photo.
// - Written for the photo in this session and unchanged since: own, proven.
// - A name ending in ".brush": another photo's side file when a photo of its
//   folder (links included, compared by what they lead to) has that name
//   without its last extension and is another picture; else unmarked without
//   a brush record. The photo's own side file goes by its fingerprint,
//   whatever photos share its name: own (proven) with the photo's,
//   shared_side_file with that of another photo of the same stem (owner:
//   that photo), earlier_picture_side_file with any other. Without a
//   fingerprint (an earlier version's) it is own (proven) unless another
//   photo has the same stem: then shared_side_file, for the name cannot tell
//   whose it is. Any other brush file with a record (one written beside a
//   name chosen to save under) goes by its fingerprint too: with another
//   picture's, other_picture_brush_file; with the photo's or none (an
//   earlier version's), own, proven only when written for the photo in this
//   session.
// - Any other file by its mark: own when it names the photo's canonical path
//   with its fingerprint (proven), or without a fingerprint (not proven), or
//   names a path now gone with the photo's file name and fingerprint (the
//   folder moved; not proven); earlier_picture_output for the photo's path
//   with another fingerprint; other_output for another absolute path;
//   unmarked without a mark or with a bare name.
// The photo's fingerprint is read_fingerprint, that of the bytes the caller
// decoded and shows, never of what is at photo_path now; empty (a photo that
// could not be pinned) matches no fingerprint: no fingerprinted file is its own.
file_claim claim_of(const QString& file, const QString& photo_path, const QString& read_fingerprint);

// Whose the file is, for a message: "the photo itself", "an output saved
// for the photo \"<owner>\"", ... (translated).
QString owner_description(const file_claim& claim);

// Puts the fingerprint of the picture whose state a side file holds into
// the tags it is written with, replacing any it carried; an empty one
// removes the tag from the file.
void set_side_file_fingerprint(exif_tag_map& tags, const QString& photo_fingerprint);

// Notes that file was just written for photo_path, the picture of
// photo_fingerprint: while its size and time stay as they are it counts as
// that picture's own, marked or not.
void note_written_for(const QString& file, const QString& photo_path, const QString& photo_fingerprint);

// True when this program wrote the file: written in this session and
// unchanged since, or carrying an output mark (an absolute path), or a side
// file holding a brush record. Such a file is never a new photo.
bool is_written_by_this_program(const QString& file);
// The two halves of is_written_by_this_program: written in this session and
// unchanged since (a look at its size and time), and carrying this program's
// mark (a read of its tags, false for what is no regular file).
bool is_written_in_this_session(const QString& file);
bool carries_mark_of_this_program(const QString& file);

// The other photos of photo_path's folder with the same name without the
// last extension (they have one side-file name and one set of output names,
// yet each keeps only its own picture's edits and outputs); where
// the folder finds names regardless of case, spelt in any case.
QStringList photos_sharing_stem(const QString& photo_path);

// The photo of photos_sharing_stem(photo_path) whose picture has the
// fingerprint (the side file of their one name holds its edits); empty when
// none has.
QString photo_sharing_side_file_of(const QString& photo_path, const QString& fingerprint);

// Logs a warning naming photo_path and each photo of its folder that shares
// its name stem.
void warn_of_shared_stem(const QString& photo_path);

// Tells whether a regular file holds a brush state record in its "Description".
using brush_record_test = std::function<bool(const QString& file)>;

// The side files of the photos the folder lists (hidden photos are not
// listed), by their exact derived names, that are regular files (no links)
// holding a brush state record; sorted, each once.
QStringList own_side_files_of_folder(const QString& folder, const brush_record_test& holds_record);

// Why a copy of the brush planes may not be written to target while
// current_photo is open; empty when it may: only when claim_of allows it
// (a new file, the photo's own side file, a brush file written earlier).
QString brush_copy_refusal(const QString& target, const QString& current_photo, const QString& read_fingerprint);
}  // namespace vel
