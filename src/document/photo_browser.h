// Browsing photos: opening a photo or a background, stepping through their
// folders, deleting the current photo with what was saved for it, and the
// thumbnail strip's side of the window.
// Every read that fails asks Retry/Cancel, and Cancel keeps what was current
// before the call. The window it serves answers through browse_host and
// hears its browse_announcer.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QFlags>
#include <QSize>
#include <QString>

#include "src/document/becoming_current.h"
#include "src/document/early_photo_read.h"
#include "src/document/file_stamp.h"
#include "src/document/photo_path_kind.h"
#include "src/document/picture_fingerprint.h"
#include "src/document/side_file_summaries.h"
#include "src/document/step_target.h"
#include "src/document/window_services.h"
#include "src/kinds/background_kind.h"
#include "src/pipeline/pipeline_types.h"
#include "toolkit/metadata/exif_tag_map.h"

class QSettings;
class QVariant;
class QWidget;

namespace vel
{
class editing_state;
class mask_pipeline;
class settings_keeper;
class newcomer_watch;
class operation_guard;
class output_saver;
class shown_photo;
class side_file_keeper;
class thumbnail_strip_view;
struct path_look;
struct pipeline_controls;

// What the photo browser asks of the window whose photos it opens.
class browse_host
{
public:
    virtual ~browse_host();

    // A copy of the buffered photo at path while now (the file there, as a
    // look beside the window found it) is the file it was read from
    // (identity then holds the picture's as it was read), else an empty image.
    virtual photo_image find_buffered_photo(const QString& path, const file_identity& now,
                                            picture_identity& identity) = 0;
    // Whether the buffer keeps a photo read from path, whatever is there now.
    virtual bool buffers_photo(const QString& path) const = 0;
    // Null until the window has built it.
    virtual thumbnail_strip_view* thumbnail_strip_widget() = 0;
    // The current photo goes to the buffer under its path and identity.
    virtual void buffer_current_photo() = 0;
    // Makes incoming the current photo, the outgoing one going to the
    // buffer without a copy; requests and strokes made for the outgoing
    // photo no longer apply.
    virtual void make_current_photo(photo_image&& incoming, const QString& path, const picture_identity& identity) = 0;
    // Gives image a colour transform towards the main window's screen, when
    // its profile is known.
    virtual void aim_at_screen(photo_image& image) = 0;
};

// What happened as the photo browser opens and steps, for the window
// (room_wiring.cpp decides what follows): connected directly, each handler
// has run when the browser goes on.
class browse_announcer : public QObject
{
    Q_OBJECT

signals:
    // ---- a photo becoming current ----
    // Its road reached a step that is the window's to take
    // (becoming_current.h): the output field, the owed view, the colour
    // tables, the navigator, the optimizer's midrange; fit_if_resized and
    // composite_view only when the photo needs them.
    void current_step_reached(vel::current_step step, const vel::becoming_current& photo);
    // The photo opened from the dialog is the first the window shows (the
    // load fits only a photo of another size than one shown before).
    void first_photo_loaded();
    // A step through the folder ended, made or not, before its marks are
    // settled: a lookup table's intensity its side file brought is still
    // to be taken.
    void photo_step_end_reached();

    // ---- deleting the current photo ----
    // Before anything is removed: the outputs are looked for where saving
    // puts them.
    void photo_removal_begins();
    // The deleted photo was left for no photo: the window shows none.
    void empty_photo_made_current();
    // The photo file itself was deleted and the window left it.
    void deleted_photo_left();

    // ---- backgrounds ----
    // A background was read (or named again) and is about to be taken; the
    // images are composed again when update.
    void background_arrived(bool update);
    // The background load ended with the background in force.
    void background_loaded();
    // The user's own choice in the open dialog is loaded.
    void chosen_background_loaded();
    // A step through the background folder begins.
    void background_step_begins();
    // A step through the background folder loaded its neighbour; resized:
    // it has another size than the one before.
    void stepped_background_loaded(bool resized);

    // ---- the thumbnail strip ----
    // The strip shows the photo folder anew.
    void thumbnail_strip_changed();
};

// What a photo load does besides making the file the current photo; none
// of them: the photo alone, as it is read.
enum class photo_load
{
    // The images are composed once the photo and its edits are in place.
    update_images = 0x1,
    // The photo's side file is read.
    with_brush = 0x2,
    // The save that "auto_save_only_when_loading" asks for right after a
    // load may run.
    auto_save = 0x4,
};
Q_DECLARE_FLAGS(photo_load_steps, photo_load)

// What a step to the neighbouring photo does besides naming it current.
enum class folder_step
{
    // The neighbour is read and made the current photo.
    read_photo = 0x1,
    // The images are composed once it is in place.
    update_images = 0x2,
    // The photo left keeps its edits first (its side file, or the question).
    store_brush = 0x4,
    // The neighbour's side file is read.
    with_brush = 0x8,
};
Q_DECLARE_FLAGS(folder_step_parts, folder_step)

class photo_browser
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // The browser names the current photo in editing as it opens and steps;
    // a deletion asks shown whether the file still holds the picture shown;
    // an open moves the newcomer watch to the photo's folder, which the
    // watch is told of while the browser lives.
    photo_browser(browse_host& host, window_services& services, editing_state& editing, mask_pipeline& pipeline,
                  operation_guard& operations, side_file_keeper& brushes, output_saver& outputs,
                  settings_keeper& stored, shown_photo& shown, newcomer_watch& newcomers);
    ~photo_browser();
    photo_browser(const photo_browser&) = delete;
    photo_browser& operator=(const photo_browser&) = delete;

    // What the browser tells the window (room_wiring.cpp hears it).
    browse_announcer announce;

    // Opening photos and backgrounds (photo_loading.cpp,
    // background_loading.cpp). load_photo waits until the file stops growing.
    void load_photo(QString path, photo_load_steps steps);
    // Starts reading the photo named on the command line (absolute path),
    // with the stored options, while the window is still being built; its
    // load takes the read when nothing it depends on changed meanwhile
    // (early_photo_read). forget_early_read gives up one nothing took.
    void read_named_photo_early(const QString& path);
    void forget_early_read() { early_read.forget(); }
    bool early_read_held(const QString& path) const { return early_read.holds(path); }
    // Whether a step holds a read of path begun before the photo left was
    // written, and whether that read has ended.
    bool step_read_held(const QString& path) const { return step_read.holds(path); }
    bool step_read_finished() const { return step_read.finished(); }
    // What the last photo load's taking of the early read came to (not
    // taken when it had none to take).
    early_take last_early_take() const { return last_early; }
    // Both true when the file is in force (read now, or already); its path is
    // then remembered for the next start.
    bool load_background(QString path, bool update, bool fit_photo);
    // The background of a photo's side file: one that was refused and has
    // not changed since is not read (nor asked about) again.
    bool load_recorded_background(const QString& path);
    // A file's path, and its size and time as the look found them, to tell
    // whether it changed; empty for a look that did not answer.
    static QString background_file_state(const QString& path, const path_look& look);
    // The state of the last background the reader refused; empty once one was read.
    QString refused_background;
    // The loaded background's size (as loaded, or as prepared for the
    // screen); empty without a background.
    QSize background_size() const;
    // The photo and background panels' open buttons (open_dialogs.cpp).
    void open_photo();
    void open_background();
    // Places the photo centred in the background, as large as fits.
    void fit_photo_into_background();
    // The Retry/Cancel box of a file that cannot be opened, saying the
    // reader's reason where it gave one; true for Retry. Retry is the default
    // only for a file gone or unreadable, and not after failed_retries.
    // kind is what the path was before the read; now, what a look after it
    // found.
    static bool ask_retry_open(const QString& path, photo_path_kind kind, const path_look& now, const QString& reason,
                               int failed_retries);
    // A photo whose drive did not answer a look at it in time: the box for a
    // person at the window, true for Retry; the failure kept for the answer
    // or summary when nobody is asked (false); there a look whose wait was
    // cancelled (a stop) is told "Cancelled.", as a read is.
    bool ask_retry_unanswered(const QString& path, int failed_retries, bool cancelled);
    // Reads a photo file (tags, orientation correction unless
    // ignore_orientation), asking Retry/Cancel while it cannot be read. False
    // on Cancel; a folder path gives true and an empty image. With a marker
    // key, the settings store notes each read while it runs (not while the
    // Retry/Cancel box waits).
    // With read, the identity the decoder gives with the picture.
    // With tags_provisional, a JPEG read while ExifTool still loads may be
    // read with the tags it tells itself (photo_image::load says so there).
    bool read_photo_file(const QString& path, bool ignore_orientation, photo_image& image,
                         const char* load_marker_key = nullptr, picture_identity* read = nullptr,
                         bool* tags_provisional = nullptr);
    // After a read of path (of this kind) that failed, with the reason
    // last reported: asks Retry/Cancel (true for Retry) after a look at what
    // the path has become; nobody is asked in the partner's command or run.
    bool ask_retry_failed_read(const QString& path, photo_path_kind kind, int failed_retries);
    // Reads the photo as read_photo does after the early read was not taken;
    // one that went unanswered or was cancelled first asks as the load's own
    // read so ended would, and reads again only on Retry.
    bool read_photo_after_early(const QString& path, early_take early, bool ignore_orientation, photo_image& image,
                                picture_identity& identity, bool* tags_provisional);
    // Reads the photo as read_photo_file does, with its identity: the file
    // the decoder read and the fingerprint of the very bytes it decoded. A
    // photo that changed while it was read (or whose tags came from another
    // file) is read again, up to unpinned_read_attempts reads in all; then
    // it is shown without a fingerprint, and nothing is written for it.
    bool read_photo(const QString& path, bool ignore_orientation, photo_image& image, picture_identity& identity,
                    bool* tags_provisional = nullptr);
    static constexpr int unpinned_read_attempts = 3;
    // The buffered photo of path with its identity; empty (to be read) when
    // none is buffered or the buffered one was read but never pinned.
    // now: the file at path as a look beside the window found it; without
    // it, that look is made here.
    photo_image take_buffered_photo(const QString& path, const file_identity& now, picture_identity& identity);
    photo_image take_buffered_photo(const QString& path, picture_identity& identity);
    // Reads a background file as read_photo_file does and prepares it for the
    // screen (32 bits, the monitor's transform). False on Cancel and for a
    // path that is a folder.
    // Nobody is asked where nobody at the window started the read (the
    // partner's command or run, a start in remote mode): the failure goes
    // to the answer, the run's summary or the log (output_saver::
    // tell_unasked_load_failure), and the result is false.
    bool read_background_file(const QString& path, photo_image& image, const char* load_marker_key = nullptr);
    // Why a look at a background went unanswered, for the answer or summary.
    static QString unanswered_look(bool cancelled);
    // Makes the working photo from the photo by the current rotation, with
    // colour transforms towards the main window's monitor.
    void build_working_photo();

    // Folder stepping (folder_stepping.cpp).
    // One step through the photo folder as the user asks it (a key, a
    // button), as one transaction: the outgoing photo's edits kept, the
    // neighbour read with its side file, the image updates asked on the way
    // held, then settled and one composition of what the window shows. The
    // settle: a lookup table's intensity the new photo's side file brought
    // taken as the dial's turn, which marks nothing unsaved; a refused or
    // cancelled step leaves the outgoing photo's marks as they were, and kept
    // edits the user took at the new photo are its unsaved edits. True when
    // it stepped.
    bool step_photo(step_direction direction);
    bool photo_next_or_prev(folder_step_parts parts, step_direction direction);
    bool photo_next(folder_step_parts parts);
    bool photo_prev(folder_step_parts parts);
    bool mask_next_or_prev(folder_step_parts parts, step_direction direction);
    bool mask_next(folder_step_parts parts);
    bool mask_prev(folder_step_parts parts);
    void background_next_or_prev(step_direction direction);
    void background_next();
    void background_prev();

    // Deleting the current photo with its side file and the outputs saved
    // for it, then showing the photo that followed it (photo_removal.cpp).
    void remove_current_photo();
    // The remover returns an empty text on success, else the error text and
    // its code; tests put their own.
    struct removal_error
    {
        QString text;
        int code = 0;
    };
    std::function<removal_error(const QString& path)> file_remover;

    // The thumbnail strip (thumbnail_strip.cpp): it shows the photo folder.
    void update_thumbnails();
    void scroll_to_current_thumbnail();
    void repaint_thumbnails();
    // A click on a tile of the strip: saves the current photo's edits and
    // opens the tile's photo.
    void open_photo_from_strip(const QString& photo_path);
    // The side files' AI flags and previews, read once per version of each
    // file; the brush writer and loader call side_files.forget(side file).
    side_file_summaries side_files;

    // The folder of the current photo, ending in "/"; empty before the first.
    const QString& photo_folder() const { return photo_dir; }
    // The same folder as an absolute path without the closing "/".
    const QString& photo_folder_path() const { return folder_photo; }
    // Points the browser at a folder without opening a photo of it; an
    // empty folder forgets the one it had.
    void set_photo_folder(const QString& folder);
    std::set<QString> folder_background_files;
    // Set while the photo named on the command line opens as the window
    // begins: a JPEG is then not held for ExifTool's first answer (its
    // interpreter still loading) but shown with the orientation and colour
    // space it tells itself, unless it is saved as it loads. ExifTool's answer,
    // once it comes, completes the photo's tags, or has the photo read again
    // where its tags turn or colour it otherwise (tag_confirmation.cpp).
    bool tags_confirmed_later = false;
    // Set while ExifTool's start is held back until the window has painted
    // (zev::exiftool::hold_start): the reads of ExifTool's tags that confirm
    // a photo's own wait until release_tag_confirmations, so that they do
    // not start it before then.
    bool tag_confirmations_held = false;
    void release_tag_confirmations();

    // The files named on the command line as they were when the window
    // began: one unchanged since is not waited for when it is opened.
    std::vector<seen_file> files_seen_at_start;

    // While one lives, a photo that cannot be read is not asked about (no
    // Retry/Cancel box): the road's caller tells the failure, from
    // zev::last_load_failure, to whoever started it (the partner's answer,
    // the summary of the partner's run), or looks at the file again later
    // (the newcomer queue).
    class unasked_reads
    {
    public:
        explicit unasked_reads(photo_browser& browser)
            : browser(browser), failures_before(browser.unasked_failures)
        {
            ++browser.unasked_depth;
        }
        ~unasked_reads() { --browser.unasked_depth; }
        unasked_reads(const unasked_reads&) = delete;
        unasked_reads& operator=(const unasked_reads&) = delete;
        // A read failed, unasked, while this lived.
        bool failed() const { return browser.unasked_failures != failures_before; }

    private:
        photo_browser& browser;
        unsigned long long failures_before;
    };

private:
    // The steps of a photo becoming current, from first to last, in the
    // road's order (becoming_current.cpp); after, when given, hears each
    // step once it is done.
    void make_current(const current_step* first, const current_step* last, becoming_current& photo,
                      const std::function<void(current_step)>& after = nullptr);
    template <std::size_t count>
    void make_current(const current_step (&road)[count], becoming_current& photo,
                      const std::function<void(current_step)>& after = nullptr)
    {
        make_current(road, road + count, photo, after);
    }
    void take_current_step(current_step step, becoming_current& photo);

    // After a photo shown with its own tags: ExifTool's tags of it, read
    // beside the window, are taken up once they come (take_confirmed_tags).
    void confirm_tags_later(const QString& path, const picture_identity& identity, bool ignore_orientation);
    void take_confirmed_tags(const QString& path, const picture_identity& identity, bool ignore_orientation,
                             const exif_tag_map& confirmed);
    // Lives as long as the browser: an answer that comes later finds it gone.
    struct tag_confirmations
    {
        photo_browser* browser;
    };
    std::shared_ptr<tag_confirmations> confirmations = std::make_shared<tag_confirmations>(tag_confirmations{this});
    // The confirmations asked for while they were held, in their order.
    std::vector<std::function<void()>> held_confirmations;
    // Set while a photo is read again after ExifTool's answer: the copy in
    // the buffer is not taken, and the tags are ExifTool's.
    bool reading_afresh = false;
    early_photo_read early_read;
    // The read of a step's target begun while the photo left is written.
    early_photo_read step_read;
    void read_step_target_ahead(const QString& current,
                                const std::function<QString(const std::set<QString>&)>& target_in);
    early_take last_early = early_take::not_taken;

    // Where the next photo step starts when it is not the photo shown: a
    // step whose target could not be read and was cancelled leaves the photo
    // shown current (its edits keep to its own name) but moves on to the
    // file that failed, so that the next step in the same direction passes
    // it. It holds only while that photo stays the one shown, for a step in
    // the same direction, and while the failed file is still listed.
    struct step_position
    {
        QString failed;
        QString shown;
        step_direction direction = step_direction::next;
    };
    step_position step_from;

    int unasked_depth = 0;
    unsigned long long unasked_failures = 0;
    browse_host& host;
    window_services& services;
    editing_state& editing;
    mask_pipeline& pipeline;
    operation_guard& operations;
    side_file_keeper& brushes;
    output_saver& outputs;
    settings_keeper& stored;
    shown_photo& shown;
    newcomer_watch& newcomers;
    QString folder_photo;
    QString photo_dir;
    // photo_dir becomes folder, and the newcomer watch follows it.
    void take_photo_folder(const QString& folder);
};
}  // namespace vel

Q_DECLARE_OPERATORS_FOR_FLAGS(vel::photo_load_steps)
Q_DECLARE_OPERATORS_FOR_FLAGS(vel::folder_step_parts)

namespace vel
{
// Every step: a photo the user opens.
constexpr photo_load_steps full_photo_load =
    photo_load::update_images | photo_load::with_brush | photo_load::auto_save;
// Every part: a step the user takes.
constexpr folder_step_parts full_folder_step =
    folder_step::read_photo | folder_step::update_images | folder_step::store_brush | folder_step::with_brush;
}  // namespace vel
