// Colour and grey JPEG photos are decoded straight into the working layout:
// the pixels, the profile and the failures are those of FreeImage's reader
// followed by the flip to the top row and the 32-bit conversion, for every
// kind of JPEG a camera or an editor writes, and the photo is turned upright
// by its tag afterwards as before.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>

#include <FreeImage.h>

#include "tests/image/decoder_fixture.h"
#include "toolkit/core/descriptor_io.h"
#include "toolkit/image/block_pool.h"
#include "toolkit/image/decode_destination.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/decoder_wire.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"

namespace
{
using decoder_test::captured_error;
using decoder_test::decoding_here;
using decoder_test::write_file;

enum class layout
{
    colour_420,
    colour_422,
    colour_444,
    rgb,
    grey,
    cmyk,
};

struct jpeg_recipe
{
    const char* name;
    layout kind = layout::colour_420;
    int width = 67;
    int height = 45;
    bool progressive = false;
    int restart_rows = 0;
    bool arithmetic = false;
    bool large_profile = false;
    int orientation = 0;  // EXIF orientation tag; 0: none
    bool d65_illuminant = false;  // a profile whose header names D65, which the load converts from
};

// An ICC profile of several hundred kilobytes (long tone curves), which a
// JPEG carries in several APP2 markers.
std::vector<unsigned char> large_profile()
{
    cmsToneCurve* curves[3];
    for (int channel = 0; channel < 3; ++channel)
    {
        std::vector<cmsUInt16Number> table(12000);
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = cmsUInt16Number(65535.0 * std::pow(double(i) / double(table.size() - 1), 1.8 + 0.1 * channel));
        curves[channel] = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    }
    const cmsCIExyY white{0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    for (cmsToneCurve* curve : curves)
        cmsFreeToneCurve(curve);
    return bytes;
}

// A profile of wide primaries whose header names D65 as its illuminant: the
// load converts a photo of it to the fallback profile.
std::vector<unsigned char> d65_header_profile()
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    const double d65[3] = {0.9505, 1.0, 1.089};
    for (int i = 0; i < 3; ++i)
    {
        const auto fixed = uint32_t(int32_t(std::lround(d65[i] * 65536.0)));
        for (int b = 0; b < 4; ++b)
            bytes[std::size_t(68 + 4 * i + b)] = static_cast<unsigned char>(fixed >> (24 - 8 * b));
    }
    return bytes;
}

// A minimal EXIF block: one IFD with the orientation tag.
std::vector<unsigned char> exif_orientation(int code)
{
    const unsigned char bytes[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0,
                                   1,   0,   0,   0,   static_cast<unsigned char>(code), 0, 0, 0, 0, 0, 0, 0};
    return std::vector<unsigned char>(std::begin(bytes), std::end(bytes));
}

// Sample values that vary in every direction, so that a turned or shifted
// picture differs from the original.
unsigned char sample(int x, int y, int channel)
{
    return static_cast<unsigned char>((x * (7 + channel * 4) + y * (13 - channel * 3) + (x * y) % 31) & 0xFF);
}

QByteArray encode(const jpeg_recipe& recipe)
{
    jpeg_compress_struct writer;
    jpeg_error_mgr errors;
    writer.err = jpeg_std_error(&errors);
    jpeg_create_compress(&writer);
    unsigned char* output = nullptr;
    unsigned long output_size = 0;
    jpeg_mem_dest(&writer, &output, &output_size);
    writer.image_width = JDIMENSION(recipe.width);
    writer.image_height = JDIMENSION(recipe.height);
    switch (recipe.kind)
    {
    case layout::grey:
        writer.input_components = 1;
        writer.in_color_space = JCS_GRAYSCALE;
        break;
    case layout::cmyk:
        writer.input_components = 4;
        writer.in_color_space = JCS_CMYK;
        break;
    default:
        writer.input_components = 3;
        writer.in_color_space = JCS_RGB;
        break;
    }
    jpeg_set_defaults(&writer);
    jpeg_set_quality(&writer, 88, TRUE);
    if (recipe.kind == layout::rgb)
        jpeg_set_colorspace(&writer, JCS_RGB);
    if (recipe.kind == layout::colour_422 || recipe.kind == layout::colour_444)
    {
        writer.comp_info[0].h_samp_factor = recipe.kind == layout::colour_422 ? 2 : 1;
        writer.comp_info[0].v_samp_factor = 1;
    }
    if (recipe.progressive)
        jpeg_simple_progression(&writer);
    writer.restart_in_rows = recipe.restart_rows;
    writer.arith_code = recipe.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&writer, TRUE);
    if (recipe.orientation != 0)
    {
        const std::vector<unsigned char> exif = exif_orientation(recipe.orientation);
        jpeg_write_marker(&writer, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    }
    if (recipe.large_profile || recipe.d65_illuminant)
    {
        const std::vector<unsigned char> profile = recipe.large_profile ? large_profile() : d65_header_profile();
        jpeg_write_icc_profile(&writer, profile.data(), unsigned(profile.size()));
    }
    std::vector<unsigned char> row(std::size_t(recipe.width) * std::size_t(writer.input_components));
    while (writer.next_scanline < writer.image_height)
    {
        const int y = int(writer.next_scanline);
        for (int x = 0; x < recipe.width; ++x)
            for (int c = 0; c < writer.input_components; ++c)
                row[std::size_t(x * writer.input_components + c)] = sample(x, y, c);
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&writer, &rows, 1);
    }
    jpeg_finish_compress(&writer);
    jpeg_destroy_compress(&writer);
    const QByteArray bytes(reinterpret_cast<const char*>(output), int(output_size));
    std::free(output);
    return bytes;
}

// What the photo load made of a JPEG before: FreeImage's accurate reading,
// the flip to the top row, the conversion to 32 bits; with the messages
// FreeImage's reader gave.
struct freeimage_route
{
    bool valid = false;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // top row first, 4 bytes a pixel
    QByteArray profile;
    std::string messages;
};

freeimage_route through_freeimage(QByteArray bytes)
{
    zev::image_freeimage::initialise_libraries();
    freeimage_route made;
    captured_error error;
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    FIBITMAP* decoded = FreeImage_LoadFromMemory(FIF_JPEG, memory, JPEG_ACCURATE);
    FreeImage_CloseMemory(memory);
    made.messages = error.str();
    if (decoded == nullptr)
        return made;
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(decoded);
    if (profile != nullptr && profile->data != nullptr && profile->size > 0)
        made.profile = QByteArray(static_cast<const char*>(profile->data), int(profile->size));
    FreeImage_FlipVertical(decoded);
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(decoded);
    FreeImage_Unload(decoded);
    made.valid = converted != nullptr;
    made.width = int(FreeImage_GetWidth(converted));
    made.height = int(FreeImage_GetHeight(converted));
    for (int y = 0; y < made.height; ++y)
    {
        const unsigned char* row = FreeImage_GetScanLine(converted, y);
        made.pixels.insert(made.pixels.end(), row, row + std::size_t(made.width) * 4);
    }
    FreeImage_Unload(converted);
    return made;
}


// The pixel of the upright picture at (x, y) read from the stored one of
// width w and height h, for the EXIF orientation codes.
std::pair<int, int> stored_position(int code, int x, int y, int w, int h)
{
    switch (code)
    {
    case 3: return {w - 1 - x, h - 1 - y};  // turned half round
    case 6: return {y, h - 1 - x};          // stored turned a quarter anticlockwise
    case 8: return {w - 1 - y, x};          // stored turned a quarter clockwise
    default: return {x, y};
    }
}

::testing::AssertionResult same_as(const zev::image_freeimage& image, const freeimage_route& expected, int code = 1)
{
    const bool sideways = code >= 5;
    const int width = sideways ? expected.height : expected.width;
    const int height = sideways ? expected.width : expected.height;
    if (image.width() != width || image.height() != height || image.bits_per_pixel() != 32)
        return ::testing::AssertionFailure() << "size " << image.width() << " x " << image.height() << " at "
                                             << image.bits_per_pixel() << " bits, not " << width << " x " << height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto [sx, sy] = stored_position(code, x, y, expected.width, expected.height);
            const unsigned char* want = expected.pixels.data() + (std::size_t(sy) * std::size_t(expected.width) + std::size_t(sx)) * 4;
            const unsigned char* got = image.scan_line(y) + std::size_t(x) * 4;
            if (std::memcmp(want, got, 4) != 0)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(got[0]) << " " << int(got[1]) << " " << int(got[2])
                       << " " << int(got[3]) << ", not " << int(want[0]) << " " << int(want[1]) << " " << int(want[2])
                       << " " << int(want[3]);
        }
    return ::testing::AssertionSuccess();
}

QByteArray profile_of(const zev::image_freeimage& image)
{
    const FIICCPROFILE* profile = image.icc_profile_data();
    if (profile == nullptr || profile->data == nullptr || profile->size <= 0)
        return QByteArray();
    return QByteArray(static_cast<const char*>(profile->data), int(profile->size));
}

const jpeg_recipe recipes[] = {
    {"baseline 4:2:0"},
    {"baseline 4:2:0 of a width and height not of whole blocks", layout::colour_420, 101, 37},
    {"baseline 4:2:2", layout::colour_422},
    {"baseline 4:4:4", layout::colour_444},
    {"RGB without colour transform", layout::rgb},
    {"progressive", layout::colour_420, 67, 45, true},
    {"progressive grey", layout::grey, 67, 45, true},
    {"restart marker every row of blocks", layout::colour_420, 67, 45, false, 1},
    {"arithmetic coding", layout::colour_420, 67, 45, false, 0, true},
    {"grey", layout::grey},
    {"CMYK", layout::cmyk},
    {"a profile in several markers", layout::colour_420, 67, 45, false, 0, false, true},
    {"tagged turned half round", layout::colour_420, 67, 45, false, 0, false, false, 3},
    {"tagged turned a quarter", layout::colour_420, 67, 45, false, 0, false, false, 6},
    {"tagged turned three quarters", layout::colour_420, 67, 45, false, 0, false, false, 8},
};

TEST(JpegRoute, PixelsAndProfileAreThoseOfFreeImagesReaderForEveryKindOfJpeg)
{
    ASSERT_GT(large_profile().size(), std::size_t(65519)) << "more than one marker holds";
    QTemporaryDir folder;
    const decoding_here here;
    for (const jpeg_recipe& recipe : recipes)
    {
        const QByteArray bytes = encode(recipe);
        const QString path = write_file(folder, QStringLiteral("photo.jpg"), bytes);
        ASSERT_FALSE(path.isEmpty());
        const freeimage_route expected = through_freeimage(bytes);
        ASSERT_TRUE(expected.valid) << recipe.name;

        zev::image_freeimage loaded;
        loaded.load(path, {});
        EXPECT_TRUE(same_as(loaded, expected)) << recipe.name;
        if (!expected.profile.isEmpty())
        {
            EXPECT_EQ(profile_of(loaded), expected.profile) << recipe.name;
        }

        zev::image_freeimage from_bytes;
        from_bytes.loadFromData(bytes, {});
        EXPECT_TRUE(same_as(from_bytes, expected)) << recipe.name << " from bytes";

        // The tag turns the photo upright after decoding, as before.
        zev::image_unified<zev::image_freeimage> upright;
        ASSERT_TRUE(upright.load(path, false, false, true)) << recipe.name;
        EXPECT_TRUE(same_as(upright.impl, expected, recipe.orientation == 0 ? 1 : recipe.orientation))
            << recipe.name << " upright";
    }
}

// The photo a decoder process gives is the one this process decodes, for
// every route in the decoder: rows written in bands, a colour step over
// them in the file, FreeImage's reader for a CMYK photo, and a cut-short
// photo whose banded decode fails part way and is decoded and written
// again. The decoder maps none of the program's memory afterwards.
TEST(JpegRoute, ThePhotoFromTheDecoderProcessIsTheOneDecodedHere)
{
    struct routed_case
    {
        jpeg_recipe recipe;
        int cut = 0;  // bytes cut off the end of the file
    };
    const routed_case rows[] = {
        {{"baseline 4:2:0"}},
        {{"grey", layout::grey}},
        {{"a profile in several markers", layout::colour_420, 67, 45, false, 0, false, true}},
        {{"several bands, the last one short", layout::colour_420, 2003, 101}},
        {{"a profile without a D50 illuminant", layout::colour_420, 2003, 101, false, 0, false, false, 0, true}},
        {{"CMYK", layout::cmyk, 301, 45}},
        {{"cut short after some bands", layout::colour_420, 2003, 101}, 2000},
    };
    QTemporaryDir folder;
    for (const routed_case& row : rows)
    {
        const jpeg_recipe& recipe = row.recipe;
        QByteArray bytes = encode(recipe);
        bytes.chop(row.cut);
        const QString path = write_file(folder, QStringLiteral("photo.jpg"), bytes);
        zev::image_freeimage here;
        {
            const decoding_here local;
            captured_error quiet;
            here.load(path, {});
        }
        ASSERT_TRUE(here.is_valid()) << recipe.name;
        zev::image_freeimage routed;
        {
            captured_error quiet;
            ASSERT_TRUE(zev::decoder::load_photo(routed, path, nullptr, {})) << recipe.name;
        }
        ASSERT_TRUE(routed.is_valid()) << recipe.name;
        ASSERT_EQ(routed.width(), here.width()) << recipe.name;
        ASSERT_EQ(routed.height(), here.height()) << recipe.name;
        ASSERT_EQ(routed.bits_per_pixel(), here.bits_per_pixel()) << recipe.name;
        bool same = true;
        for (int y = 0; y < here.height() && same; ++y)
            same = std::memcmp(routed.scan_line(y), here.scan_line(y), std::size_t(here.width()) * 4) == 0;
        EXPECT_TRUE(same) << recipe.name;
        if (recipe.large_profile)
        {
            EXPECT_EQ(profile_of(routed), profile_of(here)) << recipe.name;
        }
        EXPECT_EQ(decoder_test::program_memory_mapped_in_decoders(), std::vector<std::string>()) << recipe.name;
    }
}

namespace
{
// A memory file of the bytes given, every byte 0xee.
int marked_memory_file(std::size_t bytes)
{
    const int file = zev::decoder::create_memory_file("jpeg-route-test", bytes);
    const std::vector<unsigned char> marks(bytes, 0xee);
    if (file >= 0 && !zev::write_all_at(file, marks.data(), bytes, 0))
    {
        ::close(file);
        return -1;
    }
    return file;
}

std::vector<unsigned char> file_bytes(int file, std::size_t bytes)
{
    std::vector<unsigned char> read(bytes);
    if (!zev::read_all_at(file, read.data(), bytes, 0))
        read.clear();
    return read;
}
}  // namespace

// A photo decoded while a file is lent for it is written there a band of
// rows at a time, top row first; this process keeps the header alone.
TEST(JpegRoute, AJpegIsWrittenIntoTheFileLentForItABandAtATime)
{
    QTemporaryDir folder;
    const decoding_here here;
    const jpeg_recipe rows[] = {
        {"baseline 4:2:0 of a width and height not of whole blocks", layout::colour_420, 101, 37},
        {"wide enough for several bands, the last one short", layout::colour_420, 2003, 101},
        {"progressive, several bands", layout::colour_420, 2003, 70, true},
        {"grey, several bands", layout::grey, 2003, 70},
        {"a profile in several markers", layout::colour_420, 67, 45, false, 0, false, true},
        {"a profile without a D50 illuminant, converted in the file", layout::colour_420, 2003, 101, false, 0, false,
         false, 0, true},
    };
    for (const jpeg_recipe& recipe : rows)
    {
        const QByteArray bytes = encode(recipe);
        const QString path = write_file(folder, QStringLiteral("photo.jpg"), bytes);
        // The load in this process's memory, colour step and all.
        zev::image_freeimage reference;
        reference.load(path, {});
        ASSERT_TRUE(reference.is_valid()) << recipe.name;
        freeimage_route expected;
        expected.profile = profile_of(reference);
        for (int y = 0; y < reference.height(); ++y)
            expected.pixels.insert(expected.pixels.end(), reference.scan_line(y),
                                   reference.scan_line(y) + std::size_t(reference.width()) * 4);
        if (recipe.d65_illuminant)
        {
            EXPECT_NE(expected.pixels, through_freeimage(bytes).pixels) << recipe.name << ": no colour step ran";
        }
        const std::size_t pixel_bytes = std::size_t(recipe.width) * std::size_t(recipe.height) * 4;
        const int file = marked_memory_file(pixel_bytes + 64);
        ASSERT_GE(file, 0);
        std::vector<std::size_t> asked;
        {
            const zev::decode_destination::written_to lender([&](std::size_t bytes) {
                asked.push_back(bytes);
                return file;
            });
            zev::image_freeimage loaded;
            loaded.load(path, {});
            ASSERT_TRUE(loaded.is_valid()) << recipe.name;
            EXPECT_EQ(loaded.bits(), nullptr) << recipe.name << ": pixels kept in this process";
            EXPECT_EQ(loaded.width(), recipe.width) << recipe.name;
            EXPECT_EQ(loaded.height(), recipe.height) << recipe.name;
            EXPECT_EQ(loaded.pitch(), recipe.width * 4) << recipe.name;
            // A profile made here carries the time it was made.
            if (recipe.large_profile)
            {
                EXPECT_EQ(profile_of(loaded), expected.profile) << recipe.name;
            }
        }
        EXPECT_EQ(asked, std::vector<std::size_t>{pixel_bytes}) << recipe.name;
        const std::vector<unsigned char> written = file_bytes(file, pixel_bytes + 64);
        ASSERT_EQ(written.size(), pixel_bytes + 64) << recipe.name;
        EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), written.begin())) << recipe.name;
        EXPECT_TRUE(std::all_of(written.begin() + std::ptrdiff_t(pixel_bytes), written.end(),
                                [](unsigned char byte) { return byte == 0xee; }))
            << recipe.name << ": written past the pixels";
        ::close(file);
    }
}

// A JPEG that cannot be written in bands, or for which no file can be had,
// is decoded into memory of this process as before.
TEST(JpegRoute, WithoutAFileOrABandedLayoutTheJpegIsDecodedHere)
{
    QTemporaryDir folder;
    const decoding_here here;
    const jpeg_recipe recipe{"baseline 4:2:0 of a width and height not of whole blocks", layout::colour_420, 101, 37};
    const QByteArray bytes = encode(recipe);
    const QString path = write_file(folder, QStringLiteral("photo.jpg"), bytes);
    const freeimage_route expected = through_freeimage(bytes);
    {
        const zev::decode_destination::written_to empty_handed([](std::size_t) { return -1; });
        zev::image_freeimage pooled;
        pooled.load(path, {});
        ASSERT_NE(pooled.bits(), nullptr);
        EXPECT_TRUE(same_as(pooled, expected));
        // Decoded straight into a block of the pool, not by FreeImage's reader.
        EXPECT_TRUE(zev::block_pool::share(pooled.bits()));
        zev::block_pool::give_back(pooled.bits());
    }
    const jpeg_recipe cmyk{"CMYK", layout::cmyk};
    const QByteArray cmyk_bytes = encode(cmyk);
    const QString cmyk_path = write_file(folder, QStringLiteral("cmyk.jpg"), cmyk_bytes);
    const freeimage_route cmyk_expected = through_freeimage(cmyk_bytes);
    bool asked = false;
    const zev::decode_destination::written_to lender([&asked](std::size_t) {
        asked = true;
        return -1;
    });
    zev::image_freeimage decoded;
    decoded.load(cmyk_path, {});
    ASSERT_NE(decoded.bits(), nullptr);
    EXPECT_FALSE(asked) << "a CMYK photo's pixels come from FreeImage's reader";
    EXPECT_TRUE(same_as(decoded, cmyk_expected));
}

// The minor page faults of each decoder of this process so far, by process id.
std::map<pid_t, long> decoder_page_faults()
{
    std::map<pid_t, long> faults;
    for (pid_t decoder : decoder_test::running_decoders())
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(decoder));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the name in parentheses: state, ppid, pgrp, session, tty,
        // tpgid, flags, minflt.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 7)
            faults[decoder] = fields[7].toLong();
    }
    return faults;
}

// A step between photos of one size reads the next photo while the one left
// still holds its pixels, so the block the window offers the decoder is not
// the one it decoded into last but the one before; and between two photos
// the same decoder decodes the strip's small tiles. The photos' blocks stay
// mapped in the decoder: after the first loads it writes into pages it
// mapped before instead of faulting every page in again.
TEST(JpegRoute, StepsBetweenPhotosOfOneSizeWriteIntoBlocksTheDecoderMappedBefore)
{
#if defined(__SANITIZE_ADDRESS__)
    // Its allocator holds freed blocks back and faults in shadow pages for
    // each block it hands out, so the decoder's pages are counted anew.
    GTEST_SKIP() << "the address sanitizer's allocator does not hand the decoder its earlier blocks again";
#endif
    QTemporaryDir folder;
    const jpeg_recipe recipe{"a step's photo", layout::colour_420, 1024, 768};
    const QString path = write_file(folder, QStringLiteral("photo.jpg"), encode(recipe));
    const QString tile = write_file(folder, QStringLiteral("tile.jpg"), encode(jpeg_recipe{"a tile"}));
    const long pages = 1024L * 768L * 4L / ::sysconf(_SC_PAGESIZE);
    auto held = std::make_unique<zev::image_freeimage>();
    for (int step = 0; step < 8; ++step)
    {
        const std::map<pid_t, long> before = decoder_page_faults();
        auto incoming = std::make_unique<zev::image_freeimage>();
        ASSERT_TRUE(zev::decoder::load_photo(*incoming, path, nullptr, {}));
        ASSERT_TRUE(incoming->is_valid());
        zev::image_freeimage tile_pixels;
        ASSERT_TRUE(zev::decoder::load_photo(tile_pixels, tile, nullptr, {}));
        const std::map<pid_t, long> after = decoder_page_faults();
        held = std::move(incoming);
        if (step < 4)
            continue;  // the blocks and the decoder's own memory are made
        ASSERT_FALSE(before.empty());
        long faulted = 0;
        for (const auto& [decoder, count] : after)
        {
            const auto earlier = before.find(decoder);
            faulted += count - (earlier != before.end() ? earlier->second : 0);
        }
        EXPECT_LT(faulted, pages / 4) << "step " << step << " of a photo of " << pages << " pages";
    }
}

TEST(JpegRoute, PhotosOfEveryKindAndSizeInTurnThroughTheDecoderEachGiveTheirOwnPixels)
{
    QTemporaryDir folder;
    const QByteArray large = encode(jpeg_recipe{"large", layout::colour_420, 640, 480});
    const QByteArray whole = encode(jpeg_recipe{"baseline", layout::colour_420, 160, 120});
    struct turn
    {
        const char* name;
        QByteArray bytes;
    };
    const turn turns[] = {
        {"a large photo", large},
        {"a smaller one", encode(jpeg_recipe{"baseline 4:2:0"})},
        {"a grey one", encode(jpeg_recipe{"grey", layout::grey, 90, 70})},
        {"a CMYK one, which FreeImage's reader decodes", encode(jpeg_recipe{"CMYK", layout::cmyk, 120, 80})},
        {"a cut one, which FreeImage's reader decodes after all", whole.left(whole.size() * 2 / 3)},
        {"a larger one than all before", encode(jpeg_recipe{"larger", layout::colour_444, 800, 600})},
        {"the large photo again", large},
        {"one cut just before its end, after the large photo", whole.left(whole.size() - 2)},
    };
    for (const turn& next : turns)
    {
        const QString path = write_file(folder, QStringLiteral("photo.jpg"), next.bytes);
        const freeimage_route expected = through_freeimage(next.bytes);
        ASSERT_TRUE(expected.valid) << next.name;
        captured_error error;
        zev::image_freeimage routed;
        ASSERT_TRUE(zev::decoder::load_photo(routed, path, nullptr, {})) << next.name;
        EXPECT_TRUE(same_as(routed, expected)) << next.name << ": " << error.str();
    }
}

struct cut_case
{
    const char* name;
    // The bytes kept of the whole file.
    int (*kept)(int size);
};

const cut_case cuts[] = {
    {"cut in the middle of the picture", [](int size) { return size / 2; }},
    {"cut just before its end marker", [](int size) { return size - 2; }},
    {"cut inside the header", [](int) { return 120; }},
};

TEST(JpegRoute, ACutFileGivesWhatFreeImagesReaderGaveAndSaysWhy)
{
    QTemporaryDir folder;
    const decoding_here here;
    const QByteArray whole = encode(jpeg_recipe{"baseline", layout::colour_420, 160, 120, false, 0, false, true});
    for (const cut_case& cut : cuts)
    {
        const QByteArray bytes = whole.left(cut.kept(whole.size()));
        const QString path = write_file(folder, QStringLiteral("cut.jpg"), bytes);
        const freeimage_route expected = through_freeimage(bytes);
        ASSERT_FALSE(expected.messages.empty()) << cut.name << ": FreeImage's reader says what it found";
        zev::image_freeimage loaded;
        captured_error error;
        loaded.load(path, {});
        EXPECT_NE(error.str().find(expected.messages), std::string::npos)
            << cut.name << ": " << error.str() << " lacks " << expected.messages;
        EXPECT_EQ(loaded.is_valid(), expected.valid) << cut.name;
        if (expected.valid)
        {
            EXPECT_TRUE(same_as(loaded, expected)) << cut.name;
        }
        else
        {
            EXPECT_NE(error.str().find("Can't load "), std::string::npos) << cut.name << ": " << error.str();
        }
    }
}
}  // namespace
