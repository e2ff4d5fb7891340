// Single colours between RGB and two cylindrical models: HSV and a hue,
// chroma, lightness model in HSL's double cone (HCL). Float forms take hue in
// degrees and the rest 0..1; integer HSV forms degrees and percent; the fixed
// point HCL forms thousandths of a degree (0..360000) and thousandths of a
// percent (0..100000). Every output parameter is written on every call.
#pragma once

#include <array>

#include <QColor>
#include <QImage>

namespace zev
{
void rgb_to_hsv(unsigned char red, unsigned char green, unsigned char blue, int& hue, int& saturation, int& value);
void rgb_to_hsv(unsigned char red, unsigned char green, unsigned char blue, float& hue, float& saturation,
                float& value);

// 8-bit: pure red (green equal to blue below red) has hue 360000. 16-bit: hue
// folded below 360000.
void rgb_to_hcl(unsigned char red, unsigned char green, unsigned char blue, int& hue, int& chroma, int& lightness);
void rgb_to_hcl(unsigned short red, unsigned short green, unsigned short blue, int& hue, int& chroma,
                int& lightness);

// A chroma outside the cone for the lightness is reduced to fit.
void hcl_to_rgb8(int hue, int chroma, int lightness, unsigned char& red, unsigned char& green, unsigned char& blue);
void hcl_to_rgb8(int hue, int chroma, int lightness, int& red, int& green, int& blue);
void hcl_to_rgb16(int hue, int chroma, int lightness, float& red, float& green, float& blue);
void hcl_to_rgb16(int hue, int chroma, int lightness, int& red, int& green, int& blue);
void hcl_to_rgb16(int hue, int chroma, int lightness, unsigned short& red, unsigned short& green,
                  unsigned short& blue);
// Outside the cone the chroma is kept and the lightness moved instead.
void hcl_to_rgb16_keep_chroma(int hue, int chroma, int lightness, unsigned short& red, unsigned short& green,
                              unsigned short& blue);

// Red, green, blue; packed forms give 0x00RRGGBB.
std::array<unsigned char, 3> hsv_to_rgb(float hue, float saturation, float value);
int hsv_to_rgb_packed(float hue, float saturation, float value);
std::array<unsigned char, 3> hsv_to_rgb(int hue, int saturation, int value);
int hsv_to_rgb_packed(int hue, int saturation, int value);

// Every pixel's red, green, blue and alpha times the colour's own, over 255
// (rounded, at most 255). The result is ARGB32 whatever the image's format.
QImage tint(QImage image, const QColor& colour);
}  // namespace zev
