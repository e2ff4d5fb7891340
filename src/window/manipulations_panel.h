// The image manipulations panel: the rotation dial with its degree field,
// interpolation, automatic straightening and the main view's rotation and
// alignment modes; and the artificial shadow's values, which have no control
// of their own.
#pragma once

#include <utility>

#include <QCoreApplication>
#include <QTimer>

#include "src/pipeline/photo_edits.h"
#include "src/pipeline/rotation_turn.h"
#include "src/window/panel_widgets.h"

class QAbstractButton;
class QVBoxLayout;
class zev_dial;
class zev_dial_text;

namespace zev
{
class checkbox;
class widget_fold;
}  // namespace zev

namespace vel
{
class edit_value_binder;
class mask_panel;
class mask_pipeline;
class settings_keeper;
class window_services;
class editing_state;

// What the manipulations panel asks of the window beyond its services: the
// rotation steps the pipeline runs with the control values the window gathers.
class manipulations_host
{
public:
    virtual ~manipulations_host() = default;

    virtual void apply_rotation_dial(rotation_turn turn) = 0;
    // The automatic rotation worked out anew.
    virtual void rotation_correction() = 0;
    virtual void update_image_mask_combined_rotated() = 0;
};

class manipulations_panel
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
    friend struct panel_widgets<manipulations_panel>;

public:
    // The rotation and alignment mode buttons join the mask panel's tools.
    // Its values are written to editing's edit values.
    manipulations_panel(window_services& services, settings_keeper& settings, editing_state& editing,
                        mask_pipeline& pipeline, mask_panel& mask_controls, manipulations_host& host)
        : services(services), settings(settings), editing(editing), pipeline(pipeline), mask_controls(mask_controls),
          host(host)
    {
    }
    manipulations_panel(const manipulations_panel&) = delete;
    manipulations_panel& operator=(const manipulations_panel&) = delete;

    void build(QVBoxLayout* column);
    // What follows a rotation read back from a side file.
    void follow_taken_values(edit_value_binder& values);

    // ---- what the views and the window ask ----

    // The rotation's angle in degrees as the dial's knob stands (0 before
    // the panel is built).
    float rotation() const;
    // Turns the rotation to degrees as a turn of the dial does, with its
    // handler: nothing for an angle outside the dial's range or no change.
    void set_rotation(float degrees);
    // The R and T keys: the mode's button clicked.
    void click_rotation_mode();
    void click_alignment_mode();

    // ---- handlers, reached by their controls and by tests ----
    void on_rotation_dial(rotation_turn turn = rotation_turn::user);
    void on_rotation_bilinear();
    void on_rotation_correction(bool checked);

    // Applies the dial's angle 200 ms after its last reported value.
    QTimer rotation_apply_timer;

private:
    // The panel's own: others ask the functions above; tests reach them
    // through panel_widgets.
    zev::widget_fold* fold_shadow = nullptr;
    QAbstractButton* button_rotation_mode = nullptr;
    QAbstractButton* button_alignment_mode = nullptr;
    zev_dial* dial_rotation = nullptr;
    zev_dial_text* dial_rotation_text = nullptr;
    zev::checkbox* cb_rotation_bilinear = nullptr;
    zev::checkbox* cb_rotation_correction = nullptr;

    // A restored or handed angle into the editing state as the dial takes
    // one: false for a value outside its range or no change.
    bool take_rotation(float degrees);

    window_services& services;
    settings_keeper& settings;
    editing_state& editing;
    mask_pipeline& pipeline;
    mask_panel& mask_controls;
    manipulations_host& host;
};
}  // namespace vel
