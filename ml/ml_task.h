// The task objects behind a task handle: each holds the image handed to it
// (the worker's thread makes the request's bitmap of it), builds the task
// record with its step list when it starts, queues it at the front and, for a
// successful end, keeps the worker's mask as an 8-bit image (255 minus the
// worker's levels, top row first), made on the worker's thread as it ends.
#pragma once

#include <any>
#include <functional>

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
    // The result moved out: the task holds none afterwards.
    virtual std::any take_result() = 0;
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
    // The same for a composed image (the shadow's input): it is moved into
    // the record as it is, and the worker's thread makes the 32-bit,
    // bottom-up bitmap of it.
    void queue(task_info* info, image_unified<image_crossbreed>& image);

private:
    void queue_handed(task_info* info, std::function<FIBITMAP*()> handed_photo);
};

// The mask a task hands over, made of the worker's 8-bit bitmap (bottom row
// first): 255 minus its levels, top row first; 0 by 0 for null. Any thread.
image_unified<image_simple<1>> mask_of_worker_bitmap(FIBITMAP* bitmap);
// On the worker's thread as a task the front runs ends: the photo's bitmap
// is let go and a mask of 8 bits made the handle's result (handed_result),
// so that the window's thread only takes it.
void hand_over_result(task_info& info);

class generaive_mask_ml_task : public ml_task
{
    Q_OBJECT

public:
    using ml_task::ml_task;

    // Takes the worker's bitmap (made into the mask here) or the mask made
    // of it already (mask_of_worker_bitmap, on the worker's thread).
    bool set_result(std::any value) override;
    std::any result() const override;
    std::any take_result() override;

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
    shadow_gen_task(image_unified<image_crossbreed> composed, ml_integration_details* details, QRect object_bounds,
                    QObject* parent = nullptr);

    void start() override;

    QRect object_bounds;
    // One of the two holds the photo: the composed image as handed over, or
    // a bitmap.
    image_unified<image_freeimage> image;
    image_unified<image_crossbreed> composed;
};
}  // namespace ml_api
}  // namespace zev
