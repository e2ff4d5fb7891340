// The main window's side of the screens' keeper's seam.
#include "src/window/screen_hosting.h"

#include "src/window/main_window.h"

QWidget* vel::screen_hosting::window_widget()
{
    return &window;
}

zev_graphics_view* vel::screen_hosting::main_view() const
{
    return window.viewing.view_main;
}

vel::mask_pipeline& vel::screen_hosting::photo_pipeline()
{
    return window.pipeline;
}

void vel::screen_hosting::update_images(bool fast_mode)
{
    window.update_images(fast_mode);
}
