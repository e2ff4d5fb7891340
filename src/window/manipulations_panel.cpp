// The image manipulations panel: the rotation dial with its degree field,
// interpolation, automatic straightening and the main view's rotation and
// alignment modes.
#include "src/window/main_window.h"

#include <cmath>

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "src/pipeline/pipeline_controls.h"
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

void MainWindow::add_modifications_cell(QVBoxLayout* column)
{
    fold_shadow = add_section(column, tr("Image Manipulations"), QStringLiteral("fold_shadow"), false);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 0, 5, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(1, 1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new zev::label(tr("Rotation:")));

    dial_rotation = new zev_dial(-180, 180, 0);
    dial_rotation->setFixedSize(39, 41);
    dial_rotation->setToolTip(tr("Rotate the image.\nYou can also hold the alt key in the view and rotate by moving "
                                 "the mouse while holding a mouse button."));
    static const QImage raster(QStringLiteral(":/gui/poti/raster.png"));
    dial_rotation->paint_before = [](QPainter& painter, int& x, int&) {
        painter.drawImage(0, 0, raster);
        x -= 2;
    };
    dial_rotation_text = new zev_dial_text(-180, 180, QStringLiteral("%1°"));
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
    cb_rotation_bilinear = new zev::checkbox(tr("Interpolated pixels"));
    cb_rotation_bilinear->setToolTip(
        tr("Use bilinear interpolation when rotating instead of nearest neighbor (no interpolation)."));
    cb_rotation_correction = new zev::checkbox(tr("auto correct"));
    cb_rotation_correction->setToolTip(tr("Tries to automatically detect the rotation of the object and correct "
                                          "it.\nWorks best with symmetrical objects like bottles."));
    auto* rotation_mode = new zev::button_dark(tr("Rotation Mode"));
    rotation_mode->setToolTip(tr("You can rotate the image by clicking and dragging your mouse in the view when this "
                                 "mode is active.\nThe angle depends on the angular change seen from the view "
                                 "center.\nHotkey: R"));
    auto* alignment_mode = new zev::button_dark(tr("Alignment Mode"));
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

    // State without a control of its own: it travels through the settings
    // and the photo's brush state.
    cb_artificial_shadow = new zev::checkbox(tr("Artificial Shadow"), this);
    cb_artificial_shadow->hide();
    fader_shadow_blur = new zev::fader_normal(0, 900, 150, false, false);
    fader_shadow_blur->setParent(this);
    fader_shadow_blur->hide();
    fader_shadow_vertical_offset = new zev::fader_normal(0, 200, 50, false, false);
    fader_shadow_vertical_offset->setParent(this);
    fader_shadow_vertical_offset->hide();

    if (brush_group != nullptr)
    {
        brush_group->addButton(rotation_mode, 5);
        brush_group->addButton(alignment_mode, 6);
    }
    rotation_apply_timer.setSingleShot(true);
    connect(&rotation_apply_timer, &QTimer::timeout, this, [this] { apply_rotation_dial(); });
    dial_rotation->value_callback = [this](float value) { on_rotation_dial(value); };
    connect(cb_rotation_bilinear, &QCheckBox::clicked, this, [this] { on_rotation_bilinear(); });
    connect(cb_rotation_correction, &QCheckBox::toggled, this, [this](bool checked) { on_rotation_correction(checked); });
    for (QAbstractButton* mode : {button_rotation_mode, button_alignment_mode})
        connect(mode, &QAbstractButton::clicked, this, [this, mode] { on_tool_clicked(mode); });

    bind_setting(
        QStringLiteral("dial_rotation"), [this] { return QVariant(dial_rotation->accepted_value); },
        [this](const QVariant& value) { dial_rotation->set_value(value.toFloat(), false); });
    bind_setting(
        QStringLiteral("cb_rotation_bilinear"), [this] { return QVariant(cb_rotation_bilinear->isChecked()); },
        [this](const QVariant& value) { cb_rotation_bilinear->setChecked(value.toBool()); });
    bind_setting(
        QStringLiteral("cb_rotation_correction"), [this] { return QVariant(cb_rotation_correction->isChecked()); },
        [this](const QVariant& value) { cb_rotation_correction->setChecked(value.toBool()); });
    bind_setting(
        QStringLiteral("artificial_shadow"), [this] { return QVariant(cb_artificial_shadow->isChecked()); },
        [this](const QVariant& value) { cb_artificial_shadow->setChecked(value.toBool()); });
    bind_setting(
        QStringLiteral("shadow_blur"), [this] { return QVariant(static_cast<float>(fader_shadow_blur->value())); },
        [this](const QVariant& value) { fader_shadow_blur->set_value(value.toFloat(), false); });
    bind_setting(
        QStringLiteral("shadow_vertical_offset"),
        [this] { return QVariant(static_cast<float>(fader_shadow_vertical_offset->value())); },
        [this](const QVariant& value) { fader_shadow_vertical_offset->set_value(value.toFloat(), false); });
}

void MainWindow::snapshot_modifications_controls(vel::pipeline_controls& controls) const
{
    if (dial_rotation == nullptr)
        return;
    controls.rotation_dial = static_cast<int>(std::lround(double(dial_rotation->accepted_value) * 1000.0));
    controls.rotation_bilinear = cb_rotation_bilinear->isChecked();
    controls.rotation_correction = cb_rotation_correction->isChecked();
    controls.artificial_shadow = cb_artificial_shadow->isChecked();
    controls.shadow_blur = fader_shadow_blur->value();
    controls.shadow_vertical_offset = fader_shadow_vertical_offset->value();
}

void MainWindow::on_rotation_dial(float value)
{
    // Every reported value restarts the wait; the application reads the
    // dial when it runs, so a drag ends in one rotation by the final angle.
    rotation_apply_timer.start(rotation_apply_delay_ms);
    store_setting(QStringLiteral("dial_rotation"), value);
}

void MainWindow::on_rotation_bilinear()
{
    update_image_mask_combined_rotated();
    update_images();
}

void MainWindow::on_rotation_correction(bool checked)
{
    if (checked)
        rotation_correction();
    else
        rotation_auto_angle = 0;
    const float angle = dial_rotation->accepted_value + rotation_auto_angle;
    if (!image_input.empty())
        pipeline.turn_working_photo(angle, cb_rotation_bilinear->isChecked());
    update_image_mask_combined_rotated();
    update_images();
}
