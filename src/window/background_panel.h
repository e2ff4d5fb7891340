// The background panel: what the subject is put on (transparent, white,
// black or a loaded image), the background image with its folder stepping,
// blur and tinting, and the intensity of the AI shadow.
#pragma once

#include <array>
#include <vector>

#include <QCoreApplication>

#include "src/kinds/background_kind.h"
#include "src/window/panel_widgets.h"

class QButtonGroup;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace zev
{
class button_dark;
class fader;
class fader_normal;
class widget_fold;
}  // namespace zev

namespace vel
{
class edit_value_binder;
class editing_state;
class mask_pipeline;
struct photo_edits;
class photo_browser;
class photo_panel;
class settings_keeper;
class view_keeper;
class window_services;

// What the background panel asks of the window beyond its services: what a
// new background type or kind changes across the views and the other panels.
class background_panel_host
{
public:
    virtual ~background_panel_host() = default;

    // The save panel frames the output at the background's size, unless a
    // folder-wide save keeps the framing it began with.
    virtual void frame_output_at_background() = 0;
    // In the composite view with a photo and a background: the main view's
    // visible spot carried from photo onto background pixels (or back) at
    // the same apparent size; true when it carried.
    virtual bool carry_composite_view(bool onto_image) = 0;
    // The views follow a new background type, which the editing state holds
    // already: the views fitted, the output framing shown and the
    // composition updated.
    virtual void background_type_shown(background_kind kind) = 0;
};

class background_panel
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
    friend struct panel_widgets<background_panel>;

public:
    // The photo panel's placement controls follow the background's kind.
    // The kind chosen is written to the editing state.
    background_panel(window_services& services, settings_keeper& settings, editing_state& editing,
                     mask_pipeline& pipeline, photo_browser& browsing, view_keeper& viewing,
                     photo_panel& photo_controls, background_panel_host& host)
        : services(services), settings(settings), editing(editing), pipeline(pipeline), browsing(browsing),
          viewing(viewing), photo_controls(photo_controls), host(host)
    {
    }
    background_panel(const background_panel&) = delete;
    background_panel& operator=(const background_panel&) = delete;

    void build(QVBoxLayout* column);
    // What follows the shadow's strength restored or read back, and the
    // kind a side file brings.
    void follow_taken_values(edit_value_binder& values);

    // A type button's click.
    void select_type(background_kind kind);
    // The restored type through the panel, once the last run's background
    // is loaded (an image type without one falls back to transparent).
    void select_stored_type();
    // Shows the plain background's controls and hides the image's.
    void show_plain_controls();
    // The panel's part of a reset: the background's path emptied, the
    // placement controls and the image type's button hidden, the transparent
    // type's button checked.
    void reset();
    // A background was read: its type's button is offered.
    void show_image_type();
    // The image type selected after delay_ms on the event loop, as its
    // button's click selects it.
    void select_image_type_later(int delay_ms);
    // The blur and the tinting back to 0, as a newly read background starts;
    // nothing is recomposed or noted as a change.
    void reset_faders();
    // Other panels' controls that are shown only with a plain background.
    void add_plain_background_widgets(const std::vector<QWidget*>& widgets);

private:
    // The blur's and the tinting's faders, whose values are their positions
    // alone, each with the field beside that shows the number.
    struct position_fader
    {
        zev::fader* fader;
        QLineEdit* field;
        int photo_edits::*position;
    };
    std::array<position_fader, 2> position_faders() const;
    // The type button of a background kind, and the member that holds it.
    zev::button_dark* type_button(background_kind kind) const;
    using type_button_slot = zev::button_dark* background_panel::*;
    static type_button_slot type_button_member(background_kind kind);

    // The image background's controls shown and the plain ones hidden, or
    // the other way round.
    void show_image_controls(bool image);

    // The panel's own: others ask the functions above; tests reach them
    // through panel_widgets.
    zev::widget_fold* fold_background = nullptr;
    QLineEdit* le_background_file = nullptr;
    // Shown while the background is plain (transparent, white, black), and
    // while it is an image.
    std::vector<QWidget*> widgets_plain_background;
    std::vector<QWidget*> widgets_image_background;
    std::vector<QWidget*> widgets_enabled_image_background;
    std::vector<QWidget*> widgets_enabled_plain_background;
    zev::button_dark* b_background_transparent = nullptr;
    zev::button_dark* b_background_white = nullptr;
    zev::button_dark* b_background_black = nullptr;
    zev::button_dark* b_background_image = nullptr;
    QButtonGroup* background_type_group = nullptr;
    zev::fader_normal* fader_background_blur = nullptr;
    QLineEdit* le_background_blur = nullptr;
    zev::fader_normal* fader_tinting = nullptr;
    QLineEdit* le_tinting = nullptr;
    zev::fader_normal* fader_shadow_strength = nullptr;
    QLineEdit* le_shadow_strength = nullptr;

    window_services& services;
    settings_keeper& settings;
    editing_state& editing;
    mask_pipeline& pipeline;
    photo_browser& browsing;
    view_keeper& viewing;
    photo_panel& photo_controls;
    background_panel_host& host;
};
}  // namespace vel
