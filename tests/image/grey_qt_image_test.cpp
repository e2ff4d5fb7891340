// A Qt-backed image is ARGB32 unless someone hands it another format through
// QImage's own interface. The operations that read or write 4-byte pixels
// refuse such an image instead of running past its rows.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_ops_fixture.h"
#include "toolkit/core/exception.h"

using namespace image_ops_test;

namespace
{
// The default 21 x 13 image has rows of 21 one-byte pixels, padded by QImage to 24 bytes, while
// 4-byte access to a full row would need 84.
crossbreed grey_qt_image(int width = 21, int height = 13)
{
    crossbreed image;
    QImage grey(width, height, QImage::Format_Grayscale8);
    grey.fill(200);
    // Assigning through a QImage reference brings the grey format in along with the pixels, with
    // no conversion to ARGB32.
    static_cast<QImage&>(image.impl) = grey;
    return image;
}
}  // namespace

TEST(GreyQtImage, FourByteOperationsRefuseIt)
{
    const zev::pixel_argb white(0xFFFFFFFFu);
    struct operation
    {
        const char* name;
        std::function<void(crossbreed&)> run;
    };
    // Some shapes touch the last row on purpose: at x = 20 in row 12, a 4-byte write would start
    // at byte 80 of a 24-byte row, past the end of the pixels.
    const operation operations[] = {
        {"scaled_fast", [](crossbreed& image) { image.scaled_fast(40, 30); }},
        {"scaled_bilinear", [](crossbreed& image) { image.scaled_bilinear(40, 30); }},
        {"scaled_and_translated_fast", [](crossbreed& image) { image.scaled_and_translated_fast(1, 1, 30, 20, 0.5f, false); }},
        {"rotated", [](crossbreed& image) { image.rotated(10.0f, true); }},
        {"translated", [&](crossbreed& image) { image.translated(2, 3, white); }},
        {"copy", [&](crossbreed& image) { image.copy(5, 5, 30, 30, white); }},
        {"fill_polygon", [&](crossbreed& image) { image.fill_polygon({{0, 0}, {20, 0}, {20, 12}, {0, 12}}, white); }},
        {"draw_line", [&](crossbreed& image) { image.draw_line(0, 12, 20, 12, white); }},
        {"draw_stroke", [&](crossbreed& image) { image.draw_stroke(2, 2, 18, 10, white, 5.0f, 0.5f); }},
    };
    for (const operation& op : operations)
    {
        // A fresh image for each operation keeps one operation's damage out of the next one's
        // comparison.
        crossbreed image = grey_qt_image();
        const std::vector<unsigned char> before = pixel_bytes(image);
        try
        {
            op.run(image);
            ADD_FAILURE() << op.name << " took a grey Qt-backed image";
        }
        catch (const zev::exception& refusal)
        {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test, and each name in the table must equal the one its operation reports.
            EXPECT_EQ(refusal.message.rfind(std::string("ERROR: ") + op.name + " does not support images with 1 bytes", 0), 0u)
                << refusal.message;
        }
        // The refusal must come before the first write, so a throw halfway through drawing fails
        // here.
        EXPECT_EQ(pixel_bytes(image), before) << op.name;
    }
}

TEST(GreyQtImage, RowScanReadsItAsGrey)
{
    crossbreed image = grey_qt_image(64, 64);
    // This must be a reference: a QImage copy would detach at its first write and leave the image
    // uniformly 200.
    QImage& grey = image.impl;
    grey.fill(0);
    // A bar moving one column right per row: 45 degrees.
    for (int y = 0; y < grey.height(); ++y)
        grey.scanLine(y)[y] = 255;
    EXPECT_NEAR(image.centre_line_angle(), 45.0f, 1e-4);
}
