/*
 * Sends synthetic key presses to a live main window and checks what they reach: buttons, zoom,
 * mask tools, polygon points and the window's own state. The fixture makes, shows and activates a
 * window before a test body runs, and the tests look into it through vel::rooms and widgets_of.
 * The PanelBlocks tests need no window and check the step that held modifiers give and the look of
 * a tool button. The last two tests press keys in other top-level windows to check the log's
 * shortcuts. The source of keyboard modifiers and the log outlive a single test, so tests that
 * change them set them back or hide the log again.
 */
#include <cmath>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "src/views/zev_graphics_view.h"
#include "src/pipeline/editing_state.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "src/window/panel_blocks.h"
#include "tests/support/panel_widgets.h"
#include "tests/window/window_fixture.h"
#include "tests/support/panel_widgets.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/log/application_log.h"
#include "toolkit/widgets/keyboard_state.h"

namespace
{
// Holds one active window per test. Keys go to the window and not to the button they are meant
// for, so a click seen in a test has come by way of a shortcut.
class KeyTable : public WindowTest
{
protected:
    // A fatal failure here keeps the test body from running, so no test presses keys in a window
    // that did not become active.
    void SetUp() override
    {
        WindowTest::SetUp();
        window = make_window();
        window->show();
        window->activateWindow();
        // Qt matches a shortcut against the active window, and activation comes from the window
        // system some time after the request, hence the wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // The window must end while the base fixture is still set up. Left to the member's
        // destructor it would go after WindowTest::TearDown.
        window.reset();
        // The source is not part of the window, so one installed by a test would otherwise be read
        // by the tests after it.
        zev::set_keyboard_modifiers_source(nullptr);
        WindowTest::TearDown();
    }
    // Zoom in percent, read back from the horizontal scale of the main view: a scale of 1.5 is
    // 150. It reads the view itself and not a stored number, so it shows what set_zoom really did.
    float zoom() const { return static_cast<float>(vel::rooms(*window).viewing.view_main->transform().m11() * 100); }

    // Sole owner; reset in TearDown, ahead of the base class.
    std::unique_ptr<MainWindow> window;
};

// Every key that clicks a button. A panel that builds one of these buttons
// makes its row run against the real button.
TEST_F(KeyTable, EachKeyClicksItsButton)
{
    struct row
    {
        QKeySequence key;
        // Points at the local pointer variable and not at the button, so what stands in the
        // variable can still change after the table is written.
        zev::button_dark** button;
    };
    // The deduced type has to be exactly zev::button_dark*, because the table takes the variable's
    // address as zev::button_dark**. A pointer to a derived button would not convert.
    auto* photo_prev = &widgets_of(vel::rooms(*window).photo).b_photo_prev();
    auto* photo_next = &widgets_of(vel::rooms(*window).photo).b_photo_next();
    zev::button_dark* view_photo = &widgets_of(vel::rooms(*window).header).b_view_photo();
    zev::button_dark* view_mask = &widgets_of(vel::rooms(*window).header).b_view_mask();
    zev::button_dark* view_background = &widgets_of(vel::rooms(*window).header).b_view_background();
    zev::button_dark* view_composite = &widgets_of(vel::rooms(*window).header).b_view_composite();
    zev::button_dark* view_output = &widgets_of(vel::rooms(*window).header).b_view_output();
    zev::button_dark* help = &widgets_of(vel::rooms(*window).header).b_help();
    zev::button_dark* zoom_fit = &widgets_of(vel::rooms(*window).navigation).b_zoom_fit();
    zev::button_dark* zoom_100 = &widgets_of(vel::rooms(*window).navigation).b_zoom_100();
    zev::button_dark* copy_markings = &widgets_of(vel::rooms(*window).mask).b_copy_markings();
    zev::button_dark* paste_markings = &widgets_of(vel::rooms(*window).mask).b_paste_markings();
    zev::button_dark* brush_black = &widgets_of(vel::rooms(*window).mask).button_brush_black();
    zev::button_dark* brush_white = &widgets_of(vel::rooms(*window).mask).button_brush_white();
    zev::button_dark* eraser = &widgets_of(vel::rooms(*window).mask).button_eraser();
    zev::button_dark* polygon_black = &widgets_of(vel::rooms(*window).mask).button_polygon_black();
    zev::button_dark* polygon_white = &widgets_of(vel::rooms(*window).mask).button_polygon_white();
    zev::button_dark* highlight_markings = &widgets_of(vel::rooms(*window).mask).b_highlight_markings();
    // The rows hold addresses of the locals above, so those must live as long as the table. The
    // const covers the row's own members, not the pointers they lead to.
    const row rows[] = {
        {QKeySequence(Qt::Key_F1), &view_photo},
        {QKeySequence(Qt::Key_F2), &view_mask},
        {QKeySequence(Qt::Key_F3), &view_background},
        {QKeySequence(Qt::Key_F4), &view_composite},
        {QKeySequence(Qt::Key_F5), &view_output},
        {QKeySequence(Qt::CTRL + Qt::Key_C), &copy_markings},
        {QKeySequence(Qt::CTRL + Qt::Key_V), &paste_markings},
        {QKeySequence(Qt::Key_1), &brush_black},
        {QKeySequence(Qt::Key_2), &brush_white},
        {QKeySequence(Qt::Key_3), &eraser},
        {QKeySequence(Qt::Key_4), &polygon_black},
        {QKeySequence(Qt::Key_5), &polygon_white},
        {QKeySequence(Qt::Key_B), &highlight_markings},
        {QKeySequence(Qt::Key_H), &help},
        {QKeySequence(Qt::CTRL + Qt::Key_Left), &photo_prev},
        {QKeySequence(Qt::CTRL + Qt::Key_Right), &photo_next},
        {QKeySequence(Qt::CTRL + Qt::Key_0), &zoom_fit},
        {QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_0), &zoom_100},
    };
    // Buttons that no panel has built yet get stand-ins with their keys.
    std::vector<MainWindow::key_binding> stand_ins;
    for (const row& r : rows)
    {
        zev::button_dark*& button = *r.button;
        if (button == nullptr)
        {
            button = new zev::button_dark(window.get());
            stand_ins.push_back({r.key, button});
        }
    }
    window->install_button_shortcuts(stand_ins);

    // The rows share one window, so each key meets the state the keys before it left: mask_view,
    // for example, is pressed while the photo view was chosen last.
    for (const row& r : rows)
    {
        // A fresh spy for each row counts that row's clicks alone.
        QSignalSpy clicks(*r.button, &QAbstractButton::clicked);
        QTest::keySequence(window.get(), r.key);
        // Exactly one: zero means the key is not bound, or is bound twice, which Qt treats as
        // ambiguous and does not click; two means a single press was handled twice.
        EXPECT_EQ(clicks.count(), 1) << r.key.toString().toStdString();
    }
}

TEST_F(KeyTable, RotationAndAlignmentKeysClickTheirModes)
{
    // Both spies listen before the first key, so a key that also clicked the other mode's button
    // would bring that count to two.
    QSignalSpy rotation_clicks(&widgets_of(vel::rooms(*window).manipulations).button_rotation_mode(),
                               &QAbstractButton::clicked);
    QSignalSpy alignment_clicks(&widgets_of(vel::rooms(*window).manipulations).button_alignment_mode(),
                                &QAbstractButton::clicked);
    QTest::keyClick(window.get(), Qt::Key_R);
    QTest::keyClick(window.get(), Qt::Key_T);
    EXPECT_EQ(rotation_clicks.count(), 1);
    EXPECT_EQ(alignment_clicks.count(), 1);
}

TEST_F(KeyTable, ZoomStepsFollowTheZoomBox)
{
    struct row
    {
        float from;
        bool zoom_in;
        float to;
    };
    // A step goes to the next stop in its direction, also from between two stops: 120 gives 150
    // upwards and 100 downwards. At the ends, 1000 upwards and 1 downwards, the zoom stays. Above
    // the highest stop, at 1000.2, it stays in both directions, while 0.5, below the lowest, can
    // still step up to 1.
    const row rows[] = {
        {1000, true, 1000}, {1000, false, 500}, {120, true, 150}, {120, false, 100}, {1, false, 1},
        {1, true, 2},       {1000.2f, false, 1000.2f},  {1000.2f, true, 1000.2f}, {100, true, 150},
        {100, false, 50},   {0.5f, true, 1},
    };
    for (const row& r : rows)
    {
        // Setting the start anew keeps the rows independent of each other.
        window->set_zoom(r.from);
        vel::rooms(*window).viewing.zoom_step(r.zoom_in);
        // The percentage passes through a scale factor and back, so it is compared with a
        // tolerance and not exactly.
        EXPECT_NEAR(zoom(), r.to, 1e-3) << r.from << (r.zoom_in ? " +" : " -");
    }

    // The keys themselves, with and without Ctrl.
    window->set_zoom(100);
    // Plus is pressed bare and minus with Ctrl; 100 goes to 150 and back, which also shows that
    // the two use the same stops.
    QTest::keyClick(window.get(), Qt::Key_Plus);
    EXPECT_NEAR(zoom(), 150, 1e-3);
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(zoom(), 100, 1e-3);
}

// A percentage outside the limits is not clamped to the nearer one but replaced by 100: 20000
// gives 100, not 10000.
TEST_F(KeyTable, SetZoomKeepsItsLimits)
{
    struct row
    {
        float percent;
        float zoom;
    };
    // The lower limit lies above 0.01 and lets 0.02 through; 10000 is accepted and 20000 is not.
    // NaN has its own row because every ordered comparison with it is false, so a test for "too
    // small or too large" would let it pass. The row of 0.01 follows 0.02 on purpose of order: a
    // refused value that left the zoom as it was would read 0.02 and fail.
    const row rows[] = {{0, 100}, {std::nanf(""), 100}, {20000, 100}, {0.02f, 0.02f}, {0.01f, 100}, {10000, 10000}};
    for (const row& r : rows)
    {
        window->set_zoom(r.percent);
        // The tolerance has to stay well under 0.01 to tell the two smallest rows apart.
        EXPECT_NEAR(zoom(), r.zoom, 1e-4) << r.percent;
    }
}

TEST_F(KeyTable, EscapeLeavesEveryToolAndFullScreen)
{
    // The tools' group made exclusive: a checked tool of an exclusive group
    // unchecks only while the group is not, which it is again afterwards.
    auto& tools = widgets_of(vel::rooms(*window).mask).brush_group();
    tools.setExclusive(true);
    // Adding the flag keeps the window's other state bits.
    window->setWindowState(window->windowState() | Qt::WindowFullScreen);
    // One tool from the mask panel and one from the manipulations panel. The casts give the braced
    // list a single element type.
    for (QAbstractButton* each :
         {static_cast<QAbstractButton*>(&widgets_of(vel::rooms(*window).mask).button_brush_white()),
          static_cast<QAbstractButton*>(&widgets_of(vel::rooms(*window).manipulations).button_rotation_mode())})
    {
        QAbstractButton& tool = *each;
        SCOPED_TRACE(tool.toolTip().toStdString());
        QTest::mouseClick(&tool, Qt::LeftButton);
        ASSERT_TRUE(tool.isChecked());
        // The press of Escape proves something only if a tool was active before it.
        ASSERT_NE(vel::rooms(*window).editing.mask_tool(), vel::mask_tool::none);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_FALSE(tool.isChecked());
        EXPECT_EQ(vel::rooms(*window).editing.mask_tool(), vel::mask_tool::none);
        // Leaving the tool must put the group's exclusiveness back, or later clicks could leave
        // two tools checked.
        EXPECT_TRUE(tools.exclusive());
    }
    // Looked at once after both presses of Escape, so it does not tell which of them ended full
    // screen.
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
}

TEST_F(KeyTable, BackspaceAndDeleteRemoveTheSelectedVertex)
{
    using vel::vertex_index;
    // A polygon is a list of points and a flag. The three points differ, so the one that was
    // removed can be told from those that remain.
    const vel::polygon_list triangle = {{{{0.1f, 0.1f}, {0.5f, 0.1f}, {0.3f, 0.4f}}, true}};
    const vel::polygon_list single = {{{{0.2f, 0.2f}}, false}};

    // The last of three vertices: the selection moves to the new last one.
    vel::rooms(*window).pipeline.document.read_polygons(triangle);
    vel::rooms(*window).pipeline.document.select_polygon(0);
    // A vertex index is the polygon's position followed by the point's position in it, so {0, 2}
    // is the third point of the first polygon.
    vel::rooms(*window).pipeline.document.select_vertex({0, 2});
    // Taken after the setup, so the difference counts the updates of the key press alone.
    const long long updates = vel::rooms(*window).image_update_count;
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    // Two points are left, so position 2 no longer exists and the selection has to fall back to 1.
    ASSERT_EQ(vel::rooms(*window).pipeline.document.polygons().polygons().at(0).points.size(), 2u);
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().selected_vertex(), (vertex_index{0, 1}));
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);

    // The first of three: the selection stays on the first position.
    vel::rooms(*window).pipeline.document.read_polygons(triangle);
    vel::rooms(*window).pipeline.document.select_polygon(0);
    vel::rooms(*window).pipeline.document.select_vertex({0, 0});
    QTest::keyClick(window.get(), Qt::Key_Delete);
    // Without (0.1, 0.1) the old second point, (0.5, 0.1), moves to the front. Position 0 stays
    // selected and now means that point.
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().polygons().at(0).points.front(),
              vel::polygon_point(0.5f, 0.1f));
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().selected_vertex(), (vertex_index{0, 0}));

    // The only vertex: nothing is selected any more, and Backspace does nothing.
    vel::rooms(*window).pipeline.document.read_polygons(single);
    vel::rooms(*window).pipeline.document.select_polygon(0);
    vel::rooms(*window).pipeline.document.select_vertex({0, 0});
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    // The value -1 stands for no selected polygon.
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().selected_polygon(), -1);
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.polygons().selected_vertex().is_none());
    // Removing the last point does not remove its polygon: the list still has one entry, now
    // without points. Code that walks the polygons has to cope with an empty one.
    ASSERT_EQ(vel::rooms(*window).pipeline.document.polygons().polygons().size(), 1u);
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.polygons().polygons().at(0).points.empty());
    // Read after the first removal. The second press finds nothing selected and must not start an
    // image update.
    const long long after = vel::rooms(*window).image_update_count;
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    EXPECT_EQ(vel::rooms(*window).image_update_count, after);

    // A vertex selected in another polygon than the active one stays.
    vel::rooms(*window).pipeline.document.read_polygons({triangle[0], triangle[0]});
    // Polygon 0 is active while the selected vertex belongs to polygon 1. The key must not remove
    // a point from a polygon that is not the active one.
    vel::rooms(*window).pipeline.document.select_polygon(0);
    vel::rooms(*window).pipeline.document.select_vertex({1, 1});
    QTest::keyClick(window.get(), Qt::Key_Delete);
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().polygons().at(1).points.size(), 3u);
}

TEST_F(KeyTable, EnterFinishesThePolygon)
{
    vel::rooms(*window).pipeline.document.read_polygons({{{{0.1f, 0.1f}, {0.5f, 0.1f}}, true}});
    vel::rooms(*window).pipeline.document.select_polygon(0);
    vel::rooms(*window).pipeline.document.select_vertex({0, 1});
    // Finishing drops both selections and keeps the points, here just two of them.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().selected_polygon(), -1);
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.polygons().selected_vertex().is_none());
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().polygons().at(0).points.size(), 2u);
}

TEST_F(KeyTable, QuitKeyClosesTheWindow)
{
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL + Qt::Key_Q));
    // Closing hides the window; the object itself stays with the fixture until TearDown.
    EXPECT_FALSE(window->isVisible());
}

// One modifier decides the step, Alt before Ctrl before Shift, and steps are not combined: Ctrl
// with Shift gives 100, not 1000, and Alt with either of the others gives 500.
TEST(PanelBlocks, ModifierStepTable)
{
    struct row
    {
        Qt::KeyboardModifiers held;
        int step;
    };
    const row rows[] = {
        {Qt::NoModifier, 1},
        {Qt::ShiftModifier, 10},
        {Qt::ControlModifier, 100},
        {Qt::AltModifier, 500},
        {Qt::AltModifier | Qt::ControlModifier, 500},
        {Qt::ControlModifier | Qt::ShiftModifier, 100},
        {Qt::AltModifier | Qt::ShiftModifier, 500},
    };
    for (const row& r : rows)
    {
        // The modifiers are captured by value, so the installed source does not depend on the row.
        zev::set_keyboard_modifiers_source([held = r.held] { return held; });
        EXPECT_EQ(vel::modifier_step(), r.step) << int(r.held);
    }

    // Every test reads the keyboard anew: Ctrl pressed after the Alt test counts.
    int readings = 0;
    // The first reading reports nothing held and the second one Ctrl. The Alt test fails on the
    // first, the Ctrl test succeeds on the second and gives 100. With a single shared reading the
    // step would be 1.
    zev::set_keyboard_modifiers_source([&readings] {
        return ++readings >= 2 ? Qt::KeyboardModifiers(Qt::ControlModifier) : Qt::KeyboardModifiers(Qt::NoModifier);
    });
    EXPECT_EQ(vel::modifier_step(), 100);
    // Shift is not read any more once Ctrl has decided.
    EXPECT_EQ(readings, 2);
    // The source refers to the local counter, so it must be gone before the counter is. No fixture
    // does this for a plain TEST.
    zev::set_keyboard_modifiers_source(nullptr);
}

TEST(PanelBlocks, ToolButtons)
{
    // The button is made without a parent, which leaves the unique_ptr as its one owner.
    std::unique_ptr<zev::button_dark> plain(vel::make_tool_button(""));
    EXPECT_EQ(plain->size(), QSize(23, 22));
    // Equal minimum and maximum sizes keep a layout from stretching the button.
    EXPECT_EQ(plain->minimumSize(), QSize(23, 22));
    EXPECT_EQ(plain->maximumSize(), QSize(23, 22));
    EXPECT_TRUE(plain->text().isEmpty());
    EXPECT_EQ(plain->parent(), nullptr);
    EXPECT_TRUE(plain->icon.path.isEmpty());
    EXPECT_EQ(plain->icon.normal, nullptr);

    QTemporaryDir folder;
    const QString path = folder.filePath("tool.png");
    // The picture is smaller than the button, so the size check further down shows that the icon
    // keeps its own size and is not scaled to 23 by 22.
    QImage mark(12, 10, QImage::Format_ARGB32);
    mark.fill(Qt::black);
    ASSERT_TRUE(mark.save(path));
    std::unique_ptr<zev::button_dark> tool(vel::make_tool_button(path));
    EXPECT_EQ(tool->size(), QSize(23, 22));
    ASSERT_NE(tool->icon.normal, nullptr);
    EXPECT_EQ(tool->icon.normal->size(), QSize(12, 10));
    // The black of the file is replaced by one grey for the normal state and a lighter one for the
    // highlight. The picture is one solid colour, so the pixel chosen does not matter.
    EXPECT_EQ(tool->icon.normal->pixel(5, 5), qRgb(129, 136, 133));
    EXPECT_EQ(tool->icon.highlight->pixel(5, 5), qRgb(240, 240, 240));
}

// Ctrl+Shift+L and Ctrl+Shift+R open the log from any window of the program,
// not only from the main window.
TEST_F(KeyTable, LogKeysWorkFromAnotherWindow)
{
    // The log may already exist from another test, so it is created only when there is none.
    if (zev::application_log::instance() == nullptr)
        zev::application_log::create(QCoreApplication::instance());
    QWidget* log_window = zev::application_log::instance()->built_window();
    // It has no parent and is a window of its own, so a shortcut tied to the main window would not
    // fire here.
    QWidget other;
    other.resize(200, 100);
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_L), QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_R)})
    {
        // Hidden before each key, so that the second key cannot pass because the first one opened
        // the log.
        log_window->hide();
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        QTest::keySequence(&other, key);
        EXPECT_TRUE(log_window->isVisible()) << key.toString().toStdString();
    }
    // The log outlives the test; hidden, it does not stay in front of the next one.
    log_window->hide();
}

// The log's key brings an open log that lies behind another window to the
// keyboard, and pressed again in the log leaves it open.
TEST_F(KeyTable, LogKeyActivatesTheOpenLogAndNeverClosesIt)
{
    if (zev::application_log::instance() == nullptr)
        zev::application_log::create(QCoreApplication::instance());
    QWidget* log_window = zev::application_log::instance()->built_window();
    const QKeySequence key(Qt::CTRL + Qt::SHIFT + Qt::Key_L);
    QWidget other;
    other.resize(200, 100);
    // The log is shown first and the other window activated after it, which gives the starting
    // point: an open log without the keyboard.
    log_window->show();
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    QTest::keySequence(&other, key);
    // Activation arrives through the window system, so it is waited for and not read at once.
    EXPECT_TRUE(QTest::qWaitForWindowActive(log_window)) << "the open log is brought to the keyboard";
    // A key that toggled the log would hide it at press 0; the second press checks that repeating
    // it changes nothing either.
    for (int press = 0; press < 2; ++press)
    {
        QTest::keySequence(log_window, key);
        EXPECT_TRUE(log_window->isVisible()) << "press " << press;
        EXPECT_TRUE(log_window->isActiveWindow()) << "press " << press;
    }
    log_window->hide();
}
}  // namespace
