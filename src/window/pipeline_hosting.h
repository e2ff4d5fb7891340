// The window's answers to the mask pipeline (pipeline_bridge.cpp and, for
// the AI requests and the folder-wide run, ai_hosting.cpp).
#pragma once

#include <memory>

#include <QObject>

#include "src/pipeline/pipeline_window.h"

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

// Made before the pipeline with what is built before it; what it asks of
// the rooms made after the pipeline (the views, the panels, the keepers) it
// asks by its signals, connected to them once everything is built
// (room_wiring.cpp). The questions among them carry their answer's place.
class pipeline_hosting final : public QObject, public pipeline_window
{
    Q_OBJECT

public:
    pipeline_hosting(QMainWindow& window, editing_state& editing, settings_keeper& settings,
                     const std::shared_ptr<application_config>& config, operation_guard& operations)
        : window(window), editing(editing), settings(settings), config(config), operations(operations)
    {
    }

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

signals:
    // ---- the views, the external view and the save panel ----
    void keep_size_label_update_asked();
    void image_shift_commit_asked();
    void external_image_update_asked(const vel::view_image& composed, vel::view_image& output);
    void view_scene_rects_asked(const QRectF& rect);
    void navigation_fit_asked();
    void output_view_repaint_asked();
    void external_image_repaint_asked();
    void views_repaint_asked();
    void result_pixels_changed_told(qint64 key_before, QRect region);
    void main_view_repaint_asked();
    void main_view_scene_rect_asked(const QRectF& rect);
    // The main view's answers, each holding the default given until it is built.
    void main_view_photo_scale_asked(double& scale) const;
    void main_view_to_photo_asked(QPoint position, QPointF& photo) const;
    void main_view_from_global_asked(QPoint global, QPoint& position) const;
    void main_view_size_asked(QSize& size) const;
    void view_mode_asked(vel::view_mode& mode) const;
    // ---- the thumbnails and the mask panel ----
    void thumbnails_repaint_asked();
    void ai_progress_told(int percent);
    void optimizer_histogram_update_asked();
    void ai_buttons_enable_asked();
    // ---- the keepers, for the AI runs ----
    void unattended_asked(bool& unattended) const;
    // A line for the summary of the folder run that goes on, if one does.
    void summary_line_told(const QString& line);
    void undecodable_photos_told(const QStringList& names);
    void brush_save_asked(bool& may_leave);
    void folder_run_photo_load_asked(const QString& path);
    void saving_cancelled_asked(bool& cancelled) const;
    void saving_cancel_clear_asked();

private:
    QMainWindow& window;
    editing_state& editing;
    settings_keeper& settings;
    const std::shared_ptr<application_config>& config;
    operation_guard& operations;
};
}  // namespace vel
