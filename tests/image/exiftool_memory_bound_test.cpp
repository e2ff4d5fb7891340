// ExifTool reads a photo's tags under a bound of its memory: a PNG of a
// megabyte whose colour profile inflates to a gigabyte costs ExifTool a few
// megabytes, not the gigabyte. The photo opens with the tags it tells
// itself, the log says why, and the side file's and outputs' writes of
// tags that follow are served by a fresh ExifTool.
#include <zlib.h>

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "image_files_fixture.h"
#include "tests/support/child_processes.h"
#include "tests/support/executable_script.h"
#include "tests/support/png_chunks.h"
#include "tests/support/process_memory.h"
#include "tests/support/sanitizer_time.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/metadata/exiftool.h"

namespace exiftool_bound_test
{
using test_support::png_chunk;
using test_support::png_number;

constexpr qint64 mebibyte = qint64(1) << 20;

// `inflated` zero bytes deflated (to about a thousandth of them).
QByteArray deflated_zeros(qint64 inflated)
{
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        return {};
    QByteArray zeros(int(mebibyte), '\0');
    QByteArray deflated;
    char out[1 << 16];
    for (qint64 given = 0; given < inflated; given += mebibyte)
    {
        const bool last = given + mebibyte >= inflated;
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = uInt(std::min(mebibyte, inflated - given));
        do
        {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            deflated.append(out, int(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return deflated;
}

// A grey PNG of width x height whose colour profile (its iCCP chunk)
// inflates to `inflated` bytes.
QByteArray png_with_inflating_profile(int width, int height, qint64 inflated)
{
    const QByteArray header =
        png_number(uint32_t(width)) + png_number(uint32_t(height)) + QByteArray("\x08\x00\x00\x00\x00", 5);
    QByteArray rows;
    for (int y = 0; y < height; ++y)
        rows += '\0' + QByteArray(width, '\x80');
    QByteArray pixels(int(compressBound(uLong(rows.size()))), '\0');
    uLongf pixels_size = uLongf(pixels.size());
    compress(reinterpret_cast<Bytef*>(pixels.data()), &pixels_size, reinterpret_cast<const Bytef*>(rows.constData()),
             uLong(rows.size()));
    pixels.resize(int(pixels_size));
    return test_support::png_signature() + png_chunk("IHDR", header) +
           png_chunk("iCCP", QByteArray("profile\0\0", 9) + deflated_zeros(inflated)) + png_chunk("IDAT", pixels) +
           png_chunk("IEND", QByteArray());
}

// The highest resident peak (VmHWM) of any ExifTool child of this process
// while the watch lives, looked at every millisecond (the children are
// looked for every 8): one that ends at its bound is gone before the load
// returns.
class exiftool_peak_watch
{
public:
    exiftool_peak_watch()
        : watcher([this] {
              std::vector<pid_t> children;
              for (int pass = 0; !stopped; ++pass)
              {
                  if (pass % 8 == 0)
                      children = test_support::children_named(QStringLiteral("exiftool"));
                  for (const pid_t pid : children)
                      peak = std::max(peak.load(), test_support::status_figure(qint64(pid), "VmHWM"));
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~exiftool_peak_watch() { stop(); }

    // The peak in bytes; -1 when no ExifTool was seen.
    qint64 stop()
    {
        stopped = true;
        if (watcher.joinable())
            watcher.join();
        return peak < 0 ? -1 : peak * 1024;
    }

private:
    std::atomic<bool> stopped{false};
    std::atomic<qint64> peak{-1};
    std::thread watcher;
};

class ExifToolMemoryBound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        exiftool_program = zev::exiftool::program();
        if (!QFileInfo(exiftool_program).isFile())
            GTEST_SKIP() << "exiftool is not installed";
        if (test_support::address_sanitized())
            GTEST_SKIP() << "ExifTool's address space is not bounded in a build with the address sanitizer";
        here_before = zev::decoder::decodes_here();
        zev::decoder::set_decodes_here(false);
        // A fresh ExifTool, as the program has when its first photo opens.
        zev::exiftool::shutdown(false);
    }

    void TearDown() override
    {
        zev::decoder::set_decodes_here(here_before);
        zev::exiftool::shutdown(false);
        zev::exiftool::set_program(exiftool_program);
    }

    QString file(const QString& name) const { return folder.filePath(name); }

    // An executable script of the text.
    QString script(const QString& name, const QString& text) const
    {
        const QString path = test_support::write_executable_script(file(name), text);
        EXPECT_FALSE(path.isEmpty()) << name.toStdString();
        return path;
    }

    QTemporaryDir folder;
    QString exiftool_program;
    bool here_before = false;
};

TEST_F(ExifToolMemoryBound, APhotoWhoseProfileInflatesToAGigabyteOpensWithTheTagsItTellsItself)
{
    constexpr int width = 64;
    constexpr int height = 48;
    const QString path = file(QStringLiteral("inflating profile.png"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png_with_inflating_profile(width, height, qint64(1) << 30));
    }
    ASSERT_LT(QFileInfo(path).size(), 2 * mebibyte);

    exiftool_peak_watch watch;
    zev::image_unified<zev::image_freeimage> photo;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool loaded = photo.load(path, false, false, true);
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    const qint64 peak = watch.stop();

    ASSERT_TRUE(loaded) << errors;
    EXPECT_EQ(photo.size(), QSize(width, height));
    EXPECT_EQ(photo.tags.count(QStringLiteral("ImageWidth")), 0u) << "ExifTool answered";
    const qint64 picture_bytes = qint64(width) * height * 16;
    EXPECT_GT(peak, 0) << "no ExifTool was seen";
    EXPECT_LT(peak, 64 * mebibyte + picture_bytes) << "ExifTool's resident peak: " << (peak >> 20) << " MiB";
    const std::string said = "ExifTool passed its memory bound reading the tags of " + path.toStdString() +
                             "; the photo is read with the tags it tells itself.";
    EXPECT_NE(errors.find(said), std::string::npos) << errors;

    // The side file's and the outputs' writes of its tags that follow are
    // served by a fresh ExifTool.
    const QString output = file(QStringLiteral("output.png"));
    ASSERT_TRUE(QImage(width, height, QImage::Format_RGB32).save(output, "PNG"));
    EXPECT_TRUE(zev::exiftool::write_tags(output, {{QStringLiteral("Description"), QStringLiteral("cut out")}}));
    EXPECT_EQ(zev::exiftool::read_tags(output)[QStringLiteral("Description")], QStringLiteral("cut out"));
    QFile planes(output);
    ASSERT_TRUE(planes.open(QIODevice::ReadOnly));
    const QString side_file = file(QStringLiteral("inflating profile.brush"));
    EXPECT_TRUE(zev::exiftool::write_tagged_png(planes.readAll(), side_file,
                                                {{QStringLiteral("Description"), QStringLiteral("planes")}}));
    EXPECT_EQ(zev::exiftool::read_tags(side_file)[QStringLiteral("Description")], QStringLiteral("planes"));
}

// A JPEG whose tags take ExifTool past its bound (an ExifTool that takes a
// gigabyte for any command) is turned by the orientation it tells itself.
TEST_F(ExifToolMemoryBound, AJpegWhoseTagsTakeExifToolPastItsBoundIsTurnedByItsOwnTags)
{
    QImage picture(32, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    const QString path = file(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(picture.save(path, "JPEG", 95));
    image_test::run_exiftool({QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation#=6"), path});
    zev::exiftool::shutdown(false);
    zev::exiftool::set_program(script(QStringLiteral("exiftool"),
                                      QStringLiteral("#!/usr/bin/perl\n"
                                                     "$| = 1;\n"
                                                     "while (my $line = <STDIN>) {\n"
                                                     "    next unless $line =~ /^-execute(\\d*)/;\n"
                                                     "    my $taken = 'x' x (1 << 30);\n"
                                                     "    print \"{ready$1}\\n\";\n"
                                                     "}\n")));

    zev::image_unified<zev::image_freeimage> photo;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool loaded = photo.load(path, false, false, true);
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(loaded) << errors;
    EXPECT_EQ(photo.tags[QStringLiteral("Orientation")], QStringLiteral("Rotate 90 CW"));
    EXPECT_EQ(photo.size(), QSize(16, 32));
    const std::string said = "ExifTool passed its memory bound reading the tags of " + path.toStdString() +
                             "; the photo is read with the tags it tells itself.";
    EXPECT_NE(errors.find(said), std::string::npos) << errors;
}
}  // namespace exiftool_bound_test
