// A child started with posix_spawn holds the descriptors it is given at their
// numbers, even when they trade places or one keeps its own number, and
// nothing else of this process; it runs in the environment and the process
// group asked for.
#include "toolkit/core/child_spawn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Reads the pipe until its writers have closed it.
std::string drained(int descriptor)
{
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(got));
    ::close(descriptor);
    return text;
}

TEST(ChildSpawn, DescriptorsReachTheirNumbersAndNothingElseDoes)
{
    // Three pipes whose write ends sit at b, b + 1 and b + 2 here
    // (close-on-exec); b and b + 1 trade places in the child, b + 2 stays.
    // b is the first number from 5 on where these, the one past them and the
    // stray's (b + 15) are free: descriptors the process keeps open (a helper
    // child's channel) sit below.
    const auto in_use = [](int number) { return ::fcntl(number, F_GETFD) >= 0; };
    int b = 5;
    while (in_use(b) || in_use(b + 1) || in_use(b + 2) || in_use(b + 3) || in_use(b + 15))
        ++b;
    ASSERT_LT(b + 15, 30) << "the pipes' own ends are moved to 30 and above";
    const std::string at[] = {std::to_string(b), std::to_string(b + 1), std::to_string(b + 2),
                              std::to_string(b + 3), std::to_string(b + 15)};
    int first[2], second[2], third[2];
    int number = b;
    for (int* ends : {first, second, third})
    {
        // Both ends away from the numbers the write ends take.
        int made[2];
        ASSERT_EQ(::pipe2(made, O_CLOEXEC), 0);
        for (int end : {0, 1})
        {
            ends[end] = ::fcntl(made[end], F_DUPFD_CLOEXEC, 30);
            ::close(made[end]);
        }
        ASSERT_EQ(::dup3(ends[1], number, O_CLOEXEC), number);
        ::close(ends[1]);
        ++number;
    }
    // One left open for every child, as a library's careless pipe.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(::dup2(stray, b + 15), b + 15);
    ::close(stray);

    const std::vector<std::string> environment = {"GREETING=hello", "PATH=/usr/bin:/bin"};
    zev::child_start start;
    start.program = "/bin/sh";
    const std::string script = "printf \"$GREETING\" >&" + at[1] + "; printf swapped >&" + at[0] +
                               "; printf kept >&" + at[2] + "; [ -e /proc/$$/fd/" + at[4] +
                               " ] && printf ' and a stray' >&" + at[2] + "; [ -e /proc/$$/fd/" + at[3] +
                               " ] && printf ' and one past the highest' >&" + at[2] + "; exit 0";
    start.arguments = {"-c", QByteArray::fromStdString(script)};
    start.descriptors = {{b, b + 1}, {b + 1, b}, {b + 2, b + 2}};
    start.own_group = true;
    start.environment = &environment;
    pid_t child = -1;
    ASSERT_EQ(zev::spawn_child(start, &child), 0);
    EXPECT_EQ(::getpgid(child), child);
    for (const int descriptor : {b, b + 1, b + 2, b + 15})
        ::close(descriptor);
    EXPECT_EQ(drained(first[0]), "hello");
    EXPECT_EQ(drained(second[0]), "swapped");
    EXPECT_EQ(drained(third[0]), "kept");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ChildSpawn, AMissingProgramGivesItsErrorNumber)
{
    zev::child_start start;
    start.program = "/nonexistent/program";
    pid_t child = -1;
    EXPECT_EQ(zev::spawn_child(start, &child), ENOENT);
}
}  // namespace
