// Editing in the main view with real mouse events: brush dabs and strokes,
// polygon vertices, the crop rectangle's edges, the rotation and alignment
// tools, the photo shift over a background, and panning.
#include <cmath>

#include <QButtonGroup>

#include "src/pipeline/editing_state.h"
#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"
#include "tests/views/view_fixture.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/lineedit.h"
#include "tests/support/window_rooms.h"

namespace
{
// Starts each test with a 400 by 300 photo centred in the view at zoom 1, so one view pixel is one
// photo pixel until a test zooms. Tests name photo pixels, and at() turns them into the view
// positions that the mouse events need.
class Editing : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        load_photo(400, 300);
        view->centerOn(200, 150);
    }

    // The view position of a photo pixel's centre.
    QPoint at(double x, double y) const { return view->mapFromScene(QPointF(x, y)); }
    // One byte of the brush plane: 255 where white was painted, 0 where black was, 127 where
    // nothing was painted or the eraser went. Row and column are not checked, so they must lie
    // within the photo.
    int brush(int x, int y) const { return vel::rooms(*w).pipeline.document.brush().scan_line(y)[x]; }
    void click(QPoint position, Qt::MouseButton button = Qt::LeftButton)
    {
        press(position, button);
        release(position, button);
    }
};

using BrushStrokes = Editing;

// The probes sit just inside and just outside the expected radius. With no smoothness, 19 pixels
// from the centre is still full white, both along the row and up the column, while 23 pixels away
// is untouched.
TEST_F(BrushStrokes, DabHasACoreOf20ViewPixelsAndARimAsWideAsTheSmoothness)
{
    choose_tool(1);
    click(at(200, 150));
    EXPECT_EQ(brush(200, 150), 255);
    EXPECT_EQ(brush(219, 150), 255);
    EXPECT_EQ(brush(200, 131), 255);
    EXPECT_EQ(brush(223, 150), 127);

    // Smoothness 10: hard to 20, fading to 30.
    vel::rooms(*w).editing.set_brush_smoothness(10.0f);
    // Far enough from the first dab that the two cannot overlap. The probes are 19, 25 and 32
    // pixels out: in the core, halfway through the fade from 20 to 30, and past its end.
    click(at(100, 100));
    EXPECT_EQ(brush(119, 100), 255);
    EXPECT_GT(brush(125, 100), 127);
    EXPECT_LT(brush(125, 100), 255);
    EXPECT_EQ(brush(132, 100), 127);

    // At zoom 2 the core is 10 photo pixels.
    vel::rooms(*w).editing.set_brush_smoothness(0.0f);
    // The zoom is given in percent. A core of 20 view pixels covers 20 / 2 = 10 photo pixels here,
    // so 9 pixels out is painted and 12 is not.
    w->set_zoom(200);
    view->centerOn(300, 250);
    click(at(300, 250));
    EXPECT_EQ(brush(309, 250), 255);
    EXPECT_EQ(brush(312, 250), 127);
}

TEST_F(BrushStrokes, BlackPaintsZeroAndTheEraserWrites127)
{
    choose_tool(0);
    click(at(100, 100));
    EXPECT_EQ(brush(100, 100), 0);
    // The eraser goes over the pixel that was just painted 0, so the 127 read afterwards shows
    // that it restores the neutral value rather than finding it there.
    choose_tool(2);
    click(at(100, 100));
    EXPECT_EQ(brush(100, 100), 127);
}

TEST_F(BrushStrokes, ShiftClickContinuesFromTheLastEnd)
{
    choose_tool(1);
    click(at(50, 150));
    // The midpoint is neutral before the second click, so the 255 found there later can come from
    // the joining segment alone.
    EXPECT_EQ(brush(150, 150), 127);
    // The modifier stays held for the mouse events that follow, until another hold() replaces it.
    hold(Qt::ShiftModifier);
    click(at(250, 150));
    // The straight segment between the two clicks.
    EXPECT_EQ(brush(150, 150), 255);
    // 22 pixels beside the segment is outside the core of 20, so the join is a band as wide as a
    // dab and not a filled area.
    EXPECT_EQ(brush(150, 172), 127);
    // The end is stored in photo coordinates and is where the next shift click would start from.
    EXPECT_EQ(view->stroke_end, QPointF(250, 150));
}

TEST_F(BrushStrokes, CtrlShiftSnapsTo15DegreesKeepingTheLength)
{
    choose_tool(1);
    click(at(100, 50));
    hold(Qt::ShiftModifier | Qt::ControlModifier);
    // 200 pixels at 10 degrees from straight down.
    const double a = 10 * M_PI / 180;
    // Sine goes to x and cosine to y because the angle is measured from straight down, the
    // direction in which y grows. The click lands near (135, 247), and 10 degrees is closer to 15
    // than to 0.
    click(at(100 + 200 * std::sin(a), 50 + 200 * std::cos(a)));
    const double b = 15 * M_PI / 180;
    // The same length of 200 at 15 degrees: 100 + 51.8 and 50 + 193.2 round to (152, 243).
    const QPointF expected(std::round(100 + 200 * std::sin(b)), std::round(50 + 200 * std::cos(b)));
    EXPECT_EQ(view->stroke_end, expected);
    const QPoint middle((100 + expected.x()) / 2, (50 + expected.y()) / 2);
    EXPECT_EQ(brush(middle.x(), middle.y()), 255);
}

TEST_F(BrushStrokes, ShiftClickWithoutAnEarlierStrokeOnThisPhotoPaintsOneDab)
{
    choose_tool(1);
    hold(Qt::ShiftModifier);
    click(at(300, 150));
    EXPECT_EQ(brush(300, 150), 255);
    EXPECT_EQ(brush(200, 150), 127);

    // A stroke on the photo before the next load does not continue.
    hold(Qt::NoModifier);
    click(at(50, 50));
    // The new photo has the same size, so a start point kept from the old one would still be valid
    // on it and would paint a segment through (100, 50), halfway between the two clicks.
    load_photo(400, 300);
    hold(Qt::ShiftModifier);
    click(at(150, 50));
    EXPECT_EQ(brush(150, 50), 255);
    EXPECT_EQ(brush(100, 50), 127);
}

// Pressing, moving and releasing ask for different updates: the press a region at full quality,
// each move a region marked fast, and the release the whole image without the fast mark, which
// replaces what the fast ones showed.
TEST_F(BrushStrokes, RegionUpdatesWhileMovingAndOneFullUpdateAtTheRelease)
{
    choose_tool(1);
    press(at(100, 100));
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates[0].whole);
    EXPECT_FALSE(updates[0].fast);
    // The dab at (100, 100) reaches 20 pixels to each side, hence a square of 40 from (80, 80).
    EXPECT_TRUE(updates[0].region.contains(QRect(80, 80, 40, 40)));
    move(at(130, 100));
    move(at(160, 110));
    ASSERT_EQ(updates.size(), 3u);
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_FALSE(updates[i].whole);
        EXPECT_TRUE(updates[i].fast);
    }
    EXPECT_TRUE(updates[2].region.contains(QRect(140, 90, 40, 40)));
    // The region must belong to the last move alone. From x 130 to 160 with a radius of 20 it
    // spans about 110 to 180, 70 pixels; counted from the start of the stroke it would reach 100.
    EXPECT_LT(updates[2].region.width(), 100);
    EXPECT_EQ(brush(145, 105), 255);
    release(at(160, 110));
    ASSERT_EQ(updates.size(), 4u);
    EXPECT_TRUE(updates[3].whole);
    EXPECT_FALSE(updates[3].fast);
    EXPECT_TRUE(vel::rooms(*w).pipeline.document.planes_changed());
}

// A region update shows the region alone: every brush byte a move changes
// lies in it, whichever way the stroke goes and with a smoothness of a
// fraction of a pixel.
TEST_F(BrushStrokes, TheRegionOfAMoveHoldsEveryByteItPainted)
{
    choose_tool(1);
    // The dab's outer radius becomes 20 + 10.5 = 30.5, so a region rounded the wrong way would
    // lose a row or column of faintly painted bytes at the rim.
    vel::rooms(*w).editing.set_brush_smoothness(10.5f);
    // The stroke goes left, then up and right, then down and right, and ends with a step of one
    // pixel, so each side of the region is at some time the leading one.
    const QPoint moves[] = {QPoint(190, 150), QPoint(197, 131), QPoint(230, 170), QPoint(231, 170)};
    press(at(200, 150));
    for (const QPoint& to : moves)
    {
        // Taken before the move, so that the bytes that differ afterwards are those this move
        // painted, not those of earlier ones. The search then covers the whole photo, to find
        // strays far from the region too.
        const vel::plane before = vel::rooms(*w).pipeline.document.brush();
        move(at(to.x(), to.y()));
        const QRect region = updates.back().region;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                if (before.scan_line(y)[x] != brush(x, y))
                {
                    ASSERT_TRUE(region.contains(x, y)) << x << "," << y << " outside the region of the move to "
                                                       << to.x() << "," << to.y();
                }
    }
    release(at(231, 170));
}

TEST_F(BrushStrokes, SpacePansEvenWithTheWhiteBrush)
{
    w->set_zoom(400);
    view->centerOn(200, 150);
    choose_tool(1);
    // Stands for the held space bar: the view reads this flag at the press and pans instead of
    // handing the drag to the brush.
    view->pan_active = true;
    const QPointF centre = view->mapToScene(view->viewport()->rect().center());
    press(QPoint(400, 300));
    move(QPoint(360, 300));
    release(QPoint(360, 300));
    // Dragging 40 view pixels to the left at zoom 4 moves the centre 40 / 4 = 10 photo pixels to
    // the right. The drag began on photo pixel (200, 150), which must stay neutral.
    EXPECT_NEAR(view->mapToScene(view->viewport()->rect().center()).x() - centre.x(), 10, 1);
    EXPECT_EQ(brush(200, 150), 127);
}

TEST_F(BrushStrokes, OutputModeEditsNothing)
{
    vel::rooms(*w).viewing.view_mode = vel::view_mode::output;
    const vel::plane before = vel::rooms(*w).pipeline.document.brush();
    for (const int tool : {1, 4})
    {
        choose_tool(tool);
        press(at(100, 100));
        move(at(150, 120));
        release(at(150, 120));
    }
    // A single comparison covers the plane, which relies on its rows of 400 one-byte pixels lying
    // end to end in memory.
    EXPECT_EQ(std::memcmp(before.scan_line(0), vel::rooms(*w).pipeline.document.brush().scan_line(0), 400 * 300), 0);
    EXPECT_TRUE(vel::rooms(*w).pipeline.document.polygons().polygons().empty());
}

using Polygons = Editing;

TEST_F(Polygons, ClicksBuildAPolygonInsertingAfterTheSelectedVertex)
{
    choose_tool(4);
    click(at(100, 60));
    click(at(300, 60));
    click(at(200, 240));
    ASSERT_EQ(vel::rooms(*w).pipeline.document.polygons().polygons().size(), 1u);
    const vel::mask_polygon& polygon = vel::rooms(*w).pipeline.document.polygons().polygons()[0];
    EXPECT_TRUE(polygon.white);
    ASSERT_EQ(polygon.points.size(), 3u);
    // Vertices are stored as fractions of the photo's size, not as pixels: 300 / 400 = 0.75 across
    // and 240 / 300 = 0.8 down.
    EXPECT_FLOAT_EQ(polygon.points[1].first, 0.75f);
    EXPECT_FLOAT_EQ(polygon.points[2].second, 0.8f);

    // The middle vertex selected, then a click elsewhere goes after it.
    click(at(300, 60));
    // The pair is polygon 0, vertex 1. Clicking an existing vertex selects it and adds none, so
    // the next click makes four points, not five.
    EXPECT_EQ(vel::rooms(*w).pipeline.document.polygons().selected_vertex(), (vel::vertex_index{0, 1}));
    click(at(350, 200));
    const auto& points = vel::rooms(*w).pipeline.document.polygons().polygons()[0].points;
    ASSERT_EQ(points.size(), 4u);
    EXPECT_FLOAT_EQ(points[2].first, 350 / 400.0f);
    // The former third vertex, 200 / 400 = 0.5, has moved to index 3 to make room for the inserted
    // one.
    EXPECT_FLOAT_EQ(points[3].first, 0.5f);
}

TEST_F(Polygons, RightClickOnTheOnlyVertexRemovesThePolygon)
{
    choose_tool(3);
    click(at(100, 100));
    ASSERT_EQ(vel::rooms(*w).pipeline.document.polygons().polygons().size(), 1u);
    EXPECT_FALSE(vel::rooms(*w).pipeline.document.polygons().polygons()[0].white);
    // Read after the vertex was added, so that the difference counts the updates of the deletion
    // alone.
    const long long updates = vel::rooms(*w).image_update_count;
    click(at(100, 100), Qt::RightButton);
    EXPECT_TRUE(vel::rooms(*w).pipeline.document.polygons().polygons().empty());
    EXPECT_EQ(vel::rooms(*w).pipeline.document.polygons().selected_polygon(), -1);
    EXPECT_EQ(vel::rooms(*w).image_update_count, updates + 1) << "the deletion is composed, once";
}

TEST_F(Polygons, VerticesStayWithinHalfAPhotoOutside)
{
    w->set_zoom(25);
    view->centerOn(200, 150);
    choose_tool(4);
    // At zoom 0.25 a view pixel is 4 photo pixels, so this click is at about x = 200 - 398 * 4 =
    // -1392, or -3.5 photo widths, and is held at -0.5. The drag below ends near 4.5 widths and is
    // held at 1.5.
    click(QPoint(2, 2));  // far above and left of the photo
    press(at(200, 150));
    move(QPoint(797, 597));  // dragged far below and right
    release(QPoint(797, 597));
    const auto& points = vel::rooms(*w).pipeline.document.polygons().polygons()[0].points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], (vel::polygon_point{-0.5f, -0.5f}));
    EXPECT_EQ(points[1], (vel::polygon_point{1.5f, 1.5f}));
}

// Polygon vertices and brush dabs take the same photo pixel from the same
// view position, in every view mode, over a background shifted and scaled;
// a vertex is drawn, and picked again, where it was clicked.
TEST_F(Polygons, VerticesAndBrushDabsMapTheSameWayInEveryMode)
{
    struct row
    {
        vel::view_mode view_mode;
        vel::background_kind background_mode;
        double shift_x;
        double shift_y;
        double scale;
    };
    using view_mode = vel::view_mode;
    constexpr vel::background_kind plain = vel::background_kind::transparent;
    constexpr vel::background_kind image = vel::background_kind::image;
    const row rows[] = {{view_mode::photo, plain, 0, 0, 1},         {view_mode::mask, plain, 0, 0, 1},
                        {view_mode::composite, plain, 0, 0, 1},     {view_mode::composite, image, 0, 0, 1},
                        {view_mode::composite, image, 0, 85, 1},    {view_mode::composite, image, -40, 30, 1.5},
                        {view_mode::composite, image, 60, 20, 0.5}, {view_mode::mask, image, 60, 20, 0.5},
                        {view_mode::photo, image, 0, 85, 1.25}};
    // At scale 1 the photo is fitted to the background's width, so in the composite one photo
    // pixel covers 800 / 400 = 2 scene pixels, times the scale.
    load_background(800, 600);  // twice the photo's width
    vel::rooms(*w).pipeline.image_result = vel::view_image(400, 300);
    for (const row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(r.view_mode) << " background "
                                        << vel::stored_background_kind(r.background_mode) << " shift " << r.shift_x << ", " << r.shift_y
                                        << " scale " << r.scale);
        vel::rooms(*w).viewing.view_mode = r.view_mode;
        vel::rooms(*w).editing.set_background(r.background_mode);
        vel::rooms(*w).editing.set_photo_scale(r.scale);
        vel::rooms(*w).editing.set_photo_shift(QPoint(r.shift_x, r.shift_y));
        vel::rooms(*w).viewing.commit_image_shift();
        // The scene takes the background's size only when the composite is shown over an image. In
        // the photo and mask modes it keeps the photo's size, and the shift and scale of those
        // rows must have no effect.
        const bool composite = r.view_mode == vel::view_mode::composite && r.background_mode == image;
        view->setSceneRect(composite ? QRectF(0, 0, 800, 600) : QRectF(0, 0, 400, 300));
        view->resetTransform();
        view->centerOn(composite ? QPointF(400, 300) : QPointF(200, 150));
        // Drops the polygons of the previous row, as the neutral plane below drops its dab, so
        // that a row is judged by its own clicks.
        vel::rooms(*w).pipeline.document.read_polygons({});
        // Scene position of photo pixel (120, 90), with half a pixel added to avoid a boundary.
        // For shift (60, 20) and scale 0.5 it is 60 + 1 * 120 + 0.5 = 180.5 and 20 + 1 * 90 + 0.5
        // = 110.5.
        const QPoint clicked = view->mapFromScene(composite ? QPointF(r.shift_x + 2 * r.scale * 120 + 0.5,
                                                                      r.shift_y + 2 * r.scale * 90 + 0.5)
                                                            : QPointF(120.5, 90.5));

        // The white brush: a dab centred on the photo pixel under the click.
        vel::plane neutral(400, 300);
        neutral.fill(zev::pixel_w{{127}});
        vel::rooms(*w).pipeline.document.read_brush(neutral);
        choose_tool(1);
        click(clicked);
        int painted = 0;
        double sum_x = 0;
        double sum_y = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                if (brush(x, y) == 255)
                {
                    ++painted;
                    sum_x += x;
                    sum_y += y;
                }
        ASSERT_GT(painted, 0);
        // A dab is symmetric, so the mean position of its fully white pixels is its centre,
        // whatever radius the scale gives it.
        const QPointF dab(sum_x / painted, sum_y / painted);

        // A vertex at the same click: the same photo pixel.
        choose_tool(4);
        vel::rooms(*w).pipeline.document.select_polygon(-1);
        click(clicked);
        ASSERT_EQ(vel::rooms(*w).pipeline.document.polygons().polygons().size(), 1u);
        const vel::polygon_point vertex = vel::rooms(*w).pipeline.document.polygons().polygons()[0].points[0];
        EXPECT_NEAR(vertex.first * 400, dab.x(), 1.0);
        EXPECT_NEAR(vertex.second * 300, dab.y(), 1.0);
        // Compared with the intended pixel as well, since brush and polygon could agree with each
        // other and still both be off.
        EXPECT_NEAR(vertex.first * 400, 120, 1.0);
        EXPECT_NEAR(vertex.second * 300, 90, 1.0);

        // A right click on the drawn vertex picks it and removes it.
        click(clicked, Qt::RightButton);
        EXPECT_TRUE(vel::rooms(*w).pipeline.document.polygons().polygons().empty());
    }
}

using CropRectangle = Editing;

TEST_F(CropRectangle, EdgesAreGrabbedInTheirBandsAndDragged)
{
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::shrink_mask, true);
    // Puts the right edge at x = 110, the spot pressed next. Moving it to 150 leaves the left edge
    // at 10, hence a width of 140.
    vel::rooms(*w).pipeline.document.fit_crop(QRectF(10, 10, 100, 100));
    press(at(110, 50));
    EXPECT_TRUE(view->crop_drag_right);
    move(at(150, 50));
    EXPECT_EQ(vel::rooms(*w).pipeline.document.crop(), QRectF(10, 10, 140, 100));
    EXPECT_TRUE(vel::rooms(*w).pipeline.document.crop_user_defined());
    EXPECT_EQ(vel::rooms(*w).viewing.crop_rect_user, vel::rooms(*w).pipeline.document.crop());
    ASSERT_FALSE(updates.empty());
    EXPECT_TRUE(updates.back().whole);
    // Past the left edge: 5 pixels wide.
    move(at(2, 50));
    EXPECT_EQ(vel::rooms(*w).pipeline.document.crop().width(), 5);
    release(at(2, 50));
    EXPECT_FALSE(view->crop_drag_right);

    // The middle of the old rectangle is away from the edge bands, so a press there starts no
    // drag.
    press(at(60, 60));
    EXPECT_FALSE(view->crop_drag_right || view->crop_drag_left || view->crop_drag_top || view->crop_drag_bottom);
    release(at(60, 60));
}

TEST_F(CropRectangle, BandsNarrowWithTheZoom)
{
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::shrink_mask, true);
    vel::rooms(*w).pipeline.document.fit_crop(QRectF(10, 10, 100, 100));
    w->set_zoom(200);
    view->centerOn(60, 60);
    // At zoom 2 this is 4 photo pixels or 8 view pixels past the edge at 110 and still grabs it.
    // The later press at 117 is 14 view pixels away and does not.
    press(at(114, 50));
    EXPECT_TRUE(view->crop_drag_right);
    release(at(114, 50));
    press(at(117, 50));
    EXPECT_FALSE(view->crop_drag_right);
    release(at(117, 50));
}

TEST_F(CropRectangle, AspectRatioFollowsTheFields)
{
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::shrink_mask, true);
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::crop_aspect_kept, true);
    vel::rooms(*w).pipeline.document.fit_crop(QRectF(0, 100, 100, 75));
    press(at(100, 130));
    move(at(300, 130));
    release(at(300, 130));
    // The ratio of 4 to 3 turns a width of 300 into a height of 225. From the old top at 100 that
    // would end at 325, below the photo's 300 rows, so the rectangle moves up to 75.
    EXPECT_EQ(vel::rooms(*w).pipeline.document.crop(), QRectF(0, 0, 300, 225).translated(0, 75));

    // A field at 0: no ratio, and nothing infinite.
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::crop_aspect_denominator, 0.0);
    press(at(300, 150));
    move(at(350, 150));
    release(at(350, 150));
    EXPECT_EQ(vel::rooms(*w).pipeline.document.crop(), QRectF(0, 75, 350, 225));
}

// Presses the spot that grabs the right edge in the earlier test, first with shrink_mask off, then
// with it on but a polygon tool chosen. Either condition alone is enough to prevent the drag.
TEST_F(CropRectangle, NotWithAToolOrOutsideTheBox)
{
    vel::rooms(*w).pipeline.document.fit_crop(QRectF(10, 10, 100, 100));
    press(at(110, 50));
    EXPECT_FALSE(view->crop_drag_right);
    release(at(110, 50));
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::shrink_mask, true);
    choose_tool(3);
    press(at(110, 50));
    EXPECT_FALSE(view->crop_drag_right);
    release(at(110, 50));
}

using RotationTools = Editing;

TEST_F(RotationTools, TwoAlignmentClicksStraightenATiltedLine)
{
    choose_tool(6);
    const double tilt = 3 * M_PI / 180;
    click(at(200, 50));
    EXPECT_EQ(vel::rooms(*w).viewing.alignment_start, QPointF(view->mapToScene(at(200, 50))));
    click(at(200 + 200 * std::tan(tilt), 250));
    // The second click lies 200 * tan(3 degrees) = 10.5 pixels to the side. View positions are
    // whole pixels, so the measured angle is slightly off 3, which the tolerance of 0.3 allows
    // for.
    EXPECT_NEAR(vel::rooms(*w).editing.edits().rotation, 3, 0.3);
    // A default point means that no alignment is pending, so the next click would begin a new
    // line.
    EXPECT_EQ(vel::rooms(*w).viewing.alignment_start, QPointF());
}

TEST_F(RotationTools, RotationDragFollowsTheAngleAroundTheCentre)
{
    choose_tool(5);
    const QPoint centre(400, 300);
    press(centre + QPoint(0, -100));
    move(centre + QPoint(100, 0));
    release(centre + QPoint(100, 0));
    // From straight above the centre to its right is a quarter turn. The sign is left open, so
    // this checks the amount of rotation and not its direction.
    EXPECT_NEAR(std::abs(vel::rooms(*w).editing.edits().rotation), 90, 1);
}

using PhotoShift = ViewTest;

TEST_F(PhotoShift, RightDragMovesThePhotoAtLeastAPixel)
{
    load_photo(200, 100);
    load_background(400, 300);
    vel::rooms(*w).viewing.view_mode = vel::view_mode::composite;
    vel::rooms(*w).editing.set_background(vel::background_kind::image);
    view->setSceneRect(0, 0, 400, 300);
    struct row
    {
        double zoom;
        Qt::KeyboardModifiers held;
        int travel;
        int shift;
    };
    // With shift held a drag counts a tenth: 25 gives 2, and 1 is raised from 0.1 to a full pixel.
    // At zoom 2 a single view pixel is half a scene pixel and moves nothing. Without shift the 7
    // pixels count in full.
    const row rows[] = {{1, Qt::ShiftModifier, 25, 2}, {1, Qt::ShiftModifier, 1, 1}, {2, Qt::ShiftModifier, 1, 0},
                        {1, Qt::NoModifier, 7, 7}};
    for (const row& r : rows)
    {
        w->set_zoom(static_cast<float>(r.zoom * 100));
        // Returns x to 0 and keeps y, because a drag adds to the shift already there and the rows
        // expect theirs from zero.
        vel::rooms(*w).editing.set_photo_shift(QPoint(0, vel::rooms(*w).editing.photo_shift().y()));
        hold(r.held);
        press(QPoint(300, 300), Qt::RightButton);
        move(QPoint(300 + r.travel, 300), Qt::RightButton);
        release(QPoint(300 + r.travel, 300), Qt::RightButton);
        EXPECT_EQ(vel::rooms(*w).editing.photo_shift().x(), r.shift) << r.travel << " at " << r.zoom;
        // After the release the scene image must hold the same shift as the editing state, or the
        // photo would be drawn away from where it is edited.
        EXPECT_EQ(vel::rooms(*w).viewing.scene_image_main->committed_shift_x, r.shift);
    }
}
}  // namespace
