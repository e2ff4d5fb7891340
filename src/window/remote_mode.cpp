// Remote mode: the partner application drives the window over the
// remote-control channel when the program starts with "--enable-remote".
#include "src/window/remote_mode.h"

#include <iostream>
#include <utility>

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include "src/document/newcomer_watch.h"
#include "src/document/output_guard.h"
#include "src/document/output_saver.h"
#include "src/document/photo_browser.h"
#include "src/document/side_file.h"
#include "src/document/side_file_keeper.h"
#include "src/document/wait_beside.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/document/operation_guard.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "src/window/picked_color_sender.h"
#include "src/window/remote_command_target.h"
#include "src/window/window_environment.h"
#include "toolkit/core/input_hold.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/scope.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/load.h"
#include "toolkit/widgets/message_box.h"

namespace
{
// The window as the remote commands see it.
class window_remote_target : public vel::remote_command_target
{
public:
    window_remote_target(vel::remote_announcer& window, vel::window_services& services, vel::remote_mode& remote,
                         vel::editing_state& editing, vel::mask_pipeline& pipeline,
                         vel::operation_guard& operations, vel::side_file_keeper& brushes, vel::output_saver& outputs,
                         vel::settings_keeper& stored, vel::photo_browser& browsing, vel::newcomer_watch& newcomers)
        : window(window), services(services), remote(remote), editing(editing), pipeline(pipeline), operations(operations), brushes(brushes),
          outputs(outputs), stored(stored), browsing(browsing), newcomers(newcomers)
    {
    }

    // Each command is answered by its own outcome: what the start could not
    // load (its remembered background or lookup table) is the log's and the
    // status line's, never a later command's answer.
    QString load_photo(const QString& path) override { return load_photo_answer(path); }
    QString load_brush(const QString& path) override { return load_brush_answer(path); }

    // The photo is saved right after loading when "Auto Save" saves on
    // loading: what of it was not saved is the partner's answer, as is why
    // the photo could not be read.
    QString load_photo_answer(const QString& path)
    {
        if (brushes.has_unsaved_edits())
            qWarning("LoadFiles: the unsaved edits of '%s' are dropped (no side file is written): %s.",
                     qUtf8Printable(zev::log_excerpt(editing.photo_path())),
                     qUtf8Printable(brushes.unsaved_edits_kinds()));
        const vel::side_file_keeper::unattended_scope unattended(brushes);
        const vel::output_saver::partner_answer answer(outputs);
        const auto loads_before = pipeline.photo_load_count;
        zev::forget_load_failure();
        // The partner can rely on an answer within the time any one read of
        // a drive is waited for: the whole load is given up then.
        const zev::decoder::waits_bound bound(
            std::chrono::steady_clock::now() + std::chrono::seconds(vel::outside_read_seconds()),
            zev::did_not_answer_within(QStringLiteral("The drive"), vel::outside_read_wait()) + QLatin1Char('.'));
        if (!remote.run_partner_load([this, &path] { emit window.partner_photo_named(path); }) ||
            pipeline.photo_load_count == loads_before)
        {
            const QString why = zev::last_load_failure();
            return QStringLiteral("Couldn't open '%1': %2")
                .arg(zev::path_excerpt(path), why.isEmpty() ? QStringLiteral("it was not loaded") : why);
        }
        const QString failures = answer.failures();
        if (bound.reached())
            return QStringLiteral("Loading '%1': %2 It is shown without what was still being read (its side file "
                                  "or its folder's listing)%3.")
                .arg(zev::path_excerpt(path), bound.why(),
                     failures.isEmpty() ? QString() : QStringLiteral(": ") + failures);
        return failures.isEmpty() ? QString()
                                  : QStringLiteral("Loading '%1': %2.").arg(zev::path_excerpt(path), failures);
    }
    void update_thumbnails() override { browsing.update_thumbnails(); }
    void refresh_known_files() override { newcomers.refresh_known_files(); }
    bool has_photo() const override { return !pipeline.image_input.empty(); }
    void set_remote_brush_file(const QString& path) override { brushes.set_remote_brush_file(path); }
    void set_force_keep_brush(bool keep) override { brushes.set_force_keep_brush(keep); }
    QString load_brush_answer(const QString& path)
    {
        const vel::side_file_keeper::unattended_scope unattended(brushes);
        // A lookup table the brush names that cannot be loaded is the
        // partner's answer too, as it is for "LoadFiles".
        const vel::output_saver::partner_answer answer(outputs);
        brushes.load_brush(path);
        if (!brushes.brush_load_failure().isEmpty())
            return brushes.brush_load_failure();
        const QString failures = answer.failures();
        if (failures.isEmpty())
            return QString();
        return QStringLiteral("Loading the brush '%1': %2.").arg(zev::path_excerpt(path), failures);
    }
    QString own_brush_side_file() const override
    {
        const QString photo = editing.photo_path();
        return photo.isEmpty() ? QString() : QFileInfo(vel::brush_side_file(photo)).absoluteFilePath();
    }
    // Nobody is asked: the photo's own side file that cannot be written (or
    // that another window changed meanwhile) leaves the edits unsaved and
    // says why; a copy under another name is written only over a file that
    // is no photo and no other photo's side file, and only over a brush file.
    QString save_brush(const QString& path, bool pack_planes) override
    {
        const vel::side_file_keeper::unattended_scope unattended(brushes);
        if (path.isEmpty())
        {
            const vel::side_file_keeper::leaving left = brushes.save_before_leaving(false);
            if (left.outcome == vel::side_file_keeper::leave_outcome::stay)
                return QStringLiteral("the edits of '%1' stay unsaved: %2")
                    .arg(editing.photo_path(), brushes.unsaved_edits_reason());
            // Leaving a photo lets a failed write pass when it held no
            // unsaved edits; the partner asked for the side file all the same.
            return left.write.why;
        }
        // Whose the file there is, is read beside the window.
        const std::optional<QString> refusal = brushes.brush_copy_refusal_beside(path, editing.photo_path());
        if (!refusal)
            return QStringLiteral("it could not be written: ") +
                   zev::did_not_answer_within(QStringLiteral("the drive"), vel::outside_read_wait());
        if (!refusal->isEmpty())
            return *refusal;
        const vel::side_file_write_outcome written = brushes.save_brush(path, pack_planes);
        if (written)
            return QString();
        if (written.what == vel::side_file_write_outcome::kind::unanswered)
            return QStringLiteral("it could not be written: ") +
                   zev::did_not_answer_within(QStringLiteral("the drive"), vel::outside_read_wait());
        return QStringLiteral("it could not be written");
    }
    QSize working_photo_size() const override
    {
        const vel::photo_image& rotated = pipeline.image_input_rotated;
        return QSize(rotated.width(), rotated.height());
    }
    QSize brush_plane_size() const override
    {
        const vel::plane& brush = pipeline.document.brush();
        return QSize(brush.width(), brush.height());
    }
    void scale_brush_plane(const QSize& size) override
    {
        pipeline.document.scale_brush_plane(size);
    }
    void update_images() override { services.update_images(false); }
    void set_export_location(const QString& folder) override { emit window.partner_export_folder_set(folder); }
    // The partner's save runs unattended: nobody is asked, and the partner
    // hears what was not saved.
    QString save_single() override
    {
        const vel::side_file_keeper::unattended_scope unattended(brushes);
        const vel::output_saver::partner_answer answer(outputs);
        bool saved = false;
        remote.run_partner_save([this, &saved] { saved = outputs.save_single(false, false); });
        if (saved)
            return QString();
        const QString failures = answer.failures();
        // A save given up before writing (cancelled, or refused while
        // another operation runs) tells nobody else.
        return failures.isEmpty() ? QStringLiteral("the output was not saved") : failures;
    }
    void save_folder() override
    {
        const vel::side_file_keeper::unattended_scope unattended(brushes);
        remote.run_partner_save([this] { emit window.partner_folder_save_asked(); });
    }
    bool is_busy_saving() const override { return remote.is_busy_saving(); }
    bool is_busy_newcomer_queue() const override { return remote.is_busy_newcomer_queue(); }
    bool auto_save_only_when_loading() const override
    {
        return read_setting(stored, vel::setting::auto_save_only_when_loading);
    }
    bool is_auto_save_checked() const override { return editing.edits().auto_save; }
    // The values are the editing state's, set there whether or not a panel
    // is built yet: a built panel shows them and follows the change.
    void set_auto_save_checked(bool checked) override { editing.set_edit(&vel::photo_edits::auto_save, checked); }
    void set_auto_calculate_checked(bool checked) override
    {
        if (editing.edits().auto_ai_mask == checked)
            return;
        editing.set_edit(&vel::photo_edits::auto_ai_mask, checked);
        emit window.auto_ai_mask_changed();
    }
    void set_ignore_orientation_checked(bool checked) override
    {
        editing.set_edit(&vel::photo_edits::ignore_orientation, checked);
    }
    void activate_window() override
    {
        services.window_widget()->activateWindow();
        services.window_widget()->raise();
    }
    void close_window() override
    {
        // The program ends: a box open now, or one the close would open, is
        // answered as Cancel rather than waiting for a person.
        emit window.partner_quit_asked();
    }
    // While a long operation runs, the window closes once it has stopped and
    // the program quits after it.
    void quit_application() override
    {
        if (!operations.defer_quit())
            vel::main_window_environment().quit_application();
    }

private:
    vel::remote_announcer& window;
    vel::window_services& services;
    vel::remote_mode& remote;
    vel::editing_state& editing;
    vel::mask_pipeline& pipeline;
    vel::operation_guard& operations;
    vel::side_file_keeper& brushes;
    vel::output_saver& outputs;
    vel::settings_keeper& stored;
    vel::photo_browser& browsing;
    vel::newcomer_watch& newcomers;
};
}  // namespace

namespace
{
// How soon a partner load's follow-up looks again whether the operation it
// waits for has ended.
constexpr int follow_up_retry_ms = 100;

// Hidden after it was shown: closed (a window never shown is not).
bool window_closed(const QWidget& window)
{
    return window.isHidden() && window.testAttribute(Qt::WA_WState_ExplicitShowHide);
}
}  // namespace

vel::remote_mode::remote_mode(window_services& services, editing_state& editing,
                              mask_pipeline& pipeline, operation_guard& operations, side_file_keeper& brushes,
                              output_saver& outputs, settings_keeper& stored, photo_browser& browsing,
                              newcomer_watch& newcomers)
    : services(services), editing(editing), pipeline(pipeline), operations(operations), brushes(brushes), outputs(outputs),
      stored(stored), browsing(browsing), newcomers(newcomers)
{
}

vel::remote_mode::~remote_mode() = default;

bool vel::remote_mode::start_remote_mode()
{
    qDebug() << "Enabling IPC remote mode";
    std::cout << "Enabling IPC remote mode" << std::endl;
    QGuiApplication::setApplicationDisplayName(QGuiApplication::applicationDisplayName() +
                                               QStringLiteral(" [Remote Mode]"));
    zev::named_parameter<bool>::set("in_remote_mode", true);

    remote_target = std::make_unique<window_remote_target>(announce, services, *this, editing, pipeline, operations,
                                                           brushes, outputs, stored, browsing, newcomers);
    remote_handlers = new vel::remote_commands(*remote_target, services.window_widget());
    // Commands that would load or save inside a long operation wait their
    // turn, as do those that come while values are restored (a side file
    // read back): a value set then would count as restored, not as changed.
    remote_handlers->register_with(ipc_server, [this] { return operations.running() || zev::input_held(); });

    if (ipc_server.listen(vel::main_window_environment().remote_endpoint, true, vel::main_window_environment().remote_port))
        return true;
    qCritical("Failed to start IPC server: %s (%d)", qPrintable(ipc_server.error_string()), ipc_server.error());
    zev::message_box::critical(services.window_widget(), tr("Startup failed"),
                               tr("The IPC remote mode failed to start.\nError: %1 (%2)")
                                   .arg(ipc_server.error_string())
                                   .arg(ipc_server.error()),
                               QMessageBox::Ok);
    // A start that could not do what it was asked to is a failure.
    vel::main_window_environment().exit_process(1);
    return false;
}

void vel::remote_mode::resume_remote_queue()
{
    if (!ipc_server.is_listening())
        return;
    qDebug() << "Staring IPC queue processing.";
    ipc_server.resume();
}

void vel::remote_mode::ipc_do_action(const IPCFunctionArgsType& arguments)
{
    if (remote_handlers != nullptr)
        remote_handlers->ipc_do_action(arguments);
}

void vel::remote_mode::ipc_set_path(const QVariantMap& arguments)
{
    if (remote_handlers != nullptr)
        remote_handlers->ipc_set_path(arguments);
}

void vel::remote_mode::ipc_load_files(const QVariantMap& arguments)
{
    if (remote_handlers != nullptr)
        remote_handlers->ipc_load_files(arguments);
}

void vel::remote_mode::ipc_set_brush(const QVariantMap& arguments)
{
    if (remote_handlers != nullptr)
        remote_handlers->ipc_set_brush(arguments);
}

void vel::remote_mode::ipc_save_brush(const QVariantMap& arguments)
{
    if (remote_handlers != nullptr)
        remote_handlers->ipc_save_brush(arguments);
}

QVariant vel::remote_mode::ipc_query(const QVariantMap& arguments) const
{
    return remote_handlers != nullptr ? remote_handlers->ipc_query(arguments) : QVariant();
}

QVariant vel::remote_mode::ipc_save_before_folder_switch(const QVariantMap& arguments) const
{
    return remote_handlers != nullptr ? remote_handlers->ipc_save_before_folder_switch(arguments) : QVariant();
}

void vel::remote_mode::send_picked_color(const QColor& color)
{
    if (!picked_color)
    {
        // Every feature is on: the partner's colour fields are always offered.
        picked_color = std::make_unique<vel::picked_color_sender>(
            ipc_server, stored.settings, [] { return true; },
            [this](const QString& title, const QString& text) {
                zev::message_box::warning(services.window_widget(), title, text, QMessageBox::Ok);
            });
    }
    picked_color->send_picked_color(color);
}

void vel::remote_mode::send_action_done(const QString& name)
{
    if (action_done_sender)
    {
        action_done_sender(name);
        return;
    }
    if (ipc_server.is_connected())
        ipc_server.send(QStringLiteral("ActionDone"), QVariantMap{{QStringLiteral("Name"), name}});
}

bool vel::remote_mode::partner_command_runs() const
{
    return outputs.partner_command_running;
}

void vel::remote_mode::run_partner_command(const std::function<void()>& command)
{
    const bool earlier = std::exchange(outputs.partner_command_running, true);
    const zev::scope_exit done([this, earlier] { outputs.partner_command_running = earlier; });
    command();
}

void vel::remote_mode::run_partner_save(const std::function<void()>& save)
{
    ++partner_saves_running;
    const zev::scope_exit done([this] { --partner_saves_running; });
    run_partner_command(save);
}

bool vel::remote_mode::run_partner_load(const std::function<void()>& load)
{
    const auto loads_before = pipeline.photo_load_count;
    partner_load_running = true;
    automatic_ai_owed = false;
    {
        const zev::scope_exit ended([this] { partner_load_running = false; });
        run_partner_command(load);
    }
    const bool ask_ai = std::exchange(automatic_ai_owed, false);
    if (pipeline.photo_load_count == loads_before)
        return false;
    const bool save = editing.edits().auto_save &&
                      read_setting(stored, vel::setting::auto_save_only_when_loading);
    // A save that needs no answer of the service is part of the load: what
    // it leaves unsaved is the load's answer.
    if (!ask_ai && (!save || pipeline.ai_mask_present))
    {
        if (save)
            run_partner_save([this] { outputs.auto_save(); });
        return true;
    }
    follow_partner_load(pipeline.photo_load_count, ask_ai, save);
    return true;
}

bool vel::remote_mode::owes_automatic_ai_request()
{
    if (!partner_load_running)
        return false;
    automatic_ai_owed = true;
    return true;
}

bool vel::remote_mode::make_owed_ai_request()
{
    const std::optional<unsigned long long> owed = ai_request_owed_for_load;
    if (!owed || *owed != pipeline.photo_load_count)
        return false;
    // The request of the photo loaded before waits still; its answer would
    // be dropped, and its wait holds this one's: it is given up.
    if (pipeline.ai_mask_busy)
        vel::mask_pipeline::abandon_ai_waits();
    // Owed no more while it is on its way: a save meanwhile follows it.
    ai_request_owed_for_load.reset();
    const unsigned long long placed_before = pipeline.ai_mask_requests_placed;
    emit announce.partner_ai_mask_wanted();
    if (pipeline.ai_mask_requests_placed != placed_before)
        return true;
    // None could be placed (no front, no task): it is owed still.
    if (pipeline.photo_load_count == *owed)
        ai_request_owed_for_load = owed;
    return false;
}

void vel::remote_mode::follow_partner_load(unsigned long long load, bool ask_ai, bool save)
{
    if (ask_ai)
        ai_request_owed_for_load = load;
    ++load_follow_ups;
    QTimer::singleShot(0, services.window_widget(), [this, load, save] {
        --load_follow_ups;
        // A later photo has a follow-up of its own; a closed window none.
        if (pipeline.photo_load_count != load || window_closed(*services.window_widget()))
            return;
        // A save of the photo may have made the request meanwhile.
        const bool ask_ai = ai_request_owed_for_load == load;
        if (!ask_ai && !save)
            return;
        // Started inside another operation's wait, the request's own wait
        // would hold that one: it starts once the operation has ended.
        if (partner_load_running || operations.running())
        {
            ++load_follow_ups;
            QTimer::singleShot(follow_up_retry_ms, services.window_widget(), [this, load, ask_ai, save] {
                --load_follow_ups;
                follow_partner_load(load, ask_ai && ai_request_owed_for_load == load, save);
            });
            return;
        }
        // The request of the photo loaded before waits still: given up here
        // and not by the request, its wait has left the stack before this
        // photo's starts.
        if (ask_ai && pipeline.ai_mask_busy)
        {
            vel::mask_pipeline::abandon_ai_waits();
            follow_partner_load(load, ask_ai, save);
            return;
        }
        ++load_follow_ups;
        const zev::scope_exit ended([this] { --load_follow_ups; });
        // Nobody at the window asked: a failure asks nobody.
        const vel::side_file_keeper::unattended_scope unattended(brushes);
        if (ask_ai)
            make_owed_ai_request();
        if (save && pipeline.photo_load_count == load && !window_closed(*services.window_widget()))
            run_partner_save([this] { outputs.auto_save(); });
    });
}

bool vel::remote_mode::is_busy_saving() const
{
    return outputs.busy_saving || partner_saves_running > 0 || load_follow_ups > 0;
}

bool vel::remote_mode::is_busy_newcomer_queue() const
{
    return newcomers.queue_busy();
}
