// The settings dialog: built anew from the settings store at every opening,
// it writes nothing until "Ok" validates and stores every value in one pass.
// Only the HD-mode box writes its key at each click.
#pragma once

#include <functional>

#include <QColor>
#include <QDialog>

#include "toolkit/core/misc.h"
#include "toolkit/metadata/metadata_spec_list.h"

class QLabel;
class QSettings;

namespace zev
{
class button_dark;
class checkbox;
class combobox;
class fader;
class label;
class lineedit;
class qt_hybrid;
class radio;
}  // namespace zev

// What the dialog needs of the program besides its settings store.
struct settings_dialog_context
{
    bool brush_transfer_when_switching = true;  // shows the keep-brush box
    bool tw_metadata = true;                    // shows the partner's colour-field controls
    bool allow_hd_mode_toggle = false;          // shows the HD-mode box
    std::function<zev::memory_status()> memory_status = zev::get_memory_status;
    // Bytes of the images the image buffer holds now (width × height × bytes per pixel).
    std::function<qint64()> buffered_image_bytes = [] { return qint64(0); };
    std::function<zev::metadata_spec_list()> partner_metadata;  // empty: the partner's store
    // Where a file dialog starts: folder when it is a folder, else
    // otherwise. The window looks beside itself (a drive that stops
    // answering never holds it); empty: otherwise, nothing looked at.
    std::function<QString(const QString& folder, const QString& otherwise)> dialog_start_folder;
};

class vel_dialog_settings : public QDialog
{
    Q_OBJECT

public:
    vel_dialog_settings(QWidget* parent, QSettings& settings, settings_dialog_context context = {});

    // The "Ok" button: validates, writes every key and accepts; a failed
    // check shows one box and leaves the dialog open with nothing written.
    void apply_settings();
    void update_memory_text();

    // Runs the dialog modally, or hands it to the installed responder, which
    // may edit the fields and press "Ok" itself; returns the dialog's result.
    int run();
    using responder = std::function<int(vel_dialog_settings& dialog)>;
    // Installs the responder (empty: modal runs again); returns the previous one.
    static responder set_responder(responder new_responder);

    zev::checkbox* cb_png = nullptr;
    zev::checkbox* cb_jpeg = nullptr;
    zev::checkbox* cb_tiff = nullptr;
    zev::checkbox* cb_bmp = nullptr;
    zev::lineedit* le_png_compression = nullptr;
    zev::fader* fader_png_compression = nullptr;
    zev::lineedit* le_jpeg_quality = nullptr;
    zev::fader* fader_jpeg_quality = nullptr;
    zev::lineedit* le_postfix = nullptr;
    zev::checkbox* cb_reopen = nullptr;
    zev::checkbox* cb_append_background_name = nullptr;
    zev::checkbox* cb_keep_brush = nullptr;
    zev::lineedit* le_mouse_wheel_speed = nullptr;
    zev::fader* fader_mouse_wheel_speed = nullptr;
    zev::checkbox* cb_custom_core_count = nullptr;
    zev::lineedit* le_custom_core_count = nullptr;
    zev::checkbox* cb_newcomer_limiter = nullptr;
    zev::radio* radio_srgb = nullptr;
    zev::radio* radio_adobe = nullptr;
    zev::checkbox* cb_color_managed_external_view = nullptr;
    zev::checkbox* cb_auto_save_only_when_loading = nullptr;
    zev::lineedit* le_fallback_brush = nullptr;
    zev::button_dark* button_open_fallback_brush = nullptr;
    zev::button_dark* button_clear_fallback_brush = nullptr;
    zev::combobox* combo_language = nullptr;
    zev::lineedit* le_grid_size = nullptr;
    zev::fader* fader_grid_size = nullptr;
    zev::qt_hybrid* swatch_grid_color_1 = nullptr;
    zev::qt_hybrid* swatch_grid_color_2 = nullptr;
    zev::checkbox* cb_fill_transparent_with_white = nullptr;
    zev::checkbox* cb_pick_tw_color_metadata = nullptr;
    zev::combobox* combo_tw_color_metadata = nullptr;
    zev::lineedit* le_images_buffer = nullptr;
    zev::label* label_memory = nullptr;
    zev::checkbox* cb_hd_mode = nullptr;
    zev::button_dark* button_ok = nullptr;

    QColor grid_color_1;
    QColor grid_color_2;

private:
    struct dialog_rows;
    // The constructor's steps, in the order the widgets are made.
    void add_format_rows(dialog_rows& rows, const QFont& small_font, const QFont& bold_font);
    void add_file_rows(dialog_rows& rows);
    void add_wheel_and_core_rows(dialog_rows& rows, int wheel_speed);
    void add_behaviour_rows(dialog_rows& rows);
    void add_fallback_brush_row(dialog_rows& rows);
    void add_language_row(dialog_rows& rows);
    void add_transparency_rows(dialog_rows& rows, float grid_size);
    void add_partner_metadata_rows(dialog_rows& rows);
    void add_memory_rows(dialog_rows& rows);
    void add_ok_button(dialog_rows& rows);
    void show_stored_values(int wheel_speed, float grid_size);
    zev::qt_hybrid* make_swatch(QColor& color);
    void open_fallback_brush();

    QSettings& settings;
    settings_dialog_context context;
};
