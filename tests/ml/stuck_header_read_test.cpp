// The end of a stuck header read meets only connections to the peer it is
// given: a connection flooded just as hard to another address on the same
// port stays open, and the descriptor of the one ended stays the socket it
// was (its owner closes it as before).
#include "ml/stuck_header_read.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace
{
sockaddr_in loopback(const char* address, quint16 port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &where.sin_addr);
    return where;
}

int listener_on(const char* address, quint16 port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where = loopback(address, port);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(listener, 4) != 0)
    {
        ::close(listener);
        return -1;
    }
    return listener;
}

quint16 port_of(int socket)
{
    sockaddr_in where{};
    socklen_t length = sizeof where;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&where), &length);
    return ntohs(where.sin_port);
}

int connected_to(const char* address, quint16 port)
{
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small window: what is left is soon read a byte at a time at the end.
    const int window = 64 * 1024;
    ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in where = loopback(address, port);
    if (::connect(client, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
    {
        ::close(client);
        return -1;
    }
    return client;
}

int waiting_on(int socket)
{
    int waiting = 0;
    return ::ioctl(socket, FIONREAD, &waiting) == 0 ? waiting : 0;
}

bool still_connected(int socket)
{
    sockaddr_in where{};
    socklen_t length = sizeof where;
    return ::getpeername(socket, reinterpret_cast<sockaddr*>(&where), &length) == 0;
}

// Sends to the accepted end until its connection goes; the client's end never
// reads, so bytes always wait there.
struct flood
{
    explicit flood(int listener) : peer(::accept(listener, nullptr, nullptr))
    {
        const timeval wait{0, 200000};
        const int window = 64 * 1024;
        ::setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &window, sizeof window);
        ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        sender = std::thread([this] {
            const QByteArray filler(4096, 'a');
            while (!stop)
            {
                const ssize_t sent = ::send(peer, filler.constData(), size_t(filler.size()), MSG_NOSIGNAL);
                if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    break;
            }
            ended = true;
        });
    }
    ~flood()
    {
        stop = true;
        sender.join();
        ::close(peer);
    }
    int peer;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::thread sender;
};

// Reads a byte at a time, as Qt's HTTP thread reads a header, until the
// connection ends.
struct byte_reader
{
    explicit byte_reader(int socket)
        : thread([this, socket] {
              char byte = 0;
              while (::recv(socket, &byte, 1, 0) > 0)
              {
              }
              ended = true;
          })
    {
    }
    ~byte_reader() { thread.join(); }
    std::atomic<bool> ended{false};
    std::thread thread;
};

template <typename Condition>
void wait_until(Condition condition)
{
    for (int look = 0; look < 60000 && !condition(); ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Three flooded connections on one port: one to the given peer read a byte at
// a time (a header read), one to another address read the same way, and one
// to the given peer whose reader paused (a reply whose buffer is full).
TEST(StuckHeaderRead, OnlyTheGivenPeersConnectionReadAByteAtATimeIsEndedAndItsDescriptorStaysItsSocket)
{
    const int given = listener_on("127.0.0.1", 0);
    ASSERT_GE(given, 0) << "no loopback socket";
    const quint16 port = port_of(given);
    // The same port on another loopback address.
    const int other = listener_on("127.0.0.2", port);
    if (other < 0)
    {
        ::close(given);
        GTEST_SKIP() << "127.0.0.2 cannot listen on port " << port;
    }
    // The stuck one has the highest number: the ends go in the descriptors'
    // order, so once it is ended the others' fate is known.
    const int to_other = connected_to("127.0.0.2", port);
    const int paused = connected_to("127.0.0.1", port);
    const int to_given = connected_to("127.0.0.1", port);
    ASSERT_GE(to_other, 0);
    ASSERT_GT(paused, to_other);
    ASSERT_GT(to_given, paused);
    {
        // The readers go last: the floods' ends end their reads.
        byte_reader other_reader(to_other);
        byte_reader given_reader(to_given);
        flood other_flood(other);
        flood paused_flood(given);
        flood given_flood(given);
        // All flooded before the look starts, as a header read is long
        // before its send is given up.
        wait_until([&] { return waiting_on(to_given) > 0 && waiting_on(to_other) > 0 && waiting_on(paused) > 0; });
        ASSERT_GT(waiting_on(to_given), 0);
        ASSERT_GT(waiting_on(to_other), 0);
        ASSERT_GT(waiting_on(paused), 0);
        struct stat before;
        ASSERT_EQ(::fstat(to_given, &before), 0);
        const int ended_before = stellon::stuck_header_reads_ended();

        stellon::end_stuck_header_reads({{QStringLiteral("127.0.0.1"), port}});
        wait_until([&] { return !still_connected(to_given); });

        EXPECT_FALSE(still_connected(to_given)) << "the given peer's connection was not ended";
        EXPECT_TRUE(still_connected(to_other)) << "a connection to another peer was ended";
        EXPECT_TRUE(still_connected(paused)) << "a connection whose reader paused was ended";
        EXPECT_EQ(stellon::stuck_header_reads_ended(), ended_before + 1);
        struct stat after;
        ASSERT_EQ(::fstat(to_given, &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the descriptor stands for another file now";
        // Its read ends, and its peer sees it go.
        wait_until([&] { return given_reader.ended && given_flood.ended; });
        EXPECT_TRUE(given_reader.ended);
        EXPECT_TRUE(given_flood.ended);
        EXPECT_FALSE(other_reader.ended);
        EXPECT_FALSE(other_flood.ended);
        EXPECT_FALSE(paused_flood.ended);
    }
    for (const int descriptor : {to_given, paused, to_other, given, other})
        ::close(descriptor);
}
}  // namespace
