/*
 * Checks the mask panel's tools, the copying and clearing of markings, and the faders with their
 * number fields. The window tests click or type and then compare the fader, the field, the store
 * and the editing state; the plain tests call the conversions between fader position and shown
 * amount directly. Those conversions explain the odd numbers in the window tests: a field shows an
 * amount that is cut, not rounded, while the store keeps the fader's position. Typing goes the
 * other way, to the smallest position that shows the amount.
 */
#include <cstdlib>

#include <QButtonGroup>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include "src/document/plane_fill.h"
#include "src/pipeline/editing_state.h"
#include "src/views/view_geometry.h"
#include "src/window/mask_amounts.h"
#include "tests/support/panel_widgets.h"
#include "tests/window/panel_fixture.h"
#include "toolkit/core/number_text.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/lineedit.h"
#include "tests/support/window_rooms.h"

namespace
{
class MaskTools : public PanelTest
{
protected:
    // The mask panel's widgets.
    vel::panel_widgets<vel::mask_panel> mask() const { return widgets_of(vel::rooms(*window).mask); }
};

bool all_bytes(const vel::plane& plane, unsigned char value)
{
    // A single differing byte ends the search. An empty plane has no bytes to differ, so it is
    // ruled out at the end; otherwise a brush plane that was lost would pass as filled.
    for (int y = 0; y < plane.height(); ++y)
        for (int x = 0; x < plane.width(); ++x)
            if (const_cast<vel::plane&>(plane).scan_line(y)[x] != value)
                return false;
    return !plane.empty();
}

// Types text into an empty field, with the focus on it, as the user does.
void tools_type_into(QLineEdit* field, const QString& text)
{
    // Emptying the field is an edit of its own, and each key after it another, so handlers also
    // see the steps between, such as "1" on the way to "10".
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

TEST_F(MaskTools, AtMostOneToolIsChecked)
{
    // The local name hides the fixture's function of the same name, hence this-> in its
    // initializer.
    const auto mask = this->mask();
    struct row
    {
        zev::button_dark& clicked;
        // The tool expected after the click, as the number of its enum value; -1 stands for no
        // tool.
        int checked_id;
    };
    // The rows build on each other. The eraser is clicked twice in a row: the first click checks
    // it, giving 2, and the second unchecks it, giving -1. The white polygon at the end does the
    // same.
    const row rows[] = {
        {mask.button_brush_black(), 0},   {mask.button_brush_white(), 1},   {mask.button_eraser(), 2},
        {mask.button_eraser(), -1},       {mask.button_polygon_black(), 3}, {mask.button_brush_white(), 1},
        {mask.button_polygon_white(), 4}, {mask.button_polygon_white(), -1},
    };
    const QButtonGroup& tools = mask.brush_group();
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.clicked.toolTip().toStdString());
        r.clicked.click();
        EXPECT_EQ(vel::rooms(*window).editing.mask_tool(), static_cast<vel::mask_tool>(r.checked_id));
        int checked = 0;
        for (QAbstractButton* tool : tools.buttons())
            checked += tool->isChecked();
        EXPECT_LE(checked, 1);
    }
    // An exclusive QButtonGroup wouldn't let a click uncheck the checked button, so the group
    // isn't exclusive and the rule of one tool at most has to be kept by the panel's own code.
    EXPECT_FALSE(tools.exclusive());
}

// The tool is the editing state's: set there (as Escape and the reset do),
// every tool button, the manipulations panel's modes among them, shows it.
TEST_F(MaskTools, TheButtonsShowTheEditingStatesTool)
{
    const auto mask = this->mask();
    const auto manipulations = widgets_of(vel::rooms(*window).manipulations);
    const struct
    {
        vel::mask_tool tool;
        // Null where no button is to be checked; the loop then expects each button to be
        // unchecked.
        const QAbstractButton* shown;
    } rows[] = {
        {vel::mask_tool::eraser, &mask.button_eraser()},
        {vel::mask_tool::black_polygon, &mask.button_polygon_black()},
        {vel::mask_tool::rotation, &manipulations.button_rotation_mode()},
        {vel::mask_tool::alignment, &manipulations.button_alignment_mode()},
        {vel::mask_tool::white_brush, &mask.button_brush_white()},
        {vel::mask_tool::none, nullptr},
    };
    const QButtonGroup& tools = mask.brush_group();
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.shown != nullptr ? r.shown->toolTip().toStdString() : "none");
        // Sets the tool without any click, so the buttons can learn of it from the editing state
        // alone. The loop then checks that the others are off as well as that the right one is on.
        vel::rooms(*window).editing.set_mask_tool(r.tool);
        for (QAbstractButton* tool : tools.buttons())
            EXPECT_EQ(tool->isChecked(), r.shown != nullptr && tool == r.shown) << tool->toolTip().toStdString();
    }
}

TEST_F(MaskTools, PolygonToolClearsTheSelection)
{
    vel::rooms(*window).pipeline.document.read_polygons({{{{0.1f, 0.1f}, {0.5f, 0.1f}, {0.3f, 0.4f}}, false}});
    vel::rooms(*window).pipeline.document.select_polygon(0);
    vel::rooms(*window).pipeline.document.select_vertex({0, 1});
    // A brush leaves the selected polygon alone, while the polygon tool below drops it, giving -1.
    mask().button_brush_black().click();
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().selected_polygon(), 0);
    mask().button_polygon_white().click();
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().selected_polygon(), -1);
    EXPECT_EQ(vel::rooms(*window).editing.mask_tool(), vel::mask_tool::white_polygon);
}

TEST_F(MaskTools, CopyPasteScalesTheBrushPlaneAndKeepsThePolygons)
{
    load_photo(40, 30);
    // One value all over, so scaling can't blend it with another and the pasted plane must be 255
    // in each byte.
    vel::rooms(*window).pipeline.document.read_brush(vel::filled_plane(40, 30, 255));
    const vel::polygon_list drawn = {{{{0.2f, 0.2f}, {0.8f, 0.3f}}, true}};
    vel::rooms(*window).pipeline.document.read_polygons(drawn);
    mask().b_copy_markings().click();

    // Another photo of another size.
    load_photo(80, 60);
    vel::rooms(*window).pipeline.document.read_polygons({});
    vel::rooms(*window).pipeline.document.read_from(vel::read_settled::planes);
    // Gives the second photo a selected polygon of its own. The paste must replace it and clear
    // the selection, which would otherwise point into the new list.
    vel::rooms(*window).pipeline.document.read_polygons({{{{0.5f, 0.5f}}, false}});
    vel::rooms(*window).pipeline.document.select_polygon(0);
    mask().b_paste_markings().click();
    EXPECT_EQ(vel::rooms(*window).pipeline.document.brush().width(), 80);
    EXPECT_EQ(vel::rooms(*window).pipeline.document.brush().height(), 60);
    EXPECT_TRUE(all_bytes(vel::rooms(*window).pipeline.document.brush(), 255));
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().polygons(), drawn);
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().selected_polygon(), -1);
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.planes_changed());

    // Clear: neutral everywhere, no polygons; the clipboard still pastes.
    vel::rooms(*window).pipeline.document.read_brush(vel::filled_plane(80, 60, 0));
    // Settles the values and the planes, so the two checks after the clear can tell which of them
    // it changed: the planes, and not the values.
    vel::rooms(*window).pipeline.document.read_from(vel::read_settled::values);
    vel::rooms(*window).pipeline.document.read_from(vel::read_settled::planes);
    const long long updates = vel::rooms(*window).image_update_count;
    mask().b_clear_markings().click();
    EXPECT_TRUE(all_bytes(vel::rooms(*window).pipeline.document.brush(), 127));
    EXPECT_EQ(vel::rooms(*window).pipeline.document.brush().width(), 80);
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.polygons().polygons().empty());
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.planes_changed()) << "the markings are the brush's";
    EXPECT_FALSE(vel::rooms(*window).editing.value_changes().changed()) << "no control value changed";
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1) << "the brush and the polygons: one update";
    // Pasting a second time shows that neither the first paste nor the clear used up what was
    // copied.
    mask().b_paste_markings().click();
    EXPECT_TRUE(all_bytes(vel::rooms(*window).pipeline.document.brush(), 255));
    EXPECT_EQ(vel::rooms(*window).pipeline.document.polygons().polygons(), drawn);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 2) << "pasted: one update";
}

TEST_F(MaskTools, ClearWithoutAPhotoEmptiesTheBrushPlane)
{
    // A brush plane with no photo loaded. The clear has no photo size to fill with the neutral
    // value, so the plane ends up empty.
    vel::rooms(*window).pipeline.document.read_brush(vel::plane(4, 4, true));
    mask().b_clear_markings().click();
    EXPECT_TRUE(vel::rooms(*window).pipeline.document.brush().empty());
}

TEST_F(MaskTools, SmoothnessTextAndTypedSmoothness)
{
    struct row
    {
        float position;
        const char* text;
    };
    // The texts take up at most three characters: 4.3 keeps its decimal, while 30 and 100 have no
    // room for one.
    const row rows[] = {{100, "0.0"}, {750, "4.3"}, {2010, "100"}, {0, "0"}, {1500, "30"}};
    for (const row& r : rows)
        EXPECT_EQ(vel::smoothness_text(r.position), r.text) << r.position;
    EXPECT_EQ(vel::smoothness_text(1711), "50") << "a cut ending in the point loses it";

    // With true the fader acts as if the user had moved it, so the field, the store and the
    // editing state follow.
    mask().fader_brush_smoothness().set_value(2010, true);
    EXPECT_EQ(mask().le_brush_smoothness().text(), "100");
    EXPECT_EQ(store()->value("brush_smoothness").toInt(), 2010);
    // The editing state holds the number the field shows: what every stroke reads.
    EXPECT_FLOAT_EQ(vel::rooms(*window).editing.brush_smoothness(), 100.0f);
    mask().fader_brush_smoothness().set_value(750, true);
    EXPECT_FLOAT_EQ(vel::rooms(*window).editing.brush_smoothness(), 4.3f) << "the shown 4.3, not the fader's own value";

    // Typed 5: the fader follows, rounded, and the field keeps what was typed.
    const long long updates = vel::rooms(*window).image_update_count;
    tools_type_into(&mask().le_brush_smoothness(), "5");
    // Position 797 would show as "5.0". The field still reads "5", so the fader's move must not
    // write its text back over what was typed.
    EXPECT_EQ(mask().fader_brush_smoothness().value(), 797);
    EXPECT_EQ(mask().le_brush_smoothness().text(), "5");
    EXPECT_FLOAT_EQ(vel::rooms(*window).editing.brush_smoothness(), 5.0f);
    EXPECT_GT(vel::rooms(*window).image_update_count, updates);
    EXPECT_EQ(vel::smoothness_text(797), "5.0");
}

TEST(MaskAmounts, PositionsShowTheirAmountTruncated)
{
    struct row
    {
        float position;
        int cap;
        int size;
    };
    // The amounts fit ten to the power of position / 1000, cut to a whole number: 698 gives 4.99
    // and shows 4, 699 gives 5.0003 and shows 5. Position 0 shows 0 and not 1, and 3000 would give
    // 1000 but stops at the cap of 999.
    const row rows[] = {{0, 999, 0},       {1, 999, 1},        {300, 999, 1},     {698, 999, 4},
                        {699, 999, 5},     {1000, 999, 10},    {1698, 999, 49},   {1699, 999, 50},
                        {2000, 100, 100},  {2001, 100, 100},   {2999, 999, 997},  {3000, 999, 999},
                        {1999, 100, 99},   {2698, 999, 498}};
    for (const row& r : rows)
        EXPECT_EQ(vel::position_size(r.position, r.cap), r.size) << r.position;
}

TEST(MaskAmounts, TypedSizesGoToTheSmallestPositionThatShowsThem)
{
    for (const int cap : {100, 999})
        for (int typed = 1; typed <= cap; ++typed)
        {
            const int position = vel::size_position(typed);
            const int back = vel::position_size(float(position), cap);
            // Shown as typed where a position shows it, else the next amount
            // a position can show; the position before shows less.
            EXPECT_GE(back, typed) << typed;
            // The position one lower must fall short of the typed amount, which proves that the
            // position found is the smallest.
            EXPECT_LT(vel::position_size(float(position - 1), cap), typed) << typed;
            // One step multiplies the amount by about 1.0023, so near 434 a step adds about 1. Up
            // to there each whole amount has a position; above it some are skipped.
            if (typed <= 434)
            {
                EXPECT_EQ(back, typed);
            }
        }
    struct row
    {
        int typed;
        int position;
    };
    // 998 is such a skipped amount: position 2999 shows 997 and 3000 shows 999, so it goes to
    // 3000. Zero and negative input go to 0.
    const row rows[] = {{1, 1}, {2, 302}, {5, 699}, {10, 1000}, {50, 1699}, {100, 2000}, {998, 3000}, {999, 3000},
                        {0, 0}, {-3, 0}};
    for (const row& r : rows)
        EXPECT_EQ(vel::size_position(r.typed), r.position) << r.typed;
}

TEST(MaskAmounts, TypedSmoothnessGoesToTheSmallestPositionThatShowsIt)
{
    struct row
    {
        float typed;
        int position;
        const char* shown;
    };
    // 250 is above the largest amount and lands where 100 does. Zero goes to position 100, which
    // shows "0.0".
    const row rows[] = {{5, 797, "5.0"},   {4.3f, 745, "4.3"}, {0, 100, "0.0"},   {100, 2006, "100"},
                        {250, 2006, "100"}, {50, 1710, "50"},  {2.5f, 575, "2.5"}, {0.1f, 132, "0.1"}};
    for (const row& r : rows)
    {
        EXPECT_EQ(vel::smoothness_position(r.typed), r.position) << r.typed;
        EXPECT_EQ(vel::smoothness_text(float(vel::smoothness_position(r.typed))), r.shown) << r.typed;
    }
    // Every amount the field shows in tenths comes back from its position.
    for (int tenths = 0; tenths < 100; ++tenths)
    {
        const float typed = float(tenths) / 10.0f;
        const int position = vel::smoothness_position(typed);
        // Text that can't be read becomes -1, which is outside the tolerance for each amount from
        // 0.0 to 9.9.
        EXPECT_NEAR(zev::read_field_number(vel::smoothness_text(float(position))).value_or(-1), typed, 1e-4) << typed;
    }
}

TEST_F(MaskTools, TypedSizeReachesTheFaderAndComesBackAfterARestart)
{
    tools_type_into(&mask().le_stain_remover(), "999");
    EXPECT_EQ(mask().fader_stain_remover().value(), 3000);
    EXPECT_EQ(mask().le_stain_remover().text(), "999");
    // The store holds the position, 3000, and not the typed 999. The amounts used here are ones
    // that a position can show, so they read the same after the restart.
    EXPECT_EQ(store()->value("stain_remover").toFloat(), 3000.0f);
    tools_type_into(&mask().le_mask_enlarge(), "50");
    EXPECT_EQ(mask().fader_mask_enlarge().value(), 1699);
    tools_type_into(&mask().le_hole_remover(), "5");
    vel::rooms(*window).settings.save_settings();

    // The new window is built before the assignment drops the old one, so the settings have to be
    // saved beforehand and not left to the old window's end.
    window = make_window();
    EXPECT_EQ(mask().le_stain_remover().text(), "999");
    EXPECT_EQ(mask().le_mask_enlarge().text(), "50");
    EXPECT_EQ(mask().le_hole_remover().text(), "5");
}

TEST_F(MaskTools, BlurDragGivesFastUpdatesAndOneFullUpdateOnRelease)
{
    load_photo(40, 30);
    const long long updates = vel::rooms(*window).image_update_count;
    const long long fast = vel::rooms(*window).fast_image_update_count;
    zev::fader& blur = mask().fader_mask_blur();
    // Tells the fader that a drag is under way. The three moves then each give a fast update,
    // which the general count includes; letting go adds one to that count but none to the fast
    // one.
    blur.setSliderDown(true);
    for (int position : {500, 1000, 2000})
        blur.setSliderPosition(position);
    EXPECT_EQ(vel::rooms(*window).fast_image_update_count, fast + 3);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 3);
    EXPECT_EQ(mask().le_mask_blur().text(), "100");
    blur.setSliderDown(false);
    EXPECT_EQ(vel::rooms(*window).fast_image_update_count, fast + 3);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 4);
    EXPECT_EQ(store()->value("mask_blur").toInt(), 2000);

    // A typed amount reaches the fader and its full update.
    tools_type_into(&mask().le_mask_blur(), "10");
    EXPECT_EQ(blur.value(), 1000);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 6);  // "1" moved it to 0, "10" to 1000
    EXPECT_EQ(mask().le_mask_blur().text(), "10");
}

TEST_F(MaskTools, ControlsReachThePipelineSnapshot)
{
    // Three different numbers, so a snapshot that mixed up two of the fields would fail. The stain
    // remover's number arrives as dust_remover.
    tools_type_into(&mask().le_stain_remover(), "12");
    tools_type_into(&mask().le_hole_remover(), "7");
    tools_type_into(&mask().le_mask_enlarge(), "3");
    mask().mask_blur_alt().click();
    mask().b_highlight_markings().click();
    const vel::pipeline_controls controls = vel::rooms(*window).pipeline.build_controls();
    EXPECT_EQ(controls.dust_remover, 12);
    EXPECT_EQ(controls.hole_remover, 7);
    EXPECT_EQ(controls.mask_enlarge, 3);
    EXPECT_TRUE(controls.mask_blur_inward);
    EXPECT_TRUE(controls.highlight_edits);
}
}  // namespace

// Under a locale with a decimal comma the fields take "2,5" as two and a half,
// and so does everything that reads them.
TEST_F(MaskTools, DecimalCommaInNumberFieldsReadsAsADecimalPoint)
{
    // The default locale holds for the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Made after the locale is set, so its fields start out with the decimal comma. The fixture's
    // own window is older, which is why the widgets are fetched from this one and not through
    // mask().
    const auto german = make_window();
    german->show();
    tools_type_into(&widgets_of(vel::rooms(*german).mask).le_brush_smoothness(), QStringLiteral("2,5"));
    EXPECT_EQ(widgets_of(vel::rooms(*german).mask).le_brush_smoothness().text(), QStringLiteral("2,5"));
    EXPECT_FLOAT_EQ(views::brush_smoothness(vel::rooms(*german).viewing), 2.5f);
    EXPECT_EQ(widgets_of(vel::rooms(*german).mask).fader_brush_smoothness().value(),
              vel::smoothness_position(2.5f));

    tools_type_into(&widgets_of(vel::rooms(*german).mask).le_aspect_ratio_numerator(),
                    QStringLiteral("1,5"));
    // The store holds the number 1.5, not the text with its comma, so reading the key doesn't
    // depend on the locale it was typed under.
    EXPECT_DOUBLE_EQ(store()->value(QStringLiteral("aspect_ratio_numerator")).toDouble(), 1.5);
    QLocale::setDefault(before);
}
