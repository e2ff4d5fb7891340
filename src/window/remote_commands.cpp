#include "src/window/remote_commands.h"

#include <chrono>
#include <cstddef>
#include <iostream>
#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "src/document/wait_beside.h"
#include "src/window/remote_command_target.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/qt_stream.h"
#include "toolkit/core/scope.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/ipc/ipc_v2.h"

namespace vel
{
namespace
{
// The handlers' own signatures open their log lines, as the partner's
// developers know them from the main window.
const char do_action_signature[] = "void MainWindow::ipc_do_action(const IPCFunctionArgsType&)";
const char set_path_signature[] = "void MainWindow::ipc_set_path(const QVariantMap&)";
const char load_files_signature[] = "void MainWindow::ipc_load_files(const QVariantMap&)";
const char set_brush_signature[] = "void MainWindow::ipc_set_brush(const QVariantMap&)";
const char save_brush_signature[] = "void MainWindow::ipc_save_brush(const QVariantMap&)";
const char query_signature[] = "QVariant MainWindow::ipc_query(const QVariantMap&) const";
const char save_before_folder_switch_signature[] =
    "QVariant MainWindow::ipc_save_before_folder_switch(const QVariantMap&) const";

const char remote_auto_mode[] = "remote_auto_mode";
const char remote_auto_ai_mode[] = "remote_auto_ai_mode";

constexpr int quit_close_delay_ms = 50;
constexpr int quit_application_delay_ms = 100;

bool remote_flag(const char* name)
{
    return zev::named_parameter<bool>::get(name, false);
}

void set_remote_flag(const char* name, bool value)
{
    zev::named_parameter<bool>::set(name, value);
}

// How a command is taken while a long operation (a folder-wide save) runs
// from the event loop. One that passes neither processes events nor starts
// work that does: it is answered then, when its turn has come; every other
// command waits until the operation has ended. Whatever its kind, no
// command starts while another's handler runs.
enum class turn
{
    waits,
    passes,
    by_action,  // as its action says ("DoAction")
};

// The deadline a partner's command is answered by, however many reads of a
// drive it waits for.
zev::decoder::waits_bound command_bound()
{
    return zev::decoder::waits_bound(
        std::chrono::steady_clock::now() + std::chrono::seconds(vel::outside_read_seconds()),
        zev::did_not_answer_within(QStringLiteral("The drive"), vel::outside_read_wait()) + QLatin1Char('.'));
}

// The actions of "DoAction", by their "Name". Each logs "IPC: <name> called"
// before it runs, unless it logs its own line. Timers take the commands
// object as their context, so that they die with it.
struct action_entry
{
    const char* name;
    turn when;
    bool logs_own_line;
    void (*run)(remote_commands& owner, remote_command_target& window, const QVariantMap& arguments);
};

const action_entry action_table[] = {
    // Answered first: the folder-wide save runs from the event loop, and
    // "Query" "IsBusy" meanwhile tells the partner it is running.
    {"ExportAllInFolder", turn::waits, false,
     [](remote_commands& owner, remote_command_target&, const QVariantMap&) { owner.queue_folder_save(); }},
    {"ActivateWindow", turn::passes, false,
     [](remote_commands&, remote_command_target& window, const QVariantMap&) { window.activate_window(); }},
    {"EnableAutoAIMode", turn::waits, false,
     [](remote_commands&, remote_command_target& window, const QVariantMap&) {
         window.set_auto_calculate_checked(true);
         set_remote_flag(remote_auto_ai_mode, true);
     }},
    {"DisableAutoAIMode", turn::waits, false,
     [](remote_commands&, remote_command_target& window, const QVariantMap&) {
         window.set_auto_calculate_checked(false);
         set_remote_flag(remote_auto_ai_mode, false);
     }},
    {"EnableAutoMode", turn::waits, false,
     [](remote_commands&, remote_command_target& window, const QVariantMap&) {
         window.set_auto_save_checked(true);
         set_remote_flag(remote_auto_mode, true);
     }},
    {"DisableAutoMode", turn::waits, false,
     [](remote_commands&, remote_command_target& window, const QVariantMap&) {
         window.set_auto_save_checked(false);
         set_remote_flag(remote_auto_mode, false);
     }},
    // Both read the photo folder's listing, under one deadline: a folder
    // that did not answer the first is not waited for again by the second.
    {"RefreshNewcomer", turn::waits, false,
     [](remote_commands&, remote_command_target& window, const QVariantMap&) {
         const zev::decoder::waits_bound bound = command_bound();
         window.refresh_known_files();
         window.update_thumbnails();
     }},
    // The reply is written when the handler returns, before the window
    // closes. No event is processed here: the quit may be answered while a
    // folder-wide save runs, and nothing may start inside it.
    {"Quit", turn::passes, false,
     [](remote_commands& owner, remote_command_target& window, const QVariantMap&) {
         QTimer::singleShot(quit_close_delay_ms, &owner, [&window] { window.close_window(); });
         QTimer::singleShot(quit_application_delay_ms, &owner, [&window] { window.quit_application(); });
     }},
    {"IgnoreOrientation", turn::waits, true,
     [](remote_commands&, remote_command_target& window, const QVariantMap& arguments) {
         const bool enabled = arguments.value("Enabled").toBool();
         qDebug("IPC: IgnoreOrientation(%d) called", int(enabled));
         window.set_ignore_orientation_checked(enabled);
     }},
};

// The commands, by their wire name, and the handler that answers each; a
// void handler's command is answered without a value.
struct command_entry
{
    const char* name;
    turn when;
    QVariant (*run)(remote_commands& commands, const QVariantMap& arguments);
};

const command_entry command_table[] = {
    {"DoAction", turn::by_action,
     [](remote_commands& commands, const QVariantMap& arguments) {
         commands.ipc_do_action(arguments);
         return QVariant();
     }},
    {"SetPath", turn::waits,
     [](remote_commands& commands, const QVariantMap& arguments) {
         commands.ipc_set_path(arguments);
         return QVariant();
     }},
    {"LoadFiles", turn::waits,
     [](remote_commands& commands, const QVariantMap& arguments) { return commands.ipc_load_files(arguments); }},
    {"LoadBrush", turn::waits,
     [](remote_commands& commands, const QVariantMap& arguments) { return commands.ipc_set_brush(arguments); }},
    {"SaveBrush", turn::waits,
     [](remote_commands& commands, const QVariantMap& arguments) { return commands.ipc_save_brush(arguments); }},
    {"Query", turn::passes,
     [](remote_commands& commands, const QVariantMap& arguments) { return commands.ipc_query(arguments); }},
    {"SaveBeforeFolderChange", turn::waits,
     [](remote_commands& commands, const QVariantMap& arguments) {
         return commands.ipc_save_before_folder_switch(arguments);
     }},
};

// Names are compared exactly, as the partner spells them.
template <typename Entry, std::size_t count>
const Entry* find_entry(const Entry (&table)[count], const QString& name)
{
    for (const Entry& entry : table)
        if (name == QLatin1String(entry.name))
            return &entry;
    return nullptr;
}
}  // namespace

remote_commands::remote_commands(remote_command_target& window, QObject* parent) : QObject(parent), window(window) {}

void remote_commands::queue_folder_save()
{
    // Busy from the moment the command is taken: a partner that asks once,
    // right after the answer, must not hear "not busy" before the run has
    // even begun.
    ++folder_saves_queued;
    QTimer::singleShot(0, this, [this] {
        const QPointer<remote_commands> self(this);
        const zev::scope_exit begun([self] {
            if (self)
                --self->folder_saves_queued;
        });
        window.save_folder();
    });
}

void remote_commands::register_with(zev::ipc_v2& endpoint, std::function<bool()> long_operation_running)
{
    const QPointer<remote_commands> self(this);
    for (const command_entry& entry : command_table)
        endpoint.register_command(entry.name, [self, run = entry.run](QVariantMap arguments) {
            return self ? run(*self, arguments) : QVariant();
        });
    if (!long_operation_running)
        return;
    endpoint.set_hold([running = std::move(long_operation_running)](const zev::ipc_v2::queued_command& command) {
        return running() && !passes_long_operations(command.name, command.arguments);
    });
}

bool remote_commands::passes_long_operations(const QString& name, const QVariantMap& arguments)
{
    const command_entry* command = find_entry(command_table, name);
    if (command == nullptr || command->when != turn::by_action)
        return command != nullptr && command->when == turn::passes;
    const action_entry* action = find_entry(action_table, arguments.value(QStringLiteral("Name")).toString());
    return action != nullptr && action->when == turn::passes;
}

void remote_commands::ipc_do_action(const IPCFunctionArgsType& arguments)
{
    qDebug("%s called", do_action_signature);
    if (!arguments.contains("Name")) {
        qCritical("%s: Invalid IPC message format. Does not contain \"Name\" key", do_action_signature);
        return;
    }
    const QString name = arguments.value("Name").toString();
    const action_entry* action = find_entry(action_table, name);
    if (action == nullptr) {
        std::cerr << "Unknown action for DoAction IPC Call: \"" << zev::log_excerpt(name, 128) << "\"" << std::endl;
        return;
    }
    if (!action->logs_own_line)
        qDebug("IPC: %s called", qUtf8Printable(name));
    action->run(*this, window, arguments);
}

void remote_commands::ipc_set_path(const QVariantMap& arguments)
{
    qDebug("%s called", set_path_signature);
    if (!arguments.contains("Name") || !arguments.contains("Value")) {
        qCritical("%s: Invalid IPC message format. Does not contain \"Name\" and \"Value\" keys", set_path_signature);
        return;
    }
    const QString name = arguments.value("Name").toString();
    QString value = arguments.value("Value").toString();
    if (!value.endsWith('/'))
        value += '/';
    if (name == "ExportLocation") {
        qInfo("IPC: Setting export location");
        window.set_export_location(value);
        return;
    }
    qCritical("%s: Unknown path name '%s'. Value is '%s'", set_path_signature,
              qUtf8Printable(zev::log_excerpt(name, 128)), qUtf8Printable(zev::log_excerpt(value)));
}

QVariant remote_commands::ipc_load_files(const QVariantMap& arguments)
{
    qDebug("%s called", load_files_signature);
    if (!arguments.contains("Photo")) {
        std::cerr << load_files_signature << " Invalid IPC message format. Does not contain \"Photo\" key"
                  << std::endl;
        return QVariant();
    }
    const QString photo = arguments.value("Photo").toString();
    // One deadline for the whole command, the thumbnails' listing included:
    // a folder that did not answer the load is not waited for again.
    const zev::decoder::waits_bound bound = command_bound();
    const QString failure = window.load_photo(photo);
    window.update_thumbnails();
    if (failure.isEmpty())
        return QVariant();
    // The partner asked for the photo and hears why it is not shown or what
    // the load left unsaved: a path the system could open comes back whole
    // with the reason, a longer one as it reaches the log.
    const QString answer =
        QStringLiteral("ERROR: %1").arg(zev::log_excerpt(failure, zev::path_whole_bytes + zev::log_excerpt_bytes));
    qWarning("%s: %s", load_files_signature, qUtf8Printable(answer));
    return answer;
}

QVariant remote_commands::ipc_set_brush(const QVariantMap& arguments)
{
    qDebug("%s called", set_brush_signature);
    if (!arguments.contains("Filename")) {
        qCritical("%s: Invalid IPC message format. Does not contain \"Filename\" key", set_brush_signature);
        return QVariant();
    }
    const QString file = arguments.value("Filename").toString();
    window.set_remote_brush_file(file);
    if (file.isEmpty()) {
        qCritical("%s: Filename is empty or can't be converted to string", set_brush_signature);
        return QVariant();
    }
    const bool force_keep = arguments.value("ForceKeepBrush").toBool();
    window.set_force_keep_brush(force_keep);
    qInfo("%s: Loading brush '%s', force keep: %d", set_brush_signature, qUtf8Printable(zev::log_excerpt(file)),
          int(force_keep));
    // One deadline for the whole command: a side file whose drive stalls is
    // answered for, not waited on.
    const zev::decoder::waits_bound bound = command_bound();
    QString failure = window.load_brush(file);
    if (failure.isEmpty() && bound.reached())
        failure = QStringLiteral("Loading the brush '%1': %2").arg(zev::log_excerpt(file), bound.why());

    const QSize working_size = window.working_photo_size();
    if (!working_size.isEmpty()) {
        if (window.brush_plane_size() != working_size)
            window.scale_brush_plane(working_size);
        window.update_images();
    }
    if (failure.isEmpty())
        return QVariant();
    const QString answer = QStringLiteral("ERROR: %1").arg(failure);
    qWarning("%s: %s", set_brush_signature, qUtf8Printable(answer));
    return answer;
}

QVariant remote_commands::ipc_save_brush(const QVariantMap& arguments)
{
    const QString named = arguments.value("FileName").toString();
    if (named.isEmpty())
        qDebug("%s called", save_brush_signature);
    else
        qDebug("%s(%s) called", save_brush_signature, qUtf8Printable(zev::log_excerpt(named)));
    // Without a name the photo's own side file is written, planes packed.
    const zev::decoder::waits_bound bound = command_bound();
    const QString refusal = window.save_brush(named, named.isEmpty());
    if (refusal.isEmpty())
        return QVariant();
    const QString file = named.isEmpty() ? window.own_brush_side_file() : named;
    qWarning("%s: Not writing the brush to '%s': %s.", save_brush_signature, qUtf8Printable(zev::log_excerpt(file)),
             qUtf8Printable(refusal));
    return QStringLiteral("ERROR: Not writing the brush to '%1': %2.").arg(file, refusal);
}

bool remote_commands::needs_save_before_folder_switch() const
{
    return window.has_photo() && window.is_auto_save_checked() && !window.auto_save_only_when_loading();
}

QVariant remote_commands::ipc_query(const QVariantMap& arguments) const
{
    qDebug("%s called", query_signature);
    const QString value = arguments.value("Value").toString();
    if (value == "AutoModeAIActive")
        return remote_flag(remote_auto_ai_mode);
    if (value == "AutoModeActive")
        return remote_flag(remote_auto_mode);
    if (value == "Version")
        return QCoreApplication::applicationVersion();
    if (value == "IsBusy") {
        const bool saving = window.is_busy_saving() || folder_saves_queued > 0;
        const bool newcomers = window.is_busy_newcomer_queue();
        const bool busy = saving || newcomers;
        qDebug("ipc_query IsBusy=%d (is_busy_saving=%d, is_busy_newcomer_queue=%d).", int(busy), int(saving),
               int(newcomers));
        return busy;
    }
    if (value == "NeedsSaveBeforeFolderSwitch")
        return needs_save_before_folder_switch();
    qCritical("%s: Unknow value '%s'.", query_signature, qUtf8Printable(zev::log_excerpt(value, 128)));
    return QVariant();
}

QVariant remote_commands::ipc_save_before_folder_switch(const QVariantMap&) const
{
    qDebug("%s called", save_before_folder_switch_signature);
    if (window.auto_save_only_when_loading() || !window.is_auto_save_checked()) {
        qDebug("%s: Not necessary: Automatically saving right after image is loaded.",
               save_before_folder_switch_signature);
        return false;
    }
    if (!window.has_photo()) {
        qDebug("%s: Not necessary: No input image.", save_before_folder_switch_signature);
        return false;
    }
    qDebug("%s: Saving result.", save_before_folder_switch_signature);
    // Answered when the save has ended: true only for outputs all written.
    const QString not_saved = window.save_single();
    if (not_saved.isEmpty())
        return true;
    qWarning("%s: The result was not saved: %s.", save_before_folder_switch_signature, qUtf8Printable(not_saved));
    return false;
}
}  // namespace vel
