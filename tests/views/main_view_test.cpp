// The main view's zoom: the wheel at the cursor and its limits, the photo
// scale and the brush smoothness on the wheel, set_zoom, the checkerboard.
#include <cmath>
#include <limits>

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>

#include "src/document/brush_record.h"
#include "src/document/side_file_keeper.h"
#include "src/views/scene_image.h"
#include "src/views/view_geometry.h"
#include "src/views/zev_graphics_view.h"
#include "tests/support/panel_widgets.h"
#include "tests/views/view_fixture.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/fader.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/window_rooms.h"

namespace
{
vel::photo_image grey_photo(int width, int height)
{
    // One byte per pixel: what the zoom reads of the photo is its size.
    return vel::photo_image(zev::image_freeimage(width, height, static_cast<unsigned char>(128)));
}

class MainViewZoom : public ViewTest
{
protected:
    // A 200 x 100 photo over a 400 x 300 image background, scaled by one
    // Ctrl+wheel notch at the view's centre (Ctrl still held).
    void photo_scaled_over_an_image_background()
    {
        load_photo(200, 100);
        load_background(400, 300);
        vel::rooms(*w).viewing.view_mode = vel::view_mode::composite;
        vel::rooms(*w).editing.set_background(vel::background_kind::image);
        hold(Qt::ControlModifier);
        wheel(QPoint(400, 300), 120);
    }
};

// Each window's views reach the window they show, whichever window was made
// last, and none once it is gone.
class ViewHost : public WindowTest
{
};

TEST_F(ViewHost, EachWindowsViewsReachTheirOwnWindow)
{
    auto first = make_window();
    auto second = make_window();
    EXPECT_EQ(vel::rooms(*first).viewing.view_main->window_host(), &vel::rooms(*first).viewing);
    EXPECT_EQ(vel::rooms(*second).viewing.view_main->window_host(), &vel::rooms(*second).viewing);
    zev_graphics_view* const first_view = vel::rooms(*first).viewing.view_main;
    second.reset();
    EXPECT_EQ(first_view->window_host(), &vel::rooms(*first).viewing);
    first_view->forget_host();
    EXPECT_EQ(first_view->window_host(), nullptr);
}

TEST_F(MainViewZoom, OneNotchZoomsBy12Or08AndKeepsThePointUnderTheCursor)
{
    vel::rooms(*w).pipeline.image_input_rotated = grey_photo(4000, 3000);
    view->setSceneRect(0, 0, 4000, 3000);
    view->centerOn(2000, 1500);
    const QPoint cursor(200, 150);
    const QPointF under = view->mapToScene(cursor);
    wheel(cursor, 120);
    EXPECT_NEAR(zoom(), 1.2, 1e-6);
    const QPoint now = view->mapFromScene(under);
    EXPECT_LE(std::abs(now.x() - cursor.x()), 1);
    EXPECT_LE(std::abs(now.y() - cursor.y()), 1);
    wheel(cursor, -120);
    EXPECT_NEAR(zoom(), 1.2 * 0.8, 1e-6);

    // A huge speed still zooms one step out, not reversed.
    vel::rooms(*w).settings.settings.setValue(QStringLiteral("settings_mouse_wheel_speed"), 10000);
    view->resetTransform();
    wheel(cursor, -120);
    EXPECT_NEAR(zoom(), 0.8, 1e-6);
    vel::rooms(*w).settings.settings.remove(QStringLiteral("settings_mouse_wheel_speed"));
}

TEST_F(MainViewZoom, LimitsFollowThePhotosLargerSide)
{
    vel::rooms(*w).pipeline.image_input_rotated = grey_photo(4000, 3000);
    for (int i = 0; i < 40; ++i)
        wheel(QPoint(400, 300), -120);
    EXPECT_NEAR(zoom(), 0.025, 1e-9);
    for (int i = 0; i < 60; ++i)
        wheel(QPoint(400, 300), 120);
    EXPECT_NEAR(zoom(), 100, 1e-9);

    vel::rooms(*w).pipeline.image_input_rotated = vel::photo_image();
    view->resetTransform();
    for (int i = 0; i < 40; ++i)
        wheel(QPoint(400, 300), -120);
    EXPECT_NEAR(zoom(), 0.001, 1e-9);
}

TEST_F(MainViewZoom, ZoomChangedRunsAfterEveryZoom)
{
    int calls = 0;
    const auto kept = view->zoom_changed;
    view->zoom_changed = [&calls] { ++calls; };
    wheel(QPoint(10, 10), 120);
    wheel(QPoint(10, 10), -120);
    view->zoom_changed = kept;
    EXPECT_EQ(calls, 2);
}

TEST_F(MainViewZoom, CtrlWheelScalesThePhotoOverAnImageBackgroundKeepingItsCentre)
{
    photo_scaled_over_an_image_background();
    EXPECT_FLOAT_EQ(vel::rooms(*w).editing.photo_scale(), 1.1f);
    EXPECT_EQ(zoom(), 1.0);
    // The photo spans 400 x 1.1 = 440 background pixels: 20 more on each side.
    EXPECT_EQ(vel::rooms(*w).editing.photo_shift().x(), -20);
    EXPECT_EQ(vel::rooms(*w).editing.photo_shift().y(), -10);

    hold(Qt::ControlModifier | Qt::ShiftModifier);
    wheel(QPoint(400, 300), -120);
    EXPECT_FLOAT_EQ(vel::rooms(*w).editing.photo_scale(), 1.1f * (1 - 0.2f / 40));

    // The right button does the same without Ctrl.
    hold(Qt::NoModifier);
    const float before = vel::rooms(*w).editing.photo_scale();
    wheel(QPoint(400, 300), 120, Qt::RightButton);
    EXPECT_FLOAT_EQ(vel::rooms(*w).editing.photo_scale(), before * 1.1f);
}

// The placement a wheel turn sets is the editing state's: the side file's
// record takes it from there, and a placement read back from a side file is
// what the main view paints and maps the photo by.
TEST_F(MainViewZoom, ThePlacementAWheelSetsIsRecordedAndARestoredOneIsPainted)
{
    photo_scaled_over_an_image_background();
    hold(Qt::NoModifier);
    vel::brush_record record = vel::rooms(*w).side_files.capture_brush_state(false);
    EXPECT_FLOAT_EQ(record.value(vel::record_value::photo_scale).value_or(0), 1.1f);
    EXPECT_EQ(record.number(vel::record_number::photo_shift_x).value_or(0), -20);
    EXPECT_EQ(record.number(vel::record_number::photo_shift_y).value_or(0), -10);

    record.values[vel::record_value::photo_scale] = 0.5f;
    record.numbers[vel::record_number::photo_shift_x] = 30;
    record.numbers[vel::record_number::photo_shift_y] = 40;
    vel::rooms(*w).side_files.apply_brush_record(record);
    EXPECT_FLOAT_EQ(vel::rooms(*w).editing.photo_scale(), 0.5f);
    EXPECT_EQ(vel::rooms(*w).editing.photo_shift(), QPoint(30, 40));
    const scene_image* item = vel::rooms(*w).viewing.scene_image_main;
    EXPECT_EQ(QPoint(item->committed_shift_x, item->committed_shift_y), QPoint(30, 40));
    // A photo pixel lands at shift + position x 2 (background over photo
    // width) x 0.5 (the scale) in the scene, and back.
    EXPECT_EQ(views::scene_position(vel::rooms(*w).viewing, QPointF(10, 20)), QPointF(40, 60));
    EXPECT_EQ(views::photo_position(vel::rooms(*w).viewing, QPointF(40, 60)), QPointF(10, 20));
}

TEST_F(MainViewZoom, ShiftWheelWithABrushChangesTheSmoothness)
{
    zev::fader* fader = &widgets_of(vel::rooms(*w).mask).fader_brush_smoothness();
    fader->set_value(750, false);
    choose_tool(1);
    hold(Qt::ShiftModifier);
    wheel(QPoint(400, 300), 120);
    EXPECT_EQ(fader->get_value(), 770);
    wheel(QPoint(400, 300), -120);
    wheel(QPoint(400, 300), -120);
    EXPECT_EQ(fader->get_value(), 730);
    EXPECT_EQ(zoom(), 1.0);

    // A polygon tool: the wheel zooms.
    choose_tool(3);
    wheel(QPoint(400, 300), 120);
    EXPECT_EQ(fader->get_value(), 730);
    EXPECT_NEAR(zoom(), 1.2, 1e-6);
}

TEST_F(MainViewZoom, SetZoomFallsBackTo100)
{
    const float cases[][2] = {{0, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}, {20000, 1}, {0.02f, 0.0002f},
                              {250, 2.5f}};
    for (const auto& c : cases)
    {
        view->resetTransform();
        view->setTransform(QTransform(1, 0, 0, 1, 7, 9));
        w->set_zoom(c[0]);
        EXPECT_NEAR(view->transform().m11(), c[1], 1e-7) << c[0];
        EXPECT_NEAR(view->transform().m22(), c[1], 1e-7) << c[0];
        EXPECT_EQ(view->transform().dx(), 7);
    }
}

TEST_F(MainViewZoom, ZoomBoxShowsTheZoomWithItsDecimals)
{
    const QComboBox& box = widgets_of(vel::rooms(*w).navigation).combo_zoom();
    const std::pair<float, const char*> rows[] = {{9.99f, "9.99%"}, {10, "10.0%"}, {100, " 100%"}, {2500, "2500%"}};
    for (const auto& [percent, text] : rows)
    {
        w->set_zoom(percent);
        EXPECT_EQ(box.currentText(), QString::fromLatin1(text));
    }
}

TEST_F(MainViewZoom, CheckerboardTileOfTheGridSettings)
{
    view->update_grid();
    const QImage& tile = view->background_texture;
    ASSERT_EQ(tile.size(), QSize(40, 40));
    EXPECT_EQ(tile.pixel(5, 5), 0xFF808080u);
    EXPECT_EQ(tile.pixel(35, 35), 0xFF808080u);
    EXPECT_EQ(tile.pixel(25, 5), 0xFFFFFFFFu);
    EXPECT_EQ(tile.pixel(5, 25), 0xFFFFFFFFu);

    vel::rooms(*w).settings.settings.setValue(QStringLiteral("settings_grid_size"), 0);
    view->update_grid();
    EXPECT_TRUE(view->background_texture.isNull());
    vel::rooms(*w).settings.settings.remove(QStringLiteral("settings_grid_size"));
    view->update_grid();
}

TEST_F(MainViewZoom, SpaceTurnsDragsIntoPanning)
{
    QKeyEvent press_space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(view, &press_space);
    EXPECT_TRUE(view->pan_active);
    QKeyEvent release_space(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(view, &release_space);
    EXPECT_FALSE(view->pan_active);
}
}  // namespace
