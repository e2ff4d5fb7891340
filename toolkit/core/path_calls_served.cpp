// The helper's side of the "files" service, and the calls both sides make.
#include "toolkit/core/path_calls_wire.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "toolkit/core/descriptor_io.h"
#include "toolkit/core/folder_records.h"
#include "toolkit/core/write_steps.h"

namespace zev
{
namespace path_wire
{
namespace
{
// Turns the file type bits of a stat mode into the DT_ value a folder record carries, so that an
// entry typed by a stat looks like the others.
unsigned char type_of(mode_t mode)
{
    return S_ISREG(mode)    ? DT_REG
           : S_ISDIR(mode)  ? DT_DIR
           : S_ISLNK(mode)  ? DT_LNK
           : S_ISFIFO(mode) ? DT_FIFO
           : S_ISSOCK(mode) ? DT_SOCK
           : S_ISCHR(mode)  ? DT_CHR
           : S_ISBLK(mode)  ? DT_BLK
                            : DT_UNKNOWN;
}
}  // namespace

// An lstat sets is_link alone and a stat, which follows links, sets the rest: a link whose target
// is gone gives is_link 1 and exists 0, with zeros elsewhere from the memset.
void look_here(const char* path, look_reply& reply)
{
    std::memset(&reply, 0, sizeof reply);
    struct stat status;
    if (::lstat(path, &status) == 0 && S_ISLNK(status.st_mode))
        reply.is_link = 1;
    if (::stat(path, &status) != 0)
        return;
    reply.exists = 1;
    reply.mode = uint32_t(status.st_mode);
    reply.size = int64_t(status.st_size);
    reply.seconds = int64_t(status.st_mtim.tv_sec);
    reply.nanoseconds = int64_t(status.st_mtim.tv_nsec);
    reply.device = uint64_t(status.st_dev);
    reply.inode = uint64_t(status.st_ino);
    reply.changed_seconds = int64_t(status.st_ctim.tv_sec);
    reply.changed_nanoseconds = int64_t(status.st_ctim.tv_nsec);
    // access follows links as the stat did, but it checks with the real user and group ids, not
    // the effective ones.
    reply.readable = ::access(path, R_OK) == 0 ? 1 : 0;
}

uint32_t canonical_here(const char* path, char* resolved)
{
    return ::realpath(path, resolved) != nullptr ? uint32_t(::strlen(resolved)) : 0;
}

uint32_t link_target_here(const char* path, char* target)
{
    // readlink cuts a long target without telling and adds no terminator. Asking for one byte more
    // than PATH_MAX shows the cut: a length of PATH_MAX + 1 means too long and gives 0.
    const ssize_t length = ::readlink(path, target, PATH_MAX + 1);
    return length > 0 && length <= PATH_MAX ? uint32_t(length) : 0;
}

int64_t free_bytes_here(const char* path)
{
    struct statvfs drive;
    if (::statvfs(path, &drive) != 0)
        return -1;
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000.
    return int64_t(drive.f_bavail) * int64_t(drive.f_frsize);
}

bool walk_folder(const char* folder, entry_visit visit, void* context)
{
    const int listed = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return false;
    alignas(8) char buffer[16 * 1024];
    const folder_walk walked =
        each_folder_record(listed, buffer, sizeof buffer, [&](const char* name, unsigned char type) {
            const size_t name_length = ::strlen(name);
            const bool dots = (name_length == 1 && name[0] == '.') ||
                              (name_length == 2 && name[0] == '.' && name[1] == '.');
            if (dots)
                return true;
            struct stat status;
            // Some file systems give no type in their records. The stat is relative to the open
            // folder and does not follow links; when it fails the entry is still visited, as
            // DT_UNKNOWN.
            if (type == DT_UNKNOWN && ::fstatat(listed, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                type = type_of(status.st_mode);
            return visit(name, name_length, type, context);
        });
    ::close(listed);
    // Entries visited before a failure were already handed on, so a caller that gets false may
    // hold part of a listing.
    return walked == folder_walk::whole;
}
}  // namespace path_wire

namespace
{
using namespace path_wire;

// The child's buffers.
char child_path[PATH_MAX + 1];
alignas(8) char child_records[64 * 1024];
size_t child_filled = 0;

bool flush_records(int channel)
{
    const bool sent = write_all(channel, child_records, child_filled);
    child_filled = 0;
    return sent;
}

bool add_record(int channel, const char* name, size_t length, unsigned char type)
{
    // Sends what is gathered when the next record would not fit, so each record lies whole in the
    // buffer. A name of 5 bytes takes 8: the head's 3 and its own.
    if (child_filled + record_head + length > sizeof child_records && !flush_records(channel))
        return false;
    const uint16_t size = uint16_t(length);
    // Records follow each other without padding, so the length may fall on an odd address and is
    // copied bytewise.
    std::memcpy(child_records + child_filled, &size, sizeof size);
    child_records[child_filled + 2] = char(type);
    std::memcpy(child_records + child_filled + record_head, name, length);
    child_filled += record_head + length;
    return true;
}

bool send_record(const char* name, size_t length, unsigned char type, void* context)
{
    return add_record(*static_cast<int*>(context), name, length, type);
}

// A made file's descriptor goes with the reply (its errno, 0 when made).
bool send_made(int channel, int made)
{
    // Reads errno first, before the send or the close can change it.
    int32_t error = made >= 0 ? 0 : errno;
    // A failure must not be sent as 0, which the other side takes for a made file.
    if (error == 0 && made < 0)
        error = EIO;
    const long sent = zev::send_with_descriptor(channel, &error, sizeof error, made, 0);
    if (made >= 0)
        ::close(made);
    return sent == ssize_t(sizeof error);
}

// A request's head, and the descriptor that came with it (-1 when none).
bool receive_request(int channel, request& asked, int& passed)
{
    // The head may come in parts, with the descriptor beside the first: after 10 of its 16 bytes,
    // the other 6 are read plainly.
    const long got = zev::receive_with_descriptor(channel, &asked, sizeof asked, passed);
    if (got <= 0)
        return false;
    return size_t(got) == sizeof asked || read_all(channel, reinterpret_cast<char*>(&asked) + got, sizeof asked - size_t(got));
}

// The write this child has in hand between its steps.
write_steps_state child_write;
}  // namespace

// Answers one request at a time until the channel ends, then exits the process; it never returns.
// A failed read or write, an overlong path or an unknown request exits with 1, since the two sides
// could no longer agree where the next message starts.
void serve_path_calls(int channel)
{
    request asked;
    int passed = -1;
    while (receive_request(channel, asked, passed))
    {
        // The length is checked before the read: child_path has PATH_MAX + 1 bytes, the last one
        // for the terminator.
        if (asked.length > PATH_MAX || !read_all(channel, child_path, asked.length))
            ::_exit(1);
        child_path[asked.length] = '\0';
        // Values from make_kept up are steps of a write. Their state stays in child_write between
        // requests, so the steps of one write must all come to this same child.
        if (asked.asked >= uint32_t(write_step::make_kept))
        {
            const int32_t error = run_write_step(child_write, write_step(asked.asked), child_path, asked.length,
                                                 asked.value, passed);
            if (passed >= 0)
                ::close(passed);
            if (!write_all(channel, &error, sizeof error))
                ::_exit(1);
            continue;
        }
        // Only a write's step takes a descriptor; one sent with another request is closed here, or
        // it would stay open in this kept process.
        if (passed >= 0)
            ::close(passed);
        if (asked.asked == asked_ping)
        {
            if (!write_all(channel, &aside_ping_answer, sizeof aside_ping_answer))
                ::_exit(1);
            continue;
        }
        if (asked.asked == asked_look)
        {
            look_reply reply;
            look_here(child_path, reply);
            if (!write_all(channel, &reply, sizeof reply))
                ::_exit(1);
            continue;
        }
        if (asked.asked == asked_create)
        {
            if (!send_made(channel, ::open(child_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)))
                ::_exit(1);
            continue;
        }
        if (asked.asked == asked_free_bytes)
        {
            const int64_t free_bytes = free_bytes_here(child_path);
            if (!write_all(channel, &free_bytes, sizeof free_bytes))
                ::_exit(1);
            continue;
        }
        if (asked.asked == asked_canonical || asked.asked == asked_link_target)
        {
            // Its length (0: none), then its bytes.
            static char resolved[PATH_MAX + 1];
            const uint32_t length = asked.asked == asked_canonical ? canonical_here(child_path, resolved)
                                                                   : link_target_here(child_path, resolved);
            // With length 0 the second write has no bytes to send, so the reader must take the
            // length first.
            if (!write_all(channel, &length, sizeof length) || !write_all(channel, resolved, length))
                ::_exit(1);
            continue;
        }
        if (asked.asked != asked_listing)
            ::_exit(1);
        child_filled = 0;
        const bool whole = walk_folder(child_path, send_record, &channel);
        // The closing record goes out after a failed walk too: its type 1 tells the reader that
        // the names already received are not the whole folder.
        if (!add_record(channel, "", 0, whole ? 0 : 1) || !flush_records(channel))
            ::_exit(1);
    }
    ::_exit(0);
}
}  // namespace zev
