// A small file system of its own (tmpfs) over a folder for the life of the
// guard, to see what the program does when a drive fills up. Mounting needs
// the right to mount (root in a test container); where it is missing,
// mounted() is false and why() says so, for the test to skip.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace test_support
{
class small_disk
{
public:
    small_disk(const QString& folder, std::uint64_t bytes) : native(QFile::encodeName(folder))
    {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (::mount("tmpfs", native.constData(), "tmpfs", 0, options.c_str()) == 0)
            is_mounted = true;
        else
            reason = "a tmpfs cannot be mounted here (" + std::string(std::strerror(errno)) + ")";
    }
    ~small_disk()
    {
        if (is_mounted)
            ::umount2(native.constData(), MNT_DETACH);
    }
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;

    bool mounted() const { return is_mounted; }
    const std::string& why() const { return reason; }

    // The bytes still free for files.
    std::uint64_t room() const
    {
        struct statvfs drive;
        if (::statvfs(native.constData(), &drive) != 0)
            return 0;
        return static_cast<std::uint64_t>(drive.f_bavail) * drive.f_frsize;
    }

    // Fills the drive with a file at filler until only about left bytes
    // stay free; false when it cannot.
    bool fill_leaving(const QString& filler, std::uint64_t left) const
    {
        const std::uint64_t free_now = room();
        if (free_now <= left)
            return true;
        QFile file(filler);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(static_cast<int>(free_now - left), 'f');
        return file.write(block) == block.size() && file.flush();
    }

private:
    QByteArray native;
    bool is_mounted = false;
    std::string reason;
};
}  // namespace test_support
