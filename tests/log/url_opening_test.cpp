// The desktop's opener is started with the address and only its standard
// streams: a pipe the program holds without close-on-exec does not reach it
// (nor the browser it would start).
#include "toolkit/log/url_opening.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
QString link_of(const QString& path)
{
    char target[256];
    // readlink adds no closing zero, so its length has to be passed on. A failure gives -1 and
    // ends as an empty string.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
    return length > 0 ? QString::fromLocal8Bit(target, int(length)) : QString();
}

TEST(UrlOpening, TheOpenerGetsTheAddressAndNoDescriptorOfTheProgram)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A stand-in "xdg-open" that writes its address and what its descriptors
    // refer to.
    const QString report = folder.filePath(QStringLiteral("report"));
    QFile opener(folder.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script writes to a ".part" file and renames it when done, so the report exists only once
    // it is complete and the waiting loop cannot read half of it.
    opener.write(QStringLiteral("#!/bin/sh\n"
                                "{ echo \"$1\"; for f in /proc/$$/fd/*; do readlink \"$f\"; done; } > '%1.part'\n"
                                "mv '%1.part' '%1'\n")
                     .arg(report)
                     .toUtf8());
    opener.close();
    // Without the execute permission the search through PATH would pass over the script.
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path_before = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder.path()) + ":/usr/bin:/bin");

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);  // no close-on-exec
    // A pipe's link reads "pipe:[number]" and names the pipe itself, so it is recognised in the
    // opener even under another descriptor number. It has to be read before the ends are closed.
    const QStringList foreign = {link_of(QStringLiteral("/proc/self/fd/%1").arg(ends[0])),
                                 link_of(QStringLiteral("/proc/self/fd/%1").arg(ends[1]))};
    // The space in the name shows that the address arrives as one argument and unencoded. For a
    // local file the opener gets the plain path.
    const QUrl address = QUrl::fromLocalFile(folder.filePath(QStringLiteral("help page.html")));
    const bool started = zev::open_url_outside(address);
    ::close(ends[0]);
    ::close(ends[1]);
    // PATH is restored before the result is asserted, because a failed ASSERT leaves the test at
    // once.
    qputenv("PATH", path_before);
    ASSERT_TRUE(started);

    const QDeadlineTimer bound(20000);  // a hang, never a measure of speed
    // The opener runs on its own after the call has returned, so its report has to be waited for.
    while (!QFile::exists(report) && !bound.hasExpired())
        QThread::msleep(10);
    QFile written(report);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the opener did not run";
    const QStringList lines = QString::fromLocal8Bit(written.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), folder.filePath(QStringLiteral("help page.html")));
    // An empty link from a failed readlink would match no line and let the check below pass
    // without testing anything.
    for (const QString& link : foreign)
        ASSERT_TRUE(link.startsWith(QStringLiteral("pipe:["))) << link.toStdString();
    // The first line is the address; the rest are the opener's descriptors.
    for (const QString& line : lines.mid(1))
        EXPECT_FALSE(foreign.contains(line)) << "the opener holds the program's pipe";
}

TEST(UrlOpening, WithoutAnOpenerNothingIsStarted)
{
    const QByteArray path_before = qgetenv("PATH");
    QTemporaryDir empty;
    // An empty folder as the whole PATH leaves no opener to be found.
    qputenv("PATH", QFile::encodeName(empty.path()));
    EXPECT_FALSE(zev::open_url_outside(QUrl(QStringLiteral("https://example.com/"))));
    qputenv("PATH", path_before);
}
}  // namespace
