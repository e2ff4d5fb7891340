// ExifTool must not outlive the program, even when the program ends without
// its orderly shutdown.
#include <cstdlib>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/metadata/exiftool_fixture.h"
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
}  // namespace
}  // namespace zev::test
