// The settings files held by the program: read once at the start into a
// folder of this machine where every store of the run reads and writes them,
// and written back to their place beside the window. What goes back is this
// run's changes over the file as it is there by then, so that another
// instance's changes written meanwhile stay, as QSettings' own sync keeps
// them; and a file that did not answer at the start is never written over.
#include <chrono>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <QSettings>
#include <QTemporaryDir>

#include <linux/magic.h>
#include <sys/vfs.h>

#include <gtest/gtest.h>

#include "tests/support/stalled_mount.h"
#include "toolkit/log/held_settings.h"

namespace
{
class HeldSettings : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous_configuration = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
        QDir().mkpath(folder.filePath(QStringLiteral("config/Kestrune")));
    }
    void TearDown() override
    {
        zev::forget_held_settings();
        qputenv("XDG_CONFIG_HOME", previous_configuration);
        // The stores of later tests find their files where they were.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromLocal8Bit(previous_configuration));
    }
    QString place() const { return folder.filePath(QStringLiteral("config/Kestrune/HeldTest.conf")); }

    QTemporaryDir folder;
    QByteArray previous_configuration;
};

TEST_F(HeldSettings, ThisRunsChangesGoOverTheFileAsItIsThenAndAnotherInstancesStay)
{
    {
        QSettings before(place(), QSettings::IniFormat);
        before.setValue(QStringLiteral("kept"), 1);
        before.setValue(QStringLiteral("changed"), 2);
        before.setValue(QStringLiteral("removed"), 3);
        before.setValue(QStringLiteral("point"), QPointF(1.5, -2));
    }
    ASSERT_TRUE(zev::hold_user_settings({QStringLiteral("HeldTest")}, std::chrono::milliseconds(10000)));
    EXPECT_EQ(zev::held_settings_target(), place());
    {
        zev::held_settings_store store(QStringLiteral("Kestrune"), QStringLiteral("HeldTest"));
        EXPECT_NE(store.fileName(), place()) << "the store works on the held copy";
        EXPECT_EQ(store.value(QStringLiteral("changed")).toInt(), 2);
        EXPECT_EQ(store.value(QStringLiteral("point")).toPointF(), QPointF(1.5, -2));
        store.setValue(QStringLiteral("changed"), 20);
        store.remove(QStringLiteral("removed"));
        store.setValue(QStringLiteral("added"), QStringLiteral("\u00fc, text"));
        store.sync();
        // Another instance writes the file meanwhile.
        QSettings other(place(), QSettings::IniFormat);
        other.setValue(QStringLiteral("theirs"), 4);
        other.setValue(QStringLiteral("kept"), 5);
        other.sync();
        EXPECT_FALSE(store.contains(QStringLiteral("theirs")));
    }
    EXPECT_TRUE(zev::finish_held_settings_writes(std::chrono::milliseconds(20000)));

    const QSettings fresh(place(), QSettings::IniFormat);
    EXPECT_EQ(fresh.value(QStringLiteral("changed")).toInt(), 20);
    EXPECT_FALSE(fresh.contains(QStringLiteral("removed")));
    EXPECT_EQ(fresh.value(QStringLiteral("added")).toString(), QStringLiteral("\u00fc, text"));
    EXPECT_EQ(fresh.value(QStringLiteral("point")), QVariant(QPointF(1.5, -2)));
    EXPECT_EQ(fresh.value(QStringLiteral("theirs")).toInt(), 4) << "the other instance's change stays";
    EXPECT_EQ(fresh.value(QStringLiteral("kept")).toInt(), 5) << "a key this run did not change is theirs";
}

// The copies, synced on the window's thread at every change, are held in
// memory where the machine has a memory file system: a sync's lock file is
// flushed to its drive, which on a disk waits for the disk.
TEST_F(HeldSettings, CopiesAreHeldInMemoryWhereTheMachineHasIt)
{
    struct statfs shared;
    if (::statfs("/dev/shm", &shared) != 0 || shared.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "No memory file system at /dev/shm";
    ASSERT_TRUE(zev::hold_user_settings({QStringLiteral("HeldTest")}, std::chrono::milliseconds(10000)));
    zev::held_settings_store store(QStringLiteral("Kestrune"), QStringLiteral("HeldTest"));
    store.setValue(QStringLiteral("written"), 1);
    store.sync();
    ASSERT_EQ(store.status(), QSettings::NoError);
    struct statfs held;
    ASSERT_EQ(::statfs(QFile::encodeName(QFileInfo(store.fileName()).absolutePath()).constData(), &held), 0);
    EXPECT_TRUE(held.f_type == TMPFS_MAGIC || held.f_type == RAMFS_MAGIC) << store.fileName().toStdString();
    EXPECT_TRUE(store.fileName().startsWith(zev::memory_folder() + QLatin1Char('/')));
}

// A settings file that does not answer at the start: the stores start with
// nothing, within the deadline, and nothing is written over the file.
TEST_F(HeldSettings, AFileThatDoesNotAnswerAtTheStartGivesDefaultsAndIsNotWrittenOver)
{
    test_support::stalled_mount share("HeldTest.conf", 0, 20, test_support::stalling_call::read,
                                      "[General]\nkept=1\n");
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
    ASSERT_TRUE(QFile::link(share.path(), place()));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(zev::hold_user_settings({QStringLiteral("HeldTest")}, std::chrono::milliseconds(1500)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(zev::held_settings_target().isEmpty());
    {
        zev::held_settings_store store(QStringLiteral("Kestrune"), QStringLiteral("HeldTest"));
        EXPECT_FALSE(store.contains(QStringLiteral("kept")));
        store.setValue(QStringLiteral("kept"), 2);
    }
    EXPECT_TRUE(zev::finish_held_settings_writes(std::chrono::milliseconds(1000)));
    share.release();
    EXPECT_FALSE(share.released_by_safety_net());
}
}  // namespace
