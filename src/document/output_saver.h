// Saving the current photo's output: the composite written once per enabled
// format, only over files that are the photo's own; an output not saved (not
// written, or left out) is told to whoever started the save: the person at
// the window, the folder run's summary or the partner's answer. The window it
// serves answers through output_host and hears its output_announcer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>

#include "src/document/side_file_look.h"
#include "src/document/side_file_write_outcome.h"
#include "src/document/window_services.h"
#include "src/pipeline/pipeline_types.h"


class QObject;
class QSettings;
class QVariant;
class QWidget;
class vel_dialog_saving;

namespace zev
{
class timer;
}

namespace vel
{
class editing_state;
class mask_pipeline;
class settings_keeper;
class operation_guard;
class shown_photo;
struct file_claim;
struct pipeline_controls;
struct update_images_parameters;
struct output_context;
enum class output_write;
enum class view_mode;

// The window's keys that step through the folder, each with what the window
// does on it.
using step_key_list = std::vector<std::pair<QKeySequence, std::function<void()>>>;

// What the output saver asks of the window whose photo it saves.
class output_host
{
public:
    virtual ~output_host();

    virtual view_mode current_view_mode() const = 0;
    // The receiver of the folder run's next step: it ends with the window.
    virtual QObject* timer_owner() = 0;
    // Readies the output folder (the editing state's) for a save: only a
    // default folder is made, never a chosen one that existed and is gone.
    // False, with why, when it is missing; unanswered when its drive did
    // not answer by the deadline.
    virtual bool ready_output_folder(QString& why, bool& unanswered) = 0;
    // The current photo's AI mask (and shadow) for a save: returns when they
    // are done, waiting for a request already on its way; false when the
    // photo has no AI mask then (no answer came). True while the window has
    // no AI requests.
    virtual bool ai_mask_for_save() = 0;
    // The same for the photo's own save, which asks the service nothing: a
    // request of the photo already on its way is waited for; true when none
    // is, or when it brought the mask.
    virtual bool ai_mask_on_its_way_for_save() = 0;
    // The window's keys that step through the folder, for the saving dialog
    // that holds the keyboard.
    virtual step_key_list step_keys() const = 0;
};

// What the output saver tells the window as a save goes on, each named for
// what happened: connected directly, each handler has run when the save
// goes on.
class output_announcer : public QObject
{
    Q_OBJECT

signals:
    // The count of outputs not saved that no person was shown changed: the
    // window's status line keeps it; 0 takes the note away.
    void outputs_not_saved_changed(int count);
    // An output was written: the partner hears "ImageSaved".
    void output_written();
    // Each output about to be written (its whole file name), so that the
    // photo folder's watch does not take it for a newcomer.
    void output_to_be_written(const QString& file);

    // ---- what the saving entries (the photo's save, automatic saving, the
    // folder run) want besides ----
    // A save begins: the save panel's output base path follows the photo field.
    void save_begins();
    // The save wants mode shown; through_switch also checks the header's
    // switch of that mode.
    void view_mode_wanted(vel::view_mode mode, bool through_switch);
    // The folder run reached its next photo, to be loaded (its Auto Optimize
    // state kept); for_partner when the partner's command runs the folder.
    void folder_run_photo_named(const QString& path, bool for_partner);
};

// Centres the dialog over the window when it then lies on the window's screen.
void place_over(QWidget& dialog, const QWidget& window);

class output_saver
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // editing names the current photo and where its output goes; shown
    // says whose bytes the photo shown is and whether its file still holds
    // them.
    output_saver(output_host& host, window_services& services, editing_state& editing,
                 mask_pipeline& pipeline, operation_guard& operations, settings_keeper& stored, shown_photo& shown)
        : host(host), services(services), editing(editing), pipeline(pipeline), operations(operations),
          stored(stored), shown(shown)
    {
    }
    // What a save asks of the side-file keeper, which is made after the
    // saver and saves through it too: a save writes the photo's side file
    // with its outputs, and a folder run each photo's (side_file_keeper says
    // what each call does). The keeper hands these as it is made, before any
    // save, and takes them back as it goes.
    struct side_file_calls
    {
        std::function<side_file_clash(bool attended, std::optional<side_file_look>* seen)> settle_clash;
        // save_brush with the planes packed.
        std::function<side_file_write_outcome(const QString& path)> save;
        std::function<side_file_write_outcome(const side_file_look& seen)> save_own;
        // Saves the edits before the photo is left; whether it may be left.
        std::function<bool(bool attended)> save_or_ask;
        std::function<void()> check_shown_photo_before_saving;
        // A folder run asks nobody from its first photo to its end.
        std::function<void()> enter_unattended;
        std::function<void()> leave_unattended;
    };
    void save_side_files_with(side_file_calls calls) { brushes = std::move(calls); }
    // What a save tells the window (room_wiring.cpp hears it).
    output_announcer announce;
    output_saver(const output_saver&) = delete;
    output_saver& operator=(const output_saver&) = delete;

    // Saving the output (output_saver.cpp); true when every enabled format
    // was written. A file of the output that exists and is not the photo's
    // own is asked about when ask_before_replacing, else left out and told
    // (output_conflicts.cpp).
    bool save(QString path, bool ask_before_replacing = false);
    // Ctrl+S and the "Save this photo" button ask before replacing a file
    // that is not the photo's own; the partner's save (attended false)
    // leaves such a file out and asks nothing (output_saving.cpp). A mask of
    // the photo already on its way is waited for; none is asked
    // (ai_mask_for_cut_out without may_ask). True when every enabled format
    // was written.
    bool save_single(bool ask_for_file, bool attended = true);
    // While a single save shows its output in the composite view without the
    // highlights, until it gives the view back: the highlights' values are
    // the save's then, not the user's, and their settings keep the user's.
    bool view_switched_for_save() const { return save_view_shown; }
    // The save before the photo is left, while "Auto Save" is ticked. False
    // when a save ran and did not write every format (refused, failed or
    // cancelled); true when it wrote them all or had nothing to save.
    bool auto_save();
    // The current photo's AI mask for a save that writes its cut-out: asked
    // when missing with may_ask (the folder run, automatic saving), else
    // only waited for when on its way (the photo's own save); the saving
    // dialog's Cancel gives up the wait for a request it follows (one this
    // save placed itself ends at the request's own deadline). False, told as not saved with why
    // the mask did not come, when none came; false untold when cancelled.
    bool ai_mask_for_cut_out(bool may_ask);
    // Whose the file is, looked at beside the window under the waiting
    // routine; *unanswered set (and false) when that look was not answered
    // by the deadline or was cancelled.
    bool may_write_output(const QString& file, const QString& photo, bool ask, bool* unanswered = nullptr);
    // Whose each file is, in order, looked at beside the window under the
    // waiting routine; false when that look was not answered by the deadline
    // or was cancelled.
    bool claims_beside(const QStringList& files, const QString& photo, std::vector<file_claim>& claims);
    // The files this save left out, with whose they are: told in one box
    // after the save, or added to the running folder run's summary.
    std::vector<std::pair<QString, QString>> left_out_outputs;
    void tell_left_out();
    // While a folder run goes on, its lines of what was not saved and why,
    // shown in one box when it ends; the box of a run the partner started
    // is not waited for, since nobody may be there to answer it.
    void begin_run_summary();
    void end_run_summary();
    bool collects_run_summary() const { return collecting_run_summary; }
    // Adds the line to the summary of the folder run that goes on, if one does.
    void add_summary_line(const QString& line);
    // A close sets folder_run_stopping and the folder-wide save ends after
    // the photo in hand.
    bool folder_run_stopping = false;
    // A folder-wide save the partner started is the partner's to its end.
    bool folder_run_for_partner = false;
    // True while a command of the partner runs (remote mode sets it):
    // nobody at the window answers a box.
    bool partner_command_running = false;
    bool partner_command_runs() const { return partner_command_running; }
    // The folder-wide save's photos after the first, one per event-loop turn
    // (folder_saving.cpp); a close sets folder_run_stopping and the run ends
    // after the photo in hand.
    void save_folder_step();
    QString folder_run_start;
    std::set<std::string> folder_run_photos;
    std::set<QString> folder_run_done;
    // The output settings and background the current photo would be saved with.
    output_context current_output();
    // Why the current photo's step of the folder run does not fit in the
    // memory available; empty when it does (run_memory.h).
    QString memory_refusal_for_current_photo();
    // Output folders whose drive did not answer a write in this run: a look
    // at them would hold the window, so the run's later photos are not
    // saved there, and the summary says why.
    std::set<QString> unanswered_output_folders;
    // Adds the photos of a folder that Qt cannot open by name, as a listing
    // beside the window found them, to the summary.
    void note_undecodable_photos(const QStringList& names);
    // Tells why an output was not written (its pixels could not be written,
    // no room on its drive, its tags could not be written, cancelled); the
    // file at its path stays as it was. Where the save of several formats
    // stopped there, written names the files it wrote before (they stay) and
    // not_written this one and those after it (output_writing.cpp).
    void report_unwritten_output(const QString& file, output_write result, const QStringList& written = {},
                                 const QStringList& not_written = {});

    // Who hears that an output was not saved, decided when it happens: a
    // running folder run (or AI run) sums it up, a partner waiting for its
    // answer gets it there, a person at the window sees the box; on an
    // unattended road with none of these it is only kept on the status line.
    enum class audience
    {
        person,
        run_summary,
        partner,
        nobody,
    };
    audience failure_audience() const;
    // Tells one output not saved: box (title, text) for a person, line for
    // the run's summary ("- file: why"), why for the partner's answer. What
    // no person was shown is also counted on the status line, whose note
    // stays until a save writes every format.
    void tell_not_saved(const QString& title, const QString& text, const QString& file, const QString& why);
    // Tells that what the load that runs needed of file (a lookup table
    // its side file names) could not be had, and why, where no person at
    // the window started the load: a folder run's summary ("- file: why"),
    // the partner's answer ("file: why"), else (a partner's command that has
    // no answer) the status line; the log has each. False when a person
    // started it: the caller's box tells it.
    bool tell_unasked_load_failure(const QString& file, QString why);
    int outputs_not_saved = 0;

    // While one lives, the outputs not saved are collected for the answer to
    // the partner's command that runs.
    class partner_answer
    {
    public:
        explicit partner_answer(output_saver& saver);
        ~partner_answer();
        partner_answer(const partner_answer&) = delete;
        partner_answer& operator=(const partner_answer&) = delete;
        // Each output not saved and why, joined; empty when none was told.
        QString failures() const;

    private:
        output_saver& saver;
        QStringList* earlier;
        QStringList collected;
    };
    // While one lives (the start of a window the partner drives, before it
    // can answer anything), what cannot be loaded is logged and shown on the
    // status line, never asked in a box that would hold the partner's
    // questions and its Quit, and never told in the answer to a later
    // command, whose own outcome alone is its answer.
    class partner_start
    {
    public:
        explicit partner_start(output_saver& saver);
        ~partner_start();
        partner_start(const partner_start&) = delete;
        partner_start& operator=(const partner_start&) = delete;

    private:
        output_saver& saver;
        QStringList* earlier;
        QStringList not_loaded;
    };
    // Tells, in the summary or a box, that the photo's output is not saved
    // because its bytes could not be pinned (why).
    void refuse_unpinned_output(const QString& photo, const QString& why);
    // Tells that the photo's output was not saved because its output folder
    // is missing (why); an unattended run only logs it and names the photo
    // in its summary.
    void report_missing_output_folder(const QString& photo, const QString& why);
    bool busy_saving = false;
    bool save_view_shown = false;

    // The saving dialog: one for the window's life, application-modal, over
    // the window; made at the first call (saving_dialog.cpp). It holds the
    // keyboard while it shows: the window's step keys pressed meanwhile are
    // asked as on the window, and once it hides the window has the keyboard
    // back, on the widget that had it.
    vel_dialog_saving* saving_dialog();
    // Null until a save first asked for the dialog.
    vel_dialog_saving* dialog_saving = nullptr;
    // The saving dialog's Cancel was pressed.
    bool saving_cancelled() const;
    void clear_saving_cancelled();
    // The saving dialog counts one photo more as saved.
    void advance_saving_progress();
    // The folder run takes each photo's settings from its brush file; the
    // header's process-folder command always runs with the current ones.
    bool folder_use_brush_settings = false;

private:
    // The steps of save (output_saver.cpp): the folder made ready and the
    // path named (false: told, nothing saved), the composite and output
    // made (the path takes the background's name part), the output marked as the photo's own (false: its look did not
    // answer), and each enabled format written (nullopt: cancelled; false:
    // one not written).
    bool ready_output_path(QString& path, const QString& photo);
    void compose_output(QString& path, view_image& composite, photo_image& output, zev::timer& timer);
    bool mark_output(photo_image& output, const QString& photo);
    void tell_nothing_to_write(const view_image& composite, const QString& photo, const QString& path);
    std::optional<bool> write_planned_outputs(const std::shared_ptr<const photo_image>& written_output, QString path,
                                              const QString& photo, bool ask_before_replacing);
    // The steps of save_single (output_saving.cpp): the controls of an
    // output there is room for (nullopt: no photo, or a border too big for
    // the size, told); the name the user
    // chooses, asked again while it would replace a file not the photo's
    // own (false: cancelled or not answered, told); the unsaved edits
    // written to the side file first (false: the save ends); the saving
    // dialog shown for one photo.
    std::optional<pipeline_controls> controls_to_save(vel_dialog_saving* dialog_saving);
    bool choose_output_base(QString& base, const QString& photo, const pipeline_controls& controls,
                            vel_dialog_saving* dialog_saving);
    bool write_edits_with_output(bool choose_file, bool attended, const QString& base, const QString& photo);
    void show_single_save_progress(vel_dialog_saving& dialog_saving);
    // The steps of save_folder_step (folder_saving.cpp): the run ended (its
    // dialog hidden, its summary told); a border grown too big ends it; edits
    // that cannot be written stop it at their photo; the run begun at its
    // first photo, or a later photo taken (false: the run ends, or never
    // began); the photo in hand saved or passed over; the listed photos gone
    // summed up (nullopt: the folder did not answer, the run ended); the next
    // listed photo loaded, passing over those that cannot be read.
    void end_folder_run(vel_dialog_saving* dialog_saving);
    bool folder_run_ends_at_border(vel_dialog_saving* dialog_saving);
    void stop_folder_run_at_unwritten_edits(vel_dialog_saving* dialog_saving, bool first_step);
    bool start_or_go_on_with_folder_run(vel_dialog_saving* dialog_saving, const QString& current);
    void save_or_pass_over(const QString& current, const QString& too_little_memory, bool ai_mask_answered);
    // The summary's and the partner's words for an output left unsaved
    // because its AI mask did not come.
    QString ai_mask_missing_reason() const;
    std::optional<std::set<QString>> pass_over_gone_photos(vel_dialog_saving* dialog_saving, const QString& current);
    void load_next_listed_photo(const QString& current, const std::set<QString>& gone);

    output_host& host;
    window_services& services;
    editing_state& editing;
    mask_pipeline& pipeline;
    operation_guard& operations;
    settings_keeper& stored;
    shown_photo& shown;
    side_file_calls brushes;
    bool collecting_run_summary = false;
    QStringList run_summary;
    // The answer of the partner's command that runs, when one waits.
    QStringList* partner_failures = nullptr;
};
}  // namespace vel
