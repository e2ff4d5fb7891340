/*
 * Holds one table with a row per stored setting: its type, default, restore stage, places in the
 * restore and save orders, and writers. The table is built at the first request and then never
 * changes, so the lookup and both ordered lists hand out pointers into it instead of copies.
 * Defaults that depend on the machine are worked out when asked for, and a separate step brings a
 * value to its row's type. A new setting needs only a new row, as long as its positions fit in
 * with the others.
 */
#include "src/window/settings_keys.h"

#include <algorithm>
#include <thread>

#include <QPointF>
#include <QStandardPaths>

#include "toolkit/log/language.h"

namespace vel
{
namespace
{
// Short names for the QMetaType ids, which settings_value_as later passes to QVariant::convert.
constexpr auto Bool = QMetaType::Bool;
constexpr auto Int = QMetaType::Int;
constexpr auto Float = QMetaType::Float;
constexpr auto Text = QMetaType::QString;
constexpr auto Point = QMetaType::QPointF;
constexpr auto Bytes = QMetaType::QByteArray;

using restore = settings_restore;
using source = settings_default_source;

// Writers are bits, joined with | when several places write the same key.
constexpr unsigned saved = writer_save_settings;
constexpr unsigned saved_and_handler = writer_save_settings | writer_control_handler;

// A position of 0 leaves the row out of that order. The rows keep three rules: restore positions
// belong to the control_values rows alone, a save position goes together with the
// writer_save_settings bit, and no position above 0 occurs twice in its column. A row whose
// default is an empty QVariant names a source as its last entry. Among rb_output_keep_motive,
// rb_output_keep_size, rb_output_only_center and rb_output_size just one defaults to true, and so
// it is with each px and percent pair.
std::vector<settings_key> make_table()
{
    // key, type, default, restored, restore position, save position, writers
    return {
        {"color_managed_external_view", Bool, false, restore::construction_start, 0, 0, writer_settings_dialog},
        {"photo_path", Text, QVariant(), restore::output_folder, 0, 0, writer_open_dialogs, source::pictures_folder},
        {"path_save", Text, QVariant(), restore::construction_start, 0, 0, writer_save_panel, source::photo_path},
        {"rb_output_keep_motive", Bool, true, restore::control_values, 1, 6, saved},
        {"rb_output_keep_motive_percent", Bool, false, restore::control_values, 2, 7, saved},
        {"rb_output_keep_motive_px", Bool, true, restore::control_values, 3, 8, saved},
        {"rb_output_keep_size", Bool, false, restore::control_values, 4, 9, saved},
        {"rb_output_only_center", Bool, false, restore::control_values, 5, 10, saved},
        {"rb_output_size", Bool, false, restore::control_values, 6, 11, saved},
        {"rb_output_size_percent", Bool, false, restore::control_values, 7, 12, saved},
        {"rb_output_size_px", Bool, true, restore::control_values, 8, 13, saved},
        {"le_output_keep_motive_border", Text, QString(""), restore::control_values, 9, 14, saved},
        {"le_output_size_border", Text, QString(""), restore::control_values, 10, 15, saved},
        {"le_output_size_x", Text, QString(""), restore::control_values, 11, 16, saved},
        {"le_output_size_y", Text, QString(""), restore::control_values, 12, 17, saved},
        {"brush_smoothness", Int, 750, restore::control_values, 13, 23, saved_and_handler},
        {"stain_remover", Float, 0.0f, restore::control_values, 14, 24, saved_and_handler},
        {"hole_remover", Float, 0.0f, restore::control_values, 15, 25, saved_and_handler},
        {"mask_blur", Float, 0.0f, restore::control_values, 16, 26, saved_and_handler},
        {"mask_blur_alt", Bool, false, restore::control_values, 17, 28, saved},
        {"mask_enlarge", Float, 0.0f, restore::control_values, 18, 27, saved_and_handler},
        {"b_show_stain_remover", Bool, false, restore::control_values, 19, 22, saved_and_handler},
        {"cb_output_shrink_rect_as_subject_size", Bool, false, restore::control_values, 20, 21, saved_and_handler},
        {"background_type", Int, 0, restore::control_values, 21, 18, saved},
        {"background_color", Int, 0, restore::control_values, 22, 19, saved_and_handler},
        {"b_border_padding", Bool, false, restore::control_values, 23, 20, saved},
        {"fold_navigator", Bool, false, restore::control_values, 24, 31, saved},
        {"fold_photo", Bool, false, restore::control_values, 25, 32, saved},
        {"fold_mask", Bool, false, restore::control_values, 26, 33, saved},
        {"fold_background", Bool, false, restore::control_values, 27, 34, saved},
        {"fold_save", Bool, false, restore::control_values, 30, 37, saved},
        {"fold_shadow", Bool, false, restore::control_values, 28, 35, saved},
        {"fold_theme", Bool, false, restore::control_values, 29, 36, saved},
        {"cb_rotation_bilinear", Bool, true, restore::control_values, 31, 39, saved},
        {"cb_rotation_correction", Bool, false, restore::control_values, 32, 40, saved},
        {"dial_rotation", Float, 0.0f, restore::control_values, 33, 38, saved_and_handler},
        {"dial_lut", Float, 0.0f, restore::control_values, 34, 0, writer_control_handler},
        {"artificial_shadow", Bool, false, restore::control_values, 35, 41, saved},
        {"shadow_blur", Float, 150.0f, restore::control_values, 36, 42, saved},
        {"shadow_strength", Int, 88, restore::control_values, 37, 43, saved_and_handler},
        {"shadow_vertical_offset", Float, 50.0f, restore::control_values, 38, 44, saved},
        {"value_black", Float, 0.0f, restore::control_values, 39, 45, saved},
        {"value_white", Float, 1.0f, restore::control_values, 40, 46, saved},
        {"value_black_manual", Float, 0.0f, restore::control_values, 41, 47, saved},
        {"value_white_manual", Float, 1.0f, restore::control_values, 42, 48, saved},
        {"value_midrange", Float, 0.5f, restore::control_values, 43, 49, saved},
        {"settings_images_buffer", Int, 0, restore::control_values, 44, 0, writer_settings_dialog},
        {"settings_reopen", Bool, true, restore::previous_run, 0, 0, writer_settings_dialog},
        {"settings_file_last_scale", Int, 1000000, restore::previous_run, 0, 3, saved},
        {"settings_file_last_offset_x", Int, 0, restore::previous_run, 0, 4, saved},
        {"settings_file_last_offset_y", Int, 0, restore::previous_run, 0, 5, saved},
        {"settings_file_last_background", Text, QString(""), restore::previous_run, 0, 2,
         saved | writer_file_loading},
        {"settings_file_last_photo", Text, QString(""), restore::previous_run, 0, 1, saved | writer_file_loading},
        {"path_lut", Text, QString(""), restore::previous_run, 0, 0, writer_file_loading | writer_control_handler},
        {"themes", Text, QString("[]"), restore::themes, 0, 0, writer_themes},
        {"window_geometry", Bytes, QVariant(), restore::after_command_line, 0, 0, writer_closing, source::none},
        {"view_zoom", Float, 1.0f, restore::deferred_view, 0, 29, saved},
        {"view_center", Point, QPointF(0, 0), restore::deferred_view, 0, 30, saved},
        {"settings_custom_core_count_enabled", Bool, false, restore::settings_dialog, 0, 0, writer_settings_dialog},
        {"settings_custom_core_count", Int, QVariant(), restore::settings_dialog, 0, 0, writer_settings_dialog,
         source::hardware_threads},
        {"d50_fallback_profile", Text, QString("srgb"), restore::settings_dialog, 0, 0, writer_settings_dialog},
        {"lang", Text, QVariant(), restore::settings_dialog, 0, 0, writer_settings_dialog, source::system_language},
    };
}

// The pointer to member picks the column, so one function serves both orders. The pointers stay
// good because the table is never changed or freed while the program runs.
std::vector<const settings_key*> rows_ordered_by(int settings_key::*position)
{
    std::vector<const settings_key*> rows;
    for (const settings_key& row : settings_key_table())
        if (row.*position > 0)
            rows.push_back(&row);
    // The order comes from the numbers, not from the place in the table: fold_save stands before
    // fold_shadow there, but with restore positions 30 and 28 it is restored after it. std::sort
    // may swap equal elements, so a position used twice would leave the order of those two rows
    // open.
    std::sort(rows.begin(), rows.end(),
              [position](const settings_key* a, const settings_key* b) { return a->*position < b->*position; });
    return rows;
}
}  // namespace

const std::vector<settings_key>& settings_key_table()
{
    // Built at the first call, which C++ makes safe even when several threads come at once, and so
    // ready for callers that run during static initialisation.
    static const std::vector<settings_key> table = make_table();
    return table;
}

// Goes through the rows one by one and compares with case; an unknown key gives null, which the
// caller must check before using the row.
const settings_key* find_settings_key(const QString& key)
{
    for (const settings_key& row : settings_key_table())
        if (key == QLatin1String(row.key))
            return &row;
    return nullptr;
}

// Computed anew at each call, so the answer can change with the system, as when the pictures
// folder is moved. An invalid QVariant means that the row has no default, as for window_geometry.
QVariant settings_default(const settings_key& row)
{
    switch (row.default_source)
    {
    case source::fixed:
        return row.default_value;
    case source::pictures_folder:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The same pictures folder as above; no stored photo_path is read here.
    case source::photo_path:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case source::hardware_threads:
        // hardware_concurrency may return 0 when the count is unknown; the lower bound then makes
        // it 1 thread.
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    case source::system_language:
        return zev::current_language(QStringLiteral("lang"));
    case source::none:
        return QVariant();
    }
    // Reached only by a value outside the listed cases. Without a default label the compiler can
    // warn when a new source is not handled.
    return QVariant();
}

// Runs from settings_file_last_photo at 1 to value_midrange at 49. It differs from the restore
// order: dial_rotation is saved at 38, before the two rotation check boxes at 39 and 40, but
// restored at 33, after them.
std::vector<const settings_key*> settings_save_order()
{
    return rows_ordered_by(&settings_key::save_position);
}

// Covers just the control_values rows, from rb_output_keep_motive at 1 to settings_images_buffer
// at 44; rows of the other restore stages have position 0 and do not appear.
std::vector<const settings_key*> settings_restore_order()
{
    return rows_ordered_by(&settings_key::restore_position);
}

QVariant settings_value_as(const settings_key& row, const QVariant& value)
{
    QVariant converted = value;
    // An invalid value stays invalid, so the caller can still tell a missing value from a stored
    // one; convert would give it the row's type.
    if (!converted.isValid())
        return converted;
    // Works on the copy, leaving the caller's value alone. For an Int row the text "750" becomes
    // 750, while "abc" cannot be converted and becomes a null Int that reads as 0, not the row's
    // default.
    converted.convert(row.type);
    return converted;
}
}  // namespace vel
