// The helper program's side of its start and of its "read" service
// (aside_protocol.h).
#include "toolkit/core/aside_protocol.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "toolkit/core/descriptor_io.h"

namespace zev
{
void hold_child_for_test(const char* point)
{
    const char* asked = std::getenv("VELTRIM_TEST_HOLD_CHILD");
    const size_t length = std::strlen(point);
    if (asked == nullptr || std::strncmp(asked, point, length) != 0 || asked[length] != ':')
        return;
    const int file = ::open(asked + length + 1, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file >= 0)
    {
        const std::string line = std::to_string(::getpid()) + "\n";
        (void)!::write(file, line.data(), line.size());
        ::close(file);
    }
    ::raise(SIGSTOP);
}

bool aside_child_arguments(int argc, char* argv[], int* service)
{
    if (argc < 4 || std::strcmp(argv[1], "--parent") != 0)
        return false;
    const long parent = std::atol(argv[2]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent <= 0 || ::getppid() != pid_t(parent))
        return false;
    *service = 3;
    return true;
}

void serve_file_read(int channel)
{
    // Left as the kernel gives it: a small file's read touches only its
    // first pages, where a zeroed buffer would fault in all of them at the
    // child's start.
    const std::unique_ptr<char[]> buffer(new char[size_t(aside_read_range_bytes)]);
    // One file after another, each named by its length and bytes, until the
    // program closes its end.
    int64_t path_length = 0;
    while (read_all(channel, &path_length, sizeof path_length))
    {
        // A name of length 0: a ping of the program, which keeps this child.
        if (path_length == 0)
        {
            if (!write_all(channel, &aside_ping_answer, sizeof aside_ping_answer))
                ::_exit(1);
            continue;
        }
        if (path_length < 0 || path_length > PATH_MAX)
            ::_exit(1);
        std::string path(size_t(path_length), '\0');
        if (!read_all(channel, path.data(), path.size()))
            ::_exit(1);
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        struct stat info;
        int64_t size = -1;
        if (file >= 0 && ::fstat(file, &info) == 0 && S_ISREG(info.st_mode))
            size = int64_t(info.st_size);
        if (!write_all(channel, &size, sizeof size))
            ::_exit(1);
        int64_t range[2] = {0, 0};
        // A range of negative length: the file is done with.
        while (size >= 0 && read_all(channel, range, sizeof range) && range[1] >= 0)
        {
            const int64_t length = std::min(range[1], aside_read_range_bytes);
            ssize_t got;
            do
                got = ::pread(file, buffer.get(), size_t(length), off_t(range[0]));
            while (got < 0 && errno == EINTR);
            const int64_t count = got;
            if (!write_all(channel, &count, sizeof count) ||
                (got > 0 && !write_all(channel, buffer.get(), size_t(got))))
                ::_exit(1);
        }
        if (file >= 0)
            ::close(file);
        if (size >= 0 && range[1] >= 0)
            break;  // the program closed its end in the middle of the file
        // A share may hold the close: only a child that said so is handed
        // the next file.
        if (!write_all(channel, &aside_closed_word, sizeof aside_closed_word))
            ::_exit(1);
    }
    ::_exit(0);
}
}  // namespace zev
