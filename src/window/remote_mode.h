// Remote mode: the partner application drives the window over the
// remote-control channel when the program starts with "--enable-remote". The
// keeper owns the channel's listening end, the command handlers and what the
// partner hears back (finished actions, picked colours); what the commands
// ask of the window it announces (remote_announcer). The partner sets panel
// values in the editing state, never the widgets, whether or not a panel is
// built; its commands wait until the window is built (resume_remote_queue).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "src/document/window_services.h"
#include "src/window/remote_commands.h"
#include "toolkit/ipc/ipc_v2_server.h"

class QColor;
class QSettings;
class QWidget;

namespace vel
{
class editing_state;
class mask_pipeline;
class newcomer_watch;
class photo_browser;
class settings_keeper;
class operation_guard;
class output_saver;
class picked_color_sender;
class remote_command_target;
class side_file_keeper;

// What remote mode tells the window the partner drives, as the command
// runs: connected directly, each handler has run when the command goes on.
class remote_announcer : public QObject
{
    Q_OBJECT

signals:
    // The partner set "Auto Calculate" in the editing state (as it sets
    // "Auto Save" and "Ignore orientation", whose panel follows them): what
    // the box's click asks follows, the mask asked for when there is none
    // and the setting stored.
    void auto_ai_mask_changed();

    // The partner named a photo to open: the window opens it with every load
    // option, as the photo panel does, but for the automatic save on
    // loading (remote mode saves after the load).
    void partner_photo_named(const QString& path);
    // The partner's load wants the current photo's AI mask (and shadow): the
    // window asks the service as Auto Calculate does, waiting for the answer.
    void partner_ai_mask_wanted();
    // The partner set the output folder (ending in "/"): the save panel shows
    // it, without storing it.
    void partner_export_folder_set(const QString& folder);
    // The partner asked for the folder-wide save of the save panel.
    void partner_folder_save_asked();
    // The partner's "Quit": the window closes, every box answered as Cancel.
    void partner_quit_asked();
};

class remote_mode
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // editing names the photo the partner's commands act on; browsing
    // shows the thumbnails anew and newcomers knows the photo folder's files
    // and the new ones waiting.
    remote_mode(window_services& services, editing_state& editing, mask_pipeline& pipeline,
                operation_guard& operations, side_file_keeper& brushes, output_saver& outputs,
                settings_keeper& stored, photo_browser& browsing, newcomer_watch& newcomers);
    ~remote_mode();
    remote_mode(const remote_mode&) = delete;
    remote_mode& operator=(const remote_mode&) = delete;

    // What the partner's commands ask of the window (room_wiring.cpp hears it).
    remote_announcer announce;

    // Listens for the partner with its commands held until
    // resume_remote_queue; a failure is told and ends the process.
    bool start_remote_mode();
    // The window is ready: the partner's commands run from now on.
    void resume_remote_queue();

    // The partner's commands (remote_commands.h); without remote mode they do nothing.
    void ipc_do_action(const IPCFunctionArgsType& arguments);
    void ipc_set_path(const QVariantMap& arguments);
    void ipc_load_files(const QVariantMap& arguments);
    void ipc_set_brush(const QVariantMap& arguments);
    void ipc_save_brush(const QVariantMap& arguments);
    QVariant ipc_query(const QVariantMap& arguments) const;
    QVariant ipc_save_before_folder_switch(const QVariantMap& arguments) const;
    // Hands a colour picked on the screen to the partner (picked_color_sender.h).
    void send_picked_color(const QColor& color);
    // The partner hears of a saved or removed photo.
    void send_action_done(const QString& name);

    // The remote side's queries of the window. Saving includes the automatic
    // AI request and save that follow a partner's photo load.
    bool is_busy_saving() const;
    bool is_busy_newcomer_queue() const;

    zev::ipc_v2_server ipc_server;
    // True while a command of the partner runs; a folder-wide save it starts
    // is the partner's to its end.
    bool partner_command_runs() const;
    void run_partner_command(const std::function<void()>& command);
    // A save the partner asked for: saving from its first step on, before
    // the save itself says so, until it returns.
    void run_partner_save(const std::function<void()>& save);
    // The partner's photo load: the photo's automatic AI request (which may
    // wait long for a slow or silent service) and the automatic save after
    // it run once the load is answered. False when the photo was not loaded.
    bool run_partner_load(const std::function<void()>& load);
    // Asked by the window where a load would make its automatic AI request:
    // true while a partner's load runs, the request then being owed.
    bool owes_automatic_ai_request();
    // Makes the automatic AI request the current photo's partner load still
    // owes, and waits for its answer: a save of that photo needs its mask.
    // True when a request was placed.
    bool make_owed_ai_request();
    // Where the remote partner hears of saved and removed photos; the
    // program sends through ipc_server while a peer is connected.
    std::function<void(const QString& name)> action_done_sender;

private:
    window_services& services;
    editing_state& editing;
    mask_pipeline& pipeline;
    operation_guard& operations;
    side_file_keeper& brushes;
    output_saver& outputs;
    settings_keeper& stored;
    photo_browser& browsing;
    newcomer_watch& newcomers;
    // The photo load a partner's "LoadFiles" runs, and its owed AI request.
    bool partner_load_running = false;
    bool automatic_ai_owed = false;
    // Follow-ups of partner loads posted or under way.
    int load_follow_ups = 0;
    // The load whose automatic AI request its follow-up is still to make;
    // a partner's save of that photo makes it (it is on its way) and waits.
    std::optional<unsigned long long> ai_request_owed_for_load;
    // Saves of the partner under way (run_partner_save).
    int partner_saves_running = 0;
    void follow_partner_load(unsigned long long load, bool ask_ai, bool save);
    std::unique_ptr<remote_command_target> remote_target;
    // The window's child: its deferred saves and quit timers end with the window.
    remote_commands* remote_handlers = nullptr;
    std::unique_ptr<picked_color_sender> picked_color;
};
}  // namespace vel
