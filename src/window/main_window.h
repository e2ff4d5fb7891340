// The application window. It owns every long-lived object of the program:
// the settings store, the mask pipeline with the photo's images and planes,
// the views, the machine-learning front, the panels and the keepers (photo
// browsing, side files, outputs, newcomers, screens, lookup tables, AI
// requests, remote mode). The panels and keepers reach it through host
// interfaces of their own (vel::panel_host, vel::browse_host, ...); the image
// views reach the view keeper through vel::view_host.
//
// The class is spread over files by concern; each section below names its
// file. The design as a whole is described in docs/architecture.md.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFileInfoList>
#include <QFileSystemWatcher>
#include <QImage>
#include <QKeySequence>
#include <QPointer>
#include <QRectF>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include "ml/ml_integration.h"
#include "src/document/folder_listing.h"
#include "src/document/lut_keeper.h"
#include "src/document/newcomer_watch.h"
#include "src/document/operation_guard.h"
#include "src/document/output_saver.h"
#include "src/document/photo_browser.h"
#include "src/document/shown_photo.h"
#include "src/document/side_file_keeper.h"
#include "src/document/side_file_summaries.h"
#include "src/document/brush_record.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/pipeline_window.h"
#include "src/settings/settings_keeper.h"
#include "src/views/display_pixels.h"
#include "src/views/scene_image.h"
#include "src/window/ai_requester.h"
#include "src/window/header_bar.h"
#include "src/window/background_panel.h"
#include "src/window/image_buffer.h"
#include "src/window/manipulations_panel.h"
#include "src/window/mask_panel.h"
#include "src/window/navigation_panel.h"
#include "src/window/panel_host.h"
#include "src/window/photo_panel.h"
#include "src/window/remote_mode.h"
#include "src/window/save_panel.h"
#include "src/window/screen_colours.h"
#include "src/window/theme_panel.h"
#include "src/window/view_keeper.h"
#include "src/window/window_environment.h"
#include "toolkit/core/steady_clock.h"
#include "toolkit/files/lut_rgba_fixed.h"
#include "toolkit/files/lut_rgba_variable.h"
#include "toolkit/widgets/main_window.h"

class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QGraphicsScene;
class QHBoxLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class application_config;
class QGraphicsView;
class QProgressBar;
class scene_image;
class vel_dialog_saving;
class zev_graphics_view;
class zev_graphics_view_external;
class zev_dial;
class zev_dial_text;
class widget_theme;
class zev_graphics_view_navigation;

namespace zev
{
class black_white_point_optimizer;
class button_dark;
class checkbox;
class colorpicker;
class combobox;
class radio;
class fader;
class fader_medium;
class fader_normal;
class fader_small;
class label;
class lineedit;
class widget_fold;
}  // namespace zev
class zev_dial;
class zev_dial_text;

namespace vel
{
enum class output_write;
class thumbnail_strip_view;
}  // namespace vel

class MainWindow : public zev::main_window, public vel::pipeline_window, public vel::panel_host,
                   public vel::side_file_host, public vel::output_host, public vel::newcomer_host,
                   public vel::shown_photo_host, public vel::lut_host, public vel::view_keeper_host,
                   public vel::remote_host, public vel::browse_host, public vel::screen_host,
                   public vel::ai_request_host, public vel::tool_controls
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The one main window; null until its constructor has checked the command
    // line, never cleared.
    static MainWindow* instance;

    // ---- the mask pipeline and its outward side (pipeline_bridge.cpp) ----

    // The control values an image update reads, taken from the widgets now.
    vel::pipeline_controls pipeline_controls_snapshot() const;
    // The single entry that turns any change into a new composition: the
    // whole photo in the current view mode. Returns at once while
    // pipeline.image_updates_deferred is set.
    void update_images(bool fast_mode = false) override;
    // The same for the record's region only (the record stays the caller's).
    void update_images(std::unique_ptr<vel::update_images_parameters>& params, bool fast_mode) override;
    void border_shrink(bool fast_mode, bool forced) override;
    void rotation_correction() override;
    void remove_stains_new(QRect region);
    void mask_shrink() override;
    void apply_rotation_dial() override;
    void update_image_mask_combined_rotated() override;
    // A press in the main view on a polygon vertex: picks it, or deletes it
    // with the right button. True when the press was used.
    bool handle_polygon_press(QPoint view_position, Qt::MouseButton button) override;

    // vel::pipeline_window (the views and panels override the rest)
    void save_settings() override;
    void repaint_views() override;
    void repaint_main_view() override;
    double main_view_photo_scale() const override;
    QPointF main_view_to_photo(QPoint position) const override;
    QPoint main_view_from_global(QPoint global) const override;
    QSize main_view_size() const override;

    // Compositions started since construction (a parameterless call made
    // while pipeline.image_updates_deferred is set starts none).
    long long image_update_count = 0;
    // Those of them in fast mode.
    long long fast_image_update_count = 0;

    // Sees the window's calls into other parts of the program ("load_photo
    // <path>", "load_mask <path>", "save_brush", "ml.stop", "save_settings")
    // as the window makes them, and "apply_rotation_dial", "save_folder"; empty
    // in the program, set by tests.
    static std::function<void(const QString& call)> call_observer;
    static void observe(const QString& call)
    {
        if (call_observer)
            call_observer(call);
    }

    // ---- settings store (the keeper `stored`; settings_store.cpp) ----

    void bind_setting(const QString& key, std::function<QVariant()> read,
                      std::function<void(const QVariant& value)> apply) override
    {
        stored.bind_setting(key, std::move(read), std::move(apply));
    }
    bool store_setting(const QString& key, const QVariant& value) override { return stored.store_setting(key, value); }
    QVariant stored_setting(const QString& key) override { return stored.stored_setting(key); }
    // Runs the settings dialog and applies what it changed.
    void open_settings_dialog();
    // The console command "multithreading": bands on one thread, or back to
    // the hardware thread count.
    void console_multithreading(const QString& argument);

    bool multithreading_enabled = true;

    // ---- key table (key_table.cpp) ----

    using key_binding = vel::key_binding;
    // The keys that click buttons, in creation order; pairs whose button does
    // not exist yet are left out.
    std::vector<key_binding> button_key_table() const;
    // A window shortcut per pair that clicks its button.
    void install_button_shortcuts(const std::vector<key_binding>& table);
    // One step of the zoom box's list up or down from the current zoom.
    void zoom_step(bool zoom_in);
    // Backspace and Delete: the selected vertex of the active polygon goes.
    void delete_selected_vertex();
    // Enter and Return: no polygon is active any more.
    void finish_polygon();
    // Escape: every tool and full screen left.
    void leave_tools();

    // ---- side panel building blocks (panel_blocks.cpp) ----

    // A panel section: the fold with its title, 300 ms, open, in a panel of
    // width 400, appended to the column; its closed state is stored under key.
    zev::widget_fold* add_section(QVBoxLayout* column, const QString& title, const QString& key,
                                  bool topless) override;

    // vel::panel_host
    QWidget* window_widget() override { return this; }
    vel::mask_pipeline& working_pipeline() override { return pipeline; }
    vel::view_mode current_view_mode() const override { return viewing.view_mode; }
    scene_image* photo_item(bool external) const override { return viewing.photo_item(external); }
    bool refuses(vel::operation_request request) override { return operations.refuses(request); }
    void clear_image_buffer() override { images_buffer.clear(); }
    bool step_to_photo(bool forward) override
    {
        return forward ? browsing.photo_next(true, true, true, true) : browsing.photo_prev(true, true, true, true);
    }
    void request_ai_mask(const std::function<void()>& done, bool force) override
    {
        ai.requests.calc_ai_mask(done, force);
    }
    void request_ai_masks_in_folder() override { ai.requests.calculate_all_in_folder(); }
    void correct_rotation_if_ticked() override;

    zev_graphics_view* main_view() const override { return viewing.view_main; }
    // vel::view_keeper_host and vel::tool_controls (view_hosting.cpp; the rest
    // is declared with its concern)
    vel::tool_controls& tools() override { return *this; }
    zev_graphics_view_navigation* navigator_view() const override { return navigation.navigator(); }
    zev_graphics_view_external* external_view() const override { return screens.external_view(); }
    scene_image* external_photo_item() const override { return screens.external_item(); }
    void click_one_to_one_later() override;
    void set_navigator_scene_rect(const QRectF& rect) override;
    void fit_navigator(const QRectF& item) override;
    void repaint_navigator() override;
    int mask_tool() const override;
    bool brush_checked() const override;
    bool polygon_checked() const override;
    bool white_polygon_checked() const override;
    bool polygon_tools_built() const override;
    float brush_smoothness() const override;
    bool nudge_brush_smoothness(float by) override;
    void style_smoothness_label(const QString& style) override;
    bool shrink_ticked() const override;
    bool aspect_ratio_ticked() const override;
    double aspect_ratio_numerator() const override;
    double aspect_ratio_denominator() const override;
    bool subject_box_shown() const override;
    bool rotation_mode_on() const override;
    bool alignment_mode_on() const override;
    float rotation_degrees() const override;
    void set_rotation_degrees(float degrees) override;
    // set_photo_scale answers the side-file keeper too (document_hosts.cpp).
    void show_photo_shift(int x, int y) override;

    // A photo is open and its edits or control values are not in its side file.
    bool has_unsaved_edits() const override;
    QSize background_size() const override { return browsing.background_size(); }
    // background, manipulations and theme panels (panel_hosts.cpp)
    int background_mode() const override;
    void set_background_mode(int type) override;
    void show_photo_placement(bool shown) override;
    void frame_output_at_background() override;
    bool carry_composite_view(bool onto_image) override;
    void background_type_shown(int type) override;
    void step_background(bool forward) override;
    void add_tool_button(QAbstractButton* button, int id) override;
    void apply_theme(const QString& background_path, const QString& lut_path) override;

    void set_zoom(float percent) override { viewing.set_zoom(percent); }

    // ---- slots (the meta-object's ten methods, in this order) ----
public slots:
    void qtimer_every_half_second();
    void slot_remove_single() { browsing.remove_current_photo(); }
    void slot_save_single();
    void slot_save_folder();
    void newcomer_detector() override;
    void link_clicked(QUrl url);
    void display_shift_scale(bool display = true) override;
    void display_color_correction(bool display = true);

public:
    // ---- the keepers' answers, the application log and the settings dialog
    // (log_window_commands.cpp) ----

    bool load_recorded_background(const QString& path) override { return browsing.load_recorded_background(path); }
    bool load_lut(QString path) override { return luts.load_lut(path); }
    void refresh_known_files() override;
    void update_thumbnails() override { browsing.update_thumbnails(); }
    void update_output_file_name() override { saving.update_output_file_name(); }
    void use_identity_lut() override { luts.use_identity_lut(); }
    void open_log_window();
    void register_console_command(const QString& name, std::function<void(QString)> command);
    // Runs the settings dialog modally; it stores its own keys when accepted.
    void run_settings_dialog();
    void send_picked_color(const QColor& color) override { remote.send_picked_color(color); }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

public:
    // ---- state shared by the views and panels ----

    // The pipeline holds the photo, the planes and the images.
    vel::mask_pipeline pipeline{*this};

    // Recently replaced photos, masks and side files' planes, kept decoded.
    vel::image_buffer images_buffer;

    // The settings store and the controls bound to its keys.
    vel::settings_keeper stored;
    std::shared_ptr<application_config> config;
    // True once the constructor's deferred steps (the subject's box, the
    // stored view) have run.
    bool start_settled = false;
    // The last file-open event; moved 100 s into the past before the control
    // values are restored.
    zev::steady_time last_file_open;

    // ---- views (src/window/view_keeper.h) ----
    // The main view, its modes, zoom and fitting; what the image views reach.
    vel::view_keeper viewing{*this, pipeline};
    // vel::pipeline_window's view calls
    void commit_image_shift() override { viewing.commit_image_shift(); }
    void set_view_scene_rects(const QRectF& rect) override { viewing.set_view_scene_rects(rect); }
    void fit_navigation_to_photo() override { viewing.fit_navigation_to_photo(); }
    void repaint_output_view() override { viewing.repaint_output_view(); }
    void repaint_external_image() override { screens.repaint_external_image(); }
    void repaint_and_fit_external_view() override { screens.refit_external_view(); }
    void result_pixels_changed(qint64 key_before, QRect region) override
    {
        viewing.result_pixels_changed(key_before, region);
    }
    // Sees every image update that runs: its record (null for the whole
    // photo) and its mode; empty in the program, set by tests.
    static std::function<void(const vel::update_images_parameters* record, bool fast_mode)> update_observer;

    // ---- thumbnail strip ----
    vel::thumbnail_strip_view* thumbnail_strip = nullptr;

    // ---- the header bar's commands (header_bar.cpp) ----
    // Every value back to its default, planes emptied, the photo view shown;
    // asks whether to delete the folder's brush files.
    void reset_all_values();
    // Saves every photo of the folder with the current settings.
    void process_folder();

    void refit_external_view() override { screens.refit_external_view(); }

    // ---- panels ----
    vel::photo_panel photo{*this};
    vel::mask_panel mask{*this};
    vel::background_panel background{*this};
    vel::manipulations_panel manipulations{*this};
    vel::theme_panel themes{*this};
    vel::save_panel saving{*this};
    vel::navigation_panel navigation{*this};
    vel::header_bar header{*this};
    // vel::panel_host for the save, navigation panels and header bar
    // (output_location.cpp, view_zoom.cpp, window_commands.cpp)
    void update_keep_size_label() override { saving.update_keep_size_label(); }
    void add_plain_background_widgets(const std::vector<QWidget*>& widgets) override;
    int background_type() const override;
    // main_view answers the panels too (vel::view_host above).
    void set_view_background(int grey) override;
    void run_window_command(window_command command) override;
    void show_view_mode(vel::view_mode mode) override { viewing.show_view_mode(mode); }

    // ---- AI requests (the mask panel's buttons) ----
    // The AI mask requests, the folder-wide run and what the buttons run.
    vel::ai_requester ai{*this};
    void set_ai_progress(int percent) override { mask.set_ai_progress(percent); }

    // Makes the folder (ending in "/") the output folder shown in the save
    // panel, without storing it.
    void set_export_location(const QString& folder) { saving.set_export_location(folder); }

    // ---- brushes and saving (src/document) ----

    // The current photo's side file and the edits not yet in it.
    vel::side_file_keeper brushes{*this};
    // vel::side_file_host (document_hosts.cpp; the rest is declared with its concern)
    vel::mask_pipeline& photo_pipeline() override;
    QSettings& settings_store() override;
    void forget_side_file_summary(const QString& side_file) override;
    void brush_load_begins() override;
    void buffer_brush_planes(const vel::plane& brush, const vel::plane& ai_mask, const vel::plane& ai_shadow,
                             const QString& side_file, const vel::file_identity& identity) override;
    bool find_buffered_brush_planes(const QString& side_file, vel::plane& brush, vel::plane& ai_mask,
                                    vel::plane& ai_shadow, vel::file_identity& identity) override;
    bool start_automatic_ai_mask() override;
    bool collects_run_summary() const override;
    void add_run_summary_line(const QString& line) override;
    void note_left_out(const QString& file, const QString& why) override;
    void tell_left_out() override;
    // Asks each panel to bind its controls to the side file's values (brush_controls.cpp).
    void bind_brush_controls() override;
    QVariant bound_setting_value(const QString& key) const override;
    void apply_bound_setting(const QString& key, const QVariant& value) override;
    std::optional<vel::optimizer_points> optimizer_state() const override;
    void apply_optimizer_points(const vel::optimizer_points& points) override;
    void set_photo_scale(float scale) override;
    void set_photo_shift(int x, int y) override;
    void show_background_mode(int mode) override;
    // Saving the output, what a save left out and what a folder run did not save.
    vel::output_saver outputs{*this};
    // vel::output_host (document_hosts.cpp)
    bool unattended_now() const override;
    QString output_folder() const override { return saving.path_save; }
    QString default_output_base() override { return saving.default_output_base(); }
    void note_own_output(const QString& file) override;
    vel::operation_guard& long_operations() override { return operations; }
    vel::side_file_keeper& brush_keeper() override { return brushes; }
    void set_view_mode(vel::view_mode mode, bool through_switch) override
    {
        viewing.set_view_mode(mode, through_switch);
    }
    bool markings_highlight_off() const override;
    bool stains_highlight_off() const override;
    void set_highlights_off(bool markings_off, bool stains_off) override;
    bool auto_save_ticked() const override;
    void request_ai_mask_now() override;
    bool partner_command_runs() const override { return remote.partner_command_runs(); }
    void observe_call(const QString& call) override { observe(call); }
    void load_photo_for_folder_save(const QString& path) override;

    // The photo as read and shown, and whether its file still holds it.
    vel::shown_photo shown{*this, pipeline};
    // The fingerprint of the picture read when photo is the photo shown, else empty.
    QString read_fingerprint_of(const QString& photo) const override { return shown.read_fingerprint_of(photo); }
    void check_shown_photo_before_saving() override { shown.check_shown_photo_before_saving(); }
    // Who closes the window: the user (in remote mode unsaved edits are asked
    // about), the partner's "Quit" (the side file is the partner's to write)
    // or a stop signal from outside (the side file is written).
    enum class close_origin { user, partner, stop };
    close_origin closing_by = close_origin::user;
    // A stop from outside: nobody may be there to answer a box, so those open
    // now and any the close opens are answered as Cancel (the operation that
    // opened one stops after its photo); the window closes writing its edits
    // to the side file, and the application quits.
    void close_on_stop(int signal);
    // Closes the window for `origin` (not the user) with every box answered
    // as Cancel; true when it closed or closes once its operations have
    // stopped. A close refused otherwise gives the boxes back to the user.
    bool close_unattended(close_origin origin);
    void send_action_done(const QString& name) override { remote.send_action_done(name); }

    // ---- AI requests' and the pipeline's window side (ai_hosting.cpp) ----

    // vel::pipeline_window and vel::ai_request_host
    void refresh_controls(vel::pipeline_controls& controls) override;
    void update_optimizer_histogram() override;
    void set_main_view_scene_rect(const QRectF& rect) override;
    QWidget* box_parent() const override;
    void tell_ai_failure(const QString& title, const QString& text) override;
    // photo_field_text (path_fields.cpp) also answers the pipeline.
    QFileInfoList folder_photos(const QString& folder) const override;
    bool save_current_brush() override;
    void load_photo_for_folder_run(const QString& path) override;
    bool saving_cancelled() const override { return outputs.saving_cancelled(); }
    void clear_saving_cancelled() override { outputs.clear_saving_cancelled(); }
    void enable_ai_buttons() override;

    // ---- machine learning, screens, colour tables ----
    zev::ml_integration ml;
    // The screens' profiles and colour tables, and the external view.
    vel::screen_colours screens{*this};
    // The lookup table in force and its full table.
    vel::lut_keeper luts{*this};

    // vel::pipeline_window's colour-managed copies for the external view.
    void update_external_image(const vel::view_image& composed, vel::view_image& out) override
    {
        screens.update_external_image(composed, out);
    }

    // ---- photo browsing (src/document) ----

    // Opening photos, masks and backgrounds, stepping through their folders,
    // deleting the photo, the thumbnail strip.
    vel::photo_browser browsing{*this};
    void open_photo() override { browsing.open_photo(); }
    void open_background() override { browsing.open_background(); }
    // vel::browse_host (browse_hosting.cpp; the rest is declared with its concern)
    vel::newcomer_watch& newcomer_keeper() override { return newcomers; }
    vel::shown_photo& shown_picture() override { return shown; }
    void clear_photo_field() override;
    QString output_base_path() const override { return saving.output_file_text; }
    bool ignore_orientation_ticked() const override;
    void set_auto_save_ticked(bool ticked) override;
    void reset_photo_placement() override;
    void reset_background_faders() override;
    void show_background_image_type() override;
    void click_image_type_later(int delay_ms) override;
    void buffer_current_photo() override;
    vel::photo_image find_buffered_photo(const QString& path, vel::picture_identity& identity) override;
    void make_current_photo(vel::photo_image&& incoming, const QString& path,
                            const vel::picture_identity& identity) override;
    void aim_at_screen(vel::photo_image& image) override;
    void update_colour_tables() override;
    void place_optimizer_midrange() override;
    void restore_view_if_owed() override;
    void click_composite_view_later(bool composed) override;
    void leave_single_image_views(bool update) override;
    void click_fit_later() override;
    void fit_navigator_to_items() override;
    void update_window() override { update(); }
    vel::thumbnail_strip_view* thumbnail_strip_widget() override { return thumbnail_strip; }
    // The new files of the photo folder; the detector opens them
    // (newcomer_watcher.cpp).
    vel::newcomer_watch newcomers{*this};
    // vel::newcomer_host (document_hosts.cpp; the detector is a slot)
    QString watched_folder() const override;
    QObject* timer_owner() override;
    QString photo_folder() const override { return browsing.photo_folder(); }
    vel::output_saver& output_keeper() override { return outputs; }
    bool detect_newcomer_ticked() const override;
    bool auto_ai_mask_ticked() const override;
    void untick_auto_ai_mask() override;
    void load_newcomer(const QString& file) override;
    // The tiles repaint when the pipeline captured a new preview.
    void repaint_thumbnails() override { browsing.repaint_thumbnails(); }

    // The photo, background and lookup-table path fields; until a panel
    // builds the field, the text lives here.
    QString photo_field_text() const override;
    void set_photo_field_text(const QString& text) override;
    QString background_field_text() const override;
    void set_background_field_text(const QString& text) override;
    QString lut_path_text() const override;
    void set_lut_path_text(const QString& text) override;

    // ---- long operations on the GUI thread and what may run meanwhile
    // (operation_guard.h; long_operations.cpp) ----
    // Every entry point that loads or saves asks operations.refuses first.
    vel::operation_guard operations{[this](vel::operation_guard::follow_up what) { follow_operations(what); }};
    // Runs what waited for the operations on the event loop.
    void follow_operations(vel::operation_guard::follow_up what);

    // ---- remote control ----
    // The partner's channel and commands (remote_mode.h).
    vel::remote_mode remote{*this};
    // vel::remote_host (remote_hosting.cpp; the rest is declared with its concern)
    vel::photo_panel& photo_controls() override { return photo; }
    vel::mask_panel& mask_controls() override { return mask; }
    void open_partner_photo(const QString& path) override;
    void save_whole_folder() override;
    bool newcomers_waiting() const override;
    void close_for_partner() override;

    // ---- the constructor's steps (main_window.cpp, settings_store.cpp);
    // the deferred ones also run from timers ----
    void install_log_shortcuts();
    void load_fonts();
    void load_configuration();
    // Starts ExifTool and a picture decoder, which take a while to get ready,
    // so that they do so while the window is built rather than at its first load.
    void start_helper_programs();
    void build_central_widget();
    void read_early_settings();
    void start_machine_learning();
    QWidget* build_body();
    void build_key_table();
    void restore_control_values();
    void reopen_previous_run();
    // The remembered path under key, or empty when the last run's read of it
    // did not finish (that path is then forgotten, with a message).
    QString remembered_file(const QString& key, const char* marker_key, const QString& kind);
    void forget_remembered_file(const QString& key, const QString& path);
    void open_command_line_files();
    void apply_settings_dialog_result(const QString& language_before);
    // Opens a file from the command line or the desktop with every load option.
    void note_command_line_files();
    void open_photo_and_observe(const QString& path);
    void open_mask_and_observe(const QString& path);
};
