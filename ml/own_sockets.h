// The sockets of this process, found through /proc/self/fd: what the
// watches over the service's connections look at and end, and what tells
// the proxy relay its own managers from another program on the machine.
#pragma once

#include <sys/types.h>

#include <functional>

namespace stellon
{
// Calls `each` with the descriptor and inode of every socket this process
// holds now, until it returns false.
void for_each_own_socket(const std::function<bool(int descriptor, ino_t inode)>& each);
}  // namespace stellon
