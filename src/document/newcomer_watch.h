// The new files of the photo folder: which files are known, which new ones
// have rested long enough to be opened, which wait to be whole or readable, and the
// watcher's retries for a folder it could not watch yet. The window's
// detector opens them; it answers through newcomer_host and hears the
// watch's newcomer_announcer.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include "src/document/file_stamp.h"
#include "src/document/folder_look_worker.h"
#include "src/document/window_services.h"
#include "src/document/folder_watch.h"

class QObject;
class QSettings;
class QVariant;
class QWidget;

namespace vel
{
class editing_state;
class mask_pipeline;
class settings_keeper;
class operation_guard;
class output_saver;
class side_file_keeper;

// What the newcomer watch asks of the window that opens the new files.
class newcomer_host
{
public:
    virtual ~newcomer_host();

    // The receiver of the watch's timers: they end with the window.
    virtual QObject* timer_owner() = 0;
    // Opens a newcomer as the current photo with its side file. A file that
    // cannot be read asks nothing: false then, and the current photo stays.
    virtual bool load_newcomer(const QString& file) = 0;
};

// What the detector tells the window ("Detect Newcomer" and the automatic
// AI mask are read in the editing state's edit values): connected
// directly, each handler has run when the detector goes on.
class newcomer_announcer : public QObject
{
    Q_OBJECT

signals:
    // More newcomers came at once than the limiter lets the automatic AI
    // mask run for: the mask panel's box is unticked.
    void newcomer_limit_reached();
    // Why a new file waits changed: a lasting note on the status line says
    // it; empty takes it away.
    void newcomer_wait_changed(const QString& text);
};

class newcomer_watch
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // editing names the current photo, which a newcomer may replace.
    // What nobody was asked about goes to the status line. The watch hears
    // of each output the saver writes (note_own_output, connected in
    // room_wiring.cpp).
    newcomer_watch(newcomer_host& host, window_services& services, editing_state& editing,
                   mask_pipeline& pipeline, operation_guard& operations, side_file_keeper& brushes,
                   output_saver& outputs, settings_keeper& stored);
    ~newcomer_watch();
    newcomer_watch(const newcomer_watch&) = delete;
    newcomer_watch& operator=(const newcomer_watch&) = delete;
    // What the detector tells the window (room_wiring.cpp hears it).
    newcomer_announcer announce;
    // The photo browser, made after the watch and moving it to each photo's
    // folder, tells it the current photo's folder (ending in "/") as it
    // changes; until then, and once the browser is gone, there is none.
    void follow_photo_folder(const QString& folder) { browsed_folder = folder; }
    // The photo folder registered with the watcher; the browser moves it.
    QString watched_photo_dir;

    // Opens the new files of the photo folder one by one, each once it is
    // whole and has rested, until none is left (newcomer_watcher.cpp).
    void detect();
    // The half-second upkeep: folders that vanished from the watcher, and
    // the photo folder watched again once it is back. The folders are looked
    // at on the watch's own thread, one look at a time, and the answer is
    // taken on the event loop. While a look has not answered the next upkeep
    // starts none, and the status line says the photo folder is not
    // answering.
    void look_after_watched_folders();
    // True while the upkeep's look at the folders has not answered.
    bool folder_look_unanswered() const { return folder_looks.looking(); }
    // The photo folder's files as they are now are no newcomers.
    void refresh_known_files();

    // Watches the folder; a failed try is retried after 100 ms by a timer
    // (never a sleep on this thread), up to the number of tries, and only
    // while the folder is still the watched photo folder.
    void add_watched_directory(const QString& folder, int tries, int attempt = 1);
    // Watches the photo folder for new files; the window runs the detector
    // when it changes.
    vel::folder_watch watcher;
    // The photo folder is watched from now on, unless it is already.
    void watch_photo_folder(const QString& folder);
    void stop_watching(const QString& folder);
    // A file the window opened itself is no newcomer.
    void note_known(const QString& path) { known_photo_files.insert(path); }
    // An output written into the photo folder, by whatever path, is no
    // newcomer either: it is known under the name the folder's listing gives it.
    void note_own_output(const QString& file);
    // The retries of add_watched_directory armed and not yet run, by folder,
    // and the folders whose retries ended because another folder was the
    // photo folder by then.
    std::map<QString, int> watch_retries_armed;
    std::set<QString> watch_retries_dropped;
    std::set<QString> known_photo_files;
    std::vector<QString> vanished_watch_dirs;
    // True while the detector opens new files one by one.
    bool queue_busy() const { return newcomer_queue_busy; }
    // A new file opens only once its size and modification time stayed the
    // same for this long: a camera or a copy may still be writing it, with
    // pauses. Tests shorten it; 0 opens a file at first sight.
    int newcomer_quiet_ms = 3000;
    // A picture that stayed the same for this many quiet periods in a row is
    // opened whatever its ending (the decoder decides whether it can be
    // read); one that still cannot be read then waits until it changes.
    static constexpr int settled_quiet_periods = 3;
    // What the detector needs to know of a listed file that is not known,
    // looked at beside the window.
    struct newcomer_look
    {
        file_stamp stamp;
        bool written_by_this_program = false;
        // Whether its tags were read at this stamp, and whether they carry
        // this program's mark.
        bool tags_read = false;
        bool marked = false;
    };
    // The new files not opened yet, as last seen: since when (steady clock,
    // ms) they have looked so, and the time before which they are not looked
    // at again. A file set aside (found cut short, or not readable yet) holds
    // no other file back meanwhile.
    struct newcomer_sighting
    {
        file_stamp stamp;
        qint64 since_ms = 0;
        qint64 not_before_ms = 0;
        bool set_aside = false;
    };
    std::map<QString, newcomer_sighting> newcomer_sightings;
    bool newcomer_recheck_armed = false;
    // The new file to open now: the smallest name that has rested for the
    // quiet period, once no smaller one is still being written (a burst
    // opens in name order, whatever order its files arrived in). Empty when
    // none may open yet; a later look is then armed on a timer.
    QString next_quiet_newcomer(const std::vector<QString>& fresh, const std::map<QString, newcomer_look>& looks);
    // Arms one later look of the detector, unless one is armed.
    void arm_newcomer_recheck(qint64 after_ms);
    // New files that stayed the same for the settled quiet periods and still
    // could not be read, as they were then: not looked at again until they
    // change.
    std::map<QString, file_stamp> newcomers_unreadable;
    // The photo saved on leaving it for a newcomer that then could not be
    // read; empty once a newcomer opened.
    QString saved_before_unreadable;
    // The current photo's edits could not be written, so the newcomer file
    // waits and the current photo stays. The person at the window is told
    // once for each photo and reason (one box, unless the write told it in
    // its own box), and the status line says why the newcomer waits; the
    // next quiet periods try again without asking. A write that succeeds, a
    // decision of the user or another photo ends the wait.
    void tell_newcomer_waits(const QString& file, bool told_in_its_own_box);
    void end_newcomer_wait();
    // Photo and reason the person was last told; empty while nothing waits.
    QString newcomer_wait_told;
    // The looks at the files, one job beside the window under the waiting
    // routine; nullopt when the drive did not answer by the deadline or the
    // wait was cancelled. A file whose tags were read at the stamp it still
    // shows in looks_before is not read again: a burst of new files, looked
    // at again after each one opens, costs one read of each file's tags.
    std::optional<std::map<QString, newcomer_look>>
    look_at_newcomers(const std::vector<QString>& files, bool ask_owner,
                      const std::map<QString, newcomer_look>& looks_before = {});
    // The photo folder did not answer the detector: said on the status line,
    // and the detector runs again once the upkeep finds the folder answering.
    void folder_not_answering();
    bool detector_owed = false;
    // True when the newcomer is a JPEG, PNG or TIFF whose bytes end before its
    // picture does, or could not be read through in time; nullopt when the
    // look was cancelled.
    std::optional<bool> newcomer_cut_short(const QString& file);

private:
    // Which of the folders looked at exist, as the look beside the window found.
    void take_folder_look(const std::map<QString, bool>& found);
    // The steps of one round of detect (newcomer_watcher.cpp): the files not
    // known yet and not told unreadable at their stamp (nullopt: the folder
    // did not answer), the automatic AI mask unticked for a burst, a file
    // held back while it ends short, and the opening of the file chosen,
    // after the current photo's edits are written. Each says whether the
    // round opens the file, goes on with the next round or stops the queue.
    enum class newcomer_round
    {
        open,
        next,
        stop,
    };
    std::optional<std::vector<QString>> fresh_newcomers(std::map<QString, newcomer_look>& looks_before,
                                                        std::map<QString, newcomer_look>& looks);
    void limit_automatic_ai_mask(std::size_t fresh_count);
    newcomer_round hold_back_unfinished(const QString& file, bool& settled);
    newcomer_round open_newcomer(const QString& file, file_stamp stamp_before_read, bool settled);
    bool leave_current_photo_for(const QString& file, bool read_again, bool auto_save_after);
    newcomer_round set_aside_unreadable(const QString& file, const file_stamp& stamp_after_read, bool settled);
    newcomer_round take_opened_newcomer(const QString& file, const file_stamp& stamp_before_read,
                                        const file_stamp& stamp_after_read, bool auto_save_after);
    // The current photo's folder, ending in "/"; empty before the first.
    const QString& photo_folder() const { return browsed_folder; }

    newcomer_host& host;
    window_services& services;
    folder_look_worker folder_looks;
    bool not_answering_told = false;
    editing_state& editing;
    mask_pipeline& pipeline;
    operation_guard& operations;
    side_file_keeper& brushes;
    output_saver& outputs;
    settings_keeper& stored;
    QString browsed_folder;
    bool newcomer_queue_busy = false;
    bool newcomer_queue_stopping = false;  // a close ends the queue after the photo in hand
};
}  // namespace vel
