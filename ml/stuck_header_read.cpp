#include "ml/stuck_header_read.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ml/stellon_log.h"

namespace stellon
{
namespace
{
std::atomic<int> ended{0};

// How long and how often the connections are watched. A connection read by
// anything but a byte at a time, or whose peer pauses, runs out of bytes
// within that time again and again.
constexpr int looks = 200;
constexpr auto look_every = std::chrono::milliseconds(1);

// The TCP sockets of this process connected to one of the ports, with their
// inodes.
std::map<int, ino_t> sockets_to(const QList<int>& ports)
{
    std::map<int, ino_t> sockets;
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (descriptors == nullptr)
        return sockets;
    while (const dirent* entry = ::readdir(descriptors))
    {
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0')
            continue;
        struct stat status;
        if (::fstat(int(descriptor), &status) != 0 || !S_ISSOCK(status.st_mode))
            continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            continue;
        int port = -1;
        if (address.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
        if (ports.contains(port))
            sockets[int(descriptor)] = status.st_ino;
    }
    ::closedir(descriptors);
    return sockets;
}

bool same_socket(int descriptor, ino_t inode)
{
    struct stat status;
    return ::fstat(descriptor, &status) == 0 && status.st_ino == inode;
}

// Makes the descriptor stand for one end of a socket pair whose other end is
// closed: reads there end at once, and the TCP socket it stood for, its last
// reference gone, is closed (reset, as bytes were left unread). The number
// stays taken, so Qt's own close of it later closes only the stand-in.
bool end_connection(int descriptor, ino_t inode)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    ::close(pair[1]);
    // Still the socket that was watched (its number was not closed and
    // taken again meanwhile).
    const bool done = same_socket(descriptor, inode) && ::dup3(pair[0], descriptor, O_CLOEXEC) == descriptor;
    ::close(pair[0]);
    return done;
}

void watch_and_end(const QList<int>& ports)
{
    std::map<int, ino_t> never_empty = sockets_to(ports);
    for (int look = 0; look < looks && !never_empty.empty(); ++look)
    {
        for (auto socket = never_empty.begin(); socket != never_empty.end();)
        {
            int waiting = 0;
            if (same_socket(socket->first, socket->second) && ::ioctl(socket->first, FIONREAD, &waiting) == 0 &&
                waiting > 0)
                ++socket;
            else
                socket = never_empty.erase(socket);
        }
        std::this_thread::sleep_for(look_every);
    }
    for (const auto& [descriptor, inode] : never_empty)
        if (end_connection(descriptor, inode))
        {
            ++ended;
            qCWarning(log_category, "A reply's header did not end: its connection was closed.");
        }
}
}  // namespace

void end_stuck_header_reads(const QList<int>& peer_ports)
{
    std::thread(watch_and_end, peer_ports).detach();
}

int stuck_header_reads_ended()
{
    return ended.load();
}
}  // namespace stellon
