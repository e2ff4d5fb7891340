// Whole reads and writes on a file descriptor, through interrupted calls.
// Only read(2), write(2), pread(2), pwrite(2) and sendmsg(2): safe in a child
// between fork() and exec().
#pragma once

#include <cstddef>
#include <functional>

namespace zev
{
// False when the descriptor fails or ends before `length` bytes.
bool write_all(int descriptor, const void* data, std::size_t length);
bool read_all(int descriptor, void* data, std::size_t length);
// The same, asking readable() before each read: false too when it says the
// bytes did not come in time (a peer that stopped answering).
bool read_all(int descriptor, void* data, std::size_t length, const std::function<bool()>& readable);
// The same at `offset` of a file, leaving its position alone.
bool write_all_at(int descriptor, const void* data, std::size_t length, std::size_t offset);
bool read_all_at(int descriptor, void* data, std::size_t length, std::size_t offset);
// One sendmsg of data on a local socket, with `passed` along (SCM_RIGHTS;
// none when it is -1), through interrupted calls: the bytes sent, or -1.
// The rest of data, when the socket took only a part, is the caller's.
long send_with_descriptor(int socket, const void* data, std::size_t length, int passed, int flags);
// One recvmsg into data, through interrupted calls: the bytes received (0 at
// the end, -1 on failure), and in passed the first descriptor that came
// along (close-on-exec; -1 when none); any further ones are closed.
long receive_with_descriptor(int socket, void* data, std::size_t length, int& passed);
}  // namespace zev
