// The window's answers to the side panels and the header bar
// (panel_hosts.cpp): the window's services, which the window itself gives,
// and for each panel only what it asks of the window beyond them, each
// adapter holding the members it reaches.
#pragma once

#include <functional>
#include <utility>

#include <QObject>

#include "src/document/window_services.h"
#include "src/window/background_panel.h"
#include "src/window/header_bar.h"
#include "src/window/manipulations_panel.h"
#include "src/window/mask_panel.h"
#include "src/window/navigation_panel.h"
#include "src/window/theme_panel.h"
#include "src/window/window_command.h"

class QMainWindow;

namespace vel
{
class editing_state;
class lut_keeper;
class mask_pipeline;
class output_saver;
class photo_browser;
class photo_panel;
class remote_mode;
class save_panel;
class screen_colours;
class view_keeper;

// Made just after the pipeline; the views it repaints, made later, hear its
// signals, connected once everything is built (room_wiring.cpp). It counts
// the image updates it starts, into the two counters given.
class window_services_hosting final : public QObject, public window_services
{
    Q_OBJECT

public:
    window_services_hosting(QMainWindow& window, mask_pipeline& pipeline, long long& update_count,
                            long long& fast_update_count)
        : window(window), pipeline(pipeline), update_count(update_count), fast_update_count(fast_update_count)
    {
    }

    QWidget* window_widget() override;
    void update_images(bool fast_mode) override;
    void update_images(std::unique_ptr<update_images_parameters>& params, bool fast_mode) override;
    void repaint_views() override;
    void repaint_main_view() override;
    void observe(const QString& call) override;
    void show_status(const QString& text) override;

signals:
    void main_view_repaint_asked();
    void navigator_repaint_asked();

private:
    QMainWindow& window;
    mask_pipeline& pipeline;
    long long& update_count;
    long long& fast_update_count;
};

// What the window does for a command of the header bar's or the
// navigation panel's buttons (window_commands.cpp).
using window_command_runner = std::function<void(window_command command)>;

// Each panel's adapter holds only what it reaches, each made before it.
class header_bar_hosting final : public header_bar_host
{
public:
    header_bar_hosting(QWidget& window, const window_command_runner& run, view_keeper& viewing)
        : window(window), run(run), viewing(viewing)
    {
    }

    QWidget* window_widget() override;
    void run_window_command(window_command command) override;
    void show_view_mode(view_mode mode) override;

private:
    QWidget& window;
    const window_command_runner& run;
    view_keeper& viewing;
};

class navigation_hosting final : public navigation_host
{
public:
    navigation_hosting(QWidget& window, const window_command_runner& run, view_keeper& viewing, screen_colours& screens,
                       remote_mode& remote)
        : window(window), run(run), viewing(viewing), screens(screens), remote(remote)
    {
    }

    void run_window_command(window_command command) override;
    void send_picked_color(const QColor& color) override;
    void set_view_background(int grey) override;

private:
    QWidget& window;
    const window_command_runner& run;
    view_keeper& viewing;
    screen_colours& screens;
    remote_mode& remote;
};

class mask_panel_hosting final : public mask_panel_host
{
public:
    explicit mask_panel_hosting(mask_pipeline& pipeline) : pipeline(pipeline) {}

    void border_shrink(bool fast_mode, bool forced) override;
    void mask_shrink() override;
    void rotation_correction() override;

private:
    mask_pipeline& pipeline;
};

class manipulations_hosting final : public manipulations_host
{
public:
    explicit manipulations_hosting(mask_pipeline& pipeline) : pipeline(pipeline) {}

    void apply_rotation_dial(rotation_turn turn) override;
    void rotation_correction() override;
    void update_image_mask_combined_rotated() override;

private:
    mask_pipeline& pipeline;
};

class background_panel_hosting final : public background_panel_host
{
public:
    background_panel_hosting(QWidget& window, window_services& services, editing_state& editing,
                             const mask_pipeline& pipeline, view_keeper& viewing, screen_colours& screens,
                             const output_saver& outputs, photo_browser& browser, photo_panel& photo,
                             save_panel& saving)
        : window(window), services(services), editing(editing), pipeline(pipeline), viewing(viewing),
          screens(screens), outputs(outputs), browser(browser), photo(photo), saving(saving)
    {
    }

    void frame_output_at_background() override;
    bool carry_composite_view(bool onto_image) override;
    void background_type_shown(background_kind kind) override;

private:
    QWidget& window;
    window_services& services;
    editing_state& editing;
    const mask_pipeline& pipeline;
    view_keeper& viewing;
    screen_colours& screens;
    const output_saver& outputs;
    photo_browser& browser;
    photo_panel& photo;
    save_panel& saving;
};

class theme_panel_hosting final : public theme_panel_host
{
public:
    theme_panel_hosting(window_services& services, const editing_state& editing, photo_panel& photo,
                        lut_keeper& luts, photo_browser& browser)
        : services(services), editing(editing), photo(photo), luts(luts), browser(browser)
    {
    }

    void apply_theme(const QString& background_path, const QString& lut_path) override;

private:
    window_services& services;
    const editing_state& editing;
    photo_panel& photo;
    lut_keeper& luts;
    photo_browser& browser;
};
}  // namespace vel
