// The photo's edit values live in the editing state: each panel writes its
// values there when the user changes its widget, and the pipeline's controls
// and the side file's brush record read them there.
#include <cmath>
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "src/document/brush_record.h"
#include "src/document/recorded_edit_fields.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/pipeline_controls.h"
#include "tests/support/fader_drag.h"
#include "tests/support/panel_widgets.h"
#include "tests/window/panel_fixture.h"
#include "toolkit/widgets/black_white_point_optimizer.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/radio.h"
#include "tests/support/mask_panel_widgets.h"
#include "tests/support/window_rooms.h"

namespace
{
using edits = vel::photo_edits;

// Adds nothing to the panel fixture, which supplies the window, the store and the photo loading.
// One table of user actions feeds two tests here: the first checks each action as it lands in the
// editing state, the controls and the record, the second runs them all at once to get a record
// worth reading back. A second table sets values in the state by code and looks at the widgets.
// The last two tests look at a window fresh from its start.
class EditValues : public PanelTest
{
};

// One value a user sets: how a row changes its widget, and what the editing
// state and the pipeline's controls must then read. The brush record is
// checked for every recorded value after each row, from the values' rows.
struct edit_row
{
    // Goes into the failure trace, so a failed expectation names its row.
    const char* what;
    // Takes the window as an argument and captures nothing from it, because the same rows are run
    // on whichever window a test holds.
    std::function<void(MainWindow&)> change;
    // Called after the change with the edits held then and controls built anew from them. The rows
    // share one window without a reset, so an expectation has to allow for what the rows above
    // left behind.
    std::function<void(MainWindow&, const edits&, const vel::pipeline_controls&)> expect;
};

// Selecting everything first makes the typed text replace the old one instead of joining it. The
// keys go in one at a time, so a handler that follows the typing sees "8" and "80" on the way to
// "800". Return is not sent: a row that wants it sends it itself.
void type_into(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

// The order is part of the table, since each row starts from the window the previous one left. A
// row must also leave its value different from the one the window starts with. The side file's
// test compares a record from before all rows with one from after them, and fails for a recorded
// value that did not move.
std::vector<edit_row> rows()
{
    return {
        // ---- photo panel ----
        {"LUT dial typed",
         [](MainWindow& w) {
             // The field takes the dial's number and the state holds it in thousandths: 40 typed
             // is 40000 held.
             type_into(&widgets_of(vel::rooms(w).photo).dial_lut_text(), "40");
             QTest::keyClick(&widgets_of(vel::rooms(w).photo).dial_lut_text(), Qt::Key_Return);
         },
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_EQ(e.lut_dial, 40000);
             EXPECT_EQ(c.lut_position, 40000);
         }},
        {"LUT switch clicked", [](MainWindow& w) { widgets_of(vel::rooms(w).photo).b_lut_enabled().click(); },
         [](MainWindow&, const edits& e, const vel::pipeline_controls&) {
             EXPECT_FALSE(e.lut_enabled);  // it starts on
         }},
        {"LUT path", [](MainWindow& w) { vel::rooms(w).editing.set_edit(&vel::photo_edits::lut_path, "/tables/warm.cube"); },
         [](MainWindow& w, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_EQ(e.lut_path, "/tables/warm.cube");
             EXPECT_EQ(widgets_of(vel::rooms(w).photo).le_lut_file().text(), "/tables/warm.cube");
             // Compared with the switch and not with true, because the row before has clicked the
             // switch off. While it is off, a path alone must not make the controls report a table
             // as loaded.
             EXPECT_EQ(c.lut_loaded, e.lut_enabled);
         }},
        {"Detect Newcomer clicked",
         [](MainWindow& w) {
             QTest::mouseClick(&widgets_of(vel::rooms(w).photo).cb_detect_newcomer(), Qt::LeftButton);
         },
         [](MainWindow& w, const edits& e, const vel::pipeline_controls&) {
             EXPECT_TRUE(e.detect_newcomer);
         }},
        {"Auto Save clicked",
         [](MainWindow& w) { QTest::mouseClick(&widgets_of(vel::rooms(w).photo).cb_auto_save(), Qt::LeftButton); },
         [](MainWindow&, const edits& e, const vel::pipeline_controls&) {
             EXPECT_TRUE(e.auto_save);
         }},
        {"Ignore orientation clicked",
         [](MainWindow& w) { widgets_of(vel::rooms(w).photo).cb_ignore_orientation().click(); },
         [](MainWindow&, const edits& e, const vel::pipeline_controls&) {
             EXPECT_TRUE(e.ignore_orientation);
         }},
        // ---- mask panel ----
        {"black and white points",
         [](MainWindow& w) {
             mask_optimizer(w).set_black_point(0.25f);
             mask_optimizer(w).set_white_point(0.75f);
             mask_optimizer(w).set_midrange(0.4f);
         },
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             // The two points are allowed a hundredth of difference on their way through the
             // optimizer, while the midrange below must arrive as the same float.
             EXPECT_NEAR(e.black_point, 0.25f, 0.01f);
             EXPECT_NEAR(e.white_point, 0.75f, 0.01f);
             EXPECT_NEAR(c.black_point, 0.25f, 0.01f);
             EXPECT_NEAR(c.white_point, 0.75f, 0.01f);
             EXPECT_FLOAT_EQ(c.midrange, 0.4f);
         }},
        {"manual points",
         [](MainWindow& w) {
             mask_optimizer(w).set_black_point_manual(0.125f);
             mask_optimizer(w).set_white_point_manual(0.875f);
         },
         [](MainWindow&, const edits& e, const vel::pipeline_controls&) {
             // The manual points have fields of their own beside the black and white point, so the
             // row above says nothing about them. An eighth and seven eighths are exact as floats.
             EXPECT_FLOAT_EQ(e.black_point_manual, 0.125f);
             EXPECT_FLOAT_EQ(e.white_point_manual, 0.875f);
         }},
        {"mask blur typed", [](MainWindow& w) { type_into(&widgets_of(vel::rooms(w).mask).le_mask_blur(), "7"); },
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             // The number typed is kept next to the fader's position, and the controls get the
             // number. One position lower, 845, would give 10^0.845 = 6.998, which is cut to 6,
             // hence 846 below.
             EXPECT_EQ(e.mask_blur_field, 7);
             EXPECT_EQ(c.mask_blur, 7);
             // The smallest position that shows 7: 10^(846/1000) = 7.01.
             EXPECT_EQ(e.mask_blur, 846);
         }},
        // A drag lands where the fader's pixels take it, near the aim: the
        // size is 10 to the power of the position in thousandths, truncated.
        {"mask enlarge fader",
         [](MainWindow& w) { test_support::drag_fader(widgets_of(vel::rooms(w).mask).fader_mask_enlarge(), 900); },
         [](MainWindow& w, const edits& e, const vel::pipeline_controls& c) {
             // Read from the widget because the drag does not land exactly on its aim. The
             // tolerance in the next line still demands a real drag, to somewhere from 750 to
             // 1050.
             EXPECT_EQ(e.mask_enlarge, widgets_of(vel::rooms(w).mask).fader_mask_enlarge().value());
             EXPECT_NEAR(e.mask_enlarge, 900, 150);
             // The number follows from the position: at exactly 900 it would be 10^0.9 = 7.94, cut
             // to 7. The controls must then carry this number and not the position.
             EXPECT_EQ(e.mask_enlarge_field, static_cast<int>(std::pow(10.0, e.mask_enlarge / 1000.0)));
             EXPECT_EQ(c.mask_enlarge, e.mask_enlarge_field);
         }},
        {"dust remover fader",
         [](MainWindow& w) { test_support::drag_fader(widgets_of(vel::rooms(w).mask).fader_stain_remover(), 1200); },
         [](MainWindow& w, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_EQ(e.stain_remover, widgets_of(vel::rooms(w).mask).fader_stain_remover().value());
             EXPECT_NEAR(e.stain_remover, 1200, 150);
             // Same rule as for the mask's enlargement: a position of 1200 gives 10^1.2 = 15.85
             // and so 15. Within the tolerance the number lies between 11 and 22.
             EXPECT_EQ(e.dust_remover_field, static_cast<int>(std::pow(10.0, e.stain_remover / 1000.0)));
             EXPECT_EQ(c.dust_remover, e.dust_remover_field);
         }},
        {"hole remover typed", [](MainWindow& w) { type_into(&widgets_of(vel::rooms(w).mask).le_hole_remover(), "12"); },
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_EQ(c.hole_remover, 12);
             // Position 1079 would give 11.995 and show 11, so 1080 is the first that shows the 12
             // typed.
             EXPECT_EQ(e.hole_remover, 1080);  // 10^1.080 = 12.02
         }},
        {"blur inward clicked",
         [](MainWindow& w) { QTest::mouseClick(&widgets_of(vel::rooms(w).mask).mask_blur_alt(), Qt::LeftButton); },
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_TRUE(e.mask_blur_inward);
             EXPECT_TRUE(c.mask_blur_inward);
         }},
        {"highlight switches", [](MainWindow& w) {
             widgets_of(vel::rooms(w).mask).b_highlight_markings().click();
             widgets_of(vel::rooms(w).mask).b_show_stain_remover().click();
         },
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             // The markings' highlight starts off and the stains' on: a click
             // turns each over.
             EXPECT_TRUE(e.edits_highlighted);
             EXPECT_FALSE(e.stains_highlighted);
             EXPECT_TRUE(c.highlight_edits);
             EXPECT_FALSE(c.highlight_stains);
         }},
        {"Shrink Mask and the aspect ratio",
         [](MainWindow& w) {
             QTest::mouseClick(&widgets_of(vel::rooms(w).mask).checkbox_shrink_mask(), Qt::LeftButton);
             QTest::mouseClick(&widgets_of(vel::rooms(w).mask).checkbox_aspect_ratio(), Qt::LeftButton);
             // The state keeps the ratio's number as a double and the controls are compared as a
             // float. 2.5 is exact in both, so no rounding enters the comparison.
             type_into(&widgets_of(vel::rooms(w).mask).le_aspect_ratio_denominator(), "2.5");
         },
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_TRUE(e.shrink_mask);
             EXPECT_TRUE(e.crop_aspect_kept);
             EXPECT_EQ(e.crop_aspect_denominator, 2.5);
             EXPECT_TRUE(c.shrink_mask);
             EXPECT_TRUE(c.aspect_ratio);
             EXPECT_FLOAT_EQ(c.aspect_denominator, 2.5f);
         }},
        {"Auto Calculate clicked",
         [](MainWindow& w) { QTest::mouseClick(&widgets_of(vel::rooms(w).mask).cb_auto_ai_mask(), Qt::LeftButton); },
         [](MainWindow& w, const edits& e, const vel::pipeline_controls&) {
             EXPECT_TRUE(e.auto_ai_mask);
             EXPECT_EQ(vel::rooms(w).editing.edits().auto_ai_mask, e.auto_ai_mask);
         }},
        // ---- background panel ----
        {"background type clicked",
         [](MainWindow& w) {
             QTest::mouseClick(&widgets_of(vel::rooms(w).background).b_background_black(), Qt::LeftButton);
         },
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_EQ(e.background, vel::background_kind::black);
             EXPECT_EQ(c.background_type, vel::background_kind::black);
         }},
        {"background blur typed",
         [](MainWindow& w) {
             // This row's expectation looks at the controls only. What the state and the record
             // hold is compared after every row by expect_recorded, for the values that are in the
             // record's table.
             auto& field = widgets_of(vel::rooms(w).background).le_background_blur();
             type_into(&field, "33");
             QTest::keyClick(&field, Qt::Key_Return);
         },
         [](MainWindow&, const edits&, const vel::pipeline_controls& c) { EXPECT_EQ(c.background_blur, 33); }},
        // Its fader and field take no input without an image background (the
        // background panel's test drags it over one): set in the state.
        {"tinting", [](MainWindow& w) { vel::rooms(w).editing.set_edit(&edits::tinting, 21); },
         [](MainWindow&, const edits&, const vel::pipeline_controls& c) { EXPECT_EQ(c.tint_value, 21.0f); }},
        {"shadow strength typed",
         [](MainWindow& w) {
             auto& field = widgets_of(vel::rooms(w).background).le_shadow_strength();
             type_into(&field, "40");
             QTest::keyClick(&field, Qt::Key_Return);
         },
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             // Position and number are the same here, 40 and 40. This fader is not on the
             // power-of-ten scale of the mask's faders, where a typed 7 stands at 846.
             EXPECT_EQ(e.shadow_strength, 40);
             EXPECT_EQ(e.shadow_strength_field, 40);
             EXPECT_EQ(c.shadow_strength, 40);
         }},
        {"background path",
         [](MainWindow& w) { vel::rooms(w).editing.set_edit(&vel::photo_edits::background_path, "/backgrounds/sky.png"); },
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             EXPECT_EQ(e.background_path, "/backgrounds/sky.png");
             EXPECT_EQ(c.output.background_path, "/backgrounds/sky.png");
         }},
        // ---- manipulations panel ----
        {"rotation typed",
         [](MainWindow& w) {
             auto& field = widgets_of(vel::rooms(w).manipulations).dial_rotation_text();
             type_into(&field, "12.5");
             QTest::keyClick(&field, Qt::Key_Return);
         },
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             // The state holds degrees and the controls thousandths of a degree, so 12.5 becomes
             // 12500. The float can be compared exactly because 12.5 has an exact binary form.
             EXPECT_EQ(e.rotation, 12.5f);
             EXPECT_EQ(c.rotation_dial, 12500);
         }},
        {"interpolated and auto correct clicked",
         [](MainWindow& w) {
             QTest::mouseClick(&widgets_of(vel::rooms(w).manipulations).cb_rotation_bilinear(), Qt::LeftButton);
             QTest::mouseClick(&widgets_of(vel::rooms(w).manipulations).cb_rotation_correction(), Qt::LeftButton);
         },
         [](MainWindow&, const edits& e, const vel::pipeline_controls& c) {
             // Interpolation starts ticked.
             EXPECT_FALSE(c.rotation_bilinear);
             EXPECT_FALSE(e.rotation_bilinear);
             EXPECT_TRUE(c.rotation_correction);
         }},
        {"artificial shadow", [](MainWindow& w) { vel::rooms(w).editing.set_edit(&edits::artificial_shadow, true); },
         [](MainWindow&, const edits&, const vel::pipeline_controls& c) { EXPECT_TRUE(c.artificial_shadow); }},
        {"shadow blur", [](MainWindow& w) { vel::rooms(w).editing.set_edit(&edits::shadow_blur, 300); },
         [](MainWindow&, const edits&, const vel::pipeline_controls& c) { EXPECT_EQ(c.shadow_blur, 300); }},
        {"shadow offset", [](MainWindow& w) { vel::rooms(w).editing.set_edit(&edits::shadow_vertical_offset, 80); },
         [](MainWindow&, const edits&, const vel::pipeline_controls& c) { EXPECT_EQ(c.shadow_vertical_offset, 80); }},
        // ---- save panel ----
        {"specific size clicked",
         [](MainWindow& w) { QTest::mouseClick(&widgets_of(vel::rooms(w).saving).rb_output_size(), Qt::LeftButton); },
         [](MainWindow&, const edits&, const vel::pipeline_controls& c) {
             EXPECT_EQ(c.output.size_mode, vel::output_size_mode::specific);
         }},
        {"size typed", [](MainWindow& w) {
             // No Return follows either text, so the state has to take the size while it is being
             // typed.
             type_into(&widgets_of(vel::rooms(w).saving).le_output_size_x(), "800");
             type_into(&widgets_of(vel::rooms(w).saving).le_output_size_y(), "600");
         },
         [](MainWindow&, const edits&, const vel::pipeline_controls& c) {
             EXPECT_EQ(c.output.output_width.whole(), 800);
             EXPECT_EQ(c.output.output_height.whole(), 600);
         }},
        {"scaling Fit",
         [](MainWindow& w) { QTest::keyClick(&widgets_of(vel::rooms(w).saving).cb_output_scaling(), Qt::Key_Up); },
         [](MainWindow&, const edits&, const vel::pipeline_controls& c) { EXPECT_FALSE(c.output.fill_scaling); }},
        {"padding in percent", [](MainWindow& w) {
             // The number goes in before the unit is changed, so the row also shows that the click
             // on percent leaves the 5 a 5 and converts nothing.
             type_into(&widgets_of(vel::rooms(w).saving).le_output_size_border(), "5");
             widgets_of(vel::rooms(w).saving).rb_output_size_percent().click();
         },
         [](MainWindow&, const edits&, const vel::pipeline_controls& c) {
             EXPECT_EQ(c.output.padding.number(), 5.0);
             EXPECT_FALSE(c.output.padding_in_pixels);
         }},
        {"subject size and margin", [](MainWindow& w) {
             // Four changes are made before anything is checked, so the expectations also show
             // that none of the later clicks undoes an earlier one. The size mode has to leave
             // "specific", which a row above picked.
             widgets_of(vel::rooms(w).saving).rb_output_keep_motive().click();
             type_into(&widgets_of(vel::rooms(w).saving).le_output_keep_motive_border(), "9");
             widgets_of(vel::rooms(w).saving).rb_output_keep_motive_percent().click();
             widgets_of(vel::rooms(w).saving).cb_output_shrink_rect_as_subject_size().click();
         },
         [](MainWindow&, const edits&, const vel::pipeline_controls& c) {
             EXPECT_EQ(c.output.size_mode, vel::output_size_mode::keep_subject);
             EXPECT_EQ(c.output.margin.number(), 9.0);
             EXPECT_FALSE(c.output.margin_in_pixels);
             EXPECT_TRUE(c.output.use_shrink_rect);
         }},
        {"centre only", [](MainWindow& w) { widgets_of(vel::rooms(w).saving).rb_output_only_center().click(); },
         [](MainWindow&, const edits&, const vel::pipeline_controls& c) {
             EXPECT_EQ(c.output.size_mode, vel::output_size_mode::center_subject);
         }},
    };
}

// The record's stored value at a recorded value's position; nothing when the
// record does not reach it.
std::optional<double> stored_at(const vel::brush_record& record, const vel::recorded_edit_field& field)
{
    // The field's row says which of the record's three lists holds it and at which index. Whatever
    // is found is widened to double, which is exact for an int and for a float, so one comparison
    // serves all three. A position the record does not reach stays empty and is not turned into 0,
    // which would pass for a switch that is off.
    switch (field.vector)
    {
    case vel::record_vector::flag:
        if (const std::optional<int> flag = record.flag(field.index))
            return *flag;
        return std::nullopt;
    case vel::record_vector::number:
        if (const std::optional<int> number = record.number(field.index))
            return *number;
        return std::nullopt;
    case vel::record_vector::value:
        if (const std::optional<float> value = record.value(field.index))
            return *value;
        return std::nullopt;
    }
    // Reached only for a list that the cases above do not name, and answered like a position the
    // record does not have.
    return std::nullopt;
}

// Every recorded value of the edits, each at its place in the record, in the
// record's units.
void expect_recorded(const vel::brush_record& record, const vel::photo_edits& edits)
{
    // Runs over the same table that describes the record, so a value added there is checked here
    // without a change to this function.
    for (const vel::recorded_edit_field& field : vel::recorded_edit_fields())
    {
        // The record's values are floats, so the held number is sent through float before it is
        // compared. A held 1.1 comes back as about 1.10000002, and against the plain double 1.1
        // the comparison would fail though nothing was lost. Flags and numbers are whole and need
        // no such step.
        const double held = vel::recorded_value(field, edits);
        // A flag holds a switch's 1 or 0, or a background kind's integer.
        const double expected = field.vector == vel::record_vector::value ? double(static_cast<float>(held)) : held;
        // An empty result never equals a number, so a record that is too short fails here under
        // the field's name.
        EXPECT_EQ(stored_at(record, field), expected) << field.name;
    }
}

// The values each row sets, every one a user sets by hand.
void change_every_value(MainWindow& window)
{
    // Runs the changes without their expectations. Call it once per window: many rows click a
    // switch, and a second run would turn those switches back to where they started.
    for (const edit_row& row : rows())
        row.change(window);
}

// Each row is followed along the whole path: the widget changes, the state signals it, and then
// the controls and the record are taken afresh from the state. A value that stopped at the widget
// fails at the signal count or at the row's expectations.
TEST_F(EditValues, EachWidgetWritesTheEditingStateWhichTheControlsAndTheRecordRead)
{
    load_photo(64, 48);
    for (const edit_row& row : rows())
    {
        SCOPED_TRACE(row.what);
        int changes = 0;
        // The slot writes to a counter that lives for one turn of the loop, so the connection has
        // to be cut before the turn ends. Otherwise the next row's signals would write to a
        // variable that is gone.
        const QMetaObject::Connection counted =
            QObject::connect(&vel::rooms(*window).editing, &vel::editing_state::edits_changed, [&changes] { ++changes; });
        row.change(*window);
        QObject::disconnect(counted);
        // One signal or more, not exactly one: a row may type several characters or set several
        // values, and each can signal on its own.
        EXPECT_GT(changes, 0) << "the editing state was not told";
        const vel::photo_edits& now = vel::rooms(*window).editing.edits();
        row.expect(*window, now, vel::rooms(*window).pipeline.build_controls());
        expect_recorded(vel::rooms(*window).side_files.capture_brush_state(false), now);
    }
}

// A value a keeper sets in the editing state (a deletion pausing "Auto
// Save", a save switching the highlights off, a table or a background
// loaded): the panel's widget shows it, and the widget's own handler runs
// once, as for the setter the keeper called before.
struct keeper_set_row
{
    const char* what;
    std::function<void(vel::editing_state&)> set;
    // For the two highlight rows a ticked button is the right answer, as the tick means that the
    // highlight is off.
    std::function<bool(MainWindow&)> shown;
    // Hands the connection back so that the test can cut it. The counter passed in must outlive
    // that connection.
    std::function<QMetaObject::Connection(MainWindow&, int&)> count_widget_changes;
};

std::vector<keeper_set_row> keeper_set_rows()
{
    // Makes a row's counting function from a function that finds the widget. The inner slot
    // captures a reference parameter by reference, which binds it to the caller's counter and not
    // to the parameter, so it stays valid after this function has returned. The rows spell out the
    // return type of their lambdas because a lambda converts to this function pointer only if it
    // returns exactly that pointer type.
    const auto toggles = [](QAbstractButton* (*widget)(MainWindow&)) {
        return [widget](MainWindow& w, int& changes) {
            return QObject::connect(widget(w), &QAbstractButton::toggled, [&changes] { ++changes; });
        };
    };
    // Listens to textChanged because the text is set by code here. Qt's textEdited is emitted only
    // for the user's typing and would count nothing.
    const auto edits_text = [](QLineEdit* (*widget)(MainWindow&)) {
        return [widget](MainWindow& w, int& changes) {
            return QObject::connect(widget(w), &QLineEdit::textChanged, [&changes] { ++changes; });
        };
    };
    return {
        {"Auto Save", [](vel::editing_state& e) { e.set_edit(&edits::auto_save, true); },
         [](MainWindow& w) { return widgets_of(vel::rooms(w).photo).cb_auto_save().isChecked(); },
         toggles([](MainWindow& w) -> QAbstractButton* { return &widgets_of(vel::rooms(w).photo).cb_auto_save(); })},
        {"LUT path", [](vel::editing_state& e) { e.set_edit(&edits::lut_path, QString("/tables/warm.cube")); },
         [](MainWindow& w) { return widgets_of(vel::rooms(w).photo).le_lut_file().text() == "/tables/warm.cube"; },
         edits_text([](MainWindow& w) -> QLineEdit* { return &widgets_of(vel::rooms(w).photo).le_lut_file(); })},
        {"background path",
         [](vel::editing_state& e) { e.set_edit(&edits::background_path, QString("/backgrounds/sky.png")); },
         [](MainWindow& w) {
             return widgets_of(vel::rooms(w).background).le_background_file().text() == "/backgrounds/sky.png";
         },
         edits_text([](MainWindow& w) -> QLineEdit* { return &widgets_of(vel::rooms(w).background).le_background_file(); })},
        {"markings' highlight off", [](vel::editing_state& e) { e.set_edit(&edits::edits_highlighted, false); },
         [](MainWindow& w) { return widgets_of(vel::rooms(w).mask).b_highlight_markings().isChecked(); },
         toggles([](MainWindow& w) -> QAbstractButton* {
             return &widgets_of(vel::rooms(w).mask).b_highlight_markings();
         })},
        {"stains' highlight off", [](vel::editing_state& e) { e.set_edit(&edits::stains_highlighted, false); },
         [](MainWindow& w) { return widgets_of(vel::rooms(w).mask).b_show_stain_remover().isChecked(); },
         toggles([](MainWindow& w) -> QAbstractButton* {
             return &widgets_of(vel::rooms(w).mask).b_show_stain_remover();
         })},
    };
}

TEST_F(EditValues, AValueAKeeperSetsReachesThePanelsWidgetOnce)
{
    load_photo(64, 48);
    // The buttons' ticks are the highlights' absence.
    vel::rooms(*window).editing.set_edit(&edits::edits_highlighted, true);
    vel::rooms(*window).editing.set_edit(&edits::stains_highlighted, true);
    // A button emits toggled only when its tick really changes. Each switch is therefore first put
    // opposite to what its row sets, or the row would count no change at all.
    vel::rooms(*window).editing.set_edit(&edits::auto_save, false);
    for (const keeper_set_row& row : keeper_set_rows())
    {
        SCOPED_TRACE(row.what);
        int changes = 0;
        // Connected after the preparations above and just before the value is set, so that only
        // the row's own change is counted.
        const QMetaObject::Connection counted = row.count_widget_changes(*window, changes);
        row.set(vel::rooms(*window).editing);
        QObject::disconnect(counted);
        EXPECT_TRUE(row.shown(*window));
        // None would mean that the widget was not told. Two would mean that the change ran round
        // again, from the widget to the state and back to the widget.
        EXPECT_EQ(changes, 1);
    }
    // The box's own handler ran: the tick is remembered for the next start.
    EXPECT_TRUE(store()->value("auto_save").toBool());
}

// A side file read back into a window whose values are all their own: every
// value the record keeps reaches the editing state (through the binding of
// the panel that shows it), and a record taken then is the one read.
TEST_F(EditValues, ASideFileReadBackReachesTheEditingState)
{
    load_photo(64, 48);
    // Taken before any row has run, as the measure of which values the rows really move.
    const vel::brush_record untouched = vel::rooms(*window).side_files.capture_brush_state(false);
    change_every_value(*window);
    vel::brush_record record = vel::rooms(*window).side_files.capture_brush_state(false);
    // A value still at its start would prove nothing later: the new window starts with the same
    // value and would match the record even if the read-back skipped it.
    for (const vel::recorded_edit_field& field : vel::recorded_edit_fields())
        EXPECT_NE(stored_at(record, field), stored_at(untouched, field))
            << field.name << ": no row changes it, so its read-back is not tried";

    // The files the record names are not there to be read.
    record.lut_path.clear();
    record.background_path.clear();
    window.reset();
    // The changes above have also written settings, and a new window restores those. Without the
    // clearing, values could come from the store and hide a read-back that does nothing. The old
    // window goes first, so that nothing of it is left to write into the emptied store.
    store()->clear();
    window = make_window();
    load_photo(64, 48);
    vel::rooms(*window).side_files.apply_brush_record(record);

    const vel::photo_edits& e = vel::rooms(*window).editing.edits();
    // Compares the new window's state with the record taken from the old one, which is gone by
    // now. A match has to come from the read-back.
    expect_recorded(record, e);
    // What the panels show is what the editing state holds, and a record
    // taken now keeps it.
    EXPECT_EQ(widgets_of(vel::rooms(*window).mask).fader_mask_blur().value(), e.mask_blur);
    // The number is dereferenced, so the read-back must have left one beside the position. With
    // the rows' values that is 7 at position 846.
    EXPECT_EQ(widgets_of(vel::rooms(*window).mask).le_mask_blur().text(), QString::number(*e.mask_blur_field));
    const vel::brush_record again = vel::rooms(*window).side_files.capture_brush_state(false);
    // Whole lists are compared here, so a difference in length, or at a position that the table of
    // recorded fields does not name, shows as well.
    EXPECT_EQ(again.flags, record.flags);
    EXPECT_EQ(again.numbers, record.numbers);
    EXPECT_EQ(again.values, record.values);
}

TEST_F(EditValues, RestoredSettingsReachTheEditingState)
{
    // The settings are taken while a window is being built. The fixture's window has to go, and
    // the store has to be filled, before the next one is made.
    window.reset();
    // A stored fader value is the position and not the number shown: 300 comes back as 300,
    // although the size at that position is only 10^0.3 = 1.99, cut to 1.
    store()->setValue("mask_blur", 300.0);
    store()->setValue("hole_remover", 150.0);
    store()->setValue("mask_blur_alt", true);
    store()->setValue("shadow_strength", 70);
    store()->setValue("shadow_blur", 420.0);
    store()->setValue("artificial_shadow", true);
    store()->setValue("dial_rotation", 4.5);
    store()->setValue("cb_rotation_bilinear", true);
    store()->setValue("dial_lut", 35.0);
    // This key keeps the switch's absence, so true here must come back as a table that is switched
    // off.
    store()->setValue("lut_disabled", true);
    store()->setValue("auto_save", true);
    store()->setValue("ignore_orientation", true);
    store()->setValue("rb_output_only_center", true);
    // Stored as text, and checked below as the text the state holds for the width.
    store()->setValue("le_output_size_x", "1024");
    // A unit is stored as one tick per radio. The false says nothing by itself, and it is the true
    // of the next line that picks percent.
    store()->setValue("rb_output_keep_motive_px", false);
    store()->setValue("rb_output_keep_motive_percent", true);
    store()->setValue("value_white", 0.6);
    window = make_window();

    const vel::photo_edits& e = vel::rooms(*window).editing.edits();
    EXPECT_EQ(e.mask_blur, 300);
    EXPECT_EQ(e.hole_remover, 150);
    EXPECT_TRUE(e.mask_blur_inward);
    EXPECT_EQ(e.shadow_strength, 70);
    EXPECT_EQ(e.shadow_strength_field, 70);
    EXPECT_EQ(e.shadow_blur, 420);
    EXPECT_TRUE(e.artificial_shadow);
    EXPECT_FLOAT_EQ(e.rotation, 4.5f);
    EXPECT_TRUE(e.rotation_bilinear);
    // The key holds the dial's own number and the state its thousandths, so 35.0 becomes 35000.
    // The rotation, in contrast, stays in degrees in the state, and only the controls turn 4.5
    // into 4500.
    EXPECT_EQ(e.lut_dial, 35000);
    EXPECT_FALSE(e.lut_enabled);
    EXPECT_TRUE(e.auto_save);
    EXPECT_TRUE(e.ignore_orientation);
    EXPECT_EQ(e.size_mode, vel::output_size_mode::center_subject);
    EXPECT_EQ(e.output_width.text(), "1024");
    EXPECT_FALSE(e.margin_in_pixels);
    EXPECT_NEAR(e.white_point, 0.6f, 0.01f);
    // Follows the restored values one step further, to what the pipeline is given.
    const vel::pipeline_controls controls = vel::rooms(*window).pipeline.build_controls();
    EXPECT_EQ(controls.output.size_mode, vel::output_size_mode::center_subject);
    EXPECT_EQ(controls.shadow_strength, 70);
    EXPECT_EQ(controls.rotation_dial, 4500);
}
// On a first start the widgets of the other panels show the editing
// state's values too, whether the settings restore took them or they stayed
// where their rows start: a widget built at a value of its own would show
// it, and reset to it, while the image takes the state's.
TEST_F(EditValues, AFirstStartShowsTheEditingStatesValuesInEveryPanel)
{
    const edits& now = vel::rooms(*window).editing.edits();
    const zev_dial& lut = widgets_of(vel::rooms(*window).photo).dial_lut();
    EXPECT_EQ(lut.value(), now.lut_dial);
    // The accepted value is on the scale of the number a user types, the position in thousandths
    // of it, hence the division.
    EXPECT_FLOAT_EQ(lut.accepted_value, now.lut_dial / 1000.0f);

    // Rounded to the nearest whole position before the comparison, since a plain cut would turn a
    // value a hair below a whole number into the position below it.
    EXPECT_EQ(std::lround(widgets_of(vel::rooms(*window).mask).fader_brush_smoothness().get_value()),
              vel::rooms(*window).editing.brush_smoothness_position());
    EXPECT_FLOAT_EQ(widgets_of(vel::rooms(*window).mask).le_brush_smoothness().text().toFloat(),
                    vel::rooms(*window).editing.brush_smoothness());

    // An assertion that ends the test, because the entry expected next is the right one only while
    // the state says fill.
    ASSERT_TRUE(now.fill_scaling);
    // Compares the data attached to the entry and not its index, so the order of the entries does
    // not matter.
    EXPECT_EQ(widgets_of(vel::rooms(*window).saving).cb_output_scaling().currentData().toInt(), 1);
}
}  // namespace
