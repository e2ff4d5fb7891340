// The photo panel's widgets as tests use them most: its arrows that step to
// the next or the previous photo of the folder, clicked as a user clicks
// them, and the controls that place the photo over an image background.
#pragma once

#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "tests/support/panel_widgets.h"

// A click on the panel's arrow to the next photo of the folder.
inline void click_next_photo(const QWidget& root)
{
    panel_widget<QAbstractButton>(root, QStringLiteral("b_photo_next")).click();
}

// A click on the panel's arrow to the previous photo of the folder.
inline void click_previous_photo(const QWidget& root)
{
    panel_widget<QAbstractButton>(root, QStringLiteral("b_photo_prev")).click();
}

// The controls shown only while the background is an image: the shift and
// scale headings, the scale dial and its field, the shift labels, the fit
// button and the four arrows.
inline std::vector<QWidget*> photo_placement_widgets(const QWidget& root)
{
    std::vector<QWidget*> found;
    for (const char* name : {"label_heading_shift", "label_heading_scale", "dial_photo_scale", "dial_photo_scale_text",
                             "label_photo_shift_y", "label_photo_shift_x", "b_fit_photo", "b_shift_up", "b_shift_down",
                             "b_shift_left", "b_shift_right"})
        found.push_back(&panel_widget<QWidget>(root, QLatin1String(name)));
    return found;
}
