// Making the output folder ready: what stands at its path decides, and the
// reason given names what is there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

#include "src/document/output_folder.h"
#include "src/document/removed_card.h"
#include "tests/support/small_disk.h"

namespace
{
QByteArray bytes_of(const QString& file)
{
    QFile read(file);
    return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
}

// A file of the user's at the folder's path is no folder: no save goes there,
// nothing is made over it, and the reason says it is a file (not that a card
// was removed, nor only that the folder could not be made).
TEST(OutputFolder, AFileAtTheFoldersPathIsNamedAsAFileAndStaysAsItIs)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString photos = root.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    const QString photo = photos + "/a.jpg";
    struct row
    {
        const char* what;
        QString file;           // the user's file, where the folder would be
        QString chosen_folder;  // as the save panel holds it
        bool seen_before;
    };
    const row rows[] = {
        {"a chosen folder seen before", root.filePath("out"), root.filePath("out") + "/", true},
        {"a chosen folder not seen yet", root.filePath("fresh"), root.filePath("fresh") + "/", false},
        {"the photo folder's output folder", photos + "/output", photos + "/", true},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        const QByteArray content = QByteArray("the user's notes: ") + r.what;
        {
            QFile file(r.file);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(content), content.size());
        }
        QString why;
        std::optional<quint64> device;
        if (r.seen_before)
            device = vel::removed_card::device_of(root.path());
        EXPECT_TRUE(vel::output_folder_maker::ready(r.chosen_folder, photo, device, false, why).isEmpty());
        EXPECT_EQ(why, QString("the output folder \"%1/\" is a file, not a folder").arg(r.file));
        EXPECT_EQ(bytes_of(r.file), content) << "the file stays as it was";
    }
}

// A missing folder is made with its missing parents, unless its nearest
// folder that is there is where a removed card was: on another drive than
// the folder was seen on, or an empty folder under the mount roots of
// removable drives that is no file system of its own.
TEST(OutputFolder, AMissingFolderIsMadeUnlessItWouldLandBeneathARemovedCard)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Beneath /media, as a card's mount point would be; removed at the end.
    const QString under_media = QString("/media/veltrim-output-folder-test-%1").arg(QCoreApplication::applicationPid());
    struct cleanup
    {
        QString folder;
        ~cleanup() { QDir(folder).removeRecursively(); }
    } remove_under_media{under_media};
    const auto made_in = [](const QString& folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };

    struct row
    {
        const char* what;
        QString folder;                       // the missing output folder
        std::function<void(std::optional<quint64>&)> world;  // sets the disks up, and the device last seen
        bool made;
        QString why;  // when not made: after "the output folder \"<folder>/\" is gone, and "
    };
    const QString card = root.filePath("card");
    std::unique_ptr<test_support::small_disk> mounted_under_media;
    const row rows[] = {
        {"a new folder, never seen", root.filePath("new/deeper/out"), [](std::optional<quint64>&) {}, true, {}},
        {"a folder the user deleted", root.filePath("out"),
         [&](std::optional<quint64>& seen) { seen = vel::removed_card::device_of(root.path()); }, true, {}},
        {"a folder on a card removed since it was seen", card + "/photos/out",
         [&](std::optional<quint64>& seen) {
             ASSERT_TRUE(QDir().mkpath(card));
             test_support::small_disk disk(card, 1 << 20);
             if (!disk.mounted())
                 GTEST_SKIP() << disk.why();
             ASSERT_TRUE(QDir().mkpath(card + "/photos/out"));
             seen = vel::removed_card::device_of(card + "/photos/out");
         },
         false, "\"" + card + "\" is not on the drive it was on (a drive or card removed?)"},
        {"the empty mount point of a card removed before it was seen", under_media + "/out",
         [&](std::optional<quint64>&) {
             if (!QDir().mkpath(under_media))
                 GTEST_SKIP() << "no folder can be made beneath /media";
         },
         false, "\"" + under_media + "\" is the empty folder a removed drive or card leaves behind"},
        {"a folder beneath /media with the user's files", under_media + "/out",
         [&](std::optional<quint64>&) {
             QFile note(under_media + "/notes.txt");
             ASSERT_TRUE(note.open(QIODevice::WriteOnly));
         },
         true, {}},
        {"an empty disk mounted beneath /media", under_media + "/disk/out",
         [&](std::optional<quint64>&) {
             ASSERT_TRUE(QDir().mkpath(under_media + "/disk"));
             mounted_under_media = std::make_unique<test_support::small_disk>(under_media + "/disk", 1 << 20);
             if (!mounted_under_media->mounted())
                 GTEST_SKIP() << mounted_under_media->why();
         },
         true, {}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        std::optional<quint64> device;
        r.world(device);
        if (HasFatalFailure() || IsSkipped())
            return;
        QString why;
        const QString ready = vel::output_folder_maker::ready(r.folder + "/", QString(), device, false, why);
        if (r.made)
        {
            EXPECT_EQ(ready, r.folder + "/");
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            EXPECT_TRUE(QFileInfo(r.folder).isDir());
            EXPECT_EQ(device, vel::removed_card::device_of(r.folder)) << "the folder is kept with its drive";
        }
        else
        {
            EXPECT_TRUE(ready.isEmpty());
            EXPECT_EQ(why, "the output folder \"" + r.folder + "/\" is gone, and " + r.why +
                               "; it is not made there, so that nothing lands on the disk beneath");
            EXPECT_FALSE(QFileInfo::exists(r.folder));
            EXPECT_TRUE(made_in(r.folder.startsWith(card) ? card : under_media).isEmpty()) << "nothing made";
        }
    }
    mounted_under_media.reset();
}

// A folder that is there is written into, unless it is what a removed card
// left behind: the card's own mount point, an empty folder on the disk
// beneath, found on another drive than the folder was seen on, or (never
// seen) empty under the mount roots of removable drives and no file system
// of its own.
TEST(OutputFolder, AFolderThatIsThereIsUsedUnlessARemovedCardLeftIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString under_media = QString("/media/veltrim-output-folder-there-%1").arg(QCoreApplication::applicationPid());
    struct cleanup
    {
        QString folder;
        ~cleanup() { QDir(folder).removeRecursively(); }
    } remove_under_media{under_media};
    ASSERT_TRUE(QDir().mkpath(under_media)) << "no folder can be made beneath /media";
    std::unique_ptr<test_support::small_disk> mounted;

    struct row
    {
        const char* what;
        QString folder;  // the output folder, there when asked
        QString photo;   // the photo saved, if any
        std::function<void(std::optional<quint64>&)> world;  // sets the disks up, and the device last seen
        QString why;     // when refused: after "the output folder \"<folder>/\" "
    };
    const QString card = root.filePath("card");
    const QString empty_under_media = under_media + "/card";
    const QString disk_under_media = under_media + "/disk";
    const QString with_files = under_media + "/notes";
    const QString photos_under_media = under_media + "/photos";
    const row rows[] = {
        {"an empty folder seen on this drive", root.filePath("empty"), QString(),
         [&](std::optional<quint64>& seen) {
             ASSERT_TRUE(QDir().mkpath(root.filePath("empty")));
             seen = vel::removed_card::device_of(root.filePath("empty"));
         },
         {}},
        {"an empty folder never seen", root.filePath("fresh"), QString(),
         [&](std::optional<quint64>&) { ASSERT_TRUE(QDir().mkpath(root.filePath("fresh"))); }, {}},
        {"a card's mount point, the card removed since it was seen", card, QString(),
         [&](std::optional<quint64>& seen) {
             ASSERT_TRUE(QDir().mkpath(card));
             test_support::small_disk disk(card, 1 << 20);
             ASSERT_TRUE(disk.mounted()) << disk.why();
             seen = vel::removed_card::device_of(card);
         },
         "is not on the drive it was on (a drive or card removed?)"},
        {"the empty mount point of a card removed before it was seen", empty_under_media, QString(),
         [&](std::optional<quint64>&) { ASSERT_TRUE(QDir().mkpath(empty_under_media)); },
         "is the empty folder a removed drive or card leaves behind"},
        {"the same, seen only after the card was removed", empty_under_media, QString(),
         [&](std::optional<quint64>& seen) { seen = vel::removed_card::device_of(empty_under_media); },
         "is the empty folder a removed drive or card leaves behind"},
        {"an empty disk mounted beneath /media", disk_under_media, QString(),
         [&](std::optional<quint64>&) {
             ASSERT_TRUE(QDir().mkpath(disk_under_media));
             mounted = std::make_unique<test_support::small_disk>(disk_under_media, 1 << 20);
             ASSERT_TRUE(mounted->mounted()) << mounted->why();
         },
         {}},
        {"an empty folder on a disk mounted beneath /media", disk_under_media + "/exports", QString(),
         [&](std::optional<quint64>&) { ASSERT_TRUE(QDir().mkpath(disk_under_media + "/exports")); }, {}},
        {"a folder beneath /media with the user's files", with_files, QString(),
         [&](std::optional<quint64>&) {
             ASSERT_TRUE(QDir().mkpath(with_files));
             QFile note(with_files + "/notes.txt");
             ASSERT_TRUE(note.open(QIODevice::WriteOnly));
         },
         {}},
        {"the photo's own empty output folder beneath /media", photos_under_media + "/output", photos_under_media + "/a.jpg",
         [&](std::optional<quint64>&) {
             ASSERT_TRUE(QDir().mkpath(photos_under_media + "/output"));
             QFile photo(photos_under_media + "/a.jpg");
             ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
         },
         {}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        std::optional<quint64> device;
        r.world(device);
        if (HasFatalFailure())
            return;
        const std::optional<quint64> seen = device;
        QString why;
        const QString chosen = r.photo.isEmpty() ? r.folder + "/" : QFileInfo(r.photo).path() + "/";
        const QString ready = vel::output_folder_maker::ready(chosen, r.photo, device, true, why);
        if (r.why.isEmpty())
        {
            EXPECT_EQ(ready, r.folder + "/");
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            EXPECT_EQ(device, vel::removed_card::device_of(r.folder)) << "the folder is kept with its drive";
        }
        else
        {
            EXPECT_TRUE(ready.isEmpty());
            EXPECT_EQ(why, "the output folder \"" + r.folder + "/\" " + r.why +
                               "; nothing is written there, so that nothing lands on the disk beneath");
            EXPECT_EQ(device, seen) << "the drive it was seen on is kept";
        }
    }
    mounted.reset();
}
}  // namespace

// A card mounted by /etc/fstab at a point of the user's choosing (/srv/card,
// not under the mount roots of removable drives) that is not mounted now:
// its mount point is an empty folder on the disk beneath, and nothing is
// made in it nor written into it. The rule reads the fstab-style table and
// the mount table it is given; a point that is mounted, a folder fstab does
// not name, and fstab's swap and comment lines change nothing.
TEST(OutputFolder, NothingGoesIntoAMountPointOfFstabWithNothingMountedOnIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString card = root.filePath("srv/card one");
    ASSERT_TRUE(QDir().mkpath(card));
    QString escaped = card;
    escaped.replace(' ', "\\040");
    const std::string fstab = "# <file system> <mount point> <type> <options> <dump> <pass>\n"
                              "UUID=1234 / ext4 errors=remount-ro 0 1\n"
                              "/swapfile none swap sw 0 0\n"
                              "LABEL=CARD " + QFile::encodeName(escaped).toStdString() + " vfat noauto,user 0 0\n";
    const std::string root_only = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    const std::string card_mounted =
        root_only + "40 22 179:1 / " + QFile::encodeName(escaped).toStdString() + " rw - vfat /dev/mmcblk0p1 rw\n";
    struct tables_in_use
    {
        ~tables_in_use() { vel::removed_card::set_mount_tables_source({}); }
    } restore;

    struct row
    {
        const char* what;
        QString chosen;       // the output folder chosen
        std::string mounted;  // the mount table now
        QString nearest;      // refused: the mount point named; empty: made (or used)
    };
    const row rows[] = {
        {"a folder to be made in the unmounted point", card + "/out", root_only, card},
        {"a folder deeper in it", card + "/photos/2026/out", root_only, card},
        {"the unmounted point itself, there and empty", card, root_only, card},
        {"the point while the card is mounted", card + "/mounted-out", card_mounted, QString()},
        {"a folder beside the point", root.filePath("srv/elsewhere"), root_only, QString()},
        // Without /proc nothing tells whether the card is there: the point
        // (a data disk, maybe) is used as before.
        {"the point itself where the mount table cannot be read", card, std::string(), QString()},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        vel::removed_card::set_mount_tables_source([&fstab, mounted = r.mounted] {
            return vel::removed_card::mount_tables{fstab, mounted};
        });
        EXPECT_EQ(vel::removed_card::unmounted_fstab_point(card, {fstab, r.mounted}), r.mounted == root_only);
        std::optional<quint64> device;
        QString why;
        const QString ready = vel::output_folder_maker::ready(r.chosen + "/", QString(), device, false, why);
        if (r.nearest.isEmpty())
        {
            EXPECT_EQ(ready, r.chosen + "/");
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            EXPECT_TRUE(QFileInfo(r.chosen).isDir());
            continue;
        }
        EXPECT_TRUE(ready.isEmpty());
        const QString expected =
            r.chosen == card
                ? "the output folder \"" + card + "/\" is the mount point of a drive or card that is not mounted "
                                                  "now; nothing is written there, so that nothing lands on the disk beneath"
                : "the output folder \"" + r.chosen + "/\" is gone, and \"" + card +
                      "\" is the mount point of a drive or card that is not mounted now; it is not made there, so "
                      "that nothing lands on the disk beneath";
        EXPECT_EQ(why, expected);
        EXPECT_FALSE(QFileInfo::exists(r.chosen) && r.chosen != card) << "nothing made";
    }
    // The card's folder holds only what was made while the card was mounted.
    EXPECT_EQ(QDir(card).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"mounted-out"});
}
