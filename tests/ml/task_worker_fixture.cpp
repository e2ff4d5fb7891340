/*
 * Runs one task record on a worker in a thread of its own and plays the ML service towards it. The
 * worker's signals become entries in a list of events, kept in the thread of the run object, and a
 * test waits on that list or compares it as text. Answers go back as queued calls, either sent by
 * the test itself or, after respond(), by record() as each order or submission comes in. Set up
 * the responder and the turn marker before start(). The remaining helpers build definitions,
 * bitmaps and results, and read JPEG headers.
 */
#include "tests/ml/task_worker_fixture.h"

#include <cstring>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QUuid>

#include "ml/ml_metatypes.h"
#include "tests/ml/ml_test_support.h"

namespace worker_test
{
// Gives a distinct address for each of eight passes in a row, to be told apart and not read; pass
// 8 gets the handle of pass 0 again. The pass must not be negative.
void* order_handle(int pass)
{
    static char handles[8];
    return &handles[pass % 8];
}

// The bitmaps are FreeImage's and do not go with the struct. A step that frees one early has to
// null its pointer, or it would be freed twice here.
void record_deleter::operator()(task_info* info) const
{
    if (info->original_image)
        FreeImage_Unload(info->original_image);
    if (info->result_mask)
        FreeImage_Unload(info->result_mask);
    delete info;
}

// The record takes over the photo, which may be null when a step is to load it, and frees it in
// its deleter.
record_ptr make_record(QList<task_step> steps, FIBITMAP* photo)
{
    record_ptr info(new task_info);
    info->id = QUuid::createUuid();
    info->remaining_steps = steps;
    info->steps_total = steps.size();
    info->original_image = photo;
    return info;
}

worker_run::worker_run(task_info* task) : info(task)
{
    // The queued signals and calls carry types of this project, which Qt can copy between threads
    // only once they are registered.
    register_ml_service_metatypes();
    thread.start();
    worker = thread.workOn(info);
    // With this object as the context, the handler runs in its thread and not in the worker's, so
    // the list of events needs no lock.
    connect(worker, &TaskWorker::step_done, this, [this](task_info*, task_step step) {
        report e;
        e.kind = report::step;
        e.step_value = step;
        record(e);
    });
    connect(worker, &TaskWorker::create_new_order_at_service, this,
            [this](task_info*, enums::StableOrderCode code) {
                report e;
                e.kind = report::order;
                e.code = code;
                record(e);
            });
    connect(worker, &TaskWorker::submit_data_to_service, this,
            [this](task_info*, void* context, QByteArray data) {
                report e;
                e.kind = report::submission;
                e.context = context;
                e.data = data;
                record(e);
            });
    connect(worker, &TaskWorker::done, this, [this](task_info*) {
        report e;
        e.kind = report::done;
        record(e);
    });
}

worker_run::~worker_run()
{
    // quit() only ends the event loop, so a step under way is finished first. After wait() nothing
    // in that thread touches the record any more, and its owner may free it.
    thread.quit();
    thread.wait();
}

// The function gets the number of the submission, from 0, and its bytes, and is called in this
// object's thread. Without this call the test has to send the answers itself.
void worker_run::respond(ml_service_input_def input, ml_service_output_def output,
                         std::function<QJsonObject(int, const QByteArray&)> result)
{
    responding = true;
    input_def = std::move(input);
    output_def = std::move(output);
    result_of = std::move(result);
}

void worker_run::mark_turn_after(task_step marked)
{
    // Runs on the worker's thread as the step is reported; the marker it
    // posts there comes back to the GUI thread when that thread's event loop
    // takes its next turn.
    connect(
        worker, &TaskWorker::step_done, worker,
        [this, marked](task_info*, task_step step) {
            if (step != marked)
                return;
            QMetaObject::invokeMethod(
                worker,
                [this] {
                    // The list of events belongs to this object's thread, so the marker has to hop
                    // back there. If the worker goes on to further steps without returning to its
                    // event loop, their reports come before the "turn", which shows that it did
                    // not yield.
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            report e;
                            e.kind = report::turn;
                            record(e);
                        },
                        Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

// Queued, so that the steps run in the worker's thread and this call returns at once.
void worker_run::start()
{
    QMetaObject::invokeMethod(worker, "start", Qt::QueuedConnection);
}

void worker_run::answer_params(enums::StableOrderCode code, const ml_service_input_def& def, void* context)
{
    QMetaObject::invokeMethod(worker, "params_from_ml_service", Qt::QueuedConnection,
                              Q_ARG(enums::StableOrderCode, code), Q_ARG(ml_service_input_def, def),
                              Q_ARG(void*, context));
}

void worker_run::answer_data(enums::StableOrderCode code, const ml_service_output_def& def, const QJsonObject& result)
{
    QMetaObject::invokeMethod(worker, "data_from_ml_service", Qt::QueuedConnection,
                              Q_ARG(enums::StableOrderCode, code), Q_ARG(ml_service_output_def, def),
                              Q_ARG(QJsonObject, result));
}

// Notes the event before answering it, so the list keeps the order of arrival.
void worker_run::record(report e)
{
    events.append(e);
    if (!responding || !worker)
        return;
    if (e.kind == report::order)
    {
        last_order_code = e.code;
        answer_params(e.code, input_def, order_handle(orders++));
    }
    else if (e.kind == report::submission)
    {
        // Submissions are counted apart from orders, and each is answered under the code of the
        // latest order.
        const int pass = submissions++;
        answer_data(last_order_code, output_def, result_of(pass, e.data));
    }
}

bool worker_run::wait_for_done()
{
    return wait_for(report::done);
}

bool worker_run::wait_for(report::kind_type kind, int wanted)
{
    // Passes on more events than wanted too; a test that needs an exact number has to check
    // count() afterwards.
    return ml_test::wait_for([&] { return count(kind) >= wanted; });
}

int worker_run::count(report::kind_type kind) const
{
    return of_kind(kind).size();
}

QList<report> worker_run::of_kind(report::kind_type kind) const
{
    QList<report> found;
    for (const report& e : events)
        if (e.kind == kind)
            found.append(e);
    return found;
}

// Gives one word per event, with enum values as numbers, such as "order(1) submission done". Data
// and contexts are left out.
QString worker_run::sequence() const
{
    QStringList parts;
    for (const report& e : events)
        switch (e.kind)
        {
            case report::step:
                parts << QStringLiteral("step(%1)").arg(int(e.step_value));
                break;
            case report::order:
                parts << QStringLiteral("order(%1)").arg(int(e.code));
                break;
            case report::submission:
                parts << QStringLiteral("submission");
                break;
            case report::turn:
                parts << QStringLiteral("turn");
                break;
            case report::done:
                parts << QStringLiteral("done");
                break;
        }
    return parts.join(' ');
}

ml_service_input_def input_definition(int edge, const QVariantMap& parameters)
{
    ml_service_input_def def;
    def.width = edge;
    def.height = edge;
    def.image_type = ml_service_input_def::image_type_rgb;
    def.parameters = parameters;
    return def;
}

ml_service_output_def output_definition(int edge)
{
    ml_service_output_def def;
    def.width = edge;
    def.height = edge;
    def.image_type = ml_service_output_def::image_type_mask;
    def.output_type = QStringLiteral("segmentation_result");
    return def;
}

FIBITMAP* bitmap_from(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    FIBITMAP* bitmap = FreeImage_Allocate(argb.width(), argb.height(), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                          FI_RGBA_BLUE_MASK);
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap, argb.height() - 1 - y), argb.constScanLine(y),
                    size_t(argb.width()) * 4);
    return bitmap;
}

FIBITMAP* grey_bitmap_from(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    FIBITMAP* bitmap = FreeImage_Allocate(grey.width(), grey.height(), 8);
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap, grey.height() - 1 - y), grey.constScanLine(y), size_t(grey.width()));
    return bitmap;
}

QImage grey_image_of(const FIBITMAP* bitmap)
{
    auto* source = const_cast<FIBITMAP*>(bitmap);
    // Gives a null image for no bitmap or for one that is not 8 bits deep, so a comparison with a
    // real image fails.
    if (!source || FreeImage_GetBPP(source) != 8)
        return {};
    const int width = int(FreeImage_GetWidth(source));
    const int height = int(FreeImage_GetHeight(source));
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), FreeImage_GetScanLine(source, height - 1 - y), size_t(width));
    return image;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QJsonObject result_object(const QImage& mask, QRect precise, QRect expanded)
{
    // QRect's right and bottom are the last pixels inside, while the service's box ends one past
    // them: QRect(2, 3, 4, 5) becomes [2, 3, 6, 8].
    const auto box = [](const QRect& r) {
        return QJsonArray{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    };
    QJsonObject result = result_object(encoded(mask, "PNG"));
    result.insert(QStringLiteral("precise_bb"), box(precise));
    result.insert(QStringLiteral("expanded_bb"), box(expanded));
    return result;
}

// Takes the bytes as they are, so a test can also send some that are no image; no boxes are added.
QJsonObject result_object(const QByteArray& image_bytes)
{
    return QJsonObject{{QStringLiteral("image"), QString::fromLatin1(image_bytes.toBase64())}};
}

jpeg_facts read_jpeg_markers(const QByteArray& jpeg)
{
    jpeg_facts facts;
    // Gives -1 past the end, so a header cut short can be walked without reading out of bounds.
    const auto byte = [&](int at) { return at < jpeg.size() ? int(uchar(jpeg.at(at))) : -1; };
    if (byte(0) != 0xFF || byte(1) != 0xD8)
        return facts;
    bool all_one = true;
    int at = 2;
    while (at + 4 <= jpeg.size())
    {
        if (byte(at) != 0xFF)
            return facts;
        const int marker = byte(at + 1);
        const int length = byte(at + 2) * 256 + byte(at + 3);
        const int body = at + 4;
        if (marker == 0xDA)  // start of scan: the header ends here
            break;
        if (marker == 0xDB)
        {
            // One segment may hold several tables, each a byte of precision and number followed by
            // 64 values. A single 8-bit table makes the length 2 + 1 + 64 = 67.
            for (int p = body; p < at + 2 + length;)
            {
                const bool sixteen_bit = (byte(p) >> 4) != 0;
                ++p;
                for (int i = 0; i < 64; ++i)
                {
                    const int value = sixteen_bit ? byte(p) * 256 + byte(p + 1) : byte(p);
                    p += sixteen_bit ? 2 : 1;
                    all_one = all_one && value == 1;
                }
                ++facts.quantiser_tables;
            }
        }
        // Only a baseline frame is read. The height comes before the width, and the byte at body +
        // 7 holds the first component's sampling: 0x22 means 2 by 2, 0x11 means 1 by 1.
        if (marker == 0xC0)
        {
            facts.height = byte(body + 1) * 256 + byte(body + 2);
            facts.width = byte(body + 3) * 256 + byte(body + 4);
            facts.components = byte(body + 5);
            facts.luma_horizontal = byte(body + 7) >> 4;
            facts.luma_vertical = byte(body + 7) & 15;
        }
        // The length counts its own two bytes but not the two of the marker.
        at += 2 + length;
    }
    // all_one starts out true, so a file without any table needs the second condition.
    facts.every_quantiser_one = all_one && facts.quantiser_tables > 0;
    facts.readable = facts.width > 0;
    return facts;
}

// The function is asked for each pixel, and its result is cut to a byte: 256 would become 0.
QImage grey_image(int width, int height, const std::function<int(int, int)>& value)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar(value(x, y));
    return image;
}
}  // namespace worker_test

namespace worker_test
{
// Text that is no JSON object gives an empty map, the same as "{}".
QVariantMap parsed_parameters(const char* json_object)
{
    return QJsonDocument::fromJson(QByteArray(json_object)).object().toVariantMap();
}
}  // namespace worker_test
