/*
 * Drives one task by the first entry of the record's remaining_steps. execute_task_step starts
 * that step, and do_step_done removes the entry and, when told to go on, schedules the next one
 * through the event loop. An order step breaks this chain: the worker then idles until a service
 * answer arrives, checks that it fits the current step and hands it to a prepare or receive
 * method. A failure passes through fail into end_task, which sets ended. The record may be freed
 * once done is emitted, so the slots for answers test ended before they touch info.
 */
#include "ml/task_worker.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTimer>

#include <FreeImage.h>

#include "ml/task_worker_thread.h"
#include "toolkit/image/image_freeimage.h"

namespace
{
// Gives names only to the steps that wait for a service answer, for the warnings in
// execute_task_step; other steps appear as their number.
QString step_name(task_step step)
{
    switch (step)
    {
        case task_step::prepare_sd:
            return QStringLiteral("prepare_sd");
        case task_step::prepare_hd:
            return QStringLiteral("prepare_hd");
        case task_step::prepare_shadow_gen:
            return QStringLiteral("prepare_shadow_gen");
        case task_step::receive_sd_result:
            return QStringLiteral("receive_sd_result");
        case task_step::receive_hd_result:
            return QStringLiteral("receive_hd_result");
        case task_step::receive_generated_shadow:
            return QStringLiteral("receive_generated_shadow");
        default:
            return QString::number(int(step));
    }
}

// A box as the service sends it: [left, top, right, bottom], right and bottom
// exclusive. Whole numbers are kept in 64 bits until the box is clipped.
struct box_reading
{
    bool valid = false;  // an array of four elements
    int json_type = 0;
    int length = 0;
    qint64 left = 0, top = 0, right = 0, bottom = 0;

    QString text() const { return QStringLiteral("[%1, %2, %3, %4]").arg(left).arg(top).arg(right).arg(bottom); }

    // The part inside a width x height image as a rectangle with inclusive
    // corners; empty when nothing of the box lies inside.
    QRect clipped(int width, int height) const
    {
        // Clipping comes before the narrowing to int, so the casts cannot overflow. In a 100 x 80
        // image, [-5, 10, 120, 50] becomes 0, 10, 100, 50, and taking 1 off the exclusive edges
        // gives the inclusive corners (0, 10) and (99, 49).
        const qint64 x1 = qMax<qint64>(left, 0), y1 = qMax<qint64>(top, 0);
        const qint64 x2 = qMin<qint64>(right, width), y2 = qMin<qint64>(bottom, height);
        if (x2 <= x1 || y2 <= y1)
            return {};
        return QRect(QPoint(int(x1), int(y1)), QPoint(int(x2 - 1), int(y2 - 1)));
    }
};

box_reading read_box(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // A missing key or a value that is no array turns into an empty array, so it fails the length
    // test below; the type and length are kept for the caller's error text.
    const QJsonArray array = value.toArray();
    box_reading reading;
    reading.json_type = int(value.type());
    reading.length = array.size();
    if (array.size() != 4)
        return reading;
    reading.left = array.at(0).toInt();
    reading.top = array.at(1).toInt();
    reading.right = array.at(2).toInt();
    reading.bottom = array.at(3).toInt();
    reading.valid = true;
    return reading;
}
}  // namespace

TaskWorker::TaskWorker(task_info* task, QObject* parent) : QObject(parent), info(task)
{
    zev::image_freeimage::initialise_libraries();
}

void TaskWorker::start()
{
    if (info->handed_photo)
    {
        info->original_image = info->handed_photo();
        // Dropping the function also releases whatever it captured. If it returned null,
        // photo_size reports the missing photo to the step that asks for it.
        info->handed_photo = nullptr;
    }
    execute_task_step();
}

void TaskWorker::end_task()
{
    if (ended)
        return;
    // Set before anything is emitted, so a call that comes back in while done is being handled
    // does nothing.
    ended = true;
    // From here on the front finds no worker for the record, so no answer is
    // routed to a worker that is about to go.
    TaskWorkerThread::forget_worker(info);
    // This must stay the last use of info, as a receiver of done may free the record.
    emit done(info);
}

// The text is stored before end_task because receivers of done tell success from failure by it.
// Callers must return right after this call without reading info again.
void TaskWorker::fail(const QString& text)
{
    if (ended)
        return;
    info->error = text;
    end_task();
}

void TaskWorker::execute_task_step()
{
    if (ended)
        return;
    // Tested before the cancelled flag: a task with no steps left ends as a success even if it is
    // cancelled just before this call.
    if (info->remaining_steps.isEmpty())
    {
        end_task();
        return;
    }
    if (info->cancelled)
    {
        fail(QStringLiteral("Cancelled"));
        return;
    }
    // The entry stays at the head of the list while its step runs; do_step_done removes it, and
    // the answer slots compare against it.
    const task_step step = info->remaining_steps.first();
    switch (step)
    {
        case task_step::read_metadata:
            read_metadata();
            break;
        case task_step::load_image:
            load_image();
            break;
        case task_step::process_alpha_mask:
            process_alpha_mask();
            break;
        case task_step::apply_alpha_mask:
            apply_alpha_mask();
            break;
        case task_step::process_shadow:
            process_shadow();
            break;
        case task_step::apply_shadow:
            apply_shadow();
            break;
        case task_step::save_result:
            save_result();
            break;
        case task_step::write_tags:
            write_tags();
            break;
        case task_step::order_sd:
        case task_step::order_hd:
            // The order step counts as done once the order is emitted. Passing false stops the
            // chain here, with the matching prepare step at the head, waiting for
            // params_from_ml_service.
            emit create_new_order_at_service(info, info->order_code);
            do_step_done(step, false);
            break;
        case task_step::order_shadow_gen:
            emit create_new_order_at_service(info, info->shadow_order_code);
            do_step_done(task_step::order_shadow_gen, false);
            break;
        case task_step::send_to_rvq:
            // The entry is left in the list until sent_to_rvq confirms it and resumes the chain.
            emit send_to_rvq(info, info->metadata);
            break;
        // Nothing is removed here or for the receive steps below, so the step stays current and a
        // later answer can still serve it.
        case task_step::prepare_sd:
        case task_step::prepare_hd:
        case task_step::prepare_shadow_gen:
            qWarning("%s hit task_step::%s. Should be via params_from_ml_service.", Q_FUNC_INFO,
                     qUtf8Printable(step_name(step)));
            break;
        case task_step::receive_sd_result:
        case task_step::receive_hd_result:
        case task_step::receive_generated_shadow:
            qWarning("%s hit task_step::%s. Should be via data_from_ml_service.", Q_FUNC_INFO,
                     qUtf8Printable(step_name(step)));
            break;
        default:
            fail(QStringLiteral("Unknown task step %1.").arg(int(step)));
            break;
    }
}

void TaskWorker::do_step_done(task_step step, bool go_on)
{
    if (ended)
        return;
    // A cancellation during a step takes effect here: the step is not reported as done and the
    // task ends with an error.
    if (info->cancelled)
    {
        fail(QStringLiteral("Cancelled"));
        return;
    }
    if (info->remaining_steps.isEmpty())
    {
        qWarning("%s(%d, %d) called but step list is empty.", Q_FUNC_INFO, int(step), go_on ? 1 : 0);
    }
    else
    {
        // A mismatch is only logged; the head entry is removed all the same, whichever step it
        // names.
        if (info->remaining_steps.first() != step)
            qWarning("%s(%d, %d) called but current step is %d.", Q_FUNC_INFO, int(step), go_on ? 1 : 0,
                     int(info->remaining_steps.first()));
        info->remaining_steps.removeFirst();
    }
    emit step_done(info, step);
    // Going through the event loop lets queued slot calls run between steps and keeps steps from
    // nesting on the stack. With this as the context, the call is dropped if the worker is
    // destroyed first.
    if (go_on)
        QTimer::singleShot(0, this, &TaskWorker::execute_task_step);
}

void TaskWorker::params_from_ml_service(enums::StableOrderCode order_code, ml_service_input_def def,
                                        void* order_context)
{
    if (ended)
        return;
    // Stored ahead of the checks, so the record carries the latest handle and parameters even when
    // the answer is then refused.
    info->order_context = order_context;
    info->parameters = def.parameters;

    // The order code decides which steps may take this answer; for instance, parameters of the
    // main order are refused while prepare_shadow_gen is current.
    QList<task_step> allowed;
    if (order_code == info->order_code)
        allowed = {task_step::prepare_sd, task_step::prepare_hd};
    else if (order_code == info->shadow_order_code)
        allowed = {task_step::prepare_shadow_gen};
    else
        return fail(QStringLiteral("params_from_ml_service: Unimplemented order_code %1.").arg(int(order_code)));

    if (info->remaining_steps.isEmpty())
        return fail(QStringLiteral("Received params from ML service but remaining steps is empty."));
    const task_step step = info->remaining_steps.first();
    if (!allowed.contains(step))
        return fail(QStringLiteral("Received params from ML service but current step %1 isn't a receive one.")
                        .arg(int(step)));

    // The service names the size; every photo would be scaled to it.
    if (def.width > max_network_edge || def.height > max_network_edge)
        return fail(QStringLiteral("The network asks for an input of %1 x %2 pixels; the most this program prepares "
                                   "is %3 x %3.")
                        .arg(def.width)
                        .arg(def.height)
                        .arg(max_network_edge));

    if (step == task_step::prepare_sd)
        prepare_sd(def);
    else if (step == task_step::prepare_hd)
        prepare_hd(def);
    else
        prepare_shadow_gen(def);
}

void TaskWorker::params_from_ml_service(enums::StableOrderCode order_code, ml_service_input_def def)
{
    // For answers without an order handle; this sets the record's order_context to null.
    params_from_ml_service(order_code, std::move(def), nullptr);
}

void TaskWorker::data_from_ml_service(enums::StableOrderCode order_code, ml_service_output_def def, QJsonObject obj)
{
    if (ended)
        return;
    // A missing or non-text image yields empty bytes, which are passed on to the receive method
    // without a check here.
    const QByteArray bytes = QByteArray::fromBase64(obj.value(QStringLiteral("image")).toString().toLatin1());

    QList<task_step> allowed;
    box_reading precise;
    box_reading expanded;
    if (order_code == info->order_code)
    {
        allowed = {task_step::receive_sd_result, task_step::receive_hd_result};
        // Both boxes are required for every answer to the main order, including an HD result,
        // although only receive_sd_result is given them.
        precise = read_box(obj, QStringLiteral("precise_bb"));
        if (!precise.valid)
            return fail(QStringLiteral("No valid precise bounding box received: type=%1, when converted to array "
                                       "length is %2.")
                            .arg(precise.json_type)
                            .arg(precise.length));
        expanded = read_box(obj, QStringLiteral("expanded_bb"));
        if (!expanded.valid)
            return fail(QStringLiteral("No valid expanded bounding box received: type=%1, when converted to array "
                                       "length is %2.")
                            .arg(expanded.json_type)
                            .arg(expanded.length));
    }
    else if (order_code == info->shadow_order_code)
    {
        allowed = {task_step::receive_generated_shadow};
    }
    else
    {
        return fail(QStringLiteral("Unimplemented net_role %1.").arg(int(order_code)));
    }

    if (info->remaining_steps.isEmpty())
        return fail(QStringLiteral("Received data from ML service but remaining steps is empty."));
    const task_step step = info->remaining_steps.first();
    if (!allowed.contains(step))
        return fail(
            QStringLiteral("Received data from ML service but current step %1 isn't a receive one.").arg(int(step)));

    if (step == task_step::receive_sd_result)
    {
        // The boxes are scaled from the network's output image to the photo:
        // they must lie in an output image of known size.
        if (def.width <= 0 || def.height <= 0)
            return fail(QStringLiteral("The service gave no output image size for the bounding boxes %1 and %2.")
                            .arg(precise.text(), expanded.text()));
        // A box that sticks out of the network image is trimmed and accepted; the task fails only
        // when nothing of it remains. The error text quotes the box as received, before trimming.
        const QRect precise_box = precise.clipped(def.width, def.height);
        const QRect expanded_box = expanded.clipped(def.width, def.height);
        const auto outside = [&def](const char* name, const box_reading& reading) {
            return QStringLiteral("The %1 bounding box %2 is empty or lies outside the network image of %3 x %4.")
                .arg(QLatin1String(name), reading.text())
                .arg(def.width)
                .arg(def.height);
        };
        if (precise_box.isEmpty())
            return fail(outside("precise", precise));
        if (expanded_box.isEmpty())
            return fail(outside("expanded", expanded));
        receive_sd_result(bytes, def, precise_box, expanded_box);
    }
    else if (step == task_step::receive_hd_result)
        receive_hd_result(bytes, def);
    else
        receive_generated_shadow(bytes, def);
}

void TaskWorker::sent_to_rvq()
{
    if (ended)
        return;
    if (info->remaining_steps.isEmpty())
        return fail(QStringLiteral("Was sent to RvQ but remaining steps is empty."));
    // A confirmation that arrives while another step is current ends the task instead of removing
    // the wrong entry.
    if (info->remaining_steps.first() != task_step::send_to_rvq)
        return fail(QStringLiteral("Was sent to RvQ but current step isn't so send to RvQ."));
    do_step_done(task_step::send_to_rvq, true);
}

void TaskWorker::service_error(QString message)
{
    fail(message);
}

// On false the task has already ended, so the calling step must return at once and leave the
// record alone; width and height are then unchanged.
bool TaskWorker::photo_size(const char* step, int& width, int& height)
{
    if (!info->original_image)
    {
        fail(QStringLiteral("%1: the task holds no photo.").arg(QLatin1String(step)));
        return false;
    }
    width = int(FreeImage_GetWidth(info->original_image));
    height = int(FreeImage_GetHeight(info->original_image));
    return true;
}
