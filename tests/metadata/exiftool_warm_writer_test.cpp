// The write that loads ExifTool's writer before the program's first write:
// made only once ExifTool has answered and nothing waits, into a scratch
// file that goes once written.
#include <functional>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/metadata/exiftool_fixture.h"
#include "toolkit/metadata/exiftool.h"

namespace zev::test
{
namespace
{
using warm_writer_test = fake_exiftool_test;

// The scratch file the warm write named, once the fake has read it.
QString scratch_in(const QString& log)
{
    const QRegularExpressionMatch match = QRegularExpression("^(/.*scratch\\.png)$", QRegularExpression::MultilineOption).match(log);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool wait_for(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < generous_timeout_ms)
        QThread::msleep(10);
    return condition();
}

TEST_F(warm_writer_test, WritesOnceAfterTheFirstAnswerBehindTheWaitingCommands)
{
    exiftool_worker_init();
    const QString fifo = make_fifo("hold");
    const auto first = exiftool::start_task("@hold:" + fifo.toUtf8() + "\nfirst\n");
    exiftool::warm_writer();
    const auto second = exiftool::start_task("second\n");
    release(fifo);
    ASSERT_TRUE(first->wait(generous_timeout_ms));
    ASSERT_TRUE(second->wait(generous_timeout_ms));
    ASSERT_TRUE(wait_for([this] { return !scratch_in(log()).isEmpty(); })) << log().toStdString();

    const QString lines = log();
    const QString scratch = scratch_in(lines);
    // After both commands, as a side file's write: tags written into a new
    // file of a PNG's bytes.
    EXPECT_GT(lines.indexOf(scratch), lines.indexOf("second"));
    for (const char* line : {"\n-o\n", "tagged.png\n-m\n", "-Description=", "-Orientation#=1", "-DerivedFromDocumentID="})
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << lines.toStdString();
    // The scratch file and its folder go once it is answered.
    EXPECT_TRUE(wait_for([&] { return !QFileInfo::exists(QFileInfo(scratch).path()); })) << scratch.toStdString();

    // Once: later answers make no other.
    const auto third = exiftool::start_task("third\n");
    ASSERT_TRUE(third->wait(generous_timeout_ms));
    EXPECT_EQ(log().count("scratch.png"), 1);
}

TEST_F(warm_writer_test, WaitsForAFirstAnswer)
{
    exiftool_worker_init();
    exiftool::warm_writer();
    // The worker has the request before this command: both are queued calls
    // to its thread.
    const auto first = exiftool::start_task("first\n");
    ASSERT_TRUE(first->wait(generous_timeout_ms));
    ASSERT_TRUE(wait_for([this] { return !scratch_in(log()).isEmpty(); })) << log().toStdString();
    EXPECT_GT(log().indexOf("scratch.png"), log().indexOf("first"));
}
}  // namespace
}  // namespace zev::test
