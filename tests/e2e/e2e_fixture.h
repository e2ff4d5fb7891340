// Readers of what the program writes that share none of its code: the output
// PNG through libpng, the side file's record through exiftool, and masks
// judged against the stand-in service's own method.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "program_world.h"

namespace e2e
{
// A PNG decoded by libpng into 8-bit RGBA, whatever its colour type.
struct rgba_image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4
    uint8_t at(int x, int y, int channel) const { return pixels[(size_t(y) * width + x) * 4 + channel]; }
};
std::optional<rgba_image> read_png(const QString& path);

// How a plane agrees with a reference mask (Grayscale8, 0 background, 255
// subject) away from the reference's edge: a pixel counts as sure background
// (or sure subject) when every reference pixel within `edge_band` of it is 0
// (or 255). The reference is scaled to the plane's size first.
struct mask_agreement
{
    int background_pixels = 0;
    int subject_pixels = 0;
    int background_above = 0;  // sure background pixels with a value above `low`
    int subject_below = 0;     // sure subject pixels with a value below `high`
};
mask_agreement compare_with_reference(const QImage& reference, int width, int height,
                                      const std::function<int(int x, int y)>& value, int edge_band, int low, int high);

// Settings under which the output keeps the photo's size (the default crops
// it to the subject), so that it can be laid over the reference pixel for pixel.
QVariantMap output_at_photo_size();

// What the stand-in service's own method finds in the photo as decoded here.
QImage reference_mask(const QString& photo);
// The same with the area where the service's shadow network puts a shadow
// marked 128 (neither side): the output keeps that shadow there.
QImage reference_cut_out(const QString& photo);

// The output's alpha is 0 on the background and 255 inside the subject, away
// from the subject's edge and outside the shadow's area.
::testing::AssertionResult output_cuts_out_subject(const QString& output_png, const QImage& reference);

// The side file's record flag "has AI mask" (uint8 7 of the record in its
// "Description"); nothing without a readable record.
std::optional<int> side_file_ai_mask_flag(const QString& side_file);

// The flag is 1, and the side file's green plane (the AI mask, held as the
// complement of the subject's alpha) is high on the background and low inside
// the subject.
::testing::AssertionResult side_file_holds_ai_mask(const QString& side_file, const QImage& reference);

// "Quit" over the channel ends the program with code 0, and no ExifTool it
// started outlives it.
::testing::AssertionResult quits_cleanly(program_world& world);

// The one PNG in a folder, or empty.
QString only_png_in(const QString& folder);
}  // namespace e2e
