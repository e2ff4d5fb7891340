/*
 * Checks which image types the toolkit offers for opening and saving, and how it finds a file's
 * FreeImage format number from its contents or, failing that, its extension.
 */
#include <cstdio>

#include <QImage>

#include <gtest/gtest.h>

#include "tests/files/files_fixture.h"
#include "toolkit/files/image_file_types.h"

namespace
{
TEST(ImageFileTypes, NameFiltersOfReadableImages)
{
    const QStringList& filters = zev::image_file_extensions();
    // Stops the test on a wrong count, as first() and last() need a list that is not empty.
    ASSERT_EQ(filters.size(), 48);
    EXPECT_EQ(filters.first(), "*.png");
    EXPECT_EQ(filters.last(), "*.xpm");
    for (const char* raw : {"*.cr2", "*.nef", "*.dng", "*.raw"})
        EXPECT_FALSE(filters.contains(raw)) << raw;
    // removeDuplicates works on a copy and returns how many it took out, so 0 means that no filter
    // is listed twice.
    EXPECT_EQ(QStringList(filters).removeDuplicates(), 0);
}

TEST(ImageFileTypes, SaveFilterTexts)
{
    EXPECT_EQ(zev::save_file_filter(true),
              "JPEG(*.jpg *.jpeg);;PNG(*.png);;TIFF(*.tif *.tiff);;Bitmap(*.bmp);;Targa(*.tga)");
    EXPECT_EQ(zev::save_file_filter(false), "JPEG(*.jpg *.jpeg);;TIFF(*.tif *.tiff);;Bitmap(*.bmp);;Targa(*.tga)");
}

TEST(ImageFileTypes, FormatFromContentsFirstThenExtension)
{
    files_test::temporary_folder folder;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // Contents and name disagree on purpose: the name alone would give 2, as for missing.JPEG
    // below, and the PNG bytes must give 13.
    const QString png_named_jpg = folder.file("photo.jpg");
    ASSERT_TRUE(image.save(png_named_jpg, "PNG"));
    const QString upper_case = folder.file("PHOTO.PNG");
    ASSERT_TRUE(image.save(upper_case, "PNG"));
    const QString text_file = folder.write("notes.tif", "just text");

    struct
    {
        QString path;
        int format;
    } cases[] = {
        {png_named_jpg, 13},                      // the signature wins
        {upper_case, 13},                         // opened under its own name
        {text_file, 18},                          // unreadable contents: the extension
        {folder.file("missing.JPEG"), 2},         // missing: the extension, any case
        {folder.file("missing.koala"), 4},
        {folder.file("missing.rgba"), 28},
        {folder.file("missing.mj2"), 31},
        {folder.file("missing.wdp"), 36},
        {folder.file("missing_no_dot"), -1},
        {folder.file("missing.xyz"), -1},
    };
    // Files that are missing have only their name to go by; without a known extension the answer
    // is -1.
    for (const auto& c : cases)
        EXPECT_EQ(zev::freeimage_format_from_filename(c.path), c.format) << qPrintable(c.path);
}
}  // namespace
