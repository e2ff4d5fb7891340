// The mask panel's widgets as tests use them most: the black and white point
// optimizer, whose knots a test drags, and the tool buttons by the ids the
// panel's tool() answers.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "tests/support/panel_widgets.h"
#include "toolkit/widgets/black_white_point_optimizer.h"

// The optimizer of the black and white points.
inline zev::black_white_point_optimizer& mask_optimizer(const QWidget& root)
{
    return panel_widget<zev::black_white_point_optimizer>(root, QStringLiteral("optimizer"));
}

// The tool button of the id the panel's tool() answers while it is checked:
// 0 black brush, 1 white brush, 2 eraser, 3 black polygon, 4 white polygon
// (the mask panel's), 5 rotation, 6 alignment (the manipulations panel's).
inline QAbstractButton& tool_button(const QWidget& root, int id)
{
    static const char* const names[] = {"button_brush_black",   "button_brush_white",   "button_eraser",
                                        "button_polygon_black", "button_polygon_white", "button_rotation_mode",
                                        "button_alignment_mode"};
    return panel_widget<QAbstractButton>(root, QLatin1String(names[id]));
}
