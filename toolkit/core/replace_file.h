// Writing a file that may replace a good one. The bytes go to a new file
// beside the target, which is synced, given the permission bits of the file
// it replaces, and renamed over the target only when complete; so a failed
// write never leaves a half-written file where a good one was, and a replaced
// file keeps its mode. A new file gets the mode of any new file (0666 less
// the umask). A symbolic link is followed: the file it names is replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/core/writer_identity.h"

class QByteArray;
class QString;

namespace zev
{
// Why a write failed, for messages: whether the temporary file could not be
// made (else writing, syncing or renaming failed) and the errno value.
struct write_failure
{
    bool while_opening = false;
    int error = 0;
};

// Creates a new, empty hidden file in the folder of path, made and closed by
// a kept child (a drive that stalls holds the child): its path, or empty
// (errno set) when none could be made. The name, ".veltrim-<writer>-<count>.tmp"
// with the writer as writer_identity::text() gives it, tells which process
// of which machine and PID namespace made it, and does not grow with the
// target's, which may be as long as a name can be; so a tool that puts a
// suffix of its own after it (the tag writer's "_exiftool_tmp") stays within
// the system's limit too.
QString create_temporary_beside(const QString& path);

// True when the file holds the bytes; false, the target untouched and no
// temporary file left behind, when any step fails (then *failure says why).
// Every step that touches the drive is made by a kept child: one that stalls
// holds the child, and the write fails with ETIMEDOUT at the child's
// patience (or the closing grace), its temporary left to the child.
// The std::string path is UTF-8.
bool write_file_replacing(const std::string& path, const void* data, std::size_t size,
                          write_failure* failure = nullptr);
bool write_file_replacing(const QString& path, const void* data, std::size_t size, write_failure* failure = nullptr);
bool write_file_replacing(const QString& path, const QByteArray& bytes, write_failure* failure = nullptr);
// Why the last write_file_replacing of this thread failed since the last
// call of this ({} when none did), and forgets it: for callers whose writes
// go through layers (an image's encoder) that tell only whether they did.
write_failure take_last_write_failure();

// For a file that is made in several steps (its bytes, then a tool's changes)
// before it replaces path: a new, empty, hidden file beside path (beside the
// file a link names), named after the first characters of path's name, whose
// name does not grow with path's and ends in path's extension, so that tools
// which go by the extension take it for the same kind. Empty when none could
// be made.
QString create_temporary_like(const QString& path);
// What the name of a temporary tells of its writer. Names of earlier
// versions, ".veltrim-<process>-<count>.tmp…", tell the process id alone:
// they are legacy, and their writer is unknown.
struct temporary_name
{
    bool legacy = false;
    writer_identity writer;
};
// Whether name (a file name, no folder) is one of the temporaries made
// above (or by earlier versions), or a file the tag tool makes beside one
// ("…_exiftool_tmp", "…_original"); *found then says who made it.
bool is_temporary_name(const std::string& name, temporary_name* found = nullptr);

// Removes a file by a kept child (a drive that stalls holds the child):
// false when it could not be removed (or was not there).
bool remove_file_aside(const QString& path);
// Removes a temporary and what the tag tool may have left beside it
// ("…_original", "…_exiftool_tmp"), each by a kept child.
void remove_temporary_and_tag_leftovers(const QString& temporary);

// Renames the complete temporary over path (the file a link names), giving
// it the permission bits of the file it replaces. False when a step failed;
// the temporary is then left for the caller to remove.
bool replace_with(const QString& temporary, const QString& path);

// What the file a checked replace renames over must still be: nothing at all
// (a new file never takes an existing one's place), or the file of that size
// and modification time (milliseconds since the epoch) the caller saw.
struct replaced_file_seen
{
    bool absent = true;
    int64_t size = 0;
    int64_t modified_ms = 0;
};
// replace_with, where the look at the target and the rename are one step
// (an exclusive lock of the target held across both): of two writers that
// saw the same file, one replaces it and the other is refused. 0, or the
// errno: EEXIST where a file came to be at a target expected absent,
// target_changed_error (write_steps.h) where the target is no longer the
// file seen. The temporary is left for the caller on a failure.
int replace_with_if_as_seen(const QString& temporary, const QString& path, const replaced_file_seen& seen);
}  // namespace zev
