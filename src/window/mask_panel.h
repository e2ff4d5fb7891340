// The mask panel: the AI mask commands, the crop ("shrink") rectangle with
// its aspect ratio, the black and white point optimizer (mask_panel.cpp), and
// the tools for manual markings with the brush smoothness, the stain
// removers, the mask enlarge and the mask blur (mask_panel_tools.cpp).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QSize>
#include <QString>
#include <QTimer>

#include "src/pipeline/mask_polygons.h"
#include "src/pipeline/mask_tool.h"
#include "src/pipeline/pipeline_types.h"
#include "src/settings/settings_keys.h"
#include "src/window/key_binding.h"
#include "src/window/panel_widgets.h"

class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QLineEdit;
class QProgressBar;
class QVBoxLayout;

namespace zev
{
class black_white_point_optimizer;
class button_dark;
class checkbox;
class fader;
class fader_medium;
class label;
class lineedit;
class widget_fold;
}  // namespace zev

namespace vel
{
class ai_requester;
class edit_value_binder;
class editing_state;
class mask_pipeline;
class operation_guard;
class settings_keeper;
class side_file_keeper;
class window_services;
struct optimizer_points;
struct photo_edits;

// What the mask panel asks of the window beyond its services: the mask
// operations the pipeline runs with the control values the window gathers.
class mask_panel_host
{
public:
    virtual ~mask_panel_host() = default;

    virtual void border_shrink(bool fast_mode, bool forced) = 0;
    // The crop rectangle fitted to the subject.
    virtual void mask_shrink() = 0;
    // The automatic rotation worked out anew from the mask.
    virtual void rotation_correction() = 0;
};

class mask_panel
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
    friend struct panel_widgets<mask_panel>;

public:
    // The smoothness field writes what it shows into editing.
    mask_panel(window_services& services, settings_keeper& settings, editing_state& editing,
               mask_pipeline& pipeline, operation_guard& operations, ai_requester& ai, mask_panel_host& host)
        : services(services), settings(settings), editing(editing), pipeline(pipeline), operations(operations),
          ai(ai), host(host)
    {
    }
    mask_panel(const mask_panel&) = delete;
    mask_panel& operator=(const mask_panel&) = delete;

    void build(QVBoxLayout* column);

    // ---- what the views and the window ask ----

    // The polygon tools' buttons are built.
    bool polygon_tools_built() const;
    // Moves the brush smoothness fader by `by` positions, with its handler;
    // false before the panel is built.
    bool nudge_brush_smoothness(float by);
    // The smoothness label's style (red while the pen is too small).
    void style_smoothness_label(const QString& style);
    // The "Calculate Mask" and "Calculate All in Folder" buttons are enabled
    // again, the latter with its own text.
    void enable_ai_buttons();
    void set_ai_progress(int percent);
    void place_optimizer_midrange();
    // Copy and Paste for the markings, 1 to 5 for the tools, B for the
    // markings' highlight; a button not built yet is listed without a button.
    std::vector<key_binding> key_bindings() const;
    // No tool (the editing state's), the highlight of the markings on.
    void reset_tools();
    // No tool (the editing state's).
    void release_tools();
    // A main-view mode button joins the tools as the tool: its click
    // chooses it, and it shows the editing state's tool.
    void add_tool_button(QAbstractButton* button, vel::mask_tool tool);
    // The automatic AI mask's value changed in the editing state by another
    // hand than the box's (the partner's): what the box's click asks follows.
    void auto_ai_mask_changed() { on_auto_calculate(); }
    // The automatic AI mask box unticked without a click.
    void untick_auto_ai_mask();

    // ---- the black and white point optimizer ----

    void apply_optimizer_points(const optimizer_points& points);
    // Manual points never set (a white point of 0) become the full range.
    void settle_unset_optimizer_points();
    // The histogram of the AI mask at its count of changes (ai_mask_changes):
    // counted again only when the count or the plane moved since.
    void show_optimizer_histogram(const vel::plane& ai_mask, unsigned long long changes);
    // The same for the pipeline's AI mask as it is now.
    void show_ai_mask_histogram();
    // Every point back to its default, the histogram that of ai_mask.
    void reset_optimizer(const vel::plane& ai_mask);

    // What follows a size fader's value restored or read back.
    void follow_taken_values(edit_value_binder& values);

private:
    // ---- handlers, reached by their controls ----
    void on_calculate_mask();
    void on_auto_calculate();
    void on_calculate_all_in_folder();
    void on_shrink_mask();
    // "Aspect Ratio:" clicked or a ratio number typed.
    void on_aspect_ratio_changed();
    void on_optimizer_points_changed();
    void on_optimizer_midrange_changed();
    void on_optimizer_settled();
    // A tool button's click chooses its tool, or none when it unchecked
    // the button; every button shows the editing state's tool.
    void on_tool_clicked(QAbstractButton* clicked);
    void show_tool(vel::mask_tool tool);
    void on_polygon_tool_clicked(QAbstractButton* clicked);
    void copy_markings();
    void paste_markings();
    void clear_markings();
    void on_smoothness_changed(float position);
    void on_smoothness_typed(const QString& text);
    // The dust, hole and enlarge faders: the field's size and an update.
    void on_size_changed(zev::lineedit* field, std::optional<int> photo_edits::*size, int cap, float position);
    // The four sizes, each a fader with the field its size is typed in: the
    // widgets (null before the panel is built), the largest size the field
    // takes, and the fader's position and the
    // field's number in the editing state. The one list of them.
    struct size_row
    {
        zev::fader_medium* fader;
        zev::lineedit* field;
        int cap;
        int photo_edits::*position;
        std::optional<int> photo_edits::*size;
    };
    std::vector<size_row> size_rows() const;
    // A size typed: its position, as the fader takes it, into the editing
    // state, followed as the fader's report.
    void on_size_typed(const size_row& row, const QString& text);
    void on_blur_moved(int position);
    void on_blur_changed();

    // The panel's own: others ask the functions above; tests reach them
    // through panel_widgets.
    zev::widget_fold* fold_mask = nullptr;
    zev::black_white_point_optimizer* optimizer = nullptr;
    QTimer optimizer_settle_timer;
    zev::checkbox* cb_auto_ai_mask = nullptr;
    QButtonGroup* brush_group = nullptr;
    zev::button_dark* button_brush_black = nullptr;
    zev::button_dark* button_brush_white = nullptr;
    zev::button_dark* button_eraser = nullptr;
    zev::button_dark* button_polygon_black = nullptr;
    zev::button_dark* button_polygon_white = nullptr;
    zev::button_dark* b_copy_markings = nullptr;
    zev::button_dark* b_paste_markings = nullptr;
    zev::button_dark* b_highlight_markings = nullptr;
    zev::button_dark* b_clear_markings = nullptr;
    zev::button_dark* b_calculate_mask = nullptr;
    zev::button_dark* b_calculate_all_in_folder = nullptr;
    QProgressBar* progress_ai_mask = nullptr;
    zev::checkbox* checkbox_shrink_mask = nullptr;
    zev::checkbox* checkbox_aspect_ratio = nullptr;
    zev::lineedit* le_aspect_ratio_numerator = nullptr;
    zev::lineedit* le_aspect_ratio_denominator = nullptr;
    zev::label* label_brush_smoothness = nullptr;
    // The brush smoothness fader, which the views' wheel moves too.
    zev::fader* fader_brush_smoothness = nullptr;
    zev::fader_medium* fader_stain_remover = nullptr;
    zev::fader_medium* fader_hole_remover = nullptr;
    zev::fader_medium* fader_mask_enlarge = nullptr;
    zev::fader_medium* fader_mask_blur = nullptr;
    zev::lineedit* le_brush_smoothness = nullptr;
    zev::lineedit* le_stain_remover = nullptr;
    zev::lineedit* le_hole_remover = nullptr;
    zev::lineedit* le_mask_enlarge = nullptr;
    zev::lineedit* le_mask_blur = nullptr;
    zev::button_dark* b_show_stain_remover = nullptr;
    zev::checkbox* mask_blur_alt = nullptr;
    // Set while an optimizer callback runs and for 100 ms after a midrange
    // change; a midrange move that arrives meanwhile is applied when it ends.
    bool optimizer_busy = false;
    bool optimizer_midrange_pending = false;
    // The brush plane of the markings copied, for pasting onto another photo.
    vel::plane image_mask_brush_clipboard;


    // The mask the optimizer's histogram shows the counts of: its count of
    // changes, its pixels and its size, and the optimizer shown in.
    struct counted_mask
    {
        unsigned long long changes = 0;
        const void* pixels = nullptr;
        QSize size;
        const void* shown_in = nullptr;
        bool operator==(const counted_mask& other) const
        {
            return changes == other.changes && pixels == other.pixels && size == other.size &&
                   shown_in == other.shown_in;
        }
    };
    std::optional<counted_mask> histogram_of;
    bool optimizer_points_pending = false;
    // Set while the optimizer is made to show the editing state's points, or
    // its points are written there: what either tells meanwhile is no news.
    bool optimizer_showing = false;
    // The polygons of the markings copied.
    vel::polygon_list polygons_clipboard;
    // The field being typed into keeps its text while its fader follows.
    QLineEdit* field_being_typed = nullptr;

    // The aspect ratio's fields show the editing state (the ticks show
    // themselves: bind_tick).
    void show_crop();
    // The aspect ratio's two fields, each with the number it shows.
    std::array<std::pair<QLineEdit*, double photo_edits::*>, 2> ratio_fields() const;
    // The editing state takes the optimizer's points as the widget derived them.
    void take_optimizer_points();
    // The optimizer shows the editing state's points where they are not what it shows.
    void show_optimizer_points();
    // restore() sets points in the editing state, show() makes the widget
    // show them; the state then takes what the widget made of them.
    void show_restored_points(const std::function<void()>& restore, const std::function<void()>& show);
    // The smoothness field shows the editing state's number: as the fader's
    // position reads where that is the number.
    void show_smoothness_field();
    // The tool row and the smoothness, stain and blur block (mask_panel_tools.cpp).
    void add_tool_rows(QGridLayout* grid, QWidget* area);
    // Its steps, in the order the widgets are made.
    void add_tool_buttons(QGridLayout* grid, QWidget* area);
    void add_size_block(QGridLayout* grid, QWidget* area);
    void add_smoothness_row(QGridLayout* block, QWidget* area);
    void bind_tool_values();
    void connect_tool_handlers();
    void bind_smoothness_setting();

    window_services& services;
    settings_keeper& settings;
    editing_state& editing;
    mask_pipeline& pipeline;
    operation_guard& operations;
    ai_requester& ai;
    mask_panel_host& host;
};
}  // namespace vel
