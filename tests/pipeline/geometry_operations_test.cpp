// The mask-geometry operations of the pipeline object: presence of the AI
// results, the rotation dial, the border search with its clock and follow-up,
// the automatic crop and rotation, stains under a held button, vertex presses,
// and the whole road from the AI mask to the composite's alpha.
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pipeline/pipeline_fixture.h"
#include "tests/pipeline/plane_fixture.h"
#include "tests/support/document_setup.h"
#include "src/pipeline/subject_border.h"
#include "toolkit/core/steady_clock.h"
#include "toolkit/widgets/pointer_state.h"

namespace pipeline_test
{
namespace
{
using plane_test::at;
using plane_test::difference;
using plane_test::set;
using std::chrono::milliseconds;

class GeometryOperations : public pipeline_fixture
{
protected:
    void SetUp() override
    {
        zev::set_steady_clock_source([this] { return now; });
        pipeline.run_later = [this](int delay, std::function<void()> task) {
            scheduled.emplace_back(delay, std::move(task));
        };
    }

    void TearDown() override
    {
        zev::set_steady_clock_source({});
        zev::set_mouse_buttons_source({});
        zev::set_cursor_position_source({});
    }

    // A photo of width x height with untouched edit planes and an AI mask of
    // ai_value (the ramp turns AI bytes b into 255 - b).
    void prepare(int width, int height, uint8_t ai_value = 255)
    {
        load_photo(width, height);
        pipeline.document.read_ai_mask(make_plane(width, height, ai_value));
        pipeline.image_mask_rotated = pipeline.document.ai_mask();
        pipeline.image_mask_optimized = make_plane(width, height, 0);
        pipeline.document.read_brush(make_plane(width, height, 127));
        pipeline.image_mask_polygons = make_plane(width, height, 127);
        pipeline.stain_plane = make_plane(width, height, 127);
        pipeline.document.fit_crop(QRectF(0, 0, width, height));
        apply_controls();
    }

    void apply_controls() { edit_as_controls(); }

    // Runs and forgets the scheduled follow-ups.
    void run_scheduled()
    {
        auto tasks = std::move(scheduled);
        scheduled.clear();
        for (auto& [delay, task] : tasks)
            task();
    }

    zev::steady_time now{milliseconds(1000000)};
    std::vector<std::pair<int, std::function<void()>>> scheduled;
};

// ---- presence and the rotated AI mask ----

TEST_F(GeometryOperations, PresenceOfTheAiResults)
{
    struct row
    {
        bool varied_mask;
        bool shadows;       // the process makes shadows
        int shadow;         // 0 none, 1 uniform, 2 varied
        float shadow_angle; // the rotation the shadow was taken at
        bool mask_present, shadow_present;
        int progress;
    };
    const row rows[] = {
        {false, false, 0, 0, false, true, 0},  {true, false, 0, 0, true, true, 100},
        {true, true, 2, 0, true, true, 100},   {true, true, 2, 0.5f, true, false, 50},
        {true, true, 1, 0, true, false, 50},   {false, true, 2, 0, false, true, 50},
        {true, true, 0, 0, true, false, 50},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.varied_mask << r.shadows << r.shadow << " " << r.shadow_angle);
        prepare(12, 9, 0);
        if (r.varied_mask)
            test_support::change_ai_mask(pipeline, [](vel::plane& mask) { mask.row(3)[4] = zev::pixel_w{{1}}; });
        pipeline.can_generate_shadow_masks = [&r] { return r.shadows; };
        plane_test::plane shadow;
        if (r.shadow > 0)
        {
            shadow = make_plane(12, 9, 40);
            if (r.shadow == 2)
                shadow.row(8)[11] = zev::pixel_w{{41}};
        }
        pipeline.document.read_ai_shadow(shadow, r.shadow_angle);
        pipeline.update_image_mask_combined_rotated();
        EXPECT_EQ(pipeline.ai_mask_present, r.mask_present);
        EXPECT_EQ(pipeline.ai_shadow_present, r.shadow_present);
        EXPECT_EQ(window.ai_progress, r.progress);
    }
}

// The turned AI mask's pixels as the ramp reads them.
vel::plane read_back(const vel::turned_ai_mask& turned)
{
    const zev::image_access_w8 pixels = turned.access();
    vel::plane read(pixels.width, pixels.height);
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(read.scan_line(y), reinterpret_cast<const unsigned char*>(pixels.data) + y * pixels.pitch,
                    std::size_t(pixels.width));
    return read;
}

TEST_F(GeometryOperations, TheRotatedMaskFollowsTheRotation)
{
    prepare(31, 17);
    pipeline.document.read_ai_mask(plane_test::random_plane(31, 17, 3));
    pipeline.update_image_mask_combined_rotated();
    EXPECT_EQ(pipeline.image_mask_rotated.size(), QSize(31, 17));
    EXPECT_EQ(difference(pipeline.document.ai_mask(), read_back(pipeline.image_mask_rotated)), "")
        << "no rotation: the AI mask itself";
    EXPECT_EQ(pipeline.image_mask_rotated.size_in_bytes(), 0) << "no rotation: no copy of its own";
    EXPECT_FALSE(pipeline.image_mask_rotated.holds_zeros());

    controls.rotation_dial = 2500;
    controls.rotation_bilinear = true;
    apply_controls();
    pipeline.auto_rotation = 0.25f;
    pipeline.update_image_mask_combined_rotated();
    EXPECT_EQ(pipeline.current_rotation(), 2.75f);
    EXPECT_EQ(difference(pipeline.document.ai_mask().rotated(2.75f, true), pipeline.image_mask_rotated.values),
              "");
    EXPECT_EQ(difference(pipeline.image_mask_rotated.values, read_back(pipeline.image_mask_rotated)), "");

    // Back at rotation 0: the AI mask itself again, the turned copy released.
    controls.rotation_dial = 0;
    apply_controls();
    pipeline.auto_rotation = 0;
    pipeline.update_image_mask_combined_rotated();
    EXPECT_TRUE(pipeline.image_mask_rotated.values.empty());
    EXPECT_EQ(difference(pipeline.document.ai_mask(), read_back(pipeline.image_mask_rotated)), "");
}

// ---- the rotation dial ----

TEST_F(GeometryOperations, TheDialTurnsTheShadowByEachChange)
{
    prepare(40, 30);
    const plane_test::plane shadow = plane_test::random_plane(40, 30, 9);
    pipeline.document.read_ai_shadow(shadow, 0);
    controls.rotation_dial = 500;
    apply_controls();
    pipeline.apply_rotation_dial();
    const plane_test::plane once = shadow.rotated(0.5f, true);
    EXPECT_EQ(difference(once, pipeline.document.ai_shadow()), "");
    EXPECT_TRUE(pipeline.document.planes_changed());
    EXPECT_TRUE(pipeline.editing.value_changes().changed());

    controls.rotation_dial = 1000;
    apply_controls();
    pipeline.apply_rotation_dial();
    EXPECT_EQ(difference(once.rotated(0.5f, true), pipeline.document.ai_shadow()), "");
}

TEST_F(GeometryOperations, ANewPhotosShadowIsNotTurnedByTheLastPhotosAngle)
{
    prepare(40, 30);
    pipeline.document.read_ai_shadow(plane_test::random_plane(40, 30, 1), 0);
    controls.rotation_dial = 3000;
    apply_controls();
    pipeline.apply_rotation_dial();

    // The next photo's shadow arrives at the rotation now in force.
    const plane_test::plane fresh = plane_test::random_plane(40, 30, 2);
    pipeline.document.read_ai_shadow(fresh, pipeline.current_rotation());
    pipeline.apply_rotation_dial();
    EXPECT_EQ(difference(fresh, pipeline.document.ai_shadow()), "");
}

// ---- the border search ----

TEST_F(GeometryOperations, BorderSearchNeedsPlanesOfOneSizeAboveTwoPixels)
{
    prepare(2, 2, 0);
    pipeline.image_mask_optimized = make_plane(2, 2, 255);
    pipeline.border_shrink(false, true);
    EXPECT_TRUE(pipeline.rect_border.isNull());

    prepare(10, 10);
    pipeline.image_mask_optimized = make_plane(10, 10, 255);
    pipeline.stain_plane = make_plane(10, 9, 127);
    pipeline.border_shrink(true, true);
    EXPECT_TRUE(pipeline.rect_border.isNull());
    EXPECT_TRUE(scheduled.empty());
}

TEST_F(GeometryOperations, UnforcedFullSearchesRunAtMostEveryTenthOfASecond)
{
    prepare(20, 20);
    // The full search rebuilds the working mask's source: keep the subject in
    // the AI mask (byte 0 is opaque after the ramp) and the working mask.
    auto place_subject = [this](int x, int y) {
        vel::plane mask = make_plane(20, 20, 255);
        mask.row(y)[x] = zev::pixel_w{{0}};
        pipeline.document.read_ai_mask(std::move(mask));
        pipeline.image_mask_optimized = make_plane(20, 20, 0);
        pipeline.image_mask_optimized.row(y)[x] = zev::pixel_w{{255}};
    };
    place_subject(3, 4);
    pipeline.border_shrink(false, false);
    EXPECT_EQ(pipeline.rect_border, QRect(3, 4, 1, 1)) << "the first call always runs";

    place_subject(7, 8);
    now += milliseconds(99);
    pipeline.border_shrink(false, false);
    EXPECT_EQ(pipeline.rect_border, QRect(3, 4, 1, 1)) << "within 0.1 s of the last end";
    pipeline.border_shrink(false, true);
    EXPECT_EQ(pipeline.rect_border, QRect(7, 8, 1, 1)) << "forced";

    place_subject(9, 9);
    now += milliseconds(100);
    pipeline.border_shrink(false, false);
    EXPECT_EQ(pipeline.rect_border, QRect(9, 9, 1, 1)) << "0.1 s after the forced one ended";
    EXPECT_TRUE(scheduled.empty());
}

TEST_F(GeometryOperations, AFastSearchSchedulesAFullOne)
{
    prepare(40, 40);
    test_support::change_ai_mask(pipeline, [](vel::plane& mask) { mask.row(15)[13] = zev::pixel_w{{0}}; });
    pipeline.image_mask_optimized.row(10)[10] = zev::pixel_w{{255}};
    pipeline.image_mask_optimized.row(15)[13] = zev::pixel_w{{255}};
    pipeline.border_shrink(true, false);
    EXPECT_EQ(pipeline.rect_border, QRect(10, 10, 1, 1)) << "every tenth row and column only";
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 200);

    window.calls.clear();
    now += milliseconds(200);
    run_scheduled();
    // The full search turns the photo and the AI mask, then searches every
    // pixel of the working mask as it stands.
    EXPECT_EQ(pipeline.rect_border, QRect(QPoint(10, 10), QPoint(13, 15)));
    EXPECT_EQ(window.count("repaint_main_view"), 2) << "the search's own repaint and the follow-up's";
    EXPECT_TRUE(scheduled.empty());
}

TEST_F(GeometryOperations, NoSubjectKeepsTheBorderAndClearsTheExtremePoints)
{
    prepare(20, 20);
    pipeline.rect_border = QRect(1, 2, 3, 4);
    pipeline.subject_extreme_points.leftmost = QPoint(5, 5);
    pipeline.border_shrink(false, true);
    EXPECT_EQ(pipeline.rect_border, QRect(1, 2, 3, 4));
    EXPECT_EQ(pipeline.subject_extreme_points.leftmost, QPoint(-1, -1));
    EXPECT_EQ(pipeline.subject_extreme_points.bottommost, QPoint(-1, -1));
}

TEST_F(GeometryOperations, TheFullSearchTurnsThePhotoInPlace)
{
    prepare(30, 20);
    const unsigned char* pixels = pipeline.image_input_rotated.scan_line(0);
    controls.rotation_dial = 7000;
    apply_controls();
    pipeline.border_shrink(false, true);
    EXPECT_EQ(pipeline.image_input_rotated.scan_line(0), pixels) << "records made before keep valid pixels";
    const vel::photo_image expected = pipeline.image_input.rotated(7.0f, false);
    EXPECT_EQ(std::memcmp(expected.scan_line(0), pipeline.image_input_rotated.scan_line(0), 30 * 4), 0);
}

// ---- automatic crop and rotation ----

TEST_F(GeometryOperations, MaskShrinkSetsTheAutomaticCrop)
{
    prepare(500, 500);
    pipeline.document.read_crop_user_defined();
    pipeline.mask_shrink();
    EXPECT_EQ(pipeline.document.crop(), QRectF(46, 46, 407, 407));
    EXPECT_FALSE(pipeline.document.crop_user_defined());

    pipeline.document.read_brush(vel::plane());
    pipeline.document.fit_crop(QRectF(1, 1, 1, 1));
    pipeline.mask_shrink();
    EXPECT_EQ(pipeline.document.crop(), QRectF(1, 1, 1, 1)) << "without planes nothing changes";
}

TEST_F(GeometryOperations, RotationCorrectionReadsTheAiMask)
{
    prepare(200, 1000);
    // A bar leaning by 0.1 pixels per row; byte 0 is the subject.
    test_support::change_ai_mask(pipeline, [](vel::plane& mask) {
        for (int y = 0; y < 1000; ++y)
        {
            const int left = 20 + static_cast<int>(std::lround(0.1 * y));
            for (int x = left; x < left + 40; ++x)
                mask.row(y)[x] = zev::pixel_w{{0}};
        }
    });
    pipeline.rect_border = QRect(QPoint(-10, 0), QPoint(250, 999));
    pipeline.rotation_correction();
    EXPECT_NEAR(pipeline.auto_rotation, std::atan(0.1) * 180.0 / 3.141592653589793, 1e-4);
    EXPECT_EQ(pipeline.rect_border, QRect(QPoint(0, 0), QPoint(199, 999))) << "clamped to the photo";

    pipeline.document.read_ai_mask(make_plane(200, 1000, 255));
    pipeline.rotation_correction();
    EXPECT_NEAR(pipeline.auto_rotation, std::atan(0.1) * 180.0 / 3.141592653589793, 1e-4)
        << "no subject keeps the last value";
}

// A bar leaning by -0.1 pixels per row on the right of a 300 x 700 photo,
// and an upright post at the left edge of the AI mask; byte 0 is the subject.
void draw_bar_and_post(vel::mask_pipeline& pipeline)
{
    test_support::change_ai_mask(pipeline, [](vel::plane& mask) {
        for (int y = 0; y < 700; ++y)
        {
            const int left = 250 - static_cast<int>(std::lround(0.1 * y));
            for (int x = left; x < left + 40; ++x)
                mask.row(y)[x] = zev::pixel_w{{0}};
            for (int x = 10; x < 30; ++x)
                mask.row(y)[x] = zev::pixel_w{{0}};
        }
    });
}

const double bar_lean = std::atan(-0.1) * 180.0 / 3.141592653589793;

// The working mask as the ramp makes it of the AI mask (255 the subject).
void make_working_mask(vel::mask_pipeline& pipeline)
{
    for (int y = 0; y < pipeline.document.ai_mask().height(); ++y)
        for (int x = 0; x < pipeline.document.ai_mask().width(); ++x)
            pipeline.image_mask_optimized.scan_line(y)[x] =
                pipeline.document.ai_mask().scan_line(y)[x] == 0 ? 255 : 0;
}

// The lean is measured inside the subject's box: what the box leaves out of
// the AI mask (the post beside the bar) does not pull it, whether the box
// stands as found, was cut by the user's crop or the post was erased.
TEST_F(GeometryOperations, RotationCorrectionMeasuresInsideTheSubjectsBox)
{
    prepare(300, 700);
    draw_bar_and_post(pipeline);
    const struct
    {
        const char* what;
        QRect border;
        double expected;
    } borders[] = {
        {"the bar's box", QRect(QPoint(100, 0), QPoint(299, 699)), bar_lean},
        {"the upper half only", QRect(QPoint(100, 0), QPoint(299, 350)), bar_lean},
        {"the post's box: upright", QRect(QPoint(0, 0), QPoint(40, 699)), 0},
    };
    for (const auto& b : borders)
    {
        SCOPED_TRACE(b.what);
        pipeline.auto_rotation = 7;
        pipeline.rect_border = b.border;
        pipeline.rotation_correction();
        EXPECT_NEAR(pipeline.auto_rotation, b.expected, 0.2);
    }
}

// The box found by the border search inside a crop that leaves the post out.
TEST_F(GeometryOperations, RotationCorrectionLeavesOutWhatTheCropLeavesOut)
{
    prepare(300, 700);
    draw_bar_and_post(pipeline);
    pipeline.image_mask_rotated = pipeline.document.ai_mask();
    pipeline.document.fit_crop(QRectF(100, 0, 200, 700));
    pipeline.document.read_crop_user_defined();
    pipeline.update_image_mask_combined_rotated();
    make_working_mask(pipeline);
    pipeline.border_shrink(false, true);
    ASSERT_FALSE(pipeline.rect_border.isNull());
    ASSERT_GE(pipeline.rect_border.left(), 100);
    pipeline.auto_rotation = 0;
    pipeline.rotation_correction();
    EXPECT_NEAR(pipeline.auto_rotation, bar_lean, 0.2);
}

// The post erased with the black brush, no crop: the box the search finds
// holds the bar alone, and so does the lean.
TEST_F(GeometryOperations, RotationCorrectionLeavesOutWhatTheBlackBrushErased)
{
    prepare(300, 700);
    draw_bar_and_post(pipeline);
    test_support::change_brush(pipeline, [](vel::plane& brush) {
        for (int y = 0; y < 700; ++y)
            for (int x = 10; x < 30; ++x)
                brush.scan_line(y)[x] = 0;
    });
    make_working_mask(pipeline);
    const vel::subject_search found = vel::find_subject(
        pipeline.image_mask_optimized.impl.to_image_access_w8(), pipeline.document.brush().impl.to_image_access_w8(),
                          pipeline.stain_plane.impl.to_image_access_w8(), QRectF(0, 0, 300, 700), 0, 0, false);
    ASSERT_TRUE(found.found);
    pipeline.rect_border = found.bounds;
    pipeline.auto_rotation = 0;
    pipeline.rotation_correction();
    EXPECT_NEAR(pipeline.auto_rotation, bar_lean, 0.2);
}

// Another photo made current: the box of the photo before is not this
// one's. The correction finds this photo's box in its own mask (leaving out
// the erased post) before it measures, and the next border search is not
// held back by the last one's wait.
TEST_F(GeometryOperations, ANewPhotoGetsItsOwnBoxBeforeItsLeanIsMeasured)
{
    prepare(300, 700);
    pipeline.border_shrink(false, true);  // the photo before's search, just ended
    draw_bar_and_post(pipeline);
    test_support::change_brush(pipeline, [](vel::plane& brush) {
        for (int y = 0; y < 700; ++y)
            for (int x = 10; x < 30; ++x)
                brush.scan_line(y)[x] = 0;
    });
    pipeline.rect_border = QRect(QPoint(10, 0), QPoint(120, 699));  // the photo before's subject
    pipeline.auto_rotation = 3;
    pipeline.note_photo_loaded(QStringLiteral("/photos/next.png"));
    EXPECT_EQ(pipeline.auto_rotation, 0);
    EXPECT_TRUE(pipeline.rect_border.isNull());

    pipeline.rotation_correction();
    EXPECT_NEAR(pipeline.auto_rotation, bar_lean, 0.2);

    make_working_mask(pipeline);  // the new photo's, ready for the search
    pipeline.rect_border = QRect();
    pipeline.border_shrink(false, false);
    EXPECT_FALSE(pipeline.rect_border.isNull()) << "the search waited for the photo before's";
}

// ---- stains ----

TEST_F(GeometryOperations, AButtonHeldOverTheMainViewKeepsTheStainPlane)
{
    prepare(10, 10);
    pipeline.image_mask_optimized = make_plane(10, 10, 255);
    pipeline.image_mask_optimized.row(5)[5] = zev::pixel_w{{0}};
    controls.hole_remover = 1;
    apply_controls();
    pipeline.remove_stains_new(QRect());
    ASSERT_EQ(at(pipeline.stain_plane, 5, 5), 255);

    pipeline.image_mask_optimized = make_plane(10, 10, 255);
    pipeline.image_mask_optimized.row(2)[2] = zev::pixel_w{{0}};
    zev::set_mouse_buttons_source([] { return Qt::LeftButton; });
    zev::set_cursor_position_source([] { return QPoint(100 + 399, 100 + 299); });
    pipeline.remove_stains_new(QRect());
    EXPECT_EQ(at(pipeline.stain_plane, 5, 5), 255) << "held inside the view";
    EXPECT_EQ(at(pipeline.stain_plane, 2, 2), 127);

    zev::set_cursor_position_source([] { return QPoint(100 + 400, 100 + 299); });
    pipeline.remove_stains_new(QRect());
    EXPECT_EQ(at(pipeline.stain_plane, 5, 5), 127) << "held outside the view";
    EXPECT_EQ(at(pipeline.stain_plane, 2, 2), 255);
}

TEST_F(GeometryOperations, AnEmptyDustFieldTurnsTheRemoverOff)
{
    prepare(10, 10);
    pipeline.image_mask_optimized = make_plane(10, 10, 255);
    pipeline.image_mask_optimized.row(5)[5] = zev::pixel_w{{0}};
    controls.hole_remover = 50;
    controls.dust_remover = std::nullopt;
    apply_controls();
    pipeline.stain_plane = make_plane(3, 3, 0);
    pipeline.remove_stains_new(QRect());
    EXPECT_EQ(difference(make_plane(10, 10, 127), pipeline.stain_plane), "");
}

// ---- vertex presses ----

TEST_F(GeometryOperations, VertexPressesInTheMainView)
{
    prepare(100, 100);
    window.view_scale = 2.0;
    pipeline.document.read_polygons({vel::mask_polygon{{{0.5f, 0.5f}}, true}});
    // View (106, 106) is scene (53, 53): 3 pixels off, inside 7 / 2.
    EXPECT_TRUE(pipeline.handle_polygon_press(QPoint(106, 106), Qt::LeftButton));
    EXPECT_EQ(pipeline.document.polygons().selected_vertex(), (vel::vertex_index{0, 0}));

    controls.view_mode = vel::view_mode::output;
    apply_controls();
    EXPECT_FALSE(pipeline.handle_polygon_press(QPoint(100, 100), Qt::RightButton)) << "not in the output view";

    // Over a loaded background whose size is not known yet, the position is not scaled.
    controls.view_mode = vel::view_mode::composite;
    controls.background_type = vel::background_kind::image;
    apply_controls();
    int announced = 0;
    const QMetaObject::Connection heard = QObject::connect(
        &pipeline.document.announce, &vel::document_announcer::planes_changed, [&announced] { ++announced; });
    EXPECT_TRUE(pipeline.handle_polygon_press(QPoint(100, 100), Qt::RightButton));
    QObject::disconnect(heard);
    EXPECT_TRUE(pipeline.document.polygons().polygons().empty());
    EXPECT_EQ(pipeline.document.polygons().selected_polygon(), -1);
    EXPECT_EQ(announced, 1) << "the deletion is announced, for the window to compose";
}

// ---- the whole road ----

TEST_F(GeometryOperations, FromTheAiMaskToTheCompositesAlpha)
{
    prepare(20, 20);
    // The AI mask: a subject square (byte 0) with a one-pixel hole, and a
    // one-pixel speck in the background.
    test_support::change_ai_mask(pipeline, [&](vel::plane& mask) {
        for (int y = 4; y < 14; ++y)
            for (int x = 4; x < 14; ++x)
                set(mask, x, y, 0);
        set(mask, 8, 8, 255);
        set(mask, 17, 2, 0);
    });
    pipeline.image_mask_rotated = pipeline.document.ai_mask();
    // A white rectangle in the lower left corner and a transparent brush dab.
    pipeline.document.read_polygons({vel::mask_polygon{{{0.0f, 0.8f}, {0.25f, 1.0f}}, true}});
    test_support::change_brush(pipeline, [&](vel::plane& brush) { set(brush, 6, 6, 0); });
    controls.view_mode = vel::view_mode::composite;
    controls.hole_remover = 1;
    controls.dust_remover = 1;
    update();

    struct row
    {
        QPoint at;
        int alpha;
    };
    for (const row& r : {row{{5, 5}, 255}, row{{1, 1}, 0}, row{{8, 8}, 255}, row{{17, 2}, 0}, row{{2, 18}, 255},
                         row{{6, 6}, 0}})
        EXPECT_EQ(qAlpha(pipeline.image_result.impl.pixel(r.at.x(), r.at.y())), r.alpha)
            << r.at.x() << "," << r.at.y();
}
}  // namespace
}  // namespace pipeline_test
