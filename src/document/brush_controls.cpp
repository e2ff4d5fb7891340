// The panels' controls that the brush state record keeps, bound under their
// record names where a panel has not bound them itself.
#include "src/window/main_window.h"

#include <QtGlobal>

#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/fader.h"

void MainWindow::bind_brush_controls()
{
    const auto bind_check = [this](const char* name, QAbstractButton* box) {
        if (box == nullptr || brush_value_bindings.count(name) != 0)
            return;
        bind_brush_value(
            name, [box] { return box->isChecked() ? 1.0 : 0.0; },
            [box](double value) { box->setChecked(value != 0); });
    };
    bind_check("shrink_mask", checkbox_shrink_mask);
    bind_check("mask_blur_alt", mask_blur_alt);
    bind_check("artificial_shadow", cb_artificial_shadow);

    // Faders keep their float values and take them back with their handler.
    const auto bind_fader = [this](const char* name, zev::fader* fader) {
        if (fader == nullptr || brush_value_bindings.count(name) != 0)
            return;
        bind_brush_value(
            name, [fader] { return static_cast<double>(fader->get_value()); },
            [fader](double value) { fader->set_value(static_cast<float>(value), true); });
    };
    bind_fader("stain_remover", fader_stain_remover);
    bind_fader("hole_remover", fader_hole_remover);
    bind_fader("mask_enlarge", fader_mask_enlarge);
    bind_fader("mask_blur", fader_mask_blur);
    bind_fader("shadow_blur", fader_shadow_blur);
    bind_fader("shadow_vertical_offset", fader_shadow_vertical_offset);

    // The rotation in thousandths of a degree, applied with its handler.
    if (dial_rotation != nullptr && brush_value_bindings.count("rotation_dial") == 0)
    {
        zev_dial* dial = dial_rotation;
        bind_brush_value(
            "rotation_dial", [dial] { return static_cast<double>(qRound(dial->accepted_value * 1000.0f)); },
            [dial](double value) { dial->set_value(static_cast<float>(value / 1000.0), true); });
    }
}
