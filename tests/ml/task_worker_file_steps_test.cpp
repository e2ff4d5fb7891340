// The file-to-file steps: a photo file read with its colour profile, the
// mask or shadow applied, the PNG saved and its tags written, each checked by
// an independent reader (libpng, a separate ExifTool).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <lcms2.h>
#include <png.h>
#include <gtest/gtest.h>

#include "tests/ml/ml_test_support.h"
#include "tests/ml/task_worker_fixture.h"
#include "tools/hostile_pictures/hostile_pictures.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
using namespace worker_test;

// A PNG file as libpng reads it: RGBA rows top first and the iCCP profile.
struct png_file
{
    bool read = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    QByteArray profile;

    // Four bytes a pixel and no padding between rows: in a 16 pixel wide file, pixel (3, 6) starts
    // at byte (6 * 16 + 3) * 4 = 396. The coordinates are not checked.
    const uint8_t* pixel(int x, int y) const { return rgba.data() + (size_t(y) * width + x) * 4; }
};

// A file that cannot be opened or decoded comes back with "read" still false, so a caller asserts
// on that before it looks at pixels.
png_file read_with_libpng(const QString& path)
{
    png_file file;
    FILE* stream = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!stream)
        return file;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in any libpng call below jumps back to this point. The half-filled file is dropped
    // for a fresh one whose "read" is false.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(stream);
        return png_file{};
    }
    png_init_io(png, stream);
    png_read_info(png, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_length = 0;
    // The profile's bytes belong to the info struct and go with it, so they are copied here. A
    // file without an iCCP chunk leaves the array empty.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profile_length))
        file.profile = QByteArray(reinterpret_cast<const char*>(profile), int(profile_length));
    // These transforms bring each kind of PNG to 8-bit RGBA, the four bytes a pixel that the
    // buffer below is sized for: palettes and low depths are expanded, 16 bits cut to 8, grey
    // spread to RGB, and a missing alpha filled with 255. They have to be set before
    // png_read_update_info to take effect.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    file.width = int(png_get_image_width(png, info));
    file.height = int(png_get_image_height(png, info));
    file.rgba.resize(size_t(file.width) * file.height * 4);
    // libpng writes each row through its pointer; all of them point into the one buffer, with the
    // top row first.
    std::vector<png_bytep> rows(size_t(file.height));
    for (int y = 0; y < file.height; ++y)
        rows[size_t(y)] = file.rgba.data() + size_t(y) * file.width * 4;
    png_read_image(png, rows.data());
    // Reads on to the closing chunk, so a file cut off after its pixels counts as unreadable too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(stream);
    file.read = true;
    return file;
}

// Gives an empty string for no profile, and also for bytes that lcms cannot open.
QString description_of(const QByteArray& profile)
{
    if (profile.isEmpty())
        return {};
    cmsHPROFILE opened = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    if (!opened)
        return {};
    char text[256] = {};
    cmsGetProfileInfoASCII(opened, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(opened);
    return QString::fromLatin1(text);
}

// Takes over the profile handle and closes it, so a caller can pass a freshly made one straight in
// and must not use it afterwards.
QByteArray bytes_of(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed; the second call then fills an
    // array of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

class FileSteps : public testing::Test
{
protected:
    // GoogleTest makes a new fixture for each test, so files never meet those of another test. A
    // fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A 16 x 8 photo, red above and blue below: a PNG, or with an embedded
    // profile a TIFF (FreeImage reads the profiles of TIFF files, not of PNG files).
    QString write_photo(const QString& name, const QByteArray& profile = {})
    {
        QImage image(16, 8, QImage::Format_ARGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                image.setPixelColor(x, y, y < 4 ? QColor(220, 20, 20) : QColor(20, 20, 220));
        const QString path = folder.filePath(name + (profile.isEmpty() ? ".png" : ".tif"));
        if (profile.isEmpty())
        {
            EXPECT_TRUE(image.save(path, "PNG"));
            return path;
        }
        FIBITMAP* bitmap = bitmap_from(image);
        // The conversion returns a new bitmap and leaves its source alone, so both are unloaded
        // below.
        FIBITMAP* rgb = FreeImage_ConvertTo24Bits(bitmap);
        FreeImage_CreateICCProfile(rgb, const_cast<char*>(profile.constData()), profile.size());
        EXPECT_TRUE(FreeImage_Save(FIF_TIFF, rgb, QFile::encodeName(path).constData(), 0));
        FreeImage_Unload(rgb);
        FreeImage_Unload(bitmap);
        return path;
    }

    // The steps over a record for the photo file; the mask keeps the top half opaque.
    record_ptr run_steps(const QList<task_step>& steps, const QString& photo, const QString& output,
                         std::optional<exif_tag_map> tags)
    {
        // The error is returned in the record, not asserted, since some tests expect one. The run
        // is declared after the record and so goes first, which ends the worker's thread while the
        // record still exists.
        record_ptr info = make_record(steps);
        info->image_file_path = photo;
        info->output_file_path = output;
        info->tags = std::move(tags);
        // Rows 0 to 3 get 255 and rows 4 to 7 get 60, the same split as the photo's red and blue.
        // The record's deleter frees the bitmap if no step has.
        info->result_mask = grey_bitmap_from(grey_image(16, 8, [](int, int y) { return y < 4 ? 255 : 60; }));
        worker_run run(info.get());
        run.start();
        EXPECT_TRUE(run.wait_for_done());
        return info;
    }

    QTemporaryDir folder;
};

TEST_F(FileSteps, TheSavedPngCarriesTheChosenProfileAndTheMaskAsAlpha)
{
    const QByteArray adobe = bytes_of(zev::image_freeimage::load_adobe_rgb_profile());
    const QString adobe_name = description_of(adobe);
    // An empty name means "no profile" in the table below; were this one empty, the R03 row would
    // pass on a file that carries none.
    ASSERT_FALSE(adobe_name.isEmpty());
    const QByteArray srgb = bytes_of(cmsCreate_sRGBProfile());
    struct profile_case
    {
        const char* name;
        QByteArray embedded;
        std::optional<exif_tag_map> tags;
        QString profile_name;  // empty: no profile
    };
    // The first two rows share their tags, which alone lead to Adobe RGB, so only the embedded
    // profile can explain sRGB in the first. Adobe RGB needs both the "Uncalibrated" and the R03
    // tag: without R03, or with the name itself as the colour space, no profile is chosen.
    const QList<profile_case> cases{
        {"embedded wins", srgb, exif_tag_map{{"ColorSpace", "Uncalibrated"}, {"InteropIndex", "R03 - DCF option file"}},
         description_of(srgb)},
        {"uncalibrated R03",
         {},
         exif_tag_map{{"ColorSpace", "Uncalibrated"}, {"InteropIndex", "R03 - DCF option file"}},
         adobe_name},
        {"uncalibrated R98",
         {},
         exif_tag_map{{"ColorSpace", "Uncalibrated"}, {"InteropIndex", "R98 - DCF basic file"}},
         ""},
        {"uncalibrated alone", {}, exif_tag_map{{"ColorSpace", "Uncalibrated"}}, ""},
        {"sRGB", {}, exif_tag_map{{"ColorSpace", "sRGB"}}, description_of(srgb)},
        {"other colour space", {}, exif_tag_map{{"ColorSpace", "Adobe RGB"}}, ""},
        {"no tags", {}, std::nullopt, ""},
    };
    for (const profile_case& c : cases)
    {
        const QString photo = write_photo(c.name, c.embedded);
        // Nothing here creates the "out" folder, so the save step has to. The case's name keeps
        // each output apart from the others.
        const QString output = folder.filePath(QStringLiteral("out/%1 cut.png").arg(c.name));
        record_ptr info = run_steps({load_image, apply_alpha_mask, save_result}, photo, output, c.tags);
        ASSERT_EQ(info->error, QString()) << c.name;
        EXPECT_EQ(info->original_image, nullptr) << c.name;  // freed once saved

        const png_file saved = read_with_libpng(output);
        ASSERT_TRUE(saved.read) << c.name;
        ASSERT_EQ(saved.width, 16);
        ASSERT_EQ(saved.height, 8);
        // The bytes tie the file to what the record chose; the name on the next line tells whether
        // that choice was the right one.
        EXPECT_EQ(saved.profile, info->icc_profile) << c.name;
        EXPECT_EQ(description_of(saved.profile), c.profile_name) << c.name;
        // Row 1 lies in the half masked with 255 and row 6 in the half masked with 60. The blue
        // must come back as 20, 20, 220 in full: a PNG's colours are not multiplied by their
        // alpha.
        const uint8_t* top = saved.pixel(3, 1);
        const uint8_t* bottom = saved.pixel(3, 6);
        EXPECT_EQ(QColor(top[0], top[1], top[2], top[3]), QColor(220, 20, 20, 255)) << c.name;
        EXPECT_EQ(QColor(bottom[0], bottom[1], bottom[2], bottom[3]), QColor(20, 20, 220, 60)) << c.name;
    }
}

TEST_F(FileSteps, FlatteningOnWhiteSavesOpaquePixels)
{
    const QString photo = write_photo("photo");
    record_ptr info = make_record({load_image, apply_alpha_mask, save_result});
    info->image_file_path = photo;
    info->output_file_path = folder.filePath("flat.png");
    info->flatten_result_on_white = true;
    // This mask splits left from right while the photo splits top from bottom. Pixel (2, 1) is
    // thus kept red, and pixel (12, 6), blue in the photo, is cleared and must turn white with
    // alpha 255.
    info->result_mask = grey_bitmap_from(grey_image(16, 8, [](int x, int) { return x < 8 ? 255 : 0; }));
    worker_run run(info.get());
    run.start();
    ASSERT_TRUE(run.wait_for_done());
    ASSERT_EQ(info->error, QString());
    const png_file saved = read_with_libpng(info->output_file_path);
    ASSERT_TRUE(saved.read);
    const uint8_t* kept = saved.pixel(2, 1);
    const uint8_t* cleared = saved.pixel(12, 6);
    EXPECT_EQ(QColor(kept[0], kept[1], kept[2], kept[3]), QColor(220, 20, 20, 255));
    EXPECT_EQ(QColor(cleared[0], cleared[1], cleared[2], cleared[3]), QColor(255, 255, 255, 255));
}

TEST_F(FileSteps, AResultThatCannotBeWrittenFailsTheTaskNamingTheFile)
{
    // A plain file stands where the output's folder would have to be, so neither creating the
    // folder nor writing below it can work, whatever the user's rights.
    QFile blocker(folder.filePath("not a folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString output = folder.filePath("not a folder/out.png");
    record_ptr info = run_steps({load_image, apply_alpha_mask, save_result}, write_photo("photo"), output, {});
    EXPECT_EQ(info->error, QStringLiteral("Failed to save the result to '%1'.").arg(output));
}

TEST_F(FileSteps, AMissingPhotoFailsWithTheReason)
{
    const QString path = folder.filePath("nothing here.png");
    record_ptr missing = run_steps({load_image}, path, {}, {});
    EXPECT_EQ(
        missing->error,
        QStringLiteral("Failed to load image '%1': 'the file cannot be read or its format is unknown'.").arg(path));
    // An empty path has a message of its own and is not reported as a file that could not be read.
    record_ptr unnamed = run_steps({load_image}, QString(), {}, {});
    EXPECT_EQ(unnamed->error, QString("image_file_path is empty."));
}

TEST_F(FileSteps, APhotoWhoseHeaderClaimsMoreThanItsBytesHoldIsRefusedBeforeDecoding)
{
    // A 24-bit BMP header claiming 30000 x 30000 pixels, with 146 bytes of pixels.
    const QByteArray bmp = hostile::hollow_bmp();
    const QString path = folder.filePath("hollow.bmp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bmp);
    file.close();
    record_ptr info = run_steps({load_image}, path, {}, {});
    // At 3 bytes a pixel the claim comes to 2,700,000,000 bytes. The file has 200: 54 of headers
    // and the 146 of pixels.
    EXPECT_EQ(info->error,
              QStringLiteral("Can't load %1. Its header claims a picture of 30000 x 30000 pixels, more than its 200 "
                             "bytes can hold.")
                  .arg(path));
    EXPECT_EQ(info->original_image, nullptr);
}

TEST_F(FileSteps, AFifoInPlaceOfAPhotoFailsInsteadOfWaiting)
{
    const QString path = folder.filePath("pipe.jpg");
    // Opening a FIFO to read blocks until someone opens it to write, which nobody does here. A
    // step that simply opened the path would hang, and the wait in run_steps would fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    record_ptr fifo = run_steps({load_image}, path, {}, {});
    EXPECT_EQ(fifo->error, QStringLiteral("Failed to load image '%1': 'it is not a regular file'.").arg(path));
}

TEST_F(FileSteps, TheDescriptionTagTravelsAsXmpDescription)
{
    if (QStandardPaths::findExecutable("exiftool").isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const QString output = folder.filePath("described.png");
    const exif_tag_map tags{{"Description", "Cut out by the task steps"}, {"Artist", "Veltrim tests"}};
    // The tags go into the saved PNG, so write_tags has to follow save_result.
    record_ptr info =
        run_steps({load_image, apply_alpha_mask, save_result, write_tags}, write_photo("photo"), output, tags);
    ASSERT_EQ(info->error, QString());

    QProcess exiftool;
    // -j prints a JSON array with one object per file, and -G1 puts the specific group before each
    // tag name, which tells XMP-dc apart from IFD0.
    exiftool.start("exiftool", {"-j", "-G1", "-charset", "filename=utf8", output});
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    const QJsonObject read = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array().at(0).toObject();
    EXPECT_EQ(read.value("XMP-dc:Description").toString(), "Cut out by the task steps");
    EXPECT_TRUE(read.value("XMP-dc:Description").isString());
    EXPECT_FALSE(read.contains("IFD0:ImageDescription")) << QJsonDocument(read).toJson().toStdString();
    EXPECT_EQ(read.value("PNG:Artist").toString(), "Veltrim tests");  // the other tags are copied as they are
}

TEST_F(FileSteps, ReadMetadataTakesTheFirstTagWithAJsonObject)
{
    // No step here loads the photo: the tags are given in the record, and the path is needed only
    // for the message checked below.
    record_ptr info = make_record({read_metadata});
    info->image_file_path = "photo.jpg";
    // UserComment comes first but is not JSON, so it is reported and passed over, and the values
    // come from Description.
    info->tags = exif_tag_map{{"UserComment", "{not json"}, {"Description", R"({"plate": "AB 123", "seats": 5})"}};
    info->metadata.append(zev::metadata_spec("Plate", "plate", zev::metadata_type::string));
    info->metadata.append(zev::metadata_spec("Seats", "seats", zev::metadata_type::integer));
    info->metadata.append(zev::metadata_spec("Colour", "colour", zev::metadata_type::string));
    // Has to exist before the run starts, or the warning could be missed.
    ml_test::message_capture messages;
    worker_run run(info.get());
    run.start();
    ASSERT_TRUE(run.wait_for_done());
    EXPECT_EQ(info->error, QString());
    EXPECT_TRUE(
        messages.contains("void TaskWorker::read_metadata(): Failed to parse JSON in UserComment tag for "
                          "'photo.jpg':"));
    EXPECT_EQ(std::get<QString>(info->metadata[0].value), "AB 123");
    EXPECT_EQ(std::get<std::int32_t>(info->metadata[1].value), 5);
    // The JSON has no "colour", so the value stays unset and the task still ends without an error.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(info->metadata[2].value));
}

TEST(ApplyShadow, LaysThePhotoOverItsShadow)
{
    struct shadow_case
    {
        const char* name;
        QColor photo;  // with alpha
        int shadow;
        const char* parameters;
        QColor expected;
    };
    // The shadow is black and its alpha is scaled by the strength: 128 ends at 113 by default, and
    // a strength of 2 gives the same 113, not a clamped one. In the last row white with alpha 128
    // over opaque black gives 255 * 128 / 255 = 128 with alpha 255. The row before it fixes the
    // colour bytes even where alpha 0 hides them.
    const QList<shadow_case> cases{
        {"transparent over full shadow", QColor(200, 0, 0, 0), 255, R"({"generated_shadow_strength": 1.0})",
         QColor(0, 0, 0, 255)},
        {"opaque keeps its colour", QColor(10, 200, 30, 255), 255, R"({})", QColor(10, 200, 30, 255)},
        {"default strength: 128 becomes 113", QColor(0, 0, 0, 0), 128, R"({})", QColor(0, 0, 0, 113)},
        {"strength out of range takes the default", QColor(0, 0, 0, 0), 128, R"({"generated_shadow_strength": 2})",
         QColor(0, 0, 0, 113)},
        {"nothing over nothing", QColor(200, 100, 50, 0), 0, R"({})", QColor(99, 49, 24, 0)},
        {"half over full shadow", QColor(255, 255, 255, 128), 255, R"({"generated_shadow_strength": 1.0})",
         QColor(128, 128, 128, 255)},
    };
    for (const shadow_case& c : cases)
    {
        QImage photo(2, 1, QImage::Format_ARGB32);
        // setPixel stores the value as it is in this format, so the colour survives under alpha 0.
        photo.setPixel(0, 0, c.photo.rgba());
        photo.setPixel(1, 0, c.photo.rgba());
        record_ptr info = make_record({apply_shadow}, bitmap_from(photo));
        info->result_mask = grey_bitmap_from(grey_image(2, 1, [&](int, int) { return c.shadow; }));
        info->parameters = parsed_parameters(c.parameters);
        worker_run run(info.get());
        run.start();
        ASSERT_TRUE(run.wait_for_done()) << c.name;
        ASSERT_EQ(info->error, QString()) << c.name;
        // The step uses the mask up: it is freed and the pointer cleared, so the record's deleter
        // does not free it again.
        EXPECT_EQ(info->result_mask, nullptr) << c.name;
        const BYTE* pixel = FreeImage_GetScanLine(info->original_image, 0);
        // The order of the colour bytes depends on the platform, so they are read through
        // FreeImage's index constants.
        EXPECT_EQ(QColor(pixel[FI_RGBA_RED], pixel[FI_RGBA_GREEN], pixel[FI_RGBA_BLUE], pixel[FI_RGBA_ALPHA]),
                  c.expected)
            << c.name;
    }
}
}  // namespace
