// The task objects behind a task handle: each keeps its own copy of the
// image, builds the task record with its step list when it starts, queues it
// at the front and, for a successful end, keeps the worker's mask as an 8-bit
// image (255 minus the worker's levels, top row first).
#pragma once

#include <any>

#include <QObject>
#include <QRect>

#include "ml/enums.h"
#include "ml/task_info.h"
#include "toolkit/image/image_unified.h"

namespace zev
{
class ml_integration_details;
class ml_task_handle;

namespace ml_api
{
class ml_task : public QObject
{
    Q_OBJECT

public:
    ml_task(ml_integration_details* details, bool hd_mode, QObject* parent = nullptr);
    // Detaches the handle, if any.
    ~ml_task() override;

    // Takes the worker's mask (a std::any holding a FIBITMAP* of 8 bits per
    // pixel, or null); false, leaving the result as it was, for anything else.
    virtual bool set_result(std::any value) = 0;
    // Builds and queues the task's record; runs from the event loop after the request.
    virtual void start() = 0;
    virtual std::any result() const = 0;
    virtual int task_state() const;
    virtual bool can_cancel() const;
    virtual void cancel();

    int state = 0;
    ml_integration_details* details;
    enums::MLProcess process;
    bool hd_mode;
    ml_task_handle* handle = nullptr;  // cleared by the handle's destructor

protected:
    // A record with the step list and the values every task starts with.
    static task_info* new_record(const QList<task_step>& steps);
    // Moves the image into the record (its bitmap made 32 bits and turned
    // bottom row first on the worker's thread), queues the record, reports the start and assigns the record to
    // an idle thread. Without a handle nothing is queued and the record is freed.
    void queue(task_info* info, image_unified<image_freeimage>& image);
};

class generaive_mask_ml_task : public ml_task
{
    Q_OBJECT

public:
    using ml_task::ml_task;

    bool set_result(std::any value) override;
    std::any result() const override;

    image_unified<image_simple<1>> mask;
};

class background_removal_task : public generaive_mask_ml_task
{
    Q_OBJECT

public:
    background_removal_task(image_unified<image_freeimage> image, ml_integration_details* details, bool hd_mode,
                            QObject* parent = nullptr);

    // The order code of both passes for the process.
    static enums::StableOrderCode order_code_for(enums::MLProcess process);

    void start() override;

    image_unified<image_freeimage> image;
};

class shadow_gen_task : public generaive_mask_ml_task
{
    Q_OBJECT

public:
    shadow_gen_task(image_unified<image_freeimage> image, ml_integration_details* details, QRect object_bounds,
                    QObject* parent = nullptr);

    void start() override;

    QRect object_bounds;
    image_unified<image_freeimage> image;
};
}  // namespace ml_api
}  // namespace zev
