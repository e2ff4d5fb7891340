// A settings file edited by hand holds numbers no control would have written:
// fractions where the control keeps whole positions, values beyond either end
// of a control's range, texts that are barely numbers. The window restores it
// into the editing state, and what the state then holds (and so what every
// image update reads), and what the next save writes back, are pinned here
// value by value: a change in how a restore rounds or clamps shows up as a
// changed line.
#include <optional>

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include "src/pipeline/editing_state.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "tests/window/window_fixture.h"

namespace
{
// Writes one hand-edited settings file per table row, opens a window on it and compares two lists
// of lines: what the editing state then holds, and what the store holds after a save. The
// edit_text overloads turn a state member into text, held_edits puts those texts in a fixed order,
// and changed_lines cuts them down to what differs from a window opened with none of the keys. The
// rows share one store, so it is cleared and filled again before each row's window is made.
class HandEditedSettings : public WindowTest
{
};

QString edit_text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString edit_text(int value)
{
    return QString::number(value);
}
QString edit_text(float value)
{
    // Nine significant digits tell any two floats apart, so a change in the last bit changes the
    // line. 0.123456789 put into a float prints as 0.123456798.
    return QString::number(double(value), 'g', 9);
}
QString edit_text(double value)
{
    return QString::number(value, 'g', 17);
}
QString edit_text(const QString& value)
{
    // The quotes make blanks at the ends visible: the typed " 480" keeps its leading space in the
    // held line.
    return QLatin1Char('"') + value + QLatin1Char('"');
}
QString edit_text(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QStringLiteral("none");
}
QString edit_text(const vel::typed_number& value)
{
    // Shows the text as typed, not the number read from it: 1e2 stays "1e2" and does not become
    // 100.
    return edit_text(value.text());
}
QString edit_text(vel::output_size_mode value)
{
    return QString::number(static_cast<int>(value));
}
QString edit_text(vel::background_kind value)
{
    return QString::number(vel::stored_background_kind(value));
}

// Every edit value the state holds, one "member=value" line each.
QStringList held_edits(const vel::photo_edits& edits)
{
    QStringList lines;
// The included rows expand this macro once per edit field: #member gives the name, and the type of
// edits.member selects the overload. The order of those rows is the order of the lines, so the
// held lists in the table have to follow it. A field of a type that no edit_text accepts stops the
// build here.
#define VELTRIM_EDIT_FIELD(type, member, ...) lines << QStringLiteral(#member "=") + edit_text(edits.member);
#include "src/kinds/edit_field_rows.h"
#undef VELTRIM_EDIT_FIELD
    return lines;
}

struct hand_edit
{
    const char* name;
    // Keys in the order they are written, which is also the order of `saved`. The QVariant keeps
    // 12.7 a double and "640.5" a text, so both kinds of entry can be tried.
    std::vector<std::pair<const char*, QVariant>> values;
    // Just the lines that differ from a fresh window, in the order of the edit field rows.
    QStringList held;
    // One key=value line for each entry of `values`, also for a key that the save left alone.
    QStringList saved;
};

// The lines of `held` that differ from `fresh`, the same values' lines.
QStringList changed_lines(const QStringList& held, const QStringList& fresh)
{
    QStringList lines;
    // Lines are matched by position, which works because both lists come from the same rows. A
    // value equal to the fresh one gives no line, which is why the row "below the bottom" has no
    // held line for stain_remover. Lines found only in `fresh` would go unreported.
    for (int i = 0; i < held.size(); ++i)
        if (i >= fresh.size() || held[i] != fresh[i])
            lines << held[i];
    return lines;
}

// No single rounding rule holds for all keys. In the first row stain_remover 12.7 is cut to 12 and
// saved as 12, while shadow_strength 41.6 is held as 42 and still saved as 41.6. dial_lut 33.6 is
// held in thousandths, as 33600. value_black passes through a float, so 0.123456789 is saved as
// 0.12345679849386215, but value_midrange 0.3333 is saved as typed.
const std::vector<hand_edit>& hand_edits()
{
    // Clamping differs by key too: stain_remover 5000 is held as 3000 and saved as 5000, but for
    // value_black 1.5 the clamped 0.9998999834060669 is written back. Among the switches,
    // artificial_shadow "2" is saved as false, and rb_output_size_px "false" is saved as true when
    // no other size radio is given. The table is built once, on the first call.
    static const std::vector<hand_edit> table = {
        {"fractions",
         {{"stain_remover", 12.7},
          {"hole_remover", 250.5},
          {"mask_blur", 40.6},
          {"mask_enlarge", 33.3},
          {"shadow_strength", 41.6},
          {"shadow_blur", 90.7},
          {"shadow_vertical_offset", 30.5},
          {"dial_rotation", 12.3456},
          {"dial_lut", 33.6},
          {"value_black", 0.123456789},
          {"value_white", 0.87654321},
          {"value_midrange", 0.3333},
          {"value_black_manual", 0.25},
          {"value_white_manual", 0.75},
          {"le_output_size_x", "640.5"},
          {"le_output_size_y", " 480"},
          {"le_output_size_border", "1e2"},
          {"le_output_keep_motive_border", "-3"}},
         {"lut_dial=33600",
          "black_point=0.123456798",
          "white_point=0.876543164",
          "midrange=0.333299994",
          "black_point_manual=0.25",
          "white_point_manual=0.75",
          "mask_blur_field=1",
          "mask_enlarge_field=1",
          "dust_remover_field=1",
          "hole_remover_field=1",
          "stain_remover=12",
          "hole_remover=250",
          "mask_blur=40",
          "mask_enlarge=33",
          "shadow_strength=42",
          "shadow_strength_field=42",
          "rotation=12.3456001",
          "shadow_blur=90",
          "shadow_vertical_offset=30",
          "output_width=\"640.5\"",
          "output_height=\" 480\"",
          "padding=\"1e2\"",
          "margin=\"-3\""},
         {"stain_remover=12",
          "hole_remover=250",
          "mask_blur=40",
          "mask_enlarge=33",
          "shadow_strength=41.6",
          "shadow_blur=90",
          "shadow_vertical_offset=30",
          "dial_rotation=12.3456",
          "dial_lut=33.6",
          "value_black=0.12345679849386215",
          "value_white=0.8765431642532349",
          "value_midrange=0.3333",
          "value_black_manual=0.25",
          "value_white_manual=0.75",
          "le_output_size_x=640.5",
          "le_output_size_y= 480",
          "le_output_size_border=1e2",
          "le_output_keep_motive_border=-3"}},
        // Just past the step where the field's size goes up by one: the
        // field shows the size of the value as stored, the fader its
        // position cut to a whole number, which is still below the step.
        {"fractions across a size step",
         {{"stain_remover", 301.5}, {"hole_remover", 1477.5}, {"mask_enlarge", 1477.5}},
         {"mask_enlarge_field=30",
          "dust_remover_field=2",
          "hole_remover_field=30",
          "stain_remover=301",
          "hole_remover=1477",
          "mask_enlarge=1477"},
         {"stain_remover=301", "hole_remover=1477", "mask_enlarge=1477"}},
        {"beyond the top",
         {{"stain_remover", 5000},
          {"hole_remover", 5000},
          {"mask_blur", 2500},
          {"mask_enlarge", 2500},
          {"shadow_strength", 150},
          {"shadow_blur", 1000},
          {"shadow_vertical_offset", 300},
          {"dial_rotation", 200},
          {"dial_lut", 150},
          {"value_black", 1.5},
          {"value_white", 1.5},
          {"value_midrange", 1.5},
          {"value_black_manual", 1.5},
          {"value_white_manual", 1.5}},
         {"lut_dial=100000",
          "black_point=0.999899983",
          "white_point=1.00010002",
          "midrange=1",
          "black_point_manual=1",
          "mask_blur_field=100",
          "mask_enlarge_field=100",
          "dust_remover_field=999",
          "hole_remover_field=999",
          "stain_remover=3000",
          "hole_remover=3000",
          "mask_blur=2000",
          "mask_enlarge=2000",
          "shadow_strength=100",
          "shadow_strength_field=100",
          "rotation=180",
          "shadow_blur=900",
          "shadow_vertical_offset=200"},
         {"stain_remover=5000",
          "hole_remover=5000",
          "mask_blur=2500",
          "mask_enlarge=2500",
          "shadow_strength=150",
          "shadow_blur=1000",
          "shadow_vertical_offset=300",
          "dial_rotation=200",
          "dial_lut=150",
          "value_black=0.9998999834060669",
          "value_white=1.000100016593933",
          "value_midrange=1.5",
          "value_black_manual=1.5",
          "value_white_manual=1.5"}},
        {"below the bottom",
         {{"stain_remover", -5.5},
          {"hole_remover", -5},
          {"mask_blur", -5},
          {"mask_enlarge", -0.5},
          {"shadow_strength", -5},
          {"shadow_blur", -5},
          {"shadow_vertical_offset", -5},
          {"dial_rotation", -200},
          {"dial_lut", -5},
          {"value_black", -0.5},
          {"value_white", -0.5},
          {"value_midrange", -0.5},
          {"value_black_manual", -0.5},
          {"value_white_manual", -0.5}},
         {"black_point=-9.99999975e-05",
          "white_point=9.99999975e-05",
          "midrange=0",
          "white_point_manual=0",
          "shadow_strength=0",
          "shadow_strength_field=0",
          "rotation=-180",
          "shadow_blur=0",
          "shadow_vertical_offset=0"},
         {"stain_remover=-5.5",
          "hole_remover=-5",
          "mask_blur=-5",
          "mask_enlarge=-0.5",
          "shadow_strength=-5",
          "shadow_blur=-5",
          "shadow_vertical_offset=-5",
          "dial_rotation=-200",
          "dial_lut=-5",
          "value_black=-9.999999747378752e-05",
          "value_white=9.999999747378752e-05",
          "value_midrange=-0.5",
          "value_black_manual=-0.5",
          "value_white_manual=-0.5"}},
        {"switches written as words and numbers",
         {{"mask_blur_alt", "1"},
          {"b_show_stain_remover", "0"},
          {"cb_rotation_bilinear", "false"},
          {"cb_rotation_correction", "true"},
          {"artificial_shadow", "2"},
          {"auto_ai_mask", "true"},
          {"detect_newcomer", "1"},
          {"auto_save", "yes"},
          {"ignore_orientation", "true"},
          {"lut_disabled", "true"},
          {"rb_output_size_px", "false"},
          {"rb_output_keep_motive_px", "false"},
          {"cb_output_shrink_rect_as_subject_size", "true"}},
         {"lut_enabled=false",
          "ignore_orientation=true",
          "detect_newcomer=true",
          "auto_ai_mask=true",
          "mask_blur_inward=true",
          "rotation_bilinear=false",
          "rotation_correction=true",
          "use_shrink_rect=true"},
         {"mask_blur_alt=1",
          "b_show_stain_remover=0",
          "cb_rotation_bilinear=false",
          "cb_rotation_correction=true",
          "artificial_shadow=false",
          "auto_ai_mask=true",
          "detect_newcomer=1",
          "auto_save=yes",
          "ignore_orientation=true",
          "lut_disabled=true",
          "rb_output_size_px=true",
          "rb_output_keep_motive_px=true",
          "cb_output_shrink_rect_as_subject_size=true"}},
        // Each radio's key keeps its tick; the editing state holds the choice.
        {"radios",
         {{"rb_output_keep_motive", "false"},
          {"rb_output_only_center", "true"},
          {"rb_output_keep_motive_percent", "true"},
          {"rb_output_keep_motive_px", "false"},
          {"rb_output_size_percent", "1"},
          {"rb_output_size_px", "0"}},
         {"size_mode=3", "padding_in_pixels=false", "margin_in_pixels=false"},
         {"rb_output_keep_motive=false",
          "rb_output_only_center=true",
          "rb_output_keep_motive_percent=true",
          "rb_output_keep_motive_px=false",
          "rb_output_size_percent=1",
          "rb_output_size_px=0"}},
        // Read where they are used, written by their handlers only: a save
        // leaves them as they were typed.
        {"the crop's choices",
         {{"shrink_mask", "true"},
          {"cb_aspect_ratio", "1"},
          {"aspect_ratio_numerator", "16"},
          {"aspect_ratio_denominator", "9.5"}},
         {"shrink_mask=true", "crop_aspect_kept=true", "crop_aspect_numerator=16", "crop_aspect_denominator=9.5"},
         {"shrink_mask=true", "cb_aspect_ratio=1", "aspect_ratio_numerator=16", "aspect_ratio_denominator=9.5"}},
    };
    return table;
}

// `fresh` has to be taken before the loop writes its first key, or it would hold that row's
// values. It is a list of texts, so it doesn't depend on the window it was read from.
TEST_F(HandEditedSettings, RestoreHoldsAndSavesBackThePinnedValues)
{
    // What a window holds when the store has none of the keys.
    const QStringList fresh = held_edits(vel::rooms(*make_window()).editing.edits());
    for (const hand_edit& edit : hand_edits())
    {
        SCOPED_TRACE(edit.name);
        QStringList keys;
        {
            const auto settings = store();
            // Without this a row would also restore the keys of the row before it and whatever
            // that row's save wrote.
            settings->clear();
            for (const auto& [key, value] : edit.values)
            {
                settings->setValue(QLatin1String(key), value);
                keys << QLatin1String(key);
            }
            // Writes the pending values out before the window is made, so that its restore finds
            // them.
            settings->sync();
        }
        const auto window = make_window();
        // Read before save_bound(), so the list shows the result of the restore alone.
        const QStringList held = changed_lines(held_edits(vel::rooms(*window).editing.edits()), fresh);
        vel::rooms(*window).settings.save_bound();
        QStringList saved;
        // Read back through the window's own settings object, in the order the keys were written.
        // toString() brings numbers, switches and texts to one comparable form, a bool as true or
        // false.
        for (const QString& key : keys)
            saved << key + QLatin1Char('=') + vel::rooms(*window).settings.settings.value(key).toString();
        // Set this variable to print both lists broken up like the table's string literals, for
        // copying after an intended change. The outermost quotes are missing, and quotes inside a
        // line still need a backslash.
        if (qEnvironmentVariableIsSet("VELTRIM_PRINT_HAND_EDITS"))
            qInfo().noquote() << edit.name << "held:\n" << held.join("\",\n\"") << "\nsaved:\n"
                              << saved.join("\",\n\"");
        // Joining the lines lets a mismatch show the whole list at once. EXPECT goes on after a
        // failure, so the saved values and the remaining rows are still checked.
        EXPECT_EQ(held.join('\n').toStdString(), edit.held.join('\n').toStdString());
        EXPECT_EQ(saved.join('\n').toStdString(), edit.saved.join('\n').toStdString());
    }
}
}  // namespace
