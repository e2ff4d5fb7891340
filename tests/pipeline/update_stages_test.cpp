// The mask stages of an update: the region, the planes at the photo's size,
// the crop default, the enlarge and blur radii.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "src/pipeline/update_stages.h"
#include "tests/pipeline/pipeline_fixture.h"
#include "tests/pipeline/plane_fixture.h"
#include "toolkit/core/scope.h"
#include "toolkit/core/steady_clock.h"
#include "toolkit/image/out_of_memory.h"

namespace pipeline_test
{
namespace
{
TEST(UpdateStages, RegionIsCutToThePhoto)
{
    struct row
    {
        QRect region;
        QRect expected;
    };
    const row rows[] = {
        {QRect(QPoint(-5, -5), QPoint(10, 10)), QRect(QPoint(0, 0), QPoint(15, 15))},
        {QRect(QPoint(90, 90), QPoint(200, 200)), QRect(QPoint(90, 90), QPoint(99, 99))},
        {QRect(), QRect(QPoint(0, 0), QPoint(99, 99))},
        {QRect(QPoint(20, 30), QPoint(40, 31)), QRect(QPoint(20, 30), QPoint(40, 31))},
    };
    for (const row& r : rows)
        EXPECT_EQ(vel::normalized_update_region(r.region, 100, 100), r.expected) << r.region.left();
}

TEST(UpdateStages, MaskBlurAndEnlargeRadii)
{
    struct row
    {
        int blur;
        bool fast;
        int passes, radius;
    };
    for (const row& r : {row{0, false, 0, 0}, row{1, false, 1, 1}, row{2, false, 3, 1}, row{3, false, 3, 1},
                         row{4, false, 3, 2}, row{5, false, 3, 2}, row{10, false, 3, 4}, row{10, true, 1, 10},
                         row{-3, false, 0, 0}})
    {
        const vel::mask_blur_plan plan = vel::plan_mask_blur(r.blur, r.fast);
        EXPECT_EQ(plan.passes, r.passes) << r.blur << (r.fast ? " fast" : "");
        EXPECT_EQ(plan.radius, r.radius) << r.blur << (r.fast ? " fast" : "");
    }
    EXPECT_EQ(vel::mask_enlarge_radius(3, 4, true), 7);
    EXPECT_EQ(vel::mask_enlarge_radius(3, 4, false), 3);
    EXPECT_EQ(vel::mask_enlarge_radius(0, 4, true), 4);
}

using UpdateStagePlanes = pipeline_fixture;

TEST_F(UpdateStagePlanes, PlanesOfAnotherSizeAreRemadeAtTheirNeutralValuesAndAPolygonPlaneIsGivenBack)
{
    load_photo(24, 16);
    vel::view_image result(5, 5, true);
    vel::plane brush = make_plane(3, 3, 9), polygons = make_plane(3, 3, 9), optimized = make_plane(3, 3, 9),
               stain = make_plane(3, 3, 9);
    vel::turned_ai_mask rotated;
    rotated = make_plane(3, 3, 9);
    auto params = pipeline.default_parameters(vel::view_mode::composite);
    params->image_result = &result;
    params->image_mask_brush = &brush;
    params->remade_brush = [&brush](vel::plane made) { brush = std::move(made); };
    params->image_mask_polygons = &polygons;
    params->image_mask_optimized = &optimized;
    params->image_mask_stain = &stain;
    params->image_mask_rotated = &rotated;
    update(params);

    EXPECT_EQ(result.size(), QSize(24, 16));
    struct row
    {
        const char* name;
        const vel::plane& values;
        int value;
    };
    // An empty polygon plane stands for one that is 127 everywhere.
    EXPECT_TRUE(polygons.empty());
    for (const row& r : {row{"brush", brush, 127}, row{"optimized", optimized, 255}, row{"stain", stain, 127}})
    {
        ASSERT_EQ(r.values.size(), QSize(24, 16)) << r.name;
        EXPECT_EQ(r.values.row(15)[23][0], r.value) << r.name;
    }
    // The turned AI mask stands for zeros of the photo's size, with no
    // plane held for them.
    EXPECT_EQ(rotated.size(), QSize(24, 16));
    EXPECT_TRUE(rotated.holds_zeros());
    EXPECT_TRUE(rotated.values.empty());
    const zev::image_access_w8 zeros = rotated.access();
    EXPECT_EQ(zeros.width, 24);
    EXPECT_EQ(zeros.height, 16);
    EXPECT_EQ(zeros.row(15)[23][0], 0);
    // The window's own planes were not touched.
    EXPECT_TRUE(pipeline.document.brush().empty());
}

// Most photos never get a polygon: their polygon plane takes no memory, and
// the views show them as with an untouched plane.
TEST_F(UpdateStagePlanes, ThePolygonPlaneIsMadeOnlyWhilePolygonsAreDrawn)
{
    load_photo(24, 16);
    controls.view_mode = vel::view_mode::mask;
    controls.highlight_edits = true;
    auto view = [&] {
        auto params = pipeline.default_parameters(vel::view_mode::mask);
        params->overlay = true;
        update(params);
        return pipeline.image_result.impl.copy();
    };
    const QImage untouched = view();
    EXPECT_TRUE(pipeline.image_mask_polygons.empty());

    // A black rectangle drawn after the load: made, drawn, shown highlighted.
    pipeline.document.read_polygons({vel::mask_polygon{{{0.25f, 0.25f}, {0.75f, 0.75f}}, false}});
    const QImage drawn = view();
    ASSERT_EQ(pipeline.image_mask_polygons.size(), QSize(24, 16));
    EXPECT_EQ(pipeline.image_mask_polygons.row(8)[12][0], 0);
    EXPECT_EQ(pipeline.image_mask_polygons.row(1)[1][0], vel::plane_untouched);
    EXPECT_NE(drawn.pixel(12, 8), untouched.pixel(12, 8)) << "the rectangle is not shown";
    EXPECT_EQ(drawn.pixel(1, 1), untouched.pixel(1, 1));

    // The last polygon removed: the plane is given back, the view as before.
    pipeline.document.read_polygons({});
    EXPECT_EQ(view(), untouched);
    EXPECT_TRUE(pipeline.image_mask_polygons.empty());
}

// A photo without an AI mask: the working mask and the views are what a
// turned AI mask of zeros gives, for the whole photo and for a region, with
// the mask read shifted against the photo (positions beyond the mask read
// otherwise than zeros); no plane of the photo's size is held for the zeros.
// The clock stands still: the search for the subject's box, due at most
// every tenth of a second, ends only the first update, however slowly the
// updates run. (A search turns the AI mask again, and turned from none it
// stands for no size, so that the update after it is a whole one.)
TEST_F(UpdateStagePlanes, WithoutAnAiMaskTheUpdateReadsZerosWithoutAPlaneForThem)
{
    struct shown
    {
        vel::plane whole_mask;
        QImage whole_view;
        vel::plane region_mask;
        QImage region_view;
    };
    const zev::steady_time now{std::chrono::seconds(1000)};
    zev::set_steady_clock_source([now] { return now; });
    const zev::scope_exit real_clock([] { zev::set_steady_clock_source({}); });
    for (const vel::view_mode mode : {vel::view_mode::mask, vel::view_mode::composite})
    {
        auto run = [&](bool zero_plane) {
            load_photo(24, 16);
            controls.view_mode = mode;
            pipeline.document.read_ai_mask(vel::plane());
            pipeline.image_mask_rotated = vel::plane();
            update();  // every plane and the result made
            if (zero_plane)
                pipeline.image_mask_rotated = make_plane(24, 16, 0);
            // A shift holds for the update that follows it.
            auto shift = [&] {
                pipeline.document.place_mask_shift(3, pipeline.document.mask_shift_y());
                pipeline.document.place_mask_shift(pipeline.document.mask_shift_x(), -2);
            };
            shown out;
            shift();
            update();
            out.whole_mask = pipeline.image_mask_optimized;
            out.whole_view = pipeline.image_result.impl.copy();
            auto params = pipeline.default_parameters(mode);
            params->region = QRect(4, 3, 6, 5);
            pipeline.image_mask_optimized.fill(zev::pixel_w{{77}});
            shift();
            update(params);
            out.region_mask = pipeline.image_mask_optimized;
            out.region_view = pipeline.image_result.impl.copy();
            return out;
        };
        const shown with_plane = run(true);
        const shown without = run(false);
        EXPECT_EQ(pipeline.image_mask_rotated.size(), QSize(24, 16)) << int(mode);
        EXPECT_TRUE(pipeline.image_mask_rotated.holds_zeros()) << int(mode);
        EXPECT_EQ(pipeline.image_mask_rotated.size_in_bytes(), 24) << int(mode) << ": one row of zeros";
        ASSERT_FALSE(without.whole_view.isNull()) << int(mode);
        EXPECT_EQ(plane_test::difference(with_plane.whole_mask, without.whole_mask), "") << int(mode);
        EXPECT_EQ(plane_test::difference(with_plane.region_mask, without.region_mask), "") << int(mode);
        EXPECT_EQ(with_plane.whole_view, without.whole_view) << int(mode);
        EXPECT_EQ(with_plane.region_view, without.region_view) << int(mode);
        // The zeros ramp to opaque; a column read beyond the mask (21 + 3)
        // but inside the shifted crop ramps to transparent, as do the
        // columns and rows the shift moves out of the crop.
        EXPECT_EQ(without.whole_mask.row(8)[2][0], 255) << int(mode);
        EXPECT_EQ(without.whole_mask.row(8)[20][0], 255) << int(mode);
        EXPECT_EQ(without.whole_mask.row(8)[21][0], 0) << int(mode);
        EXPECT_EQ(without.whole_mask.row(8)[22][0], 0) << int(mode);
        EXPECT_EQ(without.whole_mask.row(1)[8][0], 0) << int(mode);
        EXPECT_EQ(without.region_mask.row(5)[5][0], 255) << int(mode);
        EXPECT_EQ(without.region_mask.row(5)[1][0], 77) << int(mode) << ": outside the region";
    }
}

TEST_F(UpdateStagePlanes, ShrinkMaskWithAnEmptyCropCoversThePhoto)
{
    load_photo(24, 16);
    controls.shrink_mask = true;
    controls.view_mode = vel::view_mode::composite;
    pipeline.image_mask_optimized = make_plane(24, 16, 255);
    auto params = pipeline.default_parameters(vel::view_mode::composite);
    params->crop = QRectF(4, 4, 0, 10);
    update(params);
    EXPECT_EQ(params->crop, QRectF(0, 0, 24, 16));
    EXPECT_EQ(qAlpha(pipeline.image_result.impl.pixel(0, 0)), 255);
}

TEST_F(UpdateStagePlanes, TimerReportNamesTheStagesThatRan)
{
    load_photo(40, 30);
    struct row
    {
        int blur, enlarge;
        bool correction, fast;
        std::vector<std::string> present, absent;
    };
    const row rows[] = {
        {0, 0, false, false, {"update_mask", "merge_stain_mask"}, {"mask_blur", "mask_shrink", "correct_rotation"}},
        {4, 0, false, false, {"mask_blur"}, {"mask_shrink"}},
        {0, 3, true, true, {"mask_shrink", "correct_rotation"}, {"mask_blur"}},
    };
    for (const row& r : rows)
    {
        controls.mask_blur = r.blur;
        controls.mask_enlarge = r.enlarge;
        controls.rotation_correction = r.correction;
        testing::internal::CaptureStdout();
        update(r.fast);
        const std::string report = testing::internal::GetCapturedStdout();
        for (const std::string& name : r.present)
            EXPECT_NE(report.find(name), std::string::npos) << name;
        for (const std::string& name : r.absent)
            EXPECT_EQ(report.find(name), std::string::npos) << name;
    }
}

TEST_F(UpdateStagePlanes, BlurSoftensTheWorkingMaskEdge)
{
    load_photo(40, 30);
    vel::plane subject = make_plane(40, 30, 255);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            subject.row(y)[x][0] = 0;
    load_ai_mask_for(subject);
    controls.mask_blur = 4;
    update();
    const int edge = pipeline.image_mask_optimized.row(15)[20][0];
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
}

TEST_F(UpdateStagePlanes, ResultThatCannotBeMadeIsReportedAndNothingIsShown)
{
    QString reported;
    const zev::out_of_memory_box previous =
        zev::set_out_of_memory_box([&](const QString&, const QString& text) { reported = text; });
    load_photo(4, 4);
    std::vector<zev::pixel_argb> row(4);
    auto params = pipeline.default_parameters(vel::view_mode::composite);
    params->image_input_rotated.data = row.data();
    // Too wide for a Qt image (which refuses it before allocating).
    params->image_input_rotated.width = 100000000;
    params->image_input_rotated.height = 2;
    update(params);
    zev::set_out_of_memory_box(previous);
    EXPECT_TRUE(reported.contains("100000000"));
    EXPECT_TRUE(pipeline.image_result.empty());
    EXPECT_TRUE(pipeline.image_mask_optimized.empty());
}
}  // namespace
}  // namespace pipeline_test
