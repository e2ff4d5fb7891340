#include "toolkit/core/descriptor_io.h"

#include <unistd.h>
#include <cerrno>

bool zev::write_all(int descriptor, const void* data, std::size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0)
    {
        const ssize_t written = ::write(descriptor, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        length -= std::size_t(written);
    }
    return true;
}

bool zev::read_all(int descriptor, void* data, std::size_t length)
{
    return read_all(descriptor, data, length, {});
}

bool zev::read_all(int descriptor, void* data, std::size_t length, const std::function<bool()>& readable)
{
    char* bytes = static_cast<char*>(data);
    while (length > 0)
    {
        if (readable && !readable())
            return false;
        const ssize_t got = ::read(descriptor, bytes, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        length -= std::size_t(got);
    }
    return true;
}
