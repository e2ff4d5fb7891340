// A value handed back to the editing state, from the settings or from a side
// file's record, is taken as its row says: a fader's cut into its range and
// to a whole position, a dial's left outside its range, a switch whose key
// keeps its absence, a radio that only a tick picks. What follows a value
// taken (a field that shows it as handed, a setting, a turn applied) follows
// it, and none of it is a change of the user's.
#include <functional>
#include <utility>
#include <vector>

#include <QSettings>

#include <gtest/gtest.h>

#include "src/pipeline/editing_state.h"
#include "src/settings/settings_keys.h"
#include "src/window/mask_amounts.h"
#include "tests/window/panel_fixture.h"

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
             EXPECT_EQ(w.editing.edits().stain_remover, 12);
             // The field shows the size of the value as handed.
             EXPECT_EQ(w.editing.edits().dust_remover_field, vel::position_size(12.7f, 999));
         }},
        {"mask_blur", 2500, [](MainWindow& w) { EXPECT_EQ(w.editing.edits().mask_blur, 2000); }},
        {"shadow_blur", -3, [](MainWindow& w) { EXPECT_EQ(w.editing.edits().shadow_blur, 0); }},
        {"shadow_strength", 64,
         [](MainWindow& w) {
             EXPECT_EQ(w.editing.edits().shadow_strength, 64);
             EXPECT_EQ(w.editing.edits().shadow_strength_field, 64);
         }},
        {"b_show_stain_remover", 1, [](MainWindow& w) { EXPECT_FALSE(w.editing.edits().stains_highlighted); }},
        {"b_show_stain_remover", 0, [](MainWindow& w) { EXPECT_TRUE(w.editing.edits().stains_highlighted); }},
        // Unticked, the pixel radio leaves the unit as it is.
        {"rb_output_size_px", 0, [](MainWindow& w) { EXPECT_TRUE(w.editing.edits().padding_in_pixels); }},
        // A radio's tick picks its value; no tick says nothing.
        {"rb_output_size_percent", 1, [](MainWindow& w) { EXPECT_FALSE(w.editing.edits().padding_in_pixels); }},
        {"rb_output_size_px", 1, [](MainWindow& w) { EXPECT_TRUE(w.editing.edits().padding_in_pixels); }},
        {"rb_output_keep_motive_percent", 1, [](MainWindow& w) { EXPECT_FALSE(w.editing.edits().margin_in_pixels); }},
        {"rb_output_only_center", 1,
         [](MainWindow& w) { EXPECT_EQ(w.editing.edits().size_mode, vel::output_size_mode::center_subject); }},
        {"rb_output_keep_size", 0,
         [](MainWindow& w) { EXPECT_EQ(w.editing.edits().size_mode, vel::output_size_mode::center_subject); }},
        {"rb_output_size", 1,
         [](MainWindow& w) { EXPECT_EQ(w.editing.edits().size_mode, vel::output_size_mode::specific); }},
        {"dial_lut", 35.5, [](MainWindow& w) { EXPECT_EQ(w.editing.edits().lut_dial, 35500); }},
        {"dial_lut", 250, [](MainWindow& w) { EXPECT_EQ(w.editing.edits().lut_dial, 35500); }},
        {"dial_rotation", 7.25, [](MainWindow& w) { EXPECT_FLOAT_EQ(w.editing.edits().rotation, 7.25f); }},
        {"dial_rotation", -400, [](MainWindow& w) { EXPECT_FLOAT_EQ(w.editing.edits().rotation, 7.25f); }},
        {"value_black", 0.25, [](MainWindow& w) { EXPECT_FLOAT_EQ(w.editing.edits().black_point, 0.25f); }},
    };
    window->editing.settings_changes().stored();
    for (const handed_value& each : cases)
    {
        SCOPED_TRACE(std::string(each.name) + " " + std::to_string(each.value));
        window->stored.apply_bound(QString::fromLatin1(each.name), QVariant(each.value));
        each.expect(*window);
    }
    EXPECT_FALSE(window->editing.settings_changes().changed()) << "a restore is no change";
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
        each.set(window->editing);
        window->stored.save_bound();
        for (const auto& [key, ticked] : each.ticks)
            EXPECT_EQ(window->stored.settings.value(QLatin1String(key)).toBool(), ticked) << key;
    }
}

TEST_F(EditValueBinder, AValueReadBackFromASideFileIsTakenAsItsRowSays)
{
    load_photo(64, 48);
    window->bind_brush_controls();
    const handed_value cases[] = {
        {"stain_remover", 40.6,
         [](MainWindow& w) {
             EXPECT_EQ(w.editing.edits().stain_remover, 40);
             EXPECT_EQ(w.editing.edits().dust_remover_field, vel::position_size(40.6f, 999));
         }},
        {"tinting", 150, [](MainWindow& w) { EXPECT_EQ(w.editing.edits().tinting, 100); }},
        {"background_blur", -5, [](MainWindow& w) { EXPECT_EQ(w.editing.edits().background_blur, 0); }},
        {"lut_intensity", 250000, [](MainWindow& w) { EXPECT_EQ(w.editing.edits().lut_dial, 100000); }},
        {"lut_intensity", 41000, [](MainWindow& w) { EXPECT_EQ(w.editing.edits().lut_dial, 41000); }},
        // Taken as the switch's click: its setting follows.
        {"lut_enabled", 0,
         [](MainWindow& w) {
             EXPECT_FALSE(w.editing.edits().lut_enabled);
             EXPECT_TRUE(store()->value("lut_disabled").toBool());
         }},
        // Taken as the fader's report: the field and the setting keep the
        // value as handed, inside the range.
        {"shadow_strength", 142,
         [](MainWindow& w) {
             EXPECT_EQ(w.editing.edits().shadow_strength, 100);
             EXPECT_EQ(w.editing.edits().shadow_strength_field, 100);
             EXPECT_EQ(store()->value("shadow_strength").toInt(), 100);
         }},
        {"mask_blur_alt", 1, [](MainWindow& w) { EXPECT_TRUE(w.editing.edits().mask_blur_inward); }},
        {"shrink_mask", 1, [](MainWindow& w) { EXPECT_TRUE(w.editing.edits().shrink_mask); }},
        {"shrink_mask", 0, [](MainWindow& w) { EXPECT_FALSE(w.editing.edits().shrink_mask); }},
        {"artificial_shadow", 1, [](MainWindow& w) { EXPECT_TRUE(w.editing.edits().artificial_shadow); }},
        // The rotation in thousandths of a degree, applied as the dial's turn.
        {"rotation_dial", 12500,
         [](MainWindow& w) {
             EXPECT_FLOAT_EQ(w.editing.edits().rotation, 12.5f);
             EXPECT_TRUE(w.editing.change_held(vel::editing_state::held_change::rotation));
         }},
        {"rotation_dial", 200000, [](MainWindow& w) { EXPECT_FLOAT_EQ(w.editing.edits().rotation, 12.5f); }},
    };
    window->editing.settings_changes().stored();
    for (const handed_value& each : cases)
    {
        SCOPED_TRACE(std::string(each.name) + " " + std::to_string(each.value));
        window->brushes.apply_brush_control_value(QString::fromLatin1(each.name), each.value);
        each.expect(*window);
    }
    EXPECT_FALSE(window->editing.settings_changes().changed()) << "a read-back is no change";
}
}  // namespace
