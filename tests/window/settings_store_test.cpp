/*
 * Exercises the settings from the key table up to the running window. The table tests pin names,
 * types, ranges and the save and restore orders; the keeper and store tests check that reads are
 * converted and clamped and that writes happen only on a difference. The window tests put values
 * into the store or the editing state, then open a window, save, or run the settings dialog
 * through a responder that stands in for the user. Several results live in process-wide state,
 * such as the "custom_core_count" parameter and the fallback profile, so tests that change them
 * usually reset them at their end.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <set>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QStatusBar>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QMessageBox>
#include <QPointF>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "src/dialogs/vel_dialog_settings.h"
#include "src/pipeline/editing_state.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "tests/window/window_fixture.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/small_disk.h"
#include "wire_fixture.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/threaded_process.h"
#include "toolkit/image/load.h"
#include "toolkit/log/language.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/core/usable_cores.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/message_box_responder.h"
#include "toolkit/widgets/radio.h"
#include "toolkit/widgets/widget_fold.h"
#include "tests/support/panel_widgets.h"

namespace
{
// The settings dialog opens and closes without "Ok": the store keeps what the
// test wrote there, and the window applies it.
class Settings : public WindowTest
{
protected:
    // The responder is shared by every dialog, so the one found here is kept and put back in
    // TearDown(). Tests that need an "Ok" install their own on top; they need not restore it,
    // because TearDown() reinstates the one from before the fixture.
    void SetUp() override
    {
        WindowTest::SetUp();
        previous = vel_dialog_settings::set_responder([](vel_dialog_settings&) { return int(QDialog::Rejected); });
    }
    void TearDown() override
    {
        // Put back before the base class tears down, in the reverse order of SetUp().
        vel_dialog_settings::set_responder(previous);
        WindowTest::TearDown();
    }

    vel_dialog_settings::responder previous;
};

// A value of the row's type that differs from its default.
QVariant changed_value(const vel::settings_key& row, const QVariant& default_value)
{
    // The result has to survive a trip through the control that shows it, so the step depends on
    // what the control can hold and not just on the type. RoundTripOverTheKeyTable compares what a
    // second window shows with this value.
    switch (row.type)
    {
    case QMetaType::Bool:
        return !default_value.toBool();
    case QMetaType::Int:
        // For example, brush_smoothness goes from its default of 750 to 757.
        return default_value.toInt() + 7;
    case QMetaType::Float:
    {
        // Faders hold whole positions; the mask histogram's points stay within 0..1.
        static const std::set<QString> whole_positions = {"stain_remover", "hole_remover", "mask_blur",
                                                          "mask_enlarge",  "shadow_blur",  "shadow_vertical_offset"};
        // A quarter step would be lost on a fader with whole positions, so these keys move by 7:
        // shadow_blur goes from 150 to 157.
        if (whole_positions.count(QLatin1String(row.key)) != 0)
            return default_value.toFloat() + 7;
        // Adding to 1.0 would give 1.25 and leave the range 0..1, so value_white goes down to 0.75
        // instead. A default of 0.5, as value_midrange has, takes the next line and becomes 0.75
        // too.
        if (default_value.toFloat() == 1.0f)
            return 0.75f;
        return default_value.toFloat() + 0.25f;
    }
    case QMetaType::QString:
        return default_value.toString() + "7";
    case QMetaType::QPointF:
        return default_value.toPointF() + QPointF(3, 4);
    default:
        return QByteArray("7");
    }
}

TEST(SettingsKeys, EveryKeyOnceAndTheSaveAndRestoreOrdersComplete)
{
    // insert() reports false in its second member when the key is already there, which is how a
    // key listed twice in the table shows up.
    std::set<QString> keys;
    for (const vel::settings_key& row : vel::settings_key_table())
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;

    QStringList saved;
    for (const vel::settings_key* row : vel::settings_save_order())
        saved << row->key;
    // The counts and the slices below pin the order itself. Adding a key to the save order, or
    // moving one across a pinned place, needs a matching change here.
    EXPECT_EQ(saved.size(), 49);
    EXPECT_EQ(saved.mid(0, 5), QStringList({"settings_file_last_photo", "settings_file_last_background",
                                            "settings_file_last_scale", "settings_file_last_offset_x",
                                            "settings_file_last_offset_y"}));
    // mid() counts from 0 while save_position counts from 1, so these two keys hold the save
    // positions 29 and 30.
    EXPECT_EQ(saved.mid(28, 2), QStringList({"view_zoom", "view_center"}));
    EXPECT_EQ(saved.last(), "value_midrange");

    QStringList restored;
    for (const vel::settings_key* row : vel::settings_restore_order())
        restored << row->key;
    EXPECT_EQ(restored.size(), 44);
    EXPECT_EQ(restored.first(), "rb_output_keep_motive");
    EXPECT_EQ(restored.mid(23, 7), QStringList({"fold_navigator", "fold_photo", "fold_mask", "fold_background",
                                                "fold_shadow", "fold_theme", "fold_save"}));
    EXPECT_EQ(restored.last(), "settings_images_buffer");

    // Positions are a sequence without gaps.
    for (int i = 0; i < saved.size(); ++i)
        EXPECT_EQ(vel::find_settings_key(saved[i])->save_position, i + 1);
    // Positions start at 1; "fold_navigator", at index 23 above, must carry the restore position
    // 24. For saving, a position of 0 marks a row that is not saved, which the round trip test
    // further down relies on.
    for (int i = 0; i < restored.size(); ++i)
        EXPECT_EQ(vel::find_settings_key(restored[i])->restore_position, i + 1);
}

// The keys as the store names them, by the type they are stored as, written
// out here rather than taken from the table: the one place where a key
// renamed, dropped or stored as another type is caught (a user's store would
// lose its value). A new key is added here too.
TEST(SettingsKeys, TheStoredNamesAndTypesAreTheKnownOnes)
{
    const std::map<QMetaType::Type, QStringList> known = {
        {QMetaType::Bool,
         {
            "color_managed_external_view", "rb_output_keep_motive", "rb_output_keep_motive_percent",
            "rb_output_keep_motive_px", "rb_output_keep_size", "rb_output_only_center", "rb_output_size",
            "rb_output_size_percent", "rb_output_size_px", "mask_blur_alt", "b_show_stain_remover",
            "cb_output_shrink_rect_as_subject_size", "b_border_padding", "fold_navigator", "fold_photo", "fold_mask",
            "fold_background", "fold_save", "fold_shadow", "fold_theme", "cb_rotation_bilinear",
            "cb_rotation_correction", "artificial_shadow", "settings_reopen", "settings_custom_core_count_enabled",
            "cb_aspect_ratio", "auto_ai_mask", "shrink_mask", "detect_newcomer", "auto_save", "ignore_orientation",
            "lut_disabled", "auto_save_only_when_loading", "enable_newcomer_limiter", "settings_keep_brush",
            "settings_format_png", "settings_format_tiff", "settings_format_jpeg", "settings_format_bmp",
            "settings_append_background_name", "fill_transparent_with_white", "use_hd_mode_for_bgr_when_available",
            "pick_tw_color_metadata"
         }},
        {QMetaType::Int,
         {
            "brush_smoothness", "background_type", "background_color", "shadow_strength", "settings_images_buffer",
            "settings_file_last_scale", "settings_file_last_offset_x", "settings_file_last_offset_y",
            "settings_custom_core_count", "settings_format_png_compression", "settings_format_jpeg_quality",
            "settings_mouse_wheel_speed", "settings_grid_size"
         }},
        {QMetaType::UInt,
         {
            "settings_grid_color_1", "settings_grid_color_2"
         }},
        {QMetaType::Float,
         {
            "stain_remover", "hole_remover", "mask_blur", "mask_enlarge", "dial_rotation", "dial_lut", "shadow_blur",
            "shadow_vertical_offset", "value_black", "value_white", "value_black_manual", "value_white_manual",
            "value_midrange", "view_zoom", "aspect_ratio_numerator", "aspect_ratio_denominator"
         }},
        {QMetaType::QString,
         {
            "photo_path", "path_save", "le_output_keep_motive_border", "le_output_size_border", "le_output_size_x",
            "le_output_size_y", "settings_file_last_background", "settings_file_last_photo", "path_lut",
            "settings_file_loading_background", "settings_file_loading_lut", "themes", "d50_fallback_profile",
            "lang", "settings_file_postfix", "settings_fallback_brush", "tw_color_metadata", "path_photo",
            "path_background", "dir_save_image"
         }},
        {QMetaType::QPointF,
         {
            "view_center"
         }},
        {QMetaType::QByteArray,
         {
            "window_geometry"
         }},
    };
    // Turns the lists inside out so that a key leads to its type. emplace() refuses a key that is
    // already present, so a name under two types, or twice under one, fails here and not as a
    // confusing mismatch later.
    std::map<QString, QMetaType::Type> known_types;
    for (const auto& [type, keys] : known)
        for (const QString& key : keys)
            EXPECT_TRUE(known_types.emplace(key, type).second) << key.toStdString() << " listed twice";
    std::set<QString> in_table;
    // The comparison runs both ways. This loop finds table rows that the list does not know or
    // holds under another type; the loop after it finds listed keys that have gone from the table.
    for (const vel::settings_key& row : vel::settings_key_table())
    {
        in_table.insert(row.key);
        const auto found = known_types.find(row.key);
        if (found == known_types.end())
            ADD_FAILURE() << row.key << " is no known key";
        else
            EXPECT_STREQ(QMetaType::typeName(row.type), QMetaType::typeName(found->second)) << row.key;
    }
    for (const auto& [key, type] : known_types)
        EXPECT_EQ(in_table.count(key), 1u) << key.toStdString() << " is missing from the table";
}

// Decides which rows have a range to check. A flag does not count as a number, although QVariant
// could convert it to one.
bool is_numeric(const vel::settings_key& row)
{
    return row.type == QMetaType::Int || row.type == QMetaType::UInt || row.type == QMetaType::Float;
}

// A value of the row's type other than `value`, inside the row's range.
QVariant other_value(const vel::settings_key& row, const QVariant& value)
{
    switch (row.type)
    {
    case QMetaType::Bool:
        return !value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Float:
    {
        // Seven more, held inside the range. With a range of 0 to 1 and a value of 1, the sum 8 is
        // clamped back to 1, which is no other value, so the next step takes the minimum, 0.
        double other = std::clamp(value.toDouble() + 7, row.minimum, row.maximum);
        if (other == value.toDouble())
            other = row.minimum;
        // The arithmetic is done in double; the result is brought back to the row's own type
        // because the caller compares it with what the store reads.
        return vel::settings_value_as(row, other);
    }
    case QMetaType::QString:
        return value.toString() + "7";
    case QMetaType::QPointF:
        return value.toPointF() + QPointF(3, 4);
    default:
        return QByteArray("7");
    }
}

// Every row of the key table, through the keeper that the window writes
// with: a fresh store reads as the row's default, which is of the row's type
// and inside its range; that value and another one are written back, read
// again unchanged from the store, and writing either a second time writes
// nothing; a number beyond either end of the range reads as that end, and
// only numbers have a range.
TEST_F(Settings, EveryRowIsReadWrittenBackUnchangedAndKeptInItsRange)
{
    QObject owner;
    vel::settings_keeper keeper(owner, {});
    for (const vel::settings_key& row : vel::settings_key_table())
    {
        SCOPED_TRACE(row.key);
        const QString key = QLatin1String(row.key);
        // Emptied for each row, so that the first read finds no stored value and has to come from
        // the row's default.
        keeper.settings.clear();
        const QVariant fresh = keeper.stored_setting(key);
        // A row without a default reads as an invalid QVariant from an empty store. It has nothing
        // to compare or write back, so the remaining checks are skipped for it.
        if (row.default_source == vel::settings_default_source::none)
        {
            EXPECT_FALSE(fresh.isValid());
            continue;
        }
        EXPECT_EQ(vel::settings_default(row).userType(), int(row.type));
        EXPECT_EQ(fresh.userType(), int(row.type));
        EXPECT_EQ(fresh, vel::settings_default(row));

        if (is_numeric(row))
        {
            EXPECT_GE(fresh.toDouble(), row.minimum);
            EXPECT_LE(fresh.toDouble(), row.maximum);
            // Each end is tried with a number one step outside it: for a minimum of 0, the store
            // gets -1 and must read as 0. The number is put in with setValue() directly, past the
            // keeper, as a hand-edited store might hold it.
            for (const auto& [beyond, end] : {std::pair{row.minimum - 1, row.minimum},
                                              std::pair{row.maximum + 1, row.maximum}})
            {
                // An infinite end has nothing beyond it, since infinity plus one is still
                // infinity.
                if (!std::isfinite(end))
                    continue;
                keeper.settings.setValue(key, beyond);
                EXPECT_EQ(keeper.stored_setting(key), vel::settings_value_as(row, end)) << beyond;
            }
            // Removes the number left from the range check. The write-back below starts from an
            // absent key, which its first expectation depends on.
            keeper.settings.clear();
        }
        else
        {
            // Rows that are not numbers carry infinite limits, so code that looks at minimum and
            // maximum finds no bound there.
            EXPECT_EQ(row.minimum, -std::numeric_limits<double>::infinity());
            EXPECT_EQ(row.maximum, std::numeric_limits<double>::infinity());
        }

        // The first value equals the default, and storing it must still report a write because the
        // key is absent. The second call with the same value must report none. The other value
        // then runs through the same pair, this time replacing a stored one.
        for (const QVariant& written : {fresh, other_value(row, fresh)})
        {
            EXPECT_TRUE(keeper.store_setting(key, written)) << written.toString().toStdString();
            EXPECT_FALSE(keeper.store_setting(key, written)) << written.toString().toStdString();
            keeper.check_settings_written();
            // Read through store() and not through the keeper that wrote it, so the value has to
            // have come as far as the store.
            EXPECT_EQ(vel::read_setting(*store(), key), written);
        }
    }
}

// A write leaves a store alone that holds the value soundly, and replaces a
// value that only reads as the default because it is unsound.
TEST(SettingsKeys, WriteSettingReplacesOnlyWhatDiffers)
{
    const QTemporaryDir folder;
    QSettings store(folder.filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
    struct row
    {
        const char* what;
        const char* key;
        QVariant stored;
        QVariant written;
        bool writes;
    };
    // Whether a write is due is judged after conversion to the row's type. The text "20" equals
    // the number 20 and the double 1.5 equals 1.5f, so both stay as they are. "many" is no flag
    // and "fast" no number, so these are replaced.
    const row rows[] = {
        {"absent", "auto_save", QVariant(), false, true},
        {"the same flag as text", "auto_save", "true", true, false},
        {"another flag", "auto_save", "true", false, true},
        {"no flag", "enable_newcomer_limiter", "many", true, true},
        {"the same number as text", "settings_grid_size", "20", 20, false},
        {"no number", "settings_mouse_wheel_speed", "fast", 100, true},
        {"the same float", "view_zoom", 1.5, 1.5f, false},
        {"the same text", "tw_color_metadata", "red", QStringLiteral("red"), false},
        {"another text", "path_photo", "/a/", QStringLiteral("/b/"), true},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        store.clear();
        // An invalid QVariant in the table stands for a key that is not in the store at all.
        if (r.stored.isValid())
            store.setValue(QLatin1String(r.key), r.stored);
        EXPECT_EQ(vel::write_setting(store, QLatin1String(r.key), r.written), r.writes);
        const vel::settings_key& key_row = *vel::find_settings_key(QLatin1String(r.key));
        // Checked for rows without a write as well: the text "true" that was left in place has to
        // read as the flag true.
        EXPECT_EQ(vel::read_setting(store, QLatin1String(r.key)), vel::settings_value_as(key_row, r.written));
    }
}

TEST_F(Settings, FreshStoreGivesTheDefaults)
{
    const auto window = make_window();
    struct row
    {
        const char* key;
        QVariant value;
    };
    // These are read through the window's stored_setting() with nothing in the store, so each
    // value is what the key table yields as a default. The core count and the two folders depend
    // on the machine and are asked for here in the same way.
    const row rows[] = {
        {"rb_output_keep_motive", true}, {"rb_output_keep_motive_px", true}, {"rb_output_size_px", true},
        {"rb_output_size", false},       {"brush_smoothness", 750},          {"shadow_blur", 150.0f},
        {"shadow_strength", 88},         {"shadow_vertical_offset", 50.0f},  {"cb_rotation_bilinear", true},
        {"value_white", 1.0f},           {"value_midrange", 0.5f},           {"view_zoom", 1.0f},
        {"view_center", QPointF(0, 0)},  {"settings_reopen", true},          {"themes", "[]"},
        {"d50_fallback_profile", "srgb"}, {"settings_file_last_scale", 1000000},
        {"settings_custom_core_count", zev::usable_core_count()},
        {"photo_path", QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)},
        {"path_save", QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)},
        {"background_type", 0},          {"dial_lut", 0.0f},                 {"rb_output_keep_size", false},
        {"cb_output_shrink_rect_as_subject_size", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(window->stored_setting(r.key), r.value) << r.key;
    EXPECT_EQ(vel::rooms(*window).editing.output_folder(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));

    // The bound controls show the documented defaults, written out here
    // rather than taken from the key table.
    const std::map<QString, QVariant> control_defaults = {
        {"rb_output_keep_motive", true},          {"rb_output_keep_motive_percent", false},
        {"rb_output_keep_motive_px", true},       {"rb_output_keep_size", false},
        {"rb_output_only_center", false},         {"rb_output_size", false},
        {"rb_output_size_percent", false},        {"rb_output_size_px", true},
        {"le_output_keep_motive_border", ""},     {"le_output_size_border", ""},
        {"le_output_size_x", ""},                 {"le_output_size_y", ""},
        {"brush_smoothness", 750},                {"stain_remover", 0.0f},
        {"hole_remover", 0.0f},                   {"mask_blur", 0.0f},
        {"mask_blur_alt", false},                 {"mask_enlarge", 0.0f},
        {"b_show_stain_remover", false},          {"cb_output_shrink_rect_as_subject_size", false},
        {"background_type", 0},                   {"background_color", 0},
        {"b_border_padding", false},              {"fold_navigator", false},
        {"fold_photo", false},                    {"fold_mask", false},
        {"fold_background", false},               {"fold_save", false},
        {"fold_shadow", false},                   {"fold_theme", false},
        {"cb_rotation_bilinear", true},           {"cb_rotation_correction", false},
        {"dial_rotation", 0.0f},                  {"dial_lut", 0.0f},
        {"artificial_shadow", false},             {"shadow_blur", 150.0f},
        {"shadow_strength", 88},                  {"shadow_vertical_offset", 50.0f},
        {"value_black", 0.0f},                    {"value_white", 1.0f},
        {"value_black_manual", 0.0f},             {"value_white_manual", 1.0f},
        {"value_midrange", 0.5f},                 {"settings_images_buffer", 0},
    };
    // Counts the controls compared, because a loop that skipped every binding would otherwise pass
    // without having checked anything.
    int checked = 0;
    for (const auto& [key, binding] : vel::rooms(*window).settings.settings_bindings)
    {
        const vel::settings_key* row = vel::find_settings_key(key);
        ASSERT_NE(row, nullptr) << key.toStdString();
        // Only rows that are restored as plain control values have a default to show in a control;
        // bindings restored in another way are left out.
        if (row->restore != vel::settings_restore::control_values)
            continue;
        // A newly bound control needs its default added to the list above, or the test stops here
        // with its key.
        const auto expected = control_defaults.find(key);
        ASSERT_NE(expected, control_defaults.end()) << row->key;
        // The control's value is converted to the row's type first, so that a control that reports
        // another type than the store uses can still be compared.
        EXPECT_EQ(vel::settings_value_as(*row, binding.read()), expected->second) << row->key;
        ++checked;
    }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(vel::rooms(*window).images_buffer.byte_budget, 0);
}

TEST_F(Settings, PathSaveFallsBackOnTheStoredPhotoFolder)
{
    // The first window finds no "path_save" and takes the photo folder; once "path_save" is
    // stored, it wins although "photo_path" is still there. Each expectation makes a new window,
    // because the store changes in between.
    store()->setValue("photo_path", "/photos/");
    EXPECT_EQ(vel::rooms(*make_window()).editing.output_folder(), "/photos/");
    store()->setValue("path_save", "/out/");
    EXPECT_EQ(vel::rooms(*make_window()).editing.output_folder(), "/out/");
}

// Every bound control: set it, save, and a new window shows it again.
TEST_F(Settings, RoundTripOverTheKeyTable)
{
    // Controls that show only some values get one of theirs. The output-size
    // radios are exclusive, so flipping each one cannot hold; the save panel's
    // tests restore every combination of them.
    const std::map<QString, QVariant> own_values = {{"background_type", 2}};
    // Used twice, once to set the control and once to work out what the second window must show,
    // so it has to give the same answer for the same row. It does, as it depends on nothing but
    // the row and the fixed map.
    const auto value_for = [&own_values](const vel::settings_key& row) {
        const auto own = own_values.find(QString::fromLatin1(row.key));
        return own != own_values.end() ? own->second : changed_value(row, vel::settings_default(row));
    };
    QStringList changed;
    {
        // This window lives in a scope of its own. The second window is made after the scope ends,
        // so the store is the way for the values to reach it.
        const auto window = make_window();
        for (const auto& [key, binding] : vel::rooms(*window).settings.settings_bindings)
        {
            const vel::settings_key* row = vel::find_settings_key(key);
            // Left out are bindings without a table row, rows that are never saved, controls that
            // cannot be set, and the exclusive radios. What remains is noted in "changed", which
            // the second window is checked against.
            if (row == nullptr || row->save_position == 0 || !binding.apply || key.startsWith("rb_output_"))
                continue;
            binding.apply(value_for(*row));
            changed << key;
        }
        vel::rooms(*window).settings.save_settings();
    }
    EXPECT_FALSE(changed.isEmpty());
    const auto window = make_window();
    for (const QString& key : changed)
    {
        const vel::settings_key* row = vel::find_settings_key(key);
        // Both sides are brought to the row's type, so that a difference in how the control and
        // the table express one value does not count.
        const QVariant shown = vel::settings_value_as(*row, vel::rooms(*window).settings.settings_bindings.at(key).read());
        EXPECT_EQ(shown, vel::settings_value_as(*row, value_for(*row))) << row->key;
    }

    // The setting counts in units of 1048576 bytes: 3 becomes a budget of 3145728.
    store()->setValue("settings_images_buffer", 3);
    EXPECT_EQ(vel::rooms(*make_window()).images_buffer.byte_budget, 3 * 1048576);
}

TEST_F(Settings, SaveSettingsWritesNothingWhileGuardedAndOnlyWhatChanged)
{
    const auto window = make_window();
    vel::rooms(*window).settings.settings.sync();
    const QString file = vel::rooms(*window).settings.settings.fileName();
    // One change that waits to be saved. The two guards below must each hold it back, and the save
    // after them must still write it.
    vel::rooms(*window).editing.set_section_closed(QStringLiteral("fold_mask"), true);

    // With the flag off, save_settings() has to return without touching the store. This protects
    // stored values from being overwritten by a window that has not loaded them yet.
    vel::rooms(*window).settings.settings_loaded_flag = false;
    vel::rooms(*window).settings.save_settings();
    EXPECT_FALSE(vel::rooms(*window).settings.settings.contains("fold_mask"));
    vel::rooms(*window).settings.settings_loaded_flag = true;

    // The second guard is a named parameter set by a static call, so it outlasts the window; it is
    // erased right after use, or later saves would be held back too.
    zev::named_parameter<bool>::set("vel_dont_save_settings", true);
    vel::rooms(*window).settings.save_settings();
    EXPECT_FALSE(vel::rooms(*window).settings.settings.contains("fold_mask"));
    zev::named_parameter<bool>::erase("vel_dont_save_settings");

    // With both guards gone the change is still pending and is written now: a guarded save skips
    // the write but does not mark the value as saved.
    vel::rooms(*window).settings.save_settings();
    EXPECT_TRUE(vel::rooms(*window).settings.settings.value("fold_mask").toBool());
    vel::rooms(*window).settings.settings.sync();
    ASSERT_TRUE(QFileInfo::exists(file));

    // Nothing changed: nothing is written, so the file is not made again.
    QFile::remove(file);
    // Removing the file makes a write visible: had save_settings() set even one key, the sync()
    // that follows would create the file again.
    vel::rooms(*window).settings.save_settings();
    vel::rooms(*window).settings.settings.sync();
    EXPECT_FALSE(QFileInfo::exists(file));

    // A real change is written.
    vel::rooms(*window).editing.set_section_closed(QStringLiteral("fold_mask"), false);
    vel::rooms(*window).settings.save_settings();
    vel::rooms(*window).settings.settings.sync();
    EXPECT_TRUE(QFileInfo::exists(file));
}

// A settings folder on a full drive: the changes cannot be kept, and the
// log and the status line say so once.
TEST_F(Settings, AStoreThatCannotBeWrittenIsToldOnce)
{
    const QString store_folder = QFileInfo(store()->fileName()).absolutePath();
    // The folder has to exist before the small disk is mounted on it.
    QDir().mkpath(store_folder);
    test_support::small_disk disk(store_folder, 64 * 1024);
    // Where the disk cannot be mounted the test is skipped with the reason, and does not count as
    // failed.
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const auto window = make_window();
    vel::rooms(*window).settings.settings.sync();
    // Filled after the window has been made and its settings synced, so that the start still finds
    // room and the first failing write is the one the test provokes.
    ASSERT_TRUE(disk.fill_leaving(store_folder + "/filler", 0));

    const QString fold = QStringLiteral("fold_mask");
    wire::message_capture capture;
    // Toggled from whatever the section's state is, which makes sure there is a difference to
    // save. Saving an unchanged state writes nothing and so could not fail.
    vel::rooms(*window).editing.set_section_closed(fold, !vel::rooms(*window).editing.section_closed(fold));
    vel::rooms(*window).settings.save_settings();
    EXPECT_EQ(capture.count("The settings cannot be written to '" + vel::rooms(*window).settings.settings.fileName() + "'"), 1)
        << capture.messages().join('\n').toStdString();
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(vel::rooms(*window).settings.settings.fileName()))
        << window->statusBar()->currentMessage().toStdString();

    // A second change and a second save meet the same full disk. The events are processed before
    // counting, so a repeated message that was merely queued would be seen as well.
    vel::rooms(*window).editing.set_section_closed(fold, !vel::rooms(*window).editing.section_closed(fold));
    vel::rooms(*window).settings.save_settings();
    QCoreApplication::processEvents();
    EXPECT_EQ(capture.count("The settings cannot be written to"), 1) << "told once";
}

TEST_F(Settings, StoredZoomAndCentreAreRestoredLater)
{
    const auto window = make_window();
    window->show();
    // The scene is larger than the photo and far larger than the view, so the view can be centred
    // on the points used below without running into the scene's edge.
    vel::rooms(*window).viewing.scene_main->setSceneRect(0, 0, 4000, 3000);
    vel::rooms(*window).viewing.view_main->resize(400, 300);
    const auto middle = [&window] { return vel::rooms(*window).viewing.view_main->viewport()->rect().center(); };

    // 1.0 fits the view to the photo rather than showing 100 %; (0, 0) leaves
    // the fitted centre alone.
    vel::rooms(*window).pipeline.image_input_rotated =
        vel::photo_image(zev::image_freeimage(2000, 1500, static_cast<unsigned char>(0)));
    // Moves zoom and centre away from the fitted state, so that restore_view() has something to
    // change and cannot pass by doing nothing.
    window->set_zoom(37);
    vel::rooms(*window).viewing.view_main->centerOn(1000, 800);
    vel::rooms(*window).viewing.restore_view();
    // The tighter side decides, with 4 pixels kept free. For a viewport of 400 by 300 that would
    // be the smaller of 396 / 2000 = 0.198 and 296 / 1500 = 0.1973, so the height sets the scale.
    const double fitted = std::min((vel::rooms(*window).viewing.view_main->viewport()->width() - 4) / 2000.0,
                                   (vel::rooms(*window).viewing.view_main->viewport()->height() - 4) / 1500.0);
    EXPECT_NEAR(vel::rooms(*window).viewing.view_main->transform().m11(), fitted, 1e-3);
    const QPointF centre = vel::rooms(*window).viewing.view_main->mapToScene(middle());
    // The middle of the 2000 by 1500 photo. At a scale near 0.2 one viewport pixel covers about 5
    // scene units, hence the tolerance of 6; at the zoom of 2.0 further down a pixel is half a
    // unit, and 1 is enough.
    EXPECT_NEAR(centre.x(), 1000, 6);
    EXPECT_NEAR(centre.y(), 750, 6);

    // Written to the store after the window was made: restore_view() reads the two keys at the
    // time of the call, not from a copy taken at the start.
    vel::rooms(*window).settings.settings.setValue("view_zoom", 2.0);
    vel::rooms(*window).settings.settings.setValue("view_center", QPointF(1500, 1200));
    vel::rooms(*window).viewing.restore_view();
    EXPECT_NEAR(vel::rooms(*window).viewing.view_main->transform().m11(), 2.0, 1e-6);
    const QPointF restored = vel::rooms(*window).viewing.view_main->mapToScene(middle());
    EXPECT_NEAR(restored.x(), 1500, 1);
    EXPECT_NEAR(restored.y(), 1200, 1);
}

TEST_F(Settings, SettingsDialogResult)
{
    const auto window = make_window();
    zev::message_box_recorder boxes;

    // The fallback profile takes exactly "srgb" and "adobe".
    struct row
    {
        const char* text;
        int before;
        int after;
    };
    // Case matters, and a text that is neither name leaves the profile as it was. "Adobe" is
    // therefore tried from 0 and from 1, which tells "unchanged" apart from "falls back on srgb".
    const row rows[] = {{"adobe", 0, 1}, {"srgb", 1, 0}, {"Adobe", 0, 0}, {"Adobe", 1, 1}, {"SRGB", 1, 1}, {"", 1, 1}};
    for (const row& r : rows)
    {
        zev::d50_fallback_profile = r.before;
        vel::rooms(*window).settings.settings.setValue("d50_fallback_profile", r.text);
        // The fixture's responder rejects the dialog at once, yet the window applies what the
        // store holds, so the values set just before take effect.
        window->open_settings_dialog();
        EXPECT_EQ(zev::d50_fallback_profile, r.after) << r.text << " from " << r.before;
    }
    zev::d50_fallback_profile = 0;

    // The worker count, the buffer budget and a new composition.
    vel::rooms(*window).settings.settings.setValue("settings_custom_core_count_enabled", true);
    vel::rooms(*window).settings.settings.setValue("settings_custom_core_count", 3);
    vel::rooms(*window).settings.settings.setValue("settings_images_buffer", 2);
    // Taken as a starting value because earlier calls may have counted already; the dialog must
    // add exactly one update to it.
    const long long updates = vel::rooms(*window).image_update_count;
    window->open_settings_dialog();
    EXPECT_EQ(zev::named_parameter<int>::get("custom_core_count", 0), 3);
    EXPECT_EQ(vel::rooms(*window).images_buffer.byte_budget, 2 * 1048576);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);
    // The stored count of 3 stays where it is. With the switch off it is ignored, and the number
    // of usable cores applies again.
    vel::rooms(*window).settings.settings.setValue("settings_custom_core_count_enabled", false);
    window->open_settings_dialog();
    EXPECT_EQ(zev::named_parameter<int>::get("custom_core_count", 0), zev::usable_core_count());
    EXPECT_TRUE(boxes.boxes.empty());
    // The parameter belongs to the process and not to the window, so a later test would otherwise
    // start with this one's core count.
    zev::named_parameter<int>::erase("custom_core_count");
}

TEST_F(Settings, NewLanguageAndQuitNowAppliesNothingMore)
{
    const auto window = make_window();
    vel::rooms(*window).settings.settings.setValue("lang", "fr");
    vel::rooms(*window).settings.settings.setValue("settings_images_buffer", 4);
    const long long updates = vel::rooms(*window).image_update_count;
    // The recorder answers the question with "No", the button that is labelled "Quit now", and
    // keeps the box's texts for the checks.
    zev::message_box_recorder boxes({QMessageBox::No});
    // The argument is compared with the stored language: "de" against "fr" differs, which brings
    // up the question.
    window->apply_settings_dialog_result("de");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Application language changed");
    EXPECT_EQ(boxes.boxes[0].button_texts.at(QMessageBox::No), "Quit now");
    // The store asks for 4, but after "Quit now" the budget stays at 0 and no update is counted.
    // The question therefore has to come before the other settings are applied.
    EXPECT_EQ(vel::rooms(*window).images_buffer.byte_budget, 0);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates);

    // "Continue working" goes on.
    zev::message_box_recorder continuing({QMessageBox::Yes});
    // The store still holds "fr", so the same call raises the question again. This time the answer
    // lets it run on, and the budget and the update that were held back arrive together.
    window->apply_settings_dialog_result("de");
    EXPECT_EQ(vel::rooms(*window).images_buffer.byte_budget, 4 * 1048576);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);
}

// The window's own catalogue translates the question: with only the
// program's German catalogue installed, the box is German.
TEST_F(Settings, LanguageQuestionIsTranslatedAsTheWindowsText)
{
    const auto window = make_window();
    vel::rooms(*window).settings.settings.setValue("lang", "fr");
    QTranslator program;
    ASSERT_TRUE(program.load(":/translations/de.qm"));
    // Installed after the window was made, so the box has to look its texts up when it is shown;
    // texts fetched while the window was built would still be English.
    QCoreApplication::installTranslator(&program);
    zev::message_box_recorder boxes({QMessageBox::Yes});
    window->apply_settings_dialog_result("de");
    // Taken out before the checks, which compare the strings the recorder kept while the box was
    // up.
    QCoreApplication::removeTranslator(&program);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QString::fromUtf8("Anwendungssprache geändert"));
    EXPECT_EQ(boxes.boxes[0].text, "Die Anwendungssprache wurde geändert.\nDie Anwendung muss neu gestartet werden, um "
                                   "die neue Sprache zu verwenden.");
    EXPECT_EQ(boxes.boxes[0].button_texts.at(QMessageBox::Yes), "Weiterarbeiten");
    EXPECT_EQ(boxes.boxes[0].button_texts.at(QMessageBox::No), "Jetzt beenden");
}

TEST_F(Settings, OkInTheDialogReachesTheWindow)
{
    // The whole road of the settings command: the dialog opens on the
    // window's store, the user edits and presses "Ok", the window applies it.
    const auto window = make_window();
    zev::message_box_recorder boxes;
    int opened = 0;
    // Runs in place of a user at the open dialog and reaches its controls directly. The click on
    // "Ok" runs the dialog's own checks and storing, and the dialog's result goes back to the
    // caller as if it had been shown.
    vel_dialog_settings::set_responder([&opened](vel_dialog_settings& dialog) {
        ++opened;
        dialog.cb_custom_core_count->setChecked(true);
        dialog.le_custom_core_count->setText("2");
        dialog.le_images_buffer->setText("5");
        dialog.radio_adobe->setChecked(true);
        dialog.button_ok->click();
        return dialog.result();
    });
    zev::d50_fallback_profile = 0;
    const long long updates = vel::rooms(*window).image_update_count;
    window->open_settings_dialog();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(boxes.boxes.empty());
    // The first check looks at the store, which the dialog writes; the ones after it look at what
    // the window made of that store.
    EXPECT_EQ(vel::rooms(*window).settings.settings.value("settings_custom_core_count").toInt(), 2);
    EXPECT_EQ(zev::named_parameter<int>::get("custom_core_count", 0), 2);
    EXPECT_EQ(vel::rooms(*window).images_buffer.byte_budget, 5 * 1048576);
    EXPECT_EQ(zev::d50_fallback_profile, 1);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);

    // A failed check keeps the dialog open with nothing written; the window
    // still refreshes from the unchanged store.
    vel_dialog_settings::set_responder([](vel_dialog_settings& dialog) {
        // A quality of 0 fails the dialog's check. The buffer size of 9 would be acceptable by
        // itself, but must not be stored either: the budget checked below stays at 5 units.
        dialog.le_jpeg_quality->setText("0");
        dialog.le_images_buffer->setText("9");
        dialog.button_ok->click();
        return dialog.result();
    });
    window->open_settings_dialog();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Invalid JPEG Quality Setting");
    EXPECT_EQ(vel::rooms(*window).images_buffer.byte_budget, 5 * 1048576);
    zev::d50_fallback_profile = 0;
    zev::named_parameter<int>::erase("custom_core_count");
}

TEST_F(Settings, OkWithoutAChangeKeepsTheOutputSuffix)
{
    // The header's settings button, "Ok" untouched: the suffix the dialog
    // shows and stores is the one saving used before.
    const auto window = make_window();
    // Presses "Ok" without editing, so whatever ends up in the store is what the dialog showed
    // when it opened.
    vel_dialog_settings::set_responder([](vel_dialog_settings& dialog) {
        dialog.button_ok->click();
        return dialog.result();
    });
    vel::rooms(*window).editing.set_output_folder("/data/out/");
    vel::rooms(*window).editing.set_photo_path("/photos/car12.jpg");
    struct row
    {
        const char* name;
        QVariant stored;  // invalid: never stored
        const char* suffix;
    };
    // A missing suffix and an empty one are different things: without a stored value "_vt" is
    // used, while a stored empty text means no suffix and must not turn into "_vt".
    const row rows[] = {{"missing", QVariant(), "_vt"}, {"own", "_mine", "_mine"}, {"empty", "", ""}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        if (r.stored.isValid())
            vel::rooms(*window).settings.settings.setValue("settings_file_postfix", r.stored);
        else
            vel::rooms(*window).settings.settings.remove("settings_file_postfix");
        // The store was changed behind the window's back, so the output name has to be rebuilt
        // before it can be compared.
        window->update_output_file_name();
        // The name is put together from the output folder, the photo's name without its extension
        // and the suffix: "/data/out/" + "car12" + "_vt" in the first row.
        ASSERT_EQ(vel::rooms(*window).editing.output_base_path(), QString("/data/out/car12") + r.suffix);
        widgets_of(vel::rooms(*window).header).b_settings().click();
        // In the "missing" row the key was absent until now; after "Ok" it holds "_vt" explicitly,
        // and the output name must still be the same.
        EXPECT_EQ(vel::rooms(*window).settings.settings.value("settings_file_postfix").toString(), r.suffix);
        EXPECT_EQ(vel::rooms(*window).editing.output_base_path(), QString("/data/out/car12") + r.suffix);
    }
}

TEST_F(Settings, MultithreadingTwiceRestoresTheUsableCoreCount)
{
    const auto window = make_window();
    const int usable = zev::usable_core_count();
    vel::rooms(*window).settings.settings.setValue("settings_custom_core_count_enabled", true);
    vel::rooms(*window).settings.settings.setValue("settings_custom_core_count", 3);
    window->open_settings_dialog();
    // An assertion, because the steps below mean little unless the custom count of 3 was in force
    // first.
    ASSERT_EQ(zev::band_count(0), 3);

    // Each call toggles, whatever text it is given: the first goes down to one band, the second,
    // with "anything", switches back on.
    window->console_multithreading("");
    EXPECT_FALSE(vel::rooms(*window).multithreading_enabled);
    EXPECT_EQ(zev::band_count(0), 1);
    window->console_multithreading("anything");
    EXPECT_TRUE(vel::rooms(*window).multithreading_enabled);
    // Switching back on gives the number of usable cores and not the custom 3 from before, while
    // the stored switch for the custom count stays on.
    EXPECT_EQ(zev::band_count(0), usable);
    EXPECT_TRUE(vel::rooms(*window).settings.settings.value("settings_custom_core_count_enabled").toBool());
}
}  // namespace

// Every numeric key of the table at once holds a hostile value: the window
// starts, takes a photo and closes, and every key reads back as a number
// within its control's range (or its default).
TEST_F(Settings, HostileNumbersAreClampedOrTakeTheirDefaults)
{
    const QTemporaryDir photos;
    // A small real photo of 24 by 16 pixels; its width is what the loading step below is checked
    // against.
    const QString photo = photos.filePath(QStringLiteral("small.png"));
    QImage pixels(24, 16, QImage::Format_RGB32);
    pixels.fill(0xff4080c0u);
    ASSERT_TRUE(pixels.save(photo));

    struct hostile
    {
        const char* name;
        QVariant value;
    };
    // Covers numbers outside the ranges, one beyond the reach of an int, texts that spell special
    // floating-point values, a text that is no number and a list in place of a single value.
    const hostile values[] = {
        {"negative", -1e12},          {"zero", 0},
        {"huge", 2147483647},         {"huger than int", 1e15},
        {"not a number", "nan"},      {"infinite", "inf"},
        {"text", "many"},             {"wrong type", QStringList{"3", "4"}},
    };
    // hardware_concurrency() may return 0 when the count is unknown, so at least 1 is assumed. The
    // core count may reach four times this figure: 32 on a machine with 8 threads.
    const double threads = std::max(1u, std::thread::hardware_concurrency());
    for (const hostile& value : values)
    {
        SCOPED_TRACE(value.name);
        {
            const auto settings = store();
            for (const vel::settings_key& row : vel::settings_key_table())
                if (is_numeric(row))
                    settings->setValue(QLatin1String(row.key), value.value);
            // Without this switch the stored core count would be ignored, and the hostile number
            // would never reach the code that sets up the workers.
            settings->setValue(QStringLiteral("settings_custom_core_count_enabled"), true);
        }
        for (const vel::settings_key& row : vel::settings_key_table())
        {
            if (!is_numeric(row))
                continue;
            const QVariant read = vel::read_setting(*store(), QLatin1String(row.key));
            bool number = false;
            const double figure = read.toDouble(&number);
            ASSERT_TRUE(number) << row.key;
            // Conversion to double also succeeds for an infinite value or for one that is not a
            // number, so "number" alone does not prove a usable figure. The infinite case matters
            // for rows whose range has no end.
            EXPECT_TRUE(std::isfinite(figure)) << row.key;
            EXPECT_GE(figure, row.minimum) << row.key;
            EXPECT_LE(figure, row.maximum) << row.key;
        }

        // Done ahead of each window, so that a quit left over from closing the one before does not
        // reach the next round.
        clear_pending_quit();
        {
            const auto window = make_window();
            EXPECT_GE(zev::named_parameter<int>::get("custom_core_count", 0), 1);
            EXPECT_LE(zev::named_parameter<int>::get("custom_core_count", 0), threads * 4);
            ASSERT_NE(vel::rooms(*window).viewing.view_main, nullptr);
            EXPECT_LE(vel::rooms(*window).viewing.view_main->background_texture.width(), 200);
            vel::rooms(*window).browser.load_photo(photo, vel::photo_load::with_brush);
            // The photo keeps its width of 24 in every round, although the rotation's key is among
            // those that held the hostile value.
            EXPECT_EQ(static_cast<int>(vel::rooms(*window).pipeline.image_input_rotated.width()), 24);
            window->close();
        }
        // Erased so that the next round's window has to set its own count; a leftover would
        // satisfy the two limits above without it.
        zev::named_parameter<int>::erase("custom_core_count");
        store()->clear();
    }
}

// A settings file whose values are texts of a quarter megabyte: each key that
// refuses its text says so once, with no more of the text than an excerpt.
TEST_F(Settings, HostileTextsReachTheLogAsExcerpts)
{
    // Stands at the very end of the long text, so finding it in a message proves that the text was
    // logged beyond an excerpt.
    const QString tail = QStringLiteral("END-OF-HOSTILE-TEXT");
    // 262144 times "x" and the 19 characters of the tail, 262163 in all.
    const QString hostile = QString(256 * 1024, QLatin1Char('x')) + tail;
    {
        const auto settings = store();
        for (const vel::settings_key& row : vel::settings_key_table())
            settings->setValue(QLatin1String(row.key), hostile);
        // Written out before the capture starts, so that the messages counted below come from the
        // reads.
        settings->sync();
    }
    wire::message_capture capture;
    const auto settings = store();
    for (const vel::settings_key& row : vel::settings_key_table())
        vel::read_setting(*settings, QLatin1String(row.key));
    int refusals = 0;
    for (const QString& message : capture.messages())
    {
        // Other messages may arrive in the same capture; the ones about a refused value are told
        // by how they begin.
        if (!message.startsWith(QLatin1String("Setting ")))
            continue;
        ++refusals;
        // Measured in UTF-8 bytes. The factor of two leaves room for the wording around the
        // excerpt, while the full text would exceed it many times over.
        EXPECT_LE(message.toUtf8().size(), 2 * zev::log_excerpt_bytes) << message.left(200).toStdString();
        EXPECT_FALSE(message.contains(tail)) << message.left(200).toStdString();
    }
    // The flags' rows at least refuse a text (other cases of this suite may
    // have had the numbers' rows warn already).
    EXPECT_GT(refusals, 0);
    store()->clear();
}

namespace
{
// Saving the settings writes the panels' values as the editing state holds
// them, not as a widget shows them: each is set in the state alone.
TEST_F(Settings, SaveSettingsWritesTheEditingStatesValues)
{
    using edits = vel::photo_edits;
    // One row ties a change in the editing state to the key it must be saved under and to the text
    // the stored value converts to. Flags therefore appear as "true" or "false", and the rotation
    // of 12.5f as "12.5".
    struct saved_value
    {
        std::function<void(vel::editing_state&)> set;
        const char* key;
        QString stored;
    };
    const saved_value table[] = {
        {[](vel::editing_state& e) { e.set_edit(&edits::stain_remover, 1234); }, "stain_remover", "1234"},
        {[](vel::editing_state& e) { e.set_edit(&edits::hole_remover, 77); }, "hole_remover", "77"},
        {[](vel::editing_state& e) { e.set_edit(&edits::mask_enlarge, 640); }, "mask_enlarge", "640"},
        {[](vel::editing_state& e) { e.set_edit(&edits::mask_blur, 310); }, "mask_blur", "310"},
        {[](vel::editing_state& e) { e.set_edit(&edits::mask_blur_inward, true); }, "mask_blur_alt", "true"},
        // The button's tick is the highlight's absence.
        {[](vel::editing_state& e) { e.set_edit(&edits::stains_highlighted, true); }, "b_show_stain_remover",
         "false"},
        {[](vel::editing_state& e) { e.set_edit(&edits::shadow_strength, 41); }, "shadow_strength", "41"},
        {[](vel::editing_state& e) { e.set_edit(&edits::rotation, 12.5f); }, "dial_rotation", "12.5"},
        {[](vel::editing_state& e) { e.set_edit(&edits::rotation_bilinear, false); }, "cb_rotation_bilinear",
         "false"},
        {[](vel::editing_state& e) { e.set_edit(&edits::rotation_correction, true); }, "cb_rotation_correction",
         "true"},
        {[](vel::editing_state& e) { e.set_edit(&edits::artificial_shadow, true); }, "artificial_shadow", "true"},
        {[](vel::editing_state& e) { e.set_edit(&edits::shadow_blur, 333); }, "shadow_blur", "333"},
        {[](vel::editing_state& e) { e.set_edit(&edits::shadow_vertical_offset, 120); }, "shadow_vertical_offset",
         "120"},
        {[](vel::editing_state& e) { e.set_edit(&edits::output_width, vel::typed_number(640)); }, "le_output_size_x",
         "640"},
        {[](vel::editing_state& e) { e.set_edit(&edits::output_height, vel::typed_number(480)); }, "le_output_size_y",
         "480"},
        {[](vel::editing_state& e) { e.set_edit(&edits::padding, vel::typed_number(12)); }, "le_output_size_border",
         "12"},
        {[](vel::editing_state& e) { e.set_edit(&edits::margin, vel::typed_number(7)); },
         "le_output_keep_motive_border", "7"},
        {[](vel::editing_state& e) { e.set_edit(&edits::padding_in_pixels, false); }, "rb_output_size_px", "false"},
        {[](vel::editing_state& e) { e.set_edit(&edits::margin_in_pixels, false); }, "rb_output_keep_motive_px",
         "false"},
        {[](vel::editing_state& e) { e.set_edit(&edits::use_shrink_rect, true); },
         "cb_output_shrink_rect_as_subject_size", "true"},
    };
    const auto window = make_window();
    // The changes are made together and saved once, so setting one value must not disturb another
    // that was set before it.
    for (const saved_value& value : table)
        value.set(vel::rooms(*window).editing);
    vel::rooms(*window).settings.save_settings();
    for (const saved_value& value : table)
        EXPECT_EQ(vel::rooms(*window).settings.settings.value(value.key).toString(), value.stored) << value.key;
}
}  // namespace
