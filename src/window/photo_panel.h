// The photo panel: opening and stepping photos, placing the photo over an
// image background (shift arrows, fit, scale), the newcomer watch, automatic
// saving, the orientation rule, and the lookup table with its intensity.
#pragma once

#include <vector>

#include <QCoreApplication>
#include <QPoint>

#include "src/kinds/background_kind.h"
#include "src/window/key_binding.h"
#include "src/window/panel_widgets.h"

class QGridLayout;
class QLineEdit;
class QVBoxLayout;
class QWidget;
class zev_dial;
class zev_dial_text;

namespace zev
{
class button_dark;
class checkbox;
class label;
class widget_fold;
}  // namespace zev

namespace vel
{
class edit_value_binder;
class editing_state;
class image_buffer;
class lut_keeper;
class mask_pipeline;
class newcomer_watch;
class operation_guard;
class photo_browser;
class screen_colours;
class settings_keeper;
class side_file_keeper;
class view_keeper;
class window_services;
struct pipeline_controls;

class photo_panel
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
    friend struct panel_widgets<photo_panel>;

public:
    // The photo field shows editing's current photo.
    // It reads and steers the siblings it is given; none is used before build.
    photo_panel(window_services& services, settings_keeper& settings, editing_state& editing,
                mask_pipeline& pipeline, view_keeper& viewing, photo_browser& browsing, operation_guard& operations,
                lut_keeper& luts, image_buffer& images_buffer, side_file_keeper& side_files,
                newcomer_watch& newcomers, screen_colours& screens)
        : services(services), settings(settings), editing(editing), pipeline(pipeline), viewing(viewing),
          browsing(browsing), operations(operations), luts(luts), images_buffer(images_buffer),
          side_files(side_files), newcomers(newcomers), screens(screens)
    {
    }
    photo_panel(const photo_panel&) = delete;
    photo_panel& operator=(const photo_panel&) = delete;

    void build(QVBoxLayout* column);
    // What follows the lookup table's switch and intensity restored or
    // read back.
    void follow_taken_values(edit_value_binder& values);

    // Ctrl+Left and Ctrl+Right step through the folder; a button not built
    // yet is listed without a button.
    std::vector<key_binding> key_bindings() const;

    // The box set without a click.
    void untick_detect_newcomer();

    // Empties a built field only, and the editing state's lookup table path
    // with it.
    void clear_lut_field();
    // The lookup table switched on, as a click on its switch does.
    void switch_lut_on();
    // The shift and scale headings, shown with the placement controls.
    void show_placement_headings(bool shown);
    // The headings shown while display is true (the photo section is open)
    // and the background is an image.
    void display_shift_scale(bool display);
    // The placement controls, shown only while the background is an image.
    void show_placement_controls(bool shown);
    // The photo section's fold is closed.
    bool folded() const;

    // The photo's scale over the background and its working shift, which
    // the editing state holds (and the shift is read there; its setter keeps
    // a scale the views can draw).
    float photo_scale() const;
    void set_photo_shift(int x, int y);
    // One arrow click: both items move by (dx, dy) steps.
    void shift_photo(int dx, int dy);
    // The panel's part of a reset: the photo placed anew over the background.
    void reset_photo_placement();
    // A step the user asked for: carried out now, or once the running
    // operation and the steps asked before have ended.
    void step_photo(bool forward);
    void carry_out_step(bool forward);
    // A step's intensity of the lookup table, as a side file brought it,
    // taken as the dial's turn (photo_browser::step_photo).
    void take_brought_lut_intensity();
    void open_lut();
    void remove_lut();
    void lut_switched();
    void lut_intensity_changed(float percent);

private:
    window_services& services;
    settings_keeper& settings;
    editing_state& editing;
    mask_pipeline& pipeline;
    view_keeper& viewing;
    photo_browser& browsing;
    operation_guard& operations;
    lut_keeper& luts;
    image_buffer& images_buffer;
    side_file_keeper& side_files;
    newcomer_watch& newcomers;
    screen_colours& screens;
    // The panel's widgets: a test that clicks, types or reads one reaches it
    // through panel_widgets; everything else asks the panel.
    zev::widget_fold* fold_photo = nullptr;
    QLineEdit* le_open_file_input = nullptr;
    zev::button_dark* b_photo_prev = nullptr;
    zev::button_dark* b_photo_next = nullptr;
    zev::checkbox* cb_auto_save = nullptr;
    zev::checkbox* cb_detect_newcomer = nullptr;
    zev::checkbox* cb_ignore_orientation = nullptr;
    zev::label* label_heading_shift = nullptr;
    zev::label* label_heading_scale = nullptr;
    zev::button_dark* b_shift_up = nullptr;
    zev::button_dark* b_shift_down = nullptr;
    zev::button_dark* b_shift_left = nullptr;
    zev::button_dark* b_shift_right = nullptr;
    zev::button_dark* b_fit_photo = nullptr;
    zev::label* label_photo_shift_x = nullptr;
    zev::label* label_photo_shift_y = nullptr;
    zev_dial* dial_photo_scale = nullptr;
    zev_dial_text* dial_photo_scale_text = nullptr;
    QLineEdit* le_lut_file = nullptr;
    zev::button_dark* b_remove_lut = nullptr;
    zev::button_dark* b_lut_enabled = nullptr;
    zev_dial* dial_lut = nullptr;
    zev_dial_text* dial_lut_text = nullptr;
    // Shown only with an image background: the headings, the scale dial,
    // the shift labels, the fit button and the arrows.
    std::vector<QWidget*> photo_placement_widgets;
    // The steps of build(), in the order the widgets are made.
    void add_headings();
    void add_photo_row(QGridLayout* grid, QWidget* area);
    void add_shift_arrows(QGridLayout* grid, QWidget* area);
    void add_shift_labels(QGridLayout* grid, QWidget* area);
    void add_scale_dial(QGridLayout* grid, QWidget* area);
    void add_watch_row(QGridLayout* grid, QWidget* area);
    void add_lut_row(QGridLayout* grid, QWidget* area);
    void add_lut_dial(QGridLayout* grid, QWidget* area);
    // The placement widgets hidden, each keeping its room.
    void keep_placement_room();
    // The last photo, its scale and shift, saved with the settings.
    void bind_last_photo_settings();
    // A scale changed in the editing state from old_scale: the photo's
    // centre kept, the dial and the shift labels shown, the settings saved,
    // the output view updated.
    void follow_photo_scale(float old_scale);
    // The lookup-table dial shows the editing state's knob position.
    void show_lut_position();
    // The editing state's intensity changed since the dial last took it as
    // turned, typed or restored from the settings (a side file read it
    // back): applied when the step that read it ends.
    bool lut_intensity_brought = false;
};
}  // namespace vel
