/*
 * Writes small pictures into a temporary folder, loads them by path or from bytes, and compares
 * the pixels, the colour profile and the printed messages with what the picture should give. The
 * colour tests use Little CMS as an independent reference and convert the same pixels with it. The
 * refusal tests build files whose headers claim far more pixels than they hold, and watch the
 * process's resident memory to show that no such picture was allocated. Several tests change
 * program-wide settings (the fallback profile, the pixel limit, the memory reported as available),
 * which must be put back before the next test runs.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "image_files_fixture.h"
#include "image_fixture.h"
#include "toolkit/core/misc.h"
#include "toolkit/image/icc_profile.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/load.h"
#include "toolkit/image/memory_budget.h"
#include "toolkit/image/picture_header.h"
#include "tools/hostile_pictures/hostile_pictures.h"
#include "tests/support/available_memory.h"

namespace
{
// A load's result together with what it printed. The messages are part of the tested behaviour, so
// they are kept per stream: profile decisions are looked for in out, refusals in err.
struct loaded
{
    zev::image_freeimage image;
    std::string out;
    std::string err;
};

// Captures just the output of the load itself. Captures belong to the whole process and can't be
// nested, so this must not be called while a test has a capture of its own open.
loaded load(const QString& path, const exif_tag_map& tags = {})
{
    loaded result;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result.image.load(path, tags);
    result.out = testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

// Copies the profile bytes out of the image, so that they can be compared after it is moved or
// changed. An image without a profile gives an empty vector, which makes a comparison fail instead
// of reading through a null pointer.
std::vector<uint8_t> embedded_bytes(const zev::image_freeimage& image)
{
    const FIICCPROFILE* profile = image.icc_profile_data();
    if (profile == nullptr || profile->data == nullptr)
        return {};
    return std::vector<uint8_t>(static_cast<uint8_t*>(profile->data), static_cast<uint8_t*>(profile->data) + profile->size);
}

// Reads the name from the opened profile handle, whereas embedded_bytes reads the raw data. Tests
// check both where the two have to agree.
QString description(const zev::image_freeimage& image)
{
    return zev::icc_profile_description(image.icc_profile());
}

// Points at the four 16-bit values of a pixel, red first. This holds for images of 8 bytes per
// pixel, so tests assert that size before calling it. The pointer leads into the image's row and
// must not outlive the image.
const uint16_t* words(const zev::image_freeimage& image, int x, int y)
{
    return reinterpret_cast<const uint16_t*>(image.scan_line(y)) + 4 * x;
}

// A profile of wide primaries whose header names D65 as its illuminant.
std::vector<uint8_t> non_d50_profile()
{
    // The profile is built with a D50 header first and then patched as plain bytes, so just the
    // illuminant field differs from a regular wide profile.
    cmsHPROFILE wide = image_test::open_wide_gamut_profile(L"wide, D65 header");
    std::vector<uint8_t> bytes = image_test::profile_bytes(wide);
    cmsCloseProfile(wide);
    const int32_t d65[3] = {zev::double_to_s15fixed16(0.9505), zev::double_to_s15fixed16(1.0),
                            zev::double_to_s15fixed16(1.089)};
    // The header keeps the illuminant as three big-endian 32-bit numbers from byte 68 on. For i =
    // 1 the value 1.0 is 65536 in 16.16 fixed point, so bytes 72 to 75 become 00 01 00 00. The
    // cast to unsigned comes before the shift, which keeps a sign bit from being smeared into the
    // result.
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[68 + 4 * i + b] = static_cast<uint8_t>(static_cast<uint32_t>(d65[i]) >> (24 - 8 * b));
    return bytes;
}

// GoogleTest builds a new fixture for each test, so each has an empty folder that is deleted with
// it, and file names can't clash between tests. file() just forms a path; it creates nothing.
class LoadFreeImage : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    QString file(const QString& name) const { return folder.filePath(name); }
};

TEST_F(LoadFreeImage, EightBitPngIsHeldTopRowFirstWithSrgb)
{
    const QString path = file("rgba.png");
    image_test::write_png(path, 3, 2, 4, 8, {10, 20, 30, 40, 0, 0, 0, 255, 0, 0, 0, 255,  //
                                             0, 0, 0, 255, 0, 0, 0, 255, 50, 60, 70, 80});
    const loaded result = load(path);
    ASSERT_EQ(result.image.bytes_per_pixel(), 4);
    // The coloured pixels sit in opposite corners, so a picture held bottom row first would give
    // black here. Red 10, green 20, blue 30 and alpha 40 are 0A, 14, 1E and 28 in hexadecimal,
    // with alpha leading in argb().
    EXPECT_EQ(result.image.get(0, 0).argb(), 0x280A141Eu);
    EXPECT_EQ(result.image.get(2, 1).argb(), 0x50323C46u);
    EXPECT_NE(result.out.find("has no embedded ICC profile. Trying EXIF... EXIF profile detection failed or not "
                              "available. Assuming sRGB"),
              std::string::npos);
    EXPECT_EQ(description(result.image), "sRGB built-in");
    // The file had no profile, yet the image must carry one after the load: the assumed sRGB is
    // attached as bytes too, and both transforms exist.
    EXPECT_FALSE(embedded_bytes(result.image).empty());
    EXPECT_NE(result.image.icc_profile_transform(), nullptr);
    EXPECT_NE(result.image.icc_profile_transform_reverse(), nullptr);
}

TEST_F(LoadFreeImage, SixteenBitFilesKeepSixteenBitsRedFirst)
{
    const QString png = file("rgb16.png");
    // Big-endian samples: (0x1234, 0x5678, 0x9ABC), (0xFFFF, 0, 1).
    image_test::write_png(png, 2, 1, 3, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0, 0, 0, 1});
    // The same samples as in the PNG, but as 16-bit numbers instead of byte pairs, so both files
    // must load to identical words.
    const std::vector<uint16_t> tiff_samples = {0x1234, 0x5678, 0x9ABC, 0xFFFF, 0, 1};
    const QString tiff = file("rgb16.tif");
    image_test::write_tiff_16(tiff, 2, 1, tiff_samples);
    for (const QString& path : {png, tiff})
    {
        SCOPED_TRACE(path.toStdString());
        const loaded result = load(path);
        ASSERT_EQ(result.image.bytes_per_pixel(), 8);
        // Neither file has an alpha channel, so the loader must fill the fourth word with the
        // 16-bit maximum, 0xFFFF; 255 here would mean an almost transparent pixel.
        const uint16_t expected[2][4] = {{0x1234, 0x5678, 0x9ABC, 0xFFFF}, {0xFFFF, 0, 1, 0xFFFF}};
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(words(result.image, x, 0)[c], expected[x][c]) << x << " " << c;
        EXPECT_NE(result.image.icc_profile_transform(), nullptr);
    }
}

TEST_F(LoadFreeImage, SixteenBitPhotosConvertedToThirtyTwoBitsConvertLikeAnEightBitTransform)
{
    cmsHPROFILE wide = image_test::open_wide_gamut_profile(L"wide D50");
    const std::vector<uint8_t> profile = image_test::profile_bytes(wide);
    const int width = 7, height = 3;
    std::vector<uint16_t> samples;
    // Spreads 63 samples over the 16-bit range. The cast wraps them: i = 20 gives 63357, and i =
    // 21 gives 66476, which is stored as 940.
    for (int i = 0; i < width * height * 3; ++i)
        samples.push_back(static_cast<uint16_t>(i * 3119 + 977));
    // FreeImage reads the profile of a TIFF file (not a PNG file's iCCP).
    const QString path = file("wide16.tif");
    image_test::write_tiff_16(path, width, height, samples, 0, profile);
    loaded result = load(path);
    ASSERT_EQ(result.image.bytes_per_pixel(), 8);
    // The transform has to follow the change of pixel layout from 16-bit red-first words to 8-bit
    // blue-first bytes. If it still expected the old layout, the comparison at the end would fail.
    result.image.convert_to_32_bits();
    ASSERT_EQ(result.image.bytes_per_pixel(), 4);
    EXPECT_EQ(embedded_bytes(result.image), profile);

    // The image is moved into the wrapper, so the profile bytes had to be checked beforehand;
    // result.image isn't used after this.
    zev::image_unified<zev::image_freeimage> photo(std::move(result.image));
    std::vector<uint8_t> expected(static_cast<std::size_t>(width) * height * 4);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM reference = cmsCreateTransform(wide, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = expected.data() + y * width * 4;
        // Without a flag to copy alpha, Little CMS leaves the fourth byte of the output untouched.
        // Copying the row first puts the photo's own alpha there, so that whole rows can be
        // compared later.
        std::memcpy(row, photo.scan_line(y), static_cast<std::size_t>(width) * 4);
        cmsDoTransform(reference, photo.scan_line(y), row, width);
    }
    cmsDeleteTransform(reference);
    cmsCloseProfile(srgb);
    cmsCloseProfile(wide);
    // The wide primaries move the colours: the check compares real conversions.
    ASSERT_NE(std::memcmp(photo.scan_line(1), expected.data() + width * 4, static_cast<std::size_t>(width) * 4), 0);

    // This converts the photo in place, which is why the reference above had to be computed from
    // its rows beforehand.
    photo.apply_icc_profile(photo.impl.icc_profile_transform());
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(std::memcmp(photo.scan_line(y), expected.data() + y * width * 4, static_cast<std::size_t>(width) * 4), 0)
            << "row " << y;
}

TEST_F(LoadFreeImage, FloatSamplesAreClampedToSixteenBits)
{
    const QString path = file("float.tif");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    image_test::write_tiff_float(path, 2, 1, {1.0f, 0.5f, 0.0f, 1.0f, 2.0f, -1.0f, nan, infinity});
    const loaded result = load(path);
    ASSERT_EQ(result.image.bytes_per_pixel(), 8);
    // 0.5 * 65535 is 32767.5, and the fraction is dropped. In the second pixel 2.0 is held at the
    // maximum, -1.0 and NaN become 0, and the infinite alpha becomes 65535.
    const uint16_t expected[2][4] = {{65535, 32767, 0, 65535}, {65535, 0, 0, 65535}};
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(words(result.image, x, 0)[c], expected[x][c]) << x << " " << c;
}

TEST_F(LoadFreeImage, AD50ProfileIsKeptByteForByte)
{
    cmsHPROFILE wide = image_test::open_wide_gamut_profile(L"wide D50");
    const std::vector<uint8_t> profile = image_test::profile_bytes(wide);
    cmsCloseProfile(wide);
    const QString path = file("wide.tif");
    image_test::write_tiff_8(path, 1, 1, {200, 50, 50}, profile);
    const loaded result = load(path);
    EXPECT_NE(result.out.find("has embedded ICC profile. Description: wide D50"), std::string::npos);
    EXPECT_EQ(embedded_bytes(result.image), profile);
    // Loading attaches the profile but leaves the pixels alone: 200, 50, 50 are still C8, 32, 32.
    // Conversion is a separate step, apply_icc_profile.
    EXPECT_EQ(result.image.get(0, 0).argb(), 0xFFC83232u);
}

// Adobe RGB (1998) as Little CMS builds it from the published primaries.
cmsHPROFILE open_adobe_rgb_profile()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // 563 / 256 is 2.19921875, the exact gamma of Adobe RGB, rather than a rounded 2.2.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    // One curve serves the three channels. The profile keeps its own copies, so the curve is freed
    // once, right after the profile is made.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    // Replaces the default description with a name of its own, by which the test can tell this
    // profile from the Adobe RGB one the program builds itself. The caller has to close the
    // returned profile.
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetWide(description, "en", "US", L"Adobe RGB test");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    return profile;
}

TEST_F(LoadFreeImage, AnAdobeRgbPngKeepsItsProfileAndConvertsLikeLittleCms)
{
    cmsHPROFILE adobe = open_adobe_rgb_profile();
    const std::vector<uint8_t> profile = image_test::profile_bytes(adobe);
    const int width = 4, height = 2;
    const std::vector<uint8_t> rgb = {200, 50, 50, 20, 180, 40, 30, 60, 220, 128, 128, 128,  //
                                      255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 240, 10};
    const QString path = file("adobe.png");
    image_test::write_png(path, width, height, 3, 8, rgb, profile);
    loaded result = load(path);
    ASSERT_EQ(result.image.bytes_per_pixel(), 4);
    EXPECT_NE(result.out.find("has embedded ICC profile. Description: Adobe RGB test"), std::string::npos)
        << result.out;
    // Saving writes the embedded bytes: the output is tagged Adobe RGB.
    EXPECT_EQ(embedded_bytes(result.image), profile);
    EXPECT_EQ(description(result.image), "Adobe RGB test");

    // The photo's colours in sRGB, as Little CMS converts the written pixels.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The reference reads the red-first bytes as written to the file and puts out blue-first
    // bytes, the order of the loaded rows, so the two can be compared index by index.
    cmsHTRANSFORM reference = cmsCreateTransform(adobe, TYPE_RGB_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    std::vector<uint8_t> expected(static_cast<std::size_t>(width) * height * 4, 255);
    // The samples lie without gaps between the rows, so the 8 pixels are converted in one call.
    // The expected alpha bytes keep their initial 255, and the comparison below covers the three
    // colour channels.
    cmsDoTransform(reference, rgb.data(), expected.data(), static_cast<cmsUInt32Number>(width * height));
    cmsDeleteTransform(reference);
    cmsCloseProfile(srgb);
    cmsCloseProfile(adobe);

    zev::image_unified<zev::image_freeimage> photo(std::move(result.image));
    photo.apply_icc_profile(photo.impl.icc_profile_transform());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(photo.scan_line(y)[4 * x + c], expected[(y * width + x) * 4 + c])
                    << "pixel " << x << ", " << y << " channel " << c;
}

TEST_F(LoadFreeImage, ANonD50ProfileIsConvertedToTheFallback)
{
    const QString path = file("d65.tif");
    image_test::write_tiff_8(path, 1, 1, {200, 50, 50}, non_d50_profile());
    struct fallback_case
    {
        int setting;
        const char* message;
        const char* profile;
    };
    // The setting chooses the target: 0 converts to sRGB and 1 to Adobe RGB. One file is loaded
    // under both, so a difference in the result comes from the setting.
    for (const fallback_case& row : {fallback_case{0, "Converting to sRGB.", "sRGB built-in"},
                                     fallback_case{1, "Converting to AdobeRGB.", "Adobe RGB (1998) compatible"}})
    {
        SCOPED_TRACE(row.setting);
        // The setting is global. It goes back to 0 straight after the load and before the checks,
        // so that later tests start from the default.
        zev::d50_fallback_profile = row.setting;
        const loaded result = load(path);
        zev::d50_fallback_profile = 0;
        EXPECT_NE(result.out.find(std::string("Profile does NOT have a D50 illuminant. ") + row.message),
                  std::string::npos);
        EXPECT_EQ(description(result.image), row.profile);
        // The converted image carries the profile of the target, not the one from the file, and
        // that one passes the D50 check.
        EXPECT_TRUE(result.image.has_d50_illuminant());
        // The wide primaries' red is redder than either target can show.
        const zev::pixel_argb pixel = result.image.get(0, 0);
        // The pixel must have been converted along with the profile. Swapping the profile alone
        // would leave the written 200, 50, 50, which is 0xFFC83232.
        EXPECT_GT(pixel.red, 200);
        EXPECT_NE(pixel.argb(), 0xFFC83232u);
        EXPECT_EQ(pixel.alpha, 255);
    }
}

TEST_F(LoadFreeImage, ExifTagsChooseTheProfileOfFilesWithoutOne)
{
    const QString path = file("plain.png");
    image_test::write_png(path, 1, 1, 3, 8, {1, 2, 3});
    struct tag_case
    {
        exif_tag_map tags;
        const char* message;
        const char* profile;
    };
    // An uncalibrated colour space means Adobe RGB just when the interoperability index says R03.
    // With R98 or no index the result is sRGB, but the message differs from the one for a file
    // that names sRGB outright.
    const std::vector<tag_case> cases = {
        {{{"ColorSpace", "Uncalibrated"}, {"InteropIndex", "R03 - DCF option file (Adobe RGB)"}},
         "AdobeRGB profile detected",
         "Adobe RGB (1998) compatible"},
        {{{"ColorSpace", "Uncalibrated"}, {"InteropIndex", "R98 - DCF basic file (sRGB)"}},
         "Can't figure out color profile via EXIF! Assuming sRGB",
         "sRGB built-in"},
        {{{"ColorSpace", "Uncalibrated"}}, "Can't figure out color profile via EXIF! Assuming sRGB", "sRGB built-in"},
        {{{"ColorSpace", "sRGB"}}, "sRGB profile detected", "sRGB built-in"},
    };
    for (const tag_case& row : cases)
    {
        SCOPED_TRACE(row.message);
        const loaded result = load(path, row.tags);
        // The newline belongs to the expected text, so nothing may follow the message on its line.
        EXPECT_NE(result.out.find(std::string("Trying EXIF... ") + row.message + "\n"), std::string::npos);
        EXPECT_EQ(description(result.image), row.profile);
    }
}

TEST_F(LoadFreeImage, BadFilesLeaveAnEmptyImageAndSaySo)
{
    const QString good = file("good.png");
    image_test::write_png(good, 4, 4, 3, 8, std::vector<uint8_t>(48, 9));
    const std::vector<uint8_t> whole = image_test::read_file(good);
    // Returns the path it wrote, so that the list of bad files can be built in a single
    // expression.
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile out(file(name));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return file(name);
    };
    // Half of a real PNG still begins with a valid signature, so it fails while being decoded; the
    // text, the repeated byte and the empty file have no valid header at all. The last path is
    // never written and covers a file that doesn't exist.
    const QStringList paths = {
        write("truncated.png", QByteArray(reinterpret_cast<const char*>(whole.data()), int(whole.size() / 2))),
        write("text.png", "this is not an image\n"),
        write("garbage.jpg", QByteArray(300, '\x5A')),
        write("empty.tif", QByteArray()),
        file("missing.png"),
    };
    for (const QString& path : paths)
    {
        SCOPED_TRACE(path.toStdString());
        // The image starts out as a valid 2 x 2 picture. Being invalid afterwards shows that a
        // failed load drops the old content instead of leaving it in place.
        zev::image_freeimage image(2, 2);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        image.load(path, {});
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(image.is_valid());
        EXPECT_EQ(image.icc_profile(), nullptr);
        EXPECT_NE(err.find("Can't load"), std::string::npos);
    }
}

using test_support::available_memory;

// Sets the most pixels a picture may have for one scope.
class pixel_limit
{
public:
    // exchange sets the new limit and hands back the old one in a single atomic step. The
    // destructor restores it, also when an ASSERT leaves the test early.
    explicit pixel_limit(uint64_t pixels) : previous(zev::max_picture_pixels.exchange(pixels)) {}
    ~pixel_limit() { zev::max_picture_pixels = previous; }

private:
    uint64_t previous;
};

// An 8-bit grey TIFF claiming the size, its one strip holding the pixel bytes
// given, uncompressed (1) or in another compression.
QByteArray tiff_claiming(uint32_t width, uint32_t height, const QByteArray& pixels, uint16_t compression = 1)
{
    // The length is given because the text contains a zero byte, at which a plain C string would
    // end.
    QByteArray bytes("II*\0", 4);
    // Appends the lowest byte first, to match the II byte order: put(8, 4) writes 08 00 00 00.
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(static_cast<char>(value >> (8 * i)));
    };
    put(8, 4);
    const uint32_t entries = 9;
    // The pixels follow the 8-byte header, the 2-byte entry count, nine entries of 12 bytes and
    // the 4-byte link to the next directory: 8 + 2 + 108 + 4 = 122. A change in the number of
    // entries below needs the same change in entries, or the strip offset is wrong.
    const uint32_t data_at = 8 + 2 + entries * 12 + 4;
    put(entries, 2);
    // A 2-byte value must lie at the start of the 4-byte field. In little-endian order writing it
    // as 32 bits puts it there, so one put serves both types. TIFF wants the entries in ascending
    // order of tag, as they are below.
    const auto entry = [&put](uint16_t tag, uint16_t type, uint32_t value) {
        put(tag, 2);
        put(type, 2);
        put(1, 4);
        put(value, 4);
    };
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, compression);
    entry(262, 3, 1);
    entry(273, 4, data_at);
    entry(277, 3, 1);
    entry(278, 4, height);
    // The strip states its true size, while width and height claim what the caller likes. That
    // mismatch is what the hollow.tif case relies on.
    entry(279, 4, static_cast<uint32_t>(pixels.size()));
    put(0, 4);
    return bytes + pixels;
}

// A small progressive JPEG whose frame header is changed to claim the size.
QByteArray jpeg_claiming(int width, int height)
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(qRgb(120, 30, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Progressive writing makes the encoder emit the FFC2 frame marker searched for below; a
    // baseline file has a different marker and the search would find nothing.
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(small));
    // The frame marker (progressive: FFC2) is followed by length, precision,
    // then height and width, big-endian.
    const int frame = bytes.indexOf(QByteArray("\xFF\xC2", 2));
    EXPECT_GT(frame, 0);
    // Counted from the marker: two bytes of marker, two of length and one of precision put the
    // height at 5 and the width at 7. 65500 is 0xFFDC and is written as FF, DC. The compressed
    // data stays that of the 16 x 16 picture.
    bytes[frame + 5] = static_cast<char>(height >> 8);
    bytes[frame + 6] = static_cast<char>(height & 0xFF);
    bytes[frame + 7] = static_cast<char>(width >> 8);
    bytes[frame + 8] = static_cast<char>(width & 0xFF);
    return bytes;
}

TEST_F(LoadFreeImage, PicturesClaimingMoreThanTheMemoryAvailableAreRefusedBeforeDecoding)
{
    struct hostile_case
    {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const hostile_case cases[] = {
        {"huge.jpg", jpeg_claiming(65500, 65500), "Its picture of 65500 x 65500 pixels needs about"},
        // PackBits rows can be far smaller than the picture: the bytes tell nothing.
        {"huge.tif", tiff_claiming(30000, 30000, QByteArray(64, '\x10'), 32773),
         "Its picture of 30000 x 30000 pixels needs about"},
    };
    // 2^30 bytes is the 1024 MB expected in the message further down.
    const available_memory one_gigabyte(uint64_t(1) << 30);
    // Lifts the pixel limit, so that the refusal must come from the memory check. 65500 x 65500 is
    // about 4.29 billion pixels and would otherwise be over the usual limit.
    const pixel_limit any_size(UINT64_MAX);
    const uint64_t resident_before = zev::get_memory_status().working_set;
    for (const hostile_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        const QString path = file(row.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(row.bytes);
        out.close();
        const loaded result = load(path);
        EXPECT_FALSE(result.image.is_valid());
        // The TIFF library may warn before the refusal.
        EXPECT_NE(result.err.find(("Can't load " + path + ". " + row.reason).toStdString()), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(" MB; 1024 MB are available."), std::string::npos) << result.err;

        // The same bytes without a file. The refusal then says "image" in place of the path, and
        // the picture held before must be gone.
        zev::image_freeimage from_data(2, 2);
        testing::internal::CaptureStderr();
        from_data.loadFromData(row.bytes, {});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(from_data.is_valid());
        EXPECT_NE(err.find(std::string("Can't load image. ") + row.reason), std::string::npos) << err;
    }
    // No pixel buffer was made: the resident set grew by far less than a picture.
    const uint64_t resident_after = zev::get_memory_status().working_set;
    // 64 MB leaves room for unrelated growth. Even at one byte per pixel the 30000 x 30000 picture
    // would take 900,000,000 bytes.
    EXPECT_LT(resident_after, resident_before + (uint64_t(64) << 20));

    // Pictures that fit still load, in full; at the limit they are refused.
    const QString path = file("fits.png");
    image_test::write_png(path, 300, 200, 3, 8, std::vector<uint8_t>(300 * 200 * 3, 9));
    // The decoded bitmap, the loaded one and the program's copies.
    const uint64_t needed = 300 * 3 * 200 + 300 * 200 * 4 + 300 * 200 * zev::program_bytes_per_pixel;
    {
        // Exactly the needed amount is enough. The first two terms are 180,000 and 240,000 bytes.
        // A row of 900 bytes is a multiple of 4, so the decoded bitmap has no padding to count;
        // most other widths would add some.
        const available_memory just_enough(needed);
        const loaded result = load(path);
        ASSERT_TRUE(result.image.is_valid()) << result.err;
        EXPECT_EQ(result.image.width(), 300);
    }
    {
        const available_memory too_little(needed - 1);
        EXPECT_FALSE(load(path).image.is_valid());
    }
    {
        // Unknown memory figures refuse nothing.
        const available_memory unknown(0);
        EXPECT_TRUE(load(path).image.is_valid());
    }
}

// A caller that does more with the picture than show it says how much, and
// the load weighs that work with the picture, on the caller's thread only.
TEST_F(LoadFreeImage, TheWorkTheCallerAnnouncesIsWeighedWithThePicture)
{
    const QString path = file("work.png");
    image_test::write_png(path, 300, 200, 3, 8, std::vector<uint8_t>(300 * 200 * 3, 9));
    const uint64_t pixels = 300 * 200;
    // 60,000 pixels at 3 bytes decoded and 4 bytes loaded: 420,000 bytes that are needed whatever
    // the caller announces.
    const uint64_t picture = pixels * 3 + pixels * 4;
    struct work_case
    {
        const char* name;
        zev::picture_work work;
        uint64_t needed;
    };
    // Work is given as bytes per pixel and a fixed amount. {40, 5000} needs 420,000 + 2,400,000 +
    // 5,000 = 2,825,000 bytes; it takes the place of the program's own copies and isn't added to
    // them. {2, 0} is below those copies, so they are counted instead.
    const work_case cases[] = {
        {"the program's copies alone", {}, picture + pixels * zev::program_bytes_per_pixel},
        {"a folder run's step per pixel and its canvas", {40, 5000}, picture + pixels * 40 + 5000},
        // Never less than what any load weighs.
        {"less than the copies", {2, 0}, picture + pixels * zev::program_bytes_per_pixel},
    };
    for (const work_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // The announcement holds until the end of this loop pass and so covers both loads below,
        // one with just enough memory and one with a byte too little.
        const zev::work_scope work(row.work);
        {
            const available_memory just_enough(row.needed);
            const loaded result = load(path);
            EXPECT_TRUE(result.image.is_valid()) << result.err;
        }
        {
            const available_memory too_little(row.needed - 1);
            const loaded result = load(path);
            EXPECT_FALSE(result.image.is_valid());
            EXPECT_NE(result.err.find("Its picture of 300 x 200 pixels needs about"), std::string::npos) << result.err;
        }
    }
    // Another thread's load keeps its own work.
    const zev::work_scope heavy({1000, 0});
    const available_memory enough_for_copies(picture + pixels * zev::program_bytes_per_pixel);
    bool other_loaded = false;
    std::thread other([&] { other_loaded = load(path).image.is_valid(); });
    // Joining first makes other_loaded readable without a race, and it ends the other thread's
    // output captures before this thread opens its own for the same streams.
    other.join();
    EXPECT_TRUE(other_loaded);
    EXPECT_FALSE(load(path).image.is_valid());
}

TEST_F(LoadFreeImage, HugeOrImpossibleHeadersAreRefusedWhateverTheMemoryAvailable)
{
    struct hostile_case
    {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // The first two exceed 2^30 pixels: 65500 x 65500 is about 4.29 billion and 40000 x 40000 is
    // 1.6 billion. 30000 x 30000 is 900 million and passes that limit, so the hollow files are
    // caught by comparing the claim with their size. The TIFF's 186 bytes are 122 of header and 64
    // of pixels.
    const hostile_case cases[] = {
        {"huge.jpg", jpeg_claiming(65500, 65500),
         "Its picture of 65500 x 65500 pixels is larger than the 1073741824 pixels a picture may have."},
        {"huge.bmp", hostile::bmp_claiming(40000, 40000),
         "Its picture of 40000 x 40000 pixels is larger than the 1073741824 pixels a picture may have."},
        {"hollow.bmp", hostile::hollow_bmp(),
         "Its header claims a picture of 30000 x 30000 pixels, more than its 200 bytes can hold."},
        {"hollow.tif", tiff_claiming(30000, 30000, QByteArray(64, '\x10')),
         "Its header claims a picture of 30000 x 30000 pixels, more than its 186 bytes can hold."},
    };
    // A machine with a terabyte free: the memory check alone lets all of them through.
    const available_memory terabyte(uint64_t(1) << 40);
    const uint64_t resident_before = zev::get_memory_status().working_set;
    for (const hostile_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        const QString path = file(row.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(row.bytes);
        out.close();
        const std::string refusal = ("Can't load " + path + ". " + row.reason + "\n").toStdString();

        // The refusal ends what the program writes; the format's library may
        // warn before it. A decoder's own lines reach the log through a pipe
        // the program reads on a thread of its own, so they may come after.
        const auto ends_with = [](const std::string& written, const std::string& end) {
            std::string text;
            std::istringstream lines(written);
            // Rebuilds the text without the lines that start with the decoder's prefix and ends
            // each kept line with a newline.
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("picture decoder ", 0) != 0)
                    text += line + "\n";
            // The size is compared first, because subtracting a longer end from a shorter text
            // would wrap round to a huge position.
            return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
        };
        const loaded result = load(path);
        EXPECT_FALSE(result.image.is_valid());
        EXPECT_PRED2(ends_with, result.err, refusal);

        zev::image_freeimage from_data(2, 2);
        testing::internal::CaptureStderr();
        from_data.loadFromData(row.bytes, {});
        EXPECT_PRED2(ends_with, testing::internal::GetCapturedStderr(),
                     std::string("Can't load image. ") + row.reason + "\n");
        EXPECT_FALSE(from_data.is_valid());

        // The roads through Qt's decoders: the Qt-backed and the simple kinds.
        zev::image_unified<zev::image_crossbreed> crossbreed;
        zev::image_unified<zev::image_simple<4>> simple;
        testing::internal::CaptureStderr();
        // Both kinds must report failure and end with the same refusal, path included, as the
        // FreeImage-backed load.
        EXPECT_FALSE(crossbreed.load(path, true, false, false));
        EXPECT_PRED2(ends_with, testing::internal::GetCapturedStderr(), refusal);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(simple.load(path, true, false, false));
        EXPECT_PRED2(ends_with, testing::internal::GetCapturedStderr(), refusal);
        testing::internal::CaptureStderr();
        // When read_qimage gets bytes, its second argument is the name that the message uses where
        // a path would stand.
        EXPECT_TRUE(zev::read_qimage(row.bytes, "bytes").isNull());
        EXPECT_PRED2(ends_with, testing::internal::GetCapturedStderr(),
                     std::string("Can't load bytes. ") + row.reason + "\n");
    }
    // No pixel buffer was made: the resident set (/proc/self/statm) grew by
    // far less than any of the pictures.
    const uint64_t resident_after = zev::get_memory_status().working_set;
    EXPECT_LT(resident_after, resident_before + (uint64_t(200) << 20));

    // A photo of 108 megapixels passes the check; so do files that hold
    // their pixels, and they load.
    EXPECT_EQ(zev::picture_refusal(jpeg_claiming(12000, 9000)), QString());
    // 8 x 4 grey pixels need exactly the 32 bytes given, so this is the smallest uncompressed file
    // that holds its claim.
    const QByteArray whole_tiff = tiff_claiming(8, 4, QByteArray(32, '\x60'));
    EXPECT_EQ(zev::picture_refusal(whole_tiff), QString());
    zev::image_freeimage tiff;
    testing::internal::CaptureStdout();
    tiff.loadFromData(whole_tiff, {});
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(tiff.is_valid());
    EXPECT_EQ(tiff.width(), 8);
    QByteArray whole_bmp = hostile::bmp_claiming(40, 1);  // 54 header bytes and 120 pixel bytes in 200
    EXPECT_EQ(zev::picture_refusal(whole_bmp), QString());
    // One row more needs 54 + 240 = 294 bytes, and the file has 200.
    EXPECT_EQ(zev::picture_refusal(hostile::bmp_claiming(40, 2)),
              "Its header claims a picture of 40 x 2 pixels, more than its 200 bytes can hold.");

    // The limit is a setting.
    const QString png = file("small.png");
    image_test::write_png(png, 300, 200, 3, 8, std::vector<uint8_t>(300 * 200 * 3, 9));
    {
        const pixel_limit lowered(300 * 200 - 1);
        const loaded result = load(png);
        EXPECT_FALSE(result.image.is_valid());
        // Compares the complete error text: for a sound PNG the refusal is the one thing printed.
        EXPECT_EQ(result.err, ("Can't load " + png +
                               ". Its picture of 300 x 200 pixels is larger than the 59999 pixels a picture may have.\n")
                                  .toStdString());
        testing::internal::CaptureStderr();
        EXPECT_TRUE(zev::read_qimage(png).isNull());
        testing::internal::GetCapturedStderr();
    }
    // The limit is inclusive: 60,000 pixels pass at a limit of 60,000, while 59,999 refused them
    // above.
    const pixel_limit exact(300 * 200);
    EXPECT_TRUE(load(png).image.is_valid());
    EXPECT_EQ(zev::read_qimage(png).size(), QSize(300, 200));
}

TEST_F(LoadFreeImage, FileConstructorsLoadTheFile)
{
    // The name has a letter outside ASCII, so the constructors taking bytes find the file just
    // when they read them as UTF-8.
    const QString path = file("f\u00f6to.png");
    image_test::write_png(path, 2, 1, 3, 8, {1, 2, 3, 4, 5, 6});
    const exif_tag_map adobe = {{"ColorSpace", "Uncalibrated"}, {"InteropIndex", "R03"}};
    testing::internal::CaptureStdout();
    const zev::image_freeimage tagged(path, true, adobe);
    const zev::image_freeimage from_utf8(path.toStdString());
    // The temporary byte array lives until the end of this statement, long enough because the
    // constructor loads the file before it returns.
    const zev::image_freeimage from_bytes(path.toUtf8().constData());
    testing::internal::GetCapturedStdout();
    for (const zev::image_freeimage* image : {&tagged, &from_utf8, &from_bytes})
    {
        ASSERT_EQ(image->bytes_per_pixel(), 4);
        EXPECT_EQ(image->get(1, 0).argb(), 0xFF040506u);
    }
    // The tags went to the first constructor alone. The same file opened without them falls back
    // to sRGB.
    EXPECT_EQ(description(tagged), "Adobe RGB (1998) compatible");
    EXPECT_EQ(description(from_utf8), "sRGB built-in");
}

TEST_F(LoadFreeImage, FromDataDecodesWhatTheFileWouldGive)
{
    const QString path = file("data.png");
    image_test::write_png(path, 2, 1, 3, 8, {1, 2, 3, 4, 5, 6});
    const std::vector<uint8_t> bytes = image_test::read_file(path);
    zev::image_freeimage image;
    testing::internal::CaptureStdout();
    image.loadFromData(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())), {});
    // Position 0 means the output begins with this text: without a path, the message opens with
    // "Image".
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Image has no embedded ICC profile. Trying EXIF... "), 0u);
    ASSERT_EQ(image.bytes_per_pixel(), 4);
    EXPECT_EQ(image.get(1, 0).argb(), 0xFF040506u);
    testing::internal::CaptureStderr();
    // The image still holds the picture decoded above, so this also shows that bad data clears an
    // earlier result.
    image.loadFromData(QByteArray("no image"), {});
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(image.is_valid());
}

TEST(AdobeRgbProfile, IsBuiltFromThePublishedPrimaries)
{
    cmsHPROFILE adobe = zev::image_freeimage::load_adobe_rgb_profile();
    ASSERT_NE(adobe, nullptr);
    EXPECT_EQ(zev::icc_profile_description(adobe), "Adobe RGB (1998) compatible");
    // Pure sRGB red lies at about (219, 0, 0) in Adobe RGB, green at (144, 255, 60);
    // both share the D65 white.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM to_adobe = cmsCreateTransform(srgb, TYPE_RGB_8, adobe, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    // Three pixels: pure red, pure green and white. They come out in out[0..2], out[3..5] and
    // out[6..8], and the tolerances leave room for rounding in the conversion.
    const uint8_t in[9] = {255, 0, 0, 0, 255, 0, 255, 255, 255};
    uint8_t out[9] = {};
    cmsDoTransform(to_adobe, in, out, 3);
    EXPECT_NEAR(out[0], 219, 1);
    EXPECT_LE(out[1], 1);
    EXPECT_LE(out[2], 1);
    EXPECT_NEAR(out[3], 144, 1);
    EXPECT_NEAR(out[4], 255, 1);
    EXPECT_NEAR(out[5], 60, 2);
    for (int c = 6; c < 9; ++c)
        EXPECT_GE(out[c], 254);
    // The profile from load_adobe_rgb_profile belongs to the caller and is closed here with the
    // others, after the transform made from it.
    cmsDeleteTransform(to_adobe);
    cmsCloseProfile(srgb);
    cmsCloseProfile(adobe);
}
}  // namespace
