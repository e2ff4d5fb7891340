/*
 * Checks the PNG encoder from the outside: each test encodes small pictures and compares the
 * result with an independent reader, with zlib, or with sizes worked out by hand. The fixture
 * library supplies the pictures, the libpng and pngcheck readers and the chunk splitter; the
 * helpers below look inside the IDAT to tell stored from compressed data and to list the row
 * filters. Several tests pick a picture by its position in fixture_images, so they depend on that
 * list's order. The file tests also look at the target folder after each outcome, and the last
 * test pins the two-pass output byte for byte.
 */
#include "toolkit/core/fast_png.h"
#include "toolkit/core/fast_png_deflate_impl.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include "fast_png_fixture.h"

namespace
{
using namespace fast_png_test;

// Gives a copy of the first chunk of that type, so the result outlives the list that split_chunks
// returned. A file cut short before the chunk is complete gives no value.
std::optional<chunk> find_chunk(const bytes& file, const std::string& type)
{
    for (const chunk& c : split_chunks(file))
        if (c.type == type)
            return c;
    return std::nullopt;
}

// The IDAT's zlib stream inflated by zlib, which also checks its Adler-32.
bytes inflate_idat(const bytes& file, size_t expected_size)
{
    const std::optional<chunk> idat = find_chunk(file, "IDAT");
    if (!idat)
        return {};
    // The spare byte makes a stream that is too long visible. One extra byte gives a result of
    // expected_size + 1, and more than that makes uncompress fail and the result empty, so a
    // caller that compares sizes notices both cases.
    bytes out(expected_size + 1);
    uLongf out_size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &out_size, idat->data.data(), static_cast<uLong>(idat->data.size())) != Z_OK)
        return {};
    out.resize(out_size);
    return out;
}

// Bytes 0 and 1 are the zlib header, and byte 2 starts the first deflate block: bit 0 marks the
// final block and bits 1-2 hold its type. A final stored block starts with 1, and 1 & 6 is 0; a
// final dynamic block has 5 in its low three bits, and 5 & 6 is 4. Only the first block is looked
// at.
bool is_stored(const bytes& file)
{
    const std::optional<chunk> idat = find_chunk(file, "IDAT");
    return idat && idat->data.size() > 2 && (idat->data[2] & 6) == 0;
}

// Each filtered row is one filter byte followed by the row's pixels, so a picture 300 pixels wide
// with three channels has a filter byte every 901 bytes.
std::vector<uint8_t> filter_bytes(const bytes& filtered, const image& picture)
{
    std::vector<uint8_t> result;
    const size_t line = 1 + size_t(picture.width) * picture.channels;
    for (size_t pos = 0; pos < filtered.size(); pos += line)
        result.push_back(filtered[pos]);
    return result;
}

// Eleven pictures, two channel counts, four flag values and both profile choices make 176 files.
// libpng proves that the pixels survive, while pngcheck judges the file's structure on its own, so
// an error that one reader tolerates can still be caught by the other.
TEST(FastPngEncode, LibpngAndPngcheckReadEveryModeToTheSamePixels)
{
    const bytes profile = test_icc_profile();
    for (uint32_t channels : {3u, 4u})
        for (const image& picture : fixture_images(channels))
            for (uint32_t flags : {0u, 1u, 2u, 3u})
                for (bool with_profile : {false, true})
                {
                    SCOPED_TRACE(picture.name + ", channels " + std::to_string(channels) + ", flags " +
                                 std::to_string(flags) + (with_profile ? ", profile" : ""));
                    const bytes file = encode(picture, flags, with_profile ? profile : bytes());
                    const decoded_png read = read_with_libpng(file);
                    // Fatal on purpose: after a failed read the remaining fields describe no
                    // complete picture, and comparing them would only bury libpng's message.
                    ASSERT_TRUE(read.ok) << read.error;
                    EXPECT_EQ(read.error, "");  // no warnings either
                    EXPECT_EQ(read.width, picture.width);
                    EXPECT_EQ(read.height, picture.height);
                    EXPECT_EQ(read.channels, channels);
                    EXPECT_TRUE(read.pixels == picture.pixels);
                    EXPECT_EQ(read.has_icc, with_profile);
                    if (with_profile)
                    {
                        EXPECT_EQ(read.icc_name, "Embedded Profile");
                        EXPECT_TRUE(read.icc_profile == profile);
                    }
                    EXPECT_EQ(pngcheck_problems(file), "");
                }
}

// The control for pngcheck_problems: without it, a checker that reported nothing for whatever it
// was given would let the other tests pass.
TEST(FastPngEncode, PngcheckNoticesABrokenFile)
{
    bytes file = encode(fixture_images(3)[9], 0);
    ASSERT_EQ(pngcheck_problems(file), "");
    file[file.size() - 17] ^= 1;  // the IDAT's CRC
    EXPECT_NE(pngcheck_problems(file), "");
}

TEST(FastPngEncode, OnePixelFileLayout)
{
    const image pixel = fixture_images(3)[0];
    const bytes file = encode(pixel, 0);
    const bytes head = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                        0,    0,    0,    1,    0,    0,    0,    1,    8, 2, 0, 0, 0};
    // The signature and IHDR take 8 + 25 = 33 bytes and the private chunk 17 more, which gives 50;
    // the IDAT and the IEND add at least 12 each. The fixed offsets below rely on this minimum.
    ASSERT_GE(file.size(), 50u + 12 + 12);
    EXPECT_TRUE(bytes(file.begin(), file.begin() + head.size()) == head);
    // A chunk's CRC covers its type and data but not its length field. For the IHDR that is 4 + 13
    // = 17 bytes from offset 12, with the CRC following at 29.
    EXPECT_EQ(zev::fast_png_impl::load_be32(file.data() + 29), crc32(0, file.data() + 12, 17));
    const bytes private_chunk = {0, 0, 0, 5, 'f', 'd', 'E', 'C', 0x52, 0x24, 0x93, 0xE3, 0, 0xE5, 0xAB, 0x62, 0x99};
    EXPECT_TRUE(bytes(file.begin() + 33, file.begin() + 50) == private_chunk);
    // The IDAT starts at 50 with its four length bytes, so its type is at 54.
    EXPECT_EQ(std::string(file.begin() + 54, file.begin() + 58), "IDAT");
    const bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_TRUE(bytes(file.end() - 12, file.end()) == iend);

    std::vector<std::string> types;
    for (const chunk& c : split_chunks(file))
        types.push_back(c.type);
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "fdEC", "IDAT", "IEND"}));
    // One row of one RGB pixel: filter byte 0, then the three channels.
    EXPECT_TRUE(inflate_idat(file, 4) == (bytes{0, 9, 9, 9}));
}

TEST(FastPngEncode, WideImageKeepsItsFullWidth)
{
    const image wide = fixture_images(4).back();
    ASSERT_EQ(wide.width, 70000u);
    const bytes file = encode(wide, 0);
    // The width is the first field of the IHDR data, at offset 16. 70000 is 0x11170; a width cut
    // to 16 bits would read 0x1170, which is 4464.
    EXPECT_TRUE(bytes(file.begin() + 16, file.begin() + 20) == (bytes{0x00, 0x01, 0x11, 0x70}));
}

TEST(FastPngEncode, FirstRowIsUnfilteredAndTheOthersUseUp)
{
    for (uint32_t channels : {3u, 4u})
        for (uint32_t flags : {0u, 1u})
        {
            const image picture = fixture_images(channels)[9];  // photo
            ASSERT_EQ(picture.name, "photo");
            const bytes file = encode(picture, flags);
            // The expectations below hold for compressed output only, since stored pictures carry
            // filter 0 in all their rows.
            ASSERT_FALSE(is_stored(file));
            const bytes filtered = inflate_idat(file, picture.pixels.size() + picture.height);
            ASSERT_EQ(filtered.size(), picture.pixels.size() + picture.height);
            std::vector<uint8_t> expected(picture.height, 2);
            expected[0] = 0;
            EXPECT_EQ(filter_bytes(filtered, picture), expected);
            // Up: the second row's first byte is its difference to the first row.
            const size_t line = 1 + size_t(picture.width) * channels;
            // Index line + 1 skips the first row and the second row's filter byte. In the photo
            // the first red value is 60 and the one below it 61, so the byte is 1. The cast keeps
            // the difference modulo 256, as PNG filters need when the upper value is larger.
            EXPECT_EQ(filtered[line + 1],
                      static_cast<uint8_t>(picture.pixels[picture.width * channels] - picture.pixels[0]));
        }
}

// Noise gains nothing from Huffman codes or runs, so even the two compressing modes must fall back
// to stored blocks. The filter bytes show that the fallback holds the plain pixels and not the
// rows already filtered with Up.
TEST(FastPngEncode, IncompressiblePixelsAreStoredUnfiltered)
{
    for (uint32_t channels : {3u, 4u})
        for (uint32_t flags : {0u, 1u, 2u})
        {
            const image noise = noise_image(300, 40, channels, 3);
            const bytes file = encode(noise, flags);
            EXPECT_TRUE(is_stored(file));
            const bytes filtered = inflate_idat(file, noise.pixels.size() + noise.height);
            EXPECT_EQ(filter_bytes(filtered, noise), std::vector<uint8_t>(noise.height, 0));
            EXPECT_TRUE(read_with_libpng(file).pixels == noise.pixels);
        }
}

TEST(FastPngEncode, StoredImagesLargerThanOneBlockSpanSeveralBlocks)
{
    const image noise = noise_image(200, 300, 4, 8);  // 240,300 bytes: four blocks
    const bytes file = encode(noise, zev::fast_png_store_only);
    const std::optional<chunk> idat = find_chunk(file, "IDAT");
    ASSERT_TRUE(idat);
    const size_t filtered_size = noise.pixels.size() + noise.height;
    // A stored block holds at most 65535 bytes, so 240,300 bytes need three full blocks and one of
    // 43,695. Each block costs five bytes: one for the block header with its padding, and two each
    // for the length and its complement. With the 2-byte zlib header and the 4-byte Adler-32 the
    // IDAT comes to 240,326 bytes.
    EXPECT_EQ(idat->data.size(), 2 + filtered_size + 5 * 4 + 4);
    EXPECT_TRUE(read_with_libpng(file).pixels == noise.pixels);
}

TEST(FastPngEncode, StoreOnlyWinsOverTwoPass)
{
    const image picture = fixture_images(4)[9];
    EXPECT_TRUE(encode(picture, 3) == encode(picture, 2));
    EXPECT_TRUE(is_stored(encode(picture, 2)));
    // Shows that the two-pass flag has an effect on this picture when it stands alone; otherwise
    // the first comparison could hold simply because the flag was ignored.
    EXPECT_FALSE(encode(picture, 0) == encode(picture, 1));
}

// The one-pass stream of a single uniform row, counted bit by bit from the
// built-in code: the filter byte, one literal pixel, then runs of at most
// 255 (three channels) or 252 (four channels) bytes.
TEST(FastPngEncode, UniformRowBecomesOneLiteralPixelAndRuns)
{
    using namespace zev::fast_png_impl;
    const struct
    {
        uint32_t channels;
        // What is left of the row after its literal pixel: 300 - 3 = 297 = 255 + 42 bytes for
        // three channels, and 400 - 4 = 396 = 252 + 144 for four. Each run is a whole number of
        // pixels.
        std::vector<int> runs;  // in bytes
    } cases[] = {{3, {255, 42}}, {4, {252, 144}}};
    for (const auto& entry : cases)
    {
        image row;
        row.width = 100;
        row.height = 1;
        row.channels = entry.channels;
        row.pixels.assign(100 * entry.channels, 77);
        const code_table& code = entry.channels == 3 ? fixed_code_rgb : fixed_code_rgba;
        const preamble& start = entry.channels == 3 ? preamble_rgb : preamble_rgba;
        // The preamble is what precedes the first symbol, zlib header included: some whole bytes
        // and a few bits of the next one. Those pending bits must be counted, as the symbols
        // continue in the same byte.
        size_t bits = start.size * 8 + start.pending_bit_count;
        bits += code[0].size + entry.channels * code[77].size;
        // A run costs its length code, the extra bits of that length and a single bit for the
        // distance. Length symbols start at 257, hence the offset into the extra-bits table.
        for (int run : entry.runs)
            bits += code[length_symbol(run)].size + length_extra_bits[length_symbol(run) - 257] + 1;
        bits += code[256].size;
        const bytes file = encode(row, 0);
        const std::optional<chunk> idat = find_chunk(file, "IDAT");
        ASSERT_TRUE(idat);
        // The last byte is padded to a full one before the four bytes of the Adler-32, so the bits
        // round up.
        EXPECT_EQ(idat->data.size(), (bits + 7) / 8 + 4) << entry.channels;
    }
}

TEST(FastPngEncode, PixelEqualToItsLeftNeighbourIsARun)
{
    // (9, 9, 9) twice, then pixels that alternate between black and white: a
    // literal pixel, a run of one pixel (3 bytes), then literal pixels only.
    using namespace zev::fast_png_impl;
    image row;
    row.width = 100;
    row.height = 1;
    row.channels = 3;
    row.pixels = {9, 9, 9, 9, 9, 9};
    // No pixel from here on equals its left neighbour, but each equals the one two to its left.
    // Expecting literals only therefore also pins that the one-pass mode does not use matches two
    // pixels back.
    for (int x = 2; x < 100; ++x)
        row.pixels.insert(row.pixels.end(), 3, x % 2 ? 255 : 0);
    size_t bits = preamble_rgb.size * 8 + preamble_rgb.pending_bit_count + fixed_code_rgb[0].size;
    // Symbol 257 stands for a match of three bytes and has no extra bits, so the run costs its
    // code and the one distance bit.
    bits += 3 * fixed_code_rgb[9].size + fixed_code_rgb[257].size + 1;
    for (int x = 2; x < 100; ++x)
        bits += 3 * fixed_code_rgb[x % 2 ? 255 : 0].size;
    bits += fixed_code_rgb[256].size;
    const std::optional<chunk> idat = find_chunk(encode(row, 0), "IDAT");
    ASSERT_TRUE(idat);
    EXPECT_EQ(idat->data.size(), (bits + 7) / 8 + 4);
}

TEST(FastPngEncode, IdenticalRowsCompressToRunsOfZero)
{
    // Noise keeps the first row from compressing, so the saving has to come from the rows below
    // it, which the Up filter turns into zeros.
    image rows = noise_image(1000, 100, 4, 21);
    for (uint32_t y = 1; y < rows.height; ++y)
        std::copy(rows.pixels.begin(), rows.pixels.begin() + 4000, rows.pixels.begin() + y * 4000);
    for (uint32_t flags : {0u, 1u})
    {
        const bytes file = encode(rows, flags);
        // The first row costs about what it holds; every further row a few
        // bytes (its filter byte, a zero pixel and 16 runs).
        EXPECT_LT(file.size(), 4000u * 1.4 + 99 * 40) << flags;
        EXPECT_TRUE(read_with_libpng(file).pixels == rows.pixels);
    }
}

TEST(FastPngEncode, ProfilesThatDoNotShrinkAreLeftOut)
{
    const image picture = fixture_images(3)[0];
    bytes random_profile = noise_image(50, 2, 3, 4).pixels;
    // An empty profile, 300 bytes of noise and a single byte: none of them gets smaller by
    // compression. The call must still succeed and write a readable picture without the iCCP
    // chunk.
    for (const bytes& profile : {bytes(), random_profile, bytes{1}})
    {
        const bytes file = encode(picture, 0, profile);
        EXPECT_FALSE(find_chunk(file, "iCCP")) << profile.size();
        EXPECT_TRUE(read_with_libpng(file).ok);
    }
}

TEST(FastPngEncode, RefusesBadArgumentsAndLeavesTheOutputAlone)
{
    // Far fewer bytes than most of the cases claim, so the arguments have to be refused before any
    // pixel is read.
    const uint8_t pixels[16] = {};
    const struct
    {
        // 16777217 is 2^24 + 1, just over the limit for one side. In the last two cases both sides
        // are within that limit and only the pixel count is too large; multiplied in 32 bits, both
        // counts would wrap to 0 and look small.
        uint32_t width, height, channels;
    } cases[] = {
        {0, 1, 3}, {1, 0, 3}, {16777217, 1, 3}, {1, 16777217, 4}, {1, 1, 2}, {1, 1, 5}, {1, 1, 1},
        {16777216, 16777216, 4},  // 2^48 pixels
        {65536, 65536, 3},        // 2^32 pixels, one more than allowed
    };
    for (const auto& entry : cases)
    {
        bytes out = {1, 2, 3};
        EXPECT_FALSE(zev::fast_png_encode(pixels, entry.width, entry.height, entry.channels, out))
            << entry.width << "x" << entry.height << "x" << entry.channels;
        EXPECT_TRUE(out == (bytes{1, 2, 3}));
    }
    bytes out = {1};
    EXPECT_FALSE(zev::fast_png_encode(nullptr, 1, 1, 3, out));
    EXPECT_TRUE(out == bytes{1});
}

// A file that cannot be opened gives an empty result, which the comparisons with encoded files
// then report as a difference.
bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> folder_entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The order of a directory listing is unspecified, so the names are sorted to compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FastPngEncodeFile, ReplacesTheTargetOnlyWithACompleteFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string root = folder.path().toStdString();
    const std::string path = root + "/out.png";
    const image first = fixture_images(4)[9];
    const image second = fixture_images(4)[8];

    ASSERT_TRUE(zev::fast_png_encode_file(path, first.pixels.data(), first.width, first.height, 4));
    const bytes written = read_file(path);
    // The file version must write the same bytes as the in-memory one, so the encoding tests above
    // speak for it too.
    EXPECT_TRUE(written == encode(first, 0));

    // A failed call leaves the old file as it was and nothing beside it.
    EXPECT_FALSE(zev::fast_png_encode_file(path, first.pixels.data(), 0, first.height, 4));
    EXPECT_TRUE(read_file(path) == written);
    EXPECT_EQ(folder_entries(root), std::vector<std::string>{"out.png"});

    // This picture and flag give other bytes than the first call, so the comparison shows that an
    // existing file really was replaced.
    ASSERT_TRUE(zev::fast_png_encode_file(path, second.pixels.data(), second.width, second.height, 4, 1));
    EXPECT_TRUE(read_file(path) == encode(second, 1));
    EXPECT_EQ(folder_entries(root), std::vector<std::string>{"out.png"});

    // A directory in the way: the rename fails and the temporary file goes.
    std::filesystem::create_directory(root + "/taken.png");
    // With an entry inside, the directory cannot be replaced as an empty one might be.
    std::filesystem::create_directory(root + "/taken.png/inside");
    EXPECT_FALSE(zev::fast_png_encode_file(root + "/taken.png", first.pixels.data(), first.width, first.height, 4));
    EXPECT_EQ(folder_entries(root), (std::vector<std::string>{"out.png", "taken.png"}));

    // A missing parent folder is an error and is not created; the listing at the end of the test
    // would show it.
    EXPECT_FALSE(zev::fast_png_encode_file(root + "/missing/out.png", first.pixels.data(), first.width,
                                           first.height, 4));

    // A name as long as the file system allows still gets its file.
    const std::string long_name = std::string(251, 'n') + ".png";
    // 251 + 4 makes 255 bytes, the usual limit for a file name. A temporary name built by adding a
    // suffix to the target's name would be too long here.
    EXPECT_TRUE(zev::fast_png_encode_file(root + "/" + long_name, first.pixels.data(), first.width, first.height, 4));
    EXPECT_EQ(folder_entries(root), (std::vector<std::string>{long_name, "out.png", "taken.png"}));
}
}  // namespace

namespace
{
// The two-pass files of the fixture set, pinned byte for byte by their size
// and CRC-32: a faster compressor must write the same files.
TEST(FastPngEncode, TwoPassFilesKeepTheirBytes)
{
    // A row is found by channel count and picture name together, so renaming a fixture picture or
    // changing its pixels means updating its rows here.
    struct pin
    {
        uint32_t channels;
        const char* name;
        size_t size;
        uint32_t crc;
    };
    // The sizes can be checked by hand where the data is stored. The noise with three channels has
    // 64 * 48 * 3 + 48 = 9264 filtered bytes; the zlib header, one block header and the Adler-32
    // add 11, and the signature and chunk framing add 74, which gives 9349.
    const pin pins[] = {
        {3, "1x1", 89, 0x691B4F20u},
        {3, "1x1 zero", 89, 0xBB202A93u},
        {3, "one row", 179, 0xD7D5533Au},
        {3, "one column", 119, 0x01DB3DCAu},
        {3, "identical rows", 342, 0x3D821A8Cu},
        {3, "uniform row of 100", 111, 0xF36DA76Du},
        {3, "runs of every length", 1837, 0x0120E6B1u},
        {3, "noise", 9349, 0xD755E776u},
        {3, "soft mask", 2491, 0x4445F8B6u},
        {3, "photo", 3582, 0xE8087CC5u},
        {3, "very wide row", 59988, 0x90278DFEu},
        {4, "1x1", 90, 0x6F0A79F2u},
        {4, "1x1 zero", 90, 0x0CD57784u},
        {4, "one row", 223, 0xEC79B5E6u},
        {4, "one column", 130, 0x94A0DC4Fu},
        {4, "identical rows", 397, 0xC1B22274u},
        {4, "uniform row of 100", 115, 0x74F26E2Cu},
        {4, "runs of every length", 2241, 0xCFE4564Cu},
        {4, "noise", 12421, 0x007BEE9Bu},
        {4, "soft mask", 3138, 0xD4E417ADu},
        {4, "photo", 4644, 0x59FA0F5Fu},
        {4, "very wide row", 70424, 0x725F355Du},
    };
    size_t checked = 0;
    for (uint32_t channels : {3u, 4u})
        for (const image& picture : fixture_images(channels))
            for (const pin& expected : pins)
                if (expected.channels == channels && picture.name == expected.name)
                {
                    const bytes file = encode(picture, zev::fast_png_two_pass);
                    EXPECT_EQ(file.size(), expected.size) << channels << " " << picture.name;
                    EXPECT_EQ(zev::fast_png_crc32(file.data(), file.size()), expected.crc) << channels << " " << picture.name;
                    ++checked;
                }
    // Each pin must have met exactly one picture. Without this count, a pin whose name no longer
    // matches would be skipped and the test would still pass.
    EXPECT_EQ(checked, sizeof(pins) / sizeof(pins[0]));
}
}  // namespace
