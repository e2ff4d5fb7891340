// A stop while the program's look at a photo, or the listing of its folder,
// is stuck on a share that stopped answering: "Quit" from the partner and a
// TERM end the real program within seconds. The looks and listings are made
// by child processes kept for them; had a thread of the program made the
// call, the program could not end until the share answered (the kernel's
// end of a process waits for every thread, and a thread waiting on a share
// in user space cannot be ended).
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "program_setup_fixture.h"
#include "tests/support/stalled_mount.h"

namespace
{
using test_support::stalling_call;

enum class stop_road
{
    quit,
    term
};

struct stop_case
{
    const char* name;
    stalling_call stalls;
    stop_road road;
};

const stop_case stop_cases[] = {
    {"look at the photo, Quit", stalling_call::look, stop_road::quit},
    {"look at the photo, TERM", stalling_call::look, stop_road::term},
    {"listing of its folder, Quit", stalling_call::list, stop_road::quit},
    {"listing of its folder, TERM", stalling_call::list, stop_road::term},
};

// Long beside the bound of the stop: a program held by the share ends only
// when it lets go.
constexpr int share_lets_go_seconds = 90;
constexpr int stop_bound_ms = 10000;

// The threads of the process waiting on a share in user space, with what
// the kernel says they wait in: for the failure message.
std::string threads_waiting_on_a_share(qint64 process)
{
    std::string found;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(process);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        QFile channel(tasks + QStringLiteral("/%1/wchan").arg(task));
        QFile name(tasks + QStringLiteral("/%1/comm").arg(task));
        QFile stack(tasks + QStringLiteral("/%1/stack").arg(task));
        if (!channel.open(QIODevice::ReadOnly) || !channel.readAll().startsWith("request_wait_answer"))
            continue;
        name.open(QIODevice::ReadOnly);
        stack.open(QIODevice::ReadOnly);
        found += "\n  thread " + task.toStdString() + " (" + name.readAll().trimmed().toStdString() + ")\n" +
                 stack.readAll().toStdString();
    }
    return found.empty() ? std::string(" none") : found;
}

TEST(StopOnStalledShare, QuitAndTermEndTheProgramWhileALookOrListingIsStuck)
{
    for (const stop_case& row : stop_cases)
    {
        SCOPED_TRACE(row.name);
        e2e::program_world world;
        ASSERT_TRUE(e2e::starts_and_connects(world)) << world.output_tail();
        const QString photo = e2e::write_world_photo(world);
        ASSERT_FALSE(photo.isEmpty());
        QFile source(photo);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        // Declared after the world: the share lets go before the world ends
        // a program it still holds.
        test_support::stalled_mount share("car.jpg", 0, share_lets_go_seconds, row.stalls, bytes.toStdString());
        if (!share.unavailable().empty())
            GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();

        world.send(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), share.path()}});
        ASSERT_TRUE(e2e::wait_until([&share] { return share.stalled_reads() >= 1; }, 60000))
            << "the program never reached the stalled call" << world.output_tail();

        if (row.road == stop_road::quit)
        {
            const qint32 quit = world.send(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("Quit")}});
            EXPECT_TRUE(world.wait_for_reply(quit, stop_bound_ms)) << "\"Quit\" was not answered";
        }
        else
            ASSERT_EQ(::kill(pid_t(world.program().processId()), SIGTERM), 0);

        const std::optional<int> code = world.wait_for_exit(stop_bound_ms);
        EXPECT_TRUE(code.has_value()) << "the program did not end within " << stop_bound_ms / 1000
                                      << " s of the stop; its threads waiting on the share:"
                                      << threads_waiting_on_a_share(world.program().processId()) << world.output_tail();
        EXPECT_FALSE(share.released_by_safety_net());
    }
}
}  // namespace
