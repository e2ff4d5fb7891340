/*
 * Pins the colour conversions to worked numbers: RGB to hue, chroma and lightness and back, RGB to
 * HSV and back, and tinting an image. Two helpers wrap the 8-bit HCL calls so that results can be
 * compared as whole values. Besides fixed cases, one test sends all 256 x 256 x 256 colours
 * through HCL and back, so the integer scale must be fine enough to lose none of them.
 */
#include <array>

#include <gtest/gtest.h>

#include "toolkit/image/color_convert.h"

namespace
{
// Hue is in thousandths of a degree, chroma and lightness in thousandths of a percent. Equality is
// exact, so hues 0 and 360000 differ here although both give red.
struct hcl
{
    int hue, chroma, lightness;
    bool operator==(const hcl& o) const { return hue == o.hue && chroma == o.chroma && lightness == o.lightness; }
};

hcl to_hcl(int r, int g, int b)
{
    hcl out{};
    // The casts select the 8-bit overload; the same call with unsigned short reads samples up to
    // 65535.
    zev::rgb_to_hcl(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b),
                    out.hue, out.chroma, out.lightness);
    return out;
}

std::array<int, 3> to_rgb8(int hue, int chroma, int lightness)
{
    int r, g, b;
    zev::hcl_to_rgb8(hue, chroma, lightness, r, g, b);
    return {r, g, b};
}
}  // namespace

TEST(ColorConvert, HclWorkedNumbers)
{
    struct hcl_case
    {
        std::array<int, 3> rgb;
        hcl expected;
    };
    // For 200, 100, 50: hue 60 * (100 - 50) / 150 = 20 degrees, chroma 150 / 255 = 58823,
    // lightness 250 / 510 = 49019, fractions cut off.
    const hcl_case cases[] = {
        {{255, 0, 0}, {360000, 100000, 50000}}, {{255, 255, 0}, {60000, 100000, 50000}},
        {{0, 255, 255}, {180000, 100000, 50000}}, {{255, 0, 255}, {300000, 100000, 50000}},
        {{128, 128, 128}, {0, 0, 50196}}, {{200, 100, 50}, {20000, 58823, 49019}},
    };
    for (const hcl_case& c : cases)
    {
        const hcl got = to_hcl(c.rgb[0], c.rgb[1], c.rgb[2]);
        EXPECT_TRUE(got == c.expected) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2] << " -> " << got.hue << " "
                                       << got.chroma << " " << got.lightness;
        EXPECT_EQ(to_rgb8(got.hue, got.chroma, got.lightness), c.rgb);
    }
    int hue, chroma, lightness;
    zev::rgb_to_hcl(static_cast<unsigned short>(65535), static_cast<unsigned short>(0),
                    static_cast<unsigned short>(0), hue, chroma, lightness);
    // 16-bit red has hue 0, where 8-bit red has 360000.
    EXPECT_EQ(hue, 0);
    EXPECT_EQ(to_rgb8(360000, 100000, 50000), to_rgb8(0, 100000, 50000));
    // Negative hues wrap: -60000 is 300000, magenta.
    EXPECT_EQ(to_rgb8(-60000, 100000, 50000), (std::array<int, 3>{255, 0, 255}));
}

TEST(ColorConvert, ConeLimits)
{
    // Chroma 100000 does not fit at lightness 75000: reduced to 50000.
    EXPECT_EQ(to_rgb8(0, 100000, 75000), to_rgb8(0, 50000, 75000));
    unsigned short r, g, b, r2, g2, b2;
    // Here chroma is kept and lightness gives way, moving from 75000 to 50000, where full chroma
    // fits.
    zev::hcl_to_rgb16_keep_chroma(0, 100000, 75000, r, g, b);
    zev::hcl_to_rgb16(0, 100000, 50000, r2, g2, b2);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{r2, g2, b2}));
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{65535, 0, 0}));
}

TEST(ColorConvert, EveryEightBitColourSurvivesHcl)
{
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b)
            {
                const hcl c = to_hcl(r, g, b);
                unsigned char r8, g8, b8;
                zev::hcl_to_rgb8(c.hue, c.chroma, c.lightness, r8, g8, b8);
                // FAIL leaves the test at the first colour that differs.
                if (r8 != r || g8 != g || b8 != b)
                    FAIL() << r << "," << g << "," << b << " came back as " << int(r8) << "," << int(g8) << ","
                           << int(b8);
            }
}

TEST(ColorConvert, HsvWorkedNumbers)
{
    int h, s, v;
    zev::rgb_to_hsv(255, 0, 0, h, s, v);
    EXPECT_EQ((std::array<int, 3>{h, s, v}), (std::array<int, 3>{0, 100, 100}));
    zev::rgb_to_hsv(0, 0, 0, h, s, v);
    EXPECT_EQ((std::array<int, 3>{h, s, v}), (std::array<int, 3>{0, 0, 0}));
    float hf, sf, vf;
    zev::rgb_to_hsv(0, 255, 0, hf, sf, vf);
    EXPECT_FLOAT_EQ(hf, 120.0f);
    EXPECT_FLOAT_EQ(sf, 1.0f);

    // 0.5 * 255 = 127.5 is cut to 127.
    EXPECT_EQ(zev::hsv_to_rgb(0.0f, 0.0f, 0.5f), (std::array<unsigned char, 3>{127, 127, 127}));
    EXPECT_EQ(zev::hsv_to_rgb(120.0f, 1.0f, 1.0f), (std::array<unsigned char, 3>{0, 255, 0}));
    EXPECT_EQ(zev::hsv_to_rgb_packed(120.0f, 1.0f, 1.0f), 0x0000FF00);
    EXPECT_EQ(zev::hsv_to_rgb(-120.0f, 1.0f, 1.0f), (std::array<unsigned char, 3>{0, 0, 255}));
    // The integer overload takes saturation and value as 0 to 100, the float one as 0 to 1.
    EXPECT_EQ(zev::hsv_to_rgb(240, 100, 100), (std::array<unsigned char, 3>{0, 0, 255}));
    EXPECT_EQ(zev::hsv_to_rgb_packed(0, 100, 100), 0x00FF0000);
}

TEST(ColorConvert, TintUsesEachChannelsOwnFactor)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(200, 100, 50));
    const QImage tinted = zev::tint(image, QColor(255, 128, 0, 255));
    EXPECT_EQ(tinted.format(), QImage::Format_ARGB32);
    // Green: 100 * 128 / 255 = 50.2, giving 50.
    EXPECT_EQ(tinted.pixel(2, 1), qRgba(200, 50, 0, 255));
    EXPECT_TRUE(zev::tint(QImage(), Qt::red).isNull());
}
