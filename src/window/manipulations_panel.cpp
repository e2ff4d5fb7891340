// The image manipulations panel: the rotation dial with its degree field,
// interpolation, automatic straightening and the main view's rotation and
// alignment modes.
#include "src/window/manipulations_panel.h"

#include <cmath>
#include <utility>

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "src/document/window_services.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keeper.h"
#include "src/window/mask_panel.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/settings/settings_keys.h"
#include "src/pipeline/editing_state.h"
#include "src/window/edit_mirrors.h"
#include "src/window/edit_value_binder.h"
#include "src/window/panel_blocks.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/widget_fold.h"

namespace
{
// One application of the final angle once the dial has rested this long.
constexpr int rotation_apply_delay_ms = 200;
}  // namespace

void vel::manipulations_panel::build(QVBoxLayout* column)
{
    fold_shadow = add_section(settings, editing, column, tr("Image Manipulations"), vel::setting::fold_shadow.name(),
                              false);
    QWidget* const area = fold_shadow->content_parent();

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 0, 5, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(1, 1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new zev::label(tr("Rotation:"), area));

    dial_rotation = new zev_dial(-180, 180, 0, area);
    dial_rotation->setFixedSize(39, 41);
    dial_rotation->setToolTip(tr("Rotate the image.\nYou can also hold the alt key in the view and rotate by moving "
                                 "the mouse while holding a mouse button."));
    static const QImage raster = zev::art_image(QStringLiteral(":/gui/poti/raster.png"));
    dial_rotation->paint_before = [](QPainter& painter, int& x, int&) {
        painter.drawImage(0, 0, raster);
        x -= 2;
    };
    dial_rotation_text = new zev_dial_text(-180, 180, QStringLiteral("%1°"), area);
    dial_rotation_text->setAlignment(Qt::AlignLeft);
    dial_rotation_text->setFixedWidth(55);
    dial_rotation_text->dial = dial_rotation;
    dial_rotation->set_text_field(dial_rotation_text);
    row->addWidget(dial_rotation);
    row->addWidget(dial_rotation_text);

    auto* options = new QGridLayout;
    options->setContentsMargins(0, 0, 0, 0);
    options->setHorizontalSpacing(2);
    options->setVerticalSpacing(4);
    cb_rotation_bilinear = new zev::checkbox(tr("Interpolated pixels"), area);
    cb_rotation_bilinear->setToolTip(
        tr("Use bilinear interpolation when rotating instead of nearest neighbor (no interpolation)."));
    cb_rotation_correction = new zev::checkbox(tr("auto correct"), area);
    cb_rotation_correction->setToolTip(tr("Tries to automatically detect the rotation of the object and correct "
                                          "it.\nWorks best with symmetrical objects like bottles."));
    auto* rotation_mode = new zev::button_dark(tr("Rotation Mode"), area);
    rotation_mode->setToolTip(tr("You can rotate the image by clicking and dragging your mouse in the view when this "
                                 "mode is active.\nThe angle depends on the angular change seen from the view "
                                 "center.\nHotkey: R"));
    auto* alignment_mode = new zev::button_dark(tr("Alignment Mode"), area);
    alignment_mode->setToolTip(tr("Allows to align (rotate) the image with a vertical or horizontal element in the "
                                  "image.\nClick on a starting and an end point.\nHotkey: T"));
    for (zev::button_dark* mode : {rotation_mode, alignment_mode})
    {
        mode->setCheckable(true);
        mode->setFixedHeight(22);
    }
    button_rotation_mode = rotation_mode;
    button_alignment_mode = alignment_mode;
    options->addWidget(cb_rotation_bilinear, 0, 0);
    options->addWidget(cb_rotation_correction, 0, 1);
    options->addWidget(rotation_mode, 1, 0);
    options->addWidget(alignment_mode, 1, 1);
    row->addLayout(options, 1);
    grid->addLayout(row, 0, 0, 1, 5);
    fold_shadow->set_content_layout(grid);

    // The two ticks and the dial show the editing state and write it on the
    // user's hand only; a restore sets the state, and they follow.
    vel::bind_tick(cb_rotation_bilinear, editing, &vel::photo_edits::rotation_bilinear);
    vel::bind_tick(cb_rotation_correction, editing, &vel::photo_edits::rotation_correction);
    dial_rotation->set_value(editing.edits().rotation, false);
    vel::follow_edit(editing, &vel::photo_edits::rotation, dial_rotation,
                     [this](float degrees) { dial_rotation->set_value(degrees, false); });

    mask_controls.add_tool_button(rotation_mode, vel::mask_tool::rotation);
    mask_controls.add_tool_button(alignment_mode, vel::mask_tool::alignment);
    rotation_apply_timer.setSingleShot(true);
    QObject::connect(&rotation_apply_timer, &QTimer::timeout, services.window_widget(),
                     [this] { editing.apply_held_change(vel::editing_state::held_change::rotation); });
    // The dial reports what the user turned or typed.
    dial_rotation->value_callback = [this](float value) {
        editing.set_edit(&vel::photo_edits::rotation, value);
        on_rotation_dial();
    };
    QObject::connect(cb_rotation_bilinear, &QCheckBox::clicked, services.window_widget(),
                     [this] { on_rotation_bilinear(); });
    // A restore that turns the correction on or off applies it as a click does.
    vel::follow_edit(editing, &vel::photo_edits::rotation_correction, services.window_widget(),
                     [this](bool ticked) { on_rotation_correction(ticked); });
}

bool vel::manipulations_panel::take_rotation(float degrees)
{
    // As the dial takes a value handed to it: inside its range, and only a change.
    const auto [minimum, maximum] = vel::edit_range(&vel::photo_edits::rotation);
    if (!(minimum <= degrees && degrees <= maximum) || degrees == editing.edits().rotation)
        return false;
    editing.set_edit(&vel::photo_edits::rotation, degrees);
    return true;
}

void vel::manipulations_panel::on_rotation_dial(rotation_turn turn)
{
    // Every reported value restarts the wait; the application reads the
    // dial when it runs, so a drag ends in one rotation by the final angle.
    rotation_apply_timer.start(rotation_apply_delay_ms);
    // Held in the editing state until then: a write settles it sooner.
    // A turn of the user's while a read-back angle waits replaces it: the
    // edit is the user's then.
    editing.hold_change(vel::editing_state::held_change::rotation, [this, turn] {
        rotation_apply_timer.stop();
        host.apply_rotation_dial(turn);
    });
}

void vel::manipulations_panel::on_rotation_bilinear()
{
    host.update_image_mask_combined_rotated();
    services.update_images(false);
}

void vel::manipulations_panel::on_rotation_correction(bool checked)
{
    vel::mask_pipeline& images = pipeline;
    if (checked)
        host.rotation_correction();
    else
        images.auto_rotation = 0;
    const float angle = editing.edits().rotation + images.auto_rotation;
    if (!images.image_input.empty())
        images.turn_working_photo(angle, editing.edits().rotation_bilinear);
    host.update_image_mask_combined_rotated();
    services.update_images(false);
}

// ---- what the views and the window ask ----

float vel::manipulations_panel::rotation() const
{
    // In whole thousandths of a degree, as the image update and the record take it.
    return vel::thousandths_of(editing.edits().rotation) / 1000.0f;
}

void vel::manipulations_panel::set_rotation(float degrees)
{
    if (take_rotation(degrees))
        on_rotation_dial();
}

namespace
{
void click(QAbstractButton* button)
{
    if (button != nullptr)
        button->click();
}
}  // namespace

void vel::manipulations_panel::click_rotation_mode()
{
    click(button_rotation_mode);
}

void vel::manipulations_panel::click_alignment_mode()
{
    click(button_alignment_mode);
}

void vel::manipulations_panel::follow_taken_values(edit_value_binder& values)
{
    // A rotation read back from a side file is applied as the dial's turn,
    // but as the file's angle, not as the user's edit.
    values.after_taking(&vel::photo_edits::rotation, vel::taken_from::side_file,
                        [this](float) { on_rotation_dial(vel::rotation_turn::side_file); });
}
