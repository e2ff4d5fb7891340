// The mask panel's widgets as tests use them most: the black and white point
// optimizer, whose knots a test drags, and the tool buttons by the ids the
// panel's tool() answers.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "tests/support/panel_widgets.h"
#include "toolkit/widgets/black_white_point_optimizer.h"

// The optimizer of the black and white points.
inline zev::black_white_point_optimizer& mask_optimizer(const MainWindow& root)
{
    return widgets_of(vel::rooms(root).mask).optimizer();
}

// The tool button of the id the panel's tool() answers while it is checked:
// 0 black brush, 1 white brush, 2 eraser, 3 black polygon, 4 white polygon
// (the mask panel's), 5 rotation, 6 alignment (the manipulations panel's).
inline QAbstractButton& tool_button(const MainWindow& root, int id)
{
    const auto mask = widgets_of(vel::rooms(root).mask);
    const auto manipulations = widgets_of(vel::rooms(root).manipulations);
    QAbstractButton* const buttons[] = {&mask.button_brush_black(),   &mask.button_brush_white(),
                                        &mask.button_eraser(),        &mask.button_polygon_black(),
                                        &mask.button_polygon_white(), &manipulations.button_rotation_mode(),
                                        &manipulations.button_alignment_mode()};
    return *buttons[id];
}
