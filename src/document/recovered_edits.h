// Edits that could not reach their side file when the program was stopped
// from outside (TERM, INT, HUP): nobody was there to answer, so they are kept
// in the user's data folder, named after the photo and its picture's
// fingerprint, and offered when that picture opens again. The program then
// ends with a status that says its edits are not where they belong.
#pragma once

#include <QString>
#include <QStringList>

namespace vel
{
struct file_stamp;

// The folder of kept edits: "unsaved" in the program's data folder
// (~/.local/share/Kestrune/Veltrim/unsaved/ unless XDG_DATA_HOME moves it).
QString recovered_edits_folder();

// The file the edits of photo are kept in: the photo's file name, "-", the
// picture's fingerprint, "-at-" and a short digest of the photo's absolute
// path (where the edits were made), then ".brush"; without a fingerprint
// (its bytes kept changing while read) "-unpinned-" and a longer digest of
// that path stand in for both: such edits are offered at that path only, as
// those of a picture that could not be identified. A kept file is never
// replaced: number 2, 3, ... ("-2" before ".brush") names the next ones.
// With side_file_seen (side_file_seen_digest), "-on-" and it follow the
// identity: the photo's side file as the window that kept the edits saw it.
QString recovered_edits_file(const QString& photo, const QString& fingerprint, int number = 1,
                             const QString& side_file_seen = QString());

// A short digest of a side file's size and time as a window saw them (an
// absent side file has one too), for a kept file's name.
QString side_file_seen_digest(const file_stamp& seen);
// Whether the photo's side file is still the one the window that kept the
// edits saw (now: its stamp now; size -1 when there is none). Edits kept by
// earlier versions do not say: taken as seen. False means the side file was
// written since by someone else (another window on the photo) and holds edits
// the kept ones do not have.
bool recovered_edits_side_file_as_seen(const QString& kept_file, const file_stamp& now);

// Every kept file of the picture with this fingerprint, by whatever name and
// at whatever path the picture had when they were kept, newest first; none
// when the fingerprint is empty.
QStringList find_all_recovered_edits(const QString& fingerprint);
// The newest of them; empty when there are none.
QString find_recovered_edits(const QString& fingerprint);

// The file name of the photo whose edits the kept file holds, as its name
// records it (the picture may have another name now).
QString recovered_edits_photo_name(const QString& kept_file, const QString& fingerprint);
// Whether the kept edits were made on a photo at photo's path (files kept
// by earlier versions do not say where: taken as made there).
bool recovered_edits_made_at(const QString& kept_file, const QString& photo);

// Puts the complete file temporary among the kept edits of photo under the
// first of its names that no file has (it never replaces a kept file):
// that name, or empty when it could not be put there (the temporary is then
// left for the caller). Makes the calls itself: for a thread beside the window.
QString place_kept_file(const QString& temporary, const QString& photo, const QString& fingerprint,
                        const QString& side_file_seen);

// The exit status of a program whose edits, at its end, are not in their
// side file (kept aside or lost).
constexpr int edits_outside_side_file_status = 3;
// Notes that edits were left out of their side file; the program's exit
// status is then edits_outside_side_file_status instead of 0.
void note_edits_outside_side_file();
// 0, or edits_outside_side_file_status once noted.
int exit_status_for_edits();
// Forgets the note (tests).
void forget_edits_outside_side_file();
}  // namespace vel
