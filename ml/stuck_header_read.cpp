#include "ml/stuck_header_read.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ml/own_sockets.h"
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

// A peer's address and port, as getpeername gives them.
struct peer_address
{
    int family = AF_UNSPEC;
    unsigned char address[16] = {};
    int port = -1;

    bool operator==(const peer_address& other) const
    {
        return family == other.family && port == other.port && std::memcmp(address, other.address, sizeof address) == 0;
    }
};

peer_address address_of(const sockaddr_storage& address)
{
    peer_address peer;
    peer.family = address.ss_family;
    if (address.ss_family == AF_INET)
    {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        std::memcpy(peer.address, &v4->sin_addr, sizeof v4->sin_addr);
        peer.port = ntohs(v4->sin_port);
    }
    else if (address.ss_family == AF_INET6)
    {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        peer.port = ntohs(v6->sin6_port);
        // An IPv4 peer reached through an IPv6 socket is the same peer.
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
        {
            peer.family = AF_INET;
            std::memcpy(peer.address, v6->sin6_addr.s6_addr + 12, 4);
        }
        else
            std::memcpy(peer.address, &v6->sin6_addr, sizeof v6->sin6_addr);
    }
    return peer;
}

// The addresses the peers' names stand for, as the network stack found them
// a moment ago.
std::vector<peer_address> addresses_of(const std::vector<std::pair<std::string, int>>& peers)
{
    std::vector<peer_address> addresses;
    for (const auto& [host, port] : peers)
    {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
            continue;
        for (const addrinfo* one = found; one != nullptr; one = one->ai_next)
        {
            sockaddr_storage address{};
            std::memcpy(&address, one->ai_addr, std::min<std::size_t>(one->ai_addrlen, sizeof address));
            peer_address peer = address_of(address);
            peer.port = port;
            addresses.push_back(peer);
        }
        ::freeaddrinfo(found);
    }
    return addresses;
}

// Whether the descriptor is, now, a TCP socket connected to one of the
// addresses.
bool tcp_socket_to(int descriptor, const std::vector<peer_address>& peers)
{
    int protocol = 0;
    socklen_t protocol_length = sizeof protocol;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PROTOCOL, &protocol, &protocol_length) != 0 || protocol != IPPROTO_TCP)
        return false;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    return std::find(peers.begin(), peers.end(), address_of(address)) != peers.end();
}

// The TCP sockets of this process connected to one of the addresses, with
// their inodes.
std::map<int, ino_t> sockets_to(const std::vector<peer_address>& peers)
{
    std::map<int, ino_t> sockets;
    for_each_own_socket([&](int descriptor, ino_t inode) {
        if (tcp_socket_to(descriptor, peers))
            sockets[descriptor] = inode;
        return true;
    });
    return sockets;
}

bool same_socket(int descriptor, ino_t inode)
{
    struct stat status;
    return ::fstat(descriptor, &status) == 0 && status.st_ino == inode;
}

// Disconnects the socket behind the descriptor: a connect to no address
// resets a TCP connection and drops what it had received, so the read ends
// (the socket is at its end) and the peer sees the connection go. It acts on
// the socket, not on the number: the descriptor stays Qt's, closed by Qt as
// before, and were the number closed and taken again between the check and
// the call, a file or pipe refuses it; only another socket to the same peer
// could be met there.
bool end_connection(int descriptor, ino_t inode, const std::vector<peer_address>& peers)
{
    if (!same_socket(descriptor, inode) || !tcp_socket_to(descriptor, peers))
        return false;
    sockaddr none{};
    none.sa_family = AF_UNSPEC;
    return ::connect(descriptor, &none, sizeof none) == 0;
}

// The bytes the socket's reader has taken so far (what came less what
// waits), told from two calls between which more may come: counted as most
// (waiting first) or as least (received first). -1 when it cannot be told.
int64_t bytes_taken(int descriptor, bool as_most)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    int waiting = 0;
    const auto waiting_read = [&] { return ::ioctl(descriptor, FIONREAD, &waiting) == 0; };
    if (as_most && !waiting_read())
        return -1;
    if (::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return -1;
    if (!as_most && !waiting_read())
        return -1;
    return int64_t(info.tcpi_bytes_received) - waiting;
}

void watch_and_end(const std::vector<std::pair<std::string, int>>& peer_names)
{
    const std::vector<peer_address> peers = addresses_of(peer_names);
    std::map<int, ino_t> never_empty = sockets_to(peers);
    // A reader held in a header takes byte after byte; a connection whose
    // reader paused (its reply's buffer full) takes none and is left alone.
    std::map<int, int64_t> taken_before;
    for (const auto& socket : never_empty)
        taken_before[socket.first] = bytes_taken(socket.first, true);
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
        if (const int64_t taken = bytes_taken(descriptor, false);
            taken >= 0 && taken_before[descriptor] >= 0 && taken > taken_before[descriptor])
        {
            // Counted before the connection goes: a reader that sees it go
            // finds it counted, and tells the end for what it was.
            ++ended;
            if (end_connection(descriptor, inode, peers))
                qCWarning(log_category, "A reply's header did not end: its connection was closed.");
            else
                --ended;
        }
}
}  // namespace

void end_stuck_header_reads(const QList<QPair<QString, int>>& peers)
{
    std::vector<std::pair<std::string, int>> names;
    for (const auto& [host, port] : peers)
        names.emplace_back(host.toStdString(), port);
    std::thread(watch_and_end, std::move(names)).detach();
}

int stuck_header_reads_ended()
{
    return ended.load();
}
}  // namespace stellon
