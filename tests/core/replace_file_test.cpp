#include <random>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "tests/support/file_modes.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/core/write_steps.h"

namespace
{
using test_support::mode_of;
using test_support::new_file_mode;

QByteArray content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QTemporaryDir& folder)
{
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                                         QDir::Name);
}

bool write(const QString& path, const QByteArray& bytes)
{
    return zev::write_file_replacing(path, bytes);
}

TEST(WriteFileReplacing, AReplacedFileKeepsItsModeAndANewFileGetsTheDefault)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("photo.png");
    ASSERT_TRUE(write(path, "first"));
    EXPECT_EQ(mode_of(path), new_file_mode());
    for (mode_t mode : {mode_t(0640), mode_t(0600), mode_t(0444), mode_t(0755)})
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        ASSERT_TRUE(write(path, "second")) << std::oct << mode;
        EXPECT_EQ(mode_of(path), mode) << std::oct << mode;
        EXPECT_EQ(content(path), "second");
    }
    EXPECT_EQ(entries(folder), QStringList{"photo.png"});
}

TEST(WriteFileReplacing, FailuresLeaveTheTargetAndNoTemporaryFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("table.cube");
    ASSERT_TRUE(write(path, "good"));

    zev::write_failure failure;
    EXPECT_FALSE(zev::write_file_replacing(folder.filePath("missing/table.cube"), "x", 1, &failure));
    EXPECT_TRUE(failure.while_opening);
    EXPECT_NE(failure.error, 0);

    // A folder in the way: the rename fails after the bytes were written.
    ASSERT_TRUE(QDir(folder.path()).mkpath("taken/inside"));
    EXPECT_FALSE(zev::write_file_replacing(folder.filePath("taken"), "x", 1, &failure));
    EXPECT_FALSE(failure.while_opening);
    EXPECT_NE(failure.error, 0);

    EXPECT_EQ(content(path), "good");
    EXPECT_EQ(entries(folder), (QStringList{"table.cube", "taken"}));
}

// The bytes go to the kept child a piece of 8 MiB at a time: every length
// around a piece's arrives whole and in order, as when this thread writes
// them itself; no descriptor of the written file stays in this process.
TEST(WriteFileReplacing, BytesOfEveryLengthArriveWholeAsideAndHere)
{
    constexpr int piece = 8 << 20;
    QByteArray bytes(2 * piece + 12345, Qt::Uninitialized);
    std::mt19937 random(7);
    for (char& byte : bytes)
        byte = char(random());
    QTemporaryDir folder;
    for (const bool aside : {true, false})
    {
        const bool was_aside = zev::set_path_calls_aside(aside);
        for (const int length : {0, 1, piece - 1, piece, piece + 1, 2 * piece + 12345})
        {
            SCOPED_TRACE(std::to_string(length) + (aside ? " aside" : " here"));
            const QString path = folder.filePath("output.tif");
            ASSERT_TRUE(zev::write_file_replacing(path, bytes.constData(), size_t(length)));
            EXPECT_TRUE(content(path) == bytes.left(length));
        }
        zev::set_path_calls_aside(was_aside);
    }
    EXPECT_EQ(entries(folder), QStringList{"output.tif"});
    for (const QFileInfo& descriptor : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
        EXPECT_FALSE(descriptor.symLinkTarget().startsWith(folder.path())) << descriptor.symLinkTarget().toStdString();
}

TEST(WriteFileReplacing, LinksAreFollowedAndLongNamesWork)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("real"));
    const QString target = folder.filePath("real/photo.jpg");
    ASSERT_TRUE(write(target, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString link = folder.filePath("link.jpg");
    ASSERT_EQ(::symlink("real/photo.jpg", QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(write(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(content(target), "new");
    EXPECT_EQ(mode_of(target), mode_t(0640));

    const QString long_name = folder.filePath(QString(251, 'n') + ".png");
    EXPECT_TRUE(write(long_name, "long"));
    EXPECT_EQ(content(long_name), "long");
    EXPECT_TRUE(write(folder.filePath("empty"), QByteArray()));
    EXPECT_EQ(QFileInfo(folder.filePath("empty")).size(), 0);
}

// The file at path as a checked replace expects to find it.
zev::replaced_file_seen seen_now(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {false, int64_t(status.st_size),
            int64_t(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000};
}

// A file put in place by a checked replace: only over the file its writer
// saw, and never over one where none was seen; else the target stays and the
// new file is left for the writer.
TEST(ReplaceIfAsSeen, ReplacesOnlyWhatItsWriterSaw)
{
    struct row
    {
        const char* name;
        const char* before;    // nullptr: no target
        bool seen_as_absent;
        const char* changed;   // written over the target after the look (nullptr: none)
        int result;
    };
    const row rows[] = {
        {"new file where none is", nullptr, true, nullptr, 0},
        {"new file where one came", nullptr, true, "theirs", EEXIST},
        {"new file where one was all along", "old", true, nullptr, EEXIST},
        {"unchanged target", "old", false, nullptr, 0},
        {"target changed meanwhile", "old", false, "theirs, longer", zev::target_changed_error},
        {"target removed meanwhile", "old", false, "", zev::target_changed_error},
    };
    for (const bool aside : {true, false})
        for (const row& r : rows)
        {
            SCOPED_TRACE(std::string(r.name) + (aside ? ", aside" : ", here"));
            const bool was_aside = zev::set_path_calls_aside(aside);
            QTemporaryDir folder;
            const QString target = folder.filePath("a.brush");
            const QString temporary = folder.filePath(".a.brush.new");
            if (r.before != nullptr)
            {
                ASSERT_TRUE(write(target, r.before));
            }
            const zev::replaced_file_seen seen = r.seen_as_absent ? zev::replaced_file_seen() : seen_now(target);
            if (r.changed != nullptr && *r.changed == 0)
            {
                ASSERT_TRUE(QFile::remove(target));
            }
            else if (r.changed != nullptr)
            {
                ASSERT_TRUE(write(target, r.changed));
            }
            ASSERT_TRUE(write(temporary, "mine"));
            EXPECT_EQ(zev::replace_with_if_as_seen(temporary, target, seen), r.result);
            if (r.result == 0)
            {
                EXPECT_EQ(content(target), "mine");
                EXPECT_FALSE(QFileInfo::exists(temporary));
            }
            else
            {
                EXPECT_EQ(content(target), r.changed != nullptr ? QByteArray(r.changed) : QByteArray(r.before));
                EXPECT_EQ(content(temporary), "mine") << "the writer keeps its file";
            }
            zev::set_path_calls_aside(was_aside);
        }
}

// Two writers that saw the same file: the second waits while the first holds
// the file, and once the first has put its own in place, the second finds
// the file it saw gone and is refused.
TEST(ReplaceIfAsSeen, OfTwoWritersThatSawTheSameFileOnlyOneReplacesIt)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("a.brush");
    ASSERT_TRUE(write(target, "old"));
    const zev::replaced_file_seen seen = seen_now(target);
    // The first writer, in the middle of its step: the seen file locked.
    const int held = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const QString second = folder.filePath(".second.new");
    ASSERT_TRUE(write(second, "second"));
    auto refused = std::async(std::launch::async, [&] { return zev::replace_with_if_as_seen(second, target, seen); });
    EXPECT_EQ(refused.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
        << "the second writer did not wait for the first";
    // The first writer's own file goes into place (the size and time of what
    // was seen, as a coarse clock may give it: only the file's identity
    // tells), then its lock goes.
    const QString first = folder.filePath(".first.new");
    ASSERT_TRUE(write(first, "new"));
    struct stat old_status;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &old_status), 0);
    const struct timespec times[2] = {old_status.st_atim, old_status.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(first).constData(), times, 0), 0);
    ASSERT_EQ(::rename(QFile::encodeName(first).constData(), QFile::encodeName(target).constData()), 0);
    ::close(held);
    EXPECT_EQ(refused.get(), zev::target_changed_error);
    EXPECT_EQ(content(target), "new");
    EXPECT_EQ(content(second), "second");
}
}  // namespace
