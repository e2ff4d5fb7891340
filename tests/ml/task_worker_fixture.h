// Helpers of the task worker tests: a worker on a real TaskWorkerThread,
// driven by queued invocations by slot name as the front drives it, with
// everything it reports recorded in order on the GUI thread; bitmaps in the
// record's bottom-up row order made from and read into QImages; masks as PNGs
// written by Qt; and a reader of JPEG markers.
#pragma once

#include <functional>
#include <ostream>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <FreeImage.h>

#include "ml/enums.h"
#include "ml/ml_service_io_def.h"
#include "ml/task_info.h"
#include "ml/task_worker.h"
#include "ml/task_worker_thread.h"

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* stream)
{
    *stream << '"' << text.toStdString() << '"';
}

namespace worker_test
{
struct report
{
    enum kind_type
    {
        step,        // step_done
        order,       // create_new_order_at_service
        submission,  // submit_data_to_service
        turn,        // a marker posted to the worker's thread while it reported the last step
        done,
    };
    kind_type kind = step;
    task_step step_value = read_metadata;
    enums::StableOrderCode code = enums::StableOrderCode::Car_BackgroundRemoval_Studio_SD;
    void* context = nullptr;
    QByteArray data;
};

// The address handed to the worker as the order's handle.
void* order_handle(int pass);

// Frees the record's bitmaps with it, as the front does.
struct record_deleter
{
    void operator()(task_info* info) const;
};
using record_ptr = std::unique_ptr<task_info, record_deleter>;

// A record with the step list and the photo (owned by the record from here).
record_ptr make_record(QList<task_step> steps, FIBITMAP* photo = nullptr);

class worker_run : public QObject
{
    Q_OBJECT

public:
    explicit worker_run(task_info* info);
    ~worker_run() override;

    task_info* info;
    QPointer<TaskWorker> worker;
    QList<report> events;

    // When set, every order is answered with these parameters and every
    // submission with result(pass, jpeg), passes counted from 0.
    void respond(ml_service_input_def input, ml_service_output_def output,
                 std::function<QJsonObject(int pass, const QByteArray& jpeg)> result);
    // Records a turn marker posted to the worker's thread when it reports this step.
    void mark_turn_after(task_step step);

    void start();
    void answer_params(enums::StableOrderCode code, const ml_service_input_def& def, void* context);
    void answer_data(enums::StableOrderCode code, const ml_service_output_def& def, const QJsonObject& result);

    bool wait_for_done();
    bool wait_for(report::kind_type kind, int count = 1);
    int count(report::kind_type kind) const;
    QList<report> of_kind(report::kind_type kind) const;
    // The kinds and steps as text, "order(0) step(2) submission ...", for comparison.
    QString sequence() const;

private:
    void record(report e);

    TaskWorkerThread thread;
    bool responding = false;
    ml_service_input_def input_def;
    ml_service_output_def output_def;
    std::function<QJsonObject(int, const QByteArray&)> result_of;
    int orders = 0;
    int submissions = 0;
    enums::StableOrderCode last_order_code = enums::StableOrderCode::Car_BackgroundRemoval_Studio_SD;
};

// A network definition of edge e with the given parameters.
ml_service_input_def input_definition(int edge, const QVariantMap& parameters = {});
ml_service_output_def output_definition(int edge);

// 32-bit bitmap of the image (ARGB), rows turned to FreeImage's bottom-up order.
FIBITMAP* bitmap_from(const QImage& image);
// 8-bit grey bitmap of a Grayscale8 image, rows turned.
FIBITMAP* grey_bitmap_from(const QImage& image);
// A Grayscale8 image of an 8-bit bitmap, rows turned back.
QImage grey_image_of(const FIBITMAP* bitmap);

// Bytes of the image as Qt writes it in the format ("PNG", "JPG").
QByteArray encoded(const QImage& image, const char* format);
// A service result: the mask under "image", and the boxes (inclusive corners)
// as [left, top, right, bottom] with right and bottom exclusive.
QJsonObject result_object(const QImage& mask, QRect precise, QRect expanded);
QJsonObject result_object(const QByteArray& image_bytes);

// What the JPEG's markers say.
struct jpeg_facts
{
    bool readable = false;
    int width = 0;
    int height = 0;
    int luma_horizontal = 0;  // sampling factors of the first component
    int luma_vertical = 0;
    int components = 0;
    bool every_quantiser_one = false;
    int quantiser_tables = 0;
};
jpeg_facts read_jpeg_markers(const QByteArray& jpeg);

// A Grayscale8 image of w x h whose pixel (x, y) is value(x, y).
QImage grey_image(int width, int height, const std::function<int(int, int)>& value);
}  // namespace worker_test

namespace worker_test
{
// Parameters as the service clients make them of the text of a JSON object.
QVariantMap parsed_parameters(const char* json_object);
}  // namespace worker_test
