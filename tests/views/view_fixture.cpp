/*
 * Runs the main view of a real window as a bare 800 x 600 widget, with pointer, keys and buttons
 * supplied by the test. One window serves a whole suite, so SetUp returns its images, edits and
 * view state to a fixed start before each test. The load functions write pipeline images directly,
 * and the input functions send Qt events to the viewport, which are handled before the call
 * returns. Requests for image updates are collected in a list through an observer that is
 * connected for the length of one test.
 */
#include "view_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QMouseEvent>
#include <QWheelEvent>

#include "src/pipeline/editing_state.h"
#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"
#include "tests/support/mask_panel_widgets.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/keyboard_state.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/pointer_state.h"
#include "tests/support/window_rooms.h"

// Built by the first SetUp of a suite and destroyed by TearDownTestSuite, so the next suite starts
// with a new window.
std::unique_ptr<MainWindow> ViewTest::shared;
std::vector<QAbstractButton*> ViewTest::made_tools;

void ViewTest::TearDownTestSuite()
{
    // SetUp took the view out of the window. As a child again it is deleted along with the window
    // by Qt's parent ownership.
    if (shared)
        vel::rooms(*shared).viewing.view_main->setParent(shared.get());
    shared.reset();
    vel::window_rooms::instance = nullptr;
    made_tools.clear();
    WindowTest::TearDownTestSuite();
}

void ViewTest::SetUp()
{
    WindowTest::SetUp();
    // Built on first use and then kept, so whatever a test changes in the window stays until a
    // line below resets it.
    if (!shared)
    {
        shared = make_window();
    }
    w = shared.get();
    view = vel::rooms(*w).viewing.view_main;
    vel::window_rooms::instance = w;
    // Without a parent no layout can override the size set below. Changing the parent hides a
    // widget, hence the show() further down. The scroll bars are off so that they take no pixels
    // from the viewport.
    view->setParent(nullptr);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->resize(800, 600);
    view->show();
    view->resetTransform();
    vel::rooms(*w).editing.set_background(vel::background_kind::transparent);
    view->pan_active = false;
    view->update_pending = false;
    view->stroke_end = view->stroke_start = QPointF();
    view->stroke_photo_load = -1;
    // Holds are counted, so one release may not be enough after a test that left some behind. This
    // runs before the observer is connected, so updates set free here are not recorded.
    while (vel::rooms(*w).pipeline.image_updates_held())
        vel::rooms(*w).pipeline.release_image_updates();
    // Written directly, not through show_photo_view, so that none of the switching work runs
    // during the reset.
    vel::rooms(*w).viewing.view_mode = vel::view_mode::photo;
    vel::rooms(*w).viewing.composite_updates_to_skip = 0;
    vel::rooms(*w).viewing.alignment_start = QPointF();
    vel::rooms(*w).pipeline.image_input = vel::photo_image();
    vel::rooms(*w).pipeline.image_input_rotated = vel::photo_image();
    vel::rooms(*w).pipeline.image_result = vel::view_image();
    vel::rooms(*w).pipeline.image_background = vel::photo_image();
    vel::rooms(*w).pipeline.image_background_loaded = vel::photo_image();
    vel::rooms(*w).pipeline.image_background_display = vel::view_image();
    vel::rooms(*w).pipeline.image_output_preview = vel::view_image();
    vel::rooms(*w).pipeline.image_mask_rotated = vel::plane();
    vel::rooms(*w).pipeline.document.read_brush(vel::plane());
    vel::rooms(*w).pipeline.document.read_polygons({});
    vel::rooms(*w).pipeline.document.fit_crop(QRectF());
    vel::rooms(*w).editing.set_photo_scale(1);
    vel::rooms(*w).editing.set_photo_shift(QPoint());
    // The item has its own copy of the shift, so the commit must follow the reset to zero; before
    // it, the last test's shift would be copied.
    vel::rooms(*w).viewing.commit_image_shift();
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::shrink_mask, false);
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::crop_aspect_kept, false);
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::crop_aspect_numerator, 4.0);
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::crop_aspect_denominator, 3.0);
    vel::rooms(*w).editing.set_brush_smoothness(0.0f);
    vel::rooms(*w).editing.set_edit(&vel::photo_edits::rotation, 0.0f);
    choose_tool(-1);
    // A null rectangle makes the view follow the scene's own rectangle again.
    view->setSceneRect(QRectF());
    modifiers_held = Qt::NoModifier;
    // The sources read the fixture's fields when they are called, so a test can change the keys or
    // the pointer halfway through. The pointer is kept in viewport coordinates and converted at
    // each call.
    zev::set_keyboard_modifiers_source([this] { return modifiers_held; });
    zev::set_cursor_position_source([this] { return view->viewport()->mapToGlobal(pointer); });
    zev::set_mouse_buttons_source([] { return Qt::MouseButtons(Qt::NoButton); });
    updates.clear();
    // A null record stands for the whole image and is stored as whole with an empty region;
    // otherwise the region is copied out of the record.
    vel::window_rooms::update_observer = [this](const vel::update_images_parameters* record, bool fast) {
        updates.push_back({record == nullptr, fast, record != nullptr ? record->region : QRect()});
    };
}

void ViewTest::TearDown()
{
    // The observer and two of the sources capture this fixture object, which dies after each test
    // while the window lives on, so they have to be disconnected here.
    vel::window_rooms::update_observer = nullptr;
    zev::set_keyboard_modifiers_source(nullptr);
    zev::set_cursor_position_source(nullptr);
    zev::set_mouse_buttons_source(nullptr);
    WindowTest::TearDown();
}

// No file is read and nothing is composed: input, rotated input and result all get the same opaque
// grey, as for an unrotated photo. The brush and the rotated mask share one plane of the photo's
// size.
void ViewTest::load_photo(int width, int height)
{
    vel::view_image pixels(width, height);
    pixels.impl.fill(0xFF808080u);
    vel::rooms(*w).pipeline.image_input = pixels.to_freeimage();
    vel::rooms(*w).pipeline.image_input_rotated = vel::rooms(*w).pipeline.image_input;
    vel::rooms(*w).pipeline.image_result = pixels;
    vel::plane neutral(width, height);
    neutral.fill(zev::pixel_w{{127}});
    vel::rooms(*w).pipeline.document.read_brush(neutral);
    vel::rooms(*w).pipeline.image_mask_rotated = neutral;
    // Marks a new photo: a stroke that remembers an earlier count no longer matches this one.
    ++vel::rooms(*w).viewing.photo_load_count;
    view->setSceneRect(0, 0, width, height);
}

// Fills the loaded, working and display images alike with a blue that stands out from the photo's
// grey. The background kind and the scene rectangle are left to the caller.
void ViewTest::load_background(int width, int height)
{
    vel::view_image pixels(width, height);
    pixels.impl.fill(0xFF2040A0u);
    vel::rooms(*w).pipeline.image_background_loaded = pixels.to_freeimage();
    vel::rooms(*w).pipeline.image_background = vel::rooms(*w).pipeline.image_background_loaded;
    vel::rooms(*w).pipeline.image_background_display = pixels;
}

// The id is cast without a check; SetUp passes -1 to leave no tool chosen.
void ViewTest::choose_tool(int id)
{
    vel::rooms(*w).editing.set_mask_tool(static_cast<vel::mask_tool>(id));
}

// The delta is the vertical angle in Qt's units, where 120 is one notch of a common wheel. Unlike
// press and move, this leaves the pointer field alone, so a test that needs both to agree calls
// point_at first.
void ViewTest::wheel(QPoint at, int delta, Qt::MouseButtons buttons)
{
    QWheelEvent event(QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, delta), buttons,
                      modifiers_held, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
}

void ViewTest::press(QPoint at, Qt::MouseButton button)
{
    // Set before the event goes out, so that a handler asking the cursor source gets the same
    // place as the event carries.
    pointer = at;
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), button,
                      button, modifiers_held);
    QApplication::sendEvent(view->viewport(), &event);
}

void ViewTest::move(QPoint at, Qt::MouseButtons buttons)
{
    pointer = at;
    // Qt's convention for moves: no button caused the event, and those held down are passed as the
    // state.
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), Qt::NoButton,
                      buttons, modifiers_held);
    QApplication::sendEvent(view->viewport(), &event);
}

void ViewTest::release(QPoint at, Qt::MouseButton button)
{
    pointer = at;
    // The released button is named as the cause but is already gone from the state.
    QMouseEvent event(QEvent::MouseButtonRelease, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), button,
                      Qt::NoButton, modifiers_held);
    QApplication::sendEvent(view->viewport(), &event);
}

// Sends no event; the new place counts from the next time the cursor source is asked, for example
// by a paint.
void ViewTest::point_at(QPoint at)
{
    pointer = at;
}

double ViewTest::zoom() const
{
    // The horizontal scale equals the zoom as long as the view is neither rotated nor sheared; 1.0
    // is 100 percent.
    return view->transform().m11();
}
