/*
 * Runs the toolkit's camera RAW plugin through FreeImage's memory streams, on small DNGs built by
 * the fixture, and then through the photo loader on files. The first tests check the flag and
 * signature functions by themselves; the later ones develop, preview or describe a DNG and compare
 * sizes, sample types, pixels and metadata with what the fixture wrote. FreeImage's messages are
 * gathered in one list at file scope, which must be emptied before a load whose messages are to be
 * judged. The plugin is registered before the message handler is installed.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "tests/files/dng_fixture.h"
#include "toolkit/files/camera_raw.h"
#include "tests/files/files_fixture.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/load.h"

namespace
{
// Shared by the tests here: load() and the failure tests empty it before loading, so what it holds
// afterwards belongs to the latest load.
std::vector<std::string> freeimage_messages;

// Copies the text into the list, so nothing depends on how long FreeImage keeps its message
// buffer.
void record_freeimage_message(FREE_IMAGE_FORMAT, const char* message)
{
    freeimage_messages.emplace_back(message);
}

// Lets an ASSERT leave a test early without leaking the bitmap.
struct bitmap_deleter
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using bitmap_ptr = std::unique_ptr<FIBITMAP, bitmap_deleter>;

// Loads bytes through FreeImage the way the image loader does: the format from
// the contents, then the plugin in place of FreeImage's own RAW support.
bitmap_ptr load(QByteArray bytes, int flags, FREE_IMAGE_FORMAT* identified = nullptr)
{
    // Called for its side effect: the plugin has to be registered before the format is looked up
    // and the message handler set.
    zev::camera_raw_format();
    FreeImage_SetOutputMessage(record_freeimage_message);
    freeimage_messages.clear();
    // FreeImage reads the caller's buffer in place, so bytes has to outlive the stream. It is
    // taken by value, and the non-const data() gives this call a buffer of its own.
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    if (identified != nullptr)
        *identified = format;
    // Contents that FreeImage cannot identify are tried as RAW. FIF_RAW is then exchanged for the
    // plugin's number, while a format such as PNG keeps its own.
    const auto load_format = FREE_IMAGE_FORMAT(zev::camera_raw_load_format(format == FIF_UNKNOWN ? FIF_RAW : format));
    bitmap_ptr bitmap(FreeImage_LoadFromMemory(load_format, memory, flags));
    FreeImage_CloseMemory(memory);
    return bitmap;
}

// Asks the plugin alone whether it takes the bytes, with no identification by FreeImage's other
// formats and no decoding.
bool validates(QByteArray bytes)
{
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    const bool ok = FreeImage_ValidateFromMemory(FREE_IMAGE_FORMAT(zev::camera_raw_format()), memory);
    FreeImage_CloseMemory(memory);
    return ok;
}

// Built once, before the tests run, and shared by them; a test that needs a changed file makes
// another. At 32 pixels wide the sensor values rise by 60000 / 32 = 1875 per column.
const QByteArray dng = files_test::synthetic_dng(32, 24);

// Fixes how overlapping flag bits are settled. With two bits of one group the lower decides:
// 0x0180 holds 0x0080 and 0x0100 and gives 100, whereas 0x0140 has only 0x0100 of that group and
// gives 150. In the same way 0x0060 gives noise setting 1 and 0x0030 gives 0. A value of -1 is
// expected where no bit of the group is set. For the output, header only beats sensor data, which
// beats the preview: 0x800b, 0x000b and 0x0003.
TEST(CameraRawFlags, SettingsAndOutputFollowTheFlags)
{
    struct
    {
        int flags;
        int fbdd;
        float threshold;
        bool half;
        zev::camera_raw_output output;
    } cases[] = {
        {0x0000, -1, -1.0f, false, zev::camera_raw_output::develop_16},
        {0x0140, 2, 150.0f, false, zev::camera_raw_output::develop_16},
        {0x0030, 0, -1.0f, false, zev::camera_raw_output::develop_16},
        {0x0060, 1, -1.0f, false, zev::camera_raw_output::develop_16},
        {0x0180, -1, 100.0f, false, zev::camera_raw_output::develop_16},
        {0x0200, -1, 180.0f, false, zev::camera_raw_output::develop_16},
        {0x0006, -1, -1.0f, true, zev::camera_raw_output::develop_8},
        {0x0003, -1, -1.0f, false, zev::camera_raw_output::preview},
        {0x000b, -1, -1.0f, false, zev::camera_raw_output::sensor_data},
        {0x800b, -1, -1.0f, false, zev::camera_raw_output::header_only},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        const zev::camera_raw_settings settings = zev::camera_raw_settings_from_flags(c.flags);
        EXPECT_EQ(settings.fbdd_noiserd, c.fbdd);
        // An exact comparison is right here: the expected thresholds are whole numbers, which a
        // float holds without rounding.
        EXPECT_EQ(settings.threshold, c.threshold);
        EXPECT_EQ(settings.half_size, c.half);
        EXPECT_EQ(zev::camera_raw_output_from_flags(c.flags), c.output);
    }
    EXPECT_EQ(zev::camera_raw_photo_flags, 0x140);
}

TEST(CameraRawSignature, FixedSignaturesNeedAFull32ByteStart)
{
    // Fills up to size with 0x7f, or cuts to it, so that the bytes after a signature are neither
    // zero nor part of a real file.
    auto padded = [](QByteArray start, int size = 32) { return start.leftJustified(size, '\x7f', true); };
    struct
    {
        QByteArray bytes;
        bool matches;
    } cases[] = {
        {padded(QByteArray("II*\0\x10\0\0\0CR\x02\0", 12)), true},
        {padded(QByteArray("II\x1a\0\0\0HEAPCCDR\x02\0", 16)), true},
        {padded(QByteArray("\0MRM\0", 5)), true},
        {padded(QByteArray("IIRS\x08\0\0\0", 8)), true},
        {padded(QByteArray("MMOR\0\0\0\x08", 8)), true},
        {padded("FUJIFILMCCD-RAW "), true},
        {padded("FOVb"), true},
        {padded("FOVb", 31), false},
        {padded(QByteArray("II*\0\x08\0\0\0", 8)), false},  // a plain TIFF
        {padded("\x89PNG"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zev::matches_camera_raw_signature(reinterpret_cast<const unsigned char*>(c.bytes.constData()),
                                                    size_t(c.bytes.size())),
                  c.matches)
            << c.bytes.toHex().toStdString();
}

// Asks for the format twice, as a second registration would show up as a second number. The plugin
// bears the same name as FreeImage's built-in RAW format, so a lookup by name could not tell the
// two apart; the number can.
TEST(CameraRawPlugin, RegistersOnceBesideFreeImagesOwn)
{
    const int format = zev::camera_raw_format();
    EXPECT_GT(format, FIF_RAW);
    EXPECT_EQ(zev::camera_raw_format(), format);
    EXPECT_EQ(zev::camera_raw_load_format(FIF_RAW), format);
    EXPECT_EQ(zev::camera_raw_load_format(FIF_PNG), FIF_PNG);
    EXPECT_STREQ(FreeImage_GetFormatFromFIF(FREE_IMAGE_FORMAT(format)), "RAW");
    EXPECT_STREQ(FreeImage_GetFIFMimeType(FREE_IMAGE_FORMAT(format)), "image/x-dcraw");
    EXPECT_FALSE(FreeImage_FIFSupportsWriting(FREE_IMAGE_FORMAT(format)));
    EXPECT_TRUE(FreeImage_FIFSupportsNoPixels(FREE_IMAGE_FORMAT(format)));
}

TEST(CameraRawPlugin, ValidationTakesSignaturesWithoutLibRawAndAsksLibRawOtherwise)
{
    // Nothing but zeros follows the four letters, so there is no image for LibRaw to open, and the
    // signature alone has to be enough.
    EXPECT_TRUE(validates(QByteArray("FOVb").leftJustified(40, '\0')));
    EXPECT_FALSE(validates("FOVb"));  // too short for the signatures; LibRaw refuses it
    // The DNG begins as a plain TIFF, which the signature test above expects not to match, so this
    // answer has to come from LibRaw.
    EXPECT_TRUE(validates(dng));
    EXPECT_FALSE(validates(QByteArray(64, 'x')));
}

TEST(CameraRawPlugin, DevelopsASyntheticDngIn16And8Bits)
{
    FREE_IMAGE_FORMAT identified = FIF_UNKNOWN;
    bitmap_ptr deep = load(dng, zev::camera_raw_photo_flags, &identified);
    EXPECT_EQ(identified, FIF_RAW);
    ASSERT_TRUE(deep) << (freeimage_messages.empty() ? "" : freeimage_messages.back());
    EXPECT_EQ(FreeImage_GetImageType(deep.get()), FIT_RGB16);
    EXPECT_EQ(FreeImage_GetWidth(deep.get()), 32u);
    EXPECT_EQ(FreeImage_GetHeight(deep.get()), 24u);
    // A neutral scene that brightens to the right: grey, and brighter on the right.
    const auto* row = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(deep.get(), 12));
    const FIRGB16 left = row[4], right = row[28];
    EXPECT_GT(right.green, left.green * 2);
    // An eighth of green is the allowance for rounding and interpolation; a wrong white balance or
    // colour matrix would tint the grey by more.
    EXPECT_NEAR(right.red, right.green, right.green / 8);
    EXPECT_NEAR(right.blue, right.green, right.green / 8);

    bitmap_ptr shallow = load(dng, zev::raw_flag_display);
    ASSERT_TRUE(shallow);
    EXPECT_EQ(FreeImage_GetBPP(shallow.get()), 24u);
    EXPECT_EQ(FreeImage_GetWidth(shallow.get()), 32u);
    // Three bytes a pixel, so column 4 begins at byte 12 and column 28 at byte 84.
    const BYTE* left8 = FreeImage_GetScanLine(shallow.get(), 12) + 4 * 3;
    const BYTE* right8 = FreeImage_GetScanLine(shallow.get(), 12) + 28 * 3;
    EXPECT_GT(right8[FI_RGBA_GREEN], left8[FI_RGBA_GREEN]);
    EXPECT_NEAR(right8[FI_RGBA_RED], right8[FI_RGBA_GREEN], 16);
    // Gamma-encoded 8 bits lie above the linear 16 bits scaled down.
    EXPECT_GT(left8[FI_RGBA_GREEN], left.green >> 8);

    // Half size makes one pixel of each 2 x 2 sensor tile: 32 columns become 16.
    bitmap_ptr half = load(dng, zev::raw_flag_display | zev::raw_flag_half_size);
    ASSERT_TRUE(half);
    EXPECT_EQ(FreeImage_GetWidth(half.get()), 16u);
}

// The shared DNG holds no JPEG, so asking for the preview must fall back to a developed 24-bit
// image instead of failing.
TEST(CameraRawPlugin, PreviewFlagWithoutPreviewDevelopsTo8Bits)
{
    bitmap_ptr bitmap = load(dng, zev::raw_flag_preview);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(FreeImage_GetBPP(bitmap.get()), 24u);
}

TEST(CameraRawPlugin, HeaderOnlyGivesTheSizeWithoutPixels)
{
    bitmap_ptr bitmap = load(dng, zev::raw_flag_header_only);
    ASSERT_TRUE(bitmap);
    EXPECT_FALSE(FreeImage_HasPixels(bitmap.get()));
    // The header has to announce the type that a full 16-bit load gives, though no samples are
    // there.
    EXPECT_EQ(FreeImage_GetImageType(bitmap.get()), FIT_RGB16);
    EXPECT_EQ(FreeImage_GetWidth(bitmap.get()), 32u);
    EXPECT_EQ(FreeImage_GetHeight(bitmap.get()), 24u);
}

// Compares undeveloped samples with the fixture's formula, at the corners and beside them: (0, 0)
// is 2000, (1, 1) is 3876 and (31, 23) is 60148. A crop or shift by a single column or row would
// change them.
TEST(CameraRawPlugin, SensorDataComesWithItsFrameAndPattern)
{
    bitmap_ptr bitmap = load(dng, zev::raw_flag_unprocessed);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(FreeImage_GetImageType(bitmap.get()), FIT_UINT16);
    ASSERT_EQ(FreeImage_GetWidth(bitmap.get()), 32u);
    // Bottom-up: the file's top row is the last scan line.
    for (int y : {0, 1, 23})
    {
        const auto* row = reinterpret_cast<const uint16_t*>(FreeImage_GetScanLine(bitmap.get(), 23 - y));
        for (int x : {0, 1, 31})
            EXPECT_EQ(row[x], files_test::synthetic_dng_value(x, y, 32)) << x << " " << y;
    }
    // Gives an empty string for a missing key, so the comparison fails with a readable message
    // instead of reading through a null tag.
    auto comment = [&](const char* key) {
        FITAG* tag = nullptr;
        FreeImage_GetMetadata(FIMD_COMMENTS, bitmap.get(), key, &tag);
        return tag != nullptr ? std::string(static_cast<const char*>(FreeImage_GetTagValue(tag))) : std::string();
    };
    // The fixture's tile of red, green, green, blue, four times over.
    EXPECT_EQ(comment("Raw.BayerPattern"), "RGGBRGGBRGGBRGGB");
    EXPECT_EQ(comment("Raw.Frame.Width"), "32");
    EXPECT_EQ(comment("Raw.Frame.Height"), "24");
    EXPECT_EQ(comment("Raw.Frame.Left"), "0");
    EXPECT_EQ(comment("Raw.Output.Width"), "32");
}

// A DNG with an embedded JPEG preview whose comment shows where metadata went.
QByteArray dng_with_preview()
{
    QImage preview(16, 12, QImage::Format_RGB32);
    preview.fill(qRgb(200, 40, 40));
    preview.setText("Description", "embedded preview");
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    preview.save(&buffer, "JPEG", 90);
    return files_test::synthetic_dng(32, 24, jpeg, 16, 12);
}

// Reads the first comment only, and gives an empty string when there is none: the search handle is
// then null and the tag stays null, so there is nothing to close.
std::string comment_of(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    FIMETADATA* search = FreeImage_FindFirstMetadata(FIMD_COMMENTS, bitmap, &tag);
    std::string text = tag != nullptr ? static_cast<const char*>(FreeImage_GetTagValue(tag)) : "";
    if (search != nullptr)
        FreeImage_FindCloseMetadata(search);
    return text;
}

TEST(CameraRawPlugin, EmbeddedPreviewIsReturnedOrLendsItsMetadata)
{
    const QByteArray file = dng_with_preview();
    bitmap_ptr preview = load(file, zev::raw_flag_preview);
    ASSERT_TRUE(preview);
    EXPECT_EQ(FreeImage_GetWidth(preview.get()), 16u);
    EXPECT_EQ(FreeImage_GetBPP(preview.get()), 24u);

    bitmap_ptr developed = load(file, zev::camera_raw_photo_flags);
    ASSERT_TRUE(developed);
    EXPECT_EQ(FreeImage_GetWidth(developed.get()), 32u);
    // Searched for and not compared whole, since the comment may hold more than the text, such as
    // its key.
    EXPECT_NE(comment_of(developed.get()).find("embedded preview"), std::string::npos);

    bitmap_ptr header = load(file, zev::raw_flag_header_only);
    ASSERT_TRUE(header);
    EXPECT_FALSE(FreeImage_HasPixels(header.get()));
    EXPECT_NE(comment_of(header.get()).find("embedded preview"), std::string::npos);
}

TEST(CameraRawPlugin, ThePhotoLoaderDevelopsThroughThePlugin)
{
    files_test::temporary_folder folder;
    const QString path = folder.write("photo.dng", dng);
    EXPECT_EQ(zev::camera_raw_decoder_format.load(), zev::camera_raw_format());
    zev::image_unified<zev::image_freeimage> photo;
    ASSERT_TRUE(photo.load(path, true, false, true));
    // Four channels of two bytes each.
    EXPECT_EQ(photo.bytes_per_pixel(), 8);  // developed to 16 bits per sample
    EXPECT_EQ(photo.width(), 32);
    EXPECT_EQ(photo.height(), 24);
}

TEST(CameraRawPlugin, APortraitPhotoIsTurnedOnceByTheLoader)
{
    // Orientation 6: the camera was held turned; the sensor's rows are 32 wide.
    const QByteArray portrait = files_test::synthetic_dng(32, 24, {}, 0, 0, 6);
    // The plugin must leave the sensor's 32 x 24 as it is. The loader then turns the photo to 24 x
    // 32; if both turned it, the width would be 32 again.
    bitmap_ptr developed = load(portrait, zev::camera_raw_photo_flags);
    ASSERT_TRUE(developed);
    EXPECT_EQ(FreeImage_GetWidth(developed.get()), 32u);
    EXPECT_EQ(FreeImage_GetHeight(developed.get()), 24u);

    files_test::temporary_folder folder;
    const QString path = folder.write("portrait.dng", portrait);
    zev::image_unified<zev::image_freeimage> photo;
    ASSERT_TRUE(photo.load(path, false, false, true));
    EXPECT_EQ(photo.tags["Orientation"], "Rotate 90 CW");
    EXPECT_EQ(photo.width(), 24);
    EXPECT_EQ(photo.height(), 32);
}

// Hands the streams straight to the plugin, because load() would identify the PNG and give it to
// the PNG reader. The cut DNG ends at byte 300: its directory, bytes 8 to 289, is whole, but most
// of the values stored after it and all pixels are gone.
TEST(CameraRawPlugin, BrokenStreamsFailWithAMessage)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"a PNG", png},
        {"a cut DNG", dng.left(300)},
        {"noise after a RAW signature", QByteArray("FOVb").leftJustified(4096, '\x5a')},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto format = FREE_IMAGE_FORMAT(zev::camera_raw_format());  // before the handler: it starts FreeImage
        FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(c.bytes.constData())),
                                                DWORD(c.bytes.size()));
        freeimage_messages.clear();
        FreeImage_SetOutputMessage(record_freeimage_message);
        FIBITMAP* bitmap = FreeImage_LoadFromMemory(format, memory, 0x140);
        FreeImage_CloseMemory(memory);
        EXPECT_EQ(bitmap, nullptr);
        if (bitmap != nullptr)
            FreeImage_Unload(bitmap);
        EXPECT_FALSE(freeimage_messages.empty());
    }
}

// One message and no more is expected, with its exact wording, so a change of text in the plugin
// has to be made here too.
TEST(CameraRawPlugin, ANonRawStreamSaysSo)
{
    QByteArray bytes(256, 'x');
    const auto format = FREE_IMAGE_FORMAT(zev::camera_raw_format());
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    freeimage_messages.clear();
    FreeImage_SetOutputMessage(record_freeimage_message);
    EXPECT_EQ(FreeImage_LoadFromMemory(format, memory, 0), nullptr);
    FreeImage_CloseMemory(memory);
    ASSERT_EQ(freeimage_messages.size(), 1u);
    EXPECT_EQ(freeimage_messages[0], "LibRaw : failed to open input stream (unknown format)");
}
}  // namespace
