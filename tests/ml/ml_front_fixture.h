// Helpers of the machine-learning front tests: a service client the test
// scripts, a record of what each task handle reports, and test photos.
#pragma once

#include <functional>

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "ml/ml_integration.h"
#include "ml/ml_service_interface.h"
#include "ml/ml_task_handle.h"
#include "ml/task_info.h"
#include "tests/ml/ml_test_support.h"
#include "tests/support/standin_service.h"
#include "toolkit/image/image_unified.h"

namespace front_test
{
// Answers every order from the event loop: parameters of a network of edge
// 64 (the definition below), then, when the image arrives, a result made by
// `answer` from the JPEG. Records what it was asked.
class scripted_service : public MLServiceInterface
{
    Q_OBJECT

public:
    explicit scripted_service(QObject* parent = nullptr);
    ~scripted_service() override;

    struct order_record
    {
        enums::StableOrderCode code;
        task_info* info;
        QString thread_name;  // of the worker that asked
    };

    QSet<enums::StableOrderCode> available;
    MLServiceIODef definition;
    bool refuse_orders = false;
    // When not empty, every order ends with this error right after its
    // parameters, before its image can arrive.
    QString fail_before_image;
    std::function<QJsonObject(const QByteArray& jpeg)> answer;

    QList<order_record> orders;
    int submissions = 0;
    bool submitted_to_dead_handle = false;

    bool isOrderCodeAvailable(enums::StableOrderCode code) const override { return available.contains(code); }
    std::optional<MLServiceIODef> serviceDefinition(enums::StableOrderCode) const override { return definition; }
    QList<enums::StableOrderCode> supportedOrderCodes() const override { return available.values(); }
    bool isAvailable() const override { return true; }

public slots:
    MLServiceHandle* createNewOrder(enums::StableOrderCode code, task_info* info) override;
    void submitOrderData(MLServiceHandle* handle, QByteArray data) override;

private:
    QSet<MLServiceHandle*> live;
};

// A subject square in the middle of a 64 x 64 network image, with its boxes.
QJsonObject square_answer(const QByteArray& jpeg);

// A front on the scripted client under the process, with one worker thread.
struct scripted_front
{
    explicit scripted_front(enums::MLProcess process = enums::MLProcess::CarBackgroundRemoval, int threads = 1);

    zev::ml_integration front;
    QPointer<scripted_service> service;
};

// What the handles report, in order, as "name started", "name progress 1/4",
// "name finished 1", "name failed 1: text".
class handle_log
{
public:
    void watch(zev::ml_task_handle* handle, const QString& name);
    QStringList lines;
    // The lines of one handle without its name, joined by ", ".
    QString of(const QString& name) const;
    int index_of(const QString& line) const { return lines.indexOf(line); }
    int first_index_starting(const QString& prefix) const;
    // Finished with success, or finished without and failed.
    bool ended(const QString& name) const;
};

// The program's client on the local stand-in service's networks, for the process.
struct local_front
{
    local_front(const test_support::standin_process& standin, const QString& process);
    // Every network connected and its definition known.
    bool wait_until_ready();

    zev::ml_integration front;
};

// The photo of a QImage as the tasks receive it.
zev::image_unified<zev::image_freeimage> photo_of(const QImage& image);

// A photo of w x h: a dark square on grey.
zev::image_unified<zev::image_freeimage> test_photo(int width = 120, int height = 80);
}  // namespace front_test
