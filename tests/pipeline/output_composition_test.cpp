// The output composition: sizes, borders, suffixes, flattening, the
// background placement, the kernels, and the two image kinds side by side.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <FreeImage.h>
#include <lcms2.h>

#include "src/pipeline/output_composition.h"
#include "src/pipeline/output_kernels.h"
#include "tests/pipeline/pipeline_fixture.h"

namespace
{
using vel::background_kind;
using vel::output_context;
using vel::output_size_mode;
using vel::photo_image;
using vel::view_image;

// Full alpha makes this a useful marker: laying it over white or black leaves it unchanged, so the
// same value can be expected under each background type.
constexpr uint32_t red = 0xFFFF0000u;

// A transparent composite with an opaque red subject box.
view_image cut_out(int width, int height, QRect subject, uint32_t colour = red)
{
    view_image image(width, height);
    // The clear start matters, because the tests read pixels outside the subject and expect 0 on a
    // transparent background.
    image.impl.fill(0u);
    // QRect's bottom() and right() are the last row and column inside the box, hence <=. QRect(10,
    // 10, 10, 10) paints 10 to 19 both ways, and a null QRect, whose right and bottom are -1,
    // would paint nothing.
    for (int y = subject.top(); y <= subject.bottom(); ++y)
        for (int x = subject.left(); x <= subject.right(); ++x)
            image.row(y)[x] = zev::pixel_argb(colour);
    return image;
}

// Works for the preview kind and the saved kind alike, as both offer row(y)[x].argb(). That lets
// one expected ARGB value check either of them.
template <typename T>
uint32_t argb_at(const T& image, int x, int y)
{
    return image.row(y)[x].argb();
}

// Sets only the box, the size mode and the background type. The other controls keep their
// defaults, so a test that depends on padding, margin, scaling or a profile has to set them
// itself.
output_context context_for(QRect subject, output_size_mode mode,
                           background_kind background_type = background_kind::transparent)
{
    output_context context;
    context.rect_border = subject;
    context.controls.size_mode = mode;
    context.background_type = background_type;
    return context;
}

// Compares an image of either kind with a preview image, byte by byte, so the colour of fully
// clear pixels counts too.
template <typename T>
bool same_pixels(const T& a, const view_image& b)
{
    // This has to come first: the row comparison below takes its height and width from a alone and
    // would read outside b if b were smaller.
    if (a.size() != b.size())
        return false;
    // Each row is compared over width * 4 bytes only, so padding that an image may keep at the end
    // of a row has no say in the result.
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width()) * 4) != 0)
            return false;
    return true;
}

// One state of the save panel. The numbers are kept as the text a user would type, so that they
// pass through typed_number and an empty string stands for a field left blank.
struct size_case
{
    const char* what;
    output_size_mode mode;
    const char* width;
    const char* height;
    // Written to both the padding and the margin control; the size mode alone decides which of
    // them has an effect.
    const char* padding_or_margin;
    bool in_pixels;
    bool fill;
    QSize expected;
};

TEST(OutputComposition, SizesFollowTheSavePanel)
{
    const QRect subject(100, 50, 300, 200);  // 300 x 200
    // The subject is 300 x 200 in a 1000 x 600 composite. A margin of 10 % is taken of the longer
    // side, 30 px, giving 360 x 260. For 1000 x 1000 with 50 px padding, 900 x 900 is left, which
    // holds the 3:2 subject at 900 x 600: "fit" shrinks the canvas to 1000 x 700, "fill" keeps
    // 1000 x 1000. Without a height nothing is scaled and only the padding is added: 300 + 100 by
    // 200 + 100.
    const size_case cases[] = {
        {"subject plus 10 px margin", output_size_mode::keep_subject, "", "", "10", true, false, {320, 220}},
        {"subject plus 10 % margin", output_size_mode::keep_subject, "", "", "10", false, false, {360, 260}},
        {"original size ignores the border", output_size_mode::keep_original, "", "", "10", true, false, {1000, 600}},
        {"centring keeps the size", output_size_mode::center_subject, "", "", "10", true, false, {1000, 600}},
        {"specific size, fit", output_size_mode::specific, "1000", "1000", "50", true, false, {1000, 700}},
        {"specific size, fill", output_size_mode::specific, "1000", "1000", "50", true, true, {1000, 1000}},
        {"specific size without a height", output_size_mode::specific, "1000", "", "50", true, false, {400, 300}},
    };
    const view_image composite = cut_out(1000, 600, subject);
    for (const size_case& c : cases)
    {
        output_context context = context_for(subject, c.mode);
        context.controls.output_width = vel::typed_number(c.width);
        context.controls.output_height = vel::typed_number(c.height);
        // Setting both controls alike means a row also shows that modes without a border, such as
        // keep_original, ignore them.
        context.controls.padding = context.controls.margin = vel::typed_number(c.padding_or_margin);
        context.controls.padding_in_pixels = context.controls.margin_in_pixels = c.in_pixels;
        context.controls.fill_scaling = c.fill;
        view_image out;
        QString name;
        vel::save_without_background(context, out, name, composite);
        EXPECT_EQ(out.size(), c.expected) << c.what;
    }
}

// Checks placement as well as size, by reading the outermost subject pixels and their neighbours
// just outside. An offset or rounding error of a single pixel turns one of these checks red or
// clear.
TEST(OutputComposition, SpecificSizeFillAndFitPlaceTheScaledSubject)
{
    // A 400 x 200 subject in 1000 x 1000 with 50 px padding: 900 x 450.
    const QRect subject(100, 100, 400, 200);
    const view_image composite = cut_out(800, 500, subject);
    for (bool fill : {true, false})
    {
        // The padding leaves 900 x 900. Width allows a scale of 900 / 400 = 2.25 and height 900 /
        // 200 = 4.5; the smaller one wins, which gives 900 x 450.
        output_context context = context_for(subject, output_size_mode::specific);
        context.controls.output_width = context.controls.output_height = vel::typed_number("1000");
        context.controls.padding = vel::typed_number("50");
        context.controls.fill_scaling = fill;
        view_image out;
        QString name;
        vel::save_without_background(context, out, name, composite);
        // With "fill" the canvas keeps its full height, so the subject is centred in the inner
        // area: (900 - 450) / 2 = 225 below the padding. With "fit" the canvas ends with the
        // subject, which then starts right after the padding.
        const int top = fill ? 50 + 225 : 50;
        EXPECT_EQ(out.size(), fill ? QSize(1000, 1000) : QSize(1000, 550));
        EXPECT_EQ(argb_at(out, 50, top), red);
        // The last subject pixel: 50 + 900 - 1 = 949 across and 450 - 1 = 449 rows below the top.
        EXPECT_EQ(argb_at(out, 949, top + 449), red);
        EXPECT_EQ(argb_at(out, 49, top), 0u) << "border";
        EXPECT_EQ(argb_at(out, 500, top - 1), 0u) << "above the subject";
        EXPECT_EQ(argb_at(out, 500, top + 450), 0u) << "below the subject";
    }
}

// One pixel of the "Fill" output, worked out on its own: the border ring
// and the canvas around the subject take the background's colour (clear, or
// clear white with "fill transparent with white"; opaque white or black);
// a subject pixel is laid over white or black as (s a + f (255 - a)) / 255
// with full alpha, or kept on a clear background, where "fill transparent
// with white" turns only its fully clear pixels into 0x00FFFFFF.
uint32_t fill_pixel(uint32_t subject_pixel, bool in_subject, background_kind type, bool white)
{
    // The two clear backgrounds differ only in colour, 0x00FFFFFF against 0. They look the same on
    // screen, but the comparison is exact, so the test tells them apart.
    const uint32_t background = type == background_kind::white   ? 0xFFFFFFFFu
                                : type == background_kind::black ? 0xFF000000u
                                : white                          ? 0x00FFFFFFu
                                                                 : 0u;
    if (!in_subject)
        return background;
    const uint32_t a = subject_pixel >> 24;
    // A transparent background never blends. Only alpha 0 is rewritten; a pixel with alpha 1
    // already keeps its own colour.
    if (type == background_kind::transparent)
        return white && a == 0 ? 0x00FFFFFFu : subject_pixel;
    if (a == 255)
        return subject_pixel;
    uint32_t result = 0xFF000000u;
    for (int shift : {0, 8, 16})
    {
        const uint32_t s = (subject_pixel >> shift) & 0xFF;
        const uint32_t f = (background >> shift) & 0xFF;
        // Integer division drops the remainder. For s = 200, a = 128 over white: (200 * 128 + 255
        // * 127) / 255 = 57985 / 255, which gives 227. A kernel that rounds up would differ by one
        // on other values and fail the test.
        result |= ((s * a + f * (255 - a)) / 255) << shift;
    }
    return result;
}

// Compares each pixel of the canvas, border included, in both image kinds with fill_pixel, which
// is worked out separately from the code under test.
TEST(OutputComposition, FillCanvasWithItsBorderHasThePixelsOfItsRecipe)
{
    // A subject of 40 x 20 with transparent, half and fully opaque pixels.
    const QRect region(30, 20, 40, 20);
    // The colour follows the composite's coordinates, so a pixel taken from the neighbouring place
    // has another value. The same function paints the composite and later supplies the expected
    // source.
    const auto patterned = [](int x, int y) {
        const uint32_t alpha = (x + y) % 3 == 0 ? 0u : (x + y) % 3 == 1 ? 128u : 255u;
        return alpha << 24 | uint32_t(x * 5) << 16 | uint32_t(y * 7) << 8 | 40u;
    };
    struct row
    {
        const char* width;
        const char* height;
        // Since 0 selects the pattern, a fully clear subject of one colour needs a colour that is
        // not zero: 0x00C85028 has alpha 0 and still counts as uniform.
        uint32_t uniform;  // 0: the pattern above, else the whole subject in this colour
        // The typed size less the padding on both sides: 60 x 50 leaves 40 x 30, and 100 x 70
        // leaves 80 x 50.
        QSize canvas;      // the subject fills its width and stands centred in its height
        // Rows of canvas above the subject, not counting the border: (30 - 20) / 2 = 5 for the
        // unscaled case and (50 - 40) / 2 = 5 for the doubled one.
        int top;
    };
    // 10 px padding: as it stands in a taller canvas, and scaled by two (a
    // subject of one colour, which scaling keeps).
    const row sizes[] = {
        {"60", "50", 0, {40, 30}, 5},
        {"100", "70", 0xFFC85028u, {80, 50}, 5},
        {"100", "70", 0x80C85028u, {80, 50}, 5},
        {"100", "70", 0x00C85028u, {80, 50}, 5},
    };
    // Must agree with the "10" typed as padding below, since the expected size and the mapping
    // back to subject coordinates both use it.
    const int border = 10;
    for (const row& r : sizes)
    {
        view_image composite(120, 80);
        composite.impl.fill(0u);
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                composite.row(y)[x] = zev::pixel_argb(r.uniform != 0 ? r.uniform : patterned(x, y));
        // The subject is 40 x 20, so its scaled height is half the canvas width: 20 rows in a
        // canvas 40 wide, 40 rows in one 80 wide.
        const int subject_height = r.canvas.width() / 2;
        // White filling is paired with the transparent type only, as fill_pixel looks at that flag
        // for no other type.
        for (const auto& [type, white] :
             {std::pair{background_kind::transparent, false}, std::pair{background_kind::transparent, true},
              std::pair{background_kind::white, false}, std::pair{background_kind::black, false}})
        {
            // Built from two corner points, which are both inside the box: 30 to 69 and 20 to 39
            // is the same 40 x 20 region that was painted above.
            output_context context = context_for(QRect(QPoint(30, 20), QPoint(69, 39)), output_size_mode::specific, type);
            context.controls.output_width = vel::typed_number(r.width);
            context.controls.output_height = vel::typed_number(r.height);
            context.controls.padding = vel::typed_number("10");
            context.controls.fill_scaling = true;
            context.controls.fill_transparent_with_white = white;
            view_image preview;
            photo_image saved;
            QString name;
            vel::save_without_background(context, preview, name, composite);
            vel::save_without_background(context, saved, name, composite);
            const QSize size = r.canvas + QSize(2 * border, 2 * border);
            ASSERT_EQ(preview.size(), size) << r.width;
            ASSERT_EQ(saved.size(), size) << r.width;
            int wrong = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                {
                    // Maps an output pixel back to the subject by taking off the border and the
                    // centring. Output (10, 15) is subject pixel (0, 0); anything that falls
                    // outside the subject's size is border or empty canvas.
                    const int sx = x - border;
                    const int sy = y - border - r.top;
                    const bool in_subject = sx >= 0 && sx < r.canvas.width() && sy >= 0 && sy < subject_height;
                    // The pattern is read one to one at sx and sy, which holds only because the
                    // patterned row is not scaled. The rows that are scaled by two use one colour,
                    // whose value does not depend on the position.
                    const uint32_t source =
                        !in_subject ? 0u : r.uniform != 0 ? r.uniform : patterned(region.left() + sx, region.top() + sy);
                    const uint32_t expected = fill_pixel(source, in_subject, type, white);
                    // Reporting stops after five pixels for each pair of images; a shifted subject
                    // would otherwise print a message for a large part of thousands of pixels.
                    if (wrong < 5 && (argb_at(preview, x, y) != expected || argb_at(saved, x, y) != expected))
                    {
                        ++wrong;
                        ADD_FAILURE() << r.width << " " << std::hex << r.uniform << std::dec << " type " << stored_background_kind(type)
                                      << " white " << white << " at " << x << ", " << y << ": preview " << std::hex
                                      << argb_at(preview, x, y) << ", saved " << argb_at(saved, x, y) << ", expected "
                                      << expected;
                    }
                }
        }
    }
}

// Two paddings of 50 px do not fit into 80, so the expected result is the bare 30 x 20 crop, with
// the other output steps left out.
TEST(OutputComposition, NoRoomAfterPaddingSavesTheCroppedSubjectAsItStands)
{
    const QRect subject(10, 10, 30, 20);
    const view_image composite = cut_out(100, 100, subject);
    output_context context = context_for(subject, output_size_mode::specific, background_kind::white);
    context.controls.output_width = context.controls.output_height = vel::typed_number("80");
    context.controls.padding = vel::typed_number("50");
    // Switched on so that the unchanged names below mean something: with this flag a white
    // background normally adds a suffix.
    context.controls.append_background_name = true;
    photo_image photo = pipeline_test::make_photo(100, 100);
    const cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    photo.impl.set_profile(srgb);
    cmsCloseProfile(srgb);
    // Checked after the handle is closed, to show that the source does carry a profile. Without
    // this, the final check for a missing profile could pass for the wrong reason.
    ASSERT_NE(photo.impl.icc_profile(), nullptr);
    context.profile_source = &photo;

    view_image preview;
    QString preview_name = "p";
    vel::save_without_background(context, preview, preview_name, composite);
    EXPECT_EQ(preview.size(), QSize(30, 20));
    EXPECT_EQ(preview_name, "p");

    // The saved image is the same crop: no white background laid under it,
    // no suffix, no border and no profile.
    photo_image saved = pipeline_test::make_photo(5, 5);
    // The target starts as a 5 x 5 photo, so the comparison also shows that saving replaces its
    // size and content.
    QString saved_name = "s";
    vel::save_without_background(context, saved, saved_name, composite);
    EXPECT_TRUE(same_pixels(saved, preview));
    EXPECT_EQ(argb_at(saved, 0, 0), red);
    EXPECT_EQ(saved_name, "s");
    EXPECT_EQ(saved.impl.icc_profile(), nullptr);
}

// The box is null while the cut-out is 200 x 100, so the 2:1 ratio can come only from the image.
// Fitted into 400 x 400 without padding, that gives 400 x 200.
TEST(OutputComposition, NullSubjectBoxTakesTheRatioOfTheCutOut)
{
    const view_image composite = cut_out(200, 100, QRect(0, 0, 200, 100));
    output_context context = context_for(QRect(), output_size_mode::specific);
    context.controls.output_width = context.controls.output_height = vel::typed_number("400");
    context.controls.padding = vel::typed_number("0");
    context.controls.fill_scaling = false;  // "Fit"
    view_image out;
    QString name;
    vel::save_without_background(context, out, name, composite);
    EXPECT_EQ(out.size(), QSize(400, 200));
}

TEST(OutputComposition, CentringMovesTheSubjectBoxToTheMiddle)
{
    // An odd side gives the box an exact middle pixel: 40 to 60 has its centre at 50 and 20 to 40
    // at 30, which is half of 100 x 60. The shift is therefore zero and the pixels must come back
    // unchanged.
    const view_image centred = cut_out(100, 60, QRect(40, 20, 21, 21));
    output_context context = context_for(QRect(40, 20, 21, 21), output_size_mode::center_subject);
    view_image out;
    QString name;
    vel::save_without_background(context, out, name, centred);
    EXPECT_TRUE(same_pixels(out, centred)) << "already centred";

    const view_image corner = cut_out(100, 60, QRect(0, 0, 10, 10));
    // QRect's centre rounds down here: for 0 to 9 it is 4, not 5. The white background makes the
    // area the subject leaves behind visible in the checks.
    context = context_for(QRect(0, 0, 10, 10), output_size_mode::center_subject, background_kind::white);
    vel::save_without_background(context, out, name, corner);
    // dx = 50 - 4, dy = 30 - 4: the box now spans 46..55, 26..35.
    EXPECT_EQ(argb_at(out, 46, 26), red);
    EXPECT_EQ(argb_at(out, 55, 35), red);
    EXPECT_EQ(argb_at(out, 45, 26), 0xFFFFFFFFu);
    EXPECT_EQ(argb_at(out, 0, 0), 0xFFFFFFFFu);
}

// A negative number must not reach the size calculation, where it would crop the subject instead
// of framing it. It is checked as pixels, as a percentage and as padding.
TEST(OutputComposition, NegativePaddingAndMarginMeanNoBorder)
{
    vel::output_controls controls;
    const QRect subject(0, 0, 300, 200);
    controls.size_mode = output_size_mode::keep_subject;
    controls.margin = vel::typed_number("-20");
    EXPECT_EQ(vel::output_parameters(controls, subject), 0);
    controls.margin_in_pixels = false;
    EXPECT_EQ(vel::output_parameters(controls, subject), 0);
    controls.size_mode = output_size_mode::specific;
    controls.padding = vel::typed_number("-5");
    EXPECT_EQ(vel::output_parameters(controls, subject), 0);
}

TEST(OutputComposition, BorderWidthTable)
{
    struct row
    {
        output_size_mode mode;
        bool pixels;
        const char* width;
        const char* height;
        const char* value;
        QRect subject;
        int expected;
    };
    // Percentages are cut to whole pixels: 10 % of 301 gives 30. For a typed 1000 x 500 the square
    // subject gets 10 % of the height, 50, and the 900 x 300 one gets 10 % of the width, 100.
    // Without a height the subject's own longer side counts, so 900 gives 90. As pixels, "1.5" is
    // expected to yield 0, not 1. The last two modes have no border whatever is typed.
    const row rows[] = {
        {output_size_mode::keep_subject, false, "", "", "10", QRect(0, 0, 301, 200), 30},
        {output_size_mode::keep_subject, true, "", "", "12", QRect(0, 0, 301, 200), 12},
        {output_size_mode::keep_subject, true, "", "", "1.5", QRect(0, 0, 301, 200), 0},
        {output_size_mode::specific, false, "1000", "500", "10", QRect(0, 0, 400, 400), 50},
        {output_size_mode::specific, false, "1000", "500", "10", QRect(0, 0, 900, 300), 100},
        {output_size_mode::specific, false, "1000", "", "10", QRect(0, 0, 900, 300), 90},
        {output_size_mode::specific, true, "1000", "500", "7", QRect(0, 0, 900, 300), 7},
        {output_size_mode::keep_original, true, "", "", "10", QRect(0, 0, 900, 300), 0},
        {output_size_mode::center_subject, false, "", "", "10", QRect(0, 0, 900, 300), 0},
    };
    for (const row& r : rows)
    {
        vel::output_controls controls;
        controls.size_mode = r.mode;
        // Padding and margin get the same unit and the same value, so a row depends on the size
        // mode and not on which control was filled in.
        controls.padding_in_pixels = controls.margin_in_pixels = r.pixels;
        controls.output_width = vel::typed_number(r.width);
        controls.output_height = vel::typed_number(r.height);
        controls.padding = controls.margin = vel::typed_number(r.value);
        EXPECT_EQ(vel::output_parameters(controls, r.subject), r.expected) << r.value << " " << r.subject.width();
    }
}

TEST(OutputComposition, ABorderOfHalfTheSmallerSideOrMoreIsTooBig)
{
    // With a smaller side of 100, a border of 49 leaves 2 px and one of 50 leaves none. The
    // swapped sizes show that either side can be the limit, and an empty field is not too big. The
    // last two values are there for overflow: twice 1073741824 is 2147483648, one more than a
    // 32-bit int holds.
    const struct
    {
        const char* width;
        const char* height;
        const char* border;
        bool too_big;
    } rows[] = {
        {"100", "200", "49", false},
        {"100", "200", "50", true},
        {"200", "100", "50", true},
        {"100", "200", "", false},
        {"100", "200", "1073741824", true},
        {"100", "200", "2147483647", true},
    };
    for (const auto& r : rows)
    {
        vel::output_controls controls;
        controls.size_mode = output_size_mode::specific;
        controls.output_width = vel::typed_number(r.width);
        controls.output_height = vel::typed_number(r.height);
        controls.padding = vel::typed_number(r.border);
        EXPECT_EQ(vel::padding_too_big(controls), r.too_big) << r.width << " x " << r.height << ", " << r.border;
    }
}

TEST(OutputComposition, SuffixesNameTheBackground)
{
    struct row
    {
        background_kind type;
        bool append;
        const char* path;
        const char* suffix;
    };
    // Only the last extension is dropped, so sky.v2.jpg gives sky.v2. The folder a.b has a dot of
    // its own, and the path without an extension shows that a dot in the folder must not be taken
    // for the start of one.
    const row rows[] = {
        {background_kind::transparent, true, "", "_transparent_background"},
        {background_kind::white, true, "", "_white_background"},
        {background_kind::black, true, "", "_black_background"},
        {background_kind::image, true, "/data/a.b/sky.v2.jpg", "_sky.v2"},
        {background_kind::image, true, "/data/a.b/sky", "_sky"},
        {background_kind::transparent, false, "", ""},
        {background_kind::white, false, "", ""},
        {background_kind::black, false, "", ""},
        {background_kind::image, false, "/data/sky.jpg", ""},
    };
    const view_image composite = cut_out(40, 30, QRect(5, 5, 10, 10));
    for (const row& r : rows)
    {
        output_context context = context_for(QRect(5, 5, 10, 10), output_size_mode::keep_original, r.type);
        context.controls.append_background_name = r.append;
        context.controls.background_path = r.path;
        view_image out;
        QString name = "out";
        // The image type goes through its own function. No loaded background is set here, and the
        // suffix is still expected, as it comes from the path.
        if (r.type == background_kind::image)
            vel::save_with_background(context, out, name, composite);
        else
            vel::save_without_background(context, out, name, composite);
        EXPECT_EQ(name, QString("out") + r.suffix) << stored_background_kind(r.type) << r.path;
    }
}

TEST(OutputComposition, BackgroundColoursFlattenAndFillTheBorder)
{
    view_image composite(3, 1);
    // The three pixels stand for the cases that matter: half clear, fully clear with a colour left
    // in it, and alpha 1, the lowest value that is not fully clear.
    composite.row(0)[0] = zev::pixel_argb::from_rgba(200, 100, 0, 128);
    composite.row(0)[1] = zev::pixel_argb(0x00123456u);
    composite.row(0)[2] = zev::pixel_argb(0x01123456u);
    struct row
    {
        background_kind type;
        bool white_fill;
        uint32_t first, second, third, border;
    };
    // Over white the first pixel becomes 227, 177, 127, that is E3 B1 7F; over black it becomes
    // 100, 50, 0. With alpha 1 over white, (18 + 255 * 254) / 255 gives 254, hence FE. On a
    // transparent background the hidden colour 123456 stays unless the white fill replaces it.
    const row rows[] = {
        {background_kind::white, false, 0xFFE3B17Fu, 0xFFFFFFFFu, 0xFFFEFEFEu, 0xFFFFFFFFu},
        {background_kind::black, false, 0xFF643200u, 0xFF000000u, 0xFF000000u, 0xFF000000u},
        {background_kind::transparent, false, 0x80C86400u, 0x00123456u, 0x01123456u, 0x00000000u},
        {background_kind::transparent, true, 0x80C86400u, 0x00FFFFFFu, 0x01123456u, 0x00FFFFFFu},
    };
    for (const row& r : rows)
    {
        output_context context = context_for(QRect(0, 0, 3, 1), output_size_mode::keep_subject, r.type);
        // Relies on the margin being counted in pixels by default: 1 px on each side turns 3 x 1
        // into 5 x 3 and moves composite pixel (0, 0) to (1, 1). One percent of 3 would give no
        // border.
        context.controls.margin = vel::typed_number("1");
        context.controls.fill_transparent_with_white = r.white_fill;
        view_image out;
        QString name;
        vel::save_without_background(context, out, name, composite);
        ASSERT_EQ(out.size(), QSize(5, 3));
        EXPECT_EQ(argb_at(out, 1, 1), r.first) << stored_background_kind(r.type);
        EXPECT_EQ(argb_at(out, 2, 1), r.second) << stored_background_kind(r.type);
        EXPECT_EQ(argb_at(out, 3, 1), r.third) << stored_background_kind(r.type);
        EXPECT_EQ(argb_at(out, 0, 0), r.border) << stored_background_kind(r.type);
    }
}

// The scale is the background's width over the input width, 200 / 100 = 2, so the box from 10 to
// 19 covers 20 to 39 in the output.
TEST(OutputComposition, BackgroundTwiceAsWideScalesTheSubjectByTwo)
{
    photo_image background = pipeline_test::make_photo(200, 100, 0xFF0000FFu);
    const view_image composite = cut_out(100, 50, QRect(10, 10, 10, 10));
    output_context context = context_for(QRect(10, 10, 10, 10), output_size_mode::keep_original, background_kind::image);
    context.background_loaded = &background;
    context.background_size = background.size();
    context.input_width = 100;
    view_image out;
    QString name;
    vel::save_with_background(context, out, name, composite);
    ASSERT_EQ(out.size(), QSize(200, 100));
    // The sample points stay two or more pixels away from the edges at 20 and 39, where scaling
    // may mix the subject with its surroundings.
    EXPECT_EQ(argb_at(out, 22, 22), red);
    EXPECT_EQ(argb_at(out, 37, 37), red);
    EXPECT_EQ(argb_at(out, 17, 17), 0xFF0000FFu);
    EXPECT_EQ(argb_at(out, 42, 42), 0xFF0000FFu);
}

// background_loaded is not set although the type is image. The composite must then come out pixel
// for pixel, with its clear areas still clear.
TEST(OutputComposition, BackgroundTypeWithoutBackgroundIsTransparent)
{
    const view_image composite = cut_out(40, 30, QRect(5, 5, 10, 10));
    output_context context = context_for(QRect(5, 5, 10, 10), output_size_mode::keep_original, background_kind::image);
    view_image out;
    QString name;
    vel::save_with_background(context, out, name, composite);
    EXPECT_TRUE(same_pixels(out, composite));
}

TEST(OutputComposition, SpecificSizeOverBackgroundFitsItsRatio)
{
    photo_image background = pipeline_test::make_photo(200, 100, 0xFF0000FFu);
    const view_image composite = cut_out(100, 50, QRect(10, 10, 10, 10));
    output_context context = context_for(QRect(10, 10, 10, 10), output_size_mode::specific, background_kind::image);
    context.background_loaded = &background;
    context.background_size = background.size();
    context.input_width = 100;
    struct row
    {
        const char* width;
        const char* height;
        QSize expected;
    };
    // The background is 2:1, so 100 x 100 is limited by its width and 300 x 50 by its height, both
    // giving 100 x 50. A size of 1 x 1 would leave half a pixel of height; the expected result is
    // then the background's own size.
    const row rows[] = {{"100", "100", {100, 50}}, {"300", "50", {100, 50}}, {"1", "1", {200, 100}}};
    for (const row& r : rows)
    {
        context.controls.output_width = vel::typed_number(r.width);
        context.controls.output_height = vel::typed_number(r.height);
        view_image out;
        QString name;
        vel::save_with_background(context, out, name, composite);
        EXPECT_EQ(out.size(), r.expected) << r.width << " x " << r.height;
    }
}

TEST(OutputComposition, BothKindsGiveEqualPixelsAndOnlyTheSavedOneTheProfile)
{
    photo_image profile_source = pipeline_test::make_photo(4, 4);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    profile_source.impl.set_profile(srgb);
    cmsCloseProfile(srgb);
    ASSERT_NE(profile_source.impl.icc_profile_data(), nullptr);
    // This pointer belongs to profile_source, which therefore has to stay alive and keep its
    // profile until the last comparison in the loop.
    const FIICCPROFILE* wanted = profile_source.impl.icc_profile_data();
    // An empty profile would make the later memcmp compare zero bytes and succeed without showing
    // anything.
    ASSERT_GT(wanted->size, 0u);

    photo_image background = pipeline_test::make_photo(120, 80, 0xFF336699u);
    // A half clear subject makes the two kinds really blend; with an opaque one, differences in
    // rounding would stay hidden.
    view_image composite = cut_out(100, 60, QRect(20, 10, 30, 20), 0x80FF8000u);
    // A fully clear pixel that still has a colour, so the rows with white filling have something
    // to change and the others something to keep.
    composite.row(0)[0] = zev::pixel_argb(0x00102030u);

    struct row
    {
        output_size_mode mode;
        background_kind type;
        bool fill;
        bool white;
    };
    constexpr background_kind transparent = background_kind::transparent;
    constexpr background_kind white = background_kind::white;
    constexpr background_kind black = background_kind::black;
    constexpr background_kind image = background_kind::image;
    const row rows[] = {
        {output_size_mode::keep_original, white, false, false},
        {output_size_mode::keep_subject, black, false, false},
        {output_size_mode::specific, transparent, true, true},
        {output_size_mode::specific, white, false, false},
        {output_size_mode::center_subject, transparent, false, true},
        {output_size_mode::keep_original, image, false, true},
        // The preview takes the treatment while it copies the composite.
        {output_size_mode::keep_original, transparent, false, true},
        {output_size_mode::keep_original, transparent, false, false},
        {output_size_mode::keep_original, black, false, false},
        {output_size_mode::center_subject, white, false, false},
        {output_size_mode::specific, black, true, false},
        {output_size_mode::specific, transparent, true, false},
    };
    for (const row& r : rows)
    {
        output_context context = context_for(QRect(20, 10, 30, 20), r.mode, r.type);
        context.controls.output_width = vel::typed_number("90");
        context.controls.output_height = vel::typed_number("70");
        context.controls.padding = context.controls.margin = vel::typed_number("5");
        context.controls.fill_scaling = r.fill;
        context.controls.fill_transparent_with_white = r.white;
        context.profile_source = &profile_source;
        // The background is set for each row, also for those that are saved without one, so the
        // type of the row alone decides which function runs.
        context.background_loaded = &background;
        context.background_size = background.size();
        context.input_width = 100;
        view_image preview;
        photo_image saved;
        QString preview_name;
        QString saved_name;
        if (r.type == image)
        {
            vel::save_with_background(context, preview, preview_name, composite);
            vel::save_with_background(context, saved, saved_name, composite);
        }
        else
        {
            vel::save_without_background(context, preview, preview_name, composite);
            vel::save_without_background(context, saved, saved_name, composite);
        }
        EXPECT_TRUE(same_pixels(saved, preview)) << int(r.mode) << " type " << stored_background_kind(r.type);
        EXPECT_EQ(saved_name, preview_name);
        const FIICCPROFILE* carried = saved.impl.icc_profile_data();
        // Has to stop the test when it fails, because the next lines read through this pointer;
        // the size check after it keeps memcmp within both profiles.
        ASSERT_NE(carried, nullptr);
        ASSERT_EQ(carried->size, wanted->size);
        EXPECT_EQ(std::memcmp(carried->data, wanted->data, wanted->size), 0);
    }
}

// ---- the kernels ----

struct buffer
{
    // Owns the pixels that the view points to, so the view is valid only while this vector lives
    // and keeps its storage. A copy of a buffer would still have its view on the first one's
    // pixels.
    buffer(int width, int height, uint32_t value) : pixels(std::size_t(width) * height, value)
    {
        view.data = reinterpret_cast<unsigned char*>(pixels.data());
        // The pitch is in bytes and leaves no gap between rows, which is what allows at() to find
        // a pixel by y * width + x.
        view.pitch = int64_t(width) * 4;
        view.width = width;
        view.height = height;
    }
    // Reads the vector directly and not through the view's rows, so the tests check a kernel's
    // addressing by a separate route.
    uint32_t& at(int x, int y) { return pixels[std::size_t(y) * view.width + x]; }
    std::vector<uint32_t> pixels;
    zev::pixel_rows view;
};

TEST(OutputKernels, PixelTable)
{
    struct row
    {
        const char* kernel;
        uint32_t source;
        uint32_t under;  // canvas pixel or fill colour
        uint32_t expected;
    };
    // Flattening gives full alpha, while the border blend mixes the colour only and keeps the
    // source's alpha: 0x80000000 over white becomes 7F7F7F with alpha 80. With a fill of 0,
    // flatten is expected to keep a clear pixel's colour and make it opaque. The border copy takes
    // the source as it is, even when it is clear.
    const row rows[] = {
        {"white fill", 0x00123456u, 0, 0x00FFFFFFu},
        {"white fill", 0x01123456u, 0, 0x01123456u},
        {"flatten", 0x80000000u, 0xFFFFFFFFu, 0xFF7F7F7Fu},
        {"flatten", 0x80FFFFFFu, 0xFF000000u, 0xFF808080u},
        {"flatten", 0x80C86400u, 0xFFFFFFFFu, 0xFFE3B17Fu},
        {"flatten", 0x00123456u, 0x00000000u, 0xFF123456u},
        {"border blend", 0xFF123456u, 0xFFFFFFFFu, 0xFF123456u},
        {"border blend", 0x00123456u, 0xFFFFFFFFu, 0x00FFFFFFu},
        {"border blend", 0x80000000u, 0xFFFFFFFFu, 0x807F7F7Fu},
        {"border copy", 0x00123456u, 0xFFFFFFFFu, 0x00123456u},
    };
    for (const row& r : rows)
    {
        const std::string kernel = r.kernel;
        buffer source(1, 1, r.source);
        // With a border of 1 the single source pixel lands in the middle of the 3 x 3 canvas, so
        // the other eight pixels are the ring that must not change.
        buffer canvas(3, 3, r.under);
        uint32_t result = 0;
        if (kernel == "white fill")
        {
            vel::output_kernels::white_fill(source.view, QRect(0, 0, 1, 1));
            result = source.at(0, 0);
        }
        else if (kernel == "flatten")
        {
            auto* p = source.view.argb_row(0);
            // Works in place on a half-open range, so p to p + 1 is exactly one pixel.
            vel::output_kernels::flatten(p, p + 1, zev::pixel_argb(r.under));
            result = source.at(0, 0);
        }
        else
        {
            if (kernel == "border blend")
                vel::output_kernels::border_blend(source.view, canvas.view, 1, QRect(0, 0, 1, 1));
            else
                vel::output_kernels::border_copy(source.view, canvas.view, 1, QRect(0, 0, 1, 1));
            result = canvas.at(1, 1);
            EXPECT_EQ(canvas.at(0, 0), r.under) << r.kernel;
        }
        EXPECT_EQ(result, r.expected) << r.kernel << std::hex << " " << r.source;
    }
}

TEST(OutputKernels, CentreShiftDropsWhatLeavesAndKeepsTheFill)
{
    buffer source(8, 2, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            source.at(x, y) = 0xFF000000u | uint32_t(x);
    buffer target(8, 2, 0xFFFFFFFFu);
    // Columns 0 to 2 land on 5 to 7, and columns 3 to 7 would fall outside and are dropped. Target
    // columns 0 to 4 receive nothing and keep the white they were filled with beforehand.
    vel::output_kernels::centre_shift(source.view, target.view, 5, 0, QRect(0, 0, 8, 2));
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(target.at(x, 1), 0xFFFFFFFFu);
    for (int x = 5; x < 8; ++x)
        EXPECT_EQ(target.at(x, 0), 0xFF000000u | uint32_t(x - 5));

    buffer up(8, 2, 0xFFFFFFFFu);
    // A negative shift drops pixels at the left and top: target (0, 0) comes from source (3, 1)
    // and target (4, 0) from (7, 1). Columns 5 to 7 and the whole last row have no source and stay
    // white.
    vel::output_kernels::centre_shift(source.view, up.view, -3, -1, QRect(0, 0, 8, 2));
    EXPECT_EQ(up.at(0, 0), 0xFF000003u);
    EXPECT_EQ(up.at(4, 0), 0xFF000007u);
    EXPECT_EQ(up.at(5, 0), 0xFFFFFFFFu);
    EXPECT_EQ(up.at(0, 1), 0xFFFFFFFFu);
}

TEST(OutputKernels, CanvasCopyOffsetsTheSource)
{
    buffer source(2, 2, 0xFF112233u);
    source.at(1, 1) = 0xFF445566u;
    buffer canvas(4, 4, 0);
    // The source's corner goes to (2, 1), so its pixel (1, 1) ends at (3, 2). The checks at (1, 1)
    // and (3, 3) lie just outside the copied area and must still be 0.
    vel::output_kernels::canvas_copy(source.view, canvas.view, 2, 1, QRect(0, 0, 2, 2));
    EXPECT_EQ(canvas.at(2, 1), 0xFF112233u);
    EXPECT_EQ(canvas.at(3, 2), 0xFF445566u);
    EXPECT_EQ(canvas.at(1, 1), 0u);
    EXPECT_EQ(canvas.at(3, 3), 0u);
}

TEST(OutputKernels, CentreImageWithoutOffsetKeepsTheTags)
{
    view_image image = cut_out(10, 10, QRect(0, 0, 5, 5));
    image.is_jpeg = true;
    // With no offset the image comes back with its is_jpeg tag. A real shift, below, gives an
    // image without the tag, whose freed columns have the background colour.
    const view_image same = vel::center_image(image, 0, 0, background_kind::white);
    EXPECT_TRUE(same.is_jpeg);
    const view_image moved = vel::center_image(image, 5, 0, background_kind::white);
    EXPECT_FALSE(moved.is_jpeg);
    EXPECT_EQ(argb_at(moved, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(argb_at(moved, 5, 0), red);
}

// The pipeline's output preview follows the background type.
class OutputPreview : public pipeline_test::pipeline_fixture
{
};

TEST_F(OutputPreview, ComposesTheResultByTheControls)
{
    pipeline.image_result = cut_out(60, 40, QRect(10, 10, 20, 10));
    pipeline.rect_border = QRect(10, 10, 20, 10);
    // The type is set both in the editing state and in the controls, so that the two agree when
    // the preview is composed; the switch to an image below does the same.
    editing.set_background(vel::background_kind::white);
    controls.background_type = vel::background_kind::white;
    controls.output.size_mode = output_size_mode::keep_subject;
    controls.output.margin = vel::typed_number("2");
    pipeline.update_output_preview();
    // The 20 x 10 subject with 2 px on each side. Pixel (0, 0) then lies in the white border and
    // (2, 2) is the subject's first pixel.
    ASSERT_EQ(pipeline.image_output_preview.size(), QSize(24, 14));
    EXPECT_EQ(argb_at(pipeline.image_output_preview, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(argb_at(pipeline.image_output_preview, 2, 2), red);

    editing.set_background(vel::background_kind::image);
    controls.background_type = vel::background_kind::image;
    pipeline.update_output_preview();
    // No background was loaded in this test, so the preview has the size of the whole 60 x 40
    // result. The keep_subject mode and its margin are still set but do not crop it here.
    EXPECT_EQ(pipeline.image_output_preview.size(), QSize(60, 40));
}
}  // namespace
