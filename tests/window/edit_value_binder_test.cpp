// A value handed back to the editing state, from the settings or from a side
// file's record, is taken as its row says: a fader's cut into its range and
// to a whole position, a dial's left outside its range, a switch whose key
// keeps its absence, a radio that only a tick picks. What follows a value
// taken (a field that shows it as handed, a setting, a turn applied) follows
// it, and none of it is a change of the user's.
#include <functional>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QTest>

#include <QSettings>

#include <gtest/gtest.h>

#include "toolkit/core/named_parameter.h"

#include "src/pipeline/editing_state.h"
#include "src/settings/settings_keys.h"
#include "src/window/edit_value_binder.h"
#include "src/window/mask_amounts.h"
#include "tests/support/panel_widgets.h"
#include "tests/window/panel_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
using edits = vel::photo_edits;

class EditValueBinder : public PanelTest
{
};

// A value handed under a name (a settings key, or a record position's name),
// and what the editing state holds then.
struct handed_value
{
    const char* name;
    double value;
    std::function<void(MainWindow&)> expect;
};

TEST_F(EditValueBinder, ASettingRestoredIsTakenAsItsRowSays)
{
    load_photo(64, 48);
    const handed_value cases[] = {
        {"stain_remover", 12.7,
         [](MainWindow& w) {
             EXPECT_EQ(vel::rooms(w).editing.edits().stain_remover, 12);
             // The field shows the size of the value as handed.
             EXPECT_EQ(vel::rooms(w).editing.edits().dust_remover_field, vel::position_size(12.7f, 999));
         }},
        {"mask_blur", 2500, [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().mask_blur, 2000); }},
        {"shadow_blur", -3, [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().shadow_blur, 0); }},
        {"shadow_strength", 64,
         [](MainWindow& w) {
             EXPECT_EQ(vel::rooms(w).editing.edits().shadow_strength, 64);
             EXPECT_EQ(vel::rooms(w).editing.edits().shadow_strength_field, 64);
         }},
        {"b_show_stain_remover", 1, [](MainWindow& w) { EXPECT_FALSE(vel::rooms(w).editing.edits().stains_highlighted); }},
        {"b_show_stain_remover", 0, [](MainWindow& w) { EXPECT_TRUE(vel::rooms(w).editing.edits().stains_highlighted); }},
        // Unticked, the pixel radio leaves the unit as it is.
        {"rb_output_size_px", 0, [](MainWindow& w) { EXPECT_TRUE(vel::rooms(w).editing.edits().padding_in_pixels); }},
        // A radio's tick picks its value; no tick says nothing.
        {"rb_output_size_percent", 1, [](MainWindow& w) { EXPECT_FALSE(vel::rooms(w).editing.edits().padding_in_pixels); }},
        {"rb_output_size_px", 1, [](MainWindow& w) { EXPECT_TRUE(vel::rooms(w).editing.edits().padding_in_pixels); }},
        {"rb_output_keep_motive_percent", 1, [](MainWindow& w) { EXPECT_FALSE(vel::rooms(w).editing.edits().margin_in_pixels); }},
        {"rb_output_only_center", 1,
         [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().size_mode, vel::output_size_mode::center_subject); }},
        {"rb_output_keep_size", 0,
         [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().size_mode, vel::output_size_mode::center_subject); }},
        {"rb_output_size", 1,
         [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().size_mode, vel::output_size_mode::specific); }},
        {"dial_lut", 35.5, [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().lut_dial, 35500); }},
        {"dial_lut", 250, [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().lut_dial, 35500); }},
        {"dial_rotation", 7.25, [](MainWindow& w) { EXPECT_FLOAT_EQ(vel::rooms(w).editing.edits().rotation, 7.25f); }},
        {"dial_rotation", -400, [](MainWindow& w) { EXPECT_FLOAT_EQ(vel::rooms(w).editing.edits().rotation, 7.25f); }},
        {"value_black", 0.25, [](MainWindow& w) { EXPECT_FLOAT_EQ(vel::rooms(w).editing.edits().black_point, 0.25f); }},
        // The kind by its stored integer; the panel follows the last run's
        // background once it is back.
        {"background_type", 2,
         [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().background, vel::background_kind::black); }},
        {"background_type", 3,
         [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().background, vel::background_kind::image); }},
    };
    vel::rooms(*window).pipeline.document.read_from(vel::read_settled::values);
    for (const handed_value& each : cases)
    {
        SCOPED_TRACE(std::string(each.name) + " " + std::to_string(each.value));
        vel::rooms(*window).settings.apply_bound(QString::fromLatin1(each.name), QVariant(each.value));
        each.expect(*window);
    }
    EXPECT_FALSE(vel::rooms(*window).editing.value_changes().changed()) << "a restore is no change";
}

// A value radios show is saved as one tick per radio: the one whose value it
// holds.
TEST_F(EditValueBinder, ASaveTicksTheRadioOfTheValueHeld)
{
    struct saved_radios
    {
        std::function<void(vel::editing_state&)> set;
        std::vector<std::pair<const char*, bool>> ticks;
    };
    const saved_radios cases[] = {
        {[](vel::editing_state& e) { e.set_edit(&edits::size_mode, vel::output_size_mode::specific); },
         {{"rb_output_size", true},
          {"rb_output_keep_size", false},
          {"rb_output_keep_motive", false},
          {"rb_output_only_center", false}}},
        {[](vel::editing_state& e) { e.set_edit(&edits::size_mode, vel::output_size_mode::keep_subject); },
         {{"rb_output_size", false},
          {"rb_output_keep_size", false},
          {"rb_output_keep_motive", true},
          {"rb_output_only_center", false}}},
        {[](vel::editing_state& e) { e.set_edit(&edits::margin_in_pixels, false); },
         {{"rb_output_keep_motive_percent", true}, {"rb_output_keep_motive_px", false}}},
        {[](vel::editing_state& e) { e.set_edit(&edits::padding_in_pixels, true); },
         {{"rb_output_size_percent", false}, {"rb_output_size_px", true}}},
    };
    for (const saved_radios& each : cases)
    {
        each.set(vel::rooms(*window).editing);
        vel::rooms(*window).settings.save_bound();
        for (const auto& [key, ticked] : each.ticks)
            EXPECT_EQ(vel::rooms(*window).settings.settings.value(QLatin1String(key)).toBool(), ticked) << key;
    }
}

TEST_F(EditValueBinder, AValueReadBackFromASideFileIsTakenAsItsRowSays)
{
    load_photo(64, 48);
    const handed_value cases[] = {
        {"stain_remover", 40.6,
         [](MainWindow& w) {
             EXPECT_EQ(vel::rooms(w).editing.edits().stain_remover, 40);
             EXPECT_EQ(vel::rooms(w).editing.edits().dust_remover_field, vel::position_size(40.6f, 999));
         }},
        {"tinting", 150, [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().tinting, 100); }},
        {"background_blur", -5, [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().background_blur, 0); }},
        {"lut_intensity", 250000, [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().lut_dial, 100000); }},
        {"lut_intensity", 41000, [](MainWindow& w) { EXPECT_EQ(vel::rooms(w).editing.edits().lut_dial, 41000); }},
        // Taken as the switch's click: its setting follows.
        {"lut_enabled", 0,
         [](MainWindow& w) {
             EXPECT_FALSE(vel::rooms(w).editing.edits().lut_enabled);
             EXPECT_TRUE(store()->value("lut_disabled").toBool());
         }},
        // Taken as the fader's report: the field and the setting keep the
        // value as handed, inside the range.
        {"shadow_strength", 142,
         [](MainWindow& w) {
             EXPECT_EQ(vel::rooms(w).editing.edits().shadow_strength, 100);
             EXPECT_EQ(vel::rooms(w).editing.edits().shadow_strength_field, 100);
             EXPECT_EQ(store()->value("shadow_strength").toInt(), 100);
         }},
        {"mask_blur_alt", 1, [](MainWindow& w) { EXPECT_TRUE(vel::rooms(w).editing.edits().mask_blur_inward); }},
        {"shrink_mask", 1, [](MainWindow& w) { EXPECT_TRUE(vel::rooms(w).editing.edits().shrink_mask); }},
        {"shrink_mask", 0, [](MainWindow& w) { EXPECT_FALSE(vel::rooms(w).editing.edits().shrink_mask); }},
        {"artificial_shadow", 1, [](MainWindow& w) { EXPECT_TRUE(vel::rooms(w).editing.edits().artificial_shadow); }},
        // The rotation in thousandths of a degree, applied as the dial's turn.
        {"rotation_dial", 12500,
         [](MainWindow& w) {
             EXPECT_FLOAT_EQ(vel::rooms(w).editing.edits().rotation, 12.5f);
             EXPECT_TRUE(vel::rooms(w).editing.change_held(vel::editing_state::held_change::rotation));
         }},
        {"rotation_dial", 200000, [](MainWindow& w) { EXPECT_FLOAT_EQ(vel::rooms(w).editing.edits().rotation, 12.5f); }},
        // The kind is the panel's to choose, which shows it; never an image
        // type without an image: the kind held stays.
        {"background_type", 1,
         [](MainWindow& w) {
             EXPECT_EQ(vel::rooms(w).editing.edits().background, vel::background_kind::white);
             EXPECT_TRUE(widgets_of(vel::rooms(w).background).b_background_white().isChecked());
         }},
        {"background_type", 3,
         [](MainWindow& w) {
             EXPECT_EQ(vel::rooms(w).editing.edits().background, vel::background_kind::white);
             EXPECT_TRUE(widgets_of(vel::rooms(w).background).b_background_white().isChecked());
         }},
    };
    vel::rooms(*window).pipeline.document.read_from(vel::read_settled::values);
    for (const handed_value& each : cases)
    {
        SCOPED_TRACE(std::string(each.name) + " " + std::to_string(each.value));
        vel::rooms(*window).side_files.apply_brush_control_value(QString::fromLatin1(each.name), each.value);
        each.expect(*window);
    }
    EXPECT_FALSE(vel::rooms(*window).editing.value_changes().changed()) << "a read-back is no change";
}

// A key the control's handler writes follows the editing state, whoever
// sets the value: set here by code, with no widget touched, each is written
// from the state and its widget shows the state without writing back.
struct written_by_change
{
    const char* key;
    std::function<void(vel::editing_state&)> set;
    QVariant stored;
    QWidget* widget;
    double shown;  // a button's tick (0 or 1), a slider's position or a field's number
};

double widget_shows(const QWidget* widget)
{
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(widget))
        return slider->value();
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return field->text().toDouble();
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (button == nullptr)
        throw std::runtime_error("a widget that shows neither a position, a number nor a tick");
    return button->isChecked() ? 1 : 0;
}

TEST_F(EditValueBinder, AHandlersKeyIsWrittenFromTheEditingStateAtEachChange)
{
    load_photo(64, 48);
    const auto photo = widgets_of(vel::rooms(*window).photo);
    const auto mask = widgets_of(vel::rooms(*window).mask);
    const auto background = widgets_of(vel::rooms(*window).background);
    const auto manipulations = widgets_of(vel::rooms(*window).manipulations);
    const auto saving = widgets_of(vel::rooms(*window).saving);
    const written_by_change cases[] = {
        {"lut_disabled", [](vel::editing_state& e) { e.set_edit(&edits::lut_enabled, false); }, true,
         &photo.b_lut_enabled(), 0},
        {"ignore_orientation", [](vel::editing_state& e) { e.set_edit(&edits::ignore_orientation, true); }, true,
         &photo.cb_ignore_orientation(), 1},
        {"auto_save", [](vel::editing_state& e) { e.set_edit(&edits::auto_save, true); }, true,
         &photo.cb_auto_save(), 1},
        {"detect_newcomer", [](vel::editing_state& e) { e.set_edit(&edits::detect_newcomer, true); }, true,
         &photo.cb_detect_newcomer(), 1},
        {"auto_ai_mask", [](vel::editing_state& e) { e.set_edit(&edits::auto_ai_mask, true); }, true,
         &mask.cb_auto_ai_mask(), 1},
        {"stain_remover", [](vel::editing_state& e) { e.set_edit(&edits::stain_remover, 1500); }, 1500.0,
         &mask.fader_stain_remover(), 1500},
        {"hole_remover", [](vel::editing_state& e) { e.set_edit(&edits::hole_remover, 700); }, 700.0,
         &mask.fader_hole_remover(), 700},
        {"mask_enlarge", [](vel::editing_state& e) { e.set_edit(&edits::mask_enlarge, 250); }, 250.0,
         &mask.fader_mask_enlarge(), 250},
        {"mask_blur", [](vel::editing_state& e) { e.set_edit(&edits::mask_blur, 300); }, 300.0,
         &mask.fader_mask_blur(), 300},
        // The key keeps the button's tick, the highlight's absence.
        {"b_show_stain_remover", [](vel::editing_state& e) { e.set_edit(&edits::stains_highlighted, true); }, false,
         &mask.b_show_stain_remover(), 0},
        {"shadow_strength", [](vel::editing_state& e) { e.set_edit(&edits::shadow_strength, 40); }, 40,
         &background.fader_shadow_strength(), 40},
        {"dial_rotation", [](vel::editing_state& e) { e.set_edit(&edits::rotation, 12.5f); }, 12.5,
         &manipulations.dial_rotation(), 12500},
        {"cb_output_shrink_rect_as_subject_size",
         [](vel::editing_state& e) { e.set_edit(&edits::use_shrink_rect, true); }, true,
         &saving.cb_output_shrink_rect_as_subject_size(), 1},
        {"shrink_mask", [](vel::editing_state& e) { e.set_edit(&edits::shrink_mask, true); }, true,
         &mask.checkbox_shrink_mask(), 1},
        {"cb_aspect_ratio", [](vel::editing_state& e) { e.set_edit(&edits::crop_aspect_kept, true); }, true,
         &mask.checkbox_aspect_ratio(), 1},
        // A ratio's number is stored as the number it is, not as the float
        // the key reads it as.
        {"aspect_ratio_numerator", [](vel::editing_state& e) { e.set_edit(&edits::crop_aspect_numerator, 1.1); },
         1.1, &mask.le_aspect_ratio_numerator(), 1.1},
        {"aspect_ratio_denominator",
         [](vel::editing_state& e) { e.set_edit(&edits::crop_aspect_denominator, 9.5); }, 9.5,
         &mask.le_aspect_ratio_denominator(), 9.5},
    };
    // The table names every key the binder writes at a change.
    EXPECT_EQ(vel::edit_value_binder::handler_keys_written().size(), std::size(cases));
    for (const written_by_change& each : cases)
    {
        SCOPED_TRACE(each.key);
        each.set(vel::rooms(*window).editing);
        EXPECT_EQ(store()->value(QString::fromLatin1(each.key)), each.stored);
        EXPECT_EQ(widget_shows(each.widget), each.shown);
        // What the panels do besides, now or from the event loop, leaves the
        // value, and with it the key, as it was set.
        QTest::qWait(0);
        EXPECT_EQ(store()->value(QString::fromLatin1(each.key)), each.stored);
    }
}

// "Shrink Mask" read back from a side file is shown, and its key keeps the
// user's last click: a photo without side file opened after a restart comes
// up as the user last clicked.
TEST_F(EditValueBinder, ShrinkMaskReadBackFromASideFileLeavesItsKey)
{
    load_photo(64, 48);
    vel::rooms(*window).editing.set_edit(&edits::shrink_mask, false);
    ASSERT_FALSE(store()->value("shrink_mask").toBool());
    auto& box = widgets_of(vel::rooms(*window).mask).checkbox_shrink_mask();
    for (const bool read_back : {true, false, true})
    {
        vel::rooms(*window).side_files.apply_brush_control_value(QStringLiteral("shrink_mask"), read_back ? 1 : 0);
        EXPECT_EQ(vel::rooms(*window).editing.edits().shrink_mask, read_back);
        EXPECT_EQ(box.isChecked(), read_back);
        EXPECT_FALSE(store()->value("shrink_mask").toBool());
    }
    // The user's clicks are written.
    box.click();
    EXPECT_FALSE(store()->value("shrink_mask").toBool());
    box.click();
    EXPECT_TRUE(store()->value("shrink_mask").toBool());
}

// The user's hand at a control writes its key, also when the value is the
// one held; a key kept meanwhile, or one the binder leaves to its panel,
// not.
TEST_F(EditValueBinder, AKeyWrittenByHandIsWrittenAlsoForTheValueHeld)
{
    QSettings& held = vel::rooms(*window).settings.settings;
    held.remove("aspect_ratio_denominator");
    vel::rooms(*window).edit_values.write_key_by_hand(&edits::crop_aspect_denominator);
    EXPECT_DOUBLE_EQ(held.value("aspect_ratio_denominator").toDouble(), 3.0);

    // The automatic save is the partner's while it drives.
    held.remove("auto_save");
    zev::named_parameter<bool>::set("in_remote_mode", true);
    vel::rooms(*window).edit_values.write_key_by_hand(&edits::auto_save);
    zev::named_parameter<bool>::erase("in_remote_mode");
    EXPECT_FALSE(held.contains("auto_save"));
    vel::rooms(*window).edit_values.write_key_by_hand(&edits::auto_save);
    EXPECT_TRUE(held.contains("auto_save"));

    held.remove("dial_lut");
    vel::rooms(*window).edit_values.write_key_by_hand(&edits::lut_dial);
    EXPECT_FALSE(held.contains("dial_lut"));
}

// What the settings restore takes is in the store already: nothing is
// written back, not even the value cut to the fader's position.
TEST_F(EditValueBinder, ARestoredKeyIsNotWrittenBack)
{
    QSettings& held = vel::rooms(*window).settings.settings;
    held.setValue("stain_remover", 12.7);
    held.setValue("dial_rotation", 4.25);
    vel::rooms(*window).settings.restore_bound(QStringLiteral("stain_remover"));
    vel::rooms(*window).settings.restore_bound(QStringLiteral("dial_rotation"));
    EXPECT_EQ(vel::rooms(*window).editing.edits().stain_remover, 12);
    EXPECT_FLOAT_EQ(vel::rooms(*window).editing.edits().rotation, 4.25f);
    EXPECT_DOUBLE_EQ(held.value("stain_remover").toDouble(), 12.7);
    // The next change is written.
    vel::rooms(*window).editing.set_edit(&edits::stain_remover, 13);
    EXPECT_DOUBLE_EQ(held.value("stain_remover").toDouble(), 13.0);
}

// A value restored where it is used is the state's, and its widget's, when
// the panels are built; none of them writes it back.
TEST_F(EditValueBinder, AKeyRestoredWhereUsedIsTheStatesFromTheStart)
{
    const struct
    {
        const char* key;
        bool stored;
        std::function<bool(const vel::photo_edits&)> held;
        QWidget& (*widget)(const MainWindow&);
        int shown;
    } cases[] = {
        {"lut_disabled", true, [](const vel::photo_edits& e) { return !e.lut_enabled; },
         [](const MainWindow& w) -> QWidget& { return widgets_of(vel::rooms(w).photo).b_lut_enabled(); }, 0},
        {"ignore_orientation", true, [](const vel::photo_edits& e) { return e.ignore_orientation; },
         [](const MainWindow& w) -> QWidget& { return widgets_of(vel::rooms(w).photo).cb_ignore_orientation(); }, 1},
        {"auto_save", true, [](const vel::photo_edits& e) { return e.auto_save; },
         [](const MainWindow& w) -> QWidget& { return widgets_of(vel::rooms(w).photo).cb_auto_save(); }, 1},
        {"detect_newcomer", true, [](const vel::photo_edits& e) { return e.detect_newcomer; },
         [](const MainWindow& w) -> QWidget& { return widgets_of(vel::rooms(w).photo).cb_detect_newcomer(); }, 1},
        {"auto_ai_mask", true, [](const vel::photo_edits& e) { return e.auto_ai_mask; },
         [](const MainWindow& w) -> QWidget& { return widgets_of(vel::rooms(w).mask).cb_auto_ai_mask(); }, 1},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.key);
        window.reset();
        store()->clear();
        store()->setValue(QString::fromLatin1(each.key), each.stored);
        window = make_window();
        EXPECT_TRUE(each.held(vel::rooms(*window).editing.edits()));
        EXPECT_EQ(widget_shows(&each.widget(*window)), each.shown);
        EXPECT_EQ(store()->value(QString::fromLatin1(each.key)).toBool(), each.stored);
    }
}

// The crop ratio's numbers restored where they are used are the numbers
// their fields show of the stored floats; nothing is written back.
TEST_F(EditValueBinder, ARatiosNumberRestoredIsTheOneItsFieldShows)
{
    using mask_widgets = vel::panel_widgets<vel::mask_panel>;
    const auto numerator = &mask_widgets::le_aspect_ratio_numerator;
    const auto denominator = &mask_widgets::le_aspect_ratio_denominator;
    const struct
    {
        const char* key;
        QVariant stored;
        double vel::photo_edits::*value;
        double held;
        zev::lineedit& (mask_widgets::*widget)() const;
        QString shown;
    } cases[] = {
        {"aspect_ratio_numerator", 1.100000023841858, &edits::crop_aspect_numerator, 1.1,
         numerator, "1.1"},
        {"aspect_ratio_denominator", 2.333333333, &edits::crop_aspect_denominator, 2.33333,
         denominator, "2.33333"},
        {"aspect_ratio_numerator", QVariant(), &edits::crop_aspect_numerator, 4, numerator, "4"},
        {"aspect_ratio_denominator", 0, &edits::crop_aspect_denominator, 0, denominator, "0"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(std::string(each.key) + " " + each.stored.toString().toStdString());
        window.reset();
        store()->clear();
        if (each.stored.isValid())
            store()->setValue(QString::fromLatin1(each.key), each.stored);
        window = make_window();
        EXPECT_EQ(vel::rooms(*window).editing.edits().*each.value, each.held);
        EXPECT_EQ((widgets_of(vel::rooms(*window).mask).*each.widget)().text(), each.shown);
        EXPECT_EQ(store()->value(QString::fromLatin1(each.key)), each.stored);
    }
}
}  // namespace
