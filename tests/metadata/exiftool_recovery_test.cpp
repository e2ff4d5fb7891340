// The tag commands get past an ExifTool that hangs or floods its output: the
// child is ended, the command fails without tags, and a fresh ExifTool serves
// the next command at once.
#include <chrono>
#include <future>
#include <thread>

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/metadata/exiftool_fixture.h"
#include "tests/support/child_processes.h"
#include "toolkit/metadata/exiftool.h"

namespace zev::test
{
namespace
{
class recovery_test : public fake_exiftool_test
{
protected:
    void SetUp() override
    {
        fake_exiftool_test::SetUp();
        pid_file = folder.filePath("pids");
        qputenv("VELTRIM_FAKE_EXIFTOOL_PID", QFile::encodeName(pid_file));
        photo = write_photo();
    }

    // The process ids of the fakes started so far, oldest first.
    QList<QByteArray> pids() const
    {
        QFile file(pid_file);
        file.open(QIODevice::ReadOnly);
        return file.readAll().trimmed().split('\n');
    }

    QString pid_file;
    QString photo;
};

bool any_contains(const QStringList& messages, const QString& text)
{
    for (const QString& message : messages)
    {
        if (message.contains(text))
            return true;
    }
    return false;
}

TEST_F(recovery_test, TimedOutReadEndsTheChildAndTheNextReadIsServed)
{
    const QString hanging = folder.filePath("hang-forever.jpg");
    QFile::copy(photo, hanging);
    // ExifTool is up (and has told its process id) before the command that hangs.
    EXPECT_EQ(exiftool::read_tags(photo), exif_tag_map({{"Arg", photo}}));
    ASSERT_EQ(pids().size(), 1);

    warning_capture warnings;
    exiftool::set_command_timeout(200);
    EXPECT_TRUE(exiftool::read_tags(hanging).empty());
    EXPECT_TRUE(any_contains(warnings.messages(), "did not answer"));

    // The next read reaches a fresh ExifTool instead of queueing behind the hung one
    // (given time to start on a busy machine).
    exiftool::set_command_timeout(generous_timeout_ms);
    exiftool::set_timeout_while_stuck(generous_timeout_ms);
    EXPECT_EQ(exiftool::read_tags(photo), exif_tag_map({{"Arg", photo}}));
    const QList<QByteArray> started = pids();
    ASSERT_EQ(started.size(), 2);
    EXPECT_TRUE(process_has_ended(started[0]));
    EXPECT_FALSE(process_has_ended(started[1]));
}

// A kept ExifTool stopped between two reads would hold the next one for its
// whole time-out: it is found stopped before the command is written, ended,
// and a fresh ExifTool serves the read.
TEST_F(recovery_test, AnExifToolStoppedBetweenReadsIsReplacedByAFreshOne)
{
    EXPECT_EQ(exiftool::read_tags(photo), exif_tag_map({{"Arg", photo}}));
    ASSERT_EQ(pids().size(), 1);
    ASSERT_TRUE(test_support::stop_process(pid_t(pids()[0].toInt())));

    warning_capture warnings;
    exiftool::set_command_timeout(3000);
    EXPECT_EQ(exiftool::read_tags(photo), exif_tag_map({{"Arg", photo}}));
    EXPECT_TRUE(any_contains(warnings.messages(), "does not answer (stopped); a fresh one serves"));
    const QList<QByteArray> started = pids();
    ASSERT_EQ(started.size(), 2);
    EXPECT_TRUE(process_has_ended(started[0]));
    EXPECT_FALSE(process_has_ended(started[1]));
}

// Whether the process waits in an open (its system call in /proc).
bool waits_in_open(const QByteArray& pid)
{
    QFile call("/proc/" + pid + "/syscall");
    if (!call.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = call.readAll();
    return text.startsWith(QByteArray::number(SYS_openat) + ' ') || text.startsWith(QByteArray::number(SYS_open) + ' ');
}

// An ExifTool stopped in the middle of a command would hold it for its
// whole time-out: it is found stopped, ended, and a fresh ExifTool is given
// the command. The command here holds ExifTool in the open of a FIFO, where
// it is stopped. Were the command left to the stopped one, that one is
// continued a little later and answers it itself, and no fresh one starts.
TEST_F(recovery_test, ACommandWhoseExifToolIsStoppedInItIsGivenToAFreshOne)
{
    EXPECT_EQ(exiftool::read_tags(photo), exif_tag_map({{"Arg", photo}}));
    ASSERT_EQ(pids().size(), 1);
    const QByteArray first = pids()[0];
    const QString fifo = make_fifo("hold");
    exiftool::set_command_timeout(10 * generous_timeout_ms);
    warning_capture warnings;
    const std::shared_ptr<exif_response> held = exiftool::start_task("@hold:" + QFile::encodeName(fifo) + "\n");

    bool stopped = false;
    for (int i = 0; i < 30000 && !stopped; ++i)
    {
        if (waits_in_open(first))
            stopped = test_support::stop_process(pid_t(first.toInt()));
        else
            QThread::msleep(2);
    }
    ASSERT_TRUE(stopped) << "ExifTool was not stopped in its command";
    for (int i = 0; i < 2500 && pids().size() < 2; ++i)
        QThread::msleep(2);
    if (pids().size() < 2)
        ::kill(pid_t(first.toInt()), SIGCONT);
    release(fifo);
    ASSERT_TRUE(held->wait(generous_timeout_ms));
    EXPECT_EQ(held->data(), "");
    EXPECT_TRUE(any_contains(warnings.messages(), "a fresh one serves the command"));
    const QList<QByteArray> started = pids();
    ASSERT_EQ(started.size(), 2) << "the stopped ExifTool was left the command";
    EXPECT_TRUE(process_has_ended(started[0]));
}

TEST_F(recovery_test, AnExifToolThatHangsOnEveryCommandHoldsLaterCommandsOnlyBriefly)
{
    const QString hanging = folder.filePath("hang-forever.jpg");
    QFile::copy(photo, hanging);
    EXPECT_EQ(exiftool::read_tags(photo), exif_tag_map({{"Arg", photo}}));
    warning_capture warnings;
    exiftool::set_command_timeout(200);
    EXPECT_TRUE(exiftool::read_tags(hanging).empty());

    // The fresh ExifTool hangs too: the next command does not wait out the
    // whole (here ten-minute) time-out, only the short wait while stuck.
    exiftool::set_command_timeout(600000);
    exiftool::set_timeout_while_stuck(200);
    auto next = std::async(std::launch::async, [&hanging] { return exiftool::read_tags(hanging); });
    ASSERT_EQ(next.wait_for(std::chrono::milliseconds(generous_timeout_ms)), std::future_status::ready);
    EXPECT_TRUE(next.get().empty());

    // An answer ends the short waits (the fresh ExifTool is given time to start
    // on a busy machine).
    exiftool::set_command_timeout(generous_timeout_ms);
    exiftool::set_timeout_while_stuck(generous_timeout_ms);
    EXPECT_EQ(exiftool::read_tags(photo), exif_tag_map({{"Arg", photo}}));
    EXPECT_FALSE(exiftool::is_stuck());
}

TEST_F(recovery_test, AWriteWhileStuckKeepsTheWholeTimeOutAndIsNotCutOff)
{
    const QString hanging = folder.filePath("hang-forever.jpg");
    QFile::copy(photo, hanging);
    const QString slow = folder.filePath("wait-for-release.jpg");
    QFile::copy(photo, slow);
    const QString release_fifo = make_fifo("release");
    qputenv("VELTRIM_FAKE_EXIFTOOL_RELEASE", QFile::encodeName(release_fifo));
    EXPECT_EQ(exiftool::read_tags(photo), exif_tag_map({{"Arg", photo}}));
    warning_capture warnings;
    exiftool::set_command_timeout(200);
    EXPECT_TRUE(exiftool::read_tags(hanging).empty());
    ASSERT_TRUE(exiftool::is_stuck());

    // A short wait that any write would outlast: the write still gets the
    // whole time-out, and ExifTool is not ended under it.
    exiftool::set_command_timeout(generous_timeout_ms);
    exiftool::set_timeout_while_stuck(1);
    auto write = std::async(std::launch::async, [&slow] {
        return exiftool::write_tags(slow, exif_tag_map({{"Artist", "someone"}}));
    });
    // The fake opens the fifo once the write is in flight; a write ended
    // before that would leave nobody to release.
    const QByteArray fifo_name = QFile::encodeName(release_fifo);
    const auto released = [&fifo_name] {
        const int descriptor = ::open(fifo_name.constData(), O_WRONLY | O_NONBLOCK);
        if (descriptor < 0)
            return false;
        const bool written = ::write(descriptor, "go\n", 3) == 3;
        ::close(descriptor);
        return written;
    };
    bool was_released = false;
    for (int round = 0; round < 3000 && !was_released; ++round)
    {
        if (write.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready)
            break;
        was_released = released();
    }
    EXPECT_TRUE(was_released) << "the write ended before the fake could be released";
    ASSERT_EQ(write.wait_for(std::chrono::milliseconds(generous_timeout_ms)), std::future_status::ready);
    EXPECT_TRUE(write.get()) << warnings.messages().join('\n').toStdString();
    // The first ExifTool and the one that replaced it after the hung read;
    // none was ended or started for the write.
    const QList<QByteArray> started = pids();
    ASSERT_EQ(started.size(), 2);
    EXPECT_FALSE(process_has_ended(started[1]));
    EXPECT_FALSE(exiftool::is_stuck()) << "its answer ends the short waits";
}

TEST_F(recovery_test, FloodedAnswerEndsTheChildAndTheNextCommandIsServed)
{
    exiftool::set_answer_limit(256 * 1024);
    warning_capture warnings;
    exiftool_worker_init();
    // Four times the limit, then silence: without the limit the command
    // would wait for its end marker until its time-out.
    const auto flooded = exiftool::start_task("@flood:1024\n");
    EXPECT_FALSE(flooded->wait(generous_timeout_ms));
    EXPECT_EQ(flooded->error_code(), exif_error::answer_too_large);
    EXPECT_TRUE(any_contains(warnings.messages(), "more than 262144 bytes"));

    const auto next = exiftool::start_task("next\n");
    ASSERT_TRUE(next->wait(generous_timeout_ms));
    EXPECT_EQ(next->data(), "-Arg=next\n");
    const QList<QByteArray> started = pids();
    ASSERT_EQ(started.size(), 2);
    EXPECT_TRUE(process_has_ended(started[0]));
}
// Reads that stall on their own files (a share that stopped answering)
// and are given up, by their time-out or by the load that waited for them,
// are those files' failures: however many come in a row, ExifTool is not
// given up, no restart waits for a pause, and the next healthy read is
// served by a fresh ExifTool, waiting for it to start.
TEST_F(recovery_test, ReadsGivenUpForTheirOwnFilesNeverGiveUpOnExifTool)
{
    struct way
    {
        const char* name;
        bool stopped_by_caller;
    };
    const way ways[] = {{"time-out", false}, {"the caller gives up", true}};
    const QString hanging = folder.filePath("hang-forever.jpg");
    QFile::copy(photo, hanging);
    EXPECT_EQ(exiftool::read_tags(photo), exif_tag_map({{"Arg", photo}}));
    // A counted restart would be refused past two, and a paced one would
    // outlast every wait below.
    exiftool::set_restart_limit(2);
    exiftool::set_restart_pause(10 * generous_timeout_ms);
    warning_capture warnings;
    for (const way& w : ways)
    {
        for (int stalled = 0; stalled < 8; ++stalled)
        {
            std::atomic<bool> stop{false};
            const exiftool_stop_when stopping(&stop);
            std::thread giving_up;
            if (w.stopped_by_caller)
            {
                exiftool::set_command_timeout(generous_timeout_ms);
                giving_up = std::thread([&stop] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    stop = true;
                });
            }
            else
            {
                exiftool::set_command_timeout(150);
                exiftool::set_timeout_while_stuck(150);
            }
            EXPECT_TRUE(exiftool::read_tags(hanging).empty()) << w.name << " " << stalled;
            if (giving_up.joinable())
                giving_up.join();
        }
        exiftool::set_command_timeout(generous_timeout_ms);
        exiftool::set_timeout_while_stuck(generous_timeout_ms);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(exiftool::read_tags(photo), exif_tag_map({{"Arg", photo}})) << w.name;
        EXPECT_LT(elapsed.elapsed(), generous_timeout_ms / 3) << w.name;
    }
    EXPECT_FALSE(any_contains(warnings.messages(), "giving up")) << warnings.messages().join('\n').toStdString();
    EXPECT_FALSE(any_contains(warnings.messages(), "Starting ExifTool again in"));
}
}  // namespace
}  // namespace zev::test
