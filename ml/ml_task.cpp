/*
 * Turns a request into a task_info record with a fixed step list, queues it at the front and
 * converts the worker's mask into the caller's result. start() builds the record, queue() wraps
 * the photo in a function for later use, and queue_handed() files the record and looks for an idle
 * thread. On the way back hand_over_result() makes the mask and set_result() stores it. Task and
 * handle point at each other, and each destructor clears the other's pointer.
 */
#include "ml/ml_task.h"

#include <memory>
#include <utility>

#include <QPointer>

#include <FreeImage.h>

#include "ml/ml_integration_details.h"
#include "ml/ml_task_handle.h"

namespace zev::ml_api
{
// The process is copied, so a later change at the front does not alter this task's order code or
// its shadow check.
ml_task::ml_task(ml_integration_details* front_details, bool hd, QObject* parent)
    : QObject(parent), details(front_details), process(front_details->process), hd_mode(hd)
{
}

ml_task::~ml_task()
{
    if (handle)
        handle->task = nullptr;
}

int ml_task::task_state() const
{
    return state;
}

bool ml_task::can_cancel() const
{
    return false;
}

void ml_task::cancel() {}

// The caller owns the record until it passes it to queue(). steps_total is taken from the complete
// list: 4 for a shadow or an SD background removal, 7 for one in HD.
task_info* ml_task::new_record(const QList<task_step>& steps)
{
    auto* info = new task_info;
    info->id = QUuid::createUuid();
    info->remaining_steps = steps;
    info->steps_total = steps.size();
    info->flatten_result_on_white = false;
    info->input_alpha_mode = 1;
    info->sd_rescale_filter = FILTER_BILINEAR;
    info->hd_rescale_filter = FILTER_BILINEAR;
    info->mask_rescale_filter = FILTER_BILINEAR;
    return info;
}

namespace
{
// The steps expect a 32-bit photo in FreeImage's bottom-up row order.
FIBITMAP* bottom_up_32_bits(image_unified<image_freeimage>& photo)
{
    if (photo.bytes_per_pixel() != 4)
        photo.impl.convert_to_32_bits();
    FIBITMAP* bitmap = photo.release_bitmap();
    if (bitmap)
        FreeImage_FlipVertical(bitmap);
    return bitmap;
}
}  // namespace

image_unified<image_simple<1>> mask_of_worker_bitmap(FIBITMAP* source)
{
    const int width = source ? int(FreeImage_GetWidth(source)) : 0;
    const int height = source ? int(FreeImage_GetHeight(source)) : 0;
    image_unified<image_simple<1>> mask(width, height);
    for (int y = 0; y < height; ++y)
    {
        const BYTE* from = FreeImage_GetScanLine(source, height - 1 - y);
        unsigned char* to = mask.scan_line(y);
        for (int x = 0; x < width; ++x)
            to[x] = static_cast<unsigned char>(255 - from[x]);
    }
    return mask;
}

void hand_over_result(task_info& info)
{
    if (info.original_image)
    {
        FreeImage_Unload(info.original_image);
        info.original_image = nullptr;
    }
    // After an error, or with a mask of another depth, result_mask stays in the record. Once
    // converted, it is unloaded and nulled so that nobody frees it twice.
    if (info.error.isEmpty() && info.result_mask && FreeImage_GetBPP(info.result_mask) == 8)
    {
        info.handed_result = mask_of_worker_bitmap(info.result_mask);
        FreeImage_Unload(info.result_mask);
        info.result_mask = nullptr;
    }
}

// The worker's thread makes the bitmap the steps read (a copy of a large
// photo takes seconds on a loaded machine): the window only hands the image
// over.
void ml_task::queue(task_info* info, image_unified<image_freeimage>& image)
{
    // std::function needs a copyable target, so the image sits behind a shared pointer and copies
    // of the function share it. The function is good for one call, as that call takes the bitmap
    // away. An empty image leaves it unset.
    std::function<FIBITMAP*()> handed;
    if (!image.empty())
        handed = [photo = std::make_shared<image_unified<image_freeimage>>(std::move(image))] {
            return bottom_up_32_bits(*photo);
        };
    queue_handed(info, std::move(handed));
}

void ml_task::queue(task_info* info, image_unified<image_crossbreed>& image)
{
    std::function<FIBITMAP*()> handed;
    if (!image.empty())
        handed = [composed = std::make_shared<image_unified<image_crossbreed>>(std::move(image))] {
            // The composed image is emptied once the bitmap exists, so the two are not both held
            // through the conversion and the flip.
            image_unified<image_freeimage> photo(detail::freeimage_from_crossbreed(composed->impl));
            *composed = image_unified<image_crossbreed>();
            return bottom_up_32_bits(photo);
        };
    queue_handed(info, std::move(handed));
}

void ml_task::queue_handed(task_info* info, std::function<FIBITMAP*()> handed_photo)
{
    if (!handle)
    {
        ml_integration_details::free_record(info);
        return;
    }
    if (details->stopped)
    {
        ml_integration_details::free_record(info);
        // A slot on finished may delete the handle, which also nulls the task's own pointer; the
        // QPointer shows whether failed can still be sent.
        const QPointer<ml_task_handle> guarded = handle;
        emit guarded->finished(false);
        if (guarded)
            emit guarded->failed(ml_task_error::task_failed,
                                 QStringLiteral("The machine-learning front has been stopped."));
        return;
    }
    info->handed_photo = std::move(handed_photo);

    // The record is filed in all three containers before started is emitted and a thread is given
    // work. If a slot on started deletes the handle, this task survives the lines below, because
    // the handle's destructor uses deleteLater().
    details->pending.append(info);
    details->handles.insert(info, handle);
    details->tasks.insert(info, this);
    emit handle->started();
    if (TaskWorkerThread* thread = details->idle_thread())
        details->assign_next_task(thread);
}

bool generaive_mask_ml_task::set_result(std::any value)
{
    // The pointer form of any_cast gives null for another type instead of throwing, so both kinds
    // can be tried in turn. A null FIBITMAP* is accepted and makes a 0 by 0 mask.
    if (auto* made = std::any_cast<image_unified<image_simple<1>>>(&value))
    {
        mask = std::move(*made);
        return true;
    }
    FIBITMAP* const* bitmap = std::any_cast<FIBITMAP*>(&value);
    if (!bitmap)
        return false;
    FIBITMAP* source = *bitmap;
    if (source && FreeImage_GetBPP(source) != 8)
        return false;
    mask = mask_of_worker_bitmap(source);
    return true;
}

std::any generaive_mask_ml_task::result() const
{
    return std::any(mask);
}

std::any generaive_mask_ml_task::take_result()
{
    std::any taken(std::move(mask));
    // A moved-from image need not be empty, so a fresh one is assigned to make sure the task holds
    // nothing.
    mask = image_unified<image_simple<1>>();
    return taken;
}

background_removal_task::background_removal_task(image_unified<image_freeimage> photo,
                                                 ml_integration_details* front_details, bool hd, QObject* parent)
    : generaive_mask_ml_task(front_details, hd, parent), image(std::move(photo))
{
}

enums::StableOrderCode background_removal_task::order_code_for(enums::MLProcess process)
{
    // Both car processes break out to the car code below. Without a default label, compilers that
    // check enum switches can point out a process added later.
    switch (process)
    {
        case enums::MLProcess::GenericBackgroundRemoval:
            return enums::StableOrderCode::Generic_Background_Removal_SD;
        case enums::MLProcess::FashionBackgroundRemoval:
            return enums::StableOrderCode::Fashion_Background_Removal_SD;
        case enums::MLProcess::TavioBackgroundRemoval:
            return enums::StableOrderCode::Tavio_BackgroundRemoval;
        case enums::MLProcess::CarBackgroundRemoval:
        case enums::MLProcess::CarBackgroundRemovalWithShadowGen:
            break;
    }
    return enums::StableOrderCode::Car_BackgroundRemoval_Studio_SD;
}

void background_removal_task::start()
{
    if (!handle)
        return;
    // The HD steps build on a finished SD pass, and process_alpha_mask comes last in both modes.
    QList<task_step> steps{order_sd, prepare_sd, receive_sd_result};
    if (hd_mode)
        steps << order_hd << prepare_hd << receive_hd_result;
    steps << process_alpha_mask;

    task_info* info = new_record(steps);
    info->order_code = order_code_for(process);
    info->hd_mode = hd_mode;
    queue(info, image);
}

shadow_gen_task::shadow_gen_task(image_unified<image_freeimage> photo, ml_integration_details* front_details,
                                 QRect bounds, QObject* parent)
    : generaive_mask_ml_task(front_details, false, parent), object_bounds(bounds), image(std::move(photo))
{
}

shadow_gen_task::shadow_gen_task(image_unified<image_crossbreed> composed_image, ml_integration_details* front_details,
                                 QRect bounds, QObject* parent)
    : generaive_mask_ml_task(front_details, false, parent), object_bounds(bounds), composed(std::move(composed_image))
{
}

void shadow_gen_task::start()
{
    if (!handle)
        return;
    if (process != enums::MLProcess::CarBackgroundRemovalWithShadowGen)
    {
        const QPointer<ml_task_handle> guarded = handle;
        emit guarded->failed(ml_task_error::unsupported_by_process,
                             QStringLiteral("Current process can't generate shadow masks."));
        if (guarded)
            emit guarded->finished(false);
        return;
    }
    task_info* info = new_record({order_shadow_gen, prepare_shadow_gen, receive_generated_shadow, process_shadow});
    info->shadow_order_code = enums::StableOrderCode::Car_ShadowGen;
    info->order_code = enums::StableOrderCode::Car_BackgroundRemoval_Studio_SD;
    info->hd_mode = false;
    info->precise_bb = object_bounds;
    // Each constructor fills one image and leaves the other empty, so this test picks the overload
    // that matches.
    if (composed.empty())
        queue(info, image);
    else
        queue(info, composed);
}
}  // namespace zev::ml_api
