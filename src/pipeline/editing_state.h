// The editing state the window's rooms share, held apart from any widget:
// the current photo as the window names it, the photo the pipeline holds
// with the identity it was read with, and where its output goes. The panels
// show it and write what the user changes through its setters; the keepers,
// the pipeline and the partner read it here. No getter touches the disk.
#pragma once

#include <functional>
#include <type_traits>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "src/kinds/background_kind.h"
#include "src/pipeline/change_count.h"
#include "src/pipeline/mask_tool.h"
#include "src/pipeline/photo_edits.h"
#include "toolkit/core/input_hold.h"
#include "toolkit/core/picture_identity.h"

namespace vel
{
// A photo scale as the window may use it: within the scale dial's range
// (0.001 to 100), else 1 (0, NaN or a huge scale would reach the views'
// int conversions).
float photo_scale_or_default(float scale);

class editing_state : public QObject
{
    Q_OBJECT

public:
    explicit editing_state(QObject* parent = nullptr) : QObject(parent) {}

    // The current photo as the photo field shows it: the photo loaded, a
    // folder opened without one, or the photo a step names before (or
    // without) reading it. Empty: none. Side files, outputs, the strip and
    // the partner go by this path.
    QString photo_path() const { return named_photo; }
    void set_photo_path(const QString& path);

    // The photo the pipeline holds, under the path it was read from, and the
    // identity it was read with; every side file, output mark, buffer entry
    // and deletion for it uses this identity. It can differ from photo_path
    // while a step names a photo not read yet.
    QString loaded_photo_path() const { return loaded_path; }
    const zev::picture_identity& loaded_photo_identity() const { return loaded_identity; }
    void set_loaded_photo(const QString& path, const zev::picture_identity& identity);
    // The path alone: the identity stays as it was.
    void set_loaded_photo_path(const QString& path);
    void set_loaded_photo_identity(const zev::picture_identity& identity);

    // The output folder (ending in "/"; empty: the photo's folder) as the
    // user or the partner chose it, or as a save found or made it; only the
    // output folder maker creates a folder, never a reader of this value.
    QString output_folder() const { return chosen_output_folder; }
    void set_output_folder(const QString& folder);
    // The current photo's output base path as the save panel shows it
    // (folder, photo name, suffix), made when the photo or the folder changes.
    QString output_base_path() const { return output_base; }
    void set_output_base_path(const QString& path);

    // The brush's smoothness in pixels from the edge, as the mask panel's
    // field shows it (5 until a restore or the user sets it): every stroke
    // and the brush outline read it here.
    float brush_smoothness() const { return smoothness; }
    void set_brush_smoothness(float pixels);

    // What the subject is put on, as the background panel shows it: the edit
    // value `background` (its row in src/kinds/edit_field_rows.h), named
    // here as well, with a signal of its own. The views, the pipeline's
    // controls, the output names and the side file read it here; the main
    // view paints its copy fed from the signal.
    background_kind background() const { return edit_values.background; }
    void set_background(background_kind kind) { set_edit(&photo_edits::background, kind); }

    // The photo's edit values (photo_edits.h) as the panels show them: each
    // panel writes its own on the user's input only; the pipeline's
    // controls, the brush record and the keepers read them here. A change of
    // a value the side file keeps (side_file_keeps) is a change of the
    // control values (value_changes), unless it is restored.
    const photo_edits& edits() const { return edit_values; }
    // The member names the type: `to` converts to it (7 to a field's
    // std::optional<int>).
    template <typename T>
    void set_edit(T photo_edits::*value, const std::enable_if_t<true, T>& to)
    {
        if (edit_values.*value == to)
            return;
        edit_values.*value = to;
        if (side_file_keeps(value))
            note_value_change();
        emit edits_changed();
        if constexpr (std::is_same_v<T, background_kind>)
            emit background_changed(edit_values.background);
    }
    // Whether a change of the edit value is a change of the control values:
    // the rows' kept column (src/kinds/edit_field_rows.h) says.
    template <typename T>
    static bool side_file_keeps(T photo_edits::*value);

    // ---- the photo's placement over an image background ----
    // Its scale (1.0: the photo spans the background's width) and its shift
    // in background pixels, as the side file and the settings keep them.
    // The views paint it from here and write it on a wheel turn or a drag;
    // the photo panel's dial and the side file's restore write it too. The
    // painted shift is the views' own (vel::view_host::commit_image_shift).
    float photo_scale() const { return placement_scale; }
    QPoint photo_shift() const { return placement_shift; }
    // A scale outside the dial's range (photo_scale_or_default) sets 1.
    void set_photo_scale(float scale);
    void set_photo_shift(QPoint shift);
    // The shift as the photo panel's labels show it, which the settings keep
    // as the last offsets. It is shown anew where the window says so (an
    // arrow click shows the axis it moved; a fit, a new scale, a drag in the
    // views, a background's fit and the reopened run show both), not where
    // the shift alone is set (a side file read back): the labels, and with
    // them the stored offsets, then keep the shift shown before. No change
    // of the control values.
    QPoint shown_photo_shift() const { return shown_shift; }
    void set_shown_photo_shift(QPoint shift);
    // The shift shown as it is now.
    void show_photo_shift() { set_shown_photo_shift(placement_shift); }

    // ---- the brush smoothness fader ----
    // Its position (brush_smoothness is the number its field shows): the
    // settings keep it. It starts at the fader's middle, the key's default.
    int brush_smoothness_position() const { return smoothness_position; }
    void set_brush_smoothness_position(int position);

    // ---- what the window shows, which the settings keep ----
    // The views' background brightness as the navigation panel's dial
    // position (thousandths of a grey level, 0 before a turn or a restore),
    // whether the subject's bounding box is shown, and whether a side
    // section is closed (by the settings key of its fold; open unless set).
    // No change of the control values.
    int view_background_position() const { return background_position; }
    void set_view_background_position(int position);
    bool bounding_box_shown() const { return bounding_box; }
    void set_bounding_box_shown(bool shown);
    bool section_closed(const QString& key) const;
    void set_section_closed(const QString& key, bool closed);

    // ---- how the main view is worked with ----
    // The main view's zoom, as its scale (1: a photo pixel a screen pixel;
    // the navigation panel shows it in percent): the view writes it at every
    // change of its scale (a wheel turn, a fit, a restored or carried view),
    // the navigation panel's box, fader and "1:1" on the user's hand, and
    // the main view takes it from the signal. The settings keep it.
    double zoom() const { return view_zoom; }
    void set_zoom(double scale);
    // The tool a press and a drag in the main view work with: the tool
    // buttons write it on a click and show it whoever set it; Escape and
    // the reset set none. The views read it at every press, move and paint.
    // Neither is a change of the control values.
    vel::mask_tool mask_tool() const { return chosen_tool; }
    void set_mask_tool(vel::mask_tool tool);

    // ---- whether the side file holds the control values ----
    // A count of their own (change_count.h): every change of a value the
    // side file records (the edit values it keeps, "Shrink Mask", the
    // background, the placement), which the setters here note themselves,
    // whoever made it, but for a restore. The photo's planes and geometry
    // have theirs in the photo document (photo_document.h), which also
    // marks this one when the side file was written or read, or the edits
    // were dropped, and counts the dial's angle with the planes the user's
    // turn turned; a value changed and changed back is still a change, and
    // the side file is written once more.
    const change_count& value_changes() const { return value_count; }

    // While one lives, the values set here are restored, not changed: the
    // settings read back at the start, a side file read (the photo's own or
    // one the partner names), or what the panels derive from a value set by
    // code. They count as no change of the control values. Nests. Input
    // from outside (the user's, the partner's commands) waits meanwhile and
    // is handled once the last one has gone, a change it made would
    // otherwise count as restored; but a box that shows takes the user's
    // answer, and the wait for the automatic AI mask lets the user's input
    // run (zev::input_hold).
    class restoring
    {
    public:
        explicit restoring(editing_state& editing) : editing(editing) { ++editing.restores; }
        ~restoring() { --editing.restores; }
        restoring(const restoring&) = delete;
        restoring& operator=(const restoring&) = delete;

    private:
        editing_state& editing;
        const zev::input_hold input_held;
    };
    bool restoring_values() const { return restores > 0; }

    // ---- changes applied once the user rests ----
    // The rotation dial's drag and the optimizer's knots apply their change
    // a moment after the last move. Until then the change is held here with
    // what applies it, and it is an unsaved edit. The writers of the edits
    // (the side file's, the kept edits' record, the output's) settle every
    // held change before they read the edits, so that no road that writes
    // or leaves the photo needs to know about the wait.
    enum class held_change
    {
        rotation,
        optimizer_points,
    };
    // Holds the change (in place of one of its kind held before).
    void hold_change(held_change which, std::function<void()> apply);
    // The change's wait ran out: applied now, when it is still held.
    void apply_held_change(held_change which);
    // Every change held now applied, the rotation first.
    void settle_held_changes();
    bool change_held() const { return !held_changes.empty(); }
    bool change_held(held_change which) const;

signals:
    void photo_path_changed(const QString& path);
    void output_folder_changed(const QString& folder);
    void output_base_path_changed(const QString& path);
    void brush_smoothness_changed(float pixels);
    void background_changed(vel::background_kind kind);
    void edits_changed();
    void brush_smoothness_position_changed(int position);
    // The scale or the shift changed; previous_scale is the scale before
    // (the scale itself when only the shift moved).
    void placement_changed(float previous_scale);
    void shown_photo_shift_changed(QPoint shift);
    void view_background_position_changed(int position);
    void bounding_box_shown_changed(bool shown);
    void section_closed_changed(const QString& key, bool closed);
    void zoom_changed(double scale);
    void mask_tool_changed(vel::mask_tool tool);
    // The count of the control values moved, or a change was held or
    // applied: whether the side file holds the edits may have changed (the
    // photo document tells it, document_news.h).
    void side_file_count_moved();

private:
    // A change of a value the side file records, unless it is restored.
    void note_value_change();

    QString named_photo;
    QString loaded_path;
    zev::picture_identity loaded_identity;
    QString chosen_output_folder;
    QString output_base;
    float smoothness = 5;
    photo_edits edit_values;
    float placement_scale = 1.0f;
    QPoint placement_shift;
    QPoint shown_shift;
    int smoothness_position = 750;
    int background_position = 0;
    bool bounding_box = false;
    QStringList closed_sections;
    double view_zoom = 1.0;
    vel::mask_tool chosen_tool = vel::mask_tool::none;
    // Marked by the photo document (the side file's reads and writes).
    friend class photo_document;
    change_count value_count;
    int restores = 0;

    struct held
    {
        held_change which;
        std::function<void()> apply;
    };
    std::vector<held> held_changes;
};

template <typename T>
bool editing_state::side_file_keeps(T photo_edits::*value)
{
#define VELTRIM_KEPT true
#define VELTRIM_UNKEPT false
#define VELTRIM_EDIT_FIELD(type, member, initial, key, record, control, kept, ...) \
    if constexpr (std::is_same_v<T, type>)                                     \
    {                                                                          \
        if (value == &photo_edits::member)                                     \
            return kept;                                                       \
    }
#include "src/kinds/edit_field_rows.h"
#undef VELTRIM_EDIT_FIELD
#undef VELTRIM_UNKEPT
#undef VELTRIM_KEPT
    return false;
}
}  // namespace vel
