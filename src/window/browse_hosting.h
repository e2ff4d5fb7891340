// The window's answers to the photo browser (browse_hosting.cpp).
#pragma once

#include "src/document/photo_browser.h"

class QMainWindow;

namespace vel
{
class editing_state;
class header_bar;
class image_buffer;
class mask_pipeline;
class screen_colours;
class shown_photo;
class view_keeper;
class window_services;

// Made just before the photo browser with the members it reaches, all built
// before it (the strip's widget as the window's pointer to it, set when the
// strip is built): it answers the browser's questions and takes what the
// browser hands the window (the photo made current, the one buffered), and
// its handlers of what the browser announces are connected in
// room_wiring.cpp, where the rooms built later are reached directly.
class browse_hosting final : public browse_host
{
public:
    browse_hosting(QMainWindow& window, window_services& services, editing_state& editing, mask_pipeline& pipeline,
                   image_buffer& images_buffer, shown_photo& photo_file, screen_colours& screens, view_keeper& viewing,
                   thumbnail_strip_view* const& thumbnail_strip)
        : window(window), services(services), editing(editing), pipeline(pipeline), images_buffer(images_buffer),
          photo_file(photo_file), screens(screens), viewing(viewing), thumbnail_strip(thumbnail_strip)
    {
    }

    photo_image find_buffered_photo(const QString& path, const file_identity& now, picture_identity& identity) override;
    bool buffers_photo(const QString& path) const override;
    thumbnail_strip_view* thumbnail_strip_widget() override;
    void buffer_current_photo() override;
    void make_current_photo(photo_image&& incoming, const QString& path, const picture_identity& identity) override;
    void aim_at_screen(photo_image& image) override;

    // ---- what follows what the browser announces (browse_announcer) ----
    void update_colour_tables();
    void restore_view_if_owed();
    void click_composite_view_later(header_bar& header, bool composed);
    void leave_single_image_views(bool update);

private:
    QMainWindow& window;
    window_services& services;
    editing_state& editing;
    mask_pipeline& pipeline;
    image_buffer& images_buffer;
    shown_photo& photo_file;
    screen_colours& screens;
    view_keeper& viewing;
    thumbnail_strip_view* const& thumbnail_strip;
};
}  // namespace vel
