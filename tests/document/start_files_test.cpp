#include "src/document/start_files.h"

#include <chrono>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/stalled_mount.h"

namespace
{
void start_write_file(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'a'));
}

// The program's arguments as main() gets them, looked at as the process
// begins; the window later asks for each file by its absolute path.
TEST(StartFiles, TheFirstTwoNamedFilesAreLookedAtByTheirWholePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    const QString mask = dir.filePath(QStringLiteral("mask.png"));
    const QString third = dir.filePath(QStringLiteral("third.jpg"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    start_write_file(photo);
    start_write_file(mask);
    start_write_file(third);
    ASSERT_TRUE(QDir().mkpath(folder));
    struct asked_case
    {
        QString path;
        bool looked_at;
    };
    const asked_case cases[] = {
        {photo, true},   // named relative to the working folder
        {mask, true},    // the second name
        {third, false},  // a third name is no file the window opens
        {folder, false},
        {dir.filePath(QStringLiteral("missing.jpg")), false},
    };
    // The photo by a name relative to the working folder.
    const QString working_folder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    std::vector<std::string> arguments{"veltrim", "photo.jpg", mask.toStdString(), third.toStdString()};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // The look is waited for only briefly: on a busy machine the child that
    // looks may not have answered by then, and the look then tells of no
    // file. Looked at again until a look answers in time.
    for (int tries = 0; tries < 20; ++tries)
    {
        vel::look_at_command_line_files(int(argv.size()), argv.data());
        if (!vel::start_look_left_unanswered())
            break;
        for (const asked_case& c : cases)
            EXPECT_FALSE(vel::command_line_file_seen(c.path).has_value()) << "an unanswered look told of a file";
    }
    ASSERT_TRUE(QDir::setCurrent(working_folder));
    ASSERT_FALSE(vel::start_look_left_unanswered()) << "no look answered in time";
    for (const asked_case& c : cases)
    {
        const std::optional<vel::seen_file> look = vel::command_line_file_seen(c.path);
        ASSERT_EQ(look.has_value(), c.looked_at) << c.path.toStdString();
        if (!look)
            continue;
        EXPECT_EQ(look->path, c.path);
        EXPECT_EQ(look->stamp, vel::file_stamp::of(c.path)) << c.path.toStdString();
    }

    // A folder or a missing file named on the command line is not looked at.
    std::vector<std::string> others{"veltrim", folder.toStdString(), dir.filePath("gone.jpg").toStdString()};
    std::vector<char*> other_argv;
    for (std::string& argument : others)
        other_argv.push_back(argument.data());
    vel::look_at_command_line_files(int(other_argv.size()), other_argv.data());
    EXPECT_FALSE(vel::command_line_file_seen(folder).has_value());
    EXPECT_FALSE(vel::command_line_file_seen(dir.filePath("gone.jpg")).has_value());
}

// A named file whose drive does not answer keeps the window from appearing
// no longer than the brief start look: it is then taken as not looked at.
TEST(StartFiles, ANamedFileOnAStalledDriveIsNotWaitedFor)
{
    test_support::stalled_mount disk("photo.jpg", 16, 20, test_support::stalling_call::look);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    std::string name = disk.path().toStdString();
    std::string program = "veltrim";
    std::vector<char*> argv{program.data(), name.data()};
    const auto began = std::chrono::steady_clock::now();
    vel::look_at_command_line_files(int(argv.size()), argv.data());
    // The start goes on beside the look (the application object is made
    // meanwhile): only the first question about it waits, for what is left
    // of the bound (half a second), which a start that waited for the
    // stalled look would have spent whole before going on.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(450));
    EXPECT_TRUE(vel::start_look_left_unanswered()) << "the look was given up at its bound";
    EXPECT_FALSE(disk.released_by_safety_net()) << "the start waited for the stalled drive";
    // The look goes on beside: it reaches the drive, however late on a busy machine.
    EXPECT_TRUE(QTest::qWaitFor([&disk] { return disk.stalled_reads() >= 1; }, 60000));
    EXPECT_FALSE(vel::command_line_file_seen(disk.path()).has_value());
    EXPECT_TRUE(vel::command_line_files_seen().empty());
}
}  // namespace
