// The scene items and the view modes: the item's extent per mode, what it
// paints, the zoom conversion between photo and background pixels, the
// skipped composite updates and the fitting.
#include <QCoreApplication>
#include <QImage>

#include "src/pipeline/editing_state.h"
#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"
#include "tests/views/view_fixture.h"
#include "toolkit/widgets/checkbox.h"
#include "tests/support/window_rooms.h"

namespace
{
// The tests here set these images for their dimensions, from which the item's extent, the scene
// rectangle and the zoom are worked out. The pixel values are not compared.
vel::photo_image sized(int width, int height)
{
    return vel::photo_image(zev::image_freeimage(width, height, static_cast<unsigned char>(128)));
}

using SceneItems = ViewTest;

// The state builds up stage by stage: no image, a mask, a photo, then a background and an output
// preview. Later tables count on what the earlier stages left behind, so the blocks cannot be
// reordered.
TEST_F(SceneItems, BoundingRectanglePerMode)
{
    scene_image& item = *vel::rooms(*w).viewing.scene_image_main;
    struct row
    {
        vel::view_mode mode;
        QRectF without;
    };
    using view_mode = vel::view_mode;
    // With nothing loaded the item still has a 1 x 1 extent, not an empty one. The background view
    // differs: it has a 160 x 80 placeholder centred on the scene origin, hence the negative
    // corner.
    const row empty_rows[] = {{view_mode::photo, {0, 0, 1, 1}}, {view_mode::mask, {0, 0, 1, 1}},
                              {view_mode::background, {-80, -40, 160, 80}}, {view_mode::composite, {0, 0, 1, 1}},
                              {view_mode::output, {0, 0, 1, 1}}};
    for (const row& r : empty_rows)
    {
        vel::rooms(*w).viewing.view_mode = r.mode;
        EXPECT_EQ(item.boundingRect(), r.without) << static_cast<int>(r.mode);
    }
    // A mask without a photo frames the mask view by its own size.
    vel::plane mask(30, 20);
    vel::rooms(*w).pipeline.image_mask_rotated = mask;
    vel::rooms(*w).viewing.view_mode = vel::view_mode::mask;
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 30, 20));

    // The mask view shows the mask over the photo, and the output view shows
    // the photo until there is an output preview: both take the photo's size.
    vel::rooms(*w).pipeline.image_input_rotated = sized(60, 40);
    // Both tables are indexed by the number of the view mode, in the order photo, mask,
    // background, composite, output, so a change to the enum's order has to be made here too. The
    // 30 x 20 mask is still set, yet entry 1 is 60 x 40: the photo's size wins over the mask's.
    const QRectF photo_only[] = {{0, 0, 60, 40}, {0, 0, 60, 40}, {-80, -40, 160, 80}, {0, 0, 60, 40}, {0, 0, 60, 40}};
    for (int mode = 0; mode < 5; ++mode)
    {
        vel::rooms(*w).viewing.view_mode = static_cast<vel::view_mode>(mode);
        EXPECT_EQ(item.boundingRect(), photo_only[mode]) << mode;
    }
    vel::rooms(*w).pipeline.image_background = sized(90, 70);
    vel::rooms(*w).pipeline.image_output_preview = vel::view_image(50, 50);
    // The loaded background replaces the placeholder's rectangle, and the preview now gives the
    // output view its own size. The composite stays at 60 x 40 because SetUp left the background
    // kind at transparent.
    const QRectF expected[] = {{0, 0, 60, 40}, {0, 0, 60, 40}, {0, 0, 90, 70}, {0, 0, 60, 40}, {0, 0, 50, 50}};
    for (int mode = 0; mode < 5; ++mode)
    {
        vel::rooms(*w).viewing.view_mode = static_cast<vel::view_mode>(mode);
        EXPECT_EQ(item.boundingRect(), expected[mode]) << mode;
    }
    vel::rooms(*w).viewing.view_mode = vel::view_mode::composite;
    // With the image kind chosen the composite is measured in background pixels, so its extent
    // goes from 60 x 40 to 90 x 70.
    vel::rooms(*w).editing.set_background(vel::background_kind::image);
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 90, 70));
}

TEST_F(SceneItems, PaintsTheImageOfTheModeOverTheFill)
{
    load_photo(100, 80);
    // Opaque green differs from both the grey of load_photo and the white fill below, so the exact
    // comparison in the middle fails if either of them is painted there instead.
    vel::rooms(*w).pipeline.image_result.impl.fill(0xFF00FF00u);
    vel::rooms(*w).editing.set_background(vel::background_kind::white);
    view->setSceneRect(0, 0, 100, 80);
    view->centerOn(50, 40);
    QImage shown = view->viewport()->grab().toImage();
    // The 100 x 80 scene is smaller than the viewport, so the viewport point is asked of the view
    // and not computed from the scene coordinates.
    const QPoint middle = view->mapFromScene(QPointF(50, 40));
    EXPECT_EQ(shown.pixel(middle), 0xFF00FF00u);

    // The crop rectangle in red over the photo while "Shrink Mask" is ticked.
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::shrink_mask, true);
    vel::rooms(*w).pipeline.document.fit_crop(QRectF(10, 10, 50, 40));
    shown = view->viewport()->grab().toImage();
    // The crop runs from (10, 10) to (60, 50), so (10, 30) lies halfway down its left edge, away
    // from the corners. Bare green would read red 0 and green 255; the loose limits accept a red
    // line that is blended with the photo under it.
    const QColor edge = shown.pixelColor(view->mapFromScene(QPointF(10, 30)));
    EXPECT_GT(edge.red(), 100);
    EXPECT_LT(edge.green(), 200);
}

TEST_F(SceneItems, BackgroundViewWithoutBackgroundShowsThePlaceholderAt100Percent)
{
    vel::rooms(*w).viewing.view_mode = vel::view_mode::background;
    view->setSceneRect(vel::rooms(*w).viewing.scene_image_main->boundingRect());
    // Zoom 50 is set on purpose to be overruled: the paint itself brings the view back to 100
    // percent. The first grab is there for that effect, and the second takes the picture at the
    // final zoom.
    w->set_zoom(50);
    view->viewport()->grab();
    EXPECT_EQ(zoom(), 1.0);
    const QImage shown = view->viewport()->grab().toImage();
    // Inside the rounded box, off the text: the dark gradient.
    const QColor inside = shown.pixelColor(view->mapFromScene(QPointF(-75, 35)));
    EXPECT_GE(inside.red(), 30);
    EXPECT_LE(inside.red(), 75);
    EXPECT_EQ(inside.red(), inside.blue());
}

TEST_F(SceneItems, CompositeOverABackgroundIsInBackgroundPixels)
{
    // 6000 x 4000 photo at 50 %, a 3000 x 2000 background at scale 1.
    vel::rooms(*w).pipeline.image_input_rotated = sized(6000, 4000);
    vel::rooms(*w).pipeline.image_background = sized(3000, 2000);
    vel::rooms(*w).editing.set_background(vel::background_kind::image);
    // The hold is not released in this test; the loop in SetUp releases it before the next one.
    vel::rooms(*w).pipeline.hold_image_updates();
    vel::rooms(*w).viewing.set_view_scene_rect(QRectF(0, 0, 6000, 4000));
    w->set_zoom(50);
    view->centerOn(3000, 2000);
    vel::rooms(*w).viewing.show_composite_view();
    EXPECT_EQ(vel::rooms(*w).viewing.view_mode, vel::view_mode::composite);
    EXPECT_EQ(view->sceneRect(), QRectF(0, 0, 3000, 2000));
    EXPECT_NEAR(zoom(), 2.0, 0.02);
    vel::rooms(*w).viewing.show_photo_view();
    EXPECT_EQ(vel::rooms(*w).viewing.view_mode, vel::view_mode::photo);
    // Going back has to undo the conversion: the scene rectangle is in photo pixels again and the
    // zoom returns to the 50 percent set at the start.
    EXPECT_EQ(view->sceneRect(), QRectF(0, 0, 6000, 4000));
    EXPECT_NEAR(zoom(), 0.5, 0.01);
}

TEST_F(SceneItems, SameSceneRectangleTwiceLeavesTheVisibleRegion)
{
    vel::rooms(*w).pipeline.image_input_rotated = sized(6000, 4000);
    vel::rooms(*w).viewing.set_view_scene_rect(QRectF(0, 0, 6000, 4000));
    w->set_zoom(50);
    // At 50 percent the 800 x 600 view covers about 1600 x 1200 scene pixels, so this centre is
    // clear of the scene's edges and also off its middle at (3000, 2000). A second call that
    // centred or fitted the view again would therefore move the region.
    view->centerOn(1000, 1000);
    const QRectF before = view->mapToScene(view->viewport()->rect()).boundingRect();
    vel::rooms(*w).viewing.set_view_scene_rect(QRectF(0, 0, 6000, 4000));
    EXPECT_EQ(view->mapToScene(view->viewport()->rect()).boundingRect(), before);
}

TEST_F(SceneItems, CompositeSwitchesSkipQueuedUpdates)
{
    // Each switch to the composite uses up one skip instead of asking for an update: 2 becomes 1,
    // then 0, and the third switch gets through. That one arrives without a record, which the
    // fixture notes as whole.
    vel::rooms(*w).viewing.composite_updates_to_skip = 2;
    vel::rooms(*w).viewing.show_composite_view();
    vel::rooms(*w).viewing.show_composite_view();
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(vel::rooms(*w).viewing.composite_updates_to_skip, 0);
    vel::rooms(*w).viewing.show_composite_view();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0].whole);
    EXPECT_FALSE(updates[0].fast);
}

TEST_F(SceneItems, ViewModeButtonFollowsEverySwitch)
{
    std::vector<vel::view_mode> shown;
    // The window is shared with the suite's other tests, so its own callback is kept to be put
    // back at the end.
    const auto kept = vel::rooms(*w).viewing.on_view_mode_button;
    vel::rooms(*w).viewing.on_view_mode_button = [&shown](vel::view_mode mode) { shown.push_back(mode); };
    // Plain functions: the sanitizer build of GCC calls a member pointer here
    // on the wrong object.
    const std::pair<void (*)(MainWindow&), vel::view_mode> switches[] = {
        {[](MainWindow& window) { vel::rooms(window).viewing.show_mask_view(); }, vel::view_mode::mask},
        {[](MainWindow& window) { vel::rooms(window).viewing.show_background_view(); }, vel::view_mode::background},
        {[](MainWindow& window) { vel::rooms(window).viewing.show_output_view(); }, vel::view_mode::output},
        {[](MainWindow& window) { vel::rooms(window).viewing.show_composite_view(); }, vel::view_mode::composite},
        {[](MainWindow& window) { vel::rooms(window).viewing.show_photo_view(); }, vel::view_mode::photo}};
    // SetUp leaves the photo mode on, and the photo row comes last, so every row is a real change
    // of mode. Only the latest report is compared, so a switch may report more than once.
    for (const auto& [show, mode] : switches)
    {
        show(*w);
        EXPECT_EQ(vel::rooms(*w).viewing.view_mode, mode);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), mode);
    }
    // The replacement refers to the local vector, which ends with this test while the window lives
    // on.
    vel::rooms(*w).viewing.on_view_mode_button = kept;
}

TEST_F(SceneItems, FittingNeverShowsLessThanTenPercent)
{
    // Fitting 100000 pixels into a view 800 wide would need a zoom of about 0.008, so the lower
    // limit of 0.1 decides.
    vel::rooms(*w).pipeline.image_input_rotated = sized(100000, 10);
    vel::rooms(*w).viewing.fit_views(true);
    EXPECT_NEAR(zoom(), 0.1, 1e-6);
    vel::rooms(*w).pipeline.image_input_rotated = sized(400, 300);
    vel::rooms(*w).viewing.fit_views(true);
    // Here the limit plays no part: 800 / 400 and 600 / 300 both give 2, and the tolerance leaves
    // room for the margin that fitting keeps around the picture.
    EXPECT_NEAR(zoom(), 1.96, 0.05);
}

TEST_F(SceneItems, CommitCopiesTheEditingStatesShift)
{
    scene_image& item = *vel::rooms(*w).viewing.scene_image_main;
    vel::rooms(*w).editing.set_photo_shift(QPoint(12, -7));
    // Setting the shift changes the editing state alone. The item keeps its committed copy, which
    // SetUp brought to zero, until commit_image_shift runs.
    EXPECT_EQ(item.committed_shift_x, 0);
    vel::rooms(*w).viewing.commit_image_shift();
    EXPECT_EQ(item.committed_shift_x, 12);
    EXPECT_EQ(item.committed_shift_y, -7);
}
}  // namespace
