// The second half of an update: the working background, the view modes, the
// AI and the artificial shadow, and what a private record leaves alone.
#include <algorithm>
#include <cstdint>
#include <vector>
#include <functional>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <lcms2.h>

#include "tests/pipeline/pipeline_fixture.h"
#include "tests/support/wide_gamut_profile.h"
#include "tests/support/document_setup.h"
#include "toolkit/image/colour_identity.h"
#include "toolkit/image/sample_grid.h"

namespace pipeline_test
{
namespace
{
// Fixture for the view tests: an opaque photo of one colour with a sharp-edged subject, shown as a
// composite. Inside the subject a test expects the photo's colour, outside it a clear pixel, so
// one pixel on each side, such as (5, 5) and (30, 5), tells what a step did.
class UpdateViews : public pipeline_fixture
{
protected:
    // A 40 x 30 photo whose subject (the mask) is the top left 20 x 20.
    void SetUp() override
    {
        load_photo(40, 30, 0xFF6080A0u);
        vel::plane subject = make_plane(40, 30, 0);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                subject.row(y)[x][0] = 255;
        // Loads an AI mask from which the update is to derive this subject as its working mask, so
        // the tests can reason in terms of the subject's 0 and 255.
        load_ai_mask_for(subject);
        controls.view_mode = vel::view_mode::composite;
    }

    // Returns what the update printed, which includes the report naming the stages that ran. The
    // record stays with the caller and can be read afterwards.
    std::string captured_update(std::unique_ptr<vel::update_images_parameters>& params)
    {
        testing::internal::CaptureStdout();
        update(params);
        return testing::internal::GetCapturedStdout();
    }
    // A null record makes this an ordinary update of the pipeline's own view, with the background
    // work that a private record skips.
    std::string captured_update()
    {
        std::unique_ptr<vel::update_images_parameters> params;
        return captured_update(params);
    }
    // Counts matches by searching on from one character after the last hit, so overlapping matches
    // count as well.
    static int occurrences(const std::string& text, const std::string& word)
    {
        int count = 0;
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++count;
        return count;
    }
};

// The background view shows no photo, so both the result and the external image are emptied. The
// photo view runs first to make sure there is a result to lose.
TEST_F(UpdateViews, BackgroundViewEmptiesTheResult)
{
    controls.view_mode = vel::view_mode::photo;
    update();
    ASSERT_FALSE(pipeline.image_result.empty());
    pipeline.image_result_external = vel::view_image(3, 3, true);
    controls.view_mode = vel::view_mode::background;
    update();
    EXPECT_TRUE(pipeline.image_result.empty());
    EXPECT_TRUE(pipeline.image_result_external.empty());
    // One repaint for each of the two updates: the one that empties the result must repaint too,
    // or the old picture would stay on the screen.
    EXPECT_EQ(window.count("repaint_views"), 2);
}

// Composite: the photo's colour inside the subject, alpha 0 outside. Mask view: opaque white
// inside, opaque black outside.
TEST_F(UpdateViews, CompositeAndMaskViews)
{
    update();
    EXPECT_EQ(pipeline.image_result.impl.pixel(5, 5), 0xFF6080A0u);
    EXPECT_EQ(qAlpha(pipeline.image_result.impl.pixel(30, 5)), 0);
    // The pipeline's own update refreshes the external view and saves the settings, once each.
    // PrivateRecordLeavesBackgroundColourAndExternalViewAlone checks the opposite for a private
    // record.
    EXPECT_EQ(window.count("update_external_image"), 1);
    EXPECT_EQ(window.count("save_settings"), 1);

    controls.view_mode = vel::view_mode::mask;
    update();
    EXPECT_EQ(pipeline.image_result.impl.pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(pipeline.image_result.impl.pixel(30, 5), 0xFF000000u);
}

// The working background is converted again when the blur value changes or background_dirty is
// set, and otherwise kept. The window's conversion counter tells the two apart.
TEST_F(UpdateViews, BackgroundIsRebuiltOnlyAfterAChange)
{
    pipeline.image_background_loaded = make_photo(16, 12, 0xFF204060u);
    controls.background_blur = 0;
    std::string report = captured_update();
    EXPECT_EQ(window.background_conversions, 1);  // rebuilt at blur 0 too
    // The display copy keeps the background's own 16 x 12 and is not brought to the photo's 40 x
    // 30.
    EXPECT_EQ(pipeline.image_background_display.size(), QSize(16, 12));
    EXPECT_EQ(pipeline.image_background_display.impl.pixel(3, 3), 0xFF204060u);
    EXPECT_EQ(occurrences(report, "update background"), 1);

    // Nothing changed, so the counter stays at 1. The report still names the stage once, so its
    // presence there does not prove a rebuild.
    report = captured_update();
    EXPECT_EQ(window.background_conversions, 1);
    EXPECT_EQ(occurrences(report, "update background"), 1);

    controls.background_blur = 2;
    update();
    EXPECT_EQ(window.background_conversions, 2);
    // The blur stays at 2, so only the flag can cause the third conversion. The update then clears
    // it, or every later update would convert again.
    pipeline.background_dirty = true;
    update();
    EXPECT_EQ(window.background_conversions, 3);
    EXPECT_FALSE(pipeline.background_dirty);
    EXPECT_EQ(pipeline.last_background_blur, 2);
}

// A shadow of 20 x 15 is scaled up to the photo's 40 x 30 and must look like one made at full
// size. The shadow value is the alpha of black at strength 100: 200 is 0xC8.
TEST_F(UpdateViews, AiShadowOfAnotherSizeIsScaled)
{
    for (const int divisor : {2, 1})
    {
        SCOPED_TRACE(divisor);
        pipeline.document.read_ai_shadow(make_plane(40 / divisor, 30 / divisor, 200),
                                         pipeline.document.ai_shadow_rotation());
        // One value differs because a uniform shadow plane counts as none and would not be drawn.
        test_support::change_ai_shadow(pipeline, [](vel::plane& shadow) { shadow.row(0)[0][0] = 199; });
        controls.shadow_strength = 100;
        const std::string report = captured_update();
        // The scaling stage appears in the report for half the size only; a plane that already
        // fits is used as it is.
        EXPECT_EQ(report.find("conditional scale") != std::string::npos, divisor == 2);
        // Outside the subject the photo is transparent: the shadow shows black.
        EXPECT_EQ(pipeline.image_result.impl.pixel(30, 20), 0xC8000000u);
        // Inside the subject the opaque photo covers the shadow completely.
        EXPECT_EQ(pipeline.image_result.impl.pixel(5, 5), 0xFF6080A0u);
    }
}

// The artificial shadow needs its switch on, a strength above 0 and no AI shadow. Each condition
// is checked against a composite made without it.
TEST_F(UpdateViews, ArtificialShadowOnlyWithoutAiShadowAndAboveZero)
{
    update();
    const QImage plain = pipeline.image_result.impl.copy();

    controls.artificial_shadow = true;
    // Blur and offset are set to visible values, so that strength 0 alone must keep the composite
    // unchanged.
    controls.shadow_strength = 0;
    controls.shadow_blur = 2500;
    controls.shadow_vertical_offset = 50;
    update();
    EXPECT_EQ(pipeline.image_result.impl, plain);

    controls.shadow_strength = 100;
    update();
    EXPECT_NE(pipeline.image_result.impl, plain);
    // The subject's last row is 19, so (10, 21) lies just below it and is clear unless the shadow,
    // moved downwards, reaches it.
    EXPECT_NE(qAlpha(pipeline.image_result.impl.pixel(10, 21)), 0);

    // With an AI shadow the artificial settings are ignored.
    pipeline.document.read_ai_shadow(make_plane(40, 30, 0), pipeline.document.ai_shadow_rotation());
    // A single value of 1 is enough to make the plane vary and so count as an AI shadow.
    test_support::change_ai_shadow(pipeline, [](vel::plane& shadow) { shadow.row(0)[0][0] = 1; });
    controls.artificial_shadow = false;
    update();
    // Taken with the artificial switch off. Turning it on afterwards must change no pixel.
    const QImage ai_only = pipeline.image_result.impl.copy();
    controls.artificial_shadow = true;
    update();
    EXPECT_EQ(pipeline.image_result.impl, ai_only);
}

// Checks how the controls become the five arguments of shadow_artificial, by calling it on a plain
// composite and comparing every pixel with the update's result.
TEST_F(UpdateViews, ArtificialShadowTakesItsMaskBlurAndSpreadFromBlurAndOffset)
{
    // Large enough that every radius the five values give is whole pixels
    // apart from its neighbours: the mask's blur 26 (0.666 x 40), its spread
    // 28 (3.5 x 8).
    load_photo(400, 300, 0xFF6080A0u);
    vel::plane subject = make_plane(400, 300, 0);
    for (int y = 100; y < 200; ++y)
        for (int x = 150; x < 250; ++x)
            subject.row(y)[x][0] = 255;
    load_ai_mask_for(subject);
    update();
    vel::view_image expected;
    // Copied before the shadow settings are made, since the next update writes its own shadow into
    // image_result.
    expected.impl = zev::image_crossbreed(pipeline.image_result.impl.copy());

    controls.artificial_shadow = true;
    controls.shadow_strength = 80;
    controls.shadow_blur = 1000;
    controls.shadow_vertical_offset = 20;
    update();
    // Blur 1000 becomes 0.1, and offset 20 becomes 0.02. Times 400 these are the 40 and 8 pixels
    // from which the mask's blur and spread follow.
    const float blur = 1000 / 10000.0f;
    const float offset = 20 / 1000.0f;
    expected.shadow_artificial(0.8f, blur, 0.666f * blur, offset, 3.5f * offset);
    EXPECT_TRUE(pipeline.image_result.impl == expected.impl);
}

// A composite made at a grid of pixels alone (a side file's preview) holds
// what the whole composite holds there, whatever shadow, crop, edits and
// highlights it carries; pixels of the grid outside the photo are clear.
TEST_F(UpdateViews, CompositeAtSamplesIsTheWholeCompositeReadThere)
{
    const int width = 64;
    const int height = 48;
    vel::photo_image photo = make_photo(width, height);
    for (int y = 0; y < height; ++y)
    {
        // Each channel stays within its byte: alpha runs from 200 to 255, red reaches 63 x 4 = 252
        // and green 47 x 5 = 235, so no channel spills into its neighbour.
        auto* row = reinterpret_cast<uint32_t*>(photo.scan_line(y));
        for (int x = 0; x < width; ++x)
            row[x] = uint32_t(200 + (x * 7 + y) % 56) << 24 | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 |
                     uint32_t((x ^ y) * 3 & 255);
    }
    pipeline.image_input = photo;
    pipeline.image_input_rotated = photo;
    vel::plane subject = make_plane(width, height, 0);
    // A soft diagonal edge: 400 - 9x - 4y is cut to 255 at the top left, is 90 at (30, 10) and is
    // cut to 0 at the bottom right. The grids thus meet full, partial and empty mask values.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            subject.row(y)[x][0] = static_cast<uint8_t>(std::min(255, std::max(0, 400 - 9 * x - 4 * y)));
    load_ai_mask_for(subject);
    // This update makes the planes at the photo's size, so that the strokes below have rows 10 to
    // 19 to write into.
    update();
    // Brush strokes that take the subject away and add to it.
    test_support::change_brush(pipeline, [](vel::plane& brush) {
        // Strokes of 255 and 0 alternate from pixel to pixel: (4, 11) sums to 15 and gets 255, (5,
        // 11) sums to 16 and gets 0. A sample read one pixel off would show.
        for (int y = 10; y < 20; ++y)
            for (int x = 4; x < 14; ++x)
                brush.row(y)[x][0] = (x + y) % 3 == 0 ? 255 : 0;
    });

    // The 17 columns and 11 rows of the photo that a fast scaling to 17 x 11 picks.
    const zev::sample_grid shrunk = zev::qt_fast_scale_samples(QSize(width, height), QSize(17, 11));
    // Three positions leave the photo: column -3, column 66 of 64 and row 48, which is one past
    // the last.
    zev::sample_grid past_edges = shrunk;
    past_edges.columns.front() = -3;
    past_edges.columns.back() = width + 2;
    past_edges.rows.back() = height;
    // Columns neither rise nor differ (40 comes twice), so the sampling may not rely on sorted or
    // unique positions.
    const zev::sample_grid shuffled{{9, 2, 40, 40, 0}, {30, 1, 5}};

    const struct
    {
        const char* name;
        const zev::sample_grid& grid;
        bool shrink_mask;
        int ai_shadow_divisor;  // 0: no AI shadow
        bool artificial_shadow;
        bool highlight;
    } cases[] = {
        {"plain", shrunk, false, 0, false, false},
        {"cropped", shrunk, true, 0, false, false},
        {"AI shadow", shrunk, false, 1, false, false},
        {"AI shadow of another size", shrunk, true, 2, false, false},
        {"artificial shadow", shrunk, false, 0, true, false},
        {"highlights", shrunk, false, 0, false, true},
        {"past the edges", past_edges, true, 0, false, false},
        {"out of order", shuffled, true, 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        controls.shrink_mask = c.shrink_mask;
        // Set for each case, since an update without shrink_mask can widen the crop to the whole
        // photo. The fractions 6.5 and 33.5 put crop edges between pixels.
        pipeline.document.fit_crop(QRectF(6.5, 4, 40, 33.5));
        // Drops the shadow of the case before, which would otherwise remain in the document for
        // the cases that have none.
        pipeline.document.read_ai_shadow(vel::plane(), pipeline.document.ai_shadow_rotation());
        if (c.ai_shadow_divisor > 0)
        {
            vel::plane shadow = make_plane(width / c.ai_shadow_divisor, height / c.ai_shadow_divisor, 0);
            // The values wrap at 256, as at x = 24, y = 0, where 264 becomes 8. That puts jumps
            // into the shadow, where a sample scaled from the wrong place differs clearly.
            for (int y = 0; y < height / c.ai_shadow_divisor; ++y)
                for (int x = 0; x < width / c.ai_shadow_divisor; ++x)
                    shadow.row(y)[x][0] = static_cast<uint8_t>(x * 11 + y * 3);
            pipeline.document.read_ai_shadow(std::move(shadow), pipeline.document.ai_shadow_rotation());
        }
        controls.artificial_shadow = c.artificial_shadow;
        // Strength 70 only in the cases with a shadow; at 0 the blur and offset below have no
        // effect.
        controls.shadow_strength = c.ai_shadow_divisor > 0 || c.artificial_shadow ? 70 : 0;
        controls.shadow_blur = 1000;
        controls.shadow_vertical_offset = 40;
        controls.highlight_partial = c.highlight;
        controls.highlight_stains = c.highlight;

        // Both images come from the same controls through private records and differ only in
        // samples, so a difference between them can only stem from the sampling.
        const auto composed = [&](vel::view_image& into, const zev::sample_grid* samples) {
            auto params = pipeline.default_parameters(vel::view_mode::composite);
            params->image_result = &into;
            params->overlay = c.highlight;
            params->samples = samples;
            update(params);
        };
        vel::view_image whole;
        composed(whole, nullptr);
        ASSERT_EQ(whole.size(), QSize(width, height));
        vel::view_image sampled;
        composed(sampled, &c.grid);
        ASSERT_EQ(sampled.size(), c.grid.size());
        int transparent = 0;
        for (std::size_t y = 0; y < c.grid.rows.size(); ++y)
            for (std::size_t x = 0; x < c.grid.columns.size(); ++x)
            {
                const int column = c.grid.columns[x];
                const int row = c.grid.rows[y];
                // Outside the photo there is no pixel of the whole composite to read, and the
                // sample must be 0, clear black.
                const bool inside = column >= 0 && column < width && row >= 0 && row < height;
                const QRgb expected = inside ? whole.impl.pixel(column, row) : 0u;
                // Adds 1 for a clear pixel. The two checks after the loops use the count to make
                // sure that neither an all-clear nor an all-covered image passed the comparison.
                transparent += qAlpha(expected) == 0;
                ASSERT_EQ(sampled.impl.pixel(int(x), int(y)), expected) << "at " << column << ", " << row;
            }
        // Both kinds of pixel are there to compare.
        EXPECT_GT(transparent, 0);
        EXPECT_LT(transparent, int(c.grid.columns.size() * c.grid.rows.size()));
    }
}

// A transform from a wide gamut to sRGB must change the subject's colour in the result, while one
// from sRGB to sRGB must leave it exactly as it was.
TEST_F(UpdateViews, TheOwnCompositeIsConvertedUnlessItsTransformLeavesEveryColourAsItWas)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE wide = test_support::open_wide_gamut_profile();
    struct row
    {
        const char* name;
        cmsHPROFILE from;
        bool converted;
    };
    for (const row& r : {row{"wide gamut", wide, true}, row{"sRGB", srgb, false}})
    {
        pipeline.image_input_rotated.impl.create_transform(r.from, srgb, 0);
        // Before and after the transform's check has ended, the same pixels.
        for (int pass = 0; pass < 2; ++pass)
        {
            update();
            EXPECT_EQ(pipeline.image_result.impl.pixel(5, 5) != 0xFF6080A0u, r.converted) << r.name << pass;
            zev::colour_transforms::wait_for_colour_checks();
        }
    }
    cmsCloseProfile(wide);
    cmsCloseProfile(srgb);
}

// A composite into an image of the caller's own must not touch the state of the window: no
// background rebuild, no refresh of the external view, no saved settings and no colour conversion.
// The shadow is still drawn.
TEST_F(UpdateViews, PrivateRecordLeavesBackgroundColourAndExternalViewAlone)
{
    pipeline.image_background_loaded = make_photo(16, 12, 0xFF204060u);
    // A photo whose colour profile differs from the target's, so the own
    // result is converted.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE wide = test_support::open_wide_gamut_profile();
    pipeline.image_input_rotated.impl.create_transform(wide, srgb, 0);

    vel::view_image own;
    update();
    own = pipeline.image_result;
    // The counters are cleared after the own update, so the zeros expected below speak for the
    // private one alone.
    window.calls.clear();
    window.background_conversions = 0;
    // An own update would rebuild the background now. The private one must skip that and also
    // leave the flag set, so that the next own update still does it.
    pipeline.background_dirty = true;

    vel::view_image composite;
    auto params = pipeline.default_parameters(vel::view_mode::composite);
    params->image_result = &composite;
    params->overlay = false;
    controls.artificial_shadow = true;
    controls.shadow_strength = 100;
    controls.shadow_blur = 2500;
    controls.shadow_vertical_offset = 50;
    update(params);

    EXPECT_EQ(window.background_conversions, 0);
    EXPECT_TRUE(pipeline.background_dirty);
    EXPECT_EQ(window.count("update_external_image"), 0);
    EXPECT_EQ(window.count("save_settings"), 0);
    // Not colour-converted: the subject keeps the photo's colour, which the
    // own result does not.
    EXPECT_EQ(composite.impl.pixel(5, 5), 0xFF6080A0u);
    // Proves that the transform does change this colour; without it the unconverted composite
    // above would show nothing.
    EXPECT_NE(own.impl.pixel(5, 5), 0xFF6080A0u);
    // The artificial shadow falls below the subject.
    EXPECT_NE(qAlpha(composite.impl.pixel(10, 21)), 0);

    // Little CMS profiles are handles that the test opened and must close itself.
    cmsCloseProfile(wide);
    cmsCloseProfile(srgb);
}

// A photo over the block pool's smallest block, each pixel of its own (its
// alpha too), whose subject is the top left quarter.
class PhotoViewPixels : public pipeline_fixture
{
protected:
    static constexpr int width = 600;
    static constexpr int height = 500;

    void SetUp() override
    {
        // Loads a photo of the right size first; the loops then replace its pixels. Alpha runs
        // from 128 to 255, so a view that forces pixels opaque is noticed.
        load_photo(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pipeline.image_input.impl.get(x, y) =
                    zev::pixel_argb::from_rgba(x % 256, y % 256, (x * 3 + y) % 256, 128 + (x + y) % 128);
        // The working photo reads the loaded one's pixels, as an unturned photo's does.
        pipeline.image_input_rotated.share_pixels_of(pipeline.image_input);
        vel::plane subject = make_plane(width, height, 0);
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x)
                subject.row(y)[x][0] = 255;
        load_ai_mask_for(subject);
    }

    // The view of the mode into the image of a private record, whose pixels
    // are always its own.
    vel::view_image private_view(vel::view_mode mode)
    {
        // The pixels are computed into a fresh image, which gives the tests a reference that
        // cannot share memory with the photo.
        vel::view_image into;
        auto params = pipeline.default_parameters(mode);
        params->image_result = &into;
        update(params);
        return into;
    }

    // Compares size, format and the bytes of each row, alpha included. Only width x 4 bytes count,
    // so padding at the row ends does not matter, and both images must have 32-bit pixels.
    static bool same_pixels(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size() || a.format() != b.format())
            return false;
        for (int y = 0; y < a.height(); ++y)
            if (std::memcmp(a.constScanLine(y), b.constScanLine(y), std::size_t(a.width()) * 4) != 0)
                return false;
        return true;
    }

    // Reads the loaded photo itself rather than the view. A view that shares its pixels and is
    // written to would change them here.
    bool photo_unchanged(const vel::photo_image& original) const
    {
        for (int y = 0; y < height; ++y)
            if (std::memcmp(pipeline.image_input.impl.scan_line(y), original.impl.scan_line(y),
                            std::size_t(width) * 4) != 0)
                return false;
        return true;
    }
};

// The photo view of a photo that no colour step changes is the photo's own
// pixels, not a copy; every other view, and the photo through a colour step,
// has pixels of its own. Whichever way, the view's pixels are those the
// kernels compute, and the photo is never written.
TEST_F(PhotoViewPixels, ThePhotoAsItIsIsShownFromItsOwnPixelsAndEveryOtherViewFromPixelsOfItsOwn)
{
    // Taken before the first update, as the reference for every later check that the photo was not
    // written.
    const vel::photo_image original(pipeline.image_input);
    // A table that inverts every colour, for the lookup table and the display's.
    std::vector<zev::pixel_argb> inverting(std::size_t(1) << 24);
    // The index is a 24-bit colour and the entry its opaque inverse: 0x102030 gives 0xFFEFDFCF.
    // Every bit flips, so no colour maps to itself and an applied table always shows.
    for (std::size_t i = 0; i < inverting.size(); ++i)
        inverting[i] = zev::pixel_argb(0xFF000000u | (~uint32_t(i) & 0xFFFFFFu));

    struct view_case
    {
        const char* name;
        vel::view_mode mode;
        // Changes the pipeline or the controls for one case; the loop puts both back to plain
        // before calling it.
        std::function<void(vel::mask_pipeline&, vel::pipeline_controls&)> set;
        bool reads_photo;
    };
    const auto nothing = [](vel::mask_pipeline&, vel::pipeline_controls&) {};
    const auto lookup_table = [&inverting](int position) {
        // The table is captured by reference, as it outlives the cases, but the position by value,
        // as the parameter is gone once lookup_table returns.
        return [&inverting, position](vel::mask_pipeline& p, vel::pipeline_controls& c) {
            p.lut_full = inverting;
            c.lut_loaded = true;
            c.lut_position = position;
        };
    };
    // At strength 0 a loaded table changes nothing, so the photo's pixels are shared again. The
    // last case returns to sharing after views with pixels of their own, which the update has to
    // let go.
    const view_case cases[] = {
        {"the photo view", vel::view_mode::photo, nothing, true},
        {"the photo view, a lookup table at full strength", vel::view_mode::photo, lookup_table(100000), false},
        {"the photo view, a lookup table at half strength", vel::view_mode::photo, lookup_table(50000), false},
        {"the photo view, a lookup table at no strength", vel::view_mode::photo, lookup_table(0), true},
        {"the photo view through the display's table", vel::view_mode::photo,
         [&inverting](vel::mask_pipeline& p, vel::pipeline_controls&) { p.icc_profile_lut = inverting; }, false},
        {"the photo view tinted over an image background", vel::view_mode::photo,
         [](vel::mask_pipeline&, vel::pipeline_controls& c) {
             c.tint_value = 100;
             c.background_type = vel::background_kind::image;
         },
         false},
        {"the mask view", vel::view_mode::mask, nothing, false},
        {"the composite view", vel::view_mode::composite, nothing, false},
        {"the composite view over white", vel::view_mode::composite,
         [](vel::mask_pipeline&, vel::pipeline_controls& c) { c.background_type = vel::background_kind::white; },
         false},
        {"the photo view again", vel::view_mode::photo, nothing, true},
    };
    // The controls are saved once and restored for each case. The two tables live in the pipeline,
    // not in the controls, and are therefore cleared separately.
    const vel::pipeline_controls plain = controls;
    for (const view_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        controls = plain;
        pipeline.lut_full.clear();
        pipeline.icc_profile_lut.clear();
        c.set(pipeline, controls);
        // Set after the case's own changes, so that the mode always comes from the table of cases.
        controls.view_mode = c.mode;
        update();
        ASSERT_EQ(pipeline.image_result.size(), QSize(width, height));
        EXPECT_EQ(pipeline.image_result.impl.reads_pixels_of(pipeline.image_input_rotated.impl), c.reads_photo);
        // A shared view skips the computing, so it is compared with a private view of the same
        // mode, whose pixels were computed.
        EXPECT_TRUE(same_pixels(pipeline.image_result.impl, private_view(c.mode).impl));
        EXPECT_TRUE(photo_unchanged(original));
        if (!c.reads_photo)
            continue;
        // Wraps the original's memory without copying it, with its pitch as the row length, and
        // checks the shared view against the photo as it was loaded.
        EXPECT_TRUE(same_pixels(pipeline.image_result.impl, QImage(original.impl.scan_line(0), width, height,
                                                                   original.impl.pitch(), QImage::Format_ARGB32)));
        // An update of a region (a stroke's) leaves the view on the photo's pixels.
        auto region = pipeline.default_parameters(c.mode);
        // A region of 20 x 10 at (40, 30) updates only part of the view. It must neither give the
        // view pixels of its own nor drop the sharing.
        region->region = QRect(40, 30, 20, 10);
        update(region);
        EXPECT_TRUE(pipeline.image_result.impl.reads_pixels_of(pipeline.image_input_rotated.impl));
    }
}
}  // namespace
}  // namespace pipeline_test
