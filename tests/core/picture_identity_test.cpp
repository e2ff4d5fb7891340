// A picture's fingerprint keeps the format side files and outputs already
// carry, whether it is taken from bytes in memory (as the decoder takes it
// from what it read) or from an open file, and a file's identity follows
// the file, not its name.
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "toolkit/core/picture_identity.h"

namespace
{
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7) % 251);
    return bytes;
}

TEST(PictureFingerprint, KeepsItsStoredFormatFromBytesAndFromAnOpenFile)
{
    // Small (slices overlapping), below three slices, and larger.
    const struct
    {
        int size;
        const char* fingerprint;
    } rows[] = {
        {10, "vfp1-10-654fc63374949510"},
        {100000, "vfp1-100000-bf747817a2a13bb1"},
        {300001, "vfp1-300001-1e643e8c2d53e15a"},
    };
    QTemporaryDir folder;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.size);
        const QByteArray bytes = pattern(row.size);
        EXPECT_EQ(zev::fingerprint_of_bytes(bytes), QString::fromLatin1(row.fingerprint));
        const QString path = folder.filePath(QStringLiteral("%1.bin").arg(row.size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        EXPECT_EQ(zev::fingerprint_of_descriptor(descriptor, row.size), QString::fromLatin1(row.fingerprint));
        // A file shorter than it is said to be gives none.
        EXPECT_TRUE(zev::fingerprint_of_descriptor(descriptor, row.size + 1).isEmpty());
        EXPECT_EQ(zev::file_identity::of_descriptor(descriptor), zev::file_identity::of(path));
        ::close(descriptor);
    }
    EXPECT_TRUE(zev::fingerprint_of_bytes(QByteArray()).isEmpty());
}

TEST(FileIdentity, FollowsTheFileNotItsName)
{
    QTemporaryDir folder;
    const QString a = folder.filePath(QStringLiteral("a.png"));
    const QString b = folder.filePath(QStringLiteral("b.png"));
    for (const QString& path : {a, b})
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pattern(64));
    }
    const zev::file_identity first = zev::file_identity::of(a);
    ASSERT_TRUE(first.exists());
    EXPECT_NE(first, zev::file_identity::of(b)) << "another file of the same bytes";
    ASSERT_EQ(::rename(QFile::encodeName(a).constData(), QFile::encodeName(folder.filePath("c.png")).constData()), 0);
    const zev::file_identity moved = zev::file_identity::of(folder.filePath(QStringLiteral("c.png")));
    EXPECT_EQ(moved.inode, first.inode);
    EXPECT_FALSE(zev::file_identity::of(a).exists());
    EXPECT_FALSE(zev::file_identity::of(folder.path()).exists()) << "a folder is no picture file";
}
}  // namespace
