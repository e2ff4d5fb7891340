// The save panel: the output folder and how large the saved image is (the
// photo's or background's size, a given size with padding, the subject with
// a margin, or the subject centred in the photo's size).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QSize>
#include <QString>

#include "src/document/path_look.h"
#include "src/pipeline/photo_edits.h"
#include "src/window/panel_widgets.h"

class QLineEdit;
class QVBoxLayout;

namespace zev
{
class checkbox;
class combobox;
class radio;
class widget_fold;
}  // namespace zev

namespace vel
{
class background_panel;
class editing_state;
class mask_pipeline;
class photo_browser;
class settings_keeper;
class view_keeper;
class window_services;

class save_panel
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
    friend struct panel_widgets<save_panel>;

public:
    // editing names the photo whose output name the panel shows and holds
    // the output folder and name.
    save_panel(window_services& services, settings_keeper& settings, editing_state& editing,
               mask_pipeline& pipeline, view_keeper& viewing, photo_browser& browsing)
        : services(services), settings(settings), editing(editing), pipeline(pipeline), viewing(viewing),
          browsing(browsing)
    {
    }
    save_panel(const save_panel&) = delete;
    save_panel& operator=(const save_panel&) = delete;

    // The background panel shows the widgets of a plain background's framing.
    void build(QVBoxLayout* column, background_panel& background_controls);

    // The output field's text: the output base path, or the partner's folder.
    void show_output_file(const QString& text);
    // The output base path made anew from the output folder, the current
    // photo and the stored suffix, and shown (editing's output_base_path).
    void update_output_file_name();
    // The output folder the user chose (ending in "/"), kept for the next
    // start; the output base path follows.
    void set_output_folder(const QString& folder);
    // Makes the folder (ending in "/") the output folder shown, without
    // storing it: the partner's choice.
    void set_export_location(const QString& folder);
    // Makes the current photo's output folder ready for a save
    // (output_folder_maker); the output folder then keeps an "output/"
    // ending it gained. False, with why, when it is missing and may not be
    // made, or its drive did not answer by the deadline (*unanswered set).
    bool make_output_folder_ready(bool photo_read_from_file, QString& why, bool* unanswered = nullptr);
    // Starts with the stored output folder, kept with its drive when it is
    // there: looked at beside the start, and taken by the first save (or
    // take_start_look).
    void start_with_stored_folder(const QString& folder);
    void take_start_look();
    // What writes killed half way left in the current photo's output folder
    // goes at start, as in the photo folder when it is listed; swept beside
    // the window, which never waits for it (the folder may lie on a stalled
    // share).
    void sweep_output_leftovers();
    // The device each output folder (absolute, ending in "/") was on when
    // this run last saw it: at start, chosen in the folder dialog, named by
    // the partner, or found or made by a save. A missing folder is not made
    // where its nearest folder that is there is on another device (its card
    // was removed).
    std::map<QString, quint64> output_folder_devices;
    // The start's look at the stored output folder until it is taken.
    std::optional<vel::later_look> start_look;
    void note_output_folder_device(const QString& folder, quint64 device);
    std::optional<quint64> output_folder_device(const QString& folder) const;
    // Notes the folder's device when it is there, looked at beside the
    // window under the waiting routine.
    void note_output_folder_if_there(const QString& folder);
    void note_output_folder_look(const QString& folder, const vel::path_look& look);
    static QString output_folder_look_text(const QString& folder);
    // The user's choice of an image background frames the output at the
    // background's size: a mode that frames the subject gives way to
    // "Keep original size".
    void keep_original_size();
    // The "Keep original size" text names the size the output keeps.
    void update_keep_size_label();
    // width : height in lowest terms; 0:1 for a width of 0, 1:0 for a height of 0.
    static QSize aspect_ratio(int width, int height);
    void choose_output_folder();
    // Recomposes when the output view shows.
    void refresh_output_view();

private:
    // The panel's own: others ask the functions above; tests reach them
    // through panel_widgets.
    zev::widget_fold* fold_save = nullptr;
    QLineEdit* le_output_file = nullptr;
    zev::radio* rb_output_keep_size = nullptr;
    zev::checkbox* cb_output_shrink_rect_as_subject_size = nullptr;
    zev::radio* rb_output_size = nullptr;
    QLineEdit* le_output_size_x = nullptr;
    QLineEdit* le_output_size_y = nullptr;
    zev::combobox* cb_output_scaling = nullptr;
    QLineEdit* le_output_size_border = nullptr;
    zev::radio* rb_output_size_px = nullptr;
    zev::radio* rb_output_size_percent = nullptr;
    zev::radio* rb_output_keep_motive = nullptr;
    QLineEdit* le_output_keep_motive_border = nullptr;
    zev::radio* rb_output_keep_motive_px = nullptr;
    zev::radio* rb_output_keep_motive_percent = nullptr;
    zev::radio* rb_output_only_center = nullptr;

    // Makes the folder the output folder, its output base path made anew.
    void take_output_folder(const QString& folder);
    // The output size choices: the user's input written to the editing
    // state's edit values, and the widgets showing them.
    void bind_output_size();
    void show_output_size();
    std::array<std::pair<zev::radio*, output_size_mode>, 4> mode_radios() const;
    std::array<std::pair<QLineEdit*, typed_number photo_edits::*>, 4> size_fields() const;

    window_services& services;
    settings_keeper& settings;
    editing_state& editing;
    mask_pipeline& pipeline;
    view_keeper& viewing;
    photo_browser& browsing;
};
}  // namespace vel
