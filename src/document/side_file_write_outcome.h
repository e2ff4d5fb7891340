// What became of one write of the photo's edits to a side file: the writer
// returns it, and whoever asked reads from it what to tell and whether a
// retry is worth offering.
#pragma once

#include <utility>

#include <QString>

#include "src/document/file_stamp.h"

namespace vel
{
struct side_file_write_outcome
{
    enum class kind
    {
        written,       // the side file holds the edits (or nothing needed writing)
        refused,       // the file there is not to be written over
        kept_by_user,  // the user answered not to replace the file there
        target_taken,  // another file came to be where the rename was to go
        no_room,       // the drive had no room for it
        unanswered,    // the drive did not answer in time
        photo_gone,    // the photo is no longer at its path
        failed,        // any other failure of the write
    };
    kind what = kind::written;
    // Why it was not written, as the log and the boxes say it; empty when
    // written, and for a failure nothing more is known of.
    QString why;
    // Unanswered: the close's short wait for the drive ended it, before the
    // drive's own deadline.
    bool cut_short_by_close = false;
    // False where trying again cannot help (a picture that could not be pinned).
    bool retry_may_help = true;
    // The side file as the write left it, looked at beside the window (only a
    // write that placed a file sets it).
    file_stamp stamp;

    bool written() const { return what == kind::written; }
    explicit operator bool() const { return written(); }
    // The file there stays by decision rather than by a fault of the drive:
    // a refusal, the user's answer, or another file that took its place.
    bool refused() const
    {
        return what == kind::refused || what == kind::kept_by_user || what == kind::target_taken;
    }

    static side_file_write_outcome failure(kind what, QString why = QString(), bool retry_may_help = true)
    {
        side_file_write_outcome outcome;
        outcome.what = what;
        outcome.why = std::move(why);
        outcome.retry_may_help = retry_may_help;
        return outcome;
    }
};
}  // namespace vel
