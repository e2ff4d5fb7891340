// An ExifTool that talks out of turn or keeps flooding its output costs the
// log a few lines and the machine a few restarts: stray lines are counted,
// restarts in a row come ever more slowly and stop at a limit, after which
// commands fail at once with that reason.
#include <functional>
#include <iterator>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/metadata/exiftool_fixture.h"
#include "toolkit/metadata/exiftool.h"

namespace zev::test
{
namespace
{
class chatter_test : public fake_exiftool_test
{
protected:
    void SetUp() override
    {
        fake_exiftool_test::SetUp();
        starts_file = folder.filePath("starts");
        qputenv("VELTRIM_FAKE_EXIFTOOL_STARTS", QFile::encodeName(starts_file));
        photo = write_photo();
    }

    // When each fake started, in seconds, oldest first.
    std::vector<double> start_times() const
    {
        std::vector<double> times;
        QFile file(starts_file);
        if (file.open(QIODevice::ReadOnly))
        {
            for (const QByteArray& line : file.readAll().split('\n'))
            {
                if (!line.trimmed().isEmpty())
                    times.push_back(line.toDouble());
            }
        }
        return times;
    }

    QString starts_file;
    QString photo;
};

bool wait_until(const std::function<bool()>& condition)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition())
    {
        if (elapsed.elapsed() > generous_timeout_ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

int count_containing(const QStringList& messages, const QString& text)
{
    int count = 0;
    for (const QString& message : messages)
        count += message.contains(text) ? 1 : 0;
    return count;
}

// The stray lines come each in a write of its own, or all in one read.
class stray_lines_test : public chatter_test, public ::testing::WithParamInterface<bool>
{
};

TEST_P(stray_lines_test, AreCountedRatherThanLoggedEach)
{
    const QString done = folder.filePath("chatter-done");
    qputenv("VELTRIM_FAKE_EXIFTOOL_CHATTER", "300:" + QFile::encodeName(done));
    if (GetParam())
        qputenv("VELTRIM_FAKE_EXIFTOOL_CHATTER_AT_ONCE", "1");
    warning_capture warnings;
    exiftool_worker_init();
    ASSERT_TRUE(wait_until([&done] { return QFile::exists(done); }));
    // The driver has read the stray lines once it logged the first of them.
    ASSERT_TRUE(wait_until(
        [&warnings] { return count_containing(warnings.messages(), "command queue is empty") >= 3; }));

    // The stray lines still lead the first command's output; sending the
    // command ends the stray stream and brings its count to the log.
    const auto first = exiftool::start_task("x\n");
    ASSERT_TRUE(first->wait(generous_timeout_ms));
    EXPECT_TRUE(first->data().startsWith("{ready}\n"));
    EXPECT_TRUE(first->data().endsWith("-Arg=x\n"));

    const QStringList messages = warnings.messages();
    EXPECT_EQ(count_containing(messages, "command queue is empty"), 3) << messages.join('\n').toStdString();
    EXPECT_EQ(count_containing(messages, "more lines of output while no command was in flight"), 1)
        << messages.join('\n').toStdString();
    EXPECT_LE(messages.size(), 5) << messages.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writes, stray_lines_test, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "AllAtOnce" : "EachOnItsOwn";
                         });

TEST_F(chatter_test, RestartsComeEverMoreSlowlyAndStopAtTheLimit)
{
    qputenv("VELTRIM_FAKE_EXIFTOOL_FLOOD_AT_START", "1");
    exiftool::set_answer_limit(64 * 1024);
    exiftool::set_restart_pause(100);
    exiftool::set_restart_limit(4);
    warning_capture warnings;
    exiftool_worker_init();
    ASSERT_TRUE(wait_until([&warnings] { return count_containing(warnings.messages(), "giving up") > 0; }))
        << start_times().size() << " starts";

    // The first start and four restarts: the first at once, each later one
    // after twice the pause before.
    const std::vector<double> starts = start_times();
    ASSERT_EQ(starts.size(), 5u);
    const double pauses[] = {0.0, 0.1, 0.2, 0.4};
    for (size_t restart = 0; restart < 4; ++restart)
        EXPECT_GE(starts[restart + 1] - starts[restart], pauses[restart] - 0.005) << "restart " << restart + 1;

    // Commands now fail at once, with that reason, and start nothing.
    exiftool::set_timeout_while_stuck(generous_timeout_ms);
    QElapsedTimer elapsed;
    elapsed.start();
    const auto refused = exiftool::start_task("x\n");
    EXPECT_FALSE(refused->wait(generous_timeout_ms));
    EXPECT_EQ(refused->error_code(), exif_error::restarts_exhausted);
    EXPECT_TRUE(exiftool::read_tags(photo).empty());
    EXPECT_LT(elapsed.elapsed(), generous_timeout_ms / 3);
    EXPECT_EQ(start_times().size(), 5u);
    // A few lines per start (the first three stray lines, the flood, the
    // count of the other stray lines) and the one giving up, not one per
    // flooded piece.
    EXPECT_LE(warnings.messages().size(), 5 * 5 + 1) << warnings.messages().join('\n').toStdString();
}

TEST_F(chatter_test, AnAnswerBetweenFailuresKeepsTheRestartsImmediate)
{
    exiftool::set_answer_limit(64 * 1024);
    // A paced restart would outlast every wait below, and a second restart
    // in a row would be refused.
    exiftool::set_restart_pause(10 * generous_timeout_ms);
    exiftool::set_restart_limit(1);
    exiftool_worker_init();
    for (int round = 0; round < 3; ++round)
    {
        const auto flooded = exiftool::start_task("@flood:256\n");
        EXPECT_FALSE(flooded->wait(generous_timeout_ms));
        EXPECT_EQ(flooded->error_code(), exif_error::answer_too_large);
        const auto next = exiftool::start_task("next\n");
        ASSERT_TRUE(next->wait(generous_timeout_ms)) << "round " << round;
        EXPECT_EQ(next->data(), "-Arg=next\n");
    }
    EXPECT_EQ(start_times().size(), 4u);
}
TEST_F(chatter_test, AProgramThatCannotStartIsTriedUpToTheLimitWithoutPauses)
{
    use_exiftool_program(folder.filePath("no-such-exiftool"));
    // A pause would outlast every wait below.
    exiftool::set_restart_pause(10 * generous_timeout_ms);
    exiftool::set_restart_limit(3);
    exiftool_worker_init();
    const exif_error expected[] = {exif_error::process_not_running, exif_error::process_not_running,
                                   exif_error::process_not_running, exif_error::restarts_exhausted,
                                   exif_error::restarts_exhausted};
    for (size_t command = 0; command < std::size(expected); ++command)
    {
        const auto response = exiftool::start_task("x\n");
        EXPECT_FALSE(response->wait(generous_timeout_ms));
        EXPECT_EQ(response->error_code(), expected[command]) << "command " << command;
    }
}

// A fresh ExifTool started after a command failed on its own answers a
// command of no file first; one that fails even that is ExifTool failing,
// and is counted up to the limit, after which commands fail at once.
TEST_F(chatter_test, AFreshExifToolThatFailsACommandOfNoFileIsCountedUpToTheLimit)
{
    exiftool::set_answer_limit(64 * 1024);
    exiftool::set_restart_pause(50);
    exiftool::set_restart_limit(2);
    warning_capture warnings;
    exiftool_worker_init();
    const auto first = exiftool::start_task("x\n");
    ASSERT_TRUE(first->wait(generous_timeout_ms));
    // Every ExifTool started from now on floods its output.
    qputenv("VELTRIM_FAKE_EXIFTOOL_FLOOD_AT_START", "1");
    const auto flooded = exiftool::start_task("@flood:256\n");
    EXPECT_FALSE(flooded->wait(generous_timeout_ms));
    EXPECT_EQ(flooded->error_code(), exif_error::answer_too_large);
    ASSERT_TRUE(wait_until([&warnings] { return count_containing(warnings.messages(), "giving up") > 0; }))
        << start_times().size() << " starts";
    // The first, the fresh one after the flooded command, and the two restarts counted.
    EXPECT_EQ(start_times().size(), 4u);
    const auto refused = exiftool::start_task("x\n");
    EXPECT_FALSE(refused->wait(generous_timeout_ms));
    EXPECT_EQ(refused->error_code(), exif_error::restarts_exhausted);
}

}  // namespace
}  // namespace zev::test
