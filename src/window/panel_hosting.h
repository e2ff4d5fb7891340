// The window's answers to the side panels and the header bar
// (panel_hosts.cpp).
#pragma once

#include "src/window/panel_host.h"

class MainWindow;

namespace vel
{
class panel_hosting final : public panel_host
{
public:
    explicit panel_hosting(MainWindow& window) : window(window) {}

    QWidget* window_widget() override;
    mask_pipeline& working_pipeline() override;
    view_mode current_view_mode() const override;
    scene_image* photo_item(bool external) const override;
    background_kind background_type() const override;
    void add_plain_background_widgets(const std::vector<QWidget*>& widgets) override;
    zev_graphics_view* main_view() const override;
    void set_zoom(float percent) override;
    void set_view_background(int grey) override;
    void send_picked_color(const QColor& color) override;
    void run_window_command(window_command command) override;
    void show_view_mode(view_mode mode) override;
    zev::widget_fold* add_section(QVBoxLayout* column, const QString& title, const QString& key,
                                  bool topless) override;
    QSettings& settings_store() override;
    void bind_setting(const QString& key, std::function<QVariant()> read,
                      std::function<void(const QVariant& value)> apply) override;
    bool store_setting(const QString& key, const QVariant& value) override;
    QVariant stored_setting(const QString& key) override;
    void save_settings() override;
    bool refuses(operation_request request) override;
    void update_images(bool fast_mode) override;
    void commit_image_shift() override;
    void repaint_views() override;
    void refit_external_view() override;
    QSize background_size() const override;
    void display_shift_scale(bool display) override;
    void open_photo() override;
    bool step_to_photo(bool forward) override;
    bool photo_shows_kept_edits() const override;
    bool defer_photo_step(bool forward) override;
    void refresh_known_files() override;
    void clear_image_buffer() override;
    bool load_lut(QString path) override;
    void use_identity_lut() override;
    void request_ai_mask(const std::function<void()>& done, bool force) override;
    void request_ai_masks_in_folder() override;
    void border_shrink(bool fast_mode, bool forced) override;
    void mask_shrink() override;
    void correct_rotation_if_ticked() override;
    void repaint_main_view() override;
    void open_background() override;
    void step_background(bool forward) override;
    QString background_field_text() const override;
    std::optional<background_kind> background_mode() const override;
    void set_background_mode(background_kind kind) override;
    void show_photo_placement(bool shown) override;
    void frame_output_at_background() override;
    bool carry_composite_view(bool onto_image) override;
    void background_type_shown(background_kind kind) override;
    void add_tool_button(QAbstractButton* button, int id) override;
    void apply_rotation_dial() override;
    void rotation_correction() override;
    void update_image_mask_combined_rotated() override;
    QString lut_path_text() const override;
    void apply_theme(const QString& background_path, const QString& lut_path) override;

private:
    MainWindow& window;
};
}  // namespace vel
