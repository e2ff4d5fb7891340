// The step machine that carries one task record through its steps on a
// TaskWorkerThread. It never calls a service client: orders and images go out
// as signals, and the service's answers come back as queued invocations of its
// slots by name ("start", "params_from_ml_service", "data_from_ml_service",
// "sent_to_rvq", "service_error").
//
// A failing step writes its text into the record's error and ends the task;
// done is emitted exactly once, and from then on the worker touches the record
// no more and ignores every further call.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QRect>
#include <QString>

#include "ml/enums.h"
#include "ml/ml_service_io_def.h"
#include "ml/task_info.h"
#include "toolkit/metadata/metadata_spec_list.h"

class TaskWorker : public QObject
{
    Q_OBJECT

public:
    explicit TaskWorker(task_info* info, QObject* parent = nullptr);

    task_info* task() const { return info; }

signals:
    void step_done(task_info* info, task_step step);
    void create_new_order_at_service(task_info* info, enums::StableOrderCode order_code);
    void submit_data_to_service(task_info* info, void* order_context, QByteArray data);
    void send_to_rvq(task_info* info, zev::metadata_spec_list metadata);
    // The task has ended: a success when the record's error is empty.
    void done(task_info* info);

public slots:
    void start();
    void params_from_ml_service(enums::StableOrderCode order_code, ml_service_input_def def, void* order_context);
    void params_from_ml_service(enums::StableOrderCode order_code, ml_service_input_def def);
    void data_from_ml_service(enums::StableOrderCode order_code, ml_service_output_def def, QJsonObject obj);
    void sent_to_rvq();
    // The service could not serve the current step (no order, a failed order,
    // an image for an order that has ended): ends the task with the message.
    void service_error(QString message);

private slots:
    void execute_task_step();

private:
    void do_step_done(task_step step, bool go_on);
    // Writes text into the record's error and ends the task.
    void fail(const QString& text);
    void end_task();

    // Image preparation (task_worker_prepare.cpp).
    void prepare_sd(const ml_service_input_def& def);
    void prepare_hd(const ml_service_input_def& def);
    void prepare_shadow_gen(const ml_service_input_def& def);
    // Encodes a 24-bit bitmap as the JPEG a network receives; false on failure.
    static bool encode_network_jpeg(FIBITMAP* bitmap, QByteArray& bytes);

    // Results (task_worker_results.cpp).
    // The mask, or null with the task failed (and its record possibly
    // freed). A mask larger than the network's output size is refused.
    FIBITMAP* load_mask_from_memory(const QByteArray& bytes, const ml_service_output_def& def);
    // Loads the mask into the record in place of the one it holds; false,
    // with the record left untouched, when the task failed.
    bool store_result_mask(const QByteArray& bytes, const ml_service_output_def& def);
    void receive_sd_result(const QByteArray& bytes, const ml_service_output_def& def, QRect precise, QRect expanded);
    void receive_hd_result(const QByteArray& bytes, const ml_service_output_def& def);
    void receive_generated_shadow(const QByteArray& bytes, const ml_service_output_def& def);
    void process_alpha_mask();
    void process_shadow();

    // File-to-file steps (task_worker_file_steps.cpp).
    void read_metadata();
    void load_image();
    void apply_alpha_mask();
    void apply_shadow();
    void save_result();
    void write_tags();

    // The photo's size, or false (with the task failed, naming step) when the record holds no photo.
    bool photo_size(const char* step, int& width, int& height);

    task_info* info;
    bool ended = false;
};
