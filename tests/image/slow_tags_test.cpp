// Photos whose picture decodes at once while ExifTool reads them for long
// (what follows the picture, a million empty chunks, thousands of pages)
// open without waiting for ExifTool: turned by the tags they tell
// themselves, with the log naming the tags that were not read, and
// ExifTool's read given up so that the next photo's tags do not wait
// behind it. Each is tagged by ExifTool, as a user's would be.
#include <chrono>
#include <string>
#include <vector>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/slow_tag_files.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/load.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
class SlowTags : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        here_before = zev::decoder::decodes_here();
        zev::decoder::set_decodes_here(false);
        timeout_before = zev::exiftool::command_timeout();
        after_picture_before = zev::set_tags_wait_after_picture(0);
        zev::image_freeimage::initialise_libraries();
    }

    void TearDown() override
    {
        zev::set_tags_wait_after_picture(after_picture_before);
        zev::exiftool::set_command_timeout(timeout_before);
        zev::exiftool::set_stuck(false);
        zev::decoder::set_decodes_here(here_before);
    }

    QString file(const QString& name) const { return folder.filePath(name); }

    // A 32 x 16 picture, red left and blue right, in the format.
    QString picture(const QString& name, const char* format) const
    {
        QImage image(32, 16, QImage::Format_RGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                image.setPixel(x, y, x < 16 ? qRgb(220, 30, 30) : qRgb(30, 30, 220));
        const QString path = file(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    QTemporaryDir folder;
    bool here_before = false;
    int timeout_before = 0;
    int after_picture_before = 0;
};

TEST_F(SlowTags, APhotoWhosePictureIsInOpensWithItsOwnTagsWhileExifToolReadsOn)
{
    // A load that waited for ExifTool's answer (or its time-out) would show
    // these photos unturned.
    const std::vector<test_support::slow_tag_file> rows = test_support::make_slow_tag_files(folder.path());
    if (rows.empty())
        GTEST_SKIP() << "FreeImage writes no WebP here, or ExifTool is missing";
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const QString& path = row.path;
        // ExifTool's own time-out is shorter than its read of those it
        // reads for seconds, yet long beside a picture's: whichever gives
        // its read up first, the photo opens with the tags it tells itself.
        // Those it reads for minutes keep the whole time-out, which the next
        // photo would wait out behind a read not given up.
        zev::exiftool::set_command_timeout(row.minutes ? timeout_before : 500);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        zev::image_unified<zev::image_freeimage> photo;
        const bool loaded = photo.load(path, false, false, true);
        testing::internal::GetCapturedStdout();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded) << log;
        EXPECT_EQ(photo.tags[QStringLiteral("Orientation")], QStringLiteral("Rotate 90 CW")) << log;
        EXPECT_EQ(photo.size().height() > photo.size().width(), true) << "shown unturned: " << log;
        // ExifTool's answer, where it came all the same within the picture's
        // time, is a whole one; else the log says what the photo goes without.
        const bool exiftool_answered = photo.tags.count(QStringLiteral("ImageWidth")) != 0;
        EXPECT_FALSE(row.minutes && exiftool_answered);
        if (!exiftool_answered)
        {
            EXPECT_NE(log.find(path.toStdString()), std::string::npos) << log;
            EXPECT_NE(log.find("its EXIF, IPTC and XMP tags"), std::string::npos) << log;
            EXPECT_NE(log.find("are not copied to its outputs"), std::string::npos) << log;
            EXPECT_NE(log.find("(Orientation)"), std::string::npos) << "the tags it keeps: " << log;
        }
    }

    // The reads given up leave ExifTool to the next photo at once.
    zev::exiftool::set_command_timeout(timeout_before);
    const QString healthy = picture(QStringLiteral("healthy.jpg"), "JPEG");
    bool bound_reached = true;
    bool loaded = false;
    zev::image_unified<zev::image_freeimage> next;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        zev::decoder::waits_bound bound(std::chrono::steady_clock::now() + std::chrono::seconds(20),
                                        QStringLiteral("The drive did not answer within 20 s."));
        zev::set_tags_wait_after_picture(15000);
        loaded = next.load(healthy, false, false, true);
        bound_reached = bound.reached();
    }
    testing::internal::GetCapturedStdout();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded) << log;
    EXPECT_FALSE(bound_reached) << log;
    EXPECT_EQ(next.tags.count(QStringLiteral("ImageWidth")), 1u) << "read without ExifTool's tags: " << log;
}

}  // namespace
