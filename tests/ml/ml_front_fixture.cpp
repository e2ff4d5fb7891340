/*
 * Gives the front tests a client that answers from the event loop, a recorder of what task handles
 * report, and small photos. A scripted front installs its client factory before starting, so the
 * client exists once the constructor returns. An order runs from createNewOrder, whose handle
 * announces its parameters on a later pass of the loop, to submitOrderData, which works out the
 * answer at once but delivers it later. The set of live handles joins the two, so an image for a
 * handle already destroyed is noticed.
 */
#include "tests/ml/ml_front_fixture.h"

#include <cstring>

#include <QImage>
#include <QMetaEnum>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "ml/ml_metatypes.h"
#include "ml/task_worker.h"
#include "ml/task_worker_thread.h"
#include "tests/ml/task_worker_fixture.h"

namespace front_test
{
scripted_service::scripted_service(QObject* parent) : MLServiceInterface(parent)
{
    definition.input = worker_test::input_definition(64);
    definition.output = worker_test::output_definition(64);
    answer = square_answer;
}

scripted_service::~scripted_service() = default;

MLServiceHandle* scripted_service::createNewOrder(enums::StableOrderCode code, task_info* info)
{
    const TaskWorker* worker = TaskWorkerThread::worker_for(info);
    // Recorded before the refusal check, so refused orders count too. The thread name stays empty
    // when the record has no worker.
    orders.append({code, info, worker ? worker->thread()->objectName() : QString()});
    if (refuse_orders)
        return nullptr;
    auto* handle = new MLServiceHandle;
    handle->definition = definition;
    live.insert(handle);
    // The pointer serves only as a key here, since the handle is already being destroyed.
    connect(handle, &QObject::destroyed, this, [this, handle] { live.remove(handle); });
    // The zero delay lets the caller connect to the returned handle first. With the handle as
    // context, the call is dropped if the handle dies before.
    QTimer::singleShot(0, handle, [this, handle] {
        emit handle->params_ready(handle);
        if (!fail_before_image.isEmpty())
            handle->finish_with_error(fail_before_image);
    });
    return handle;
}

void scripted_service::submitOrderData(MLServiceHandle* handle, QByteArray data)
{
    ++submissions;
    if (!live.contains(handle))
    {
        submitted_to_dead_handle = true;
        return;
    }
    const QJsonObject result = answer(data);
    QTimer::singleShot(0, handle, [handle, result] {
        handle->result = result;
        emit handle->finished(handle);
    });
}

QJsonObject square_answer(const QByteArray&)
{
    // The square covers 16 to 47 both ways, 32 pixels a side. QRect's two-point form includes both
    // corners, so the first box matches it and the second adds 8 pixels all round.
    const QImage mask = worker_test::grey_image(64, 64, [](int x, int y) {
        return x >= 16 && x < 48 && y >= 16 && y < 48 ? 255 : 0;
    });
    return worker_test::result_object(mask, QRect(QPoint(16, 16), QPoint(47, 47)), QRect(QPoint(8, 8), QPoint(55, 55)));
}

scripted_front::scripted_front(enums::MLProcess process, int threads)
{
    zev::ml_integration::register_metatypes();
    front.set_client_factory([this](const ml_connection&, QObject* parent) {
        service = new scripted_service(parent);
        return service.data();
    });
    const QString key = QString::fromLatin1(QMetaEnum::fromType<enums::MLProcess>().valueToKey(int(process)));
    front.start("direct://127.0.0.1/" + key, threads);
}

void handle_log::watch(zev::ml_task_handle* handle, const QString& name)
{
    // No receiver object ends these connections, so the log must outlive the handle's last signal.
    QObject::connect(handle, &zev::ml_task_handle::started, [this, name] { lines << name + " started"; });
    QObject::connect(handle, &zev::ml_task_handle::progress, [this, name](int done, int total) {
        lines << QStringLiteral("%1 progress %2/%3").arg(name).arg(done).arg(total);
    });
    QObject::connect(handle, &zev::ml_task_handle::finished,
                     [this, name](bool success) { lines << QStringLiteral("%1 finished %2").arg(name).arg(int(success)); });
    QObject::connect(handle, &zev::ml_task_handle::failed, [this, name](zev::ml_task_error error, QString detail) {
        lines << QStringLiteral("%1 failed %2: %3").arg(name).arg(int(error)).arg(detail);
    });
}

QString handle_log::of(const QString& name) const
{
    QStringList own;
    // The space keeps a name from matching a longer one: "A" takes "A started" but not "AB
    // started".
    for (const QString& line : lines)
        if (line.startsWith(name + ' '))
            own << line.mid(name.size() + 1);
    return own.join(QStringLiteral(", "));
}

int handle_log::first_index_starting(const QString& prefix) const
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(prefix))
            return i;
    return -1;
}

// A failure arrives as two signals in either order, so both are needed before the log is complete.
bool handle_log::ended(const QString& name) const
{
    const QString own = of(name);
    return own.contains("finished 1") || (own.contains("finished 0") && own.contains("failed"));
}

local_front::local_front(const test_support::standin_process& standin, const QString& process)
{
    test_support::start_front_on(front, standin, process);
}

bool local_front::wait_until_ready()
{
    return ml_test::wait_for([this] { return front.service()->isAvailable() && front.hd_mode_available(); });
}

zev::image_unified<zev::image_freeimage> photo_of(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    zev::image_freeimage pixels(image.width(), image.height());
    // Copied row by row because the two images may pad their rows differently; ARGB32 takes 4
    // bytes a pixel.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels.scan_line(y), image.constScanLine(y), size_t(image.width()) * 4);
    return zev::image_unified<zev::image_freeimage>(std::move(pixels));
}

zev::image_unified<zev::image_freeimage> test_photo(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 200, 200));
    QPainter(&image).fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(40, 40, 40));
    return photo_of(image);
}
}  // namespace front_test
