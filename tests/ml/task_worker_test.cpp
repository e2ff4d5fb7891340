// The task worker's step machine and the routing of the service's answers,
// on a real worker thread driven as the front drives it.
#include <atomic>

#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <gtest/gtest.h>

#include "ml/task_worker.h"
#include "ml/task_worker_thread.h"
#include "tests/ml/ml_test_support.h"
#include "tests/ml/task_worker_fixture.h"

namespace
{
using namespace worker_test;
using code = enums::StableOrderCode;

// The network image is square while the photo is 400 x 300, so x and y scale by different factors
// (6.25 and 4.6875) and a mix-up of the axes changes the expected numbers.
constexpr int edge = 64;

QImage photo_with_object()
{
    QImage photo(400, 300, QImage::Format_ARGB32);
    photo.fill(Qt::white);
    // The painter is a temporary: it ends with this statement, before the photo is copied or
    // returned.
    QPainter(&photo).fillRect(QRect(100, 80, 200, 150), Qt::blue);
    return photo;
}

// The network's answer: a square subject and its boxes.
QJsonObject network_answer(int, const QByteArray&)
{
    // The white square covers 16 to 47 on both axes, 32 pixels, and scales to x 100 to 299 and y
    // 75 to 224 in the photo.
    const QImage mask = grey_image(edge, edge, [](int x, int y) {
        return x >= 16 && x < 48 && y >= 16 && y < 48 ? 255 : 0;
    });
    // QRect built from two points includes both corners, so the precise box fits the square
    // exactly and the expanded one adds 8 pixels on each side. Scaled to the photo, the expanded
    // box starts at 8 * 6.25 = 50 and 8 * 4.6875 = 37.5, cut to 37. Its far edge is 56, one past
    // 55, which gives 350 and 262.5, so the last pixels are 349 and 261.
    return result_object(mask, QRect(QPoint(16, 16), QPoint(47, 47)), QRect(QPoint(8, 8), QPoint(55, 55)));
}

// The parameter is the HD mode: true adds the second order, prepare and receive pass.
class BackgroundRemoval : public testing::TestWithParam<bool>
{
};

TEST_P(BackgroundRemoval, ReportsEachStepAndEndsOneTurnAfterTheLast)
{
    const bool hd = GetParam();
    QList<task_step> steps{order_sd, prepare_sd, receive_sd_result};
    if (hd)
        steps << order_hd << prepare_hd << receive_hd_result;
    steps << process_alpha_mask;
    // The run gets only the raw pointer, so the record is declared first and is destroyed after
    // it.
    record_ptr info = make_record(steps, bitmap_from(photo_with_object()));
    info->hd_mode = hd;

    worker_run run(info.get());
    // Set before the start, so that the first order already finds its answer.
    run.respond(input_definition(edge), output_definition(edge), network_answer);
    run.mark_turn_after(process_alpha_mask);
    run.start();
    ASSERT_TRUE(run.wait_for_done());

    // A step is reported after its own work: the order comes before step(2), the submission before
    // step(3). The "turn" mark between step(8) and done shows that the end is not reported in the
    // same turn as the last step.
    const QString expected = hd ? "order(0) step(2) submission step(3) step(4) order(0) step(5) submission step(6) "
                                  "step(7) step(8) turn done"
                                : "order(0) step(2) submission step(3) step(4) step(8) turn done";
    EXPECT_EQ(run.sequence(), expected);
    EXPECT_EQ(info->error, QString());
    EXPECT_TRUE(info->remaining_steps.isEmpty());

    // The sequence above already fixes the number of submissions at one, or two with HD, so this
    // loop cannot pass unnoticed on an empty list.
    const QList<report> submissions = run.of_kind(report::submission);
    for (int pass = 0; pass < submissions.size(); ++pass)
    {
        // Each pass must submit under the handle of its own order; reusing the first handle would
        // fail in the HD pass.
        EXPECT_EQ(submissions[pass].context, order_handle(pass)) << pass;
        const jpeg_facts facts = read_jpeg_markers(submissions[pass].data);
        EXPECT_EQ(facts.width, edge);
        EXPECT_EQ(facts.height, edge);
    }

    // The network box (8, 8)-(55, 55) of 64 is (50, 37)-(349, 261) in the photo.
    EXPECT_EQ(info->expanded_bb, QRect(QPoint(50, 37), QPoint(349, 261)));
    const QImage mask = grey_image_of(info->result_mask);
    ASSERT_EQ(mask.size(), QSize(400, 300));
    // In network pixels (200, 150) is (32, 32), inside the square, and (20, 20) is about (3, 4),
    // outside even the expanded box.
    EXPECT_EQ(qGray(mask.pixel(200, 150)), 255);
    EXPECT_EQ(qGray(mask.pixel(20, 20)), 0);
    if (hd)
    {
        EXPECT_EQ(qGray(mask.pixel(49, 150)), 0);  // outside the expanded box nothing is kept
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutHd, BackgroundRemoval, testing::Values(false, true));

// One answer sent to a record that cannot take it. The steps and shadow_order_code set up the
// record, answer_code is what the answer arrives with, and result is used by the data rows alone.
struct routing_case
{
    const char* name;
    QList<task_step> steps;
    code shadow_order_code;
    enum { parameters, data } answer;
    code answer_code;
    QJsonObject result;
    QString error;
};

// Both boxes are well formed, so a row using them fails for its code or its step and not for its
// boxes.
QJsonObject with_boxes()
{
    return QJsonObject{{"precise_bb", QJsonArray{0, 0, 10, 10}}, {"expanded_bb", QJsonArray{0, 0, 10, 10}}};
}

TEST(TaskWorkerRouting, MisroutedAnswersEndTheTaskWithTheirText)
{
    const code car = code::Car_BackgroundRemoval_Studio_SD;
    const code shadow = code::Car_ShadowGen;
    const code generic = code::Generic_Background_Removal_SD;
    // The type numbers in the texts are QJsonValue's: 128 is undefined (the key is absent), 4 an
    // array, 3 a string. A value that is not an array converts to an empty one, hence length 0.
    // The last row sends the car code to a record waiting for its shadow, so step 12 is refused
    // although it is a receive step.
    const QList<routing_case> cases{
        {"parameters while receiving", {receive_sd_result, process_alpha_mask}, car, routing_case::parameters, car,
         {}, "Received params from ML service but current step 4 isn't a receive one."},
        {"parameters of another code", {prepare_sd}, car, routing_case::parameters, generic, {},
         "params_from_ml_service: Unimplemented order_code 4."},
        {"data of another code", {receive_sd_result}, car, routing_case::data, generic, with_boxes(),
         "Unimplemented net_role 4."},
        {"no precise box", {receive_sd_result}, car, routing_case::data, car,
         QJsonObject{{"expanded_bb", QJsonArray{0, 0, 10, 10}}},
         "No valid precise bounding box received: type=128, when converted to array length is 0."},
        {"precise box of three", {receive_sd_result}, car, routing_case::data, car,
         QJsonObject{{"precise_bb", QJsonArray{0, 0, 10}}, {"expanded_bb", QJsonArray{0, 0, 10, 10}}},
         "No valid precise bounding box received: type=4, when converted to array length is 3."},
        {"no expanded box", {receive_sd_result}, car, routing_case::data, car,
         QJsonObject{{"precise_bb", QJsonArray{0, 0, 10, 10}}, {"expanded_bb", "0 0 10 10"}},
         "No valid expanded bounding box received: type=3, when converted to array length is 0."},
        {"parameters on an empty list", {}, car, routing_case::parameters, car, {},
         "Received params from ML service but remaining steps is empty."},
        {"data on an empty list", {}, car, routing_case::data, car, with_boxes(),
         "Received data from ML service but remaining steps is empty."},
        {"code 0 on a shadow record", {receive_generated_shadow, process_shadow}, shadow, routing_case::data, car,
         with_boxes(), "Received data from ML service but current step 12 isn't a receive one."},
    };
    for (const routing_case& c : cases)
    {
        record_ptr info = make_record(c.steps);
        info->shadow_order_code = c.shadow_order_code;
        // There is no start here: the answer goes straight to the worker, and the first step in
        // the list is the one it meets. Each row needs a fresh record and worker because a failure
        // ends the task.
        worker_run run(info.get());
        if (c.answer == routing_case::parameters)
            run.answer_params(c.answer_code, input_definition(edge), order_handle(0));
        else
            run.answer_data(c.answer_code, output_definition(edge), c.result);
        ASSERT_TRUE(run.wait_for_done()) << c.name;
        EXPECT_EQ(info->error, c.error) << c.name;
        EXPECT_EQ(info->remaining_steps, c.steps) << c.name;  // the failed step stays
        EXPECT_EQ(run.count(report::step), 0) << c.name;
    }
}

TEST(TaskWorkerRouting, BoxesOutsideTheNetworkImageOrWithoutOutputSizeFailBeforeAnyScaling)
{
    struct box_case
    {
        QJsonArray precise;
        QJsonArray expanded;
        int output_edge;
        QString error;
    };
    // The boxes are corner pairs: [5, 5, 5, 9] has equal left and right, so no width, and [70, 0,
    // 90, 10] begins beyond 64. In the second row the precise box is good, so that the expanded
    // one is named. The third has good boxes but an output edge of -1.
    const QList<box_case> cases{
        {{5, 5, 5, 9}, {0, 0, 10, 10}, edge,
         "The precise bounding box [5, 5, 5, 9] is empty or lies outside the network image of 64 x 64."},
        {{0, 0, 10, 10}, {70, 0, 90, 10}, edge,
         "The expanded bounding box [70, 0, 90, 10] is empty or lies outside the network image of 64 x 64."},
        {{0, 0, 10, 10}, {0, 0, 10, 10}, -1,
         "The service gave no output image size for the bounding boxes [0, 0, 10, 10] and [0, 0, 10, 10]."},
    };
    for (const box_case& c : cases)
    {
        // The photo and the mask step are there, so a box let through would have something to be
        // scaled to.
        record_ptr info = make_record({receive_sd_result, process_alpha_mask}, bitmap_from(photo_with_object()));
        worker_run run(info.get());
        run.answer_data(code::Car_BackgroundRemoval_Studio_SD, output_definition(c.output_edge),
                        QJsonObject{{"precise_bb", c.precise}, {"expanded_bb", c.expanded}});
        ASSERT_TRUE(run.wait_for_done());
        EXPECT_EQ(info->error, c.error);
    }
}

TEST(TaskWorkerRouting, ACancelledRecordEndsAtTheNextStep)
{
    record_ptr info = make_record({order_sd, prepare_sd});
    // Set before the worker exists, so the first step already sees it: no order goes out and done
    // is the only report.
    info->cancelled = true;
    worker_run run(info.get());
    run.start();
    ASSERT_TRUE(run.wait_for_done());
    EXPECT_EQ(info->error, QString("Cancelled"));
    EXPECT_EQ(run.sequence(), QString("done"));
}

TEST(TaskWorkerThreadMaps, AnAnswerAfterDoneFindsNoWorker)
{
    // With no steps the task ends without an error as soon as it starts.
    record_ptr info = make_record({});
    worker_run run(info.get());
    ASSERT_EQ(TaskWorkerThread::worker_for(info.get()), run.worker.data());

    // Seen on the worker's own thread at the moment it reports its end.
    std::atomic<int> found_at_done{-1};
    // A direct connection runs the lambda on the thread that emits done, before the emit returns.
    // A queued one would look later and could miss an entry removed too late. The -1 tells a
    // lambda that never ran from a lookup that found nothing.
    QObject::connect(
        run.worker, &TaskWorker::done, run.worker,
        [&](task_info* ended) { found_at_done = TaskWorkerThread::worker_for(ended) ? 1 : 0; },
        Qt::DirectConnection);
    run.start();
    ASSERT_TRUE(run.wait_for_done());
    EXPECT_EQ(found_at_done, 0);
    EXPECT_EQ(TaskWorkerThread::worker_for(info.get()), nullptr);
    EXPECT_EQ(info->error, QString());
}

TEST(TaskWorkerThreadMaps, AThreadIsBusyUntilItsWorkerHasEnded)
{
    record_ptr info = make_record({order_sd, prepare_sd});
    TaskWorkerThread* thread = nullptr;
    {
        worker_run run(info.get());
        thread = qobject_cast<TaskWorkerThread*>(run.worker->thread());
        ASSERT_NE(thread, nullptr);
        // The thread counts as busy from the creation of the worker, before any step has run.
        EXPECT_TRUE(TaskWorkerThread::is_busy(thread));
        run.start();
        // No responder is set, so after its order the task stays waiting for parameters and the
        // busy check below cannot race with its end.
        ASSERT_TRUE(run.wait_for(report::order));
        EXPECT_TRUE(TaskWorkerThread::is_busy(thread));
        // A failure ends the task; the clean-up then marks the thread idle.
        run.answer_params(enums::StableOrderCode::Car_ShadowGen, input_definition(edge), order_handle(0));
        ASSERT_TRUE(run.wait_for_done());
        // Polled, because done is reported before the clean-up has marked the thread idle.
        EXPECT_TRUE(ml_test::wait_for([&] { return !TaskWorkerThread::is_busy(thread); }));
    }
}
}  // namespace
