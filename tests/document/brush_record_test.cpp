/*
 * Checks how a brush record becomes a tagged packet, the form whose hex text a side file carries
 * in its description, and how it is read back. One fixed record serves both the byte-for-byte
 * check of the written form and the round trip, so writer and reader can't drift together
 * unnoticed. The other tests hand the reader packets and polygon texts made by hand: older or
 * shorter layouts, a wrong signature and malformed JSON.
 */
#include "src/document/brush_record.h"

#include <gtest/gtest.h>

#include "src/document/side_file.h"
#include "toolkit/core/text.h"

namespace
{
vel::brush_record fixed_record()
{
    vel::brush_record record;
    record.flags = {1, 0, 3, 7, 0, 1, 1, 1, 0};
    // The -3 and the 1500 pin sign and byte order: they are written as FDFFFFFF and DC050000.
    record.numbers = {2, -3, 3, 14, 4, 25, 10, 20, 5, 100, 200, 300, 1500, 40};
    // Each value has an exact binary form, so the floats can be compared for equality after the
    // round trip.
    record.values = {0.25f, 0.75f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 150.0f, 88.0f, 50.0f};
    record.background_path = QStringLiteral("/b/sky.png");
    record.lut_path = QString();
    record.polygons = {{{{0.5f, 0.25f}, {1.0f, 0.0f}}, true}};
    return record;
}

TEST(BrushRecord, GoldenHexWithoutPreview)
{
    const std::string hex = zev::to_hex(vel::to_packet(fixed_record()).serialize(false));
    EXPECT_EQ(hex.substr(0, 8), "01421209");
    EXPECT_EQ(hex.substr(hex.size() - 16), "0C03000000656E64");
    // Signature; uint8 array (tag 12, 9 values); int32 array (tag 15, 14
    // values, little-endian); float array (tag 19, 11 values); five strings
    // (tag 0C, 32-bit length): background path in UTF-16, empty table path,
    // empty preview, polygons, "end".
    EXPECT_EQ(hex,
              "0142" "1209010003070001010100"
              "150E02000000FDFFFFFF030000000E00000004000000190000000A000000140000000500000064000000"
              "C80000002C010000DC05000028000000"
              "190B0000803E0000403F0000003F0000803F0000004000004040000080400000A040000016430000B042"
              "00004842"
              "0C140000002F0062002F0073006B0079002E0070006E0067000C000000000C00000000"
              "0C530000005B7B0A20202020227768697465223A20747275652C0A2020202022706F696E7473223A205B"
              "5B302E3530303030302C20302E3235303030305D2C205B312E3030303030302C20302E3030303030305D"
              "5D0A7D5D"
              "0C03000000656E64");
}

TEST(BrushRecord, WrittenRecordReadsBackWithEmptyPreviewAndPolygons)
{
    const vel::brush_record written = fixed_record();
    const std::optional<vel::brush_record> read = vel::brush_record_from_packet(vel::to_packet(written));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->flags, written.flags);
    EXPECT_EQ(read->numbers, written.numbers);
    EXPECT_EQ(read->values, written.values);
    EXPECT_EQ(read->background_path, written.background_path);
    EXPECT_TRUE(read->lut_path.isEmpty());
    EXPECT_TRUE(read->preview_png.isEmpty());
    EXPECT_TRUE(read->has_polygons);
    EXPECT_EQ(read->polygons, written.polygons);
}

// With four strings the third is the polygons' text; with five the preview stands there and the
// polygons come fourth. The reader tells the layouts apart by the count.
TEST(BrushRecord, FourStringRecordIsTheLayoutWithoutPreview)
{
    zev::packet packet;
    // 66 is 0x42, the second byte of the signature 0142; the 01 before it is the number of values.
    packet.int8s = {66};
    packet.strings = {vel::utf16_bytes("/bg.png"), vel::utf16_bytes("/t.cube"),
                      R"([{"white": true, "points": [[0.1, 0.2]]}])", "end"};
    const auto read = vel::brush_record_from_packet(packet);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->background_path, QString("/bg.png"));
    EXPECT_EQ(read->lut_path, QString("/t.cube"));
    EXPECT_TRUE(read->preview_png.isEmpty());
    ASSERT_EQ(read->polygons.size(), 1u);
    EXPECT_TRUE(read->polygons[0].white);
}

// A place beyond the end of its vector reads as empty and not as 0, so a caller can leave its own
// value alone. Without strings, neither paths nor polygons count as present.
TEST(BrushRecord, ShortVectorsGiveOnlyTheValuesPresent)
{
    zev::packet packet;
    packet.int8s = {66};
    packet.uint8s = {1};
    packet.int32s = {5};
    const auto read = vel::brush_record_from_packet(packet);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->flag(vel::record_flag::shrink_mask), 1);
    EXPECT_FALSE(read->flag(vel::record_flag::auto_optimize));
    EXPECT_EQ(read->number(vel::record_number::mask_shift_x), 5);
    EXPECT_FALSE(read->number(vel::record_number::mask_shift_y));
    EXPECT_FALSE(read->value(vel::record_value::black_point_manual));
    EXPECT_FALSE(read->has_paths);
    EXPECT_FALSE(read->has_polygons);

    packet.int8s = {65};
    EXPECT_FALSE(vel::brush_record_from_packet(packet)) << "no signature, no record";
}

struct polygon_case
{
    const char* json;
    // Empty when the text is no JSON array at all, which differs from an array that yields no
    // polygons.
    std::optional<vel::polygon_list> polygons;
};

TEST(BrushRecord, PolygonRules)
{
    using list = vel::polygon_list;
    const polygon_case cases[] = {
        {R"([{"white": true, "points": [[1.0, 2.0], [3.5, 4.5]]}])", list{{{{1.0f, 2.0f}, {3.5f, 4.5f}}, true}}},
        // 1 is no bool: black.
        {R"([{"white": 1, "points": [[1.0, 2.0]]}])", list{{{{1.0f, 2.0f}}, false}}},
        // Integer points, short points and non-arrays are skipped.
        {R"([{"white": true, "points": [[3, 4], [1.0], 7, [5.0, 6.0, 9.0]]}])", list{{{{5.0f, 6.0f}}, true}}},
        // No points: the polygon goes; a non-object is skipped.
        {R"([{"white": true, "points": []}, 5, {"points": [[0.5, 0.5]]}])", list{{{{0.5f, 0.5f}}, false}}},
        {R"([])", list{}},
        {R"({"white": true})", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const polygon_case& c : cases)
        EXPECT_EQ(vel::polygons_from_json(c.json), c.polygons) << c.json;
    EXPECT_EQ(vel::polygons_to_json({}), "[]");
}

TEST(BrushRecord, PathsAreLittleEndianUtf16)
{
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    EXPECT_EQ(vel::utf16_bytes(QString::fromUtf8("a\xc3\xa9")), std::string("a\0\xe9\0", 4));
    // The fifth byte is half a character and is dropped.
    EXPECT_EQ(vel::text_of_utf16_bytes(std::string("a\0\xe9\0z", 5)), QString::fromUtf8("a\xc3\xa9"));
}
}  // namespace
