// The result steps: boxes placed in the photo, the masks the service sends,
// and the alpha and shadow masks brought to the photo.
#include <cstdint>
#include <functional>
#include <map>

#include <QFile>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

#include "tests/ml/task_worker_fixture.h"
#include "tests/support/png_chunks.h"
#include "tests/support/process_memory.h"

namespace
{
using namespace worker_test;
using code = enums::StableOrderCode;
using test_support::png_chunk;
using test_support::png_crc;
using test_support::png_number;

FIBITMAP* blank_photo(int width, int height)
{
    return FreeImage_Allocate(width, height, 8);
}

// Runs the record's steps from "start" (or from a data answer) to their end.
void run_to_end(task_info* info, const std::function<void(worker_run&)>& drive = {})
{
    worker_run run(info);
    if (drive)
        drive(run);
    else
        run.start();
    ASSERT_TRUE(run.wait_for_done());
}

TEST(ReceiveSdResult, ScalesTheNetworkBoxesToThePhoto)
{
    record_ptr info = make_record({receive_sd_result}, blank_photo(4000, 3000));
    const QImage mask = grey_image(512, 512, [](int, int) { return 0; });
    run_to_end(info.get(), [&](worker_run& run) {
        run.answer_data(code::Car_BackgroundRemoval_Studio_SD, output_definition(512),
                        result_object(mask, QRect(0, 0, 512, 512), QRect(QPoint(10, 20), QPoint(109, 219))));
    });
    EXPECT_EQ(info->error, QString());
    EXPECT_EQ(info->precise_bb_ml, QRect(QPoint(0, 0), QPoint(511, 511)));
    EXPECT_EQ(info->precise_bb, QRect(QPoint(0, 0), QPoint(3999, 2999)));
    EXPECT_EQ(info->expanded_bb_ml, QRect(QPoint(10, 20), QPoint(109, 219)));
    // fx = 7.8125, fy = 5.859375: 10 x fx = 78, 100 x fx = 781; 20 x fy = 117, 200 x fy = 1171.
    EXPECT_EQ(info->expanded_bb, QRect(QPoint(78, 117), QPoint(858, 1287)));
    EXPECT_EQ(grey_image_of(info->result_mask).size(), QSize(512, 512));  // at the network size until processed
}

QImage ramp()
{
    return grey_image(16, 16, [](int x, int y) { return y * 16 + x; });
}

TEST(ProcessAlphaMask, ClearsValuesBelowTheThreshold)
{
    struct threshold_case
    {
        const char* parameters;
        int below;  // values below this become 0
    };
    const QList<threshold_case> cases{
        {R"({})", 5},
        {R"({"set_alpha_mask_to_0_below": 0})", 0},
        {R"({"set_alpha_mask_to_0_below": -3})", 0},
        {R"({"set_alpha_mask_to_0_below": 100.0})", 100},  // a whole number, whatever Qt makes of it
        {R"({"set_alpha_mask_to_0_below": 99.5})", 5},     // a fraction is not an integer
        {R"({"set_alpha_mask_to_0_below": "100"})", 5},
    };
    for (const threshold_case& c : cases)
    {
        record_ptr info = make_record({process_alpha_mask}, blank_photo(16, 16));
        info->result_mask = grey_bitmap_from(ramp());
        info->parameters = parsed_parameters(c.parameters);
        run_to_end(info.get());
        ASSERT_EQ(info->error, QString()) << c.parameters;
        const QImage mask = grey_image_of(info->result_mask);
        int wrong = 0;
        for (int v = 0; v < 256; ++v)
            wrong += qGray(mask.pixel(v % 16, v / 16)) == (v < c.below ? 0 : v) ? 0 : 1;
        EXPECT_EQ(wrong, 0) << c.parameters;
    }
}

TEST(ProcessAlphaMask, AMaskThatCannotBeScaledFailsTheTask)
{
    record_ptr info = make_record({process_alpha_mask}, blank_photo(32, 32));
    info->result_mask = grey_bitmap_from(ramp());
    info->mask_rescale_filter = 99;  // FreeImage refuses to scale with it
    run_to_end(info.get());
    EXPECT_EQ(info->error, QString("Failed to scale HD mask to original size."));
}

// 256 pixels: fifty 0, thirty 1, twenty 2, one each of 6, 130 and 255, the rest 200.
QImage dark_background_shadow()
{
    return grey_image(16, 16, [](int x, int y) {
        const int i = y * 16 + x;
        if (i < 50)
            return 0;
        if (i < 80)
            return 1;
        if (i < 100)
            return 2;
        const int singles[] = {6, 130, 255};
        return i < 103 ? singles[i - 100] : 200;
    });
}

// A hundred 255, one each of 251, 250, 100 and 0, the rest 128.
QImage bright_background_shadow()
{
    return grey_image(16, 16, [](int x, int y) {
        const int i = y * 16 + x;
        if (i < 100)
            return 255;
        const int singles[] = {251, 250, 100, 0};
        return i < 104 ? singles[i - 100] : 128;
    });
}

// The shadow after process_shadow on a photo of the mask's size, by input value.
std::function<int(int)> processed_shadow(const QImage& shadow, const char* parameters, QString* error = nullptr)
{
    record_ptr info = make_record({process_shadow}, blank_photo(shadow.width(), shadow.height()));
    info->result_mask = grey_bitmap_from(shadow);
    info->parameters = parsed_parameters(parameters);
    run_to_end(info.get());
    if (error)
        *error = info->error;
    const QImage result = grey_image_of(info->result_mask);
    std::map<int, int> by_value;
    for (int y = 0; y < shadow.height(); ++y)
        for (int x = 0; x < shadow.width(); ++x)
            by_value[qGray(shadow.pixel(x, y))] = result.isNull() ? -1 : qGray(result.pixel(x, y));
    return [by_value](int value) { return by_value.count(value) ? by_value.at(value) : -2; };
}

TEST(ProcessShadow, StretchesADarkBackgroundShadowAboveItsNoiseFloor)
{
    // Bins 0 to 15 hold 101 pixels; 95 % of them are reached at bin 2: k = 2, base = 6.
    const auto shadow = processed_shadow(dark_background_shadow(), R"({"generated_shadow_mask_cutoff_percent": 0.95,
        "generated_shadow_mask_target_diff": 16, "generated_shadow_mask_histogram_safety_margin": 4})");
    EXPECT_EQ(shadow(0), 0);
    EXPECT_EQ(shadow(2), 0);
    EXPECT_EQ(shadow(6), 0);
    EXPECT_EQ(shadow(130), 127);  // 124 / 249 x 255 = 126.99...
    EXPECT_EQ(shadow(200), 199);
    EXPECT_EQ(shadow(255), 255);
}

TEST(ProcessShadow, StretchesAndInvertsABrightBackgroundShadow)
{
    // Every bright pixel at 255: l = 255, m = 251.
    const auto shadow = processed_shadow(bright_background_shadow(), R"({"generated_shadow_mask_is_inverted": true})");
    EXPECT_EQ(shadow(255), 0);
    EXPECT_EQ(shadow(251), 0);
    EXPECT_EQ(shadow(250), 1);    // 250 / 251 x 255 = 253.98..., inverted
    EXPECT_EQ(shadow(128), 125);  // 130, inverted
    EXPECT_EQ(shadow(100), 153);  // 102, inverted
    EXPECT_EQ(shadow(0), 255);
}

TEST(ProcessShadow, ParametersOutsideTheirRangeTakeTheDefaults)
{
    struct fallback_case
    {
        const char* parameters;
        bool inverted;
    };
    const QList<fallback_case> cases{
        {R"({"generated_shadow_mask_target_diff": 300})", false},
        {R"({"generated_shadow_mask_target_diff": -1})", false},
        {R"({"generated_shadow_mask_cutoff_percent": -0.5})", false},
        {R"({"generated_shadow_mask_cutoff_percent": 1.5})", false},
        {R"({"generated_shadow_mask_histogram_safety_margin": -2})", false},
        {R"({"generated_shadow_mask_histogram_safety_margin": 254})", false},  // base = 256
        {R"({"generated_shadow_mask_is_inverted": true, "generated_shadow_mask_target_diff": 256,
             "generated_shadow_mask_histogram_safety_margin": 255})", true},  // m = 128 - 255
    };
    const auto defaults_dark = processed_shadow(dark_background_shadow(), R"({})");
    const auto defaults_bright =
        processed_shadow(bright_background_shadow(), R"({"generated_shadow_mask_is_inverted": true})");
    for (const fallback_case& c : cases)
    {
        QString error;
        const auto shadow =
            processed_shadow(c.inverted ? bright_background_shadow() : dark_background_shadow(), c.parameters, &error);
        EXPECT_EQ(error, QString()) << c.parameters;
        const auto& expected = c.inverted ? defaults_bright : defaults_dark;
        for (int value : {0, 1, 2, 6, 100, 128, 130, 200, 250, 251, 255})
            EXPECT_EQ(shadow(value), expected(value)) << c.parameters << " at " << value;
    }

    // Whole numbers in range are taken, written as integers or not.
    const auto taken = processed_shadow(dark_background_shadow(), R"({"generated_shadow_mask_target_diff": 3.0,
        "generated_shadow_mask_histogram_safety_margin": 0})");
    EXPECT_EQ(taken(130), 129);  // base = 2: 128 / 253 x 255 = 129.01...
}

TEST(ProcessShadow, ACanvasPastThePhotosLeftEdgeLosesItsLeftColumns)
{
    // Object box at x 10, canvas margin 30: the canvas starts 20 columns left of the photo.
    record_ptr info = make_record({process_shadow}, blank_photo(200, 100));
    info->precise_bb = QRect(QPoint(10, 20), QPoint(69, 59));
    info->canvas = generative_canvas_details{true, 120, 60, 30, 5};
    info->result_mask = grey_bitmap_from(grey_image(120, 60, [](int x, int) { return x + 10; }));
    // A table that changes nothing: no noise floor, no margin.
    info->parameters = parsed_parameters(
        R"({"generated_shadow_mask_target_diff": 0, "generated_shadow_mask_histogram_safety_margin": 0})");
    run_to_end(info.get());
    ASSERT_EQ(info->error, QString());

    const QImage shadow = grey_image_of(info->result_mask);
    ASSERT_EQ(shadow.size(), QSize(200, 100));
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const bool on_canvas = x < 100 && y >= 15 && y < 75;
            wrong += qGray(shadow.pixel(x, y)) == (on_canvas ? x + 20 + 10 : 0) ? 0 : 1;
        }
    EXPECT_EQ(wrong, 0);
}

// A Qt PNG whose header claims another size (with a matching checksum).
QByteArray png_claiming(int width, int height)
{
    QByteArray png = encoded(grey_image(4, 4, [](int, int) { return 0; }), "PNG");
    // IHDR data starts after signature (8), length (4) and type (4).
    png.replace(16, 8, png_number(uint32_t(width)) + png_number(uint32_t(height)));
    png.replace(29, 4, png_number(png_crc(png.mid(12, 17))));
    return png;
}

TEST(LoadMask, OnlyEightBitPngMasksAreTaken)
{
    const QString not_png = "Failed to load mask for 'car.jpg' from memory: 'the data is not a PNG image'.";
    const QImage grey = grey_image(8, 8, [](int x, int) { return x * 30; });
    struct mask_case
    {
        const char* name;
        QJsonObject result;
        QString error;
    };
    const QList<mask_case> cases{
        {"24-bit PNG", result_object(encoded(grey.convertToFormat(QImage::Format_RGB888), "PNG")),
         "Expected a single-channel 8 bit/pixel mask for car.jpg. Got 24 bit/pixel instead."},
        {"JPEG", result_object(encoded(grey, "JPG")), not_png},
        {"garbage", result_object(QByteArray("\x89PNX not an image at all", 24)), not_png},
        {"no image", QJsonObject{}, not_png},
        {"huge header", result_object(png_claiming(100000, 100000)),
         "Failed to load mask for 'car.jpg' from memory: 'the mask of 100000 x 100000 pixels is larger than the "
         "network's output of 8 x 8'."},
        {"wider than the network", result_object(encoded(grey_image(16, 8, [](int, int) { return 0; }), "PNG")),
         "Failed to load mask for 'car.jpg' from memory: 'the mask of 16 x 8 pixels is larger than the network's "
         "output of 8 x 8'."},
        {"taller than the network", result_object(encoded(grey_image(8, 9, [](int, int) { return 0; }), "PNG")),
         "Failed to load mask for 'car.jpg' from memory: 'the mask of 8 x 9 pixels is larger than the network's "
         "output of 8 x 8'."},
        {"smaller than the network", result_object(encoded(grey_image(4, 4, [](int, int) { return 0; }), "PNG")),
         QString()},
        {"8-bit PNG", result_object(encoded(grey, "PNG")), QString()},
    };
    for (const mask_case& c : cases)
    {
        record_ptr info = make_record({receive_generated_shadow}, blank_photo(8, 8));
        info->shadow_order_code = code::Car_ShadowGen;
        info->image_file_path = "car.jpg";
        run_to_end(info.get(), [&](worker_run& run) {
            run.answer_data(code::Car_ShadowGen, output_definition(8), c.result);
        });
        EXPECT_EQ(info->error, c.error) << c.name;
        EXPECT_EQ(info->result_mask != nullptr, c.error.isEmpty()) << c.name;
    }
}
// The front frees a record as soon as its task is reported done. Here the
// record goes on the worker's own thread, inside the report, so any touch of
// it after a failed mask load is a use after free.
TEST(LoadMask, AMaskThatDoesNotLoadLeavesTheRecordAloneOnceTheTaskHasEnded)
{
    const QImage grey = grey_image(8, 8, [](int x, int) { return x * 30; });
    QJsonObject not_png = result_object(encoded(grey, "JPG"));
    not_png.insert(QStringLiteral("precise_bb"), QJsonArray{1, 1, 6, 6});
    not_png.insert(QStringLiteral("expanded_bb"), QJsonArray{0, 0, 8, 8});
    struct step_case
    {
        task_step step;
        bool hd_mode;
        code order;
    };
    const step_case cases[] = {
        {receive_sd_result, false, code::Car_BackgroundRemoval_Studio_SD},
        {receive_hd_result, true, code::Car_BackgroundRemoval_Studio_SD},
        {receive_generated_shadow, false, code::Car_ShadowGen},
    };
    for (const step_case& c : cases)
    {
        SCOPED_TRACE(int(c.step));
        record_ptr owned = make_record({c.step}, blank_photo(8, 8));
        task_info* info = owned.get();
        info->hd_mode = c.hd_mode;
        info->order_code = code::Car_BackgroundRemoval_Studio_SD;
        info->shadow_order_code = code::Car_ShadowGen;
        info->image_file_path = "car.jpg";
        info->result_mask = grey_bitmap_from(grey);  // a mask of an earlier step
        QString error;
        worker_run run(owned.release());
        QObject::connect(
            run.worker, &TaskWorker::done, run.worker,
            [&error](task_info* ended) {
                error = ended->error;
                record_deleter()(ended);
            },
            Qt::DirectConnection);
        run.answer_data(c.order, output_definition(8), not_png);
        ASSERT_TRUE(run.wait_for_done());
        EXPECT_EQ(error, "Failed to load mask for 'car.jpg' from memory: 'the data is not a PNG image'.");
    }
}
}  // namespace

namespace
{
// A mask that carries a pile of text costs only its pixels: the text chunks
// (and any other chunk its pixels do not need) never reach the decoder, and
// the mask's levels are what its pixels say.
TEST(LoadMask, TextChunksOfAMaskAreDroppedBeforeItIsDecoded)
{
    const QImage grey = grey_image(8, 8, [](int x, int y) { return x * 30 + y; });
    const QByteArray png = encoded(grey, "PNG");
    // 120 zTXt chunks, each inflating to 4 MiB, and a private chunk.
    const QByteArray text = png_chunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress(QByteArray(4 << 20, 'a'), 9).mid(4));
    QByteArray piled = png.left(8 + 25) + png_chunk("prVt", "anything");
    for (int i = 0; i < 120; ++i)
        piled += text;
    piled += png.mid(8 + 25);
    record_ptr info = make_record({receive_generated_shadow}, blank_photo(8, 8));
    info->shadow_order_code = code::Car_ShadowGen;
    info->image_file_path = "car.jpg";
    const test_support::resident_peak memory;
    run_to_end(info.get(), [&](worker_run& run) {
        run.answer_data(code::Car_ShadowGen, output_definition(8), result_object(piled));
    });
    EXPECT_LT(memory.growth_kb(), 100 * 1024);
    EXPECT_EQ(info->error, QString());
    ASSERT_NE(info->result_mask, nullptr);
    EXPECT_EQ(grey_image_of(info->result_mask), grey);
}
}  // namespace
