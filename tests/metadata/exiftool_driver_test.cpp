// The stay-open driver against a fake ExifTool whose misbehaviour each test
// chooses.
#include <atomic>
#include <memory>

#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/metadata/exiftool_fixture.h"
#include "toolkit/metadata/exiftool.h"

namespace zev::test
{
namespace
{
using driver_test = fake_exiftool_test;

// Initialises the worker before queuing, so a test can call it right after SetUp, a crash or a
// shutdown. It returns without waiting, which lets a test queue a second command behind an
// unanswered one.
std::shared_ptr<exif_response> run(const QByteArray& command)
{
    exiftool_worker_init();
    return exiftool::start_task(command);
}

// The counts are atomic because a signal may come from another thread while the test reads them.
// The lambdas keep a pointer to this struct, so it must stay in place for as long as signals can
// arrive.
struct signal_counts
{
    std::atomic<int> ready{0};
    std::atomic<int> errors{0};
    std::atomic<int> finished{0};

    void watch(exif_response& response)
    {
        // Direct connections count inside the emitting call; a queued one would wait for an event
        // loop, and these tests run none.
        QObject::connect(&response, &exif_response::ready, &response, [this] { ++ready; }, Qt::DirectConnection);
        QObject::connect(&response, &exif_response::error, &response, [this] { ++errors; }, Qt::DirectConnection);
        QObject::connect(&response, &exif_response::finished, &response, [this] { ++finished; },
                         Qt::DirectConnection);
    }
};

TEST_F(driver_test, FramesEachCommandWithItsNumberedMarker)
{
    const auto response = run("first\nsecond\n");
    ASSERT_TRUE(response->wait(generous_timeout_ms));
    EXPECT_EQ(response->data(), "-Arg=first\n-Arg=second\n");

    const QStringList lines = log().split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("start -stay_open 1 -@ - -common_args -charset filename=utf8 -args -sort -fast "
                                    "-userParam processOwner="));
    // The empty entry is the blank line between the command's last argument and -execute; the fake
    // logs it but drops it as an argument.
    EXPECT_EQ(lines.mid(1, 4), QStringList({"first", "second", "", QStringLiteral("-execute%1").arg(response->id())}));
}

TEST_F(driver_test, AcceptsCarriageReturnBeforeTheLineFeed)
{
    const auto response = run("@cr\nvalue\n");
    ASSERT_TRUE(response->wait(generous_timeout_ms));
    EXPECT_EQ(response->data(), "-Arg=value\n");
}

// With id 5 the fake sends "-Comment={ready5}" and "-Other=x{ready5}", both ending like a full
// marker line, so the text in front is what tells them apart. The doubled backslash keeps \n as
// two characters, so the directive stays one input line until the fake expands it.
TEST_F(driver_test, MarkerCountsOnlyAtTheStartOfALine)
{
    // A tag value holding this very command's marker must not end it early.
    const auto response = run("@say:-Comment={ready%ID%}\\n-Other=x{ready%ID%}\\n\nlast\n");
    ASSERT_TRUE(response->wait(generous_timeout_ms));
    const QByteArray id = QByteArray::number(response->id());
    EXPECT_EQ(response->data(), "-Comment={ready" + id + "}\n-Other=x{ready" + id + "}\n-Arg=last\n");
}

TEST_F(driver_test, MarkerSplitAcrossReadsCompletesOnlyWhenWhole)
{
    const QString fifo = make_fifo("split");
    const auto response = run("before\n@split:" + fifo.toUtf8() + "\n");
    // The fake sends "-Arg=before" and "{rea", then blocks on the fifo. The rest of the marker
    // comes after release(), so this short wait has to time out.
    EXPECT_FALSE(response->wait(100));
    EXPECT_FALSE(response->ok());
    release(fifo);
    ASSERT_TRUE(response->wait(generous_timeout_ms));
    EXPECT_EQ(response->data(), "-Arg=before\n");
    // The driver goes on with the next command.
    EXPECT_TRUE(run("next\n")->wait(generous_timeout_ms));
}

TEST_F(driver_test, BytesAfterAMarkerStartTheNextOutput)
{
    // "junk" follows the marker's line feed and has none of its own, so it must be kept for the
    // next command, where it joins "-Arg=b".
    const auto first = run("a\n@trail:junk\n");
    ASSERT_TRUE(first->wait(generous_timeout_ms));
    EXPECT_EQ(first->data(), "-Arg=a\n");
    const auto second = run("b\n");
    ASSERT_TRUE(second->wait(generous_timeout_ms));
    EXPECT_EQ(second->data(), "junk-Arg=b\n");
}

TEST_F(driver_test, OutputBeforeAnyCommandLeadsTheFirstOutput)
{
    // Set before run(), as the fake reads it once, at its start, and SetUp left no process
    // running.
    qputenv("VELTRIM_FAKE_EXIFTOOL_PREAMBLE", "1");
    const auto response = run("x\n");
    ASSERT_TRUE(response->wait(generous_timeout_ms));
    EXPECT_EQ(response->data(), "preamble\n-Arg=x\n");
}

TEST_F(driver_test, SendsTheNextCommandOnlyAfterTheMarker)
{
    const QString fifo = make_fifo("hold");
    const auto first = run("@hold:" + fifo.toUtf8() + "\n");
    const auto second = run("b\n");
    // Once released, the fake looks up to 0.2 seconds for further input before it answers, which
    // gives a command sent too soon time to show up as "-Early=1".
    release(fifo);
    ASSERT_TRUE(first->wait(generous_timeout_ms));
    EXPECT_EQ(first->data(), "");  // no "-Early=1": the second command was not written yet
    ASSERT_TRUE(second->wait(generous_timeout_ms));
    EXPECT_EQ(second->data(), "-Arg=b\n");
    EXPECT_LT(first->id(), second->id());
}

// A time-out is not final: a second wait() on the same response succeeds once the answer is in.
// Hence finished comes twice, first with error and then with ready.
TEST_F(driver_test, TimeOutThenLateAnswer)
{
    const QString fifo = make_fifo("late");
    auto response = run("@hold:" + fifo.toUtf8() + "\nlate\n");
    signal_counts counts;
    counts.watch(*response);

    EXPECT_FALSE(response->wait(50));
    EXPECT_EQ(response->error_code(), exif_error::timeout);
    EXPECT_EQ(counts.errors, 1);
    EXPECT_EQ(counts.finished, 1);

    release(fifo);
    ASSERT_TRUE(response->wait(generous_timeout_ms));
    EXPECT_EQ(response->data(), "-Arg=late\n");
    EXPECT_EQ(counts.ready, 1);
    EXPECT_EQ(counts.finished, 2);
}

TEST_F(driver_test, ResponseDroppedBeforeItsAnswerIsSafe)
{
    // The caller gives up and lets go; the worker still holds and fills it.
    const QString fifo = make_fifo("dropped");
    std::weak_ptr<exif_response> watcher;
    {
        auto response = run("@hold:" + fifo.toUtf8() + "\n");
        watcher = response;
        EXPECT_FALSE(response->wait(20));
    }
    EXPECT_FALSE(watcher.expired());
    release(fifo);
    EXPECT_TRUE(run("after\n")->wait(generous_timeout_ms));
    // The answer to "after" shows that the worker is past the dropped command and has let go of
    // its response.
    EXPECT_TRUE(watcher.expired());
}

TEST_F(driver_test, CancelledResponseEmitsNothing)
{
    const QString fifo = make_fifo("cancel");
    auto response = run("@hold:" + fifo.toUtf8() + "\nx\n");
    signal_counts counts;
    counts.watch(*response);
    response->cancel();
    release(fifo);
    EXPECT_FALSE(response->wait(generous_timeout_ms));
    // The next command's answer marks the point where the cancelled one has been filled in, so the
    // data and counts below are read after the worker is done with them.
    EXPECT_TRUE(run("after\n")->wait(generous_timeout_ms));
    EXPECT_EQ(response->data(), "-Arg=x\n");
    EXPECT_EQ(counts.ready + counts.errors + counts.finished, 0);
}

TEST_F(driver_test, CrashFailsWaitingCommandsAtOnceAndRestartsOnce)
{
    const QString fifo = make_fifo("crash");
    const auto crashing = run("@crash:" + fifo.toUtf8() + "\n");
    const auto queued = run("queued\n");
    // Both commands must be queued before the release, or the second could reach a fresh process
    // and succeed.
    release(fifo);
    // Both fail with the process's end, not with a time-out.
    EXPECT_FALSE(crashing->wait(generous_timeout_ms));
    EXPECT_EQ(crashing->error_code(), exif_error::process_ended);
    EXPECT_FALSE(queued->wait(generous_timeout_ms));
    EXPECT_EQ(queued->error_code(), exif_error::process_ended);

    const auto after = run("again\n");
    ASSERT_TRUE(after->wait(generous_timeout_ms));
    EXPECT_EQ(after->data(), "-Arg=again\n");
    // One start came before the crash and one for "again"; failing the queued command adds none.
    EXPECT_EQ(log().count("start -stay_open"), 2);
}

TEST_F(driver_test, MissingProgramFailsAtOnce)
{
    use_exiftool_program(folder.filePath("no-such-exiftool"));
    const auto response = run("x\n");
    EXPECT_FALSE(response->wait(generous_timeout_ms));
    EXPECT_EQ(response->error_code(), exif_error::process_not_running);
    EXPECT_TRUE(exiftool::read_tags(folder.filePath("image.jpg")).empty());
    EXPECT_FALSE(exiftool::write_tags(folder.filePath("image.jpg"), {{"Comment", "x"}}));
}

TEST_F(driver_test, CommandsFromSeveralThreadsAllComplete)
{
    constexpr int thread_count = 4;
    constexpr int commands_per_thread = 10;
    std::atomic<int> succeeded{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < thread_count; ++t)
    {
        threads.emplace_back(QThread::create([t, &succeeded] {
            for (int c = 0; c < commands_per_thread; ++c)
            {
                // Distinct words, such as 207 for thread 2 and command 7, expose an answer handed
                // to the wrong caller. They stay distinct up to 100 commands per thread.
                const QByteArray word = QByteArray::number(t * 100 + c);
                const auto response = run(word + "\n");
                if (response->wait(generous_timeout_ms) && response->data() == "-Arg=" + word + "\n")
                    ++succeeded;
            }
        }));
        threads.back()->start();
    }
    // Joined before the test returns: the threads count into a local, and destroying a running
    // QThread aborts the program.
    for (auto& thread : threads)
        thread->wait();
    EXPECT_EQ(succeeded, thread_count * commands_per_thread);
}

TEST_F(driver_test, ShutdownStopsTheProcessAndFailsQueuedCommands)
{
    const QString fifo = make_fifo("shutdown");
    ASSERT_TRUE(run("warm\n")->wait(generous_timeout_ms));
    const auto held = run("@hold:" + fifo.toUtf8() + "\n");
    const auto queued = run("queued\n");
    // The fake answers the held command only once released; the stop
    // request waits in its input behind the queued command.
    QThread* releaser = QThread::create([fifo] { release(fifo); });
    // Runs on a thread of its own so that the fifo can be released while this one is inside
    // shutdown().
    releaser->start();
    exiftool::shutdown(false);
    releaser->wait();
    delete releaser;
    // The held command is answered before the stop request is read; the
    // queued one is written behind the stop request and fails with the end.
    EXPECT_TRUE(held->wait(generous_timeout_ms));
    EXPECT_FALSE(queued->wait(generous_timeout_ms));
    EXPECT_EQ(queued->error_code(), exif_error::process_ended);
    // A command after the stop starts a new worker.
    EXPECT_TRUE(run("again\n")->wait(generous_timeout_ms));
    EXPECT_EQ(log().count("start -stay_open"), 2);
}
}  // namespace
}  // namespace zev::test
