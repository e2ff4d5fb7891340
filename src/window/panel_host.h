// What the side panels ask of the window they sit in. The main window
// implements it; a panel reaches the window only through these calls, so that
// it can be built against a double.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QSize>
#include <QString>
#include <QVariant>

#include "src/kinds/background_kind.h"
#include "src/pipeline/view_mode.h"

class QAbstractButton;
class QColor;
class QSettings;
class QVBoxLayout;
class QWidget;
class scene_image;
class zev_graphics_view;

namespace zev
{
class button_dark;
class widget_fold;
}  // namespace zev

namespace vel
{
class mask_pipeline;
enum class operation_request;

class panel_host
{
public:
    virtual ~panel_host();

    // A 23 x 22 icon tool button inside parent (none by default); the icon
    // (when path is not empty) in the panels' grey, light under the mouse.
    static zev::button_dark* make_tool_button(const QString& icon_path, QWidget* parent = nullptr);
    // The step of one arrow click: 500 with Alt, 100 with Ctrl, 10 with
    // Shift, else 1, read from the keyboard at the moment of the call.
    static int modifier_step();
    // Clicks the button (when it exists) unless it already shows checked, so
    // that its handler runs as for the user's click.
    static void click_to(QAbstractButton* button, bool checked);

    // ---- the window ----

    // The parent of the panels' boxes and dialogs, and the receiver their
    // controls' connections live as long as.
    virtual QWidget* window_widget() = 0;
    // The photo's images, planes and unsaved-edit flags.
    virtual mask_pipeline& working_pipeline() = 0;
    virtual view_mode current_view_mode() const = 0;
    // The main view's and the external view's scene item of the photo; null
    // before the views are built (external: while there is no external view).
    virtual scene_image* photo_item(bool external) const = 0;

    // ---- save, navigation panels and header bar ----

    // The background kind (transparent before the views are built).
    virtual background_kind background_type() const = 0;
    // Widgets shown only while the background is plain.
    virtual void add_plain_background_widgets(const std::vector<QWidget*>& widgets) = 0;
    // The main view; null before the views are built.
    virtual zev_graphics_view* main_view() const = 0;
    // Sets the main view's zoom (NaN, 0.01 and below or above 10000: 100 %).
    virtual void set_zoom(float percent) = 0;
    // The views' background in this grey (0..255).
    virtual void set_view_background(int grey) = 0;
    virtual void send_picked_color(const QColor& color) = 0;
    // What the header bar's and the navigation panel's buttons ask of the window.
    enum class window_command
    {
        reset_all_values,  // every value back to its default, asking about the side files
        open_settings,     // the settings dialog
        remove_photo,      // the photo and its output deleted, after asking
        save_photo,        // the photo's output saved
        save_folder,       // every photo of the folder saved with the current settings
        toggle_external_view,
        recompute_bounding_box,  // the subject's box searched anew over the whole photo
        fit_views,               // the main view fitted to what it shows
    };
    virtual void run_window_command(window_command command) = 0;
    // One of the five view switches.
    virtual void show_view_mode(view_mode mode) = 0;

    // ---- settings ----

    // A panel section: the fold with its title, appended to the column; its
    // closed state is stored under key.
    virtual zev::widget_fold* add_section(QVBoxLayout* column, const QString& title, const QString& key,
                                          bool topless) = 0;
    virtual QSettings& settings_store() = 0;
    virtual void bind_setting(const QString& key, std::function<QVariant()> read,
                              std::function<void(const QVariant& value)> apply) = 0;
    virtual bool store_setting(const QString& key, const QVariant& value) = 0;
    virtual QVariant stored_setting(const QString& key) = 0;
    virtual void save_settings() = 0;
    // True, with a log line, when a long operation runs and the request must
    // not run now.
    virtual bool refuses(operation_request request) = 0;

    // ---- images and views ----

    // A new composition of the whole photo in the current view mode.
    virtual void update_images(bool fast_mode) = 0;
    virtual void commit_image_shift() = 0;
    virtual void repaint_views() = 0;
    // Fits the external view, when it exists, to its scene and repaints it.
    virtual void refit_external_view() = 0;
    // The loaded background's size; empty without a background.
    virtual QSize background_size() const = 0;
    // The shift and scale headings follow the photo section's fold.
    virtual void display_shift_scale(bool display) = 0;

    // ---- photos and lookup tables ----

    virtual void open_photo() = 0;
    // The next or previous photo of the folder with its side file, the
    // current one's edits saved first; false when it did not step.
    virtual bool step_to_photo(bool forward) = 0;
    // The photo shows kept edits the user took as its unsaved edits.
    virtual bool photo_shows_kept_edits() const = 0;
    // True when the step is kept until the running operation and the steps
    // asked before it have ended.
    virtual bool defer_photo_step(bool forward) = 0;
    // The new-file watch takes the folder's files as it is now.
    virtual void refresh_known_files() = 0;
    // Drops the buffered photos (they were read under another rule).
    virtual void clear_image_buffer() = 0;
    virtual bool load_lut(QString path) = 0;
    virtual void use_identity_lut() = 0;

    // ---- masks ----

    // The AI mask (and shadow) of the photo; done runs on every way out.
    virtual void request_ai_mask(const std::function<void()>& done, bool force) = 0;
    // The AI masks of the folder's photos that have none.
    virtual void request_ai_masks_in_folder() = 0;
    virtual void border_shrink(bool fast_mode, bool forced) = 0;
    // The crop rectangle fitted to the subject.
    virtual void mask_shrink() = 0;
    // Straightens the photo when the automatic rotation correction is ticked.
    virtual void correct_rotation_if_ticked() = 0;
    virtual void repaint_main_view() = 0;

    // ---- background, manipulations and theme panels ----

    virtual void open_background() = 0;
    // The next or previous background of the current one's folder.
    virtual void step_background(bool forward) = 0;
    virtual QString background_field_text() const = 0;
    // The views' background kind; none before the views are built (setting
    // it then does nothing).
    virtual std::optional<background_kind> background_mode() const = 0;
    virtual void set_background_mode(background_kind kind) = 0;
    // The photo panel's placement controls, shown only with an image background.
    virtual void show_photo_placement(bool shown) = 0;
    // The save panel frames the output at the background's size, unless a
    // folder-wide save keeps the framing it began with.
    virtual void frame_output_at_background() = 0;
    // In the composite view with a photo and a background: the main view's
    // visible spot carried from photo onto background pixels (or back) at
    // the same apparent size; true when it carried.
    virtual bool carry_composite_view(bool onto_image) = 0;
    // The views follow a new background type: its mode set, the views
    // fitted, the output framing shown and the composition updated.
    virtual void background_type_shown(background_kind kind) = 0;
    // A main-view mode button joins the mask panel's tools under id; its
    // click goes through that panel.
    virtual void add_tool_button(QAbstractButton* button, int id) = 0;
    virtual void apply_rotation_dial() = 0;
    // The automatic rotation worked out anew.
    virtual void rotation_correction() = 0;
    virtual void update_image_mask_combined_rotated() = 0;
    virtual QString lut_path_text() const = 0;
    // Loads a theme's lookup table and background and switches the table on.
    virtual void apply_theme(const QString& background_path, const QString& lut_path) = 0;
};
}  // namespace vel
