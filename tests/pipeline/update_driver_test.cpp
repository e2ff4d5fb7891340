// The update entry: the default record, the deferred flag, no photo, the
// first preview, the thumbnails, the aspect ratio and the output view mode.
#include <cstdlib>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "src/pipeline/thumbnail_key.h"
#include "tests/pipeline/pipeline_fixture.h"
#include "tests/support/document_setup.h"

namespace pipeline_test
{
namespace
{
using UpdateDriver = pipeline_fixture;

// An update called without a record stops while a hold is on: no window call is made and no result
// appears. A call that brings its own record goes through the hold and composes at once.
TEST_F(UpdateDriver, HeldUpdatesStopOnlyCallsWithoutRecord)
{
    load_photo(20, 10);
    pipeline.hold_image_updates();
    update();
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(pipeline.image_result.empty());

    // The record passes the hold, so the result takes the photo's 20 x 10 size and the size label
    // is refreshed once, for this call alone.
    auto params = pipeline.default_parameters(vel::view_mode::composite);
    update(params);
    EXPECT_EQ(pipeline.image_result.size(), QSize(20, 10));
    EXPECT_EQ(window.count("update_keep_size_label"), 1);
    // True because the update() without a record was remembered during the hold. The later call
    // with a record did not use that request up.
    EXPECT_TRUE(pipeline.release_image_updates());
}

// An update asked while updates are held is kept for the end of the last
// hold, once, and not told again by a later hold that asked none.
TEST_F(UpdateDriver, HeldUpdateIsKeptForTheLastHoldsEnd)
{
    load_photo(20, 10);
    pipeline.hold_image_updates();
    // Holds nest. The two holds here need two releases before updates run again, and only the last
    // release reports the kept request.
    pipeline.hold_image_updates();
    update();
    EXPECT_TRUE(pipeline.image_result.empty());
    EXPECT_FALSE(pipeline.release_image_updates()) << "an inner hold's end runs nothing";
    EXPECT_TRUE(pipeline.image_updates_held());
    EXPECT_TRUE(pipeline.release_image_updates()) << "the asked update is kept, not dropped";
    EXPECT_FALSE(pipeline.image_updates_held());

    // The release before has handed the kept request over, so a fresh hold starts with nothing
    // pending and its release returns false.
    pipeline.hold_image_updates();
    EXPECT_FALSE(pipeline.release_image_updates()) << "nothing asked in this hold";
    EXPECT_FALSE(pipeline.release_image_updates()) << "an end without a hold";
    EXPECT_FALSE(pipeline.image_updates_held());
}

// Without a photo an update still runs far enough to clear the old result and to make the output
// preview, but it files no thumbnail and leaves the size label alone.
TEST_F(UpdateDriver, NoPhotoEmptiesTheResultAndKeepsThePreview)
{
    // A result of 5 x 5 is put in first, so that the empty one afterwards can only come from the
    // update having cleared it.
    pipeline.image_result = vel::view_image(5, 5, true);
    update();
    EXPECT_TRUE(pipeline.image_result.empty());
    EXPECT_TRUE(pipeline.thumbnail_previews.empty());
    EXPECT_EQ(window.count("update_keep_size_label"), 0);
    // The first call makes the opaque black 100 x 100 preview before anything else.
    ASSERT_EQ(pipeline.image_output_preview.size(), QSize(100, 100));
    EXPECT_EQ(pipeline.image_output_preview.impl.pixel(50, 50), 0xFF000000u);
}

// Thumbnails fit a box of 75 x 50. The smaller of the two ratios scales both sides: 300 x 100
// gives min(75/300, 50/100) = 0.25 and so 75 x 25, while 100 x 100 gives 0.5 and so 50 x 50.
TEST_F(UpdateDriver, ThumbnailKeepsTheAspectRatio)
{
    struct row
    {
        int width, height;
        QSize thumbnail;
    };
    for (const row& r : {row{300, 100, {75, 25}}, row{100, 100, {50, 50}}, row{150, 100, {75, 50}}})
    {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height);
        // Emptied for each row, so that the entry found below was made by this row's update and
        // not by the one before.
        pipeline.thumbnail_previews.clear();
        load_photo(r.width, r.height);
        controls.view_mode = vel::view_mode::photo;
        update();
        // The count is asserted before operator[] is used, which would insert an empty image for a
        // missing key and hide the reason for a failure.
        ASSERT_EQ(pipeline.thumbnail_previews.count("/photos/sky.v2"), 1u);
        EXPECT_EQ(pipeline.thumbnail_previews["/photos/sky.v2"].size(), r.thumbnail);
    }
    EXPECT_EQ(window.count("repaint_thumbnails"), 3);
}

// The preview is filed under the key the strip and the side files use, also
// for a name without extension in a dotted folder.
TEST_F(UpdateDriver, ThumbnailIsFiledUnderThePhotosKey)
{
    load_photo(30, 20);
    controls.view_mode = vel::view_mode::photo;
    // Only what follows the last dot of the file name is cut: "car.v2.jpg" keeps ".v2", and the
    // dot in the folder "2024.05" must not be taken for the start of an extension.
    const std::pair<const char*, const char*> rows[] = {{"/photos/2024.05/car", "/photos/2024.05/car"},
                                                       {"/photos/2024.05/car.v2.jpg", "/photos/2024.05/car.v2"},
                                                       {"/photos/car", "/photos/car"}};
    for (const auto& [photo, key] : rows)
    {
        SCOPED_TRACE(photo);
        pipeline.thumbnail_previews.clear();
        // Only the path changes between rows while the pixels stay the same, so a different key
        // can come from nothing but the path.
        pipeline.editing.set_loaded_photo_path(photo);
        update();
        // Exactly one entry also rules out a second copy filed under a differently cut key.
        ASSERT_EQ(pipeline.thumbnail_previews.size(), 1u);
        EXPECT_EQ(pipeline.thumbnail_previews.begin()->first, QString(key));
        EXPECT_EQ(vel::thumbnail_key(photo), QString(key));
    }
}

// Two cases that keep a view out of the strip: a mode with nothing to show files a clear
// placeholder, and a photo whose key is the last captured one gets no entry at all.
TEST_F(UpdateDriver, ThumbnailOfACapturedPhotoIsLeftAndANewEntryIsTransparent)
{
    load_photo(30, 20);
    controls.view_mode = vel::view_mode::background;  // the background view shows nothing
    update();
    ASSERT_EQ(pipeline.thumbnail_previews.count("/photos/sky.v2"), 1u);
    const QImage& blank = pipeline.thumbnail_previews["/photos/sky.v2"];
    // The placeholder has the size a real thumbnail would have: 30 x 20 is enlarged 2.5 times to
    // fill 75 x 50.
    EXPECT_EQ(blank.size(), QSize(75, 50));
    EXPECT_EQ(blank.pixel(10, 10), 0u);

    pipeline.thumbnail_previews.clear();
    // The key equals the loaded photo's key. The photo view would otherwise file a thumbnail here,
    // so the map staying empty shows that the key was compared.
    pipeline.last_captured_thumbnail_key = "/photos/sky.v2";
    controls.view_mode = vel::view_mode::photo;
    update();
    EXPECT_TRUE(pipeline.thumbnail_previews.empty());
}

// Thumbnails belong to updates without a record. A call with one, even for the view now shown,
// neither files an entry nor repaints the strip.
TEST_F(UpdateDriver, CallWithRecordLeavesTheThumbnails)
{
    load_photo(30, 20);
    auto params = pipeline.default_parameters(controls.view_mode);
    update(params);
    EXPECT_TRUE(pipeline.thumbnail_previews.empty());
    EXPECT_EQ(window.count("repaint_thumbnails"), 0);
}

// The height leads and the width follows: 900 x 16 / 9 = 1600. The top left corner stays at (100,
// 100), since 100 + 1600 = 1700 is well inside the photo's 4000.
TEST_F(UpdateDriver, AspectRatioSetsTheShrinkMaskWidth)
{
    load_photo(4000, 3000);
    pipeline.document.fit_crop(QRectF(100, 100, 500, 900));
    controls.shrink_mask = true;
    controls.aspect_ratio = true;
    controls.aspect_numerator = 16;
    controls.aspect_denominator = 9;
    controls.view_mode = vel::view_mode::background;
    update();
    EXPECT_EQ(pipeline.document.crop(), QRectF(100, 100, 1600, 900));
}

// Row one wants 100 x 2 = 200 wide from x = 300, which would end at 500, so the left edge moves to
// 200. Row two wants more than the photo's 400, so the width stops there and the height becomes
// 400 / 2 = 200. A ratio with a zero or negative part leaves the rectangle as it is.
TEST_F(UpdateDriver, AspectRatioPastTheRightEdgeMovesTheRectangleLeft)
{
    load_photo(400, 300);
    controls.shrink_mask = true;
    controls.aspect_ratio = true;
    controls.view_mode = vel::view_mode::background;
    struct row
    {
        float numerator, denominator;
        QRectF before, after;
    };
    for (const row& r : {row{2, 1, {300, 0, 10, 100}, {200, 0, 200, 100}},
                         row{2, 1, {0, -10, 10, 250}, {0, 0, 400, 200}},
                         row{0, 9, {10, 10, 50, 90}, {10, 10, 50, 90}},
                         row{16, -9, {10, 10, 50, 90}, {10, 10, 50, 90}}})
    {
        SCOPED_TRACE(testing::Message() << r.numerator << ":" << r.denominator);
        controls.aspect_numerator = r.numerator;
        controls.aspect_denominator = r.denominator;
        // Set anew in each row, as the update before has already changed the document's crop.
        pipeline.document.fit_crop(r.before);
        update();
        EXPECT_EQ(pipeline.document.crop(), r.after);
    }
}

// With shrink_mask off, an update replaces whatever crop the document held by the rectangle of the
// whole photo.
TEST_F(UpdateDriver, UntickedShrinkMaskCoversTheWholePhoto)
{
    load_photo(40, 30);
    pipeline.document.fit_crop(QRectF(1, 2, 3, 4));
    update();
    EXPECT_EQ(pipeline.document.crop(), QRectF(0, 0, 40, 30));
}

TEST_F(UpdateDriver, OutputViewTurnsOverlayOffAndRefreshesTheViews)
{
    load_photo(40, 30);
    controls.view_mode = vel::view_mode::output;
    auto params = pipeline.default_parameters(controls.view_mode);
    params->view_mode = vel::view_mode::output;
    // Set to true here so that the false read after the update is the update's own doing. The
    // record stays with the caller, who can therefore see what was changed in it.
    params->overlay = true;
    update(params);
    EXPECT_FALSE(params->overlay);
    EXPECT_EQ(window.scene_rect, QRectF(0, 0, 40, 30));
    EXPECT_EQ(window.count("fit_navigation_to_photo"), 1);
    EXPECT_EQ(window.count("repaint_output_view"), 1);
}

// A shadow plane with one value throughout counts as no shadow and the record gets a null pointer,
// whatever that value is: the 1 x 1 plane of 9 is refused like the plane of zeros.
TEST_F(UpdateDriver, DefaultRecordTakesTheAiShadowOnlyWhenItVaries)
{
    load_photo(8, 8);
    pipeline.document.read_ai_shadow(make_plane(8, 8, 0), pipeline.document.ai_shadow_rotation());
    EXPECT_EQ(pipeline.default_parameters(controls.view_mode)->image_ai_shadow, nullptr);
    // The last value of the last row is the one changed, so a test for variation that stops short
    // of the end would miss it.
    test_support::change_ai_shadow(pipeline, [](vel::plane& shadow) { shadow.row(7)[7] = zev::pixel_w{{1}}; });
    EXPECT_EQ(pipeline.default_parameters(controls.view_mode)->image_ai_shadow, &pipeline.document.ai_shadow());
    pipeline.document.read_ai_shadow(make_plane(1, 1, 9), pipeline.document.ai_shadow_rotation());
    EXPECT_EQ(pipeline.default_parameters(controls.view_mode)->image_ai_shadow, nullptr);
}

// Every update record starts as the default one: the whole image from the
// pipeline's own photo, planes, result and crop rectangle, with the overlay;
// a photo that is not 32-bit composes nothing rather than being misread.
TEST_F(UpdateDriver, DefaultRecordReadsThePipelinesOwnImages)
{
    struct row
    {
        const char* name;
        vel::photo_image photo;
        vel::view_mode mode;
        bool photo_view;
    };
    const row rows[] = {
        {"32-bit photo, composite", make_photo(7, 5), vel::view_mode::composite, true},
        {"32-bit photo, mask", make_photo(7, 5), vel::view_mode::mask, true},
        {"8-bit photo", vel::photo_image(zev::image_freeimage(9, 4, static_cast<unsigned char>(7))),
         vel::view_mode::photo, false},
        {"no photo", vel::photo_image(), vel::view_mode::output, false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        // The photo is set before the record is made, because the record's view of it is a pointer
        // and a size taken at that moment.
        pipeline.image_input_rotated = r.photo;
        pipeline.document.fit_crop(QRectF(1.5, 2, 3, 4));
        const auto params = pipeline.default_parameters(r.mode);
        ASSERT_NE(params, nullptr);
        // A null region stands for the whole image.
        EXPECT_TRUE(params->region.isNull());
        const zev::image_access_argb32& photo = params->image_input_rotated;
        if (r.photo_view)
        {
            // The same address, not equal pixels: the record reads the pipeline's photo in place.
            EXPECT_EQ(static_cast<void*>(photo.data), pipeline.image_input_rotated.scan_line(0));
            EXPECT_EQ(photo.width, 7);
            EXPECT_EQ(photo.height, 5);
            // Rows follow each other without padding: row 4 of a photo 7 wide starts at pixel 28.
            EXPECT_EQ(photo.row(4), &photo.data[4 * 7]);
        }
        else
        {
            EXPECT_EQ(photo.data, nullptr);
            EXPECT_EQ(photo.width, 0);
            EXPECT_EQ(photo.height, 0);
        }
        // Addresses are compared from here on, since an update writes through these pointers and a
        // record pointing at copies would leave the pipeline's planes unchanged.
        EXPECT_EQ(params->image_mask_rotated, &pipeline.image_mask_rotated);
        EXPECT_EQ(params->image_mask_stain, &pipeline.stain_plane);
        EXPECT_EQ(params->image_mask_optimized, &pipeline.image_mask_optimized);
        EXPECT_EQ(params->image_mask_brush, &pipeline.document.brush());
        EXPECT_EQ(params->image_mask_polygons, &pipeline.image_mask_polygons);
        EXPECT_EQ(params->image_result, &pipeline.image_result);
        // Null samples mean that every pixel is composed, not a chosen grid.
        EXPECT_EQ(params->samples, nullptr);
        EXPECT_EQ(params->crop, QRectF(1.5, 2, 3, 4));
        EXPECT_TRUE(params->overlay);
        EXPECT_EQ(params->view_mode, r.mode);
    }
}

// The developer's trace lines of the update reach standard output only when
// the environment asks for them.
TEST_F(UpdateDriver, TraceLinesAreWrittenOnlyWhenAskedFor)
{
    load_photo(8, 8);
    // The variable must be read at each update, not once per process, as its value changes between
    // rows. The cast gives the list one element type, which nullptr beside string literals would
    // not.
    for (const char* asked : {static_cast<const char*>(nullptr), "0", "1"})
    {
        SCOPED_TRACE(asked == nullptr ? "unset" : asked);
        if (asked == nullptr)
            ::unsetenv("VELTRIM_TRACE");
        else
            ::setenv("VELTRIM_TRACE", asked, 1);
        testing::internal::CaptureStdout();
        update();
        const std::string written = testing::internal::GetCapturedStdout();
        const bool traced = asked != nullptr && std::string(asked) == "1";
        // Each line must be present with "1" and absent when the variable is unset or "0", so one
        // comparison with traced serves all three rows.
        for (const char* line : {"!!params->image_ai_shadow: 0 ", "fast_mode: 0 ", "params.image_result.size(): 8x8 "})
            EXPECT_EQ(written.find(line) != std::string::npos, traced) << line << " in\n" << written;
    }
    ::unsetenv("VELTRIM_TRACE");
}

// Calls the SSE2 and the AVX2 build directly on the same inputs and expects identical images. The
// width 37 is no multiple of 4 or 8 pixels, so the pixels left over at the end of a row are
// compared too.
TEST_F(UpdateDriver, EachBuildGivesTheSameComposite)
{
    load_photo(37, 11, 0xC0402010u);
    // The AI mask 155 gives the working mask 100 through the neutral ramp.
    pipeline.document.read_ai_mask(make_plane(37, 11, 155));
    pipeline.image_mask_rotated = pipeline.document.ai_mask();
    controls.view_mode = vel::view_mode::composite;
    update();  // the snapshot the two builds read
    auto params = pipeline.default_parameters(controls.view_mode);
    pipeline.update_images_sse2(*params, false);
    // A deep copy, because the second build writes into the same image_result.
    const QImage baseline = pipeline.image_result.impl.copy();
    params = pipeline.default_parameters(controls.view_mode);
    pipeline.update_images_avx2(*params, false);
    EXPECT_EQ(pipeline.image_result.impl, baseline);
    // The mask takes 255 - 100 = 155 from the photo's alpha 192, leaving 37. This ties the shared
    // result to a known value, as two equally wrong builds would still agree.
    EXPECT_EQ(qAlpha(baseline.pixel(3, 3)), 0xC0 - (255 - 100));
}
}  // namespace
}  // namespace pipeline_test
