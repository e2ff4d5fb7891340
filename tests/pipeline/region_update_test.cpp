// Region updates (a brush stroke while the mouse moves): inside the region
// they give the bytes of a whole-photo update, they write the working mask
// nowhere else, and the update at the release gives the bytes of a single
// whole-photo update of the same planes. Random planes of odd sizes, strokes
// at the edges, both builds, one band and several.
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/pipeline/update_stages.h"
#include "tests/pipeline/pipeline_fixture.h"
#include "tests/pipeline/plane_fixture.h"
#include "tests/support/document_setup.h"
#include "toolkit/widgets/pointer_state.h"

namespace pipeline_test
{
namespace
{
// Both sizes are odd, so work done in pairs or wider groups of pixels always has a remainder at
// the right and bottom edges.
constexpr int photo_width = 101;
constexpr int photo_height = 67;

// One row of the test table. scene() copies the fields into the pipeline's controls, except held,
// which goes to hold_button(), and ai_shadow, which decides whether a shadow plane is loaded.
struct settings
{
    const char* name;
    vel::view_mode view_mode;
    int blur;
    int enlarge;
    bool inward;
    bool shrink_mask;
    bool held;          // a button held over the main view: the stain plane stays
    int holes;  // the stain fields' numbers; 0 and 0 switch the search off
    int dust;
    bool ai_shadow;
    bool artificial_shadow;
};

// A stroke: the brush bytes of a rectangle, and the region the view asks for.
struct stroke
{
    QRect painted;
    // May reach past the photo, unlike painted, whose pixels are written without a bounds check.
    QRect region;
    // Seeds the brush bytes, and also the noise put into the result and the working mask before
    // the region update.
    unsigned seed;
};

// Fills all 32 bits of each pixel, the top byte included. The same seed gives the same image,
// which lets two pipelines start from equal inputs.
vel::view_image random_result(unsigned seed)
{
    vel::view_image image(photo_width, photo_height);
    std::mt19937 random(seed);
    for (int y = 0; y < photo_height; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(image.scan_line(y));
        for (int x = 0; x < photo_width; ++x)
            row[x] = uint32_t(random());
    }
    return image;
}

// Plane bytes mostly at value, the others random.
vel::plane sparse_plane(unsigned seed, uint8_t value)
{
    // About one pixel in three is replaced; the second draw happens only for those, so value and
    // seed together fix the plane.
    vel::plane values = make_plane(photo_width, photo_height, value);
    std::mt19937 random(seed);
    for (int y = 0; y < photo_height; ++y)
        for (int x = 0; x < photo_width; ++x)
            if (random() % 3 == 0)
                values.row(y)[x][0] = uint8_t(random());
    return values;
}

// Builds pipelines with repeatable content and runs whole or partial updates on them. A test calls
// hold_button() first, then scene(), then any mix of paint() and updates. The window, the editing
// state and the controls belong to the test and must outlive the pipeline.
class RegionUpdate : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The sources are global to the process; left in place, they would make later tests see a
        // held button.
        zev::set_mouse_buttons_source({});
        zev::set_cursor_position_source({});
    }

    // A pipeline with the photo, the planes and the controls of s.
    static std::unique_ptr<vel::mask_pipeline> scene(recording_window& window, vel::editing_state& editing,
                                                     const settings& s, vel::pipeline_controls& controls)
    {
        auto pipeline = std::make_unique<vel::mask_pipeline>(window, editing);
        // The pipeline's snapshot: the controls set below.
        window.controls_given = &controls;
        // Postponed work is dropped, so the outcome depends only on the updates the test calls
        // itself.
        pipeline->run_later = [](int, std::function<void()>) {};
        vel::view_image photo = random_result(1);
        // Every third row gets a top byte of 255 while the other rows keep a random one, so both
        // kinds of pixel occur throughout the photo.
        for (int y = 0; y < photo_height; y += 3)
            for (int x = 0; x < photo_width; ++x)
                reinterpret_cast<uint32_t*>(photo.scan_line(y))[x] |= 0xFF000000u;
        pipeline->image_input = photo.to_freeimage();
        pipeline->image_input_rotated = pipeline->image_input;
        pipeline->editing.set_loaded_photo_path("/photos/region.jpg");
        // An AI mask of a subject with ragged edges and specks.
        vel::plane ai = make_plane(photo_width, photo_height, 255);
        std::mt19937 random(2);
        for (int y = 0; y < photo_height; ++y)
            for (int x = 0; x < photo_width; ++x)
            {
                // The subject is an ellipse around (50, 30) whose limit is drawn anew for each
                // pixel. On row 30 a pixel 38 columns from the centre is always inside (1444 <
                // 1500), one 39 to 43 away may be, and one 44 away never is (1936). One pixel in
                // 17 then becomes a random speck.
                const int dx = x - 50, dy = y - 30;
                const bool inside = dx * dx + 2 * dy * dy < 1500 + int(random() % 400);
                ai.row(y)[x][0] = random() % 17 == 0 ? uint8_t(random()) : inside ? 0 : 255;
            }
        pipeline->document.read_ai_mask(ai);
        // The document and the pipeline each hold the mask, so both must be given the same one.
        pipeline->image_mask_rotated = ai;
        pipeline->document.read_brush(sparse_plane(3, vel::plane_untouched));
        pipeline->stain_plane = sparse_plane(4, vel::plane_untouched);
        // Noise stands in the working mask and the result from the start, so an update that relied
        // on their old content would show up in the comparisons.
        pipeline->image_mask_optimized = sparse_plane(5, 0);
        pipeline->image_result = random_result(6);
        if (s.ai_shadow)
            pipeline->document.read_ai_shadow(sparse_plane(7, 40), 0);
        pipeline->document.read_polygons({vel::mask_polygon{{{0.1f, 0.1f}, {0.45f, 0.2f}, {0.3f, 0.9f}}, true},
                                    vel::mask_polygon{{{0.6f, 0.05f}, {0.97f, 0.5f}}, false}});
        // The crop has fractional edges, from 3.5 to 94 across and from 2.25 to 63 down, so the
        // strokes at the photo's edges cross its border or lie partly outside it.
        pipeline->document.fit_crop(QRectF(3.5, 2.25, 90.5, 60.75));

        // Assigned in place, so the address given to the window above stays valid and nothing is
        // left over from an earlier scene.
        controls = vel::pipeline_controls();
        controls.view_mode = s.view_mode;
        controls.mask_blur = s.blur;
        controls.mask_enlarge = s.enlarge;
        controls.mask_blur_inward = s.inward;
        controls.shrink_mask = s.shrink_mask;
        controls.hole_remover = s.holes;
        controls.dust_remover = s.dust;
        controls.highlight_partial = true;
        controls.highlight_edits = true;
        controls.highlight_stains = true;
        controls.artificial_shadow = s.artificial_shadow;
        controls.shadow_strength = 60;
        controls.shadow_blur = 30000;
        controls.shadow_vertical_offset = 3000;
        return pipeline;
    }

    static void paint(vel::mask_pipeline& pipeline, const stroke& st)
    {
        // The generator starts afresh from the stroke's seed, so painting the same stroke into two
        // pipelines gives equal brushes.
        std::mt19937 random(st.seed);
        test_support::change_brush(pipeline, [&](vel::plane& brush) {
            // QRect's right and bottom are the last pixels inside, hence <=: a rectangle at 40
            // that is 9 wide covers columns 40 to 48. About a quarter of the pixels go back to
            // untouched, so a stroke also removes earlier paint.
            for (int y = st.painted.top(); y <= st.painted.bottom(); ++y)
                for (int x = st.painted.left(); x <= st.painted.right(); ++x)
                    brush.row(y)[x][0] = random() % 4 == 0 ? vel::plane_untouched : uint8_t(random());
        });
    }

    static void full_update(vel::mask_pipeline& pipeline, const vel::pipeline_controls& controls, bool fast)
    {
        // Left null, so no region is passed and the update covers the whole photo.
        std::unique_ptr<vel::update_images_parameters> params;
        // The stage reports are not wanted here.
        testing::internal::CaptureStdout();
        pipeline.update_images(params, fast);
        testing::internal::GetCapturedStdout();
    }

    static void region_update(vel::mask_pipeline& pipeline, const vel::pipeline_controls& controls, QRect region,
                              bool fast)
    {
        // Starts from the defaults for the current view and changes the region alone, so this
        // differs from a whole update in nothing else the test sets.
        auto params = pipeline.default_parameters(controls.view_mode);
        params->region = region;
        testing::internal::CaptureStdout();
        pipeline.update_images(params, fast);
        testing::internal::GetCapturedStdout();
    }

    // Must run before the updates that should see the button. The functions stay installed until
    // the next call or TearDown, so held is captured by value.
    static void hold_button(bool held)
    {
        zev::set_mouse_buttons_source([held] { return held ? Qt::LeftButton : Qt::NoButton; });
        zev::set_cursor_position_source([] { return QPoint(150, 150); });
    }
};

// The first pixel inside area (or outside it) where the images differ; "" when none.
std::string result_difference(const vel::view_image& expected, const vel::view_image& actual, QRect area,
                              bool inside = true)
{
    if (expected.size() != actual.size())
        return "sizes differ";
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
        {
            // One comparison serves both sides of the area. With the whole photo as area and
            // inside false, no pixel is left to compare and the result is "".
            if (area.contains(x, y) != inside)
                continue;
            const uint32_t e = reinterpret_cast<const uint32_t*>(expected.impl.constScanLine(y))[x];
            const uint32_t a = reinterpret_cast<const uint32_t*>(actual.impl.constScanLine(y))[x];
            if (e != a)
            {
                std::ostringstream text;
                // The position is written before std::hex, so it stays decimal while both pixels
                // appear in hexadecimal.
                text << "at " << x << "," << y << ": " << std::hex << e << " expected, " << a;
                return text.str();
            }
        }
    return "";
}

// The same check for one-byte planes; std::to_string takes the bytes as integers, so they read as
// numbers.
std::string plane_difference(const vel::plane& expected, const vel::plane& actual, QRect area, bool inside = true)
{
    if (expected.size() != actual.size())
        return "sizes differ";
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (area.contains(x, y) == inside && expected.row(y)[x][0] != actual.row(y)[x][0])
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       std::to_string(expected.row(y)[x][0]) + " expected, " + std::to_string(actual.row(y)[x][0]);
    return "";
}

// The rows vary blur, enlargement, direction, view and shadow. Only the row with the stain search
// due and the one with the artificial shadow need the whole photo; the others test true partial
// updates.
const settings all_settings[] = {
    {"composite, blur 4 and enlarge 3", vel::view_mode::composite, 4, 3, false, true, true, 0, 0, false, false},
    {"composite, blur 10 inward", vel::view_mode::composite, 10, 0, true, false, true, 0, 0, false, false},
    {"composite, no blur", vel::view_mode::composite, 0, 0, false, false, true, 0, 0, false, false},
    {"composite, stains off and not held", vel::view_mode::composite, 5, 2, false, true, false, 0, 0, false, false},
    {"composite, stain search due", vel::view_mode::composite, 3, 1, false, false, false, 6, 9, false, false},
    {"composite, AI shadow", vel::view_mode::composite, 2, 0, false, true, true, 0, 0, true, false},
    {"composite, artificial shadow", vel::view_mode::composite, 2, 1, false, false, true, 0, 0, false, true},
    {"mask view, blur 7", vel::view_mode::mask, 7, 2, false, true, true, 0, 0, false, false},
    {"photo view", vel::view_mode::photo, 3, 0, false, false, true, 0, 0, false, false},
};

// Odd sizes, odd and even starts, at every edge and past them.
const stroke strokes[] = {
    {QRect(40, 20, 9, 7), QRect(37, 17, 15, 13), 11},
    {QRect(0, 0, 5, 3), QRect(-3, -3, 11, 9), 12},
    {QRect(93, 55, 8, 12), QRect(90, 52, 20, 20), 13},
    {QRect(21, 30, 1, 1), QRect(21, 30, 1, 1), 14},
    {QRect(60, 0, 3, 67), QRect(59, -1, 5, 70), 15},
};

TEST_F(RegionUpdate, InsideTheRegionItEqualsAWholeUpdateAndTheReleaseEqualsOne)
{
    // Two builds, two band counts, nine settings and two speeds make 72 scenes, each with five
    // strokes. The strokes pile up in one pipeline, so later regions are updated over the traces
    // of earlier ones.
    for (const bool baseline : {false, true})
        for (const int bands : {1, 4})
            for (const settings& s : all_settings)
                for (const bool fast : {true, false})
                {
                    SCOPED_TRACE(testing::Message() << s.name << (baseline ? ", baseline" : ", AVX2 where present")
                                                    << ", " << bands << " band(s)" << (fast ? ", fast" : ""));
                    // The guards need names: a temporary would undo its setting at the end of the
                    // statement. Declared before the pipeline, they also outlast it.
                    const plane_test::force_baseline build(baseline);
                    const plane_test::band_count band_guard(bands);
                    hold_button(s.held);
                    // These three are declared before the pipeline that refers to them, so they
                    // are destroyed after it.
                    recording_window window;
                    vel::editing_state editing;
                    vel::pipeline_controls controls;
                    std::unique_ptr<vel::mask_pipeline> pipeline = scene(window, editing, s, controls);
                    // Brings the planes to a settled state before the first stroke, as they are
                    // when a user starts to paint.
                    full_update(*pipeline, controls, false);

                    for (const stroke& st : strokes)
                    {
                        SCOPED_TRACE(testing::Message() << "stroke " << st.seed);
                        paint(*pipeline, st);
                        // Whatever stands in the result and the working mask
                        // before is not read.
                        pipeline->image_result = random_result(st.seed);
                        // The seed changes with each stroke, so the noise is new each time and
                        // cannot match what an earlier update left behind.
                        pipeline->image_mask_optimized = sparse_plane(st.seed, 255);
                        const vel::plane mask_before = pipeline->image_mask_optimized;
                        const vel::view_image result_before = pipeline->image_result;
                        region_update(*pipeline, controls, st.region, fast);
                        // Both outcomes are kept here because the whole update that follows
                        // overwrites them in the pipeline.
                        const vel::view_image region_result = pipeline->image_result;
                        const vel::plane region_mask = pipeline->image_mask_optimized;

                        // The reference: the same planes and the same speed, without a region.
                        full_update(*pipeline, controls, fast);
                        // The region as asked for, from an even column on.
                        QRect inside = vel::normalized_update_region(st.region, photo_width, photo_height);
                        // A left edge of 37 moves to 36, and one at 90 stays. setLeft leaves the
                        // right edge alone, so the area grows by at most one column.
                        inside.setLeft(inside.left() - inside.left() % 2);
                        // A step that reads the whole photo makes the update a whole one.
                        const bool whole = (!s.held && s.holes != 0) || s.artificial_shadow;
                        // When the update becomes a whole one, the comparison covers the whole
                        // photo and the check for pixels outside has nothing to look at.
                        const QRect everything(0, 0, photo_width, photo_height);
                        const QRect computed = whole ? everything : inside;
                        // The assertions end the test at the first mismatch, and the two traces
                        // name the scene and the stroke.
                        ASSERT_EQ(result_difference(pipeline->image_result, region_result, computed), "");
                        ASSERT_EQ(plane_difference(pipeline->image_mask_optimized, region_mask, computed), "");
                        // Nothing outside is written.
                        ASSERT_EQ(result_difference(result_before, region_result, computed, false), "");
                        ASSERT_EQ(plane_difference(mask_before, region_mask, computed, false), "");
                    }

                    // The release: a full-quality update of the same planes in
                    // a pipeline that never saw a region update.
                    full_update(*pipeline, controls, false);
                    // The second pipeline gets its own window, state and controls, so nothing
                    // carries over from the first. Since scene() uses fixed seeds, both start from
                    // equal planes.
                    recording_window fresh_window;
                    vel::editing_state fresh_editing;
                    vel::pipeline_controls fresh_controls;
                    std::unique_ptr<vel::mask_pipeline> fresh =
                        scene(fresh_window, fresh_editing, s, fresh_controls);
                    // The order must be the same as above, because a later stroke overwrites an
                    // earlier one where they overlap.
                    for (const stroke& st : strokes)
                        paint(*fresh, st);
                    full_update(*fresh, fresh_controls, false);
                    const QRect everything(0, 0, photo_width, photo_height);
                    ASSERT_EQ(result_difference(fresh->image_result, pipeline->image_result, everything), "");
                    ASSERT_EQ(plane_difference(fresh->image_mask_optimized, pipeline->image_mask_optimized, everything),
                              "");
                    // The stain plane is compared too, as a region update that changed it would
                    // otherwise only show in a later update.
                    ASSERT_EQ(plane_difference(fresh->stain_plane, pipeline->stain_plane, everything), "");
                }
}

// The region's work covers what the shrink and the blur read around it: a
// transparent speck just outside a region clears the pixels inside it that
// lie within the enlarge radius, as a whole update does.
TEST_F(RegionUpdate, AStainOutsideTheRegionReachesIntoIt)
{
    // With the button held the stain plane is left as it is, so the speck set by hand below
    // survives the updates.
    hold_button(true);
    recording_window window;
    vel::editing_state editing;
    vel::pipeline_controls controls;
    // Blur is 0 and enlarge is 4, so the speck's reach is exactly 4 pixels with no soft edge
    // around it.
    const settings s{"speck", vel::view_mode::mask, 0, 4, false, false, true, 0, 0, false, false};
    std::unique_ptr<vel::mask_pipeline> pipeline = scene(window, editing, s, controls);
    pipeline->document.read_ai_mask(make_plane(photo_width, photo_height, 0));
    // Replaced along with the document's mask, so the ragged subject from scene() is gone in both
    // places. Clearing the polygons, stains and brush as well leaves the speck as the only thing
    // that can clear a pixel.
    pipeline->image_mask_rotated = pipeline->document.ai_mask();
    pipeline->document.read_polygons({});
    pipeline->stain_plane = make_plane(photo_width, photo_height, vel::plane_untouched);
    pipeline->stain_plane.row(30)[36][0] = 0;  // 4 columns left of the region
    pipeline->document.read_brush(make_plane(photo_width, photo_height, vel::plane_untouched));
    full_update(*pipeline, controls, false);
    // Wipes what the whole update wrote, so the zeros checked below can only come from the region
    // update.
    pipeline->image_mask_optimized = make_plane(photo_width, photo_height, 255);
    region_update(*pipeline, controls, QRect(40, 20, 10, 20), true);
    // The region starts at column 40 and the speck is at column 36, just 4 away and still within
    // reach.
    EXPECT_EQ(pipeline->image_mask_optimized.row(30)[40][0], 0);
    // 4 columns and 4 rows away also counts, so the reach is a square and not a circle, in which
    // this corner would lie too far out.
    EXPECT_EQ(pipeline->image_mask_optimized.row(34)[40][0], 0);
    // 5 rows away, and below it 5 columns away, are out of reach and stay 255.
    EXPECT_EQ(pipeline->image_mask_optimized.row(35)[40][0], 255);
    EXPECT_EQ(pipeline->image_mask_optimized.row(30)[41][0], 255);
}
}  // namespace
}  // namespace pipeline_test
