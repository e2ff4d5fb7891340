/*
 * Converts colours between RGB and two cylindrical models, HCL in integer fixed point and HSV in
 * float or whole percent, and multiplies an image by a colour. On the way to HCL one helper orders
 * the channels and finds the hue, and the 8-bit and 16-bit forms scale its result. On the way back
 * chroma and lightness become a top and a bottom level, the hue places a middle level between
 * them, and its 60-degree sector deals the three out to red, green and blue. HSV shares a forward
 * helper too, but has separate float and integer inverses.
 */
#include "toolkit/image/color_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace zev
{
namespace
{
struct hcl_parts
{
    // max and min stay in the scale of the channels passed in, 0..255 or 0..65535, so the caller
    // must divide by the matching range.
    int max;
    int min;
    int hue;
};

// Hue in thousandths of a degree from the channel order; a grey has hue 0.
hcl_parts hcl_hue(int64_t red, int64_t green, int64_t blue)
{
    int64_t max;
    int64_t min;
    int which;  // 0 red, 1 green, 2 blue: the channel that is max
    bool min_is_blue = false;
    // The order of the tests settles ties: green equal to blue above red counts as a blue maximum,
    // and red level with the highest other channel counts as a red maximum.
    if (red < blue && blue < green)
    {
        max = green, min = red, which = 1;
    }
    else if (red < blue)
    {
        max = blue, min = red >= green ? green : red, which = 2;
    }
    else if (red < green)
    {
        max = green, min = blue, which = 1;
    }
    else
    {
        max = red, min_is_blue = blue < green, min = min_is_blue ? blue : green, which = 0;
    }
    const int64_t delta = max - min;
    int64_t hue = 0;
    if (delta != 0)
    {
        // A red maximum has two cases. With blue lowest the offset is positive and counts up from
        // 0; otherwise it is zero or negative and counts back from 360000, which is why (255, 0,
        // 0) gives 360000. The products need 64 bits: 60000 x 65535 does not fit a 32-bit int.
        if (which == 1)
            hue = 120000 + 60000 * (blue - red) / delta;
        else if (which == 2)
            hue = 240000 + 60000 * (red - green) / delta;
        else if (min_is_blue)
            hue = 60000 * (green - blue) / delta;
        else
            hue = 360000 + 60000 * (green - blue) / delta;
    }
    return {static_cast<int>(max), static_cast<int>(min), static_cast<int>(hue)};
}

// max, middle and min of the colour in 0..100000, by sector.
struct hcl_levels
{
    int64_t max;
    int64_t middle;
    int64_t min;
    int hue;
};

int fold_hue(int hue)
{
    // The remainder keeps the sign of the hue, so -30000 has to be lifted to 330000; 360000
    // becomes 0.
    int folded = hue % 360000;
    return folded < 0 ? folded + 360000 : folded;
}

// In even sectors the middle level climbs from min to max, in odd ones it falls back. Hue 90000
// with levels 100000 and 0 lies halfway through sector 1 and gets a middle of 50000. The folded
// hue is returned as well, so that assign() picks its sector from the same value.
hcl_levels levels(int hue, int64_t max, int64_t min)
{
    hue = fold_hue(hue);
    const int64_t x = hue % 60000;
    // Rounded, not truncated: the hue was already truncated on the way in,
    // and a second truncation here would lose a level of the middle channel
    // (0, 1, 207 would come back as 0, 0, 207).
    const int64_t middle = (hue / 60000) % 2 == 0 ? ((60000 - x) * min + x * max + 30000) / 60000
                                                  : (x * min + (60000 - x) * max + 30000) / 60000;
    return {max, middle, min, hue};
}

// Lightness is the midpoint of max and min, so the chroma that fits shrinks towards black and
// white. Chroma 80000 at lightness 75000 has room for 50000 only, giving max 100000 and min 50000.
hcl_levels in_cone(int hue, int chroma, int lightness)
{
    const int64_t c0 = std::clamp(chroma, 0, 100000);
    const int64_t l = std::clamp(lightness, 0, 100000);
    const int64_t room = 100000 - 2 * std::abs(l - 50000);
    const int64_t c = c0 + 2 * std::abs(l - 50000) > 100000 ? room : c0;
    const int64_t half = c >> 1;
    return levels(hue, l + half, l - half);
}

template <typename T>
void assign(const hcl_levels& lv, T max, T middle, T min, T& red, T& green, T& blue)
{
    // A hue exactly on a boundary may go to either neighbour: at 60000 the middle level equals
    // max, at 120000 it equals min, so both orders give the same colour.
    const int hue = lv.hue;
    if (hue <= 60000)
        red = max, green = middle, blue = min;
    else if (hue <= 120000)
        red = middle, green = max, blue = min;
    else if (hue <= 180000)
        red = min, green = max, blue = middle;
    else if (hue <= 240000)
        red = min, green = middle, blue = max;
    else if (hue <= 300000)
        red = middle, green = min, blue = max;
    else
        red = max, green = min, blue = middle;
}

// 0..100000 to the channel: floor(v x full / 100000), full scale giving the top.
int64_t to_channel(int64_t v, int64_t steps, int64_t top, bool middle)
{
    // Without this case full scale would give 256 of 256 steps, which wraps to 0 in an unsigned
    // char.
    if (v >= 100000 || (middle && v > 99999))
        return top;
    return std::max<int64_t>(0, v) * steps / 100000;
}

template <typename T>
void to_rgb(const hcl_levels& lv, int64_t steps, int64_t top, T& red, T& green, T& blue)
{
    assign<T>(lv, static_cast<T>(to_channel(lv.max, steps, top, false)),
              static_cast<T>(to_channel(lv.middle, steps, top, true)),
              static_cast<T>(to_channel(lv.min, steps, top, false)), red, green, blue);
}

inline int round_half_away(float v)
{
    return static_cast<int>(std::lround(v));
}
}  // namespace

namespace
{
// Hue as a fraction of the full turn (in double, as both forms scale it),
// chroma and value of an 8-bit colour.
struct hsv_parts
{
    double hue_turns;
    float chroma;
    float value;
};

// Two swaps bring the largest channel into r, while k records the part of the turn they stand for.
// Blue (0, 0, 255) swaps twice and ends with k near 2/3, about 240 degrees.
hsv_parts hsv_of(unsigned char red, unsigned char green, unsigned char blue)
{
    float r = static_cast<float>(red / 255.0);
    float g = static_cast<float>(green / 255.0);
    float b = static_cast<float>(blue / 255.0);
    float k = 0.0f;
    if (g < b)
    {
        std::swap(g, b);
        k = -1.0f;
    }
    if (r < g)
    {
        std::swap(r, g);
        k = -0.33333334f - k;
    }
    // After the second swap g holds the old red, which can be lower than b, so the minimum still
    // has to be looked for.
    const float chroma = r - std::min(g, b);
    // The tiny term keeps a grey from dividing 0 by 0 and gives it hue 0. The sum can be negative,
    // as for (0, 255, 128) with about -0.417, and its absolute value is the hue, 150 degrees.
    const double h = std::fabs(static_cast<double>(k + (g - b) / (6.0f * chroma + 9.9999997e-21f)));
    return {h, chroma, r};
}
}  // namespace

void rgb_to_hsv(unsigned char red, unsigned char green, unsigned char blue, float& hue, float& saturation,
                float& value)
{
    const hsv_parts parts = hsv_of(red, green, blue);
    hue = static_cast<float>(parts.hue_turns * 360.0);
    // The same tiny term gives black saturation 0.
    saturation = parts.chroma / (parts.value + 9.9999997e-21f);
    value = parts.value;
}

void rgb_to_hsv(unsigned char red, unsigned char green, unsigned char blue, int& hue, int& saturation, int& value)
{
    const hsv_parts parts = hsv_of(red, green, blue);
    hue = static_cast<int>(parts.hue_turns * 360.0);
    saturation = static_cast<int>(parts.chroma / (parts.value + 9.9999997e-21f) * 100.0f);
    value = static_cast<int>(parts.value * 100.0f);
}

void rgb_to_hcl(unsigned char red, unsigned char green, unsigned char blue, int& hue, int& chroma, int& lightness)
{
    const hcl_parts p = hcl_hue(red, green, blue);
    hue = p.hue;
    chroma = static_cast<int>(int64_t(100000) * (p.max - p.min) / 255);
    lightness = static_cast<int>(int64_t(100000) * (p.max + p.min) / 510);
}

void rgb_to_hcl(unsigned short red, unsigned short green, unsigned short blue, int& hue, int& chroma,
                int& lightness)
{
    const hcl_parts p = hcl_hue(red, green, blue);
    // Besides pure red, a blue barely above green lands on 360000, because its offset truncates to
    // 0.
    hue = p.hue > 359999 ? 0 : p.hue;
    chroma = static_cast<int>(int64_t(100000) * (p.max - p.min) / 65535);
    lightness = static_cast<int>(int64_t(100000) * (int64_t(p.max) + p.min) / 131070);
}

void hcl_to_rgb8(int hue, int chroma, int lightness, unsigned char& red, unsigned char& green, unsigned char& blue)
{
    // 256 steps rather than 255 make up for the truncation in rgb_to_hcl: grey 100 has lightness
    // 39215, which gives 100 with 256 but 99 with 255.
    to_rgb<unsigned char>(in_cone(hue, chroma, lightness), 256, 255, red, green, blue);
}

void hcl_to_rgb8(int hue, int chroma, int lightness, int& red, int& green, int& blue)
{
    to_rgb<int>(in_cone(hue, chroma, lightness), 256, 255, red, green, blue);
}

void hcl_to_rgb16(int hue, int chroma, int lightness, int& red, int& green, int& blue)
{
    to_rgb<int>(in_cone(hue, chroma, lightness), 65536, 65535, red, green, blue);
}

void hcl_to_rgb16(int hue, int chroma, int lightness, float& red, float& green, float& blue)
{
    // The int locals select the int overload; the floats then hold whole channel values 0..65535,
    // not fractions.
    int r, g, b;
    hcl_to_rgb16(hue, chroma, lightness, r, g, b);
    red = float(r);
    green = float(g);
    blue = float(b);
}

void hcl_to_rgb16(int hue, int chroma, int lightness, unsigned short& red, unsigned short& green,
                  unsigned short& blue)
{
    to_rgb<unsigned short>(in_cone(hue, chroma, lightness), 65536, 65535, red, green, blue);
}

void hcl_to_rgb16_keep_chroma(int hue, int chroma, int lightness, unsigned short& red, unsigned short& green,
                              unsigned short& blue)
{
    const int64_t c = std::clamp(chroma, 0, 100000);
    int64_t l = std::clamp(lightness, 0, 100000);
    // Lightness moves just far enough for the chroma to fit. Chroma 80000 at lightness 90000 moves
    // to 60000, giving levels 100000 and 20000; at lightness 10000 it moves to 40000.
    if (c + 2 * std::abs(l - 50000) > 100000)
        l = lightness > 50000 ? 100000 - (c >> 1) : (c >> 1);
    const int64_t half = c >> 1;
    to_rgb<unsigned short>(levels(hue, l + half, l - half), 65536, 65535, red, green, blue);
}

std::array<unsigned char, 3> hsv_to_rgb(float hue, float saturation, float value)
{
    const float v = value * 255.0f;
    // Greys are truncated while colours are rounded: value 0.5 gives 127 here, but 128 as the top
    // channel of a colour.
    if (saturation <= 0)
    {
        const auto grey = static_cast<unsigned char>(static_cast<int>(v));
        return {grey, grey, grey};
    }
    if (hue < 0)
        hue = std::fmod(hue, 360.0f) + 360.0f;
    // Taken again after the lift above, since a hue of -360 arrives here as 360 and must become 0.
    const float d = std::fmod(hue, 360.0f);
    const float f = std::fmod(d, 60.0f);
    const int sector = static_cast<int>(d / 60.0f);
    const float s = saturation * 255.0f;
    // p is the lowest channel; across a sector q falls from v to p and t climbs from p to v. Hue
    // 90 at full saturation and value is sector 1 with f 30, so q is 127.5 and the colour (128,
    // 255, 0).
    const float p = (255.0f - s) * v / 255.0f;
    const float q = (255.0f - s * f / 60.0f) * v / 255.0f;
    const float t = (255.0f - s * (60.0f - f) / 60.0f) * v / 255.0f;
    float r, g, b;
    switch (sector)
    {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    return {static_cast<unsigned char>(round_half_away(r)), static_cast<unsigned char>(round_half_away(g)),
            static_cast<unsigned char>(round_half_away(b))};
}

int hsv_to_rgb_packed(float hue, float saturation, float value)
{
    const auto rgb = hsv_to_rgb(hue, saturation, value);
    // The bytes promote to int before the shifts. The top byte stays 0, so read as a QRgb the
    // result has alpha 0.
    return rgb[0] << 16 | rgb[1] << 8 | rgb[2];
}

std::array<unsigned char, 3> hsv_to_rgb(int hue, int saturation, int value)
{
    // Multiplying before dividing keeps the precision: 50 percent gives 127. Saturation and value
    // are not clamped, so 0..100 is a precondition.
    const int v = value * 255 / 100;
    if (saturation <= 0)
    {
        const auto grey = static_cast<unsigned char>(v);
        return {grey, grey, grey};
    }
    hue %= 360;
    if (hue < 0)
        hue += 360;
    const int sector = hue / 60;
    const int f = hue % 60;
    const int s = saturation * 255 / 100;
    // The same three levels as in the float form, but each division truncates.
    const int p = (255 - s) * v / 255;
    const int q = (255 - f * s / 60) * v / 255;
    const int t = (255 - (60 - f) * s / 60) * v / 255;
    int r, g, b;
    switch (sector)
    {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    return {static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b)};
}

int hsv_to_rgb_packed(int hue, int saturation, int value)
{
    const auto rgb = hsv_to_rgb(hue, saturation, value);
    return rgb[0] << 16 | rgb[1] << 8 | rgb[2];
}

QImage tint(QImage image, const QColor& colour)
{
    // A null image comes back as it is, without a conversion.
    if (image.isNull())
        return image;
    // ARGB32 is not premultiplied, so colour and alpha can be scaled independently of one another.
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const float red = float(colour.red()) / 255.0f;
    const float green = float(colour.green()) / 255.0f;
    const float blue = float(colour.blue()) / 255.0f;
    const float alpha = float(colour.alpha()) / 255.0f;
    auto scaled = [](int channel, float factor) {
        return std::min(255, static_cast<int>(std::lround(float(channel) * factor)));
    };
    for (int y = 0; y < image.height(); ++y)
    {
        // The non-const scanLine() detaches shared pixel data, so other copies of the image keep
        // their pixels.
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
        {
            const QRgb p = row[x];
            row[x] = qRgba(scaled(qRed(p), red), scaled(qGreen(p), green), scaled(qBlue(p), blue),
                           scaled(qAlpha(p), alpha));
        }
    }
    return image;
}
}  // namespace zev
