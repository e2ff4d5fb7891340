// A photo's pixels are decoded while ExifTool reads its tags, not after: a
// load waits for the longer of the two. The pixels end up as a decode after
// ExifTool's tags would make them, even where the file's own tags told
// another colour space.
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include <FreeImage.h>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "image_files_fixture.h"
#include "tests/support/decoder_stand_in_script.h"
#include "tests/support/executable_script.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/icc_profile.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/load.h"
#include "toolkit/image/own_tags.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
class TagsBesideDecode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        here_before = zev::decoder::decodes_here();
        zev::decoder::set_decodes_here(false);
        decoder_before = zev::decoder::program();
        exiftool_before = zev::exiftool::program();
    }

    void TearDown() override
    {
        zev::set_own_tags_reader({});
        zev::decoder::set_program(decoder_before);
        zev::decoder::set_decodes_here(here_before);
        zev::exiftool::shutdown(false);
        zev::exiftool::set_program(exiftool_before);
    }

    QString file(const QString& name) const { return folder.filePath(name); }

    // An executable shell script of the text.
    QString script(const QString& name, const QString& text) const
    {
        const QString path = test_support::write_executable_script(file(name), text);
        EXPECT_FALSE(path.isEmpty()) << name.toStdString();
        return path;
    }

    // A 32 x 16 JPEG, red left and blue right.
    QString photo(const QString& name) const
    {
        QImage picture(32, 16, QImage::Format_RGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                picture.setPixel(x, y, x < 16 ? qRgb(220, 30, 30) : qRgb(30, 30, 220));
        const QString path = file(name);
        EXPECT_TRUE(picture.save(path, "JPEG", 95));
        return path;
    }

    QTemporaryDir folder;
    bool here_before = false;
    QString decoder_before;
    QString exiftool_before;
};

// ExifTool's interpreter starts only once the decoder has been asked for
// the pixels (or, after a long wait, says that it answered first): a load
// that waited for the tags before it asked for the pixels makes it say so.
TEST_F(TagsBesideDecode, TheDecoderIsAskedBeforeExifToolAnswers)
{
    const QString asked = file(QStringLiteral("decoder asked"));
    const QString first = file(QStringLiteral("exiftool answered first"));
    zev::decoder::set_program(script(
        QStringLiteral("decoder.sh"),
        test_support::decoder_stand_in_script(QStringLiteral("touch '%1'").arg(asked), decoder_before)));
    zev::exiftool::shutdown(false);
    zev::exiftool::set_program(script(
        QStringLiteral("exiftool.sh"),
        QStringLiteral("#!/bin/sh\nwaited=0\n"
                       "while [ ! -e '%1' ] && [ $waited -lt 600 ]; do sleep 0.05; waited=$((waited + 1)); done\n"
                       "[ -e '%1' ] || touch '%2'\n"
                       "exec '%3' \"$@\"\n")
            .arg(asked, first, exiftool_before)));
    const QString path = photo(QStringLiteral("photo.jpg"));
    image_test::run_exiftool({QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation#=6"), path});

    zev::image_unified<zev::image_freeimage> image;
    zev::picture_identity identity;
    testing::internal::CaptureStdout();
    const bool loaded = image.load(path, false, false, true, &identity);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(QFile::exists(first)) << "the pixels were asked for only after ExifTool's answer";
    // ExifTool's whole answer, its orientation applied, the read pinned.
    EXPECT_EQ(image.tags.count(QStringLiteral("ImageWidth")), 1u);
    EXPECT_EQ(image.tags[QStringLiteral("Orientation")], QStringLiteral("Rotate 90 CW"));
    EXPECT_EQ(image.size(), QSize(16, 32));
    EXPECT_TRUE(identity.pinned());
}

// The file's own tags and ExifTool's choose the colour profile of a photo
// without one of its own; the profile is always the one ExifTool's choose.
TEST_F(TagsBesideDecode, ThePhotosProfileIsTheOneExifToolsTagsChoose)
{
    const exif_tag_map adobe = {{QStringLiteral("ColorSpace"), QStringLiteral("Uncalibrated")},
                                {QStringLiteral("InteropIndex"), QStringLiteral("R03 - DCF option file (Adobe RGB)")}};
    const exif_tag_map srgb = {{QStringLiteral("ColorSpace"), QStringLiteral("sRGB")}};
    const struct
    {
        const char* what;
        bool tagged_adobe;                  // ExifTool's tags name Adobe RGB
        std::optional<exif_tag_map> own;  // what the file's own tags tell
        const char* profile;
    } rows[] = {
        {"own tags name Adobe RGB, ExifTool's do not", false, adobe, "sRGB built-in"},
        {"ExifTool's tags name Adobe RGB, own tags sRGB", true, srgb, "Adobe RGB (1998) compatible"},
        {"both name Adobe RGB", true, adobe, "Adobe RGB (1998) compatible"},
        {"the file tells nothing itself", true, std::nullopt, "Adobe RGB (1998) compatible"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const QString path = photo(QStringLiteral("%1.jpg").arg(row.tagged_adobe ? "adobe" : "plain"));
        if (row.tagged_adobe)
            image_test::run_exiftool({QStringLiteral("-overwrite_original"), QStringLiteral("-ColorSpace#=65535"),
                                      QStringLiteral("-InteropIndex=R03"), path});
        const std::optional<exif_tag_map> own = row.own;
        zev::set_own_tags_reader([own](const QString&) { return own; });
        zev::image_unified<zev::image_freeimage> image;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool loaded = image.load(path, false, false, true);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(zev::icc_profile_description(image.impl.icc_profile()).toStdString(), row.profile);
        EXPECT_EQ(zev::tags_name_adobe_rgb(image.tags), row.tagged_adobe);
    }
}
// A photo on a share that holds the close of its file: ExifTool sits in
// that close. Once that photo's load is given up at its bound, the next
// healthy photo's tags do not wait behind it (for ExifTool's own time-out of
// a minute): the stuck ExifTool is ended and a fresh one reads them.
TEST_F(TagsBesideDecode, TheNextPhotosTagsDoNotWaitBehindAnExifToolHeldInAClose)
{
    if (!QFileInfo(exiftool_before).isFile())
        GTEST_SKIP() << "exiftool is not installed";
    const QString healthy = photo(QStringLiteral("healthy.jpg"));
    QFile source(healthy);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    test_support::stalled_mount share("held.jpg", 0, 60, test_support::stalling_call::read_close,
                                      std::string(bytes.constData(), size_t(bytes.size())));
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
    // ExifTool runs before the held photo: its start is no part of the waits.
    ASSERT_FALSE(zev::exiftool::read_tags(healthy).empty());

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        zev::decoder::waits_bound bound(std::chrono::steady_clock::now() + std::chrono::seconds(3),
                                        QStringLiteral("The drive did not answer within 3 s."));
        zev::image_unified<zev::image_freeimage> held;
        held.load(share.path(), false, false, true);
    }
    bool loaded = false;
    bool bound_reached = true;
    zev::image_unified<zev::image_freeimage> next;
    {
        zev::decoder::waits_bound bound(std::chrono::steady_clock::now() + std::chrono::seconds(20),
                                        QStringLiteral("The drive did not answer within 20 s."));
        loaded = next.load(healthy, false, false, true);
        bound_reached = bound.reached();
    }
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded) << errors;
    EXPECT_FALSE(bound_reached) << errors;
    EXPECT_EQ(next.tags.count(QStringLiteral("ImageWidth")), 1u) << "read without its tags: " << errors;
    EXPECT_FALSE(share.released_by_safety_net());
}
// A photo whose tags ExifTool does not tell (it cannot start, or its read
// was given up) is turned and coloured by the tags the file tells itself:
// shown unturned, its own side file (of the turned size) would be refused.
TEST_F(TagsBesideDecode, APhotoExifToolToldNothingOfIsTurnedByItsOwnTags)
{
    const QString path = photo(QStringLiteral("turned.jpg"));
    image_test::run_exiftool({QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation#=6"), path});
    zev::exiftool::shutdown(false);
    zev::exiftool::set_program(file(QStringLiteral("missing/exiftool")));
    zev::image_unified<zev::image_freeimage> image;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool loaded = image.load(path, false, false, true);
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << errors;
    EXPECT_EQ(image.tags.count(QStringLiteral("ImageWidth")), 0u) << "ExifTool answered";
    EXPECT_EQ(image.tags[QStringLiteral("Orientation")], QStringLiteral("Rotate 90 CW"));
    EXPECT_EQ(image.size(), QSize(16, 32)) << errors;
}
}  // namespace

namespace
{
// A WebP on a local disk followed by 1.5 GB (zeros that take no disk):
// ExifTool walks the zeros after its RIFF chunk for minutes, while its
// picture is in at once. A load bounded shorter than that read (the
// partner's command) opens the photo before its bound, turned by the tags
// it tells itself; ExifTool's read alone is given up, and the bound is not
// reached.
TEST_F(TagsBesideDecode, ABoundedLoadOpensAPhotoWhoseTagsExifToolReadsLonger)
{
    if (!QFileInfo(exiftool_before).isFile())
        GTEST_SKIP() << "exiftool is not installed";
    zev::image_freeimage::initialise_libraries();
    if (!FreeImage_FIFSupportsWriting(FIF_WEBP))
        GTEST_SKIP() << "FreeImage writes no WebP here";
    FIBITMAP* bitmap = FreeImage_Allocate(64, 48, 24);
    const QString path = file(QStringLiteral("long.webp"));
    ASSERT_TRUE(FreeImage_Save(FIF_WEBP, bitmap, QFile::encodeName(path).constData(), 0));
    FreeImage_Unload(bitmap);
    image_test::run_exiftool({QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation#=6"), path});
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), QFileInfo(path).size() + (qint64(1536) << 20)), 0);
    const QString healthy = photo(QStringLiteral("healthy.jpg"));
    // ExifTool runs before the photo: its start is no part of the wait.
    ASSERT_FALSE(zev::exiftool::read_tags(healthy).empty());

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    zev::forget_load_failure();
    bool loaded = false;
    bool reached = true;
    zev::image_unified<zev::image_freeimage> photo;
    // However long a photo whose picture is in waits for its tags, it opens
    // before the bound.
    const int after_picture = zev::set_tags_wait_after_picture(60000);
    {
        zev::decoder::waits_bound bound(std::chrono::steady_clock::now() + std::chrono::seconds(3),
                                        QStringLiteral("The drive did not answer within 3 s."));
        loaded = photo.load(path, false, false, true);
        reached = bound.reached();
    }
    zev::set_tags_wait_after_picture(after_picture);
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << errors;
    EXPECT_FALSE(reached) << errors;
    EXPECT_TRUE(zev::last_load_failure().isEmpty()) << zev::last_load_failure().toStdString();
    EXPECT_EQ(photo.tags[QStringLiteral("Orientation")], QStringLiteral("Rotate 90 CW")) << errors;
    EXPECT_EQ(photo.size(), QSize(48, 64)) << errors;
}
}  // namespace
