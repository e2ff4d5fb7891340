// ExifTool must not outlive the program, even when the program ends without
// its orderly shutdown.
#include <cstdlib>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/metadata/exiftool_fixture.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/metadata/exiftool.h"

namespace zev::test
{
namespace
{
TEST(ExiftoolLifetime, ExifToolEndsWithTheProgram)
{
    if (qEnvironmentVariableIsSet("VELTRIM_EXIFTOOL_CHILD"))
    {
        // The child: start ExifTool, then end abruptly, skipping every
        // shutdown hook.
        use_exiftool_program(fake_exiftool_program());
        exiftool_worker_init();
        const bool answered = exiftool::start_task("x\n")->wait(generous_timeout_ms);
        std::_Exit(answered ? 0 : 1);
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pid_file = folder.filePath("pid");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELTRIM_EXIFTOOL_CHILD", "1");
    environment.insert("VELTRIM_FAKE_EXIFTOOL_PID", pid_file);
    environment.insert("TMPDIR", folder.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ExiftoolLifetime.*"});
    ASSERT_TRUE(child.waitForFinished(generous_timeout_ms));
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();

    QFile file(pid_file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pid = file.readAll().trimmed();
    ASSERT_FALSE(pid.isEmpty());
    // The signal is sent as the child dies; give the fake a moment to act on it.
    for (int i = 0; i < 1000 && !process_has_ended(pid); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(process_has_ended(pid));
}

// Quitting while ExifTool is stuck for good (reading from a drive that
// stopped answering, where not even a kill ends it at once): the program
// ends within its bound, without an abort.
TEST(ExiftoolLifetime, QuittingWhileExifToolIsStuckEndsWithoutAnAbort)
{
    if (qEnvironmentVariableIsSet("VELTRIM_STUCK_EXIFTOOL"))
    {
        // The child: a command ExifTool never answers, then the quit.
        use_exiftool_program(qEnvironmentVariable("VELTRIM_STUCK_EXIFTOOL"));
        exiftool_worker_init();
        const std::shared_ptr<exif_response> unanswered = exiftool::start_task("-ver\n-execute\n");
        QTimer::singleShot(200, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        return;  // on to the program's end
    }

    test_support::stalled_mount disk("stalled.jpg", 4 << 20, 120);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString stand_in = folder.filePath("exiftool");
    QFile script(stand_in);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec cat \"$VELTRIM_STUCK_FILE\" >/dev/null\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELTRIM_STUCK_EXIFTOOL", stand_in);
    environment.insert("VELTRIM_STUCK_FILE", disk.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ExiftoolLifetime.QuittingWhileExifToolIsStuckEndsWithoutAnAbort"});
    ASSERT_TRUE(child.waitForFinished(100000)) << "the program did not end";
    const std::string said = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said;
    EXPECT_EQ(child.exitCode(), 0) << said;
    EXPECT_GE(disk.stalled_reads(), 1) << "ExifTool was not stuck";
    EXPECT_FALSE(disk.released_by_safety_net()) << "the program ended only once ExifTool did";
}
}  // namespace
}  // namespace zev::test
