// The record of one machine-learning task: what it works on, the steps still
// to run and what they have produced. The task layer creates and frees it; the
// service clients only use its address as the identity of the task an order
// serves, and read its image_file_path for their log texts.
#pragma once

#include <any>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QRect>
#include <QString>
#include <QUuid>
#include <QVariant>

#include "ml/enums.h"
#include "toolkit/metadata/exif_tag_map.h"
#include "toolkit/metadata/metadata_spec_list.h"

// FreeImage's bitmap; the record only carries pointers to it.
struct FIBITMAP;

// The steps a task worker knows, in the order of their numbers.
enum task_step
{
    read_metadata = 0,
    load_image = 1,
    order_sd = 2,
    prepare_sd = 3,
    receive_sd_result = 4,
    order_hd = 5,
    prepare_hd = 6,
    receive_hd_result = 7,
    process_alpha_mask = 8,
    apply_alpha_mask = 9,
    order_shadow_gen = 10,
    prepare_shadow_gen = 11,
    receive_generated_shadow = 12,
    process_shadow = 13,
    apply_shadow = 14,
    save_result = 15,
    write_tags = 16,
    send_to_rvq = 17,
};

// Geometry of the padded canvas a shadow network receives: the canvas size and
// where the object box sits on it.
struct generative_canvas_details
{
    bool supports_hd_mode = false;
    int width = 0;
    int height = 0;
    int offset_x = 0;
    int offset_y = 0;
};

namespace zev
{
// The code a failed task reports.
enum class ml_task_error : int
{
    task_failed = 1,
    cancelled = 2,
    unsupported_by_process = 6,
};
}  // namespace zev

struct task_info
{
    QUuid id;
    QString error;  // empty while the task succeeds
    bool cancelled = false;
    bool service_gave_no_answer = false;  // its order ended at the order's time-out
    bool hd_mode = false;
    bool flatten_result_on_white = false;
    int input_alpha_mode = 1;     // 1: flatten the network input over white; else drop alpha
    int sd_rescale_filter = 2;    // FreeImage filters; 2 is bilinear
    int hd_rescale_filter = 2;
    int mask_rescale_filter = 2;
    int steps_total = 0;
    QList<task_step> remaining_steps;  // the first entry is the current step
    zev::metadata_spec_list metadata;  // fields whose values come from the photo's JSON tag
    enums::StableOrderCode order_code = enums::StableOrderCode::Car_BackgroundRemoval_Studio_SD;
    enums::StableOrderCode shadow_order_code = enums::StableOrderCode::Car_BackgroundRemoval_Studio_SD;
    QString image_file_path;
    QString output_file_path;
    std::optional<exif_tag_map> tags;
    FIBITMAP* original_image = nullptr;  // bottom row first; owned by the record
    // The photo as the request handed it over (its pixels shared, not
    // copied): the worker's thread makes original_image of it before the
    // first step, so that no copy of a large photo holds the window.
    std::function<FIBITMAP*()> handed_photo;
    QByteArray icc_profile;
    void* order_context = nullptr;  // the service's handle of the current order
    QMap<QString, QVariant> parameters;
    // Boxes have inclusive corners; the null rectangle means "not received".
    QRect expanded_bb_ml;
    QRect expanded_bb;
    QRect precise_bb_ml;
    QRect precise_bb;
    FIBITMAP* result_mask = nullptr;  // 8-bit mask; owned by the record
    // The task's result as its handle gives it, made of result_mask on the
    // worker's thread as the task ends; empty when it failed.
    std::any handed_result;
    generative_canvas_details canvas;
};

Q_DECLARE_METATYPE(task_step)
Q_DECLARE_METATYPE(generative_canvas_details)
Q_DECLARE_METATYPE(task_info)
Q_DECLARE_METATYPE(task_info*)
