#include "toolkit/core/file_read_aside.h"

#include "toolkit/core/aside_child.h"
#include "toolkit/core/descriptor_io.h"
#include "toolkit/core/path_aside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <QFile>

namespace zev
{
namespace
{
// The most bytes one request brings; larger reads are several requests.
constexpr int64_t range_bytes = 256 * 1024;
}  // namespace

void serve_file_read(int channel, const char* path)
{
    std::vector<char> buffer(static_cast<size_t>(range_bytes));
    const int file = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    int64_t size = -1;
    if (file >= 0 && ::fstat(file, &info) == 0 && S_ISREG(info.st_mode))
        size = int64_t(info.st_size);
    if (!write_all(channel, &size, sizeof size) || size < 0)
        ::_exit(1);
    int64_t range[2];
    while (read_all(channel, range, sizeof range))
    {
        int64_t length = std::min(std::max<int64_t>(range[1], 0), range_bytes);
        ssize_t got;
        do
            got = ::pread(file, buffer.data(), size_t(length), off_t(range[0]));
        while (got < 0 && errno == EINTR);
        const int64_t count = got;
        if (!write_all(channel, &count, sizeof count) || (got > 0 && !write_all(channel, buffer.data(), size_t(got))))
            ::_exit(1);
    }
    ::_exit(0);
}

namespace
{
bool read_reply(const QByteArray& path, int descriptor, void* data, size_t length, std::chrono::milliseconds patience)
{
    // Each piece within the patience, and within the closing grace once the
    // program closes, as the other file calls.
    return read_all(descriptor, data, length, [&path, descriptor, patience] {
        return child_answer_ready(path, descriptor, std::chrono::steady_clock::now(), patience);
    });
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
    if (native_path.isEmpty() || native_path.contains('\0'))
    {
        setErrorString(QStringLiteral("The file could not be opened: its name is not valid."));
        return false;
    }
    const pid_t started = start_aside_child({QByteArray(aside_read_service), native_path}, &channel);
    if (started < 0)
    {
        setErrorString(QStringLiteral("No process to read the file could be started: %1").arg(std::strerror(errno)));
        return false;
    }
    child = started;
    int64_t size = -1;
    if (!read_reply(native_path, channel, &size, sizeof size, patience) || size < 0)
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
        if (!send_to_child(channel, range, sizeof range) ||
            !read_reply(native_path, channel, &count, sizeof count, patience) || count < 0 || count > range[1] ||
            (count > 0 && !read_reply(native_path, channel, data + total, size_t(count), patience)))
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
    end_aside_child(std::exchange(child, -1), std::exchange(channel, -1));
}
}  // namespace zev
