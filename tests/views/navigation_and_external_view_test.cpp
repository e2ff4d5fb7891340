// The navigator and the external view, offscreen, with hand-built events.
#include <iostream>
#include <memory>
#include <sstream>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "src/views/view_zoom_rules.h"
#include "src/views/zev_graphics_view.h"
#include "src/views/zev_graphics_view_external.h"
#include "src/views/zev_graphics_view_navigation.h"
#include "tests/support/mask_panel_widgets.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/keyboard_state.h"
#include "window_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
// Goes to the viewport, since a QGraphicsView takes its mouse events through that child and not
// directly. sendEvent returns only once the event is handled, so a check can follow at once.
// `button` is the one that caused the event and `buttons` those held after it: a move has none for
// the first, a release leaves its button out of the second.
void send_mouse(QGraphicsView& view, QEvent::Type type, QPoint position, Qt::MouseButton button,
                Qt::MouseButtons buttons)
{
    QMouseEvent event(type, position, view.viewport()->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

// The turn goes into the vertical angle delta, where 120 is one notch; the pixel delta stays
// empty. The modifiers travel in the event alone and do not change what a keyboard modifiers
// source reports.
void send_wheel(QGraphicsView& view, QPoint position, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(position, view.viewport()->mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

// The scene point at the centre of the main view's viewport.
QPointF shown_centre(const QGraphicsView& view)
{
    // QRect::center() rounds down to a whole pixel: (99, 99) for a 200 x 200 viewport. The
    // callers' tolerances have to allow for that.
    return view.mapToScene(view.viewport()->rect().center());
}

// Shown, so that the viewport has its size (offscreen, nothing reaches a screen).
void show(QWidget& widget)
{
    widget.show();
    // A failed wait is recorded, but the test runs on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

// A main view of 200 x 200 on a scene with one unfilled 1000 x 800 item, and
// the navigator of 100 x 100 fitted to it.
struct navigation_scene
{
    // The order counts: the item must be there to be fitted, and the navigator must be shown to
    // have its viewport size before fit_to_items() works out a scale, about 0.1 for 1000 scene
    // pixels in 100.
    navigation_scene()
    {
        item = scene.addRect(0, 0, 1000, 800, Qt::NoPen, Qt::NoBrush);
        main_view.resize(200, 200);
        navigator.resize(100, 100);
        show(main_view);
        show(navigator);
        navigator.fit_to_items();
    }
    // Declared before both views, which take pointers to it, directly or through the main view.
    // Members go in reverse order, so the navigator dies first, then the main view, then the
    // scene.
    QGraphicsScene scene;
    QGraphicsRectItem* item = nullptr;
    zev_graphics_view main_view{&scene, nullptr};
    zev_graphics_view_navigation navigator{&main_view};
};

TEST(Navigator, APressOrADragWithAButtonCentresTheMainViewAndAPlainMoveDoesNot)
{
    navigation_scene s;
    const QPoint middle = s.navigator.mapFromScene(QPointF(500, 400));

    send_mouse(s.navigator, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    // One navigator pixel covers about 10 scene pixels, so a whole-pixel press can't place the
    // centre more exactly than this.
    EXPECT_NEAR(shown_centre(s.main_view).x(), 500, 10);
    EXPECT_NEAR(shown_centre(s.main_view).y(), 400, 10);

    const QPoint lower_right = s.navigator.mapFromScene(QPointF(800, 600));
    send_mouse(s.navigator, QEvent::MouseMove, lower_right, Qt::NoButton, Qt::NoButton);
    EXPECT_NEAR(shown_centre(s.main_view).x(), 500, 10) << "no button: the main view stays";

    // A round leaves the main view at (800, 600), so the next one starts with a press at the
    // middle, to give the drag a way to go. The move itself names no button; only the held ones
    // mark it as a drag.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
    {
        send_mouse(s.navigator, QEvent::MouseButtonPress, middle, button, button);
        send_mouse(s.navigator, QEvent::MouseMove, lower_right, Qt::NoButton, button);
        EXPECT_NEAR(shown_centre(s.main_view).x(), 800, 10) << button;
        EXPECT_NEAR(shown_centre(s.main_view).y(), 600, 10) << button;
        send_mouse(s.navigator, QEvent::MouseButtonRelease, lower_right, button, Qt::NoButton);
    }
}

TEST(Navigator, FramesTheAreaTheMainViewShows)
{
    navigation_scene s;
    s.main_view.centerOn(500, 400);
    const QRect frame = s.navigator.visible_area_frame();
    // 200 view pixels at zoom 1 (less the frame insets) in a navigator that shows 1000 scene pixels in about 100.
    EXPECT_NEAR(frame.width(), 19, 3);
    // The 5 scene pixels between 495 and the true centre 500 are about half a navigator pixel,
    // well inside the tolerance of 2.
    EXPECT_NEAR(frame.center().x(), s.navigator.mapFromScene(QPointF(495, 390)).x(), 2);
}

struct background_case
{
    vel::background_kind background_mode;
    QRgb navigator;  // inside the items' area
    bool external_paints;
    QRgb external;
};

TEST(ViewBackgrounds, FollowTheMainViewsChoice)
{
    navigation_scene s;
    // One colour throughout, so a sampled pixel reads the same wherever the tiling starts.
    s.main_view.background_texture = QImage(2, 2, QImage::Format_ARGB32);
    s.main_view.background_texture.fill(qRgb(200, 10, 10));
    s.navigator.setSceneRect(s.scene.itemsBoundingRect());

    QGraphicsScene own_scene;
    own_scene.addRect(0, 0, 400, 300, Qt::NoPen, Qt::NoBrush);
    // Declared after own_scene, so the view is destroyed before the scene it shows.
    zev_graphics_view_external external(&s.main_view, nullptr, &own_scene);
    // On a scene of its own the external view keeps its own look; the main
    // view's brightness is not its.
    external.setStyleSheet(QStringLiteral("background-color:rgb(40,50,60);"));
    // A colour no row below expects: if it leaked into the external view, the image row would read
    // it instead of (40, 50, 60).
    s.main_view.setStyleSheet(QStringLiteral("background-color:rgb(10,20,30);"));
    external.resize(400, 300);
    show(external);
    external.fit_to_scene();

    // The navigator shows the tile for both transparent and image. The external view tells them
    // apart: for image it leaves the background to its own style sheet.
    const background_case cases[] = {
        {vel::background_kind::transparent, qRgb(200, 10, 10), true, qRgb(200, 10, 10)},
        {vel::background_kind::white, qRgb(255, 255, 255), true, qRgb(255, 255, 255)},
        {vel::background_kind::black, qRgb(0, 0, 0), true, qRgb(0, 0, 0)},
        {vel::background_kind::image, qRgb(200, 10, 10), false, qRgb(40, 50, 60)},
    };
    for (const background_case& c : cases)
    {
        // Neither view is told of the change. Each grab() below paints anew, and so picks up the
        // kind set here.
        s.main_view.painted_background = c.background_mode;
        const QImage navigator = s.navigator.viewport()->grab().toImage();
        // The items have neither pen nor brush, so a pixel inside them shows the background.
        const QPoint inside = s.navigator.mapFromScene(QPointF(300, 300));
        EXPECT_EQ(navigator.pixel(inside), c.navigator) << "navigator, mode " << vel::stored_background_kind(c.background_mode);

        const QImage shown = external.viewport()->grab().toImage();
        const QPoint middle = external.mapFromScene(QPointF(200, 150));
        EXPECT_EQ(shown.pixel(middle), c.external) << "external view, mode " << vel::stored_background_kind(c.background_mode);
    }

    // On the main view's scene it looks like the main view.
    zev_graphics_view_external on_main_scene(&s.main_view, nullptr, nullptr);
    on_main_scene.fit_to_scene();
    EXPECT_EQ(on_main_scene.styleSheet(), s.main_view.styleSheet());

    // Before the first fit (a scene rectangle narrower than 2) nothing is painted.
    s.main_view.painted_background = vel::background_kind::white;
    s.navigator.setSceneRect(0, 0, 1, 1);
    const QImage narrow = s.navigator.viewport()->grab().toImage();
    // Unpainted reads black here, which is why the kind set above is white: with black, painted
    // and unpainted would look alike.
    EXPECT_EQ(narrow.pixel(50, 50), qRgb(0, 0, 0));
}

TEST(ExternalView, FitsOnResizeAndReportsEveryMove)
{
    QGraphicsScene main_scene;
    zev_graphics_view main_view(&main_scene, nullptr);
    QGraphicsScene own_scene;
    own_scene.addRect(0, 0, 400, 300, Qt::NoPen, Qt::NoBrush);
    zev_graphics_view_external external(&main_view, nullptr, &own_scene);
    EXPECT_EQ(external.size(), QSize(800, 600));
    EXPECT_EQ(external.focusPolicy(), Qt::WheelFocus);
    EXPECT_EQ(external.dragMode(), QGraphicsView::ScrollHandDrag);

    // The scene is fitted once the event loop turns.
    show(external);
    QApplication::processEvents();
    EXPECT_EQ(external.sceneRect(), QRectF(0, 0, 400, 300));
    const double at_800 = external.transform().m11();
    // 800 / 400 and 600 / 300 both give 2; the bound leaves room for a margin around the scene.
    EXPECT_GT(at_800, 1.8);

    // Both sizes keep the 4:3 shape of 800 x 600, so the scale must follow the width: about 0.5 at
    // 200 and 4 at 1600, each within a tenth of the width's ratio.
    for (QSize size : {QSize(200, 150), QSize(1600, 1200)})
    {
        external.resize(size);
        QApplication::processEvents();
        EXPECT_NEAR(external.transform().m11(), at_800 * size.width() / 800.0, 0.1 * size.width() / 800.0)
            << size.width();
    }

    // The events are hand-built and the last position repeats, so three signals show that every
    // move event is reported, not just a changed position.
    QSignalSpy moved(&external, &zev_graphics_view_external::moved);
    for (QPoint to : {QPoint(10, 10), QPoint(900, 0), QPoint(900, 0)})
    {
        QMoveEvent move(to, QPoint());
        QApplication::sendEvent(&external, &move);
    }
    ASSERT_EQ(moved.size(), 3);
    EXPECT_EQ(moved.at(2).at(0).value<QWidget*>(), &external);
}

TEST(WheelZoom, FactorTable)
{
    // The rows fit 1 + 0.2 x (delta / 120) x (speed / 100): 60 at speed 50 gives 1 + 0.2 x 0.5 x
    // 0.5 = 1.05. At speed 10000 that would be 21, or -19, which would mirror the view; the factor
    // is one plain step instead.
    struct row
    {
        int delta;
        int speed;
        float factor;
    };
    const row rows[] = {{120, 100, 1.2f}, {-120, 100, 0.8f}, {240, 100, 1.4f}, {-120, 10000, 0.8f},
                        {120, 10000, 1.2f}, {120, 0, 1.0f},   {60, 50, 1.05f}};
    for (const row& r : rows)
        EXPECT_FLOAT_EQ(views::wheel_factor(r.delta, r.speed), r.factor) << r.delta << " at " << r.speed;
}

class ExternalViewWheel : public WindowTest
{
};

TEST_F(ExternalViewWheel, AltOverABrushToolMovesTheSmoothnessElseItZooms)
{
    const auto window = make_window();
    zev_graphics_view_external& external = *vel::rooms(*window).screens.window_external_view;
    external.scene()->addRect(0, 0, 400, 300, Qt::NoPen, Qt::NoBrush);
    external.resize(400, 300);
    show(external);
    external.fit_to_scene();

    // The white brush, the smoothness at 750.
    QAbstractButton& brush = tool_button(*window, 1);
    QAbstractButton& polygon = tool_button(*window, 3);
    brush.click();
    zev::fader& smoothness = widgets_of(vel::rooms(*window).mask).fader_brush_smoothness();
    smoothness.set_value(750, true);
    Qt::KeyboardModifiers held = Qt::AltModifier;
    // The lambda reads `held` by reference, so a later assignment changes the reported keys
    // without a new source. The source must be taken back before `held` goes out of scope.
    zev::set_keyboard_modifiers_source([&held] { return held; });

    const double zoom = external.transform().m11();
    send_wheel(external, QPoint(200, 150), 120, Qt::AltModifier);
    // A notch is worth 20: 750 to 770, then two notches down to 730.
    EXPECT_FLOAT_EQ(smoothness.get_value(), 770);
    send_wheel(external, QPoint(200, 150), -120, Qt::AltModifier);
    send_wheel(external, QPoint(200, 150), -120, Qt::AltModifier);
    EXPECT_FLOAT_EQ(smoothness.get_value(), 730) << "wheel-down lowers the smoothness";
    EXPECT_DOUBLE_EQ(external.transform().m11(), zoom);

    // Some platforms turn Alt + wheel into a horizontal turn.
    QWheelEvent sideways(QPointF(200, 150), external.viewport()->mapToGlobal(QPoint(200, 150)), QPoint(),
                         QPoint(120, 0), Qt::NoButton, Qt::AltModifier, Qt::NoScrollPhase, false);
    // The turn is all in x, with y at 0, and still counts as one notch up: 730 to 750.
    QApplication::sendEvent(external.viewport(), &sideways);
    EXPECT_FLOAT_EQ(smoothness.get_value(), 750);

    // A polygon tool: Alt + wheel zooms, keeping the scene point under the cursor.
    polygon.click();
    const QPointF under = external.mapToScene(QPoint(100, 100));
    send_wheel(external, QPoint(100, 100), 120, Qt::AltModifier);
    EXPECT_NEAR(external.transform().m11(), zoom * 1.2, 1e-6);
    EXPECT_FLOAT_EQ(smoothness.get_value(), 750);
    const QPointF after = external.mapToScene(QPoint(100, 100));
    // 2 / zoom is two view pixels in scene units; scrolling in whole pixels can't hold the point
    // more closely.
    EXPECT_NEAR(after.x(), under.x(), 2 / zoom);
    EXPECT_NEAR(after.y(), under.y(), 2 / zoom);

    // Without a photo the zoom goes no lower than 0.001 and no higher than 100.
    held = Qt::NoModifier;
    // 80 notches overshoot either limit: 1.2 to the 80th is about 2 million, and 100 x 0.8 to the
    // 80th is about 0.000002.
    for (int i = 0; i < 80; ++i)
        send_wheel(external, QPoint(100, 100), 120);
    EXPECT_DOUBLE_EQ(external.transform().m11(), 100.0);
    for (int i = 0; i < 80; ++i)
        send_wheel(external, QPoint(100, 100), -120);
    EXPECT_NEAR(external.transform().m11(), 0.001, 1e-9);

    // The source outlives this test unless removed, and would then read a dead `held`.
    zev::set_keyboard_modifiers_source(nullptr);
    external.hide();
}
}  // namespace

namespace
{
class ExternalViewOfTheWindow : public WindowTest
{
};

TEST_F(ExternalViewOfTheWindow, TheButtonTogglesItAndAnImageUpdateRefitsIt)
{
    const auto window = make_window();
    vel::rooms(*window).pipeline.image_input = vel::photo_image(400, 300, 4);
    vel::rooms(*window).pipeline.image_input_rotated = vel::rooms(*window).pipeline.image_input;
    vel::rooms(*window).viewing.view_mode = vel::view_mode::photo;
    zev_graphics_view_external& external = *vel::rooms(*window).screens.window_external_view;
    vel::rooms(*window).screens.toggle_external_view();
    ASSERT_TRUE(external.isVisible());
    QApplication::processEvents();
    const double fitted = external.transform().m11();
    // Takes the view off its fit, so that the update has something to undo.
    external.scale(3, 3);
    window->update_images(false);
    EXPECT_NEAR(external.transform().m11(), fitted, 1e-9);
    vel::rooms(*window).screens.toggle_external_view();
    EXPECT_FALSE(external.isVisible());

    // Without the window's external view the button only says so.
    zev_graphics_view_external* kept = vel::rooms(*window).screens.window_external_view;
    vel::rooms(*window).screens.window_external_view = nullptr;
    std::ostringstream errors;
    // std::cerr must get its own buffer back before `errors` is destroyed, or later output would
    // go to a dead buffer.
    std::streambuf* previous = std::cerr.rdbuf(errors.rdbuf());
    vel::rooms(*window).screens.toggle_external_view();
    std::cerr.rdbuf(previous);
    EXPECT_EQ(errors.str(), "window_external_view is nullptr!!\n");
    vel::rooms(*window).screens.window_external_view = kept;
}

TEST_F(ExternalViewOfTheWindow, IsReleasedWithTheWindowAndOutlivesItSafelyUntilThen)
{
    auto window = make_window();
    // A QPointer turns null when its object is deleted, which is how the checks below tell a
    // pending delete from a finished one.
    QPointer<zev_graphics_view_external> external = vel::rooms(*window).screens.window_external_view;
    ASSERT_FALSE(external.isNull());
    EXPECT_FALSE(external->isVisible());
    EXPECT_EQ(external->parent(), nullptr) << "a window of its own";
    EXPECT_EQ(external->scene()->parent(), external.data()) << "it owns its scene";
    window.reset();

    // Until the deferred delete runs the view still paints and fits.
    ASSERT_FALSE(external.isNull());
    // The main view went with the window, so fitting and painting below have to manage without it.
    EXPECT_TRUE(external->main_view.isNull());
    external->fit_to_scene();
    external->viewport()->grab();
    // A deferred delete normally waits for a running event loop, which the test has not got, so
    // the posted deletes are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(external.isNull());
}
}  // namespace
