// The window's answers to the screens' keeper (screen_hosting.cpp).
#pragma once

#include "src/window/screen_colours.h"

class MainWindow;

namespace vel
{
class screen_hosting final : public screen_host
{
public:
    explicit screen_hosting(MainWindow& window) : window(window) {}

    QWidget* window_widget() override;
    zev_graphics_view* main_view() const override;
    mask_pipeline& photo_pipeline() override;
    void update_images(bool fast_mode) override;

private:
    MainWindow& window;
};
}  // namespace vel
