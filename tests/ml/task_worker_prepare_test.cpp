// The preparation steps: which part of the photo a network receives, at which
// size, and the JPEG it is sent as.
#include <cstdlib>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "tests/ml/ml_test_support.h"
#include "tests/ml/task_worker_fixture.h"

namespace
{
using namespace worker_test;
using code = enums::StableOrderCode;

// Compares red, green and blue separately, each within the tolerance inclusive, because JPEG
// coding shifts flat colours slightly. Alpha is ignored.
bool near(QRgb pixel, QColor colour, int tolerance = 12)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Runs one preparation step and answers its parameters; the JPEG it submits.
QByteArray prepared_jpeg(task_info* info, code order_code, const ml_service_input_def& def)
{
    // The run only borrows the record. It is gone when this function returns, so the callers read
    // info's fields after the run has ended.
    worker_run run(info);
    run.answer_params(order_code, def, order_handle(0));
    // A step that fails ends the task without submitting, so waiting for a submission alone would
    // sit out the whole timeout. An empty result means either a failure or a timeout, which is why
    // callers also check info->error.
    if (!ml_test::wait_for([&] { return run.count(report::submission) + run.count(report::done) > 0; }))
        return {};
    const QList<report> submissions = run.of_kind(report::submission);
    return submissions.isEmpty() ? QByteArray() : submissions.first().data;
}

// The ASSERT leaves this helper only, not the calling test, so a caller that reads pixels
// afterwards still runs with an unreadable JPEG.
void expect_network_jpeg(const QByteArray& jpeg, int edge)
{
    const jpeg_facts facts = read_jpeg_markers(jpeg);
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.width, edge);
    EXPECT_EQ(facts.height, edge);
    EXPECT_EQ(facts.components, 3);
    // Sampling factors of 2 across and 1 down for the first component: colour is halved in width
    // but keeps its full height.
    EXPECT_EQ(facts.luma_horizontal, 2);  // 4:2:2
    EXPECT_EQ(facts.luma_vertical, 1);
    EXPECT_TRUE(facts.every_quantiser_one);  // quality 100
}

TEST(PrepareSd, StretchesThePhotoToTheNetworkAndFlattensItOverWhite)
{
    // Left half transparent red, right half opaque blue.
    QImage photo(4000, 3000, QImage::Format_ARGB32);
    // ARGB32 is not premultiplied, so the red stays stored under zero alpha. A step that merely
    // dropped the alpha would send red where white is expected.
    photo.fill(QColor(255, 0, 0, 0));
    QPainter painter(&photo);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(2000, 0, 2000, 3000), Qt::blue);
    painter.end();
    record_ptr info = make_record({prepare_sd, receive_sd_result}, bitmap_from(photo));

    const QByteArray jpeg = prepared_jpeg(info.get(), code::Car_BackgroundRemoval_Studio_SD, input_definition(512));
    expect_network_jpeg(jpeg, 512);
    const QImage decoded = QImage::fromData(jpeg, "JPG");
    ASSERT_EQ(decoded.size(), QSize(512, 512));
    // Columns scale by 512 / 4000, so column 100 comes from photo column 781, in the transparent
    // half, and column 400 from 3125, in the blue half.
    EXPECT_TRUE(near(decoded.pixel(100, 256), Qt::white));
    EXPECT_TRUE(near(decoded.pixel(400, 256), Qt::blue));
    // Fitted with its proportions kept, the photo would cover 512 x 384 and leave bars of 64 rows,
    // and row 10 would fall in the upper one.
    EXPECT_TRUE(near(decoded.pixel(400, 10), Qt::blue));  // stretched, not letter-boxed
}

TEST(PrepareSd, APhotoOfTheNetworkSizeIsNotRescaled)
{
    QImage photo(256, 256, QImage::Format_ARGB32);
    photo.fill(Qt::darkGreen);
    record_ptr info = make_record({prepare_sd, receive_sd_result}, bitmap_from(photo));
    info->sd_rescale_filter = 99;  // a filter FreeImage refuses: any rescale would fail the task

    const QByteArray jpeg = prepared_jpeg(info.get(), code::Car_BackgroundRemoval_Studio_SD, input_definition(256));
    EXPECT_EQ(info->error, QString());
    expect_network_jpeg(jpeg, 256);
    EXPECT_TRUE(near(QImage::fromData(jpeg, "JPG").pixel(128, 128), Qt::darkGreen));
}

TEST(PrepareHd, SendsTheExpandedBoxOfThePhotoAtTheNetworkSize)
{
    QImage photo(1000, 700, QImage::Format_ARGB32);
    photo.fill(Qt::red);
    // The corners are inclusive, so the green area is 800 x 600 and matches expanded_bb exactly.
    // The temporary painter ends with this statement, before the photo is read.
    QPainter(&photo).fillRect(QRect(QPoint(100, 50), QPoint(899, 649)), Qt::green);
    record_ptr info = make_record({prepare_hd, receive_hd_result}, bitmap_from(photo));
    info->expanded_bb = QRect(QPoint(100, 50), QPoint(899, 649));

    const QByteArray jpeg = prepared_jpeg(info.get(), code::Car_BackgroundRemoval_Studio_SD, input_definition(128));
    expect_network_jpeg(jpeg, 128);
    const QImage decoded = QImage::fromData(jpeg, "JPG");
    // Counting the misses gives one failure with a total instead of up to 16384 separate ones. The
    // tolerance is doubled to 24 for this check of the whole image, edges included.
    int off = 0;
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x)
            off += near(decoded.pixel(x, y), Qt::green, 24) ? 0 : 1;
    EXPECT_EQ(off, 0);  // nothing of the photo outside the box
}

TEST(PrepareHd, ABoxOutsideThePhotoFailsBeforeScaling)
{
    record_ptr info = make_record({prepare_hd, receive_hd_result}, bitmap_from(QImage(100, 100, QImage::Format_ARGB32)));
    // Only the right edge is outside: column 120 of a photo whose last column is 99, while row 90
    // still fits. One side is enough to refuse the box.
    info->expanded_bb = QRect(QPoint(50, 50), QPoint(120, 90));
    EXPECT_TRUE(prepared_jpeg(info.get(), code::Car_BackgroundRemoval_Studio_SD, input_definition(64)).isEmpty());
    EXPECT_EQ(info->error, QString("prepare_hd: the expanded bounding box (50, 50, 120, 90) is empty or lies outside "
                                   "the photo of 100 x 100."));
}

// A photo, the object's box in it and the canvas expected from them. The offsets are the box's
// position on the canvas, and width and height include the margins.
struct canvas_case
{
    QSize photo;
    QRect box;
    int offset_x, width, offset_y, height;
};

TEST(PrepareShadowGen, PadsTheObjectOnAWhiteCanvasWithTheDefaultMargins)
{
    // Each side margin is a tenth of the box's width, and the top one a twentieth of its height.
    // Below, 699 - 25 - 500 leaves 174 rows and 839 - 30 - 600 leaves 209, each one less than 35
    // percent of the height.
    const QList<canvas_case> cases{
        {{1200, 700}, QRect(100, 100, 1000, 500), 100, 1200, 25, 699},
        {{1000, 800}, QRect(50, 50, 800, 600), 80, 960, 30, 839},
    };
    // Dark grey differs from both the red photo and the white canvas, so a probe tells which of
    // the three it hit.
    const QColor object(64, 64, 64);
    for (const canvas_case& c : cases)
    {
        QImage photo(c.photo, QImage::Format_ARGB32);
        photo.fill(Qt::red);
        QPainter(&photo).fillRect(c.box, object);
        record_ptr info = make_record({prepare_shadow_gen, receive_generated_shadow}, bitmap_from(photo));
        info->shadow_order_code = code::Car_ShadowGen;
        info->precise_bb = c.box;

        const QByteArray jpeg = prepared_jpeg(info.get(), code::Car_ShadowGen,
                                              input_definition(256, parsed_parameters(R"({"supports_hd_mode": true})")));
        EXPECT_EQ(info->error, QString());
        EXPECT_TRUE(info->canvas.supports_hd_mode);
        EXPECT_EQ(info->canvas.offset_x, c.offset_x);
        EXPECT_EQ(info->canvas.width, c.width);
        EXPECT_EQ(info->canvas.offset_y, c.offset_y);
        EXPECT_EQ(info->canvas.height, c.height);

        expect_network_jpeg(jpeg, 256);
        const QImage decoded = QImage::fromData(jpeg, "JPG");
        // Maps a canvas point to the JPEG, scaling each axis by itself because the canvas is
        // stretched to a square. In the first case the object's centre (600, 275) lands on pixel
        // (128, 100).
        const auto at = [&](double canvas_x, double canvas_y) {
            return decoded.pixel(int(canvas_x * 256 / c.width), int(canvas_y * 256 / c.height));
        };
        EXPECT_TRUE(near(at(c.offset_x + c.box.width() / 2.0, c.offset_y + c.box.height() / 2.0), object));
        EXPECT_TRUE(near(at(c.offset_x / 4.0, c.height - 4), Qt::white));  // margins are white, not the photo
        // The photo has red at this spot: the first canvas starts at photo (0, 75), so its point
        // (1196, 12.5) lies over photo column 1196, row 87.
        EXPECT_TRUE(near(at(c.width - 4, c.offset_y / 2.0), Qt::white));
    }
}

TEST(PrepareShadowGen, MarginsAreNumbersWithinTheirRange)
{
    // A whole number is a margin too; a negative one takes the default.
    QImage photo(1200, 700, QImage::Format_ARGB32);
    photo.fill(Qt::red);
    record_ptr info = make_record({prepare_shadow_gen, receive_generated_shadow}, bitmap_from(photo));
    info->shadow_order_code = code::Car_ShadowGen;
    info->precise_bb = QRect(100, 100, 1000, 500);
    // The JPEG is not needed here, but the call also waits until the step has filled in the
    // canvas.
    prepared_jpeg(info.get(), code::Car_ShadowGen,
                  input_definition(64, parsed_parameters(R"({"supports_hd_mode": true, "extra_space_left_right": 0,
                      "extra_space_top": -1, "extra_space_bottom": 1})")));
    EXPECT_EQ(info->error, QString());
    // Zero has to be told apart from a missing margin, whose default would give an offset of 100
    // and a width of 1200.
    EXPECT_EQ(info->canvas.offset_x, 0);
    EXPECT_EQ(info->canvas.width, 1000);
    EXPECT_EQ(info->canvas.offset_y, 25);
    // The margins are fractions of the box: 1 below adds its full 500 rows, and the refused -1
    // above falls back to 25.
    EXPECT_EQ(info->canvas.height, 500 + 25 + 500);
}

TEST(PrepareShadowGen, WithoutHdModeSendsTheWholePhoto)
{
    QImage photo(300, 200, QImage::Format_ARGB32);
    photo.fill(Qt::red);
    record_ptr info = make_record({prepare_shadow_gen, receive_generated_shadow}, bitmap_from(photo));
    info->shadow_order_code = code::Car_ShadowGen;
    info->precise_bb = QRect(10, 10, 50, 50);
    const QByteArray jpeg = prepared_jpeg(info.get(), code::Car_ShadowGen,
                                          input_definition(64, parsed_parameters(R"({"supports_hd_mode": false})")));
    expect_network_jpeg(jpeg, 64);
    // Pixel (60, 60) stands for photo point (281, 187), far outside the box. A canvas padded
    // around the box would be white there.
    EXPECT_TRUE(near(QImage::fromData(jpeg, "JPG").pixel(60, 60), Qt::red));
    EXPECT_EQ(info->canvas.width, 0);
}

TEST(PrepareShadowGen, NeedsABooleanSupportsHdMode)
{
    // QVariant would convert both 1 and "true" to true, so the step has to check the type itself.
    // A wrong type is reported like an absent parameter.
    for (const char* parameters : {R"({})", R"({"supports_hd_mode": 1})", R"({"supports_hd_mode": "true"})"})
    {
        record_ptr info = make_record({prepare_shadow_gen, receive_generated_shadow},
                                      bitmap_from(QImage(50, 50, QImage::Format_ARGB32)));
        info->shadow_order_code = code::Car_ShadowGen;
        info->precise_bb = QRect(10, 10, 20, 20);
        EXPECT_TRUE(prepared_jpeg(info.get(), code::Car_ShadowGen, input_definition(64, parsed_parameters(parameters)))
                        .isEmpty());
        EXPECT_EQ(info->error, QString("prepare_shadow_gen: Network is missing parameter supports_hd_mode"))
            << parameters;
    }
}
TEST(PrepareSteps, ANetworkInputBeyondTheBoundFailsTheTaskBeforeScaling)
{
    struct step_case
    {
        task_step step;
        code order;
    };
    const step_case cases[] = {
        {prepare_sd, code::Car_BackgroundRemoval_Studio_SD},
        {prepare_hd, code::Car_BackgroundRemoval_Studio_SD},
        {prepare_shadow_gen, code::Car_ShadowGen},
    };
    for (const step_case& c : cases)
    {
        SCOPED_TRACE(int(c.step));
        // The boxes set below lie inside this 50 x 50 photo, so the size of the network input is
        // the only reason left for a step to fail.
        record_ptr info = make_record({c.step}, bitmap_from(QImage(50, 50, QImage::Format_ARGB32)));
        info->shadow_order_code = code::Car_ShadowGen;
        info->expanded_bb = QRect(10, 10, 20, 20);
        info->precise_bb = QRect(10, 10, 20, 20);
        // One pixel past the bound on each edge. The flag is there for the shadow step, which
        // would otherwise fail over its missing parameter.
        const ml_service_input_def def =
            input_definition(max_network_edge + 1, parsed_parameters(R"({"supports_hd_mode": false})"));
        EXPECT_TRUE(prepared_jpeg(info.get(), c.order, def).isEmpty());
        EXPECT_EQ(info->error, QString("The network asks for an input of 8193 x 8193 pixels; the most this program "
                                       "prepares is 8192 x 8192."));
    }
}
}  // namespace
