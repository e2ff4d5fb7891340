// The settings files held by the program: read once at the start into a
// folder of this machine where every store of the run reads and writes them,
// and written back to their place beside the window. What goes back is this
// run's changes over the file as it is there by then, so that another
// instance's changes written meanwhile stay, as QSettings' own sync keeps
// them; and a file that did not answer at the start is never written over.
#include <chrono>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariantMap>

#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "src/settings/settings_keeper.h"
#include "tests/support/small_disk.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/core/writer_identity.h"
#include "toolkit/log/held_settings.h"
#include "toolkit/log/held_settings_folders.h"
#include "wire_fixture.h"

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
        previous_runtime = qgetenv("XDG_RUNTIME_DIR");
        had_runtime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        previous_temporary = qgetenv("TMPDIR");
        had_temporary = qEnvironmentVariableIsSet("TMPDIR");
        QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
        QDir().mkpath(folder.filePath(QStringLiteral("config/Kestrune")));
    }
    void TearDown() override
    {
        zev::forget_held_settings();
        qputenv("XDG_CONFIG_HOME", previous_configuration);
        if (had_runtime)
            qputenv("XDG_RUNTIME_DIR", previous_runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        if (had_temporary)
            qputenv("TMPDIR", previous_temporary);
        else
            qunsetenv("TMPDIR");
        // The stores of later tests find their files where they were.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromLocal8Bit(previous_configuration));
    }
    QString place() const { return folder.filePath(QStringLiteral("config/Kestrune/HeldTest.conf")); }

    // The user's file as a table of settings: every key a value.
    void write_place(const QVariantMap& values) const
    {
        QSettings file(place(), QSettings::IniFormat);
        for (auto value = values.begin(); value != values.end(); ++value)
            file.setValue(value.key(), value.value());
    }
    QVariantMap read_place() const
    {
        const QSettings file(place(), QSettings::IniFormat);
        QVariantMap values;
        for (const QString& key : file.allKeys())
            values.insert(key, file.value(key));
        return values;
    }

    QTemporaryDir folder;
    QByteArray previous_configuration;
    QByteArray previous_runtime;
    QByteArray previous_temporary;
    bool had_runtime = false;
    bool had_temporary = false;
};

const QVariantMap users_settings = {{QStringLiteral("kept"), 1},
                                    {QStringLiteral("changed"), 2},
                                    {QStringLiteral("point"), QPointF(1.5, -2)},
                                    {QStringLiteral("text"), QStringLiteral("\u00fc, text")},
                                    {QStringLiteral("group/inner"), QStringLiteral("deep")}};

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

// A memory folder that is full at the start (any user of the machine may
// fill it), and stays so or is freed during the run: the copy is made where
// it can be whole, and the user's file keeps every value and every key this
// run did not change.
TEST_F(HeldSettings, AFullMemoryFolderLosesNoneOfTheUsersSettings)
{
    struct full_memory_case
    {
        const char* name;
        bool freed_during_the_run;
        // No copy can be made anywhere: the stores use the file in its place.
        bool temporary_folder_full;
    };
    int made = 0;
    for (const full_memory_case& run : {full_memory_case{"full throughout", false, false},
                                        full_memory_case{"freed during the run", true, false},
                                        full_memory_case{"the temporary folder full too", false, true}})
    {
        SCOPED_TRACE(run.name);
        const QString memory = folder.filePath(QStringLiteral("memory-%1").arg(++made));
        const QString temporary = folder.filePath(QStringLiteral("temporary-%1").arg(made));
        ASSERT_TRUE(QDir().mkpath(memory));
        ASSERT_TRUE(QDir().mkpath(temporary));
        test_support::small_disk disk(memory, 256 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.why();
        std::unique_ptr<test_support::small_disk> temporary_disk;
        if (run.temporary_folder_full)
        {
            temporary_disk = std::make_unique<test_support::small_disk>(temporary, 256 * 1024);
            if (!temporary_disk->mounted())
                GTEST_SKIP() << temporary_disk->why();
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(memory));
        qputenv("TMPDIR", QFile::encodeName(temporary));
        ASSERT_EQ(zev::memory_folder(), memory);
        QFile::remove(place());
        write_place(users_settings);
        const QString filler = memory + QStringLiteral("/filler");
        ASSERT_TRUE(disk.fill_leaving(filler, 0));
        if (temporary_disk)
        {
            ASSERT_TRUE(temporary_disk->fill_leaving(temporary + QStringLiteral("/filler"), 0));
        }

        ASSERT_TRUE(zev::hold_user_settings({QStringLiteral("HeldTest")}, std::chrono::milliseconds(10000)));
        if (run.freed_during_the_run)
        {
            ASSERT_TRUE(QFile::remove(filler));
        }
        {
            zev::held_settings_store store(QStringLiteral("Kestrune"), QStringLiteral("HeldTest"));
            for (auto value = users_settings.begin(); value != users_settings.end(); ++value)
                EXPECT_EQ(store.value(value.key()), value.value()) << value.key().toStdString();
            store.setValue(QStringLiteral("changed"), 20);
            store.sync();
        }
        EXPECT_TRUE(zev::finish_held_settings_writes(std::chrono::milliseconds(20000)));
        zev::forget_held_settings();

        QVariantMap expected = users_settings;
        expected[QStringLiteral("changed")] = 20;
        EXPECT_EQ(read_place(), expected) << "the file holds: " << read_place().keys().join(' ').toStdString();
    }
}

// A memory folder that fills up after the copy was made: the store cannot
// sync its copy, which stays as it was, so the user's file loses nothing;
// the change reaches it once there is room again.
TEST_F(HeldSettings, AMemoryFolderFilledDuringTheRunKeepsTheFileAndTheChangeForLater)
{
    const QString memory = folder.filePath(QStringLiteral("memory"));
    ASSERT_TRUE(QDir().mkpath(memory));
    test_support::small_disk disk(memory, 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(memory));
    write_place(users_settings);
    ASSERT_TRUE(zev::hold_user_settings({QStringLiteral("HeldTest")}, std::chrono::milliseconds(10000)));
    zev::held_settings_store store(QStringLiteral("Kestrune"), QStringLiteral("HeldTest"));
    ASSERT_TRUE(store.fileName().startsWith(memory + QLatin1Char('/')));
    const QString filler = memory + QStringLiteral("/filler");
    ASSERT_TRUE(disk.fill_leaving(filler, 0));

    store.setValue(QStringLiteral("changed"), 20);
    store.sync();
    EXPECT_NE(store.status(), QSettings::NoError) << "a copy that cannot be synced is told";
    EXPECT_TRUE(zev::finish_held_settings_writes(std::chrono::milliseconds(20000)));
    EXPECT_EQ(read_place(), users_settings);

    ASSERT_TRUE(QFile::remove(filler));
    store.sync();
    EXPECT_TRUE(zev::finish_held_settings_writes(std::chrono::milliseconds(20000)));
    QVariantMap expected = users_settings;
    expected[QStringLiteral("changed")] = 20;
    EXPECT_EQ(read_place(), expected) << "the file holds: " << read_place().keys().join(' ').toStdString();
}

// A cleaner of the memory folder removes the copies during the run; the
// next sync makes the copy again with this run's changes alone. The keys it
// lacks were not removed by the program: they stay in the user's file. A
// key the program removes afterwards leaves it.
// What a cleaner of the copies' folder removes during the run: the copy's
// folder (made again by the store's sync), or its files with the folder left.
void remove_the_copy_during_the_run(const std::function<void(const QString& copy_folder)>& remove,
                                    const QVariantMap& users_settings,
                                    const std::function<QVariantMap()>& read_place)
{
    ASSERT_TRUE(zev::hold_user_settings({QStringLiteral("HeldTest")}, std::chrono::milliseconds(10000)));
    zev::held_settings_store store(QStringLiteral("Kestrune"), QStringLiteral("HeldTest"));
    EXPECT_EQ(store.value(QStringLiteral("kept")).toInt(), 1);
    remove(QFileInfo(store.fileName()).absolutePath());
    store.setValue(QStringLiteral("changed"), 20);
    store.setValue(QStringLiteral("added"), 3);
    store.sync();
    ASSERT_TRUE(QFileInfo::exists(store.fileName())) << "the store made its copy again";
    EXPECT_TRUE(zev::finish_held_settings_writes(std::chrono::milliseconds(20000)));
    QVariantMap expected = users_settings;
    expected[QStringLiteral("changed")] = 20;
    expected[QStringLiteral("added")] = 3;
    EXPECT_EQ(read_place(), expected) << "the file holds: " << read_place().keys().join(' ').toStdString();

    store.remove(QStringLiteral("added"));
    store.sync();
    EXPECT_TRUE(zev::finish_held_settings_writes(std::chrono::milliseconds(20000)));
    expected.remove(QStringLiteral("added"));
    EXPECT_EQ(read_place(), expected) << "the file holds: " << read_place().keys().join(' ').toStdString();
}

TEST_F(HeldSettings, CopiesRemovedDuringTheRunTakeNoKeyFromTheFile)
{
    write_place(users_settings);
    remove_the_copy_during_the_run(
        [](const QString& copy_folder) { ASSERT_TRUE(QDir(copy_folder).removeRecursively()); }, users_settings,
        [this] { return read_place(); });
}

// An age cleaner removes the files and leaves their folder, the same folder.
TEST_F(HeldSettings, CopiesRemovedWithTheirFolderLeftTakeNoKeyFromTheFile)
{
    write_place(users_settings);
    remove_the_copy_during_the_run(
        [](const QString& copy_folder) {
            for (const QFileInfo& file : QDir(copy_folder).entryInfoList(QDir::Files | QDir::Hidden))
                ASSERT_TRUE(QFile::remove(file.filePath()));
        },
        users_settings, [this] { return read_place(); });
}

// A write back that fails (here the organisation's folder became a file)
// is shown on the status line however soon after the change it fails, and
// the log names the error the system gave.
TEST_F(HeldSettings, AFailedWriteBackIsShownOnTheStatusLineWithItsError)
{
    const QString application = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("HeldTest"));
    const auto restore_name = qScopeGuard([&application] { QCoreApplication::setApplicationName(application); });
    write_place(users_settings);
    ASSERT_TRUE(zev::hold_user_settings({QStringLiteral("HeldTest")}, std::chrono::milliseconds(10000)));
    ASSERT_TRUE(QDir(folder.filePath(QStringLiteral("config/Kestrune"))).removeRecursively());
    QFile in_the_way(folder.filePath(QStringLiteral("config/Kestrune")));
    ASSERT_TRUE(in_the_way.open(QIODevice::WriteOnly));
    in_the_way.close();

    wire::message_capture capture;
    QStringList shown;
    {
        QObject owner;
        vel::settings_keeper keeper(owner, [&shown](const QString& text) { shown << text; });
        for (int grid : {7, 8, 9})
        {
            keeper.store_setting(QStringLiteral("settings_grid_size"), grid);
            keeper.check_settings_written();
            EXPECT_FALSE(zev::finish_held_settings_writes(std::chrono::milliseconds(20000)));
            QCoreApplication::processEvents();
            ASSERT_EQ(shown.size(), 1) << "told once, at the first failure";
        }
        // The check the last change queued tries once more.
        zev::finish_held_settings_writes(std::chrono::milliseconds(20000));
    }
    EXPECT_TRUE(shown[0].contains(place())) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Not a directory"))) << shown[0].toStdString();
    EXPECT_EQ(capture.count(QStringLiteral("Not a directory")), 1) << capture.messages().join('\n').toStdString();
    EXPECT_EQ(capture.count(QStringLiteral("full or read-only")), 0) << capture.messages().join('\n').toStdString();
}

// The held folders of runs that were killed hold memory until the machine
// starts again: the next start removes them, and only them.
TEST_F(HeldSettings, TheNextStartRemovesTheHeldFoldersOfKilledRunsOnly)
{
    const QString temporary = folder.filePath(QStringLiteral("temporary"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    qputenv("TMPDIR", QFile::encodeName(temporary));
    qunsetenv("XDG_RUNTIME_DIR");
    const auto start_child = [] {
        const pid_t child = ::fork();
        if (child == 0)
            for (;;)
                ::pause();
        return child;
    };
    const pid_t killed = start_child();
    const pid_t live = start_child();
    ASSERT_GT(killed, 0);
    ASSERT_GT(live, 0);
    const auto end_live = qScopeGuard([live] {
        ::kill(live, SIGKILL);
        ::waitpid(live, nullptr, 0);
    });
    const auto held_folder_of = [&temporary](pid_t process) {
        return temporary + QStringLiteral("/veltrim-settings-") +
               QString::fromStdString(zev::writer_of(process).text()) + QStringLiteral("-aB3xYz");
    };
    const QString killed_run = held_folder_of(killed);
    const QString live_run = held_folder_of(live);
    const QString killed_other_user = held_folder_of(killed).replace(QStringLiteral("aB3xYz"), QStringLiteral("Other1"));
    const QString link_to_elsewhere = held_folder_of(killed).replace(QStringLiteral("aB3xYz"), QStringLiteral("Link01"));
    const QString unknown_owner = temporary + QStringLiteral("/held-settings-Old123");
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    for (const QString& made : {killed_run, live_run, killed_other_user, unknown_owner, elsewhere})
    {
        ASSERT_TRUE(QDir().mkpath(made + QStringLiteral("/Kestrune")));
        QFile copy(made + QStringLiteral("/Kestrune/Veltrim.conf"));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write("[General]\nkept=1\n");
    }
    ASSERT_TRUE(QFile::link(elsewhere, link_to_elsewhere));
    const bool other_user = ::chown(QFile::encodeName(killed_other_user).constData(), 65534, 65534) == 0;

    ASSERT_TRUE(zev::hold_user_settings({QStringLiteral("HeldTest")}, std::chrono::milliseconds(10000)));
    zev::wait_for_held_folder_removals();
    EXPECT_FALSE(QFileInfo::exists(killed_run));
    EXPECT_TRUE(QFileInfo::exists(live_run + QStringLiteral("/Kestrune/Veltrim.conf")));
    EXPECT_TRUE(QFileInfo::exists(unknown_owner + QStringLiteral("/Kestrune/Veltrim.conf")));
    EXPECT_TRUE(QFileInfo(link_to_elsewhere).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/Kestrune/Veltrim.conf")));
    if (other_user)
    {
        EXPECT_TRUE(QFileInfo::exists(killed_other_user + QStringLiteral("/Kestrune/Veltrim.conf")));
    }
    // This run's own folder is named as the killed run's were.
    const zev::held_settings_store store(QStringLiteral("Kestrune"), QStringLiteral("HeldTest"));
    EXPECT_TRUE(QFileInfo(store.fileName())
                    .absolutePath()
                    .contains(QStringLiteral("/veltrim-settings-") +
                              QString::fromStdString(zev::this_writer().text()) + QLatin1Char('-')))
        << store.fileName().toStdString();
}
}  // namespace
