// Whether a missing folder may be made, or a folder that is there written
// into: not on the disk beneath a card or drive that was removed, where the
// save would land, unasked, in the folder the card was mounted on. Decided
// by the file system alone.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QString>

namespace vel
{
class removed_card
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // Why the missing folder must not be made, empty when it may. Its
    // nearest folder that is there decides: it is refused when it is not on
    // device_seen (the device the folder was on when last seen, if it was),
    // or when it is an empty folder under /media, /run/media or /mnt on the
    // same file system as its parent and that mount root, the stand-in a
    // removed card leaves (a mounted empty disk's root, and an empty folder
    // on such a disk, are on a file system of their own and are used).
    // Looks at the disk on the calling thread.
    static QString why_not_made(const QString& folder, std::optional<quint64> device_seen);

    // Why the folder that is there must not be written into, empty when it
    // may: the same rule for the folder itself, since a card's own mount
    // point stays behind as an empty folder on the disk beneath when the
    // card goes. Looks at the disk on the calling thread.
    static QString why_not_used(const QString& folder, std::optional<quint64> device_seen);

    // The device the folder is on; none when it cannot be looked at.
    static std::optional<quint64> device_of(const QString& folder);

    // What the rules read of the mounts: the text of /etc/fstab and the
    // kernel's mount table of this process. A folder that fstab names as a
    // mount point and that is not mounted now is such a card's mount point
    // wherever it lies (/srv/card): nothing is made in it or written there.
    struct mount_tables
    {
        std::string fstab;
        std::string mounted;  // in the form of /proc/self/mountinfo
    };
    // Whether the folder (a whole path) is a mount point the tables' fstab
    // names that is not mounted now; also when a link leads to one.
    static bool unmounted_fstab_point(const QString& folder, const mount_tables& tables);
    // Where the rules take the tables from; an empty source: the system's own.
    static void set_mount_tables_source(std::function<mount_tables()> source);
};
}  // namespace vel
