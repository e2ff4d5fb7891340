// The AI mask and shadow requests: what is missing is asked of the
// machine-learning front, each answer is awaited in a local event loop, and
// the results are stored for the photo they were asked for.
#include "src/pipeline/mask_pipeline.h"

#include <algorithm>
#include <any>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

#include "ml/ml_integration.h"
#include "ml/ml_service_interface.h"
#include "ml/ml_task_handle.h"
#include "src/pipeline/ai_request_choices.h"
#include "toolkit/core/console_lines.h"
#include "toolkit/core/scope.h"
#include "toolkit/core/timer.h"
#include "toolkit/widgets/message_box.h"

namespace vel
{
namespace
{
class request_wait;
// The phases waiting now, innermost last; GUI thread only.
std::vector<request_wait*> waiting_phases;

// One request phase: the handle, the phase's done flag, and the local loop
// that waits until the handle finishes, is lost, or the application quits.
// It is the context of the phase's connections, so a signal that comes after
// the phase was left reaches nothing. A save that needs the phase's answer
// follows it in a loop of its own, which the phase's end quits too.
class request_wait : public QObject
{
public:
    // busy_flag, when given, is cleared as the phase ends: its answer (or
    // its loss) is in, also while the call that placed it has not yet left
    // its wait (a save that followed it runs inside that wait).
    request_wait(zev::ml_task_handle* request, const ai_request_tag& tag, bool* busy_flag = nullptr)
        : handle(request), tag(tag), busy_flag(busy_flag)
    {
        connect(handle, &QObject::destroyed, this, [this] { end(); });
        if (QCoreApplication* application = QCoreApplication::instance())
            connect(application, &QCoreApplication::aboutToQuit, this, [this] { end(); });
    }
    // A handle still running when the phase is left goes with its task.
    ~request_wait() override
    {
        if (!done && handle)
            handle->deleteLater();
    }

    void finish()
    {
        done = true;
        end();
    }
    // True when the handle finished; false when the wait ended without it.
    bool wait()
    {
        if (!done && handle)
        {
            waiting_phases.push_back(this);
            // The user's input runs meanwhile, held or not: the answer can
            // take minutes, and the window must answer (a close abandons
            // the wait).
            loop.exec();
            waiting_phases.erase(std::find(waiting_phases.begin(), waiting_phases.end(), this));
        }
        return done;
    }
    // Ends the wait without an answer.
    void abandon() { end(); }
    // Returns once the phase has ended, answered or not, while the events go
    // on; false when the follower's loop was ended otherwise (the
    // application exits). Called from inside the phase's own wait, so the
    // phase outlives the follower.
    bool follow()
    {
        if (!ended)
        {
            QEventLoop follower;
            followers.push_back(&follower);
            follower.exec();
            followers.erase(std::find(followers.begin(), followers.end(), &follower));
        }
        return ended;
    }
    // Ends the followers' waits; the phase goes on.
    void stop_followers()
    {
        for (QEventLoop* follower : followers)
            follower->quit();
    }
    bool has_ended() const { return ended; }
    bool is_mask_phase() const { return busy_flag != nullptr; }

    QPointer<zev::ml_task_handle> handle;
    const ai_request_tag tag;
    bool done = false;

private:
    void end()
    {
        ended = true;
        if (busy_flag != nullptr)
            *busy_flag = false;
        loop.quit();
        for (QEventLoop* follower : followers)
            follower->quit();
    }

    bool* const busy_flag;
    bool ended = false;
    QEventLoop loop;
    std::vector<QEventLoop*> followers;
};

// The phase waiting now that has not ended and that wanted takes,
// innermost first; null when none.
template <typename Wanted>
request_wait* running_phase(const Wanted& wanted)
{
    for (auto phase = waiting_phases.rbegin(); phase != waiting_phases.rend(); ++phase)
        if (wanted(**phase) && !(*phase)->has_ended())
            return *phase;
    return nullptr;
}

QString no_answer_in_time_why()
{
    return QCoreApplication::translate("MainWindow", "the service gave no answer in time");
}

// Why a mask request failed, in the words of a save not made for it.
QString mask_failure_why(bool no_answer_in_time, const QString& detail, bool service_reachable)
{
    if (!service_reachable)
        return QCoreApplication::translate("MainWindow", "no machine-learning service could be reached");
    if (no_answer_in_time)
        return no_answer_in_time_why();
    return QCoreApplication::translate("MainWindow", "the service answered with an error: %1").arg(detail);
}

void log_progress(int steps_done, int steps_total)
{
    const float percent = steps_total > 0 ? float(steps_done) / float(steps_total) * 100.0f : 0.0f;
    qDebug("ML Task progress: %.1f%% (%d/%d steps completed).", double(percent), steps_done, steps_total);
}

std::ostream& operator<<(std::ostream& out, const QSize& size)
{
    return out << size.width() << "x" << size.height();
}

// The delivered 8-bit mask moved out of the handle's result; empty when the
// result holds none.
plane take_mask(zev::ml_task_handle* handle)
{
    if (!handle)
        return plane();
    std::any result = handle->take_result();
    plane* mask = std::any_cast<plane>(&result);
    return mask ? std::move(*mask) : plane();
}
}  // namespace

void mask_pipeline::stop_following_ai_waits()
{
    for (request_wait* phase : waiting_phases)
        phase->stop_followers();
}

void mask_pipeline::abandon_ai_waits()
{
    if (!waiting_phases.empty())
        qInfo("The AI requests waiting for their answers (%d) are given up.", int(waiting_phases.size()));
    for (request_wait* phase : waiting_phases)
        phase->abandon();
}

void pipeline_window::tell_ai_failure(const QString& title, const QString& text)
{
    zev::message_box::critical(box_parent(), title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void mask_pipeline::use_ml_front(zev::ml_integration* front)
{
    ml_front = front;
    if (front)
        can_generate_shadow_masks = [front] { return front->can_generate_shadow_masks(); };
    else
        can_generate_shadow_masks = [] { return false; };
}

void mask_pipeline::note_photo_loaded(const QString& path)
{
    editing.set_loaded_photo_path(path);
    ++photo_load_count;
    // The lean measured belongs to the photo before: this one is turned by
    // the dial alone until its own is measured. So does the subject's box:
    // this photo's is searched afresh, not after the photo before's wait.
    auto_rotation = 0;
    rect_border = QRect();
    border_search_first_call = true;
    border_behind = true;
}

QString mask_pipeline::photo_path() const
{
    const QString shown = editing.photo_path();
    return shown.isEmpty() ? editing.loaded_photo_path() : shown;
}

ai_request_tag mask_pipeline::current_photo_tag() const
{
    return {photo_path(), photo_load_count, static_cast<const void*>(image_input.impl.bitmap())};
}

void mask_pipeline::calc_ai_mask(const std::function<void()>& done, bool force)
{
    if (zev::debug_lines_printed())
        std::cout << "__PRETTY_FUNCTION__: " << __PRETTY_FUNCTION__ << " !!aimask: 1 !!image_input: "
              << int(!image_input.empty()) << " force: " << int(force) << " \n";
    const zev::scope_logger trace(std::string("###TRACE vel_mainwindow_logic:") + std::to_string(__LINE__) + "\t" +
                                  __PRETTY_FUNCTION__);
    // Whatever the way out, the thumbnails' running sign goes.
    const zev::scope_exit idle([this] {
        ai_mask_state = 0;
        window.repaint_thumbnails();
    });
    if (image_input.empty())
    {
        if (done)
            done();
        return;
    }
    // Another call waits for its answer, or the window is still being built:
    // that call, or the finished window, decides; this one asks nothing.
    if (ai_mask_busy || !construction_finished)
    {
        qDebug() << "An AI request is already waiting, or the window is not ready; this one asks for nothing.";
        return;
    }

    zev::timer timer("calc_ai_mask");
    // The front's answer (use_ml_front), asked once for the whole call.
    const bool can_shadow = can_generate_shadow_masks();
    // From here done runs on every way out, also when no request could be
    // placed or none was answered: its caller waits for it to re-enable the
    // buttons it disabled.
    const std::function<void()> finish = done;
    const zev::scope_exit run_done([&finish] {
        if (finish)
            finish();
    });
    if (!ml_front)
    {
        qWarning() << "No machine-learning service is connected; no AI mask is asked for.";
        return;
    }

    ++ai_calls_running;
    const zev::scope_exit call_ended([this] { --ai_calls_running; });
    const ai_request_tag tag = current_photo_tag();

    // A shadow is made from the cut-out: without the mask that was asked
    // for, none is asked.
    bool mask_stored = true;
    if (!ai_mask_present || force)
    {
        // Only the mask phase holds off other calls: a photo loaded while the
        // shadow is made asks for its own mask at once.
        ai_mask_busy = true;
        const zev::scope_exit not_busy([this] { ai_mask_busy = false; });
        // The settings as they are when the request goes out.
        const pipeline_controls now = build_controls();
        const bool hd_mode = ai_hd_mode(ml_front->hd_mode_available(), now.allow_hd_mode_toggle, now.use_hd_mode);
        zev::ml_task_handle* handle = ml_front->get_background_mask(image_input, hd_mode);
        if (!handle)
        {
            qWarning() << "The machine-learning front gave no task for the AI mask; it is not started.";
            return;
        }
        ++ai_mask_requests_placed;
        mask_missed_why.clear();
        ai_mask_state = 2;
        window.set_ai_progress(0);
        window.repaint_thumbnails();

        request_wait wait(handle, tag, &ai_mask_busy);
        QObject::connect(handle, &zev::ml_task_handle::finished, &wait, [this, &wait, &mask_stored, &timer, tag](bool success) {
            wait.handle->deleteLater();
            mask_stored = get_ai_mask(success, wait.handle, tag, &timer);
            wait.finish();
        });
        QObject::connect(handle, &zev::ml_task_handle::failed, &wait,
                         [this, &wait, tag](zev::ml_task_error error, const QString& detail) {
                             qDebug("Task failed: '%s' (%d).", qUtf8Printable(detail), int(error));
                             // Asked when it failed: a service that went away is none reachable.
                             const MLServiceInterface* service = ml_front ? ml_front->service() : nullptr;
                             mask_missed_for = tag;
                             mask_missed_why = mask_failure_why(wait.handle && wait.handle->no_answer_in_time, detail,
                                                                service && service->isAvailable());
                             if (tag != current_photo_tag())
                                 return;
                             window.tell_ai_failure(
                                 QCoreApplication::translate("MainWindow", "Error while getting AI mask"),
                                 QCoreApplication::translate("MainWindow", "Error while getting AI mask: ") + detail);
                         });
        QObject::connect(handle, &zev::ml_task_handle::progress, &wait, [this, can_shadow](int steps, int total) {
            log_progress(steps, total);
            window.set_ai_progress(ai_progress_value(ai_phase::mask, can_shadow, steps, total));
        });
        if (!wait.wait())
        {
            qWarning() << "The AI mask request ended without an answer.";
            mask_missed_for = tag;
            mask_missed_why = no_answer_in_time_why();
            return;
        }
        timer.checkpoint("calculate AI mask");
        ai_mask_state = 0;
    }
    if (!mask_stored)
        return;

    QCoreApplication::processEvents();

    if (can_shadow && (!ai_shadow_present || force) && tag == current_photo_tag() && !image_input_rotated.empty())
    {
        view_image image_for_ai(image_input_rotated.width(), image_input_rotated.height());
        {
            zev::timer compose_timer("calculating input image for AI shadow");
            auto params = default_parameters(vel::view_mode::composite);
            params->image_ai_shadow = nullptr;
            params->image_result = &image_for_ai;
            params->crop = QRectF(document.crop().toRect());
            params->overlay = false;
            show_presence_progress = false;
            update_images(params, false);
            show_presence_progress = true;
        }
        const QSize image_for_ai_size = image_for_ai.size();
        // Handed over as it is: the request's thread makes its bitmap.
        zev::ml_task_handle* handle = ml_front->generate_shadow_mask(std::move(image_for_ai), rect_border);
        if (!handle)
        {
            qWarning() << "The machine-learning front gave no task for the AI shadow; it is not started.";
            return;
        }
        if (zev::debug_lines_printed())
            std::cout << "\"AI Shadow Task given \": AI Shadow Task given image_for_ai.size(): " << image_for_ai_size
                      << " MainWindow::instance->le_open_file_input->text(): " << photo_path().toStdString()
                      << " rect_border: " << rect_border.left() << ":" << rect_border.top() << " "
                      << rect_border.width() << "x" << rect_border.height() << " \n";
        window.set_ai_progress(50);
        window.repaint_thumbnails();

        request_wait wait(handle, tag);
        QObject::connect(handle, &zev::ml_task_handle::finished, &wait, [this, &wait, &timer, tag](bool success) {
            wait.handle->deleteLater();
            get_ai_shadow(success, wait.handle, tag, &timer);
            wait.finish();
        });
        QObject::connect(handle, &zev::ml_task_handle::failed, &wait,
                         [this, tag](zev::ml_task_error error, const QString& detail) {
                             if (error == zev::ml_task_error::unsupported_by_process)
                             {
                                 window.set_ai_progress(100);
                                 return;
                             }
                             qDebug("Task failed: '%s' (%d).", qUtf8Printable(detail), int(error));
                             if (tag != current_photo_tag())
                                 return;
                             window.tell_ai_failure(
                                 QCoreApplication::translate("MainWindow", "Error while getting AI shadow"),
                                 QCoreApplication::translate("MainWindow", "Error while getting AI shadow: ") + detail);
                         });
        QObject::connect(handle, &zev::ml_task_handle::progress, &wait, [this](int steps, int total) {
            log_progress(steps, total);
            window.set_ai_progress(ai_progress_value(ai_phase::shadow, true, steps, total));
        });
        if (!wait.wait())
            qWarning() << "The AI shadow request ended without an answer.";
        timer.checkpoint("calculate AI shadow");
    }
}

bool mask_pipeline::ai_mask_for_save(bool may_ask)
{
    // Without a service (none set up, or its connection string refused) no
    // mask can come: the save writes what the user made, as it always has.
    if (image_input.empty() || ml_front == nullptr || !ml_front->is_started())
        return true;
    const ai_request_tag tag = current_photo_tag();
    if (!may_ask)
    {
        // This photo's request on its way (its mask, then its shadow) is the
        // save's; nothing more is asked of the service.
        bool followed_own = false;
        while (request_wait* phase = running_phase([&tag](const request_wait& p) { return p.tag == tag; }))
        {
            followed_own = true;
            if (!phase->follow() || tag != current_photo_tag())
                return false;
        }
        return has_ai_mask_answer() || !followed_own;
    }
    // A request whose mask is on its way holds off new ones: the save waits
    // for it. This photo's answer is the save's; another photo's is dropped
    // as it comes, and this photo then asks its own.
    bool followed_own = false;
    while (request_wait* phase = running_phase([](const request_wait& p) { return p.is_mask_phase(); }))
    {
        followed_own = followed_own || phase->tag == tag;
        if (!phase->follow() || tag != current_photo_tag())
            return false;
    }
    if (has_ai_mask_answer() && ai_shadow_present)
        return true;
    // Its own request ended unanswered (failed, timed out, given up): asking
    // again would only double the wait.
    if (followed_own && !has_ai_mask_answer())
        return false;
    calc_ai_mask({}, false);
    return tag == current_photo_tag() && has_ai_mask_answer();
}

bool mask_pipeline::has_ai_mask_answer() const
{
    // A uniform answer is an answer too: the service found no subject.
    return ai_mask_present || mask_answered_for == current_photo_tag();
}

QString mask_pipeline::ai_mask_missing_why() const
{
    if (mask_missed_for == current_photo_tag() && !mask_missed_why.isEmpty())
        return mask_missed_why;
    return no_answer_in_time_why();
}

bool mask_pipeline::get_ai_mask(bool ok, zev::ml_task_handle* handle, const ai_request_tag& tag,
                                zev::timer* call_timer)
{
    if (!ok)
        return false;
    if (tag != current_photo_tag())
    {
        qDebug().noquote() << "The AI mask for" << tag.path << "came after another photo was loaded; it is dropped.";
        return false;
    }
    std::optional<zev::timer> own_timer;
    zev::timer& timer = call_timer != nullptr ? *call_timer : own_timer.emplace("get_ai_mask");
    plane mask = take_mask(handle);
    if (mask.empty() || mask.size() != image_input.size())
    {
        mask_missed_for = tag;
        mask_missed_why = QCoreApplication::translate("MainWindow",
                                                      "the service answered with no mask of the photo's size");
        window.tell_ai_failure(
            QCoreApplication::translate("MainWindow", "Error while getting AI mask"),
            QCoreApplication::translate("MainWindow", "Error while getting AI mask: ") +
                QCoreApplication::translate("MainWindow", "The service gave no mask of the photo's size."));
        return false;
    }
    show_presence_progress = false;
    zev::scope_exit presence([this] { show_presence_progress = true; });
    document.set_ai_mask(std::move(mask));
    mask_answered_for = tag;
    // Bucket fills flood the working mask made from the new mask.
    polygon_drawing_stale();
    timer.checkpoint("get ai mask");
    window.update_optimizer_histogram();
    timer.checkpoint("update_histogram");
    update_image_mask_combined_rotated();
    timer.checkpoint("update_image_mask_combined_rotated");
    if (zev::debug_lines_printed())
        std::cout << "\"AI Mask Task gave \": AI Mask Task gave image_ai_mask_original.size(): "
              << document.ai_mask().size() << " MainWindow::instance->le_open_file_input->text(): "
              << photo_path().toStdString() << " \n";
    if (shown_view_mode() == vel::view_mode::mask)
        window.set_main_view_scene_rect(QRectF(0, 0, document.ai_mask().width(), document.ai_mask().height()));
    std::unique_ptr<update_images_parameters> params;
    update_images(params, false);
    timer.checkpoint("update_images");
    return true;
}

void mask_pipeline::get_ai_shadow(bool ok, zev::ml_task_handle* handle, const ai_request_tag& tag,
                                  zev::timer* call_timer)
{
    if (!ok || !handle)
        return;
    if (tag != current_photo_tag())
    {
        qDebug().noquote() << "The AI shadow for" << tag.path << "came after another photo was loaded; it is dropped.";
        return;
    }
    std::optional<zev::timer> own_timer;
    zev::timer& timer = call_timer != nullptr ? *call_timer : own_timer.emplace("get_ai_shadow");
    plane shadow = take_mask(handle);
    if (shadow.empty() || shadow.size() != image_input_rotated.size())
    {
        window.tell_ai_failure(
            QCoreApplication::translate("MainWindow", "Error while getting AI shadow"),
            QCoreApplication::translate("MainWindow", "Error while getting AI shadow: ") +
                QCoreApplication::translate("MainWindow", "The service gave no shadow of the photo's size."));
        return;
    }
    shadow.invert();
    document.set_ai_shadow(std::move(shadow), current_rotation());
    timer.checkpoint("get ai shadow");
    window.update_optimizer_histogram();
    timer.checkpoint("update_histogram");
    update_image_mask_combined_rotated();
    timer.checkpoint("update_image_mask_combined_rotated");
    if (zev::debug_lines_printed())
        std::cout << "\"AI Shadow Task gave \": AI Shadow Task gave image_ai_shadow_original.size(): "
              << document.ai_shadow().size() << " MainWindow::instance->le_open_file_input->text(): "
              << photo_path().toStdString() << " \n";
    std::unique_ptr<update_images_parameters> params;
    update_images(params, false);
    timer.checkpoint("update_images");
}
}  // namespace vel
