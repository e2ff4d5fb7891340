#include "toolkit/core/writer_identity.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev
{
namespace
{
std::string first_line(const char* path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Both the machine id and the host name: a cloned machine may keep the id,
// and host names repeat across networks.
std::string host_digits()
{
    char name[256] = {};
    ::gethostname(name, sizeof(name) - 1);
    std::string source = first_line("/etc/machine-id");
    if (source.empty())
        source = first_line("/var/lib/dbus/machine-id");
    source += '\n';
    source += name;
    uint32_t hash = 2166136261u;
    for (const unsigned char c : source)
        hash = (hash ^ c) * 16777619u;
    char digits[9];
    std::snprintf(digits, sizeof(digits), "%08x", hash);
    return digits;
}

// Whether the /proc mounted here is this PID namespace's: its "self" is
// this process under the number it has here. In a namespace made without a
// /proc of its own, the numbers under /proc are another namespace's, and
// the entry under this process's number is another process or none.
bool proc_shows_this_process()
{
    char target[32] = {};
    const ssize_t length = ::readlink("/proc/self", target, sizeof(target) - 1);
    if (length <= 0)
        return false;
    return std::strtol(target, nullptr, 10) == long(::getpid());
}

bool proc_is_this_namespaces()
{
    static const bool shown = proc_shows_this_process();
    return shown;
}

uint64_t own_pid_namespace()
{
    struct stat status;
    if (::stat("/proc/self/ns/pid", &status) != 0)
        return 0;
    return uint64_t(status.st_ino);
}

// The start of the process as /proc tells it (field 22 of its stat line,
// counted after the parenthesised command name, which may hold anything).
// 0 when there is no such process; *readable false when /proc could not
// tell either way, as for another process under a /proc of another
// namespace.
uint64_t start_of(const std::string& process, bool* readable)
{
    *readable = false;
    if (process != "self" && !proc_is_this_namespaces())
        return 0;
    const int descriptor = ::open(("/proc/" + process + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        *readable = errno == ENOENT || errno == ESRCH;
        return 0;
    }
    char buffer[1024];
    const ssize_t length = ::read(descriptor, buffer, sizeof(buffer) - 1);
    ::close(descriptor);
    if (length <= 0)
        return 0;
    const std::string line(buffer, std::size_t(length));
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // The state is field 3; the start, field 22.
    for (int index = 3; index <= 22; ++index)
        if (!(fields >> field))
            return 0;
    *readable = true;
    return std::strtoull(field.c_str(), nullptr, 10);
}
}  // namespace

std::string writer_identity::text() const
{
    return host + "-" + std::to_string(pid_namespace) + "-" + std::to_string(process) + "-" + std::to_string(started);
}

bool writer_identity::operator==(const writer_identity& other) const
{
    return host == other.host && pid_namespace == other.pid_namespace && process == other.process &&
           started == other.started;
}

const writer_identity& this_writer()
{
    static const writer_identity self = [] {
        writer_identity identity;
        identity.host = host_digits();
        identity.pid_namespace = own_pid_namespace();
        identity.process = long(::getpid());
        bool readable = false;
        identity.started = start_of("self", &readable);
        return identity;
    }();
    return self;
}

writer_identity writer_of(long process)
{
    writer_identity identity = this_writer();
    identity.process = process;
    bool readable = false;
    identity.started = start_of(std::to_string(process), &readable);
    return identity;
}

writer_state state_of(const writer_identity& writer)
{
    const writer_identity& self = this_writer();
    if (writer.host != self.host || self.pid_namespace == 0 || writer.pid_namespace != self.pid_namespace ||
        self.started == 0 || writer.started == 0 || writer.process <= 0)
        return writer_state::unknown;
    if (writer.process == self.process)
        return writer.started == self.started ? writer_state::this_process : writer_state::ended;
    bool readable = false;
    const uint64_t started = start_of(std::to_string(writer.process), &readable);
    if (readable)
        return started == writer.started ? writer_state::running : writer_state::ended;
    // /proc does not tell (or is another namespace's): only a process that
    // surely is not there counts.
    if (::kill(pid_t(writer.process), 0) != 0 && errno == ESRCH)
        return writer_state::ended;
    return writer_state::unknown;
}
}  // namespace zev
