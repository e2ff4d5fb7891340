// The window's answers to the photo browser (browse_hosting.cpp).
#pragma once

#include "src/document/photo_browser.h"
#include "src/window/handed_rooms.h"

class QMainWindow;

namespace vel
{
class background_panel;
class editing_state;
class header_bar;
class image_buffer;
class mask_panel;
class mask_pipeline;
class navigation_panel;
class photo_panel;
class remote_mode;
class save_panel;
class screen_colours;
class shown_photo;
class view_keeper;
class window_services;

// Made just before the photo browser with the members it reaches that are
// built before it (the strip's widget as the window's pointer to it, set
// when the strip is built); the panels and remote mode, made later, are
// handed over once built.
class browse_hosting final : public browse_host
{
public:
    browse_hosting(QMainWindow& window, window_services& services, editing_state& editing, mask_pipeline& pipeline,
                   image_buffer& images_buffer, shown_photo& shown, screen_colours& screens, view_keeper& viewing,
                   thumbnail_strip_view* const& thumbnail_strip)
        : window(window), services(services), editing(editing), pipeline(pipeline), images_buffer(images_buffer),
          shown(shown), screens(screens), viewing(viewing), thumbnail_strip(thumbnail_strip)
    {
    }

    struct later_rooms
    {
        photo_panel& photo;
        mask_panel& mask;
        save_panel& saving;
        background_panel& background;
        header_bar& header;
        remote_mode& remote;
        navigation_panel& navigation;
    };
    void follow_with(const later_rooms& rooms) { later.follow_with(rooms); }

    void send_action_done(const QString& name) override;
    void update_output_file_name() override;
    void take_brought_lut_intensity() override;
    void reset_photo_placement() override;
    void reset_background_faders() override;
    void show_background_image_type() override;
    void select_image_type_later(int delay_ms) override;
    void buffer_current_photo() override;
    photo_image find_buffered_photo(const QString& path, const file_identity& now, picture_identity& identity) override;
    bool buffers_photo(const QString& path) const override;
    void make_current_photo(photo_image&& incoming, const QString& path, const picture_identity& identity) override;
    void aim_at_screen(photo_image& image) override;
    void update_colour_tables() override;
    void update_optimizer_histogram() override;
    void place_optimizer_midrange() override;
    void commit_image_shift() override;
    void restore_view_if_owed() override;
    void click_composite_view_later(bool composed) override;
    void leave_single_image_views(bool update) override;
    void click_fit_later() override;
    void fit_navigator_to_items() override;
    void repaint_and_fit_external_view() override;
    void update_window() override;
    thumbnail_strip_view* thumbnail_strip_widget() override;

private:
    QMainWindow& window;
    window_services& services;
    editing_state& editing;
    mask_pipeline& pipeline;
    image_buffer& images_buffer;
    shown_photo& shown;
    screen_colours& screens;
    view_keeper& viewing;
    thumbnail_strip_view* const& thumbnail_strip;
    handed_rooms<later_rooms> later{"browse_hosting"};
};
}  // namespace vel
