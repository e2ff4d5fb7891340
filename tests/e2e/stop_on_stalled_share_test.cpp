// A stop while the program's look at a photo, its reads, the listing of its
// folder, the making of its side file or a step of that file's write (its
// bytes, fsync, the flush of a close, the rename into place) is stuck on a
// share that stopped answering: a TERM ends the real program within seconds,
// once a write of the side file under way has reached the drive's deadline;
// "Quit" from the partner waits its turn behind the command that is stuck,
// which gives the drive up at its deadline, and then ends the program within
// seconds. Those calls are made by child processes kept for them; had a thread
// of the program made the call, or held a descriptor of the file being written
// (whose close waits for the share's flush), the program could not end until
// the share answered (the kernel's end of a process waits for every thread,
// and a thread waiting on a share in user space cannot be ended).
#include <signal.h>

#include <chrono>
#include <cstdio>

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

// Long beside the bound of the stop: a program held by the share ends only
// when it lets go. The stop itself may wait a write's grace and ExifTool's
// own bounded end (six seconds with a command in flight): on a busy machine
// about ten seconds.
constexpr int share_lets_go_seconds = 90;
constexpr int stop_bound_ms = 20000;
// How long the program waits for a drive, given it for the rows whose stop
// waits that deadline first: a "Quit" waits for the command before it, and
// any stop for a write of the side file under way, which it never cuts
// short. The other TERM rows keep the program's own, longer than their
// bound: a TERM that waited for the drive would show.
constexpr int drive_deadline_seconds = 4;

struct stop_case
{
    const char* name;
    stalling_call stalls;
    stop_road road;
    // How many drives the close finds stuck (it logs each once): a load
    // whose listings stall waits the close's one grace in all, not one for
    // each listing it makes or that was waiting already; behind a "Quit" the
    // load has given up at its own deadline before the close begins.
    int drives_given_up = -1;  // not counted
};

const stop_case stop_cases[] = {
    {"look at the photo, Quit", stalling_call::look, stop_road::quit},
    {"look at the photo, TERM", stalling_call::look, stop_road::term},
    {"listing of its folder, Quit", stalling_call::list, stop_road::quit, 0},
    {"listing of its folder, TERM", stalling_call::list, stop_road::term, 1},
    {"making of its side file, Quit", stalling_call::create, stop_road::quit},
    {"making of its side file, TERM", stalling_call::create, stop_road::term},
    {"bytes of its side file, Quit", stalling_call::write_bytes, stop_road::quit},
    {"bytes of its side file, TERM", stalling_call::write_bytes, stop_road::term},
    {"fsync of its side file, Quit", stalling_call::write_fsync, stop_road::quit},
    {"fsync of its side file, TERM", stalling_call::write_fsync, stop_road::term},
    {"flush of its side file's close, Quit", stalling_call::write_flush, stop_road::quit},
    {"flush of its side file's close, TERM", stalling_call::write_flush, stop_road::term},
    {"rename of its side file into place, Quit", stalling_call::write_rename, stop_road::quit},
    {"rename of its side file into place, TERM", stalling_call::write_rename, stop_road::term},
    // Once ExifTool runs, a load reads the photo's tags beside its pixels.
    {"reads of the photo and their closes, Quit", stalling_call::read_and_close, stop_road::quit},
    {"reads of the photo and their closes, TERM", stalling_call::read_and_close, stop_road::term},
};

bool stalls_on_saving(stalling_call stalls)
{
    return stalls != stalling_call::look && stalls != stalling_call::list && stalls != stalling_call::read_and_close;
}

// The threads of the process the kernel holds in a wait nothing can end
// (state D: a call on a share in user space, or a look at a folder where a
// making is stuck), with where they wait: for the failure message.
std::string threads_held_by_the_kernel(qint64 process)
{
    std::string found;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(process);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        QFile state(tasks + QStringLiteral("/%1/stat").arg(task));
        QFile channel(tasks + QStringLiteral("/%1/wchan").arg(task));
        if (!state.open(QIODevice::ReadOnly) || !channel.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ...": the state follows the name's ")".
        const QByteArray fields = state.readAll();
        const int name_end = fields.lastIndexOf(')');
        if (name_end < 0 || fields.mid(name_end + 2, 1) != "D")
            continue;
        found += "\n  thread " + task.toStdString() + " " + fields.left(name_end + 1).toStdString() + " in " +
                 channel.readAll().toStdString();
        // The call it made (its number first) and, where readable, the kernel's stack.
        QFile call(tasks + QStringLiteral("/%1/syscall").arg(task));
        if (call.open(QIODevice::ReadOnly))
            found += ", call " + call.readAll().trimmed().left(24).toStdString();
        QFile stack(tasks + QStringLiteral("/%1/stack").arg(task));
        if (stack.open(QIODevice::ReadOnly))
            found += "\n" + stack.readAll().toStdString();
    }
    return found.empty() ? std::string(" none") : found;
}

// The world's photo as the bytes a share serves (none when it cannot be made).
std::string world_photo_bytes(e2e::program_world& world)
{
    QFile source(e2e::write_world_photo(world));
    return source.open(QIODevice::ReadOnly) ? source.readAll().toStdString() : std::string();
}

TEST(StopOnStalledShare, QuitAndTermEndTheProgramWhileALookListingCreationOrWriteIsStuck)
{
    for (const stop_case& row : stop_cases)
    {
        SCOPED_TRACE(row.name);
        e2e::program_world world;
        const bool waits_for_the_drive = row.road == stop_road::quit || stalls_on_saving(row.stalls);
        if (waits_for_the_drive)
            world.extra_environment.insert(QStringLiteral("VELTRIM_DRIVE_SECONDS"),
                                           QString::number(drive_deadline_seconds));
        ASSERT_TRUE(e2e::starts_and_connects(world)) << world.output_tail();
        const std::string bytes = world_photo_bytes(world);
        ASSERT_FALSE(bytes.empty());
        // Declared after the world: the share lets go before the world ends
        // a program it still holds.
        test_support::stalled_mount share("car.jpg", 0, share_lets_go_seconds, row.stalls, bytes);
        if (!share.unavailable().empty())
            GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();

        // The side file is made and written once the photo is in; a look or
        // listing stalls within the load.
        if (stalls_on_saving(row.stalls))
        {
            const auto loaded = world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), share.path()}});
            ASSERT_TRUE(loaded) << world.output_tail();
            world.send(QStringLiteral("SaveBrush"), {});
        }
        else
            world.send(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), share.path()}});
        ASSERT_TRUE(e2e::wait_until([&share] { return share.stalled_reads() >= 1; }, 60000))
            << "the program never reached the stalled call" << world.output_tail();

        const auto stopped = std::chrono::steady_clock::now();
        // "Quit" runs once the command stuck before it has given up; a stop
        // ends a write under way at its deadline.
        const int bound_ms = waits_for_the_drive ? drive_deadline_seconds * 1000 + stop_bound_ms : stop_bound_ms;
        if (row.road == stop_road::quit)
        {
            const qint32 quit = world.send(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("Quit")}});
            EXPECT_TRUE(world.wait_for_reply(quit, bound_ms)) << "\"Quit\" was not answered";
        }
        else
            ASSERT_EQ(::kill(pid_t(world.program().processId()), SIGTERM), 0);

        const std::optional<int> code = world.wait_for_exit(bound_ms);
        EXPECT_TRUE(code.has_value()) << "the program did not end within " << bound_ms / 1000
                                      << " s of the stop; its threads held by the kernel:"
                                      << threads_held_by_the_kernel(world.program().processId()) << world.output_tail();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
        EXPECT_LT(took.count(), bound_ms) << "from the stop to the program's end" << world.output_tail();
        if (row.drives_given_up >= 0)
        {
            EXPECT_EQ(world.program_output().count(QStringLiteral("did not answer while the program closed")),
                      row.drives_given_up)
                << world.output_tail();
        }
        std::printf("%s: ended %lld ms after the stop\n", row.name, static_cast<long long>(took.count()));
        EXPECT_FALSE(share.released_by_safety_net());
    }
}
// The photo named on the command line, on a share whose look at it or whose
// reads stall from the start: TERM, and INT (the terminal's stop, closing the
// window as the user would), end the program within seconds. The start's
// looks at the named files, its early read of the photo and the photo's load
// all go through the children kept for looks, reads and decoding; one made
// by a thread of the program would hold its end until the share answered.
TEST(StopOnStalledShare, AStopEndsTheProgramWhileThePhotoNamedAtItsStartIsStuck)
{
    struct start_case
    {
        const char* name;
        stalling_call stalls;
        int signal;
    };
    const start_case cases[] = {
        {"look at the named photo, TERM", stalling_call::look, SIGTERM},
        {"look at the named photo, INT", stalling_call::look, SIGINT},
        {"reads of the named photo, TERM", stalling_call::read, SIGTERM},
        {"reads of the named photo, INT", stalling_call::read, SIGINT},
    };
    for (const start_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        e2e::program_world world;
        ASSERT_TRUE(world.start_service());
        const std::string bytes = world_photo_bytes(world);
        ASSERT_FALSE(bytes.empty());
        test_support::stalled_mount share("car.jpg", 0, share_lets_go_seconds, row.stalls, bytes);
        if (!share.unavailable().empty())
            GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();

        world.program_arguments = QStringList{share.path()};
        // The start gives the look it waits for up at the drive's deadline,
        // before the window is built; shortened, yet longer than the stop's
        // bound: a stop that waited for the drive would show.
        world.extra_environment.insert(QStringLiteral("VELTRIM_DRIVE_SECONDS"),
                                       QString::number(stop_bound_ms / 1000 + 5));
        // Its start's steps tell when the window being built opens the photo.
        world.extra_environment.insert(QStringLiteral("VELTRIM_START_TIMELINE"), QStringLiteral("1"));
        ASSERT_TRUE(world.start_program()) << world.output_tail();
        // The stop comes once the window is being built (its stops handled),
        // while a call on the share is stuck.
        ASSERT_TRUE(e2e::wait_until(
            [&world, &share] {
                return share.stalled_reads() >= 1 && world.program_output().contains(QStringLiteral(" themes"));
            },
            60000))
            << "the program never reached the stalled call" << world.output_tail();

        const auto stopped = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(pid_t(world.program().processId()), row.signal), 0);
        const std::optional<int> code = world.wait_for_exit(stop_bound_ms);
        EXPECT_TRUE(code.has_value()) << "the program did not end within " << stop_bound_ms / 1000
                                      << " s of the stop; its threads held by the kernel:"
                                      << threads_held_by_the_kernel(world.program().processId()) << world.output_tail();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
        std::printf("%s: ended %lld ms after the stop\n", row.name, static_cast<long long>(took.count()));
        EXPECT_FALSE(share.released_by_safety_net());
    }
}
}  // namespace
