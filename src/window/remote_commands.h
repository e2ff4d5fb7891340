// The commands the partner application sends to the main window in remote
// mode: "DoAction", "SetPath", "LoadFiles", "LoadBrush", "SaveBrush", "Query"
// and "SaveBeforeFolderChange". Each handler reads its argument map (keys
// compared exactly), logs what it does and drives the window through
// remote_command_target; the channel answers each command when its handler
// returns. The folder-wide save is queued so that its command is answered
// first; a single save is answered when it has ended, with what it did.
#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The argument map of a remote command.
using IPCFunctionArgsType = QVariantMap;

namespace zev
{
class ipc_v2;
}

namespace vel
{
class remote_command_target;

class remote_commands : public QObject
{
    Q_OBJECT

public:
    // The window outlives this object, which is normally the window's child:
    // its deferred saves and the quit timers die with it.
    remote_commands(remote_command_target& window, QObject* parent = nullptr);

    // Registers the commands of the table (remote_commands.cpp) with the
    // endpoint. Every command waits its turn: none starts while another's
    // handler runs. While long_operation_running says so (when given), those
    // that would load or save stay queued; questions, raising the window and
    // quitting are still answered, in the order sent.
    void register_with(zev::ipc_v2& endpoint, std::function<bool()> long_operation_running = {});
    // The commands whose handlers neither wait nor process events, as the
    // table says: they run while a long operation holds the others.
    static bool passes_long_operations(const QString& name, const QVariantMap& arguments);

    // Starts the folder-wide save from the event loop, so that its command is
    // answered first. "IsBusy" answers true from this call on: until the
    // run's first step has begun it, and then for as long as it runs.
    void queue_folder_save();

    void ipc_do_action(const IPCFunctionArgsType& arguments);
    void ipc_set_path(const QVariantMap& arguments);
    // Answered without a value once the photo is loaded; with a text
    // beginning "ERROR: " when it could not be (within the time a read of a
    // drive is waited for), or when what the load saved on the way (the
    // photo's output, when "Auto Save" saves on loading) was not saved. An
    // automatic AI request, and the save that waits for it, follow the
    // answer; "IsBusy" is true until they have ended.
    QVariant ipc_load_files(const QVariantMap& arguments);
    QVariant ipc_set_brush(const QVariantMap& arguments);
    // Answered without a value when done; with a text beginning "ERROR: "
    // when the named file is refused or could not be written.
    QVariant ipc_save_brush(const QVariantMap& arguments);
    QVariant ipc_query(const QVariantMap& arguments) const;
    // True once the photo's outputs are all written, false when no save is
    // needed or the save failed (the log says why).
    QVariant ipc_save_before_folder_switch(const QVariantMap& arguments) const;

private:
    // A photo is loaded, "Auto Save" is ticked and saving happens before
    // leaving a photo rather than right after loading one.
    bool needs_save_before_folder_switch() const;

    remote_command_target& window;
    // Folder-wide saves queued and not begun yet.
    int folder_saves_queued = 0;
};
}  // namespace vel
