/*
 * Moves whole buffers through file descriptors and passes descriptors over local sockets. The
 * whole-buffer calls wrap one system call in a lambda that takes the bytes left and the bytes
 * done, and leave looping and error handling to a shared template. The socket calls exchange a
 * single message instead, so a short count goes back to their caller. No state is kept between
 * calls.
 */
#include "toolkit/core/descriptor_io.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace
{
// Calls transfer(at, bytes left, done so far) until all `length` bytes are
// through, again where a signal interrupted it; false when it fails or
// moves nothing (the end of the file, or a peer gone).
template <typename Transfer>
bool transfer_whole(std::size_t length, Transfer transfer)
{
    // A length of 0 succeeds without any call. For 10 bytes of which the first call moves 4, the
    // second is asked for 6 at position 4.
    std::size_t done = 0;
    while (done < length)
    {
        const ssize_t moved = transfer(length - done, done);
        // errno is set only by a failed call, so the sign is tested first.
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        done += std::size_t(moved);
    }
    return true;
}
}  // namespace

// After false a leading part of data may already be written; how much is not reported.
bool zev::write_all(int descriptor, const void* data, std::size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    return transfer_whole(length, [&](std::size_t left, std::size_t done) {
        return ::write(descriptor, bytes + done, left);
    });
}

bool zev::write_all_at(int descriptor, const void* data, std::size_t length, std::size_t offset)
{
    const char* bytes = static_cast<const char*>(data);
    return transfer_whole(length, [&](std::size_t left, std::size_t done) {
        // pwrite leaves the file position alone, so the offset itself has to advance with done.
        return ::pwrite(descriptor, bytes + done, left, off_t(offset + done));
    });
}

bool zev::read_all_at(int descriptor, void* data, std::size_t length, std::size_t offset)
{
    char* bytes = static_cast<char*>(data);
    return transfer_whole(length, [&](std::size_t left, std::size_t done) {
        return ::pread(descriptor, bytes + done, left, off_t(offset + done));
    });
}

bool zev::read_all(int descriptor, void* data, std::size_t length)
{
    // The empty function tests false, so every read goes ahead unasked.
    return read_all(descriptor, data, length, {});
}

bool zev::read_all(int descriptor, void* data, std::size_t length, const std::function<bool()>& readable)
{
    char* bytes = static_cast<char*>(data);
    return transfer_whole(length, [&](std::size_t left, std::size_t done) -> ssize_t {
        // Asked before each read: a peer that stopped answering ends it.
        if (readable && !readable())
            return 0;
        return ::read(descriptor, bytes + done, left);
    });
}

long zev::send_with_descriptor(int socket, const void* data, std::size_t length, int passed, int flags)
{
    iovec part{const_cast<void*>(data), length};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // With no descriptor to pass, msg_control stays null and the message carries data alone.
    if (passed >= 0)
    {
        std::memset(control, 0, sizeof control);
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        // CMSG_LEN leaves out the trailing padding that CMSG_SPACE reserved in the buffer.
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &passed, sizeof passed);
    }
    ssize_t sent;
    do
        sent = ::sendmsg(socket, &message, flags);
    while (sent < 0 && errno == EINTR);
    return long(sent);
}

long zev::receive_with_descriptor(int socket, void* data, std::size_t length, int& passed)
{
    passed = -1;
    iovec part{data, length};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header))
    {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS ||
            header->cmsg_len < CMSG_LEN(sizeof(int)))
            continue;
        // Padding can make room for more than one: on 64-bit Linux the buffer has 24 bytes and
        // CMSG_LEN(0) is 16, so a full one yields (24 - 16) / 4 = 2 descriptors.
        const std::size_t descriptors = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < descriptors; ++i)
        {
            int descriptor = -1;
            std::memcpy(&descriptor, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
            // The caller owns the descriptor kept here; extras would stay open in this process if
            // not closed.
            if (passed < 0)
                passed = descriptor;
            else
                ::close(descriptor);
        }
    }
    return long(got);
}
