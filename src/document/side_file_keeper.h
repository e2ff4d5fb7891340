// The current photo's brush side file: where its planes and record are read
// from and written to, the file as this window last saw it, the edits not
// yet in it and what was told about them, and whether anybody watches (the
// unattended roads ask nobody). The window it serves answers through
// side_file_host and hears its side_file_announcer.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QCoreApplication>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVariant>

#include "src/document/file_stamp.h"
#include "src/document/output_guard.h"
#include "src/document/picture_fingerprint.h"
#include "src/document/side_file_look.h"
#include "src/document/side_file_write_outcome.h"
#include "src/document/window_services.h"
#include "src/kinds/background_kind.h"
#include "src/pipeline/photo_document.h"
#include "src/pipeline/pipeline_types.h"
#include "toolkit/core/replace_file.h"

class QSettings;
class QWidget;

namespace zev
{
class timer;
}

namespace vel
{
class editing_state;
class lut_keeper;
class mask_pipeline;
class operation_guard;
class output_saver;
class settings_keeper;
class shown_photo;
struct brush_record;
struct pipeline_controls;
struct update_images_parameters;

// The mask optimizer's points as the record keeps them.
struct optimizer_points
{
    float black_manual = 0.0f;
    float white_manual = 1.0f;
    float midrange = 0.5f;
};

// What the side-file keeper asks of the window whose photo it keeps.
class side_file_host
{
public:
    virtual ~side_file_host();

    // The planes kept in memory for the side file while it is the file now
    // at its path (as a look beside the window found it); false when none are.
    virtual bool find_buffered_brush_planes(const QString& side_file, const file_identity& now, plane& brush,
                                            plane& ai_mask, plane& ai_shadow, file_identity& identity) = 0;
    // The outgoing planes, unedited, kept in memory under their side file.
    virtual void buffer_brush_planes(plane&& brush, plane&& ai_mask, plane&& ai_shadow, const QString& side_file,
                                     const file_identity& identity) = 0;
    // Starts the AI mask of the loaded photo when the user asked for it
    // automatically; true when it ran.
    virtual bool start_automatic_ai_mask() = 0;
};

// What happened as the side-file keeper applies a record or reads a side
// file, for the window and the photo browser (room_wiring.cpp decides what
// follows): connected directly, each handler has run when the keeper goes on.
class side_file_announcer : public QObject
{
    Q_OBJECT

signals:
    // A record read brings the optimizer's points (set without its callbacks).
    void optimizer_points_loaded(const vel::optimizer_points& points);
    // A brush load begins: the AI progress and the optimizer's manual points
    // start anew.
    void brush_load_begins();
    // A record read names the background it was made with.
    void recorded_background_named(const QString& path);
    // A write to the side file was tried: what it holds may have changed.
    void side_file_changed(const QString& side_file);
    // The photo's side file is read (or its planes made without one).
    void side_file_loaded();
};

class side_file_keeper
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // editing names the current photo whose side file this keeps (a record
    // applied sets its background kind). pipeline holds the planes and
    // values written and read; settings the stored choices (the fallback side
    // file, keeping the planes) and the controls bound to them. shown says
    // whose bytes the photo shown is and whether its file still holds them;
    // luts opens a record's lookup table; outputs collects what a folder
    // run or a save left out, and saves the side file through the keeper
    // while the keeper lives; a read-back runs as one of the operations.
    side_file_keeper(side_file_host& host, window_services& services, editing_state& editing,
                     mask_pipeline& pipeline, settings_keeper& stored, shown_photo& shown, lut_keeper& luts,
                     output_saver& outputs, operation_guard& operations);
    ~side_file_keeper();
    side_file_keeper(const side_file_keeper&) = delete;
    side_file_keeper& operator=(const side_file_keeper&) = delete;

    // What the keeper tells the window and the photo browser
    // (room_wiring.cpp hears it).
    side_file_announcer announce;

    // The brush state record (brush_state.cpp): the window's state now, with
    // a preview of the subject when asked (also kept in the thumbnail cache).
    brush_record capture_brush_state(bool with_preview);
    void apply_brush_record(const brush_record& record);
    // A value the record keeps, under its record name. It is read from the
    // editing state: the photo's edit values the record keeps
    // (recorded_edit_fields.h, in the record's units; "background_type" the
    // kind's stored integer); any other name is the fallback. Applying goes
    // through the binding made from the value's row (edit_value_binder.h),
    // which sets the editing state; without one, apply leaves the value
    // alone.
    void bind_brush_value(const QString& name, std::function<void(double value)> apply);
    double brush_control_value(const QString& name, double fallback) const;
    void apply_brush_control_value(const QString& name, double value);

    // Writes the planes and the record to a hidden file beside the side file
    // and renames it over the old one only when everything was written;
    // written when the side file is up to date. A photo whose bytes could
    // not be pinned gets none, unless unpinned_kept: its edits kept aside at
    // a stop, in a file whose name says they have no fingerprint.
    // only_over, when given, is what the file at side_file must still be
    // for the rename to replace it (nothing, or the file seen): otherwise
    // the write fails as target_taken. A written outcome carries the file's
    // stamp as the write left it. tags_in_place: the planes reach the drive
    // before their tags are written into them, never through the tag tool's
    // read from memory (a copy kept because a side file failed must not
    // fail on the road that side file took). made_on, for a kept copy: the
    // photo the edits were made on, recorded in it as outputs record theirs
    // (output_mark_tag), so that the offer of them can name it.
    side_file_write_outcome write_brush_file(const QString& side_file, bool pack_planes, bool write_image,
                                             const std::string& description, bool unpinned_kept = false,
                                             const std::optional<zev::replaced_file_seen>& only_over = std::nullopt,
                                             bool tags_in_place = false, const QString& made_on = QString());
    void load_brush(QString path);
    // Why the last load_brush did not read the side file it was asked for (it
    // was refused, or its drive did not answer); empty when it was read or
    // there was none. For whoever asked: the partner's answer.
    const QString& brush_load_failure() const { return load_failure; }
    // Written when the side file holds the current state (or nothing needed
    // writing); a failure (with why, for the log and the boxes) without a
    // photo or when the write failed or was refused. A good write
    // of the photo's own side file clears the unsaved flags; a failed one
    // keeps the old file, the edits and the flags. The photo's own side file
    // changed on disk since this window read or wrote it is never written
    // over with unsaved edits (false; see settle_side_file_clash).
    side_file_write_outcome save_brush(QString path, bool pack_planes);
    // save_brush of the photo's own side file with what look_at_own_side_file
    // found just before: the drive is not asked again.
    side_file_write_outcome save_own_brush(bool pack_planes, const side_file_look& seen);
    // The photo's own side file, and whether the photo read from its file is
    // still at its path, looked at beside the window.
    side_file_look look_at_own_side_file() const;
    // What became of the current photo's unsaved edits before it is left.
    enum class leave_outcome
    {
        written,    // in its side file (or elsewhere, as the user chose), or none
        discarded,  // the user chose to go on without them
        stay,       // the photo stays current with its edits unsaved
    };
    // save_brush of the photo's own side file before the photo is replaced or
    // the window closes. Attended, a failed write asks Retry, Discard edits
    // or Cancel, and a side file another window changed meanwhile asks whose
    // edits to keep (settle_side_file_clash). Unattended (new files, folder
    // runs, the partner), the photo stays and the log (and a folder run's
    // summary) says why, once. write is the last write tried on the way
    // (written when none was tried): a failure let pass because there were
    // no unsaved edits still says why.
    struct leaving
    {
        leave_outcome outcome = leave_outcome::written;
        side_file_write_outcome write;
        // The photo may be left: the outcome is not stay.
        bool may_leave() const { return outcome != leave_outcome::stay; }
    };
    leaving save_before_leaving(bool attended = true);
    // A photo is open and its edits or control values are not in its side file.
    // Derived, never noted here: the photo document's change count and the
    // editing state's count of the control values against those the side
    // file was last read or written at (a write marks the counts it began
    // with), or a change the editing state still holds back.
    bool has_unsaved_edits() const;
    // What the current photo's unsaved edits are, for the log of a road that
    // drops them: "brush planes", "control values" or both; empty when none.
    QString unsaved_edits_kinds() const;
    // The photo's own side file is the one a write of this window placed,
    // unchanged since, though this window has not taken it as seen (its
    // thread held since the rename, by a display that does not answer):
    // it is taken as seen now, so that the edits go over it as over any
    // file this window wrote, never aside as over another window's. True
    // when it was taken so. Looks beside the window.
    bool take_own_placed_side_file_as_seen();
    // The photo's own side file changed on disk since this window read or
    // wrote it, and this window has unsaved edits.
    // seen, when given, gets the look made (none when none was needed).
    bool side_file_changed_elsewhere(std::optional<side_file_look>* seen = nullptr) const;
    using side_file_clash = vel::side_file_clash;
    // When side_file_changed_elsewhere, asks (attended) "Keep mine", "Take
    // theirs" (the file is loaded, this window's edits dropped), "Save mine
    // as..." (a file dialog) or Cancel; unattended keeps the other's file and
    // says so once.
    side_file_clash settle_side_file_clash(bool attended, std::optional<side_file_look>* seen = nullptr);
    // Logs once per photo and reason that its edits stay unsaved, and adds a
    // line to the summary of a folder run that collects one.
    // unsaved_edits_why keeps the reason.
    void tell_unsaved_edits_once(const QString& why);
    // Edits that cannot reach their side file at a stop from outside
    // (recovered_edits.cpp): writes them to the photo's file among the kept
    // edits and says where in the log and on standard error (with why the
    // side file was not written: failed, its last write); that file, or
    // empty when it could not be written either.
    QString keep_edits_aside(const side_file_write_outcome& failed);
    // After the photo's own side file was loaded: edits of this picture kept
    // at a stop are offered (attended: "Use them" shows them as the photo's
    // unsaved edits, "Leave them" leaves them where they are), once a session;
    // an unattended road only logs where they are. Edits kept of a picture
    // that could not be pinned, at this photo's path, are offered after them
    // with "Leave them" as the default: they may be another picture's.
    void offer_recovered_edits();
    // Starts the look for the photo's kept edits beside the window as soon as
    // its picture is read, before its folder is listed and its side file
    // looked at: the offer after its load takes that look. A stalled photo
    // folder may use up a partner's command's time; the folder of kept edits,
    // elsewhere, has meanwhile answered.
    void start_looking_for_recovered_edits(const QString& photo);
    // Offers the one kept file, kept at that time; true when it is shown as
    // the photo's edits.
    bool offer_recovered_edits_file(const QString& file, const QDateTime& kept_time, bool unpinned);
    // Kept edits are shown as the photo's: whatever settles the flags after a
    // load (a step, the window's start) leaves them unsaved.
    bool showing_kept_edits() const { return !recovered_edits_in_use.isEmpty(); }
    // True when the file named by "settings_fallback_brush" exists.
    bool fallback_brush_exists();
    // The crop rectangle follows the new photo's size: in proportion to the
    // last crop, else the whole photo (fitted to the subject when the
    // shrink is on), within the photo.
    void fit_crop_to_photo(int photo_width, int photo_height);

    // The side file named by the partner for photos without their own.
    void set_remote_brush_file(const QString& path) { remote_brush_file = path; }
    // The next brush load keeps the planes when its file is missing.
    void set_force_keep_brush(bool keep) { force_keep_brush = keep; }
    // The side file whose planes are loaded, as it was read.
    const file_identity& brush_identity() const { return brush_file_identity; }
    // Where the record the last load read came from.
    const QString& last_record_path() const;
    // The side file as this window last read or wrote it. Leaving a photo
    // without unsaved edits does not write over a side file that changed on
    // disk since (another window saved it meanwhile). Taken as seen by
    // whoever placed it there knowingly.
    void take_side_file_as_seen(const QString& path, const file_stamp& stamp)
    {
        side_file_seen_path = path;
        side_file_seen = stamp;
    }
    const file_stamp& seen_side_file_stamp() const { return side_file_seen; }
    // While suppressed (a photo being removed), saves write no planes and
    // settle nothing.
    void suppress_brush_saves(bool suppressed) { brush_save_suppressed = suppressed; }
    bool brush_saves_suppressed() const { return brush_save_suppressed; }
    // What became of the photo's edits when the window closed: given up
    // (Discard edits in the side file's box), or written (the window's end
    // does not write that photo's side file again while no edit came since).
    void note_closing(leave_outcome outcome, const QString& photo)
    {
        side_file_given_up = outcome == leave_outcome::discarded;
        side_file_written_at_close = outcome == leave_outcome::written ? photo : QString();
    }
    bool side_file_given_up_at_close() const { return side_file_given_up; }
    const QString& side_file_written_at_closing() const { return side_file_written_at_close; }
    // The reason given to tell_unsaved_edits_once last.
    const QString& unsaved_edits_reason() const { return unsaved_edits_why; }
    // What a failure box says of a photo no longer at its path, and what helps.
    static QString photo_gone_advice(const QString& photo);

    // Whose the side file is (side_file_claims.cpp). A side file carrying
    // another picture's fingerprint (a photo of the same stem included), or
    // none where another photo has the same stem, is applied only when the
    // user says so (unattended roads leave it, log it and say so once);
    // taken over, the window may write over it while it stays as read. The
    // question is asked only of a file the checked reader accepts.
    // side_file_of_another_picture says whose edits it may hold, for the
    // question ("the photo ..."); empty when they are the photo's own. It
    // reads beside the window: none when the drive did not answer in time or
    // the user cancelled the wait.
    std::optional<QString> side_file_of_another_picture(const QString& side_file, const QString& photo) const;
    bool use_another_pictures_side_file(const QString& side_file, const QString& photo, const QString& whose);
    // Whether the side file at the photo's own side-file path may be written:
    // a file that is not the photo's own (no brush record, another picture's
    // edits) is replaced only when the user says so; unattended roads leave
    // it and say so once, and the edits stay unsaved.
    // claim: whose the file is (side_file_claim_beside); stamp: the file as a
    // look beside the window found it.
    enum class replace_answer
    {
        replace,       // the file may be written over
        leave,         // it stays: nothing to write, or nobody to ask
        kept_by_user,  // it stays: the user answered No
    };
    replace_answer may_replace_side_file(const QString& side_file, const QString& photo, const file_claim& claim,
                               const file_stamp& stamp);
    // Whose the file at side_file is for photo, read beside the window; none
    // when the drive did not answer in time or the wait was cancelled.
    std::optional<file_claim> side_file_claim_beside(const QString& side_file, const QString& photo) const;
    // Why the edits of photo may not be written to target (brush_copy_refusal),
    // read beside the window; none when the drive did not answer in time.
    std::optional<QString> brush_copy_refusal_beside(const QString& target, const QString& photo) const;
    void tell_side_file_left(const QString& side_file, const QString& why);
    // How many side files tell_side_file_left told of.
    std::size_t side_files_told_count() const { return side_files_told.size(); }
    // Says once per picture shown, in the log and to the user (in a folder
    // run's summary; unattended roads only log), that the photo changed on
    // disk and what is saved as whose.
    void tell_photo_changed_on_disk();
    // Tells it when the photo is about to be saved (its side file or its
    // outputs) and changed on disk.
    void check_shown_photo_before_saving();

    // The newcomer queue, the folder runs and the partner's commands run
    // unattended: nobody is asked, what is left is logged and told once.
    bool unattended() const { return unattended_depth > 0; }
    class unattended_scope
    {
    public:
        explicit unattended_scope(side_file_keeper& keeper) : keeper(keeper) { ++keeper.unattended_depth; }
        ~unattended_scope() { --keeper.unattended_depth; }
        unattended_scope(const unattended_scope&) = delete;
        unattended_scope& operator=(const unattended_scope&) = delete;

    private:
        side_file_keeper& keeper;
    };

private:
    // The photo shown was read from its file at its path (what the look for
    // a photo gone asks after).
    bool photo_read_from_file() const;
    // save_brush, with the look already made when seen is given.
    side_file_write_outcome write_edits(QString path, bool pack_planes, const side_file_look* seen);
    // Its steps (brush_side_file.cpp): where the write goes, what refuses
    // it, the brush plane it writes, what leaves the file as it is, the
    // write itself and what it leaves noted.
    struct edits_write;
    edits_write aim_edits_write(const QString& path, const QString& photo_path, const side_file_look* seen) const;
    std::optional<side_file_write_outcome> edits_write_refused(const edits_write& target) const;
    bool brush_plane_for_writing(const edits_write& target);
    std::optional<side_file_write_outcome> side_file_stays(const edits_write& target,
                                                           const photo_document::write_start& taken);
    side_file_write_outcome edits_settled(const edits_write& target, const photo_document::write_start& taken);
    side_file_write_outcome write_edits_file(const edits_write& target, bool pack_planes, bool write_image,
                                             const std::string& description);
    void note_edits_written(const QString& side_file, const side_file_write_outcome& written,
                            const std::string& description, bool write_image);
    // The steps of load_brush (brush_side_file.cpp): what is asked for and
    // what is there, the outgoing planes handed to the buffer, the planes
    // taken without a side file or from it (through the one checked read),
    // and the record read.
    struct brush_load;
    brush_load aim_brush_load(QString path);
    void hand_over_outgoing_planes(brush_load& load);
    bool read_load_planes(brush_load& load, const QString& file);
    void take_planes_without_side_file(brush_load& load);
    void take_side_file_planes(brush_load& load);
    void zero_ai_mask_left_behind(const brush_load& load);
    void read_loaded_record(brush_load& load, zev::timer& timer);

    std::map<QString, std::function<void(double value)>> brush_value_bindings;
    QString load_failure;  // brush_load_failure()
    std::set<QString> recovered_edits_answered;
    // Kept edits shown as the photo's unsaved edits: removed once its side
    // file holds them.
    QString recovered_edits_in_use;
    // The crop the next photo's crop follows in proportion, and the size of
    // the photo it was made on.
    QRectF last_crop_rect;
    QSize last_photo_size{-1, -1};
    QString remote_brush_file;
    bool force_keep_brush = false;
    QString brush_path;                 // side file whose planes are loaded
    file_identity brush_file_identity;  // that file as it was read
    QString side_file_seen_path;
    file_stamp side_file_seen;
    bool brush_save_suppressed = false;
    bool side_file_given_up = false;
    QString side_file_written_at_close;
    QString unsaved_edits_told;  // photo and reason last told by tell_unsaved_edits_once
    QString unsaved_edits_why;
    std::set<QString> side_files_told;
    QString photo_change_told;
    bool side_file_taken_over = false;
    // Why the photo opened without its side file (another picture's edits
    // left unused, a file the reader refused); empty when it was read or is
    // absent. Such a file stays as it is while there are no edits to write.
    QString side_file_unused_why;
    int unattended_depth = 0;

    side_file_host& host;
    window_services& services;
    editing_state& editing;
    mask_pipeline& pipeline;
    settings_keeper& stored;
    shown_photo& shown;
    lut_keeper& luts;
    output_saver& outputs;
    operation_guard& operations;
};
}  // namespace vel
