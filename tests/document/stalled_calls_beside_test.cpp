// The file calls that threads beside the window make on a user's drive (the
// strip's side-file summaries, the look at whether this program wrote a
// file, whether a newcomer is whole, Reset's removals, the copy of a side
// file without planes, the photo's resolved path an output's mark names,
// whose a file is before a write over it, where a link leads): on a
// share that stopped answering each holds a child kept for file calls, never
// a thread of this process, whose end a stop would otherwise wait for until
// the share answers; once the program closes, the call is given up within
// seconds.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "src/document/output_guard.h"
#include "src/document/picture_completeness.h"
#include "src/document/side_file_summaries.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/replace_file.h"

namespace
{
using test_support::stalling_call;

TEST(StalledCallsBeside, EachCallHoldsAChildAndIsGivenUpOnceTheProgramCloses)
{
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    struct call
    {
        const char* what;
        stalling_call stalls;
        std::function<void(const QString& file)> make;
    };
    const QString copy_target = local.filePath("side.brush.tmp");
    const call calls[] = {
        {"the strip's summary of a side file", stalling_call::look,
         [](const QString& file) { vel::side_file_summaries().get(file); }},
        {"whether this program wrote a file", stalling_call::look,
         [](const QString& file) { vel::is_written_by_this_program(file); }},
        {"Reset's removal of a side file", stalling_call::look,
         [](const QString& file) { zev::remove_file_aside(file); }},
        {"whether a newcomer is whole", stalling_call::read,
         [](const QString& file) { vel::picture_cut_short(file); }},
        {"the copy of a side file without planes", stalling_call::read,
         [copy_target](const QString& file) {
             zev::copy_aside(QFile::encodeName(file), QFile::encodeName(copy_target));
         }},
        {"the photo's resolved path for an output's mark", stalling_call::look,
         [](const QString& file) { vel::canonical_photo_path(file); }},
        {"whose a file is before a write over it", stalling_call::look,
         [](const QString& file) { vel::claim_of(file, QString(), QString()); }},
        {"where a link leads", stalling_call::look,
         [](const QString& file) { zev::link_target_aside(QFile::encodeName(file)); }},
    };
    for (const call& row : calls)
    {
        SCOPED_TRACE(row.what);
        test_support::stalled_mount share("photo.brush", 1 << 10, 30, row.stalls);
        if (!share.unavailable().empty())
            GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
        std::atomic<bool> ended{false};
        std::thread caller([&] {
            row.make(share.path());
            ended = true;
        });
        for (int tries = 0; share.stalled_reads() < 1 && tries < 10000; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(share.stalled_reads(), 1) << "the call never reached the share";
        EXPECT_EQ(test_support::threads_waiting_on_a_share(), 0) << "a thread of this process waits on the share";
        zev::set_path_calls_closing(true);
        const auto closed = std::chrono::steady_clock::now();
        for (int tries = 0; !ended && tries < 10000; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto took = std::chrono::steady_clock::now() - closed;
        caller.join();
        zev::set_path_calls_closing(false);
        EXPECT_LT(took, std::chrono::seconds(5)) << "the call was not given up once the program closed";
        EXPECT_FALSE(share.released_by_safety_net());
    }
}
}  // namespace
