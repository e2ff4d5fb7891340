// ExifTool holds its standard streams and nothing else the program has open:
// a pipe that another part of the program opened without close-on-exec (as
// the D-Bus library's to the bus daemon it launches) must not reach it, or
// that part waits for the pipe's end for as long as ExifTool runs.
#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/metadata/exiftool_fixture.h"
#include "toolkit/metadata/exiftool.h"

namespace zev::test
{
namespace
{
// What a descriptor refers to, as the kernel names it ("pipe:[1234]").
QString link_of(const QString& path)
{
    char target[256];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
    return length > 0 ? QString::fromLocal8Bit(target, int(length)) : QString();
}

TEST_F(fake_exiftool_test, ExifToolHoldsNoDescriptorOpenedElsewhere)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);  // no close-on-exec
    const QSet<QString> foreign = {link_of(QStringLiteral("/proc/self/fd/%1").arg(ends[0])),
                                   link_of(QStringLiteral("/proc/self/fd/%1").arg(ends[1]))};
    const QString pid_file = folder.filePath(QStringLiteral("pid"));
    qputenv("VELTRIM_FAKE_EXIFTOOL_PID", QFile::encodeName(pid_file));

    exiftool_worker_init();
    const bool answered = exiftool::start_task("x\n")->wait(generous_timeout_ms);
    qunsetenv("VELTRIM_FAKE_EXIFTOOL_PID");
    ::close(ends[0]);
    ::close(ends[1]);
    ASSERT_TRUE(answered);

    QFile file(pid_file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString pid = QString::fromLatin1(file.readAll().trimmed());
    ASSERT_FALSE(pid.isEmpty());
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList held = descriptors.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    ASSERT_TRUE(held.contains(QStringLiteral("0")) && held.contains(QStringLiteral("1")) &&
                held.contains(QStringLiteral("2")));
    for (const QString& link : foreign)
        ASSERT_TRUE(link.startsWith(QStringLiteral("pipe:["))) << link.toStdString();
    for (const QString& name : held)
        EXPECT_FALSE(foreign.contains(link_of(descriptors.filePath(name))))
            << "ExifTool holds the program's pipe as descriptor " << name.toStdString();
}
}  // namespace
}  // namespace zev::test
