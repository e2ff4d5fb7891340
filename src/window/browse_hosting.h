// The window's answers to the photo browser (browse_hosting.cpp).
#pragma once

#include "src/document/photo_browser.h"

class MainWindow;

namespace vel
{
class browse_hosting final : public browse_host
{
public:
    explicit browse_hosting(MainWindow& window) : window(window) {}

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
    MainWindow& window;
};
}  // namespace vel
