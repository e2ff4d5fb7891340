/*
 * Checks which pictures an in-memory image buffer keeps, drops and serves. Each test writes small
 * real files into a temporary folder, stores images under a path, a kind and a byte budget, then
 * looks them up with the identity the file has at that moment. The images in the buffer are built
 * separately from the files' contents, so a file only supplies the identity that a lookup
 * compares. Budget and kind are passed anew to the store and find calls, and the memory reading
 * comes from a function the tests replace.
 */
#include "src/window/image_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// kilobytes x 250 pixels at 4 bytes: kilobytes * 1000 bytes.
vel::photo_image image_of_kilobytes(int kilobytes)
{
    // The width is the size in kilobytes, so 40 gives 40 * 250 * 4 = 40000 bytes, and a test can
    // tell from the width alone which stored image came back.
    return vel::photo_image(kilobytes, 250, 4);
}

class ImageBuffer : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Replaces the machine's own reading, so that evictions depend on the budget and not on
        // how loaded the machine is. The member is read at each call, not copied here.
        buffer.memory_status = [this] { return memory; };
    }

    // A real file, so that lookups find it as it was stored.
    QString file(const QString& name)
    {
        const QString path = folder.filePath(name);
        QImage(4, 4, QImage::Format_ARGB32).save(path, "PNG");
        return path;
    }
    // The identity is taken at the call, so the file must already exist and be unchanged since the
    // point the test means. The fingerprint stays empty.
    static vel::picture_identity modified(const QString& path) { return {vel::file_identity::of(path), QString()}; }

    // Names and kinds in the order of the entries, oldest stored first, as in "a.png#0" for a
    // photo and "a.png#1" for a mask. Tests compare the whole list, so it checks eviction order
    // too.
    QStringList held_paths() const
    {
        QStringList paths;
        for (const auto& record : buffer.entries())
            paths << QFileInfo(record.path).fileName() + QStringLiteral("#") + QString::number(record.kind);
        return paths;
    }

    QTemporaryDir folder;
    vel::image_buffer buffer;
    // Half of the memory is free here, far above the twentieth below which the buffer empties
    // itself.
    zev::memory_status memory{16ull << 30, 8ull << 30, 0};
};

TEST_F(ImageBuffer, BudgetZeroStoresNothingAndAlwaysMisses)
{
    const QString path = file("a.png");
    buffer.store(image_of_kilobytes(40), path, modified(path), vel::image_buffer::photo, 0);
    EXPECT_TRUE(buffer.entries().empty());
    vel::picture_identity found;
    EXPECT_TRUE(buffer.find(path, vel::file_identity::of(path), found, vel::image_buffer::photo, 0).empty());

    // A record stored under a budget is not served once the buffer is off.
    buffer.store(image_of_kilobytes(40), path, modified(path), vel::image_buffer::photo, 1000000);
    // This hit shows the record is there, so the miss that follows comes from the zero budget
    // alone.
    EXPECT_FALSE(buffer.find(path, vel::file_identity::of(path), found, vel::image_buffer::photo, 1000000).empty());
    EXPECT_TRUE(buffer.find(path, vel::file_identity::of(path), found, vel::image_buffer::photo, 0).empty());
    EXPECT_TRUE(buffer.find(QString(), vel::file_identity::of(QString()), found, vel::image_buffer::photo, 1000000).empty());
}

// 100 units of budget holding 40 and 30: a new 40 takes only the oldest out.
TEST_F(ImageBuffer, EvictsOnlyTheOldestThatMakeRoom)
{
    const QString a = file("a.png"), b = file("b.png"), c = file("c.png");
    const int64_t budget = 100000;
    buffer.store(image_of_kilobytes(40), a, modified(a), vel::image_buffer::photo, budget);
    buffer.store(image_of_kilobytes(30), b, modified(b), vel::image_buffer::photo, budget);
    // 40000 + 30000 + 40000 is 110000, over the budget of 100000. Dropping a.png alone leaves
    // 70000, so b.png must stay.
    buffer.store(image_of_kilobytes(40), c, modified(c), vel::image_buffer::photo, budget);
    EXPECT_EQ(held_paths(), QStringList({"b.png#0", "c.png#0"}));
    EXPECT_EQ(buffer.bytes(), 70000);

    // An image larger than the budget is not kept, and evicts nothing.
    const QString big = file("big.png");
    // 104000 bytes can't fit even in an empty buffer, so evicting the others would gain nothing.
    buffer.store(image_of_kilobytes(104), big, modified(big), vel::image_buffer::photo, budget);
    EXPECT_EQ(held_paths(), QStringList({"b.png#0", "c.png#0"}));
    // Exactly the budget fits, alone.
    buffer.store(image_of_kilobytes(100), big, modified(big), vel::image_buffer::photo, budget);
    EXPECT_EQ(held_paths(), QStringList({"big.png#0"}));
}

TEST_F(ImageBuffer, OneRecordPerPathAndKind)
{
    const QString a = file("a.png");
    const int64_t budget = 10000000;
    buffer.store(image_of_kilobytes(40), a, modified(a), vel::image_buffer::photo, budget);
    // The budget is far above all the sizes here, so a record that disappears was replaced, not
    // evicted.
    buffer.store(image_of_kilobytes(80), a, modified(a), vel::image_buffer::mask, budget);
    EXPECT_EQ(held_paths(), QStringList({"a.png#0", "a.png#1"}));

    // The same path as photo again: one photo record, the newer, now last.
    buffer.store(image_of_kilobytes(120), a, modified(a), vel::image_buffer::photo, budget);
    EXPECT_EQ(held_paths(), QStringList({"a.png#1", "a.png#0"}));
    vel::picture_identity found;
    EXPECT_EQ(buffer.find(a, vel::file_identity::of(a), found, vel::image_buffer::photo, budget).width(), 120);
    EXPECT_EQ(buffer.find(a, vel::file_identity::of(a), found, vel::image_buffer::mask, budget).width(), 80);
    // The last lookup filled this in, so it is the mask record's identity.
    EXPECT_EQ(found.file, modified(a).file);
}

// A record is served only while its path leads to the very file it was read
// from: touched, written over with its time set back, or replaced by a
// rename keeping the time, it misses while the record stays; gone, it misses.
TEST_F(ImageBuffer, AChangedOrReplacedFileMissesWhileItsRecordStays)
{
    const int64_t budget = 10000000;
    struct row
    {
        const char* name;
        std::function<void(const QString& path)> change;
    };
    // Sets both the access and the modification time, to the nanosecond, so a comparison of
    // modification times sees no difference.
    const auto keep_time = [](const QString& path, const struct timespec& when) {
        const struct timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    const auto time_of = [](const QString& path) {
        struct stat status;
        ::stat(QFile::encodeName(path).constData(), &status);
        return status.st_mtim;
    };
    const row rows[] = {
        {"touched",
         [](const QString& path) {
             QFile touched(path);
             ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
             ASSERT_TRUE(touched.setFileTime(QFileInfo(path).lastModified().addSecs(5),
                                             QFileDevice::FileModificationTime));
         }},
        {"written over, its time set back",
         [&](const QString& path) {
             // Read before the write, which moves the time on. The same number of bytes is written
             // in place, so size, inode and modification time all end as they were; the status
             // change time can't be set back this way.
             const struct timespec before = time_of(path);
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             const QByteArray bytes = file.readAll();
             ASSERT_TRUE(file.seek(0));
             ASSERT_EQ(file.write(QByteArray(bytes.size(), 'x')), bytes.size());
             // Closing flushes the buffered bytes. Were they written later, they would move the
             // modification time after it was set back.
             file.close();
             keep_time(path, before);
         }},
        {"renamed over, its time kept",
         [&](const QString& path) {
             // Made while the old file still exists, so the two have different inodes. The time is
             // copied before the rename, after which the path leads to the new file.
             const QString other = path + QStringLiteral(".new.png");
             QImage(4, 4, QImage::Format_ARGB32).save(other, "PNG");
             keep_time(other, time_of(path));
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
         }},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        buffer.clear();
        // Writes a whole picture again, since the row before may have left other bytes at this
        // path.
        const QString a = file("a.png");
        // The fingerprint is a made-up text, not derived from the file, so getting it back shows
        // that the buffer hands over what was stored.
        const vel::picture_identity loaded{vel::file_identity::of(a), QStringLiteral("vfp1-as-read")};
        buffer.store(image_of_kilobytes(40), a, loaded, vel::image_buffer::photo, budget);
        vel::picture_identity found;
        ASSERT_FALSE(buffer.find(a, vel::file_identity::of(a), found, vel::image_buffer::photo, budget).empty());
        EXPECT_EQ(found.file, loaded.file);
        EXPECT_EQ(found.fingerprint, loaded.fingerprint) << "the picture as it was read";

        r.change(a);
        // A fresh identity, because the one above still holds the fingerprint of the hit and would
        // hide whether a miss leaves it empty.
        vel::picture_identity unchanged;
        EXPECT_TRUE(buffer.find(a, vel::file_identity::of(a), unchanged, vel::image_buffer::photo, budget).empty());
        EXPECT_TRUE(unchanged.fingerprint.isEmpty());
        EXPECT_EQ(buffer.entries().size(), 1u);
    }

    // A file that is gone misses too.
    const QString a = file("a.png");
    buffer.store(image_of_kilobytes(40), a, modified(a), vel::image_buffer::photo, budget);
    ASSERT_TRUE(QFile::remove(a));
    vel::picture_identity found;
    EXPECT_TRUE(buffer.find(a, vel::file_identity::of(a), found, vel::image_buffer::photo, budget).empty());
}

TEST_F(ImageBuffer, ShortMemoryEmptiesTheBufferAndStoresNothing)
{
    const QString a = file("a.png"), b = file("b.png");
    const int64_t budget = 10000000;
    buffer.store(image_of_kilobytes(40), a, modified(a), vel::image_buffer::photo, budget);
    int readings = 0;
    // A twentieth of 2000 is 100, so 99 is short by one. The counter shows that a store takes one
    // reading.
    buffer.memory_status = [&readings] {
        ++readings;
        return zev::memory_status{2000, 99, 0};  // below a twentieth
    };
    buffer.store(image_of_kilobytes(40), b, modified(b), vel::image_buffer::photo, budget);
    EXPECT_TRUE(buffer.entries().empty());
    EXPECT_EQ(readings, 1);

    // Exactly a twentieth is not short.
    buffer.memory_status = [] { return zev::memory_status{2000, 100, 0}; };
    buffer.store(image_of_kilobytes(40), b, modified(b), vel::image_buffer::photo, budget);
    EXPECT_EQ(held_paths(), QStringList({"b.png#0"}));
}

TEST_F(ImageBuffer, HitsAreCopiesOfTheStoredImage)
{
    const QString a = file("a.png");
    const int64_t budget = 10000000;
    vel::photo_image original(8, 4, 4);
    buffer.store(original, a, modified(a), vel::image_buffer::photo, budget);
    vel::picture_identity found;
    vel::photo_image first = buffer.find(a, vel::file_identity::of(a), found, vel::image_buffer::photo, budget);
    // Painting the first hit before the second lookup is what tells a copy from shared pixels:
    // were they shared, the second would show this colour too.
    first.fill(zev::pixel_argb{0xff112233u});
    const vel::photo_image second = buffer.find(a, vel::file_identity::of(a), found, vel::image_buffer::photo, budget);
    ASSERT_EQ(second.size(), QSize(8, 4));
    EXPECT_EQ(first.row(0)[0].argb(), 0xff112233u);
    EXPECT_NE(second.row(0)[0].argb(), 0xff112233u);
}
}  // namespace
