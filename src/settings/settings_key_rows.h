// The rows of the settings key table (settings_keys.h), in its documented
// order: each row is a key of the store and the one place its text is
// written. The includer defines VELTRIM_SETTING(name, type, default,
// restored, restore position, save position, writers[, default source,
// minimum, maximum]) before including this file; `name` is the stored key
// and the name of its handle in vel::setting, `type` the C++ type a read
// through the handle gives. The fields after `type` are settings_key's.
// The keys of the photo's edit values are rows of src/kinds/edit_field_rows.h,
// included at the end.
VELTRIM_SETTING(color_managed_external_view, bool, false, restore::construction_start, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(photo_path, QString, QVariant(), restore::output_folder, 0, 0, writer_open_dialogs,
                source::pictures_folder)
VELTRIM_SETTING(path_save, QString, QVariant(), restore::construction_start, 0, 0, writer_save_panel,
                source::photo_path)
VELTRIM_SETTING(brush_smoothness, int, 750, restore::control_values, 13, 23, saved_and_handler, source::fixed, 100,
                2010)
VELTRIM_SETTING(background_color, int, 0, restore::control_values, 22, 19, saved_and_handler, source::fixed, 0, 255000)
VELTRIM_SETTING(b_border_padding, bool, false, restore::control_values, 23, 20, saved)
VELTRIM_SETTING(fold_navigator, bool, false, restore::control_values, 24, 31, saved)
VELTRIM_SETTING(fold_photo, bool, false, restore::control_values, 25, 32, saved)
VELTRIM_SETTING(fold_mask, bool, false, restore::control_values, 26, 33, saved)
VELTRIM_SETTING(fold_background, bool, false, restore::control_values, 27, 34, saved)
VELTRIM_SETTING(fold_save, bool, false, restore::control_values, 30, 37, saved)
VELTRIM_SETTING(fold_shadow, bool, false, restore::control_values, 28, 35, saved)
VELTRIM_SETTING(fold_theme, bool, false, restore::control_values, 29, 36, saved)
VELTRIM_SETTING(settings_images_buffer, int, 0, restore::control_values, 44, 0, writer_settings_dialog,
                source::fixed, 0, INT_MAX)
VELTRIM_SETTING(settings_reopen, bool, true, restore::previous_run, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(settings_file_last_scale, int, 1000000, restore::previous_run, 0, 3, saved, source::fixed,
                photo_scale_stored_min, photo_scale_stored_max)
VELTRIM_SETTING(settings_file_last_offset_x, int, 0, restore::previous_run, 0, 4, saved, source::fixed,
                -photo_shift_limit, photo_shift_limit)
VELTRIM_SETTING(settings_file_last_offset_y, int, 0, restore::previous_run, 0, 5, saved, source::fixed,
                -photo_shift_limit, photo_shift_limit)
VELTRIM_SETTING(settings_file_last_background, QString, QString(""), restore::previous_run, 0, 2,
                saved | writer_file_loading)
VELTRIM_SETTING(settings_file_last_photo, QString, QString(""), restore::previous_run, 0, 1,
                saved | writer_file_loading)
VELTRIM_SETTING(path_lut, QString, QString(""), restore::previous_run, 0, 0,
                writer_file_loading | writer_control_handler)
// The background or lookup table being read, while it is: a start
// that finds one left over does not read that file again.
VELTRIM_SETTING(settings_file_loading_background, QString, QString(""), restore::previous_run, 0, 0,
                writer_file_loading)
VELTRIM_SETTING(settings_file_loading_lut, QString, QString(""), restore::previous_run, 0, 0, writer_file_loading)
VELTRIM_SETTING(themes, QString, QString("[]"), restore::themes, 0, 0, writer_themes)
VELTRIM_SETTING(window_geometry, QByteArray, QVariant(), restore::after_command_line, 0, 0, writer_closing,
                source::none)
VELTRIM_SETTING(view_zoom, float, 1.0f, restore::deferred_view, 0, 29, saved, source::fixed, 0.001, 100)
VELTRIM_SETTING(view_center, QPointF, QPointF(0, 0), restore::deferred_view, 0, 30, saved)
VELTRIM_SETTING(settings_custom_core_count_enabled, bool, false, restore::settings_dialog, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(settings_custom_core_count, int, QVariant(), restore::settings_dialog, 0, 0, writer_settings_dialog,
                source::hardware_threads, 1, hardware_threads() * 4.0)
VELTRIM_SETTING(d50_fallback_profile, QString, QString("srgb"), restore::settings_dialog, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(lang, QString, QVariant(), restore::settings_dialog, 0, 0, writer_settings_dialog,
                source::system_language)
// Read where they are used: by the views, the saving, the panels that
// show them at construction and the settings dialog.
VELTRIM_SETTING(settings_format_png_compression, int, 1, restore::where_used, 0, 0, writer_settings_dialog,
                source::fixed, 0, 9)
VELTRIM_SETTING(settings_format_jpeg_quality, int, 100, restore::where_used, 0, 0, writer_settings_dialog,
                source::fixed, 1, 100)
VELTRIM_SETTING(settings_mouse_wheel_speed, int, 100, restore::where_used, 0, 0, writer_settings_dialog,
                source::fixed, 1, 1000)
// The output name's suffix after the photo's name; empty is allowed.
VELTRIM_SETTING(settings_file_postfix, QString, QString("_vt"), restore::where_used, 0, 0, writer_settings_dialog)
// 0: no checkerboard; the dialog's fader offers 5 to 100.
VELTRIM_SETTING(settings_grid_size, int, 20, restore::where_used, 0, 0, writer_settings_dialog, source::fixed, 0, 100)
VELTRIM_SETTING(settings_grid_color_1, unsigned, 0xff808080u, restore::where_used, 0, 0, writer_settings_dialog,
                source::fixed, 0, 0xffffffffu)
VELTRIM_SETTING(settings_grid_color_2, unsigned, 0xffffffffu, restore::where_used, 0, 0, writer_settings_dialog,
                source::fixed, 0, 0xffffffffu)
VELTRIM_SETTING(auto_save_only_when_loading, bool, false, restore::where_used, 0, 0, writer_settings_dialog)
// More than 36 newcomers at once turn the automatic AI mask off.
VELTRIM_SETTING(enable_newcomer_limiter, bool, true, restore::where_used, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(settings_keep_brush, bool, false, restore::where_used, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(settings_fallback_brush, QString, QString(""), restore::where_used, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(settings_format_png, bool, true, restore::where_used, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(settings_format_tiff, bool, false, restore::where_used, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(settings_format_jpeg, bool, false, restore::where_used, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(settings_format_bmp, bool, false, restore::where_used, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(settings_append_background_name, bool, true, restore::where_used, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(fill_transparent_with_white, bool, false, restore::where_used, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(use_hd_mode_for_bgr_when_available, bool, true, restore::where_used, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(pick_tw_color_metadata, bool, false, restore::where_used, 0, 0, writer_settings_dialog)
VELTRIM_SETTING(tw_color_metadata, QString, QString(""), restore::where_used, 0, 0, writer_settings_dialog)
// The start folders of the open and save dialogs, each the folder of
// the last file chosen in it. Empty for the save dialog: no folder
// chosen yet, the pictures folder is offered.
VELTRIM_SETTING(path_photo, QString, QVariant(), restore::where_used, 0, 0, writer_open_dialogs,
                source::pictures_folder)
VELTRIM_SETTING(path_background, QString, QVariant(), restore::where_used, 0, 0, writer_file_loading,
                source::photo_path)
VELTRIM_SETTING(dir_save_image, QString, QString(""), restore::where_used, 0, 0, writer_save_panel)

// The keys that keep the photo's edit values, with the values' rows.
#define VELTRIM_EDIT_FIELD(type, member, initial, key, record, control, kept, ...) key
#define VELTRIM_KEYED(...) VELTRIM_SETTING(__VA_ARGS__)
#define VELTRIM_RADIO_KEYED(radios) radios
#define VELTRIM_RADIO(name, default_value, restore_position, save_position, picks) \
    VELTRIM_SETTING(name, bool, default_value, restore::control_values, restore_position, save_position, saved)
#define VELTRIM_UNKEYED
#include "src/kinds/edit_field_rows.h"
#undef VELTRIM_UNKEYED
#undef VELTRIM_RADIO
#undef VELTRIM_RADIO_KEYED
#undef VELTRIM_KEYED
#undef VELTRIM_EDIT_FIELD
