// The photo panel's widgets as tests use them most: its arrows that step to
// the next or the previous photo of the folder, clicked as a user clicks
// them, and the controls that place the photo over an image background.
#pragma once

#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "tests/support/panel_widgets.h"

// A click on the panel's arrow to the next photo of the folder.
inline void click_next_photo(const MainWindow& root)
{
    widgets_of(vel::rooms(root).photo).b_photo_next().click();
}

// A click on the panel's arrow to the previous photo of the folder.
inline void click_previous_photo(const MainWindow& root)
{
    widgets_of(vel::rooms(root).photo).b_photo_prev().click();
}

// The controls shown only while the background is an image: the shift and
// scale headings, the scale dial and its field, the shift labels, the fit
// button and the four arrows.
inline std::vector<QWidget*> photo_placement_widgets(const MainWindow& root)
{
    const auto photo = widgets_of(vel::rooms(root).photo);
    return {&photo.label_heading_shift(), &photo.label_heading_scale(), &photo.dial_photo_scale(),
            &photo.dial_photo_scale_text(), &photo.label_photo_shift_y(), &photo.label_photo_shift_x(),
            &photo.b_fit_photo(), &photo.b_shift_up(), &photo.b_shift_down(), &photo.b_shift_left(),
            &photo.b_shift_right()};
}
