#include <random>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/file_modes.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/replace_file.h"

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
}  // namespace
