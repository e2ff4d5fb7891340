#include "src/settings/settings_keys.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <QDebug>
#include <QLocale>
#include <QPointF>
#include <QStandardPaths>

#include "src/kinds/background_kind.h"
#include "toolkit/log/language.h"

namespace vel
{
namespace
{
constexpr auto Bool = QMetaType::Bool;
constexpr auto Int = QMetaType::Int;
constexpr auto UInt = QMetaType::UInt;
constexpr auto Float = QMetaType::Float;
constexpr auto Text = QMetaType::QString;
constexpr auto Point = QMetaType::QPointF;
constexpr auto Bytes = QMetaType::QByteArray;

using restore = settings_restore;
using source = settings_default_source;

constexpr unsigned saved = writer_save_settings;

// The photo scale dial's range (0.1 % to 10000 %) as stored: the scale × 1,000,000.
constexpr double photo_scale_stored_min = 1000;
constexpr double photo_scale_stored_max = 100000000;
// A photo shift far beyond any photo or background.
constexpr double photo_shift_limit = 1000000;

int hardware_threads()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
constexpr unsigned saved_and_handler = writer_save_settings | writer_control_handler;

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
        {"brush_smoothness", Int, 750, restore::control_values, 13, 23, saved_and_handler, source::fixed, 100, 2010},
        {"stain_remover", Float, 0.0f, restore::control_values, 14, 24, saved_and_handler, source::fixed, 0, 3000},
        {"hole_remover", Float, 0.0f, restore::control_values, 15, 25, saved_and_handler, source::fixed, 0, 3000},
        {"mask_blur", Float, 0.0f, restore::control_values, 16, 26, saved_and_handler, source::fixed, 0, 2000},
        {"mask_blur_alt", Bool, false, restore::control_values, 17, 28, saved},
        {"mask_enlarge", Float, 0.0f, restore::control_values, 18, 27, saved_and_handler, source::fixed, 0, 2000},
        {"b_show_stain_remover", Bool, false, restore::control_values, 19, 22, saved_and_handler},
        {"cb_output_shrink_rect_as_subject_size", Bool, false, restore::control_values, 20, 21, saved_and_handler},
        {"background_type", Int, stored_background_kind(background_kind::transparent), restore::control_values, 21, 18,
         saved, source::fixed, lowest_stored_background_kind(), highest_stored_background_kind()},
        {"background_color", Int, 0, restore::control_values, 22, 19, saved_and_handler, source::fixed, 0, 255000},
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
        {"dial_rotation", Float, 0.0f, restore::control_values, 33, 38, saved_and_handler, source::fixed, -180, 180},
        {"dial_lut", Float, 0.0f, restore::control_values, 34, 0, writer_control_handler, source::fixed, 0, 100},
        {"artificial_shadow", Bool, false, restore::control_values, 35, 41, saved},
        {"shadow_blur", Float, 150.0f, restore::control_values, 36, 42, saved, source::fixed, 0, 900},
        {"shadow_strength", Int, 88, restore::control_values, 37, 43, saved_and_handler, source::fixed, 0, 100},
        {"shadow_vertical_offset", Float, 50.0f, restore::control_values, 38, 44, saved, source::fixed, 0, 200},
        {"value_black", Float, 0.0f, restore::control_values, 39, 45, saved, source::fixed, 0, 1},
        {"value_white", Float, 1.0f, restore::control_values, 40, 46, saved, source::fixed, 0, 1},
        {"value_black_manual", Float, 0.0f, restore::control_values, 41, 47, saved, source::fixed, 0, 1},
        {"value_white_manual", Float, 1.0f, restore::control_values, 42, 48, saved, source::fixed, 0, 1},
        {"value_midrange", Float, 0.5f, restore::control_values, 43, 49, saved, source::fixed, 0, 1},
        {"settings_images_buffer", Int, 0, restore::control_values, 44, 0, writer_settings_dialog, source::fixed, 0, INT_MAX},
        {"settings_reopen", Bool, true, restore::previous_run, 0, 0, writer_settings_dialog},
        {"settings_file_last_scale", Int, 1000000, restore::previous_run, 0, 3, saved, source::fixed, photo_scale_stored_min, photo_scale_stored_max},
        {"settings_file_last_offset_x", Int, 0, restore::previous_run, 0, 4, saved, source::fixed, -photo_shift_limit, photo_shift_limit},
        {"settings_file_last_offset_y", Int, 0, restore::previous_run, 0, 5, saved, source::fixed, -photo_shift_limit, photo_shift_limit},
        {"settings_file_last_background", Text, QString(""), restore::previous_run, 0, 2,
         saved | writer_file_loading},
        {"settings_file_last_photo", Text, QString(""), restore::previous_run, 0, 1, saved | writer_file_loading},
        {"path_lut", Text, QString(""), restore::previous_run, 0, 0, writer_file_loading | writer_control_handler},
        // The background or lookup table being read, while it is: a start
        // that finds one left over does not read that file again.
        {"settings_file_loading_background", Text, QString(""), restore::previous_run, 0, 0, writer_file_loading},
        {"settings_file_loading_lut", Text, QString(""), restore::previous_run, 0, 0, writer_file_loading},
        {"themes", Text, QString("[]"), restore::themes, 0, 0, writer_themes},
        {"window_geometry", Bytes, QVariant(), restore::after_command_line, 0, 0, writer_closing, source::none},
        {"view_zoom", Float, 1.0f, restore::deferred_view, 0, 29, saved, source::fixed, 0.001, 100},
        {"view_center", Point, QPointF(0, 0), restore::deferred_view, 0, 30, saved},
        {"settings_custom_core_count_enabled", Bool, false, restore::settings_dialog, 0, 0, writer_settings_dialog},
        {"settings_custom_core_count", Int, QVariant(), restore::settings_dialog, 0, 0, writer_settings_dialog,
         source::hardware_threads, 1, hardware_threads() * 4.0},
        {"d50_fallback_profile", Text, QString("srgb"), restore::settings_dialog, 0, 0, writer_settings_dialog},
        {"lang", Text, QVariant(), restore::settings_dialog, 0, 0, writer_settings_dialog, source::system_language},
        // Read where they are used: by the views, the saving, the panels that
        // show them at construction and the settings dialog.
        {"settings_format_png_compression", Int, 1, restore::where_used, 0, 0, writer_settings_dialog, source::fixed, 0, 9},
        {"settings_format_jpeg_quality", Int, 100, restore::where_used, 0, 0, writer_settings_dialog, source::fixed, 1,
         100},
        {"settings_mouse_wheel_speed", Int, 100, restore::where_used, 0, 0, writer_settings_dialog, source::fixed, 1,
         1000},
        // The output name's suffix after the photo's name; empty is allowed.
        {"settings_file_postfix", Text, QString("_vt"), restore::where_used, 0, 0, writer_settings_dialog},
        // 0: no checkerboard; the dialog's fader offers 5 to 100.
        {"settings_grid_size", Int, 20, restore::where_used, 0, 0, writer_settings_dialog, source::fixed, 0, 100},
        {"settings_grid_color_1", UInt, 0xff808080u, restore::where_used, 0, 0, writer_settings_dialog, source::fixed, 0,
         0xffffffffu},
        {"settings_grid_color_2", UInt, 0xffffffffu, restore::where_used, 0, 0, writer_settings_dialog, source::fixed, 0,
         0xffffffffu},
        // 0: the field was left empty, no ratio.
        {"aspect_ratio_numerator", Float, 4.0f, restore::where_used, 0, 0, writer_control_handler, source::fixed, 0, 100},
        {"aspect_ratio_denominator", Float, 3.0f, restore::where_used, 0, 0, writer_control_handler, source::fixed, 0,
         100},
        {"cb_aspect_ratio", Bool, false, restore::where_used, 0, 0, writer_control_handler},
        {"auto_ai_mask", Bool, false, restore::where_used, 0, 0, writer_control_handler},
        {"shrink_mask", Bool, false, restore::where_used, 0, 0, writer_control_handler},
        {"detect_newcomer", Bool, false, restore::where_used, 0, 0, writer_control_handler},
        {"auto_save", Bool, false, restore::where_used, 0, 0, writer_control_handler},
        {"ignore_orientation", Bool, false, restore::where_used, 0, 0, writer_control_handler},
        {"lut_disabled", Bool, false, restore::where_used, 0, 0, writer_control_handler},
        {"auto_save_only_when_loading", Bool, false, restore::where_used, 0, 0, writer_settings_dialog},
        // More than 36 newcomers at once turn the automatic AI mask off.
        {"enable_newcomer_limiter", Bool, true, restore::where_used, 0, 0, writer_settings_dialog},
        {"settings_keep_brush", Bool, false, restore::where_used, 0, 0, writer_settings_dialog},
        {"settings_fallback_brush", Text, QString(""), restore::where_used, 0, 0, writer_settings_dialog},
        {"settings_format_png", Bool, true, restore::where_used, 0, 0, writer_settings_dialog},
        {"settings_format_tiff", Bool, false, restore::where_used, 0, 0, writer_settings_dialog},
        {"settings_format_jpeg", Bool, false, restore::where_used, 0, 0, writer_settings_dialog},
        {"settings_format_bmp", Bool, false, restore::where_used, 0, 0, writer_settings_dialog},
        {"settings_append_background_name", Bool, true, restore::where_used, 0, 0, writer_settings_dialog},
        {"fill_transparent_with_white", Bool, false, restore::where_used, 0, 0, writer_settings_dialog},
        {"use_hd_mode_for_bgr_when_available", Bool, true, restore::where_used, 0, 0, writer_settings_dialog},
        {"pick_tw_color_metadata", Bool, false, restore::where_used, 0, 0, writer_settings_dialog},
        {"tw_color_metadata", Text, QString(""), restore::where_used, 0, 0, writer_settings_dialog},
        // The start folders of the open and save dialogs, each the folder of
        // the last file chosen in it. Empty for the save dialog: no folder
        // chosen yet, the pictures folder is offered.
        {"path_photo", Text, QVariant(), restore::where_used, 0, 0, writer_open_dialogs, source::pictures_folder},
        {"path_background", Text, QVariant(), restore::where_used, 0, 0, writer_file_loading, source::photo_path},
        {"dir_save_image", Text, QString(""), restore::where_used, 0, 0, writer_save_panel},
    };
}

std::vector<const settings_key*> rows_ordered_by(int settings_key::*position)
{
    std::vector<const settings_key*> rows;
    for (const settings_key& row : settings_key_table())
        if (row.*position > 0)
            rows.push_back(&row);
    std::sort(rows.begin(), rows.end(),
              [position](const settings_key* a, const settings_key* b) { return a->*position < b->*position; });
    return rows;
}
}  // namespace

const std::vector<settings_key>& settings_key_table()
{
    static const std::vector<settings_key> table = make_table();
    return table;
}

const settings_key* find_settings_key(const QString& key)
{
    for (const settings_key& row : settings_key_table())
        if (key == QLatin1String(row.key))
            return &row;
    return nullptr;
}

QVariant settings_default(const settings_key& row)
{
    switch (row.default_source)
    {
    case source::fixed:
        return row.default_value;
    case source::pictures_folder:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case source::photo_path:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case source::hardware_threads:
        return hardware_threads();
    case source::system_language:
        return zev::current_language(QStringLiteral("lang"));
    case source::none:
        return QVariant();
    }
    return QVariant();
}

std::vector<const settings_key*> settings_save_order()
{
    return rows_ordered_by(&settings_key::save_position);
}

std::vector<const settings_key*> settings_restore_order()
{
    return rows_ordered_by(&settings_key::restore_position);
}

QVariant settings_value_as(const settings_key& row, const QVariant& value)
{
    QVariant converted = value;
    if (!converted.isValid())
        return converted;
    converted.convert(row.type);
    return converted;
}

namespace
{
// One warning per key and run: a hostile store would otherwise repeat it at
// every read.
void warn_once(const settings_key& row, const QVariant& value, const char* what)
{
    static std::mutex mutex;
    static std::set<std::string> warned;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!warned.insert(row.key).second)
            return;
    }
    qWarning().noquote() << "Setting" << row.key << "=" << value.toString() << what;
}

bool is_numeric_type(QMetaType::Type type)
{
    return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::Float ||
           type == QMetaType::Double;
}

// The number a stored value holds: numbers as they are, texts in the C
// locale (the stores' own); nothing for anything else.
std::optional<double> stored_number(const QVariant& value)
{
    const int type = value.userType();
    if (type == QMetaType::QString || type == QMetaType::QByteArray)
    {
        bool ok = false;
        const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    if (type == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (is_numeric_type(static_cast<QMetaType::Type>(type)) || type == QMetaType::Long ||
        type == QMetaType::LongLong || type == QMetaType::ULong || type == QMetaType::ULongLong ||
        type == QMetaType::Short || type == QMetaType::UShort || type == QMetaType::Char ||
        type == QMetaType::UChar)
    {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<bool> stored_flag(const QVariant& value)
{
    if (value.userType() == QMetaType::Bool)
        return value.toBool();
    if (value.userType() == QMetaType::QString)
    {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    if (const auto number = stored_number(value); number && std::isfinite(*number))
        return *number != 0;
    return std::nullopt;
}
}  // namespace

QVariant settings_value_checked(const settings_key& row, const QVariant& value, const QVariant& fallback)
{
    if (!value.isValid())
        return fallback;
    switch (row.type)
    {
    case QMetaType::Bool:
    {
        const std::optional<bool> flag = stored_flag(value);
        if (!flag)
        {
            warn_once(row, value, "is no flag; the default is taken.");
            return fallback;
        }
        return *flag;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Float:
    {
        std::optional<double> number = stored_number(value);
        if (!number || !std::isfinite(*number))
        {
            warn_once(row, value, "is no number; the default is taken.");
            return fallback;
        }
        // A range from the hardware is only known at run time: never below 1.
        const double clamped = std::clamp(*number, row.minimum, std::max(row.minimum, row.maximum));
        if (clamped != *number)
            warn_once(row, value, "is out of range; it is clamped.");
        if (row.type == QMetaType::Float)
            return static_cast<float>(clamped);
        if (row.type == QMetaType::UInt)
            return static_cast<unsigned int>(std::llround(std::clamp(clamped, 0.0, 4294967295.0)));
        return static_cast<int>(std::lround(std::clamp(clamped, double(INT_MIN), double(INT_MAX))));
    }
    case QMetaType::QString:
        if (value.userType() != QMetaType::QString && !stored_number(value))
        {
            warn_once(row, value, "is no text; the default is taken.");
            return fallback;
        }
        return value.toString();
    case QMetaType::QPointF:
    {
        if (!value.canConvert<QPointF>())
        {
            warn_once(row, value, "is no point; the default is taken.");
            return fallback;
        }
        const QPointF point = value.toPointF();
        if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || std::abs(point.x()) > 1e9 ||
            std::abs(point.y()) > 1e9)
        {
            warn_once(row, value, "is out of range; the default is taken.");
            return fallback;
        }
        return point;
    }
    default:
        return settings_value_as(row, value);
    }
}

QVariant read_setting(const QSettings& store, const QString& key)
{
    const settings_key* row = find_settings_key(key);
    if (row == nullptr)
        return store.value(key);
    const QVariant fallback = row->default_source == source::photo_path
                                  ? read_setting(store, QStringLiteral("photo_path"))
                                  : settings_default(*row);
    return settings_value_checked(*row, store.value(key), fallback);
}

namespace
{
// A stored value that reads as its row's default only because it is unsound
// (no number, no flag) is never the same as a value being written.
bool same_stored_value(const settings_key& row, const QVariant& stored, const QVariant& value)
{
    const QVariant a = settings_value_checked(row, stored, QVariant());
    if (!a.isValid())
        return false;
    const QVariant b = settings_value_as(row, value);
    if (row.type == QMetaType::Float)
        return a.toFloat() == b.toFloat();
    return a == b;
}
}  // namespace

bool write_setting(QSettings& store, const QString& key, const QVariant& value)
{
    const settings_key* row = find_settings_key(key);
    if (row == nullptr)
        qWarning().noquote() << "Setting" << key << "is not in the key table.";
    const QVariant stored = store.value(key);
    if (row != nullptr ? same_stored_value(*row, stored, value) : stored == value)
        return false;
    store.setValue(key, value);
    return true;
}

QVariant remembered_path(const QString& field_text)
{
    return field_text.isEmpty() ? QVariant() : QVariant(field_text);
}
}  // namespace vel
