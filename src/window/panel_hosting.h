// The window's answers to the side panels and the header bar
// (panel_hosts.cpp): the window's services, and for each panel only what it
// asks of the window beyond them.
#pragma once

#include "src/document/window_services.h"
#include "src/window/background_panel.h"
#include "src/window/header_bar.h"
#include "src/window/manipulations_panel.h"
#include "src/window/mask_panel.h"
#include "src/window/navigation_panel.h"
#include "src/window/theme_panel.h"

class MainWindow;

namespace vel
{
class window_services_hosting final : public window_services
{
public:
    explicit window_services_hosting(MainWindow& window) : window(window) {}

    QWidget* window_widget() override;
    void update_images(bool fast_mode) override;
    void update_images(std::unique_ptr<update_images_parameters>& params, bool fast_mode) override;
    void repaint_views() override;
    void repaint_main_view() override;
    void observe(const QString& call) override;
    void show_status(const QString& text) override;

private:
    MainWindow& window;
};

class header_bar_hosting final : public header_bar_host
{
public:
    explicit header_bar_hosting(MainWindow& window) : window(window) {}

    QWidget* window_widget() override;
    void run_window_command(window_command command) override;
    void show_view_mode(view_mode mode) override;

private:
    MainWindow& window;
};

class navigation_hosting final : public navigation_host
{
public:
    explicit navigation_hosting(MainWindow& window) : window(window) {}

    void run_window_command(window_command command) override;
    void send_picked_color(const QColor& color) override;
    void set_view_background(int grey) override;

private:
    MainWindow& window;
};

class mask_panel_hosting final : public mask_panel_host
{
public:
    explicit mask_panel_hosting(MainWindow& window) : window(window) {}

    void border_shrink(bool fast_mode, bool forced) override;
    void mask_shrink() override;
    void rotation_correction() override;

private:
    MainWindow& window;
};

class manipulations_hosting final : public manipulations_host
{
public:
    explicit manipulations_hosting(MainWindow& window) : window(window) {}

    void apply_rotation_dial() override;
    void rotation_correction() override;
    void update_image_mask_combined_rotated() override;

private:
    MainWindow& window;
};

class background_panel_hosting final : public background_panel_host
{
public:
    explicit background_panel_hosting(MainWindow& window) : window(window) {}

    void frame_output_at_background() override;
    bool carry_composite_view(bool onto_image) override;
    void background_type_shown(background_kind kind) override;

private:
    MainWindow& window;
};

class theme_panel_hosting final : public theme_panel_host
{
public:
    explicit theme_panel_hosting(MainWindow& window) : window(window) {}

    void apply_theme(const QString& background_path, const QString& lut_path) override;

private:
    MainWindow& window;
};
}  // namespace vel
