// What the image views ask of the window: the mask panel's tools, the
// rotation and alignment tools and the photo panel's scale and shift.
#include "src/window/main_window.h"

#include <QAbstractButton>

#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/dial.h"

namespace
{
bool checked(const QAbstractButton* button)
{
    return button != nullptr && button->isChecked();
}
}  // namespace

int MainWindow::mask_tool() const
{
    return mask.tool();
}

bool MainWindow::brush_checked() const
{
    return mask.brush_checked();
}

bool MainWindow::polygon_checked() const
{
    return mask.polygon_checked();
}

bool MainWindow::white_polygon_checked() const
{
    return mask.white_polygon_checked();
}

bool MainWindow::polygon_tools_built() const
{
    return mask.polygon_tools_built();
}

float MainWindow::brush_smoothness() const
{
    return mask.brush_smoothness();
}

bool MainWindow::nudge_brush_smoothness(float by)
{
    return mask.nudge_brush_smoothness(by);
}

void MainWindow::style_smoothness_label(const QString& style)
{
    mask.style_smoothness_label(style);
}

bool MainWindow::shrink_ticked() const
{
    return mask.shrink_ticked();
}

bool MainWindow::aspect_ratio_ticked() const
{
    return mask.aspect_ratio_ticked();
}

double MainWindow::aspect_ratio_numerator() const
{
    return mask.aspect_ratio_numerator();
}

double MainWindow::aspect_ratio_denominator() const
{
    return mask.aspect_ratio_denominator();
}

bool MainWindow::subject_box_shown() const
{
    return checked(b_border_padding);
}

int MainWindow::polygon_vertex_radius(bool selected) const
{
    return selected ? vertex_radius_selected : vertex_radius;
}

bool MainWindow::rotation_mode_on() const
{
    return checked(button_rotation_mode);
}

bool MainWindow::alignment_mode_on() const
{
    return checked(button_alignment_mode);
}

float MainWindow::rotation_degrees() const
{
    return dial_rotation != nullptr ? dial_rotation->value() / 1000.0f : 0.0f;
}

void MainWindow::set_rotation_degrees(float degrees)
{
    if (dial_rotation != nullptr)
        dial_rotation->set_value(degrees, true);
}

void MainWindow::show_photo_shift(int x, int y)
{
    photo.show_photo_shift(x, y);
}
