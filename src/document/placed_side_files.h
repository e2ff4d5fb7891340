// The side files this process placed, as its renames left them, and the
// writes of side files still under way. A stop served on another thread
// while the window's thread is held (an X server that stopped answering)
// may find the side file the window's own close has just placed, before
// that thread learned it had: told from another window's by what is noted
// here, it is taken as the window's own and never kept aside as a clash.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QString>

#include "src/document/picture_fingerprint.h"

namespace vel
{
// Which file a rename placed at a path: it keeps its device, inode, size
// and modification time there (the rename changes only its change time)
// until something replaces or changes it.
struct placed_file
{
    file_identity placed;

    // The file now at the path is the one placed, unchanged: all but its
    // change time, which the rename itself moved on.
    bool is(const file_identity& now) const
    {
        return now.exists() && now.device == placed.device && now.inode == placed.inode &&
               now.size == placed.size && now.modified_ns == placed.modified_ns;
    }
};

// A write of a side file begins; called before its job starts, on the
// thread that waits for it.
void note_side_file_write_begins();
// That write's job ended, on the job's thread: placed is the file its rename
// left at path, none when it placed nothing.
void note_side_file_write_ends(const QString& path, const std::optional<placed_file>& placed);

// Waits until no write of a side file is under way, at most the time; true
// when none is.
bool wait_for_side_file_writes(std::chrono::milliseconds most);

// The file this process last placed at path (by its absolute name); none
// when it placed none there, or none among the last few side files it wrote.
std::optional<placed_file> side_file_placed_here(const QString& path);

// Called on the writing job's thread once a placed file was noted, the
// write no longer under way, before the waiting thread hears of it; for
// tests that act in that moment. Empty: nothing.
void set_side_file_placed_observer(std::function<void(const QString& path)> observer);
}  // namespace vel
