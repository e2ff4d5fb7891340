// The session bus is asked without the D-Bus library, within a deadline: a
// bus that answers, one that takes the connection and never answers, and
// addresses that reach nothing are told apart.
#include "toolkit/core/session_bus_probe.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zev
{
namespace
{
using clock = std::chrono::steady_clock;

// A UNIX socket stand-in of the bus: listens, and, as far as it answers,
// takes one connection, says "OK" to the authentication offered and answers
// the first call.
class bus_stand_in
{
public:
    enum answers { nothing, authentication, first_call };

    // The path must be shorter than sun_path; the zeroed address then supplies its closing zero.
    // When bind or listen fails, listening stays false, which the test checks before it probes.
    bus_stand_in(const std::string& path, answers how) : path(path), how(how)
    {
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0)
            return;
        listening = true;
        // With nothing, no thread runs and no connection is accepted. The kernel still completes
        // the connect from the listen queue, so the asker gets through and then waits in vain.
        if (how != nothing)
            thread = std::thread([this] { answer(); });
    }
    // Shutting the listener down wakes a thread still blocked in accept, so the join can end even
    // if nobody connected. The descriptor is closed only after the join, since the thread uses it
    // until then. A thread already talking to a peer ends once that peer goes.
    ~bus_stand_in()
    {
        ::shutdown(listener, SHUT_RDWR);
        if (thread.joinable())
            thread.join();
        ::close(listener);
        ::unlink(path.c_str());
    }
    bool listening = false;
    // Written by the answering thread and read by the test's thread, hence atomic; listening is
    // set before that thread starts and needs no such care.
    std::atomic<bool> offered{false};
    std::atomic<bool> called{false};

private:
    // Serves one connection on its own thread: reads the authentication line, says OK, then either
    // answers the first call or reads on in silence until the peer closes.
    void answer()
    {
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer < 0)
            return;
        std::string received;
        char buffer[256];
        // A stream socket may deliver the line in pieces, so they are gathered until the line end
        // arrives or the peer goes.
        while (received.find("\r\n") == std::string::npos)
        {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, std::size_t(n));
        }
        // The length 15 counts the zero byte that opens a D-Bus connection and the 14 characters
        // after it; without an explicit length the string would be empty. The flag is set before
        // OK is sent, so it is in place by the time the asker can go on.
        offered = received.compare(0, 15, std::string("\0AUTH EXTERNAL ", 15)) == 0;
        const char ok[] = "OK 0123456789abcdef\r\n";
        ::send(peer, ok, sizeof ok - 1, MSG_NOSIGNAL);
        // "BEGIN", then a call's fixed header and its fields.
        received.clear();
        // What was received so far has been dropped, so this relies on the asker waiting for OK
        // before it sends BEGIN. The method name stands among the header's fields, so finding it
        // means that the fixed header before it has arrived. For authentication the loop is
        // skipped and called stays false.
        while (how == first_call && received.find("Hello") == std::string::npos)
        {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, std::size_t(n));
        }
        // Seven bytes of BEGIN and its line end, then "l" for little-endian and 1 for a method
        // call, make 9. Set before the reply goes out, so a probe that got its answer finds it
        // already true.
        called = received.compare(0, 9, "BEGIN\r\nl\x01") == 0;
        if (how == first_call)
        {
            // The size of a D-Bus message's fixed header: little-endian, type 2 for a method
            // return, flags 1, protocol version 1. The elements not listed are zero.
            const char method_return[16] = {'l', 2, 1, 1};
            ::send(peer, method_return, sizeof method_return, MSG_NOSIGNAL);
        }
        else
        {
            // Nothing more, until the asker goes.
            while (::recv(peer, buffer, sizeof buffer, 0) > 0)
            {
            }
        }
        ::close(peer);
    }

    std::string path;
    answers how;
    int listener = -1;
    // Started in the constructor's body, when the members it reads are already set.
    std::thread thread;
};

TEST(SessionBusProbe, TellsAnsweringSilentAndUnreachableBusesApart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string answering_path = folder.filePath("answering-bus").toStdString();
    const std::string silent_path = folder.filePath("silent-bus").toStdString();
    const std::string half_path = folder.filePath("half-bus").toStdString();
    bus_stand_in answering(answering_path, bus_stand_in::first_call);
    bus_stand_in silent(silent_path, bus_stand_in::nothing);
    bus_stand_in half(half_path, bus_stand_in::authentication);
    ASSERT_TRUE(answering.listening && silent.listening && half.listening);
    std::string escaped = answering_path;
    // Writes the last hyphen, the one in "answering-bus", as a percent escape, so the bus is found
    // only if the probe decodes the address.
    escaped.replace(escaped.rfind('-'), 1, "%2d");

    const struct
    {
        const char* name;
        std::string address;
        bus_answer expected;
    } cases[] = {
        {"unreachable first, answering next",
         "unix:path=" + folder.filePath("none").toStdString() + ";unix:path=" + escaped, bus_answer::answered},
        {"silent", "unix:path=" + silent_path + ",guid=0123", bus_answer::silent},
        {"authenticates, then never answers the first call", "unix:path=" + half_path, bus_answer::silent},
        {"no socket there", "unix:path=" + folder.filePath("none").toStdString(), bus_answer::unreachable},
        {"no address", "", bus_answer::unreachable},
        {"unknown transport", "launchd:env=X", bus_answer::unreachable},
        {"a name for a host", "tcp:host=bus.invalid,port=1", bus_answer::unreachable},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Generous for the answering bus; the silent one uses it all.
        const auto wait = c.expected == bus_answer::silent ? std::chrono::milliseconds(200) : std::chrono::seconds(20);
        // The deadline is a point in time, taken afresh for each row, so a slow row does not eat
        // into the next one's wait.
        EXPECT_EQ(probe_bus(c.address, clock::now() + wait), c.expected);
    }
    EXPECT_TRUE(answering.offered.load());
    EXPECT_TRUE(answering.called.load());
}

// A real bus daemon, where one is installed, answers the probe.
TEST(SessionBusProbe, ARealBusAnswers)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString address = QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("bus"));
    QProcess bus;
    // Without forking, the daemon stays the process started here, so the kill below reaches it.
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                       QStringLiteral("--address=") + address});
    ASSERT_TRUE(bus.waitForStarted(20000));
    // It prints its address once it listens.
    ASSERT_TRUE(bus.waitForReadyRead(20000)) << bus.readAllStandardError().toStdString();
    EXPECT_EQ(probe_bus(address.toStdString(), clock::now() + std::chrono::seconds(20)), bus_answer::answered);
    bus.kill();
    // Waits for the killed daemon to end, so that it is gone before the QProcess and then the
    // folder holding its socket are destroyed.
    bus.waitForFinished(20000);
}
}  // namespace
}  // namespace zev
