// A FAT card for the life of the guard: an image file formatted FAT and
// mounted through FUSE over a folder. Such a card keeps no permission bits
// (setting them fails) and finds names without regard to case. Where the
// tools (mkfs.vfat, fusefat) or /dev/fuse are missing, mounted() is false
// and why() says so, for the test to skip.
#pragma once

#include <string>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace test_support
{
class fat_card
{
public:
    // image is the card's file (made here), folder an empty folder to mount it over.
    fat_card(const QString& image, const QString& folder) : mount_point(folder)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"), {"/usr/sbin", "/sbin", "/usr/bin"}).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("fusefat")).isEmpty())
        {
            reason = "mkfs.vfat or fusefat is not installed";
            return;
        }
        QDir().mkpath(folder);
        const QString mkfs =
            QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"), {"/usr/sbin", "/sbin", "/usr/bin"});
        if (run(mkfs, {"-C", image, "4096"}) != 0)
        {
            reason = "mkfs.vfat cannot make a card image";
            return;
        }
        if (run(QStringLiteral("fusefat"), {"-o", "rw+", image, folder}) != 0)
        {
            reason = "fusefat cannot mount a card here (no /dev/fuse, or no right to mount)";
            return;
        }
        is_mounted = true;
    }
    ~fat_card()
    {
        if (is_mounted)
            run(QStringLiteral("fusermount"), {"-u", "-z", mount_point});
    }
    fat_card(const fat_card&) = delete;
    fat_card& operator=(const fat_card&) = delete;

    bool mounted() const { return is_mounted; }
    const std::string& why() const { return reason; }

private:
    static int run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(20000))
        {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString mount_point;
    bool is_mounted = false;
    std::string reason;
};
}  // namespace test_support
