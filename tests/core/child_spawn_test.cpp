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
    // Three pipes whose write ends sit at 5, 6 and 7 here (close-on-exec);
    // 5 and 6 trade places in the child, 7 stays 7.
    for (const int number : {5, 6, 7, 8, 20})
        ASSERT_LT(::fcntl(number, F_GETFD), 0) << number << " is in use already";
    int first[2], second[2], third[2];
    int number = 5;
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
    ASSERT_EQ(::dup2(stray, 20), 20);
    ::close(stray);

    const std::vector<std::string> environment = {"GREETING=hello", "PATH=/usr/bin:/bin"};
    zev::child_start start;
    start.program = "/bin/sh";
    start.arguments = {"-c", "printf \"$GREETING\" >&6; printf swapped >&5; printf kept >&7; "
                             "[ -e /proc/$$/fd/20 ] && printf ' and a stray' >&7; "
                             "[ -e /proc/$$/fd/8 ] && printf ' and one past the highest' >&7; exit 0"};
    start.descriptors = {{5, 6}, {6, 5}, {7, 7}};
    start.own_group = true;
    start.environment = &environment;
    pid_t child = -1;
    ASSERT_EQ(zev::spawn_child(start, &child), 0);
    EXPECT_EQ(::getpgid(child), child);
    for (const int descriptor : {5, 6, 7, 20})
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
