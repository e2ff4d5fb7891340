// The window's answers to the mask pipeline (pipeline_bridge.cpp and, for
// the AI requests and the folder-wide run, ai_hosting.cpp).
#pragma once

#include "src/pipeline/pipeline_window.h"

class MainWindow;

namespace vel
{
class pipeline_hosting final : public pipeline_window
{
public:
    explicit pipeline_hosting(MainWindow& window) : window(window) {}

    void update_keep_size_label() override;
    void commit_image_shift() override;
    void save_settings() override;
    void update_external_image(const view_image& composed, view_image& output) override;
    void set_view_scene_rects(const QRectF& rect) override;
    void fit_navigation_to_photo() override;
    void repaint_output_view() override;
    void repaint_external_image() override;
    void repaint_views() override;
    void result_pixels_changed(qint64 key_before, QRect region) override;
    void repaint_thumbnails() override;
    void set_ai_progress(int percent) override;
    void repaint_main_view() override;
    double main_view_photo_scale() const override;
    QPointF main_view_to_photo(QPoint position) const override;
    QPoint main_view_from_global(QPoint global) const override;
    QSize main_view_size() const override;
    void add_window_controls(pipeline_controls& controls) const override;
    vel::view_mode shown_view_mode() const override;
    void update_optimizer_histogram() override;
    void set_main_view_scene_rect(const QRectF& rect) override;
    QWidget* box_parent() const override;
    void tell_ai_failure(const QString& title, const QString& text) override;
    QFileInfoList folder_photos(const QString& folder) override;
    bool save_current_brush() override;
    void load_photo_for_folder_run(const QString& path) override;
    bool saving_cancelled() const override;
    void clear_saving_cancelled() override;
    void enable_ai_buttons() override;

private:
    MainWindow& window;
};
}  // namespace vel
