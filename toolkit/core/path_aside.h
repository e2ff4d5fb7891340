// Looks at user paths (a stat) and listings of user folders made by small
// child processes kept for them (zev::start_aside_child): a call that stalls
// in the kernel on a share that stopped answering holds that child, and the
// thread that asked waits only on the child's socket, which a stop ends. A
// child that answered is kept for the next call; one caught in a call stays
// with it, and the next call starts another. The calls block their thread:
// they are for threads beside the window. A call not answered within the
// patience (or, once the program is closing, within a short grace) is given
// up: its child is left to end on its own, and the call tells so.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>

#include "toolkit/core/picture_identity.h"

namespace zev
{
// What stat and lstat told of a path. `exists` follows symbolic links, as a
// stat does; `is_link` does not.
struct path_status
{
    // False when the child did not answer in time: the rest is unknown.
    bool answered = true;
    bool exists = false;
    bool is_link = false;
    mode_t mode = 0;
    // This process may open it for reading.
    bool readable = false;
    int64_t size = 0;
    int64_t modified_seconds = 0;
    int64_t modified_nanoseconds = 0;
    // Which file it is, and when its entry last changed.
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t changed_seconds = 0;
    int64_t changed_nanoseconds = 0;

    // The file's identity as a stat of it on this thread would give it;
    // nothing (size -1) for anything but a regular file, or no answer.
    file_identity identity() const;
};

// A kept child stays in the folder this process had when the child was
// started: a relative path goes to it joined to the current folder, as it is
// written (no ".." taken out: it may follow a link).
QByteArray whole_path(const QByteArray& native_path);

path_status look_aside(const QByteArray& native_path);

// An entry of a folder's listing: its name as the file system has it, and
// its type (a DT_ value; never DT_UNKNOWN for an entry that could be lstat'ed:
// the child asks). "." and ".." are left out.
struct folder_entry
{
    QByteArray name;
    unsigned char type = 0;
};

// False when the folder could not be listed, or did not answer in time.
bool list_aside(const QByteArray& native_folder, std::vector<folder_entry>& entries);

// Makes a new file (open with O_CREAT | O_EXCL, write only, close-on-exec,
// mode 0666 less the umask) in a child, which hands its descriptor over:
// a making that stalls holds the child. The descriptor, or -1 with errno
// set (ETIMEDOUT when the child did not answer in time).
int create_aside(const QByteArray& native_path);

// The write of a new file that replaces another, made from its making to its
// rename by one kept child, which holds the new file open between the steps:
// its bytes, their flush and the rename stall in that child on a share that
// stopped answering, and this process never holds a descriptor of the file
// (whose close would wait for the share too). Each step returns 0 or its
// errno; ETIMEDOUT when the child did not answer in time: the write is then
// given up, and its file left to the child. The bytes' pages are lent to the
// child through a pipe (copied once, into the file, as by a write here).
class replacing_write_aside
{
public:
    replacing_write_aside();
    // A write made but not finished is removed.
    ~replacing_write_aside();
    replacing_write_aside(const replacing_write_aside&) = delete;
    replacing_write_aside& operator=(const replacing_write_aside&) = delete;

    // Makes the new file (O_EXCL, mode 0666 less the umask).
    int make(const QByteArray& native_temporary);
    // Its permission bits; a file system that keeps none is no failure.
    int set_mode(mode_t mode);
    int append(const void* data, size_t size);
    // Syncs and closes the new file and renames it over the target; on a
    // failure it is removed (unless the child was given up).
    int finish(const QByteArray& native_target);

    // The child in hand and the write's state (path_aside.cpp's own).
    struct held;

private:
    std::unique_ptr<held> own;
};

// Makes a new, empty file (O_EXCL) and closes it, in a kept child.
int make_file_aside(const QByteArray& native_path);
// Gives source the permission bits mode (none when -1; a file system that
// keeps none is no failure), syncs it and renames it over target, in a kept
// child. 0 or the errno.
int replace_aside(const QByteArray& native_source, const QByteArray& native_target, int mode);
// replace_aside, renaming only while the target is as the caller saw it
// (write_step::replace_checked says how expected is written and what a
// target that is not as expected returns).
int replace_aside_checked(const QByteArray& native_source, const QByteArray& native_target, int mode,
                          const QByteArray& expected);
// Removes a file in a kept child: 0 or the errno.
int remove_aside(const QByteArray& native_path);
// Makes a folder (its parent must be there) in a kept child: 0 (also when
// it was there already) or the errno.
int make_folder_aside(const QByteArray& native_path);
// Copies source's bytes over target (emptied first, or made), in a kept
// child: 0 or the errno.
int copy_aside(const QByteArray& native_source, const QByteArray& native_target);

// The path with every link and "." or ".." resolved (a realpath, in a kept
// child); empty when the path does not exist or did not answer in time.
QByteArray canonical_path_aside(const QByteArray& native_path);

// What the symbolic link at path holds (a readlink, in a kept child); empty
// when path is no link, does not exist or did not answer in time.
QByteArray link_target_aside(const QByteArray& native_path);

// The bytes free for this user on the drive that holds path (a statvfs, in
// a kept child); -1 when unknown (no such path, or no answer in time).
int64_t free_bytes_aside(const QByteArray& native_path);

// How long a call waits for its child; the waiting routine's deadline sets
// it a little longer than itself, so that the routine tells a drive that did
// not answer as such.
void set_path_calls_patience(int milliseconds);
int path_calls_patience();

// While the program closes (a stop, "Quit", the window's close), a call
// waits at most a second more for its child, those waiting already too:
// what the close still writes is told of a stalled drive at once, and the
// program ends. Closing false (a close that was called off) ends that.
void set_path_calls_closing(bool closing);
// Whether the program closes (set_path_calls_closing(true) and not called off).
bool path_calls_closing();
// How long a call is waited for once the program closes. Once a call was
// given up during the close, its drive is stuck (the file system the mount
// table places the path on), and every other call of the close on that
// drive, waiting already or made later, gives up at once: the close waits
// one grace a stuck drive, not one a call, and a healthy drive (where edits
// are kept aside) still answers. Each grace waited is logged.
constexpr int closing_grace_milliseconds = 1000;
// The same for a write's step (a healthy drive's flush may take a while).
constexpr int closing_write_grace_milliseconds = 3000;
// For tests and benches: false makes the calling thread make the calls
// itself, as before they were moved; returns the previous value.
bool set_path_calls_aside(bool aside);
// For the other waits on a child kept for file calls on a path (a file's
// reads): waits until its answer on channel can be read. False once patience
// has passed since started, or the closing grace once the program closes (at
// once when a call of the close on the path's drive was given up already).
// Given the id of the child answering (a kept one, or one in the middle of
// a file's read), false as soon as that child is found stopped (a fresh
// child then serves the call).
bool child_answer_ready(const QByteArray& native_path, int channel, std::chrono::steady_clock::time_point started,
                        std::chrono::milliseconds patience, pid_t kept_child = -1);
// What ended the wait of the last call this thread gave up: its drive's
// deadline (its patience ran out, the program closing or not), or the close
// (its grace, or its drive found stuck during the close, ended it before its
// patience). Read from the call's own deadlines when it was given up, not
// from whether the program closes when this is asked.
enum class given_up_by
{
    none,
    deadline,
    close
};
given_up_by last_call_given_up_by();
// Sets it back to none, before the calls of a piece of work.
void forget_last_call_given_up();
// For a write another child makes of a new file at path (ExifTool's),
// waited for since started: whether the close gives it up now, as it gives
// up a write's step of the calls made here (its grace from its own start,
// at once on a drive found stuck during the close; never a write begun
// before the close). A write given up so is noted as those are
// (last_call_given_up_by, and its drive stuck for the rest of the close).
bool closing_gives_up_write(const QByteArray& path, std::chrono::steady_clock::time_point started);
// How many calls were given up at the end of their own grace while the
// program closed (those that gave up with them or after them on the same
// drive are not counted): for tests.
int path_calls_closing_graces_waited();
// How many children were started for looks and listings in this process.
int path_children_started();
// Starts children for looks and listings until count of them (at most as
// many as are ever kept) wait for the next calls, for work about to ask that
// many at once: a child's start (its linking) is then paid before, not while
// a caller waits for its answer. Returns how many were started.
int keep_path_children_ready(int count);
// Ends the children kept for the next calls (the next call starts one), as
// a fresh process has none; how many are kept now: for tests.
void end_kept_path_children();
int path_children_kept();
}  // namespace zev
