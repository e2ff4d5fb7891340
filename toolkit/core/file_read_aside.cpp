#include "toolkit/core/file_read_aside.h"

#include "toolkit/core/aside_child.h"
#include "toolkit/core/descriptor_io.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/process_state.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QFile>

namespace zev
{
namespace
{
// kept_child: the id of a kept child, given up as soon as it is found
// stopped.
bool read_reply(const QByteArray& path, int descriptor, void* data, size_t length, std::chrono::milliseconds patience,
                pid_t kept_child = -1)
{
    // Each piece within the patience, and within the closing grace once the
    // program closes, as the other file calls.
    return read_all(descriptor, data, length, [&path, descriptor, patience, kept_child] {
        return child_answer_ready(path, descriptor, std::chrono::steady_clock::now(), patience, kept_child);
    });
}
}  // namespace

namespace
{
// Whether the child's end of the channel is closed: it ended.
bool channel_closed(int channel)
{
    char byte = 0;
    return ::recv(channel, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// A kept child that answered every call waits for the next file; one still
// in the close of its last file (a share holding it) does not answer its
// ping, and is ended: a fresh child serves.
void keep_child(pid_t child, int channel)
{
    keep_aside_child(aside_read_service, aside_child_handle{child, channel});
}
}  // namespace

file_read_aside::file_read_aside(const QString& path, std::chrono::milliseconds patience)
    : native_path(whole_path(QFile::encodeName(path))), patience(patience)
{
}

file_read_aside::~file_read_aside()
{
    release_child();
}

bool file_read_aside::open(OpenMode mode)
{
    if ((mode & WriteOnly) != 0 || child >= 0)
        return false;
    if (native_path.isEmpty() || native_path.contains('\0'))
    {
        setErrorString(QStringLiteral("The file could not be opened: its name is not valid."));
        return false;
    }
    int64_t size = -1;
    if (!attach_child(size))
    {
        setErrorString(QStringLiteral("The file could not be opened, or did not answer."));
        return false;
    }
    if (size < 0)
    {
        setErrorString(QStringLiteral("The file could not be opened, or did not answer."));
        // A child that answered it cannot open the file waits for the next.
        keep_child(std::exchange(child, -1), std::exchange(channel, -1));
        return false;
    }
    file_size = size;
    offset = 0;
    broken = false;
    return QIODevice::open(ReadOnly | Unbuffered);
}

bool file_read_aside::attach_child(int64_t& size)
{
    // A kept child that failed itself (ended while it waited, or stopped
    // after its ping, which is seen while its answer is awaited) fails the
    // call, not the file: a fresh one is asked instead, once.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        bool reused = false;
        const aside_child_handle taken = take_aside_child(aside_read_service, &reused);
        if (taken.id <= 0)
            return false;
        child = taken.id;
        channel = taken.channel;
        const int64_t path_length = native_path.size();
        if (send_to_child(channel, &path_length, sizeof path_length) &&
            send_to_child(channel, native_path.constData(), size_t(path_length)) &&
            read_reply(native_path, channel, &size, sizeof size, patience, reused ? child : -1))
            return true;
        const bool child_failed = reused && child_failed_itself();
        end_child();
        if (!child_failed)
            return false;
    }
    return false;
}

bool file_read_aside::child_failed_itself() const
{
    return channel_closed(channel) || !process_can_answer(child);
}

void file_read_aside::close()
{
    QIODevice::close();
    release_child();
}

bool file_read_aside::seek(qint64 position)
{
    if (position < 0 || !QIODevice::seek(position))
        return false;
    offset = position;
    return true;
}

qint64 file_read_aside::readData(char* data, qint64 most)
{
    if (broken || child < 0)
        return -1;
    qint64 total = 0;
    bool replaced = false;
    while (total < most && offset < file_size)
    {
        const int64_t range[2] = {offset, std::min<int64_t>(most - total, aside_read_range_bytes)};
        int64_t count = -1;
        // The child is watched at every piece: one stopped in the middle of
        // a read is seen at once, not after the whole patience.
        if (!send_to_child(channel, range, sizeof range) ||
            !read_reply(native_path, channel, &count, sizeof count, patience, child) || count < 0 ||
            count > range[1] ||
            (count > 0 && !read_reply(native_path, channel, data + total, size_t(count), patience, child)))
        {
            // A child that failed itself, not its drive: the rest of the
            // call goes to a fresh one, once, as at the open.
            const bool child_failed = !replaced && child_failed_itself();
            end_child();
            int64_t size = -1;
            if (child_failed && attach_child(size) && size == file_size)
            {
                replaced = true;
                continue;
            }
            // A read that stalled or failed: the child is given up.
            end_child();
            broken = true;
            setErrorString(QStringLiteral("The file could not be read, or its drive did not answer."));
            return total > 0 ? total : -1;
        }
        if (count == 0)
            break;
        total += count;
        offset += count;
    }
    return total;
}

void file_read_aside::end_child()
{
    end_aside_child(std::exchange(child, -1), std::exchange(channel, -1));
}

void file_read_aside::release_child()
{
    if (child < 0)
        return;
    // Only a child whose every answer came is kept: it waits for its next file.
    const int64_t done[2] = {0, -1};
    if (broken || !send_to_child(channel, done, sizeof done))
    {
        end_child();
        return;
    }
    keep_child(std::exchange(child, -1), std::exchange(channel, -1));
}
}  // namespace zev
