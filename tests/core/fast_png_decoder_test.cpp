/*
 * Tests the PNG decoder that reads back what this library's own encoder writes and answers other
 * PNGs with fast_png_not_ours. Fixture images are encoded, decoded to three or four channels and
 * compared. Files altered at byte or chunk level must give a particular result code, and
 * hand-built deflate streams probe the limits of the pixel decoder. When a file is changed by
 * chunks, the CRCs are normally rewritten, so that the intended fault is reached instead of a
 * checksum error. The file-based and header-only entry points are covered at the end.
 */
#include "toolkit/core/fast_png.h"

#include <array>
#include <fstream>
#include <functional>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include "fast_png_fixture.h"

namespace
{
using namespace fast_png_test;

// Holds the outputs as the decoder left them, after a failure too, since some tests look at the
// size or the buffer of a refused file.
struct decode_result
{
    zev::fast_png_result code;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;
    bytes pixels;
};

decode_result decode(const bytes& file, uint32_t wanted_channels)
{
    decode_result result;
    result.code = zev::fast_png_decode(file.data(), static_cast<uint32_t>(file.size()), result.pixels, result.width,
                                       result.height, result.channels, wanted_channels);
    return result;
}

// The pixels as another channel count would hold them: alpha 255 added, or
// alpha dropped.
bytes convert(const bytes& pixels, uint32_t from, uint32_t to)
{
    // Equal counts must return early: the loop below copies three bytes per pixel and would
    // replace a four-channel image's own alpha with 255.
    if (from == to)
        return pixels;
    bytes out;
    for (size_t i = 0; i < pixels.size(); i += from)
    {
        // Three bytes are copied while the source advances by its own channel count, which is what
        // drops the alpha when going from four to three.
        out.insert(out.end(), pixels.begin() + i, pixels.begin() + i + 3);
        if (to == 4)
            out.push_back(255);
    }
    return out;
}

TEST(FastPngDecode, RoundTripsEveryModeToThreeAndFourChannels)
{
    const bytes profile = test_icc_profile();
    for (uint32_t channels : {3u, 4u})
        for (const image& picture : fixture_images(channels))
            for (uint32_t flags : {0u, 1u, 2u})
                for (uint32_t wanted : {3u, 4u})
                {
                    SCOPED_TRACE(picture.name + ", channels " + std::to_string(channels) + ", flags " +
                                 std::to_string(flags) + ", wanted " + std::to_string(wanted));
                    // Only flags 1 carries the colour profile, so files with and without an iCCP
                    // chunk are both read back.
                    const bytes file = encode(picture, flags, flags == 1 ? profile : bytes());
                    const decode_result result = decode(file, wanted);
                    ASSERT_EQ(result.code, zev::fast_png_ok);
                    EXPECT_EQ(result.width, picture.width);
                    EXPECT_EQ(result.height, picture.height);
                    // The reported channel count is the file's own, not the one asked for.
                    EXPECT_EQ(result.channels, channels);
                    EXPECT_TRUE(result.pixels == convert(picture.pixels, channels, wanted));
                }
}

TEST(FastPngDecode, RoundTripsLargeNoisyAndFlatImages)
{
    // Bigger than the fixtures: long streams exercise the bit reader's
    // refills across many rows, in both the Huffman and stored forms.
    for (uint32_t channels : {3u, 4u})
    {
        image picture = noise_image(517, 203, channels, 99);
        // Of each 2700 bytes the first 900 stay noise and the other 1800 become flat. The flat
        // value steps up every 5000 bytes and reaches 83 at most (517 x 203 x 4 = 419804 bytes),
        // so the cast loses nothing.
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            if ((i / 900) % 3 != 0)
                picture.pixels[i] = static_cast<uint8_t>(i / 5000);  // flat stretches between noise
        for (uint32_t flags : {0u, 1u, 2u})
            for (uint32_t wanted : {3u, 4u})
            {
                const decode_result result = decode(encode(picture, flags), wanted);
                ASSERT_EQ(result.code, zev::fast_png_ok) << flags;
                EXPECT_TRUE(result.pixels == convert(picture.pixels, channels, wanted)) << flags;
            }
    }
}

// Splits the file, lets the caller edit the chunk list and joins it again. With fix_crc the CRCs
// match the edited data; without it they stay as stored, which is how the bad-CRC cases are made.
bytes with_chunks(const bytes& file, const std::function<void(std::vector<chunk>&)>& change, bool fix_crc = true)
{
    std::vector<chunk> chunks = split_chunks(file);
    change(chunks);
    return join_chunks(chunks, fix_crc);
}

size_t index_of(const std::vector<chunk>& chunks, const std::string& type)
{
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].type == type)
            return i;
    // The search goes on with index 0 after recording the failure, so a caller then edits the
    // first chunk, and later mismatches may follow from this one.
    ADD_FAILURE() << "no " << type;
    return 0;
}

chunk text_chunk()
{
    chunk text;
    text.type = "tEXt";
    // The keyword and the text of a tEXt chunk are separated by a zero byte. It is added as a char
    // because a zero inside a string literal would end the conversion to std::string.
    const std::string data = std::string("Comment") + '\0' + "made in a test";
    text.data.assign(data.begin(), data.end());
    return text;
}

TEST(FastPngDecode, RefusesAlteredFilesWithTheirCodes)
{
    const image picture = fixture_images(3)[9];
    // The profile is needed because one case below damages the iCCP chunk.
    const bytes good = encode(picture, 0, test_icc_profile());
    const bytes stored = encode(picture, zev::fast_png_store_only);
    // The text goes in at index 2, and the bad-CRC case relies on that when it changes c[2].
    const bytes with_text = with_chunks(good, [](auto& c) { c.insert(c.begin() + 2, text_chunk()); });
    // Works on a copy and leaves the CRCs as they are. The offsets count from the start of the
    // file: the signature takes bytes 0 to 7, the IHDR length 8 to 11, its data 16 to 28 and its
    // CRC 29 to 32.
    auto patched = [](bytes file, size_t offset, std::initializer_list<uint8_t> values) {
        std::copy(values.begin(), values.end(), file.begin() + offset);
        return file;
    };
    // Offsets here count inside the IHDR data: width at 0, height at 4, bit depth at 8, colour
    // type at 9, interlacing at 12. The CRC is rewritten, so the value itself is judged. A width
    // of {1, 0, 0, 1} is 2^24 + 1, and 32768 x 32769 is 32768 pixels above 2^30.
    auto ihdr_patched = [&](size_t offset, std::initializer_list<uint8_t> values) {
        return with_chunks(good, [&](std::vector<chunk>& chunks) {
            std::copy(values.begin(), values.end(), chunks[0].data.begin() + offset);
        });
    };

    const struct
    {
        const char* name;
        bytes file;
        // Chunk faults differ in their code: a broken structure gives fast_png_bad_chunks, while a
        // well-formed file in a form the encoder does not write gives fast_png_not_ours.
        zev::fast_png_result expected;
    } cases[] = {
        {"the file as written", good, zev::fast_png_ok},
        {"another writer's PNG", write_with_libpng(picture.pixels.data(), picture.width, picture.height, 3),
         zev::fast_png_not_ours},
        {"fdEC missing", with_chunks(good, [](auto& c) { c.erase(c.begin() + index_of(c, "fdEC")); }),
         zev::fast_png_not_ours},
        {"fdEC after IDAT",
         with_chunks(good,
                     [](auto& c) {
                         // The marker is copied before the erase destroys it, and the IDAT
                         // position is looked up after the erase has shifted it.
                         const chunk marker = c[index_of(c, "fdEC")];
                         c.erase(c.begin() + index_of(c, "fdEC"));
                         c.insert(c.begin() + index_of(c, "IDAT") + 1, marker);
                     }),
         zev::fast_png_not_ours},
        {"fdEC twice",
         with_chunks(good, [](auto& c) { c.insert(c.begin() + 1, c[index_of(c, "fdEC")]); }),
         zev::fast_png_not_ours},
        {"fdEC with another byte", with_chunks(good, [](auto& c) { c[index_of(c, "fdEC")].data[4] = 1; }),
         zev::fast_png_not_ours},
        {"fdEC one byte longer", with_chunks(good, [](auto& c) { c[index_of(c, "fdEC")].data.push_back(0); }),
         zev::fast_png_not_ours},
        {"PLTE chunk",
         with_chunks(good,
                     [](auto& c) {
                         chunk palette;
                         palette.type = "PLTE";
                         // One palette entry of three bytes, placed before IDAT where a palette
                         // belongs, so the chunk itself is well formed.
                         palette.data = {0, 0, 0};
                         c.insert(c.begin() + 1, palette);
                     }),
         zev::fast_png_not_ours},
        {"tEXt chunk", with_text, zev::fast_png_ok},
        {"tEXt chunk with a bad CRC",
         with_chunks(with_text, [](auto& c) { c[2].crc ^= 1; }, false), zev::fast_png_bad_crc},
        {"iCCP with a bad CRC",
         with_chunks(good, [](auto& c) { c[index_of(c, "iCCP")].data[20] ^= 1; }, false), zev::fast_png_bad_crc},
        {"two IDAT chunks",
         with_chunks(good,
                     [](auto& c) {
                         const size_t at = index_of(c, "IDAT");
                         // The second chunk is copied whole before the first is shortened.
                         // Together the halves still form the same zlib stream, which PNG allows;
                         // the refusal is about the split alone.
                         chunk second = c[at];
                         const size_t half = second.data.size() / 2;
                         second.data.erase(second.data.begin(), second.data.begin() + half);
                         c[at].data.resize(half);
                         c.insert(c.begin() + at + 1, second);
                     }),
         zev::fast_png_not_ours},
        {"IDAT of 6 bytes", with_chunks(good, [](auto& c) { c[index_of(c, "IDAT")].data.resize(6); }),
         zev::fast_png_bad_idat},
        {"no IEND", with_chunks(good, [](auto& c) { c.pop_back(); }), zev::fast_png_bad_chunks},
        {"IEND before IDAT", with_chunks(good, [](auto& c) { c.insert(c.begin() + 2, c.back()); }),
         zev::fast_png_not_ours},
        {"cut inside IDAT", bytes(good.begin(), good.end() - 100), zev::fast_png_bad_chunks},
        {"57 bytes", bytes(good.begin(), good.begin() + 57), zev::fast_png_not_png},
        {"no signature", patched(good, 1, {'p'}), zev::fast_png_not_png},
        {"IHDR length 14", patched(good, 11, {14}), zev::fast_png_not_png},
        {"IHDR with a bad CRC", patched(good, 32, {static_cast<uint8_t>(good[32] ^ 0x10)}), zev::fast_png_bad_crc},
        {"width 0", ihdr_patched(0, {0, 0, 0, 0}), zev::fast_png_bad_dimensions},
        {"width above 2^24", ihdr_patched(0, {1, 0, 0, 1}), zev::fast_png_bad_dimensions},
        {"32768 x 32769", ihdr_patched(0, {0, 0, 0x80, 0, 0, 0, 0x80, 1}), zev::fast_png_bad_dimensions},
        {"bit depth 16", ihdr_patched(8, {16}), zev::fast_png_not_ours},
        {"palette colour type", ihdr_patched(9, {3}), zev::fast_png_not_ours},
        {"interlaced", ihdr_patched(12, {1}), zev::fast_png_not_ours},
        {"chunk type with a digit", with_chunks(good, [](auto& c) { c.insert(c.begin() + 2, text_chunk()); c[2].type = "tEX1"; }),
         zev::fast_png_bad_chunks},
        {"chunk length past the end", patched(good, 50, {0x7F, 0xFF, 0xFF, 0xF0}), zev::fast_png_bad_chunks},
        {"extra bytes before the Adler-32",
         with_chunks(good,
                     [](auto& c) {
                         auto& data = c[index_of(c, "IDAT")].data;
                         // The last four bytes of the stream are its Adler-32, so the two zeros
                         // land between the end of the deflate data and the checksum.
                         data.insert(data.end() - 4, {0, 0});
                     }),
         zev::fast_png_not_ours},
        {"stored row with filter Up",
         with_chunks(stored,
                     [&](auto& c) {
                         auto& data = c[index_of(c, "IDAT")].data;
                         // Skips the 2-byte zlib header, the 5-byte stored block header, the first
                         // row's filter byte and its pixels, to reach the second row's filter
                         // byte. A width of 10 would give 2 + 5 + 1 + 30 = 38. The value 2 is
                         // filter Up.
                         data[2 + 5 + 1 + picture.width * 3] = 2;
                     }),
         zev::fast_png_not_ours},
    };
    for (const auto& entry : cases)
    {
        for (uint32_t wanted : {3u, 4u})
            EXPECT_EQ(decode(entry.file, wanted).code, entry.expected) << entry.name << ", wanted " << wanted;
        // The header checks do not look at the pixel data.
        const std::string name = entry.name;
        // These two cases are picked out by their exact names, so renaming one in the table means
        // renaming it here as well.
        const bool pixel_data_fault = name == "extra bytes before the Adler-32" || name == "stored row with filter Up";
        uint32_t width, height, channels;
        EXPECT_EQ(zev::fast_png_info(entry.file.data(), static_cast<uint32_t>(entry.file.size()), width, height,
                                     channels),
                  pixel_data_fault ? zev::fast_png_ok : entry.expected)
            << entry.name;
    }
}

TEST(FastPngDecode, HugeDimensionsPassTheHeaderCheckButNeedTheData)
{
    const bytes good = encode(fixture_images(3)[9], 0);
    const bytes square = with_chunks(good, [](std::vector<chunk>& c) {
        const uint8_t size[8] = {0, 0, 0x80, 0, 0, 0, 0x80, 0};  // 32768 x 32768: 2^30 pixels
        std::copy(size, size + 8, c[0].data.begin());
    });
    decode_result four = decode(square, 4);
    // 2^30 pixels pass the dimension limit, but at four channels they need 2^32 bytes, one more
    // than 32 bits can count. The width is still reported.
    EXPECT_EQ(four.code, zev::fast_png_too_large);
    EXPECT_EQ(four.width, 32768u);
    // Three channels fit in 4 GiB, but a stream of a few hundred bytes cannot
    // hold 3 GiB of pixels: refused before anything is allocated.
    decode_result three = decode(square, 3);
    EXPECT_EQ(three.code, zev::fast_png_not_ours);
    EXPECT_EQ(three.pixels.capacity(), 0u);
}

TEST(FastPngDecode, CorruptedPixelDataFailsOrDecodesToOtherPixels)
{
    const image picture = fixture_images(4)[9];
    const bytes good = encode(picture, 0);
    // The signature (8), IHDR (25) and fdEC (17) end at byte 50, followed by IDAT's length and
    // type. This holds only for a file encoded without a profile.
    const size_t idat_data = 50 + 8;
    for (size_t offset : {size_t(80), size_t(300), size_t(1000), size_t(2000)})
    {
        bytes broken = good;
        // Flips two bits and leaves the chunk's CRC as it was. The flipped data may still form a
        // readable stream, so either a refusal or different pixels is accepted.
        broken[idat_data + offset] ^= 0x24;
        const decode_result result = decode(broken, 4);
        EXPECT_TRUE(result.code == zev::fast_png_not_ours ||
                    (result.code == zev::fast_png_ok && result.pixels != picture.pixels))
            << offset;
        if (result.code == zev::fast_png_not_ours)
        {
            // The output keeps its full size after a refusal in the middle of the pixel data, so
            // callers must go by the code and not by the size.
            EXPECT_EQ(result.pixels.size(), picture.pixels.size());
        }
    }
}

TEST(FastPngDecode, BadArgumentsLeaveEveryOutputEmpty)
{
    const bytes good = encode(fixture_images(3)[0], 0);
    // The outputs start non-empty and non-zero, so the checks show that they are cleared and not
    // merely left alone.
    bytes out = {1, 2, 3};
    uint32_t width = 7, height = 7, channels = 7;
    EXPECT_EQ(zev::fast_png_decode(good.data(), static_cast<uint32_t>(good.size()), out, width, height, channels, 5),
              zev::fast_png_bad_argument);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(width + height + channels, 0u);
    EXPECT_EQ(zev::fast_png_decode(nullptr, 100, out, width, height, channels, 4), zev::fast_png_bad_argument);
    EXPECT_EQ(zev::fast_png_decode(good.data(), 0, out, width, height, channels, 4), zev::fast_png_bad_argument);
}

// Whether zlib reads the deflate data of a zlib stream (the Adler-32 aside).
bool raw_inflate_ok(const bytes& stream)
{
    z_stream z{};
    // Negative window bits make zlib read raw deflate data, without the header and without
    // checking the Adler-32.
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    // 256 bytes are ample, as the crafted streams hold 14 bytes of filtered rows before they are
    // altered.
    bytes out(256);
    z.next_in = const_cast<Bytef*>(stream.data() + 2);
    // Takes off the 2 header bytes and the 4 checksum bytes, so the stream must have at least 6
    // bytes.
    z.avail_in = static_cast<uInt>(stream.size() - 6);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

// Streams the encoder never writes, built by hand around the decoder's
// limits. The base is a 2 x 2 RGB image: row 0 holds the pixels (1, 2, 3) and
// (1, 2, 3) (a literal pixel and a run of one pixel), row 1 repeats it
// (filter Up, the zero pixel and a run).
struct crafted_stream
{
    crafted_stream()
    {
        literal_lengths.fill(0);
        distance_lengths.fill(0);
        // Eight codes of 3 bits fill the code space exactly (8 x 1/8 = 1). Changing one length
        // alone would leave the code incomplete or oversubscribed.
        for (uint32_t symbol : {0u, 1u, 2u, 3u, 256u, 257u, 258u, 260u})
            literal_lengths[symbol] = 3;
        // Distance symbol 2 means 3 bytes back, one RGB pixel. Symbol 3 completes the one-bit code
        // and stands for 4 bytes, so code bit 0 selects the pixel distance and 1 the wrong one.
        distance_lengths[2] = 1;
        distance_lengths[3] = 1;
        // Index 4 is the run in the first row, which several cases replace. In front of it stand
        // the filter byte and one literal pixel, leaving 3 bytes of the row.
        symbols = {{0}, {1}, {2}, {3}, run(3), {2}, {0}, {0}, {0}, run(3), {256}};
    }

    // Symbols 257, 258 and 260 stand for lengths 3, 4 and 6; a length other than 3 or 4 is written
    // as 6. With three channels, 4 is not a whole number of pixels, and 6 is two pixels where the
    // row has room for one.
    static coded_symbol run(uint32_t length)
    {
        coded_symbol s;
        s.symbol = length == 3 ? 257 : length == 4 ? 258 : 260;
        s.distance_code_length = 1;
        return s;
    }

    bytes stream() const
    {
        // Each row is its filter byte and 6 bytes. The Adler-32 is taken from these base rows even
        // when a case has changed the symbols.
        const uint8_t filtered[] = {0, 1, 2, 3, 1, 2, 3, 2, 0, 0, 0, 0, 0, 0};
        const uint32_t adler = static_cast<uint32_t>(adler32(1, filtered, sizeof(filtered)));
        return write_deflate_block(literal_lengths.data(), distance_lengths.data(), literal_count, 30, symbols,
                                   adler);
    }

    bytes file() const { return wrap_in_png(stream(), 2, 2, 3); }

    // How many literal and length codes the block declares. Deflate's length symbols end at 285,
    // so 286 covers them; the array has room for the two symbols beyond.
    uint32_t literal_count = 286;
    std::array<uint8_t, 288> literal_lengths;
    std::array<uint8_t, 32> distance_lengths;
    std::vector<coded_symbol> symbols;
};

TEST(FastPngCraftedStream, BaseStreamDecodesLikeLibpngReadsIt)
{
    const crafted_stream base;
    const decode_result result = decode(base.file(), 3);
    ASSERT_EQ(result.code, zev::fast_png_ok);
    EXPECT_TRUE(result.pixels == (bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
    // libpng reading the same pixels shows that the base is a valid PNG, so a refusal below comes
    // from the change made to it.
    EXPECT_TRUE(read_with_libpng(base.file()).pixels == result.pixels);
}

TEST(FastPngCraftedStream, RefusesWhatTheEncoderNeverWrites)
{
    using run = crafted_stream;
    const struct
    {
        const char* name;
        std::function<void(crafted_stream&)> change;
        // Where true, the test also proves that zlib accepts the stream, so the decoder is
        // stricter there on purpose of its format; where false, zlib's view is not checked.
        bool valid_deflate;  // zlib still reads it
    } cases[] = {
        {"a literal code of 13 bits",
         [](crafted_stream& t) {
             // Lengths 1, 2, ..., 12, 13, 13: a complete code.
             t.literal_lengths.fill(0);
             // The eight symbols of the base come first and get lengths 1 to 8. The two 13-bit
             // codes fall to symbols 8 and 9, which the stream does not use, so declaring such a
             // code is enough for a refusal.
             const uint32_t used[] = {0, 1, 2, 3, 256, 257, 258, 260, 4, 5, 6, 7, 8, 9};
             for (int i = 0; i < 14; ++i)
                 t.literal_lengths[used[i]] = static_cast<uint8_t>(i < 13 ? i + 1 : 13);
         },
         true},
        {"a distance of another symbol", [](crafted_stream& t) { t.symbols[4].distance_code_bits = 1; }, true},
        {"a run that is not whole pixels", [](crafted_stream& t) { t.symbols[4] = run::run(4); }, false},
        {"a run past the end of the row", [](crafted_stream& t) { t.symbols[4] = run::run(6); }, false},
        {"end of block inside a row",
         [](crafted_stream& t) { t.symbols.erase(t.symbols.begin() + 4, t.symbols.end() - 1); }, false},
        {"no end of block", [](crafted_stream& t) { t.symbols.pop_back(); }, false},
        {"filter Up in the first row", [](crafted_stream& t) { t.symbols[0] = {2}; }, false},
        {"a length symbol of 286",
         [](crafted_stream& t) {
             t.literal_count = 288;
             // Two 4-bit codes take the place of the 3-bit code of symbol 260 (2 x 1/16 = 1/8), so
             // the code stays complete and the fault is the symbol itself. The count must rise to
             // 288 for these lengths to be written.
             t.literal_lengths[286] = 4;
             t.literal_lengths[287] = 4;
             t.literal_lengths[260] = 0;
             t.symbols[4] = {286};
         },
         false},
        {"no code for the one-pixel distance",
         [](crafted_stream& t) {
             t.distance_lengths[2] = 0;
             // Symbol 4 takes over the one-bit length, so the distance code is still complete and
             // only lacks the one-pixel distance.
             t.distance_lengths[4] = 1;
         },
         false},
        {"an incomplete literal code", [](crafted_stream& t) { t.literal_lengths[258] = 0; }, false},
    };
    for (const auto& entry : cases)
    {
        // Each case starts from a fresh base, so changes do not add up.
        crafted_stream changed;
        entry.change(changed);
        EXPECT_EQ(decode(changed.file(), 3).code, zev::fast_png_not_ours) << entry.name;
        if (entry.valid_deflate)
        {
            EXPECT_TRUE(raw_inflate_ok(changed.stream())) << entry.name;
        }
    }
}

TEST(FastPngDecodeFile, ReadsWhatEncodeFileWroteAndReportsFileFailures)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string root = folder.path().toStdString();
    const image picture = fixture_images(4)[8];
    ASSERT_TRUE(zev::fast_png_encode_file(root + "/mask.png", picture.pixels.data(), picture.width, picture.height, 4));

    bytes out;
    uint32_t width, height, channels;
    EXPECT_EQ(zev::fast_png_decode_file(root + "/mask.png", out, width, height, channels, 4), zev::fast_png_ok);
    EXPECT_TRUE(out == picture.pixels);
    EXPECT_EQ(width, picture.width);

    EXPECT_EQ(zev::fast_png_decode_file(root + "/missing.png", out, width, height, channels, 4),
              zev::fast_png_open_failed);
    // A directory given as the path is reported like a missing file, and the pixels from the
    // earlier successful read are gone afterwards.
    EXPECT_EQ(zev::fast_png_decode_file(root, out, width, height, channels, 4), zev::fast_png_open_failed);
    EXPECT_TRUE(out.empty());
    std::ofstream(root + "/empty.png").close();
    // An empty file gives the same code as a size of 0 passed to fast_png_decode.
    EXPECT_EQ(zev::fast_png_decode_file(root + "/empty.png", out, width, height, channels, 4),
              zev::fast_png_bad_argument);
}

TEST(FastPngInfo, ReportsTheHeaderWithoutDecoding)
{
    const bytes file = encode(fixture_images(3)[10], 1);
    uint32_t width = 0, height = 0, channels = 0;
    EXPECT_EQ(zev::fast_png_info(file.data(), static_cast<uint32_t>(file.size()), width, height, channels),
              zev::fast_png_ok);
    EXPECT_EQ(width, 70000u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(channels, 3u);
    // Null data counts as not a PNG here, while fast_png_decode calls it a bad argument.
    EXPECT_EQ(zev::fast_png_info(nullptr, 0, width, height, channels), zev::fast_png_not_png);
}
}  // namespace
