// The navigation panel: the navigator, the views' background brightness, the
// external view, colour picking for the partner, the subject's bounding box
// and the zoom controls.
#pragma once

#include <vector>

#include <QCoreApplication>

#include "src/window/key_binding.h"
#include "src/window/panel_widgets.h"
#include "src/window/window_command.h"

class QColor;
class QVBoxLayout;
class zev_dial;
class zev_graphics_view_navigation;

namespace zev
{
class button_dark;
class colorpicker;
class combobox;
class fader_small;
class widget_fold;
}  // namespace zev

namespace vel
{
class editing_state;
class settings_keeper;
class view_keeper;
class window_services;

// What the navigation panel asks of the window beyond its services and the
// view keeper.
class navigation_host
{
public:
    virtual ~navigation_host() = default;

    virtual void run_window_command(window_command command) = 0;
    // The picked colour goes to the partner.
    virtual void send_picked_color(const QColor& color) = 0;
    // The views' background in this grey (0..255).
    virtual void set_view_background(int grey) = 0;
};

class navigation_panel
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
    friend struct panel_widgets<navigation_panel>;

public:
    // The brightness, the bounding box and the fold are the editing state's.
    navigation_panel(window_services& services, settings_keeper& settings, editing_state& editing,
                     view_keeper& viewing, navigation_host& host)
        : services(services), settings(settings), editing(editing), viewing(viewing), host(host)
    {
    }
    // Takes back from the view keeper what build handed it: the navigator
    // and the buttons' clicks go with the panel.
    ~navigation_panel();
    navigation_panel(const navigation_panel&) = delete;
    navigation_panel& operator=(const navigation_panel&) = delete;

    void build(QVBoxLayout* column);

    // ---- what the views and the window ask ----

    // Shows the main view's zoom in the zoom box and on the fader.
    void update_zoom_display();
    // A click of "Fit" or "1:1" once the event loop runs.
    void click_fit_later();
    void click_one_to_one_later();
    // The navigator fitted to what it shows, and its repaint.
    void fit_navigator_to_items();
    void repaint_navigator();
    // Ctrl+0 fits, Ctrl+Alt+0 shows 1:1; a button not built yet is listed
    // without a button.
    std::vector<key_binding> key_bindings() const;

private:
    // The views' background in the grey of the dial's position (thousandths
    // of a grey level, fractions cut off), stored in the settings.
    void show_view_background(int position);

    // The panel's own: others ask the functions above; tests reach them
    // through panel_widgets.
    zev::widget_fold* fold_navigator = nullptr;
    zev_graphics_view_navigation* view_navigator = nullptr;
    zev::button_dark* b_zoom_fit = nullptr;
    zev::button_dark* b_zoom_100 = nullptr;
    zev_dial* background_color_slider = nullptr;
    zev::button_dark* b_external_view = nullptr;
    zev::button_dark* b_pipette = nullptr;
    zev::button_dark* b_border_padding = nullptr;
    zev::combobox* combo_zoom = nullptr;
    zev::fader_small* fader_zoom = nullptr;
    zev::colorpicker* colorpicker = nullptr;

    window_services& services;
    settings_keeper& settings;
    editing_state& editing;
    view_keeper& viewing;
    navigation_host& host;
};
}  // namespace vel
