// What one look beside the window tells of a side file (and, when asked, of
// the photo it belongs to): a share or card that stops answering holds that
// look, never the window, and the steps that follow use its answer instead
// of asking the drive again.
#pragma once

#include <QString>

#include "src/document/file_stamp.h"
#include "src/document/picture_fingerprint.h"

namespace vel
{
struct side_file_look
{
    // False when the look was cancelled or its deadline passed: the rest is
    // then unknown.
    bool answered = false;
    // Unanswered: the close's short wait for the drive ended the look,
    // before the drive's own deadline.
    bool cut_short_by_close = false;
    // The path asked is the other path's place, by whatever name (a link, a
    // bind mount); what follows is then of the other path.
    bool same_place = false;
    // The side file now: size -1 when no regular file is there (links followed).
    file_identity identity;
    file_stamp stamp;
    // Something (a file, or a link even to nothing) is at the photo's path.
    bool photo_there = true;

    bool regular() const { return identity.exists(); }
};

// What settling a clash with the photo's own side file, changed on disk by
// another window while this one has unsaved edits, leaves to do.
enum class side_file_clash
{
    none,       // no clash: write as usual
    keep_mine,  // write this window's edits over the other's file
    settled,    // nothing more to write: theirs taken, or mine saved elsewhere
    stay,       // cancelled, or nobody to ask: the other's file stays, the edits unsaved
};

// Looks at path beside the window; other (may be empty) is the path it is
// compared with, photo (may be empty) the photo whose presence is asked.
side_file_look look_at_side_file(const QString& path, const QString& other = QString(),
                                 const QString& photo = QString());
}  // namespace vel
