// The window's answers to the mask pipeline (pipeline_bridge.cpp and, for
// the AI requests and the folder-wide run, ai_hosting.cpp).
#pragma once

#include <memory>

#include "src/pipeline/pipeline_window.h"
#include "src/window/handed_rooms.h"

class QMainWindow;
class application_config;

namespace vel
{
class editing_state;
class mask_panel;
class mask_pipeline;
class operation_guard;
class output_saver;
class photo_browser;
class save_panel;
class screen_colours;
class settings_keeper;
class side_file_keeper;
class view_keeper;
class window_services;

// Made before the pipeline with what is built before it; the rooms it
// reaches that are made after the pipeline are handed over once built.
class pipeline_hosting final : public pipeline_window
{
public:
    pipeline_hosting(QMainWindow& window, editing_state& editing, settings_keeper& stored,
                     const std::shared_ptr<application_config>& config, operation_guard& operations)
        : window(window), editing(editing), stored(stored), config(config), operations(operations)
    {
    }

    struct later_rooms
    {
        window_services& services;
        view_keeper& viewing;
        screen_colours& screens;
        output_saver& outputs;
        side_file_keeper& brushes;
        photo_browser& browsing;
        mask_panel& mask;
        save_panel& saving;
    };
    void follow_with(const later_rooms& rooms) { later.follow_with(rooms); }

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
    void load_photo_for_folder_run(const QString& path, const mask_pipeline& pipeline) override;
    bool saving_cancelled() const override;
    void clear_saving_cancelled() override;
    void enable_ai_buttons() override;

private:
    QMainWindow& window;
    editing_state& editing;
    settings_keeper& stored;
    const std::shared_ptr<application_config>& config;
    operation_guard& operations;
    handed_rooms<later_rooms> later{"pipeline_hosting"};
};
}  // namespace vel
