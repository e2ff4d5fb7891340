// The steps of a write that may stall on a share that stopped answering (the
// making of the new file, its bytes, its flush, its rename into place and the
// removal of what is left of it), as the child kept for file calls runs them
// (or this thread, when file calls are made here). Only system calls and
// fixed buffers, the same whether the helper program (started with
// posix_spawn) or this thread runs them.
#pragma once

#include <errno.h>
#include <limits.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace zev
{
// What a write in several steps keeps between them: the new file, open for
// writing, and its path.
struct write_steps_state
{
    int file = -1;
    char temporary[PATH_MAX + 1] = {};
    // The errno of a step of the kept file's that failed (its bytes or its
    // permission bits): the file is not what its writer meant, and its
    // finish refuses to put it in place.
    int failed = 0;
};

enum class write_step : uint32_t
{
    // Makes path (O_EXCL) and keeps it open for the next steps.
    make_kept = 10,
    // Makes path (O_EXCL) and closes it; removed again when the close fails.
    make_closed,
    // The kept file's permission bits: value.
    mode,
    // value bytes from the passed pipe (or from data) at the kept file's end.
    append,
    // Syncs and closes the kept file and renames it over path; on a failure
    // the new file is removed.
    finish,
    // Closes and removes the kept file.
    discard,
    // path is "source\0target": the source gets the permission bits value - 1
    // (none when value is 0), is synced and renamed over the target.
    replace,
    // Removes path.
    remove,
    // path is "source\0target\0expected": as replace, but the rename happens
    // only while the target is as the caller last saw it. expected "-": no
    // target may be there (the rename never replaces a file); "<size>:<ms>":
    // the file there has that size and modification time (milliseconds since
    // the epoch), checked and renamed over under an exclusive lock of that
    // file, so that two writers who both saw it cannot both replace it. A
    // target not as expected: EEXIST for "-", target_changed_error else.
    replace_checked,
    // path is "source\0target": the source's bytes over the target's (which
    // is emptied first, or made).
    copy,
    // Makes the folder path (mode 0777 less the umask); one there already is
    // no failure.
    make_folder
};

// What replace_checked returns when the target changed since it was seen.
constexpr int target_changed_error = ESTALE;

// The step's errno; 0 when it was done. A step that cannot do what it says
// (an append with neither its pipe nor its bytes, a number that does not
// fit, bits beyond a file's permission bits, a path with a zero byte inside)
// is refused with EINVAL, and nothing is done.
int run_write_step(write_steps_state& state, write_step step, const char* path, size_t path_length, uint64_t value,
                   int passed, const void* data = nullptr);

// A file system that keeps no permission bits (a FAT card, some FUSE
// mounts) refuses to set them on a file this process made; the file is
// written all the same, with the bits that file system gives every file.
bool mode_kept_or_unkeepable(int result, int error);
}  // namespace zev
