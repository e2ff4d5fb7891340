// A program run beside this one over its standard streams: it holds only
// those three, and waiting for its end keeps them flowing.
#include "toolkit/core/child_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace
{
constexpr int generous_ms = 60000;

// Waiting for a program that says more than a pipe holds, or reads more
// than one holds, must move its pipes, or the program never ends.
TEST(ChildProcess, WaitingForItsEndKeepsItsPipesFlowing)
{
    constexpr int amount = 300000;
    const struct
    {
        const char* name;
        const char* script;
        bool sends_input;
        int output_bytes;
        int error_bytes;
    } cases[] = {
        {"output", "head -c 300000 /dev/zero", false, amount, 0},
        {"errors", "head -c 300000 /dev/zero >&2", false, 0, amount},
        {"input", "head -c 300000 > /dev/null", true, 0, 0},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        zev::child_process child;
        child.set_program(QStringLiteral("/bin/sh"));
        child.set_arguments({QStringLiteral("-c"), QString::fromLatin1(row.script)});
        ASSERT_TRUE(child.start()) << child.error_string().toStdString();
        if (row.sends_input) {
            ASSERT_TRUE(child.write(QByteArray(amount, 'x')));
        }
        int code = -2;
        QObject::connect(&child, &zev::child_process::finished, [&code](int exit_code, bool) { code = exit_code; });
        ASSERT_TRUE(child.wait_for_finished(generous_ms)) << "the program did not end";
        EXPECT_EQ(code, 0);
        EXPECT_EQ(child.read_all_output().size(), row.output_bytes);
        EXPECT_EQ(child.read_all_error().size(), row.error_bytes);
    }
}

// A descriptor this process leaves open across exec (as a library might)
// does not reach the program: it holds its three standard streams only.
TEST(ChildProcess, HoldsOnlyItsStandardStreams)
{
    const int left_open = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(left_open, 3);
    zev::child_process child;
    child.set_program(QStringLiteral("/bin/sh"));
    child.set_arguments({QStringLiteral("-c"), QStringLiteral("ls /proc/$$/fd")});
    ASSERT_TRUE(child.start()) << child.error_string().toStdString();
    ASSERT_TRUE(child.wait_for_finished(generous_ms));
    ::close(left_open);
    EXPECT_EQ(child.read_all_output().simplified(), QByteArray("0 1 2"));
}
}  // namespace
