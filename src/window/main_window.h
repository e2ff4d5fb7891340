// The application window. It owns every long-lived object of the program:
// the settings store, the mask pipeline with the photo's images and planes,
// the views, the machine-learning front, the panels and the keepers (photo
// browsing, side files, outputs, newcomers, screens, lookup tables, AI
// requests, remote mode). The panels get, when they are made, the window's
// services (vel::window_services), the model, the siblings they read and a
// small host of their own (vel::header_bar_host, ...); the keepers get their
// siblings and a host of their own (vel::browse_host, ...) that answers
// their questions, and announce the rest (vel::browse_announcer, ...),
// heard by the window's handlers connected in one place once everything is
// built (connect_rooms, room_wiring.cpp). Each host's adapter is made just
// before the room that takes it, with the members it reaches that are built
// before it; what it needs of a room built later (the pipeline's, the
// services' and the tool controls' adapters) it asks by a signal connected
// there too. The image views reach the view keeper through vel::view_host.
// Its data members are private: the rooms are handed one another as
// references when they are made, and tests reach them through one friend
// door, vel::window_rooms (tests/support/window_rooms.h).
//
// The class is spread over files by concern; each section below names its
// file. docs/architecture.md maps the rooms and what flows between them.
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
#include "src/window/automatic_mask_wait.h"
#include "src/window/header_bar.h"
#include "src/window/background_panel.h"
#include "src/window/edit_value_binder.h"
#include "src/window/image_buffer.h"
#include "src/window/manipulations_panel.h"
#include "src/window/mask_panel.h"
#include "src/window/navigation_panel.h"
#include "src/window/photo_panel.h"
#include "src/window/remote_mode.h"
#include "src/window/save_panel.h"
#include "src/window/screen_colours.h"
#include "src/window/theme_panel.h"
#include "src/window/view_keeper.h"
#include "src/window/window_environment.h"
#include "src/window/browse_hosting.h"
#include "src/window/document_hosting.h"
#include "src/window/panel_hosting.h"
#include "src/window/pipeline_hosting.h"
#include "src/window/view_hosting.h"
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
struct window_rooms;
}  // namespace vel

class QStatusBar;

namespace vel
{
// The window's status line, made (in the window's colours) the first time
// something is said there.
QStatusBar* status_line(QMainWindow& window);
}  // namespace vel

class MainWindow : public zev::main_window
{
    Q_OBJECT
    // The tests' one way to the members below (tests/support/window_rooms.h).
    friend struct vel::window_rooms;

public:
    explicit MainWindow(QWidget* parent = nullptr);
    // The window's status line, made (in the window's colours) the first time
    // something is said there.
    QStatusBar* status_line();
    ~MainWindow() override;

private:
    // The one main window; null until its constructor has checked the command
    // line, and again once its destructor has run.
    static MainWindow* instance;

public:
    // ---- the mask pipeline and its outward side (pipeline_bridge.cpp) ----

    // The single entry that turns any change into a new composition: the
    // whole photo in the current view mode. While the pipeline holds its
    // updates it is kept for the hold's end instead.
    void update_images(bool fast_mode) { services_host.update_images(fast_mode); }
    // The same for the record's region only (the record stays the caller's).
    void update_images(std::unique_ptr<vel::update_images_parameters>& params, bool fast_mode)
    {
        services_host.update_images(params, fast_mode);
    }

private:
    // Compositions started since construction (a parameterless call made
    // while the pipeline holds its updates starts none).
    long long image_update_count = 0;
    // Those of them in fast mode.
    long long fast_image_update_count = 0;

    // Sees the window's calls into other parts of the program ("load_photo
    // <path>", "load_mask <path>", "save_brush", "ml.stop", "save_settings")
    // as the window makes them, and "apply_rotation_dial", "save_folder"; empty
    // in the program, set by tests.
    static std::function<void(const QString& call)> call_observer;

public:
    static void observe(const QString& call)
    {
        if (call_observer)
            call_observer(call);
    }
    // Hands update_observer (below) an image update as it runs.
    static void observe_update(const vel::update_images_parameters* record, bool fast_mode)
    {
        if (update_observer)
            update_observer(record, fast_mode);
    }

    // ---- settings store (the keeper `settings`; settings_store.cpp) ----

    void bind_setting(const QString& key, std::function<QVariant()> read,
                      std::function<void(const QVariant& value)> apply)
    {
        settings.bind_setting(key, std::move(read), std::move(apply));
    }
    bool store_setting(const QString& key, const QVariant& value) { return settings.store_setting(key, value); }
    QVariant stored_setting(const QString& key) { return settings.stored_setting(key); }
    // Runs the settings dialog and applies what it changed.
    void open_settings_dialog();
    // The console command "multithreading": bands on one thread, or back to
    // the hardware thread count.
    void console_multithreading(const QString& argument);

private:
    bool multithreading_enabled = true;

public:
    // ---- key table (key_table.cpp) ----

    using key_binding = vel::key_binding;
    // The keys that click buttons, in creation order; pairs whose button does
    // not exist yet are left out.
    std::vector<key_binding> button_key_table() const;
    // A window shortcut per pair that clicks its button.
    void install_button_shortcuts(const std::vector<key_binding>& table);
    // Backspace and Delete: the selected vertex of the active polygon goes.
    void delete_selected_vertex();
    // Enter and Return: no polygon is active any more.
    void finish_polygon();
    // Escape: every tool and full screen left.
    void leave_tools();

    // A photo is open and its edits or control values are not in its side file.
    bool has_unsaved_edits() const { return side_files.has_unsaved_edits(); }

    void set_zoom(float percent) { viewing.set_zoom(percent); }

    // ---- slots (the meta-object's ten methods, in this order) ----
    // The last three are called by nothing in the program: they stay for
    // their names, which the window's meta-object offers whoever connects
    // by name.
public slots:
    void qtimer_every_half_second();
    void slot_remove_single() { browser.remove_current_photo(); }
    void slot_save_single();
    void slot_save_folder();
    void newcomer_detector();
    void link_clicked(QUrl url);
    // The photo panel's placement controls, shown for an image background
    // (the panel's fold shows and hides them itself).
    void display_shift_scale(bool display = true);
    // Empty: the background panel has no colour-correction controls (its
    // faders are the background's blur, its tinting and the shadow's
    // intensity), so there is nothing to show or hide.
    void display_color_correction(bool display = true);

public:
    // ---- the keepers' answers, the application log and the settings dialog
    // (log_window_commands.cpp) ----

    void update_output_file_name() { saving.update_output_file_name(); }
    void open_log_window();
    void register_console_command(const QString& name, std::function<void(QString)> command);
    // Runs the settings dialog modally; it stores its own keys when accepted.
    void run_settings_dialog();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

public:
    // ---- state shared by the views and panels ----

    // The window as its base, built before any member: what the adapters
    // below reach of the window itself (its widget, status line and timers).
    QMainWindow& window_base() { return *this; }

private:
    // The current photo, the photo held and where its output goes; the
    // panels show it, the rooms read it.
    vel::editing_state editing;
    // ---- long operations on the GUI thread and what may run meanwhile
    // (operation_guard.h; long_operations.cpp) ----
    // First of the keepers: it needs none of them, and the panels, the AI
    // requests and every document keeper are handed it.
    // Every entry point that loads or saves asks operations.refuses first.
    vel::operation_guard operations{[this](vel::operation_guard::follow_up what) { follow_operations(what); }};
public:
    // Runs what waited for the operations on the event loop.
    void follow_operations(vel::operation_guard::follow_up what);

private:
    // Recently replaced photos, masks and side files' planes, kept decoded.
    vel::image_buffer images_buffer;

    // The settings store and the controls bound to its keys.
    vel::settings_keeper settings;
    std::shared_ptr<application_config> config;
    // True once the constructor's deferred steps (the subject's box, the
    // stored view) have run.
    bool start_settled = false;
public:
    // The stored view (or the fit) at the window's first show, before its
    // first paint, and what the view framed then.
    void show_start_view();

private:
    QRectF start_view_frame;
    // The last file-open event; moved 100 s into the past before the control
    // values are restored.
    zev::steady_time last_file_open;

    // The pipeline holds the photo, the planes and the images.
    vel::pipeline_hosting pipeline_host{window_base(), editing, settings, config, operations};
    vel::mask_pipeline pipeline{pipeline_host, editing};
    // The window's services: the image updates (counted above) and repaints.
    vel::window_services_hosting services_host{window_base(), pipeline, image_update_count, fast_image_update_count};

    // ---- views (src/window/view_keeper.h) ----
    // The screens' profiles and colour tables, and the external view; made
    // before the views, whose main view the external view's build is handed.
    vel::screen_colours screens{services_host, pipeline};
    // What the views read of the panels' tools, and ask of the pipeline.
    vel::tool_controls_hosting tools_host{editing};
    vel::view_keeper_hosting viewing_host{pipeline};
    // The main view, its modes, zoom and fitting; what the image views reach.
    // The navigation panel hands it the navigator it builds (follow_with).
    vel::view_keeper viewing{viewing_host, services_host, settings, pipeline, screens, tools_host};
    // Sees every image update that runs: its record (null for the whole
    // photo) and its mode; empty in the program, set by tests.
    static std::function<void(const vel::update_images_parameters* record, bool fast_mode)> update_observer;

    // ---- thumbnail strip ----
    vel::thumbnail_strip_view* thumbnail_strip = nullptr;

    // ---- the document keepers (src/document), in the order they are made ----
    // Before the panels, which are handed them; each is handed those made
    // before it. What an earlier one tells a later one it announces
    // (connect_rooms); the side-file keeper hands the output saver the side
    // file's saves as it is made (output_saver::save_side_files_with), and
    // the photo browser tells the newcomer watch the photo's folder.
    // The photo as read and shown, and whether its file still holds it.
    vel::shown_photo photo_file{pipeline};
    // Saving the output, what a save left out and what a folder run did not save.
    vel::output_hosting outputs_host{window_base(), images_buffer, viewing};
    vel::output_saver outputs{outputs_host, services_host, editing, pipeline, operations, settings, photo_file};
    // The lookup table in force and its full table.
    vel::lut_keeper luts{editing, services_host, pipeline, settings, outputs};
    // The current photo's side file and the edits not yet in it.
    vel::side_file_hosting side_files_host{editing, pipeline, images_buffer};
    vel::side_file_keeper side_files{side_files_host, services_host, editing, pipeline,  settings,
                                  photo_file,        luts,          outputs, operations};
    // The edit values' settings keys and record positions, from their rows.
    vel::edit_value_binder edit_values{editing, settings, side_files};
    // The new files of the photo folder; the detector opens them
    // (newcomer_watcher.cpp).
    vel::newcomer_hosting newcomers_host{window_base()};
    vel::newcomer_watch newcomers{newcomers_host, services_host, editing, pipeline,
                                  operations,     side_files,       outputs, settings};
    // Opening photos, masks and backgrounds, stepping through their folders,
    // deleting the photo, the thumbnail strip; it moves the newcomer watch
    // to the photo's folder.
    vel::browse_hosting browser_host{window_base(), services_host, editing, pipeline,       images_buffer,
                                      photo_file,         screens,       viewing, thumbnail_strip};
    vel::photo_browser browser{browser_host, services_host, editing, pipeline, operations,
                                side_files,       outputs,       settings,  photo_file,    newcomers};

    // ---- AI requests (the mask panel's buttons) ----
    // The AI mask requests, the folder-wide run and what the buttons run.
    vel::ai_requester ai{editing, pipeline, operations, side_files, outputs};

public:
    // ---- the header bar's commands (window_commands.cpp) ----
    // Every value back to its default, planes emptied, the photo view shown;
    // asks whether to delete the folder's brush files.
    void reset_all_values();
    // Reset's removal of the side files of the photo folder's photos.
    void remove_side_files_of_photo_folder();
    // Saves every photo of the folder with the current settings.
    void process_folder();

private:
    // ---- panels ----
    // Each gets the siblings it reads and steers and its own host, made just
    // before it with only the members it reaches, each built already; the
    // mask panel also the AI requests. The navigation panel, whose host
    // sends the partner its picked colours, comes after remote mode, below.
    vel::photo_panel photo{services_host, settings, editing,       pipeline, viewing,   browser,
                           operations,    luts,   images_buffer, side_files,  newcomers, screens};
    vel::mask_panel_hosting mask_host{pipeline};
    vel::mask_panel mask{services_host, settings, editing, pipeline, operations, ai, mask_host};
    vel::manipulations_hosting manipulations_host{pipeline};
    vel::manipulations_panel manipulations{services_host, settings, editing, pipeline, mask, manipulations_host};
    vel::theme_panel_hosting themes_host{services_host, editing, photo, luts, browser};
    vel::theme_panel themes{services_host, settings, editing, themes_host};
    // Handed the background panel when built: that panel shows and hides its
    // widgets for a plain background's framing.
    vel::save_panel saving{services_host, settings, editing, pipeline, viewing, browser};
    vel::background_panel_hosting background_host{window_base(), services_host, editing,  pipeline, viewing,
                                                  screens,       outputs,       browser, photo,    saving};
    vel::background_panel background{services_host, settings,  editing, pipeline,
                                     browser,      viewing, photo,   background_host};

public:
    // What the header bar's and the navigation panel's buttons ask of the
    // window (window_commands.cpp).
    using window_command = vel::window_command;
    void run_window_command(window_command command);

private:
    const vel::window_command_runner run_command{[this](window_command command) { run_window_command(command); }};
    vel::header_bar_hosting header_host{window_base(), run_command, viewing};
    vel::header_bar header{header_host};

public:
    // Makes the folder (ending in "/") the output folder shown in the save
    // panel, without storing it.
    void set_export_location(const QString& folder) { saving.set_export_location(folder); }

    // ---- side files and saving (src/document) ----

    // Who closes the window: the user (in remote mode unsaved edits are asked
    // about), the partner's "Quit" (the side file is the partner's to write)
    // or a stop signal from outside (the side file is written).
    enum class close_origin { user, partner, stop };

private:
    close_origin closing_by = close_origin::user;

public:
    // A stop came while the window was being made (or before it showed): the
    // window, once it exists, stops what it reads as a stop and closes as at
    // a stop. Nothing when no window exists yet.
    static void closing_at_stop()
    {
        if (instance != nullptr)
            instance->closing_by = close_origin::stop;
    }
    // A stop from outside: nobody may be there to answer a box, so those open
    // now and any the close opens are answered as Cancel (the operation that
    // opened one stops after its photo); the window closes writing its edits
    // to the side file, and the application quits.
    void close_on_stop(int signal);
    // Closes the window for `origin` (not the user) with every box answered
    // as Cancel; true when it closed or closes once its operations have
    // stopped. A close refused otherwise gives the boxes back to the user.
    bool close_unattended(close_origin origin);
    // What the close at a stop does with the unsaved edits (written to the
    // side file, else kept aside), for a window that cannot close: its
    // display is gone or does not answer. Runs on another thread while the
    // window's own is held, asks nobody and turns no event loop. The exit
    // status a stop ends with.
    int keep_edits_without_display();

private:
    // ---- machine learning ----
    zev::ml_integration ml;

    // ---- remote control ----
    // The partner's channel and commands (remote_mode.h).
    vel::remote_mode remote{services_host, editing, pipeline, operations, side_files,
                            outputs,       settings,  browser, newcomers};

    // The navigation panel (see the panels above).
    vel::navigation_hosting navigation_host{window_base(), run_command, viewing, screens, remote};
    vel::navigation_panel navigation{services_host, settings, editing, viewing, navigation_host};

public:
    // The automatic mask of a photo opened while the window is built waits
    // for its first show and the service (ai_hosting.cpp); made last, as
    // what it asks reaches the machine learning and remote mode.
    vel::automatic_mask_wait::calls start_mask_wait_calls();

private:
    vel::automatic_mask_wait start_mask_wait{start_mask_wait_calls()};

public:
    // ---- the constructor's steps (main_window.cpp, settings_store.cpp);
    // the deferred ones also run from timers ----
    // The first step: what the keepers and the adapters made before the
    // rooms they reach announce or ask is connected to those rooms, now all
    // built (room_wiring.cpp).
    void connect_rooms();
    // The end of the window's own life: from here on its members go, and a
    // signal one of them still sends reaches none of the handlers above.
    void disconnect_rooms();
    void connect_window_hosts();
    void connect_keepers();
    // The photo document's changes composed and repainted.
    void connect_document();
    void install_log_shortcuts();
    void load_fonts();
    void load_configuration();
    // Starts ExifTool and a picture decoder, which take a while to get ready,
    // so that they do so while the window is built rather than at its first load.
    // ExifTool waits for the main view's first paint when the start opens one
    // photo without a side file: nothing before that paint asks for its tags.
    void start_helper_programs();
private:
    // ExifTool's start is held back until the main view has painted.
    bool metadata_tool_held = false;

public:
    // Starts it then, with its writer's warming and the held reads of tags.
    void start_held_metadata_tool();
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
    // The box and the log line that say why the photo named on the command
    // line was not opened: the current photo's edits could not be written
    // (write_why: why not, when known).
    void tell_named_photo_not_opened(const QString& named, const QString& write_why);
    void apply_settings_dialog_result(const QString& language_before);
    // Opens a file from the command line or the desktop with every load option.
    void note_command_line_files();
    void open_photo_and_observe(const QString& path);
    // A mask file handed over with the photo (the command line's second
    // file, a second file-open event) is not read: the call observer sees
    // it as "load_mask <path>", and nothing else happens.
    void pass_over_mask_file(const QString& path);
};
