#include "toolkit/core/write_steps.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "toolkit/core/descriptor_io.h"

namespace zev
{
namespace
{
// For a file system that takes no bytes from a pipe: copied through here.
char copy_buffer[64 * 1024];

int error_or_io()
{
    return errno != 0 ? errno : EIO;
}

int close_kept(write_steps_state& state)
{
    if (state.file < 0)
        return 0;
    const int closed = ::close(state.file);
    state.file = -1;
    return closed == 0 || errno == EINTR ? 0 : error_or_io();
}

int remove_temporary(write_steps_state& state)
{
    if (state.temporary[0] != '\0')
        ::unlink(state.temporary);
    state.temporary[0] = '\0';
    return 0;
}

// Moves count bytes of a pipe into the kept file through the buffer.
int copy_through_buffer(write_steps_state& state, int source, uint64_t count)
{
    for (uint64_t moved = 0; moved < count;)
    {
        const size_t piece = size_t(std::min<uint64_t>(count - moved, sizeof copy_buffer));
        const ssize_t got = ::read(source, copy_buffer, piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0 ? EIO : error_or_io();
        if (!write_all(state.file, copy_buffer, size_t(got)))
            return error_or_io();
        moved += uint64_t(got);
    }
    return 0;
}

// count bytes from the pipe source at the kept file's end. The kernel holds
// a pipe locked while it moves its pages into a file; a file that stalls
// would keep the lock, and the writer of the pipe (this process's thread,
// on its next write or its close) would wait for it as it waits for a
// share. So the pages go first to a pipe of the child's own (a move of
// pages, no copy), and from there into the file.
int append_from(write_steps_state& state, int source, uint64_t count)
{
    int relay[2];
    if (::pipe2(relay, O_CLOEXEC) != 0)
        return copy_through_buffer(state, source, count);
    ::fcntl(relay[1], F_SETPIPE_SZ, 1 << 20);
    int error = 0;
    bool spliced_into_file = true;
    for (uint64_t moved = 0; error == 0 && moved < count;)
    {
        const size_t most = size_t(std::min<uint64_t>(count - moved, 1u << 20));
        const ssize_t taken = ::splice(source, nullptr, relay[1], nullptr, most, SPLICE_F_MOVE);
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken <= 0)
        {
            // The pipe ended early: the bytes did not all come.
            error = taken == 0 ? EIO : error_or_io();
            break;
        }
        moved += uint64_t(taken);
        for (size_t left = size_t(taken); error == 0 && left > 0;)
        {
            const ssize_t put = spliced_into_file
                                    ? ::splice(relay[0], nullptr, state.file, nullptr, left, SPLICE_F_MOVE)
                                    : -1;
            if (put > 0)
                left -= size_t(put);
            else if (put < 0 && spliced_into_file && errno == EINTR)
                continue;
            else if (put < 0 && (!spliced_into_file || errno == EINVAL || errno == ENOSYS))
            {
                // No splice into this file: through the buffer.
                spliced_into_file = false;
                error = copy_through_buffer(state, relay[0], left);
                left = 0;
            }
            else
                error = put == 0 ? EIO : error_or_io();
        }
    }
    ::close(relay[0]);
    ::close(relay[1]);
    return error;
}

int make(const char* path, int& made)
{
    made = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return made < 0 ? error_or_io() : 0;
}

int copy(const char* source, const char* target)
{
    const int from = ::open(source, O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return error_or_io();
    const int to = ::open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (to < 0)
    {
        const int error = error_or_io();
        ::close(from);
        return error;
    }
    int error = 0;
    for (;;)
    {
        const ssize_t got = ::read(from, copy_buffer, sizeof copy_buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            error = got == 0 ? 0 : error_or_io();
            break;
        }
        if (!write_all(to, copy_buffer, size_t(got)))
        {
            error = error_or_io();
            break;
        }
    }
    ::close(from);
    if (::close(to) != 0 && errno != EINTR && error == 0)
        error = error_or_io();
    return error;
}

// The source's permission bits (value - 1, none when 0) and its flush.
int prepare_source(const char* source, uint64_t value)
{
    if (value > 0)
    {
        const int moded = ::chmod(source, mode_t(value - 1));
        if (!mode_kept_or_unkeepable(moded, errno))
            return error_or_io();
    }
    const int descriptor = ::open(source, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return error_or_io();
    const int synced = ::fsync(descriptor) == 0 ? 0 : error_or_io();
    ::close(descriptor);
    return synced;
}

int replace(const char* source, const char* target, uint64_t value)
{
    if (const int error = prepare_source(source, value))
        return error;
    return std::rename(source, target) == 0 ? 0 : error_or_io();
}

// Renames source to target only where nothing is at target. A file system
// without such a rename gets a link and an unlink (which refuses an existing
// target too); one without links (a FAT card) a look just before the rename.
int rename_into_free_place(const char* source, const char* target)
{
    if (::syscall(SYS_renameat2, AT_FDCWD, source, AT_FDCWD, target, 1u /* RENAME_NOREPLACE */) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return error_or_io();
    if (::link(source, target) == 0)
    {
        ::unlink(source);
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS)
        return error_or_io();
    struct stat there;
    if (::lstat(target, &there) == 0)
        return EEXIST;
    return std::rename(source, target) == 0 ? 0 : error_or_io();
}

// Reads a decimal number up to the character end; false when there is none,
// or it does not fit.
bool read_number(const char*& text, char end, int64_t& number)
{
    const bool negative = *text == '-';
    if (negative)
        ++text;
    const char* first = text;
    number = 0;
    // Gathered negative: the smallest number has no positive twin.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (__builtin_mul_overflow(number, 10, &number) || __builtin_sub_overflow(number, *text - '0', &number))
            return false;
    if (text == first || *text != end)
        return false;
    if (end != '\0')
        ++text;
    if (!negative && __builtin_sub_overflow(int64_t(0), number, &number))
        return false;
    return true;
}

// The rename of replace_checked: the target locked, looked at and replaced
// as one step for every writer that takes the same lock.
int replace_if_as_seen(const char* source, const char* target, uint64_t value, const char* expected)
{
    if (const int error = prepare_source(source, value))
        return error;
    if (expected[0] == '-' && expected[1] == '\0')
        return rename_into_free_place(source, target);
    int64_t size = 0;
    int64_t modified_ms = 0;
    const char* text = expected;
    if (!read_number(text, ':', size) || !read_number(text, '\0', modified_ms))
        return EINVAL;
    const int held = ::open(target, O_RDONLY | O_CLOEXEC);
    if (held < 0)
        return errno == ENOENT ? target_changed_error : error_or_io();
    // Another writer holding the lock is renaming over this file: once it
    // lets go, the file at the path is no longer the one locked. A file
    // system without locks still gets the look just before the rename.
    while (::flock(held, LOCK_EX) != 0 && errno == EINTR)
    {
    }
    struct stat locked;
    struct stat there;
    int error = 0;
    if (::fstat(held, &locked) != 0 || ::stat(target, &there) != 0)
        error = errno == ENOENT ? target_changed_error : error_or_io();
    else if (locked.st_dev != there.st_dev || locked.st_ino != there.st_ino || there.st_size != size ||
             int64_t(there.st_mtim.tv_sec) * 1000 + there.st_mtim.tv_nsec / 1000000 != modified_ms)
        error = target_changed_error;
    else if (std::rename(source, target) != 0)
        error = error_or_io();
    ::close(held);
    return error;
}
}  // namespace

bool mode_kept_or_unkeepable(int result, int error)
{
    return result == 0 || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

namespace
{
// The permission bits a file can have.
constexpr uint64_t permission_bits = 07777;

// Whether path is one path of path_length bytes (no zero byte inside).
bool one_path(const char* path, size_t path_length)
{
    return ::strnlen(path, path_length) == path_length;
}

int refuse_kept_file(write_steps_state& state, int error)
{
    if (state.failed == 0)
        state.failed = error;
    return error;
}

int run_step(write_steps_state& state, write_step step, const char* path, size_t path_length, uint64_t value,
             int passed, const void* data)
{
    switch (step)
    {
    case write_step::make_kept:
    {
        close_kept(state);
        state.temporary[0] = '\0';
        state.failed = 0;
        int made = -1;
        if (const int error = make(path, made))
            return error;
        state.file = made;
        std::memcpy(state.temporary, path, std::min<size_t>(path_length, PATH_MAX));
        state.temporary[std::min<size_t>(path_length, PATH_MAX)] = '\0';
        return 0;
    }
    case write_step::make_closed:
    {
        int made = -1;
        if (const int error = make(path, made))
            return error;
        if (::close(made) == 0 || errno == EINTR)
            return 0;
        const int error = error_or_io();
        ::unlink(path);
        return error;
    }
    case write_step::mode:
        if (state.file < 0)
            return EBADF;
        if (value > permission_bits)
            return refuse_kept_file(state, EINVAL);
    {
        const int moded = ::fchmod(state.file, mode_t(value));
        return mode_kept_or_unkeepable(moded, errno) ? 0 : refuse_kept_file(state, error_or_io());
    }
    case write_step::append:
    {
        if (state.file < 0)
            return EBADF;
        // Bytes that are not there to be written are refused, not taken as none.
        if (passed < 0 && data == nullptr && value > 0)
            return refuse_kept_file(state, EINVAL);
        const int error = passed >= 0 ? append_from(state, passed, value)
                          : value == 0 || write_all(state.file, data, size_t(value)) ? 0
                                                                                      : error_or_io();
        return error == 0 ? 0 : refuse_kept_file(state, error);
    }
    case write_step::finish:
    {
        int error = state.file < 0       ? EBADF
                    : state.failed != 0    ? state.failed
                    : ::fsync(state.file) == 0 ? 0
                                               : error_or_io();
        state.failed = 0;
        const int closed = close_kept(state);
        if (error == 0)
            error = closed;
        if (error == 0 && std::rename(state.temporary, path) != 0)
            error = error_or_io();
        if (error != 0)
            remove_temporary(state);
        state.temporary[0] = '\0';
        return error;
    }
    case write_step::discard:
        close_kept(state);
        state.failed = 0;
        return remove_temporary(state);
    case write_step::replace:
    {
        const size_t source_length = ::strnlen(path, path_length);
        if (source_length + 1 >= path_length || !one_path(path + source_length + 1, path_length - source_length - 1) ||
            value > permission_bits + 1)
            return EINVAL;
        return replace(path, path + source_length + 1, value);
    }
    case write_step::remove:
        return ::unlink(path) == 0 ? 0 : error_or_io();
    case write_step::make_folder:
        return ::mkdir(path, 0777) == 0 || errno == EEXIST ? 0 : error_or_io();
    case write_step::copy:
    {
        const size_t source_length = ::strnlen(path, path_length);
        if (source_length + 1 >= path_length || !one_path(path + source_length + 1, path_length - source_length - 1))
            return EINVAL;
        return copy(path, path + source_length + 1);
    }
    case write_step::replace_checked:
    {
        const size_t source_length = ::strnlen(path, path_length);
        if (source_length + 1 >= path_length)
            return EINVAL;
        const char* target = path + source_length + 1;
        const size_t target_length = ::strnlen(target, path_length - source_length - 1);
        if (source_length + target_length + 2 >= path_length ||
            !one_path(target + target_length + 1, path_length - source_length - target_length - 2) ||
            value > permission_bits + 1)
            return EINVAL;
        return replace_if_as_seen(path, target, value, target + target_length + 1);
    }
    }
    return EINVAL;
}
}  // namespace

int run_write_step(write_steps_state& state, write_step step, const char* path, size_t path_length, uint64_t value,
                   int passed, const void* data)
{
    errno = 0;
    // Steps of one path take it whole: a zero byte inside would make the
    // step act on another file than the one named.
    const bool paths_of_their_own =
        step == write_step::replace || step == write_step::copy || step == write_step::replace_checked;
    if (!paths_of_their_own && !one_path(path, path_length))
        return EINVAL;
    return run_step(state, step, path, path_length, value, passed, data);
}
}  // namespace zev
