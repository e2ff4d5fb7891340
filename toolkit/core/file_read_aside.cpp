#include "toolkit/core/file_read_aside.h"

#include "toolkit/core/descriptor_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <QFile>

namespace zev
{
namespace
{
// The most bytes one request brings; larger reads are several requests.
constexpr int64_t range_bytes = 256 * 1024;

// All the child calls: only what may be called after fork() in a process of
// many threads (no allocation, no lock, no Qt); whole reads and writes are
// zev::read_all and zev::write_all.
[[noreturn]] void serve(const char* path, int requests, int replies, char* buffer)
{
    // The child holds nothing of this process (no socket, no listening
    // port): its ends of the pipes become its standard input and output.
    if (::dup2(requests, STDIN_FILENO) < 0 || ::dup2(replies, STDOUT_FILENO) < 0)
        ::_exit(1);
    requests = STDIN_FILENO;
    replies = STDOUT_FILENO;
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
        for (int descriptor = 3; descriptor < 65536; ++descriptor)
            ::close(descriptor);
    const int file = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    int64_t size = -1;
    if (file >= 0 && ::fstat(file, &info) == 0 && S_ISREG(info.st_mode))
        size = int64_t(info.st_size);
    if (!write_all(replies, &size, sizeof size) || size < 0)
        ::_exit(1);
    int64_t range[2];
    while (read_all(requests, range, sizeof range))
    {
        int64_t length = std::min(std::max<int64_t>(range[1], 0), range_bytes);
        ssize_t got;
        do
            got = ::pread(file, buffer, size_t(length), off_t(range[0]));
        while (got < 0 && errno == EINTR);
        const int64_t count = got;
        if (!write_all(replies, &count, sizeof count) || (got > 0 && !write_all(replies, buffer, size_t(got))))
            ::_exit(1);
    }
    ::_exit(0);
}

// Waits for the descriptor to give bytes, at most patience.
bool readable(int descriptor, std::chrono::milliseconds patience)
{
    pollfd watched{descriptor, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const int ready = ::poll(&watched, 1, int(std::min<int64_t>(left.count(), 60000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool read_reply(int descriptor, void* data, size_t length, std::chrono::milliseconds patience)
{
    char* bytes = static_cast<char*>(data);
    while (length > 0)
    {
        if (!readable(descriptor, patience))
            return false;
        const ssize_t got = ::read(descriptor, bytes, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        length -= size_t(got);
    }
    return true;
}
}  // namespace

file_read_aside::file_read_aside(const QString& path, std::chrono::milliseconds patience)
    : native_path(QFile::encodeName(path)), patience(patience)
{
}

file_read_aside::~file_read_aside()
{
    end_child();
}

bool file_read_aside::open(OpenMode mode)
{
    if ((mode & WriteOnly) != 0 || child >= 0)
        return false;
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(from_child, O_CLOEXEC) != 0)
    {
        ::close(to_child[0]);
        ::close(to_child[1]);
        return false;
    }
    // Made before fork: the child allocates nothing.
    std::vector<char> buffer(static_cast<size_t>(range_bytes));
    const pid_t started = ::fork();
    if (started == 0)
        serve(native_path.constData(), to_child[0], from_child[1], buffer.data());
    ::close(to_child[0]);
    ::close(from_child[1]);
    requests = to_child[1];
    replies = from_child[0];
    if (started < 0)
    {
        setErrorString(QStringLiteral("No process to read the file could be started: %1").arg(std::strerror(errno)));
        end_child();
        return false;
    }
    child = started;
    int64_t size = -1;
    if (!read_reply(replies, &size, sizeof size, patience) || size < 0)
    {
        setErrorString(QStringLiteral("The file could not be opened, or did not answer."));
        end_child();
        return false;
    }
    file_size = size;
    offset = 0;
    broken = false;
    return QIODevice::open(ReadOnly | Unbuffered);
}

void file_read_aside::close()
{
    QIODevice::close();
    end_child();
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
    while (total < most && offset < file_size)
    {
        const int64_t range[2] = {offset, std::min<int64_t>(most - total, range_bytes)};
        int64_t count = -1;
        if (!write_all(requests, range, sizeof range) || !read_reply(replies, &count, sizeof count, patience) ||
            count < 0 || count > range[1] || (count > 0 && !read_reply(replies, data + total, size_t(count), patience)))
        {
            // A read that stalled or failed: the child is given up.
            broken = true;
            setErrorString(QStringLiteral("The file could not be read, or its drive did not answer."));
            end_child();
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
    if (requests >= 0)
        ::close(std::exchange(requests, -1));
    if (replies >= 0)
        ::close(std::exchange(replies, -1));
    if (child < 0)
        return;
    const pid_t ending = std::exchange(child, -1);
    // A child waiting for the next request ends at once; one caught in a
    // read ends once the read returns, maybe never: it is reaped beside, and
    // holds nothing of this process.
    ::kill(ending, SIGKILL);
    int status = 0;
    if (::waitpid(ending, &status, WNOHANG) == ending)
        return;
    std::thread([ending] {
        int ended = 0;
        while (::waitpid(ending, &ended, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
}
}  // namespace zev
