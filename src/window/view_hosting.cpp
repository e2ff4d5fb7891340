// What the view keeper asks of the window: the mask panel's tools, the
// rotation and alignment tools, the photo panel's scale and shift and the
// navigator of the navigation panel.
#include "src/window/main_window.h"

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
    return navigation.bounding_box_shown();
}

bool MainWindow::rotation_mode_on() const
{
    return manipulations.rotation_mode_checked();
}

bool MainWindow::alignment_mode_on() const
{
    return manipulations.alignment_mode_checked();
}

float MainWindow::rotation_degrees() const
{
    return manipulations.rotation();
}

void MainWindow::set_rotation_degrees(float degrees)
{
    manipulations.set_rotation(degrees);
}

void MainWindow::show_photo_shift(int x, int y)
{
    photo.show_photo_shift(x, y);
}

void MainWindow::click_one_to_one_later()
{
    navigation.click_one_to_one_later();
}

void MainWindow::set_navigator_scene_rect(const QRectF& rect)
{
    navigation.set_navigator_scene_rect(rect);
}

void MainWindow::fit_navigator(const QRectF& item)
{
    navigation.fit_navigator(item);
}

void MainWindow::repaint_navigator()
{
    navigation.repaint_navigator();
}
