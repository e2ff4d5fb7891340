// The header bar's commands as tests use them most, clicked as a user
// clicks them: save this photo, delete it, reset all values.
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "tests/support/panel_widgets.h"

// A click on "Save this photo".
inline void click_save_photo(const MainWindow& root)
{
    widgets_of(vel::rooms(root).header).b_save().click();
}

// A click on the button that deletes the current photo and its output.
inline void click_delete_photo(const MainWindow& root)
{
    widgets_of(vel::rooms(root).header).b_delete().click();
}

// A click on the button that resets all values to their defaults.
inline void click_reset_all(const MainWindow& root)
{
    widgets_of(vel::rooms(root).header).b_reset().click();
}
