// The panels' controls that the brush state record keeps, bound under their
// record names where a panel has not bound them itself.
#include "src/window/main_window.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QtGlobal>

#include "src/views/zev_graphics_view.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/fader.h"

void MainWindow::bind_brush_controls()
{
    const auto bind_check = [this](const char* name, QAbstractButton* box) {
        if (box == nullptr || brushes.brush_value_bindings.count(name) != 0)
            return;
        brushes.bind_brush_value(
            name, [box] { return box->isChecked() ? 1.0 : 0.0; },
            [box](double value) { box->setChecked(value != 0); });
    };
    bind_check("shrink_mask", mask.checkbox_shrink_mask);
    bind_check("mask_blur_alt", mask.mask_blur_alt);
    bind_check("artificial_shadow", cb_artificial_shadow);

    // Faders keep their float values and take them back with their handler.
    const auto bind_fader = [this](const char* name, zev::fader* fader) {
        if (fader == nullptr || brushes.brush_value_bindings.count(name) != 0)
            return;
        brushes.bind_brush_value(
            name, [fader] { return static_cast<double>(fader->get_value()); },
            [fader](double value) { fader->set_value(static_cast<float>(value), true); });
    };
    bind_fader("stain_remover", mask.fader_stain_remover);
    bind_fader("hole_remover", mask.fader_hole_remover);
    bind_fader("mask_enlarge", mask.fader_mask_enlarge);
    bind_fader("mask_blur", mask.fader_mask_blur);
    bind_fader("shadow_blur", fader_shadow_blur);
    bind_fader("shadow_vertical_offset", fader_shadow_vertical_offset);
    bind_fader("shadow_strength", fader_shadow_strength);

    // The background faders keep their positions, set without their
    // handlers, their fields showing the number.
    const auto bind_position = [this](const char* name, zev::fader* fader, QLineEdit* field) {
        if (fader == nullptr || brushes.brush_value_bindings.count(name) != 0)
            return;
        brushes.bind_brush_value(
            name, [fader] { return static_cast<double>(qRound(fader->get_value())); },
            [fader, field](double value) {
                fader->set_value(static_cast<float>(value), false);
                if (field != nullptr)
                    field->setText(QString::number(qRound(value)));
            });
    };
    bind_position("background_blur", fader_background_blur, le_background_blur);
    bind_position("tinting", fader_tinting, le_tinting);

    // The switch goes through its click, so that the disabled state and its
    // setting follow.
    if (photo.b_lut_enabled != nullptr && brushes.brush_value_bindings.count("lut_enabled") == 0)
    {
        QAbstractButton* button = photo.b_lut_enabled;
        brushes.bind_brush_value(
            "lut_enabled", [button] { return button->isChecked() ? 1.0 : 0.0; },
            [button](double value) {
                if (button->isChecked() != (value != 0))
                    button->click();
            });
    }
    if (photo.dial_lut != nullptr && brushes.brush_value_bindings.count("lut_intensity") == 0)
    {
        zev_dial* dial = photo.dial_lut;
        brushes.bind_brush_value(
            "lut_intensity", [dial] { return static_cast<double>(dial->value()); },
            [dial](double value) { dial->setValue(static_cast<int>(value)); });
    }
    // The type goes through the panel, which arranges its controls and
    // never keeps the image type without an image. An unchanged type leaves
    // the panel as it is arranged.
    if (background_type_group != nullptr && brushes.brush_value_bindings.count("background_type") == 0)
        brushes.bind_brush_value(
            "background_type", [this] { return static_cast<double>(pipeline_controls_snapshot().background_type); },
            [this](double value) {
                const int type = static_cast<int>(value);
                if (view_main != nullptr && view_main->background_mode != type)
                    select_background_type(type);
            });

    // The rotation in thousandths of a degree, applied with its handler.
    if (dial_rotation != nullptr && brushes.brush_value_bindings.count("rotation_dial") == 0)
    {
        zev_dial* dial = dial_rotation;
        brushes.bind_brush_value(
            "rotation_dial", [dial] { return static_cast<double>(qRound(dial->accepted_value * 1000.0f)); },
            [dial](double value) { dial->set_value(static_cast<float>(value / 1000.0), true); });
    }
}
