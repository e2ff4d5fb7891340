// ExifTool runs under a bound of its memory that follows the command's
// files and what it holds already. A command that passes it fails as its
// own (not ExifTool's) failure: the commands behind it are served by a fresh
// ExifTool at once, neither paused for nor counted towards giving up. Sound
// writes of tags into large outputs stay within it.
#include <zlib.h>

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <gtest/gtest.h>

#include "tests/metadata/exiftool_fixture.h"
#include "tests/support/png_chunks.h"
#include "tests/support/sanitizer_time.h"
#include "toolkit/metadata/exiftool.h"

namespace zev::test
{
namespace
{
constexpr uint64_t mebibyte = uint64_t(1) << 20;

class memory_bound_test : public fake_exiftool_test
{
protected:
    void SetUp() override
    {
        if (test_support::address_sanitized())
            GTEST_SKIP() << "ExifTool's address space is not bounded in a build with the address sanitizer";
        fake_exiftool_test::SetUp();
        pid_file = folder.filePath("pids");
        qputenv("VELTRIM_FAKE_EXIFTOOL_PID", QFile::encodeName(pid_file));
        exiftool_worker_init();
    }

    // The process ids of the fakes started so far, oldest first.
    QList<QByteArray> pids() const
    {
        QFile file(pid_file);
        file.open(QIODevice::ReadOnly);
        return file.readAll().trimmed().split('\n');
    }

    QString pid_file;
};

// Two commands in a row that each take a gigabyte for a file of nothing,
// and one behind them, all handed over at once. Restarting after a failure
// of ExifTool's own would wait ten minutes here, and the limit gives up at
// the first such restart: the command behind is answered all the same.
TEST_F(memory_bound_test, ACommandPastItsBoundFailsAndTheOnesBehindItAreServedAtOnce)
{
    exiftool::set_restart_pause(600000);
    exiftool::set_restart_limit(1);
    ASSERT_TRUE(exiftool::start_task("first\n")->wait(generous_timeout_ms));
    warning_capture warnings;

    const auto greedy = exiftool::start_task("@grab:1024\n");
    const auto greedy_again = exiftool::start_task("@grab:1024\n");
    const auto behind = exiftool::start_task("behind\n");

    EXPECT_FALSE(greedy->wait(generous_timeout_ms));
    EXPECT_EQ(greedy->error_code(), exif_error::memory_bound);
    EXPECT_FALSE(greedy_again->wait(generous_timeout_ms));
    EXPECT_EQ(greedy_again->error_code(), exif_error::memory_bound);
    ASSERT_TRUE(behind->wait(generous_timeout_ms)) << "the command behind was failed or paused for";
    EXPECT_EQ(behind->data(), "-Arg=behind\n");
    const QString logged = warnings.messages().join('\n');
    EXPECT_TRUE(logged.contains("passed its memory bound")) << logged.toStdString();
    const QList<QByteArray> started = pids();
    ASSERT_EQ(started.size(), 3);
    EXPECT_TRUE(process_has_ended(started[0]));
    EXPECT_TRUE(process_has_ended(started[1]));
}

// A command's files give it room in proportion to their bytes; what ExifTool
// holds after such a command (a bound under it would fail its every next
// allocation) is no bar to the next command, which gets its headroom above
// it, and no more.
TEST_F(memory_bound_test, TheBoundFollowsTheFilesAndWhatExifToolHolds)
{
    // A read holds a file's tags, whatever the file's size; a write copies
    // the file through.
    const auto large_read = exiftool::start_task("@grab:200\n", {300 * mebibyte, false});
    EXPECT_FALSE(large_read->wait(generous_timeout_ms)) << "a read was given room for a large file's pixels";
    EXPECT_EQ(large_read->error_code(), exif_error::memory_bound);
    const auto large_file = exiftool::start_task("@grab:200\n", {300 * mebibyte, true});
    ASSERT_TRUE(large_file->wait(generous_timeout_ms)) << "a command of large files was not given room";

    const auto a_little_more = exiftool::start_task("@grab:4\nsmall\n");
    ASSERT_TRUE(a_little_more->wait(generous_timeout_ms)) << "the bound fell under what ExifTool holds";
    EXPECT_EQ(a_little_more->data(), "-Arg=small\n");

    const auto much_more = exiftool::start_task("@grab:256\n");
    EXPECT_FALSE(much_more->wait(generous_timeout_ms));
    EXPECT_EQ(much_more->error_code(), exif_error::memory_bound);
    ASSERT_TRUE(exiftool::start_task("next\n")->wait(generous_timeout_ms));
    EXPECT_EQ(pids().size(), 3);
}

class large_output_test : public real_exiftool_test
{
protected:
    void SetUp() override
    {
        real_exiftool_test::SetUp();
        if (test_support::address_sanitized())
            GTEST_SKIP() << "ExifTool's address space is not bounded in a build with the address sanitizer";
    }

    // An RGB TIFF of width x height in one uncompressed strip of zeros
    // (sparse: no disk taken).
    QString sparse_tiff(const QString& name, uint32_t width, uint32_t height) const
    {
        const uint32_t strip = width * height * 3;
        const uint32_t directory = 8 + strip;
        QByteArray head("II*\0", 4);
        head += little(directory, 4);
        struct entry
        {
            uint16_t tag, type;
            uint32_t count, value;
        };
        const uint32_t samples_at = directory + 2 + 10 * 12 + 4;
        const entry entries[] = {{256, 4, 1, width},      {257, 4, 1, height}, {258, 3, 3, samples_at},
                                 {259, 3, 1, 1},          {262, 3, 1, 2},      {273, 4, 1, 8},
                                 {277, 3, 1, 3},          {278, 4, 1, height}, {279, 4, 1, strip},
                                 {284, 3, 1, 1}};
        QByteArray tail = little(10, 2);
        for (const entry& field : entries)
            tail += little(field.tag, 2) + little(field.type, 2) + little(field.count, 4) +
                    (field.type == 3 && field.count == 1 ? little(field.value, 2) + little(0, 2)
                                                         : little(field.value, 4));
        tail += little(0, 4) + little(8, 2) + little(8, 2) + little(8, 2);
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(head);
        file.seek(directory);
        file.write(tail);
        return path;
    }

    // A grey PNG of width x height whose pixels are one IDAT chunk, as the
    // program's own PNG writer makes it, stored without compression.
    static QByteArray one_chunk_png(uint32_t width, uint32_t height)
    {
        const QByteArray rows(int((width + 1) * height), '\0');
        QByteArray pixels(int(compressBound(uLong(rows.size()))), '\0');
        uLongf size = uLongf(pixels.size());
        compress2(reinterpret_cast<Bytef*>(pixels.data()), &size, reinterpret_cast<const Bytef*>(rows.constData()),
                  uLong(rows.size()), 0);
        pixels.resize(int(size));
        const QByteArray header = test_support::png_number(width) + test_support::png_number(height) +
                                  QByteArray("\x08\x00\x00\x00\x00", 5);
        return test_support::png_signature() + test_support::png_chunk("IHDR", header) +
               test_support::png_chunk("IDAT", pixels) + test_support::png_chunk("IEND", QByteArray());
    }

private:
    static QByteArray little(uint32_t value, int bytes)
    {
        QByteArray made;
        for (int at = 0; at < bytes; ++at)
            made += char((value >> (8 * at)) & 0xff);
        return made;
    }
};

// Writes of the tags an output and a side file get, into a TIFF and a PNG of
// some seventy megabytes, the PNG's pixels in one chunk: each is written, in
// place and as a new file from bytes in memory.
TEST_F(large_output_test, TagsAreWrittenIntoLargeOutputsWithinTheBound)
{
    const exif_tag_map tags = {{"Description", "cut out"}, {"Orientation#", "1"}, {"ExifImageWidth", "8000"},
                               {"DerivedFromDocumentID", "0"}};
    const QString tiff = sparse_tiff("output.tif", 6000, 4000);
    ASSERT_TRUE(exiftool::write_tags(tiff, tags));
    EXPECT_EQ(exiftool::read_tags(tiff)["Description"], "cut out");

    const QByteArray png = one_chunk_png(9000, 8000);
    ASSERT_GT(png.size(), qint64(64 * mebibyte));
    const QString output = folder.filePath("output.png");
    {
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(png), png.size());
    }
    ASSERT_TRUE(exiftool::write_tags(output, tags));
    EXPECT_EQ(exiftool::read_tags(output)["Description"], "cut out");
    const QString side_file = folder.filePath("output.brush");
    ASSERT_TRUE(exiftool::write_tagged_png(png, side_file, tags));
    EXPECT_EQ(exiftool::read_tags(side_file)["Description"], "cut out");
    EXPECT_GT(QFileInfo(side_file).size(), png.size());
}
}  // namespace
}  // namespace zev::test
