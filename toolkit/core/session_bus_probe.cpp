/*
 * Asks a bus for a sign of life over plain sockets, with one absolute deadline for the whole
 * exchange. The address text is cut into entries and key-value pairs, and the first entry that
 * connects decides the result: an authentication line goes out, a reply line is read, and after an
 * OK a hand-built binary call is sent and its answer's header checked. Sockets are non-blocking
 * and each wait is a poll given the time still left, so slow early steps shorten later ones.
 */
#include "toolkit/core/session_bus_probe.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zev
{
namespace
{
using clock = std::chrono::steady_clock;

int milliseconds_until(clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 60000));
}

// Turns "%" and two hex digits into one byte: "a%2fb" becomes "a/b", 0x2f being "/". A "%" without
// two hex digits after it is copied as it stands.
std::string unescaped(const std::string& value)
{
    std::string plain;
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        if (value[i] == '%' && i + 2 < value.size() && std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(value[i + 2])))
        {
            plain += char(std::stoi(value.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            plain += value[i];
    }
    return plain;
}

// Keeps empty parts: "a;;b" gives "a", "" and "b", and an empty text gives one empty part, so the
// caller has to skip what it cannot use.
std::vector<std::string> split_address_list(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// A non-blocking socket whose connect has completed before the deadline; -1 otherwise.
int finish_connect(int socket_descriptor, const sockaddr* address, socklen_t length, clock::time_point deadline)
{
    if (::connect(socket_descriptor, address, length) == 0)
        return socket_descriptor;
    if (errno != EINPROGRESS)
    {
        ::close(socket_descriptor);
        return -1;
    }
    // The socket turns writable when the connect ends, whether it succeeded or failed, so SO_ERROR
    // must be read to tell the two apart.
    pollfd waiting{socket_descriptor, POLLOUT, 0};
    int error = 0;
    socklen_t error_length = sizeof error;
    if (::poll(&waiting, 1, milliseconds_until(deadline)) != 1 ||
        ::getsockopt(socket_descriptor, SOL_SOCKET, SO_ERROR, &error, &error_length) != 0 || error != 0)
    {
        ::close(socket_descriptor);
        return -1;
    }
    return socket_descriptor;
}

// The descriptor returned is connected, still non-blocking, and the caller's to close. Failed ones
// are closed in finish_connect.
int connect_to(const std::string& transport, const std::map<std::string, std::string>& keys,
               clock::time_point deadline)
{
    if (transport == "unix")
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path;
        socklen_t length = 0;
        if (keys.count("path"))
        {
            path = keys.at("path");
            // The path must leave room for its terminating zero, which the zeroed address supplies
            // and the length below counts.
            if (path.empty() || path.size() >= sizeof address.sun_path)
                return -1;
            std::memcpy(address.sun_path, path.data(), path.size());
            length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        }
        else if (keys.count("abstract"))
        {
            path = keys.at("abstract");
            if (path.size() + 1 >= sizeof address.sun_path)
                return -1;
            std::memcpy(address.sun_path + 1, path.data(), path.size());
            // An abstract name follows a zero byte and has no terminator. Every byte counted
            // belongs to the name, so the length must end with its last character.
            length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        }
        else
            return -1;
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (descriptor < 0)
            return -1;
        return finish_connect(descriptor, reinterpret_cast<const sockaddr*>(&address), length, deadline);
    }
    if (transport == "tcp" && keys.count("host") && keys.count("port"))
    {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        // Numeric hosts only: a name look-up could itself wait without bound.
        if (::getaddrinfo(keys.at("host").c_str(), keys.at("port").c_str(), &hints, &found) != 0)
            return -1;
        int connected = -1;
        // Stops at the first address that connects. They share the deadline, so one that uses it
        // up leaves the next no time to wait.
        for (addrinfo* each = found; each != nullptr && connected < 0; each = each->ai_next)
        {
            const int descriptor = ::socket(each->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (descriptor >= 0)
                connected = finish_connect(descriptor, each->ai_addr, each->ai_addrlen, deadline);
        }
        ::freeaddrinfo(found);
        return connected;
    }
    return -1;
}

bool send_all(int descriptor, const std::string& bytes, clock::time_point deadline)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would by
        // default end the program.
        const ssize_t n = ::send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
        {
            sent += std::size_t(n);
            continue;
        }
        // A full send buffer or an interrupted call is no failure: the loop polls for room and
        // goes on after the bytes already sent.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        pollfd waiting{descriptor, POLLOUT, 0};
        if (::poll(&waiting, 1, milliseconds_until(deadline)) != 1)
            return false;
    }
    return true;
}

// The first line that comes back before the deadline; empty when none does.
std::string answer_line(int descriptor, clock::time_point deadline)
{
    std::string received;
    // The size limit keeps a peer that never ends its line from growing the text without bound.
    // Reaching it without a line end gives an empty result, as a timeout does.
    while (received.find("\r\n") == std::string::npos && received.size() < 4096)
    {
        pollfd waiting{descriptor, POLLIN, 0};
        if (::poll(&waiting, 1, milliseconds_until(deadline)) != 1)
            return {};
        char buffer[512];
        const ssize_t n = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (n == 0)
            return {};
        if (n < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return {};
        }
        received.append(buffer, std::size_t(n));
    }
    const std::size_t end = received.find("\r\n");
    return end == std::string::npos ? std::string() : received.substr(0, end);
}

// Whether bytes enough for a message's fixed header (16) came back before the deadline.
bool answer_message(int descriptor, clock::time_point deadline)
{
    std::size_t received = 0;
    unsigned char header[16];
    while (received < sizeof header)
    {
        pollfd waiting{descriptor, POLLIN, 0};
        if (::poll(&waiting, 1, milliseconds_until(deadline)) != 1)
            return false;
        // Asks only for the header bytes still lacking: after 10 have come, the next call asks for
        // 6. The rest of the message stays unread.
        const ssize_t n = ::recv(descriptor, header + received, sizeof header - received, 0);
        if (n == 0)
            return false;
        if (n < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return false;
        }
        received += std::size_t(n);
    }
    // A method return or an error.
    return header[1] == 2 || header[1] == 3;
}

// The bus's "Hello", the first call every connection makes: a method call in
// little-endian order with no body and four header fields.
std::string hello_message()
{
    // Little-endian mark, type 1 (method call), no flags, protocol version 1. The explicit length
    // is needed because the zero byte would otherwise end the text.
    std::string message("l\x01\x00\x01", 4);
    auto add_number = [&message](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            message += char((value >> shift) & 0xFF);
    };
    auto pad = [&message](std::size_t alignment) {
        while (message.size() % alignment != 0)
            message += '\0';
    };
    add_number(0);  // body length
    add_number(1);  // serial
    add_number(0);  // header fields' length, filled in below
    const std::size_t fields_start = message.size();
    const struct
    {
        char code;
        char type;
        const char* value;
    } fields[] = {{1, 'o', "/org/freedesktop/DBus"},
                  {6, 's', "org.freedesktop.DBus"},
                  {2, 's', "org.freedesktop.DBus"},
                  {3, 's', "Hello"}};
    for (const auto& field : fields)
    {
        // A field starts on a multiple of 8 and its string length on a multiple of 4, both counted
        // from the message's start. The first field begins at 16, has its length (21, without the
        // terminator) at 20 and its text at 24, and ends at 46; padding puts the next at 48.
        pad(8);
        message += field.code;
        message += '\1';
        message += field.type;
        message += '\0';
        pad(4);
        add_number(uint32_t(std::strlen(field.value)));
        message += field.value;
        message += '\0';
    }
    // Taken before the closing padding, which this length must leave out: the fields run from 16
    // to 126, giving 110, and the padding then brings the message to 128.
    const uint32_t fields_length = uint32_t(message.size() - fields_start);
    for (int i = 0; i < 4; ++i)
        message[fields_start - 4 + i] = char((fields_length >> (8 * i)) & 0xFF);
    pad(8);
    return message;
}
}  // namespace

bus_answer probe_bus(const std::string& address, clock::time_point deadline)
{
    for (const std::string& entry : split_address_list(address, ';'))
    {
        const std::size_t colon = entry.find(':');
        if (colon == std::string::npos)
            continue;
        std::map<std::string, std::string> keys;
        for (const std::string& pair : split_address_list(entry.substr(colon + 1), ','))
        {
            const std::size_t equals = pair.find('=');
            if (equals != std::string::npos)
                keys[pair.substr(0, equals)] = unescaped(pair.substr(equals + 1));
        }
        const int descriptor = connect_to(entry.substr(0, colon), keys, deadline);
        if (descriptor < 0)
            continue;
        // The authentication offered as the D-Bus library offers it first:
        // the user's id in decimal, hex-encoded.
        const std::string uid = std::to_string(::getuid());
        // The 15 counts the leading zero byte, which the D-Bus protocol wants before the
        // authentication text and which would otherwise end the literal at once.
        std::string request("\0AUTH EXTERNAL ", 15);
        static const char digits[] = "0123456789abcdef";
        // User id 1000 becomes "31303030": the character "1" is 0x31, so it gives the digits 3 and
        // 1.
        for (const unsigned char c : uid)
        {
            request += digits[c >> 4];
            request += digits[c & 15];
        }
        request += "\r\n";
        // Stays false after a failed send, a connection closed early or an unexpected message type
        // too, so silent covers more than a timeout.
        bool answered = false;
        if (send_all(descriptor, request, deadline))
        {
            const std::string line = answer_line(descriptor, deadline);
            // A bus that refuses the offer still talks; the D-Bus library
            // then tries its other ways within its own bounds.
            if (line.compare(0, 3, "OK ") != 0)
                answered = !line.empty();
            else
                answered = send_all(descriptor, "BEGIN\r\n" + hello_message(), deadline) &&
                           answer_message(descriptor, deadline);
        }
        ::close(descriptor);
        return answered ? bus_answer::answered : bus_answer::silent;
    }
    return bus_answer::unreachable;
}
}  // namespace zev
