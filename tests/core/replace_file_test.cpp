#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/file_modes.h"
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

namespace
{
// The id of a process that has ended: one made and waited for here.
long ended_process()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}
}  // namespace

TEST(LeftoverTemporaries, TheNamesTheWritersMakeAreKnownWithTheirProcess)
{
    QTemporaryDir folder;
    const QString long_name = folder.filePath(QString(200, 'n') + ".png");
    const QString made[] = {zev::create_temporary_beside(folder.filePath("a.png")),
                            zev::create_temporary_like(long_name), zev::create_temporary_like(folder.filePath("b"))};
    for (const QString& path : made)
    {
        ASSERT_FALSE(path.isEmpty());
        const std::string name = QFileInfo(path).fileName().toStdString();
        for (const std::string& suffix : {std::string(), std::string("_exiftool_tmp"), std::string("_original")})
        {
            long process = 0;
            EXPECT_TRUE(zev::is_temporary_name(name + suffix, &process)) << name + suffix;
            EXPECT_EQ(process, ::getpid());
        }
    }
    for (const char* name : {"veltrim-12-3.tmp", ".veltrim-12-3.tmpx", ".veltrim-12-3.tmp.png.bak", ".veltrim--3.tmp",
                             "a.png", ".a.Ab12Cd.brush", ".veltrim-12-3.tmp/x"})
        EXPECT_FALSE(zev::is_temporary_name(name)) << name;
}

TEST(LeftoverTemporaries, OnlyThoseOfEndedProcessesGoAndOnlyOnce)
{
    QTemporaryDir folder;
    const std::string ended = std::to_string(ended_process());
    const std::string own = std::to_string(::getpid());
    struct entry
    {
        std::string name;
        bool removed;
    };
    const std::vector<entry> entries = {
        {".veltrim-" + ended + "-3.tmp", true},
        {".car12_vt_transparent_ba.veltrim-" + ended + "-4.tmp.png", true},
        {".car12_vt_transparent_ba.veltrim-" + ended + "-4.tmp.png_exiftool_tmp", true},
        {".b.veltrim-" + ended + "-5.tmp.brush_original", true},
        {".veltrim-" + own + "-9.tmp", false},  // this process may be writing it
        {".veltrim-1-2.tmp", false},            // a process that runs
        {"veltrim-" + ended + "-3.tmp", false}, // not a temporary's name
        {"photo.jpg", false},
    };
    for (const entry& file : entries)
    {
        QFile made(folder.filePath(QString::fromStdString(file.name)));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("bytes");
    }
    ASSERT_EQ(::mkdir(folder.filePath(QString::fromStdString(".veltrim-" + ended + "-7.tmp")).toUtf8().constData(), 0700), 0);
    EXPECT_EQ(zev::remove_leftover_temporaries(folder.path()), 4);
    for (const entry& file : entries)
        EXPECT_EQ(QFileInfo::exists(folder.filePath(QString::fromStdString(file.name))), !file.removed) << file.name;
    EXPECT_TRUE(QFileInfo(folder.filePath(QString::fromStdString(".veltrim-" + ended + "-7.tmp"))).isDir())
        << "a folder is no temporary of ours";

    QFile later(folder.filePath(QString::fromStdString(".veltrim-" + ended + "-8.tmp")));
    ASSERT_TRUE(later.open(QIODevice::WriteOnly));
    EXPECT_EQ(zev::remove_leftover_temporaries(folder.path()), 0) << "a folder is looked through once";
}
