// The keys of the settings store that the main window restores at start-up
// or writes back with save_settings: one table, one row per key, with its
// type and default, when it is restored and who writes it. A panel binds its
// controls to its rows (settings_keeper::bind_setting); save_settings and the
// restore walk the table and skip rows without a binding. Code names a key by
// its handle in vel::setting, made from the same row (settings_key_rows.h),
// so that a key's text is written only there.
#pragma once

#include <limits>
#include <type_traits>
#include <vector>

#include <QLatin1String>
#include <QMetaType>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace vel
{
// When a key's stored value is applied.
enum class settings_restore
{
    construction_start,  // read before the panels exist
    control_values,      // the controls take their values after the key table exists
    previous_run,        // reopening the last files, when "settings_reopen" is on
    deferred_view,       // the zoom and view centre, 150 ms after construction
    after_command_line,  // the window geometry, after the command-line files
    themes,              // the themes' tiles
    settings_dialog,     // read when the settings dialog has closed
    output_folder,       // only as the output folder's default
    where_used,          // read by the code that uses it (views, saving, panels, the settings dialog)
};

// Who writes a key (several may).
enum settings_writer : unsigned
{
    writer_save_settings = 1u << 0,    // MainWindow::save_settings
    writer_control_handler = 1u << 1,  // the control's own change handler
    writer_settings_dialog = 1u << 2,
    writer_file_loading = 1u << 3,     // opening a photo, background or lookup table
    writer_open_dialogs = 1u << 4,
    writer_save_panel = 1u << 5,
    writer_themes = 1u << 6,
    writer_closing = 1u << 7,          // closing the window
};

enum class settings_default_source
{
    fixed,             // the row's default_value
    pictures_folder,   // the user's pictures folder
    photo_path,        // the stored "photo_path" (itself defaulting to the pictures folder)
    hardware_threads,  // the hardware thread count
    system_language,   // the system language's code
    none,              // no default: absent keys are not applied
};

struct settings_key
{
    const char* key;
    QMetaType::Type type;
    QVariant default_value;
    settings_restore restore;
    // Position in the restore of the control values (1 first), 0 for keys
    // restored otherwise.
    int restore_position;
    // Position in save_settings (1 first), 0 for keys it does not write.
    int save_position;
    unsigned writers;
    settings_default_source default_source = settings_default_source::fixed;
    // The range of a numeric key, inclusive: what its control offers.
    double minimum = -std::numeric_limits<double>::infinity();
    double maximum = std::numeric_limits<double>::infinity();
};

// The table, in its documented order.
const std::vector<settings_key>& settings_key_table();
// The row of a key; null for a key outside the table.
const settings_key* find_settings_key(const QString& key);
// The row's default (an invalid QVariant for settings_default_source::none).
QVariant settings_default(const settings_key& row);
// The rows that save_settings writes, in its order.
std::vector<const settings_key*> settings_save_order();
// The rows restored with the control values, in their order.
std::vector<const settings_key*> settings_restore_order();
// value converted to the row's type, as QVariant converts it (a text that is
// no number becomes 0).
QVariant settings_value_as(const settings_key& row, const QVariant& value);
// A stored value as the program may use it: of the row's type, and a number
// clamped into the row's range. No value gives `fallback`; a value of another
// type, a text that is no number or one that is not finite give `fallback`
// too, with one warning per key (as does a clamp).
QVariant settings_value_checked(const settings_key& row, const QVariant& value, const QVariant& fallback);
// A key's value in a store, checked by its row and defaulting to the row's
// default; a key outside the table as the store holds it.
QVariant read_setting(const QSettings& store, const QString& key);
// Writes a key's value to a store unless the store already holds it soundly
// (as the row's type reads it). True when it wrote. A key outside the table
// is written with a warning.
bool write_setting(QSettings& store, const QString& key, const QVariant& value);
// What the settings store writes for a remembered file: the path a field
// shows, or no value (nothing written) when the field is empty, so that an
// emptied field does not forget what the next start reopens.
QVariant remembered_path(const QString& field_text);

// A row of the table as code names it, with the type a read through it gives.
template <typename T>
struct setting_handle
{
    // The row's place in the table.
    int index;

    const settings_key& row() const { return settings_key_table()[index]; }
    // The key as the store holds it.
    QString name() const { return QLatin1String(row().key); }
};

namespace setting_rows
{
enum : int
{
#define VELTRIM_SETTING(name, ...) name,
#include "src/settings/settings_key_rows.h"
#undef VELTRIM_SETTING
};
}  // namespace setting_rows

// One handle per row, named as its key: setting::auto_save.
namespace setting
{
#define VELTRIM_SETTING(name, type, ...) inline constexpr setting_handle<type> name{setting_rows::name};
#include "src/settings/settings_key_rows.h"
#undef VELTRIM_SETTING
}  // namespace setting

// A key's value of the handle's type, read and written as read_setting and
// write_setting above do: from a store, or through what keeps the store
// (the settings keeper, or a host that forwards its stored_setting and
// store_setting). A write passes its value on as it is, so that what is
// stored does not change with the handle; the value must be of the key's type.
template <typename T>
T read_setting(const QSettings& store, setting_handle<T> key)
{
    return read_setting(store, key.name()).template value<T>();
}

template <typename T, typename Keeper, typename = std::enable_if_t<!std::is_base_of_v<QSettings, Keeper>>>
T read_setting(Keeper& keeper, setting_handle<T> key)
{
    return keeper.stored_setting(key.name()).template value<T>();
}

template <typename T, typename V>
bool write_setting(QSettings& store, setting_handle<T> key, const V& value)
{
    static_assert(std::is_convertible_v<V, T> || std::is_same_v<V, QVariant>, "a value of the key's type");
    return write_setting(store, key.name(), QVariant(value));
}

template <typename T, typename Keeper, typename V,
          typename = std::enable_if_t<!std::is_base_of_v<QSettings, Keeper>>>
decltype(auto) write_setting(Keeper& keeper, setting_handle<T> key, const V& value)
{
    static_assert(std::is_convertible_v<V, T> || std::is_same_v<V, QVariant>, "a value of the key's type");
    return keeper.store_setting(key.name(), value);
}
}  // namespace vel
