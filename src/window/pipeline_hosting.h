// The window's answers to the mask pipeline (pipeline_bridge.cpp and, for
// the AI requests and the folder-wide run, ai_hosting.cpp).
#pragma once

#include <memory>

#include <QObject>

#include "src/pipeline/pipeline_window.h"

class QMainWindow;
class application_config;
class zev_graphics_view;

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

// Made before the pipeline with what is built before it. What it reads of
// the rooms made after the pipeline (the main view and its mode, whether
// the side-file keeper's road is unattended, whether the saving dialog was
// cancelled) it reads from them once they are built (read_later_rooms);
// what it has them do it asks by its signals, connected to them then too
// (room_wiring.cpp).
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

    // The rooms it reads, all built by now; until they are handed (and once
    // they are forgotten, as the window goes) it reads the defaults: the
    // photo view, no main view, a road someone watches, no cancel.
    // The side-file keeper writes the photo's edits for the AI runs, the
    // screen colours convert the external view's image; until then no
    // edits are written and no image is converted.
    void read_later_rooms(const view_keeper& viewing, side_file_keeper& side_files, const output_saver& outputs,
                          screen_colours& screens);
    void forget_later_rooms() { read_later_rooms_at({}); }
    // Whether the road that runs asks nobody (the side-file keeper's
    // unattended scope): a failure is then told to the log and the run's
    // summary. Read on whichever thread asks.
    bool unattended() const;

signals:
    // ---- the views, the external view and the save panel ----
    void keep_size_label_update_asked();
    void image_shift_commit_asked();
    void view_scene_rects_asked(const QRectF& rect);
    void navigation_fit_asked();
    void output_view_repaint_asked();
    void external_image_repaint_asked();
    void views_repaint_asked();
    void result_pixels_changed_told(qint64 key_before, QRect region);
    void main_view_repaint_asked();
    void main_view_scene_rect_asked(const QRectF& rect);
    // ---- the thumbnails and the mask panel ----
    void thumbnails_repaint_asked();
    void ai_progress_told(int percent);
    void optimizer_histogram_update_asked();
    void ai_buttons_enable_asked();
    // ---- the keepers, for the AI runs ----
    // A line for the summary of the folder run that goes on, if one does.
    void summary_line_told(const QString& line);
    void undecodable_photos_told(const QStringList& names);
    void folder_run_photo_load_asked(const QString& path);
    void saving_cancel_clear_asked();

private:
    struct later_rooms
    {
        const view_keeper* viewing = nullptr;
        side_file_keeper* side_files = nullptr;
        const output_saver* outputs = nullptr;
        screen_colours* screens = nullptr;
    };
    void read_later_rooms_at(later_rooms rooms) { later = rooms; }
    // The main view, null until it is built.
    zev_graphics_view* main_view() const;

    later_rooms later;
    QMainWindow& window;
    editing_state& editing;
    settings_keeper& settings;
    const std::shared_ptr<application_config>& config;
    operation_guard& operations;
};
}  // namespace vel
