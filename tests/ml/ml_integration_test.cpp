// The machine-learning front on a scripted service client: the queue of
// tasks, the relays between workers and client, and the handles' signals.
#include "ml/ml_integration.h"

#include <cstring>
#include <vector>

#include <QMetaEnum>
#include <QPainter>

#include <gtest/gtest.h>

#include "ml/ml_integration_details.h"
#include "ml/ml_task.h"
#include "tests/ml/ml_front_fixture.h"
#include "tests/ml/ml_test_support.h"
#include "tests/ml/task_worker_fixture.h"

namespace
{
using namespace front_test;
using code = enums::StableOrderCode;
using process = enums::MLProcess;

// Polls until each name has ended and gives false if the wait runs out. A name with no lines yet
// counts as not ended, so callers may list tasks that are requested later.
bool wait_until_ended(const handle_log& log, const QStringList& names)
{
    return ml_test::wait_for([&] {
        for (const QString& name : names)
            if (!log.ended(name))
                return false;
        return true;
    });
}

TEST(MlIntegrationQueue, OneThreadServesThreeRequestsInTurn)
{
    // Must exist before the front, whose constructor already logs the start of the worker thread.
    ml_test::message_capture messages;
    scripted_front setup;
    handle_log log;
    // The three requests are made before the event loop runs again, so they wait in the queue
    // together for the single thread.
    for (const char* name : {"A", "B", "C"})
        log.watch(setup.front.get_background_mask(test_photo(), false), name);
    ASSERT_TRUE(wait_until_ended(log, {"A", "B", "C"}));

    for (const char* name : {"A", "B", "C"})
        EXPECT_EQ(log.of(name), "started, progress 1/4, progress 2/4, progress 3/4, progress 4/4, finished 1");
    // All three are queued at once; each runs only once its predecessor has ended.
    EXPECT_EQ(log.lines.mid(0, 3), (QStringList{"A started", "B started", "C started"}));
    // "Started" tells of queueing, not of running, so the first progress line is what shows that a
    // task has the thread.
    EXPECT_GT(log.first_index_starting("B progress"), log.index_of("A finished 1"));
    EXPECT_GT(log.first_index_starting("C progress"), log.index_of("B finished 1"));

    // The log numbers threads from 1 but workers from 0, so thread 1 and worker 0 are the same
    // one.
    EXPECT_EQ(messages.count("Started worker thread 1 ("), 1);
    EXPECT_EQ(messages.count("Started worker thread 2"), 0);
    EXPECT_EQ(messages.count(" to worker 0 (task {"), 3);
    ASSERT_EQ(setup.service->orders.size(), 3);
    // The name is read from the worker found for each order's record, so this shows that the one
    // thread asked for all three.
    for (const auto& order : setup.service->orders)
        EXPECT_EQ(order.thread_name, "TaskWorkerThread 1");
    EXPECT_EQ(messages.count("Worker 0 is done with  (task {"), 3);
}

TEST(MlIntegrationQueue, ANewRecordGivenToTheThreadMeanwhileIsNotJoinedByAnother)
{
    scripted_front setup;
    handle_log log;
    zev::ml_task_handle* first = setup.front.get_background_mask(test_photo(), false);
    log.watch(first, "A");
    // Two more requests from inside the first one's end: the second takes the
    // thread before the assignment that follows the end runs.
    QObject::connect(first, &zev::ml_task_handle::finished, [&] {
        // The log was connected to this handle first, and Qt calls slots in the order of
        // connection, so "A finished 1" is written before B and C are requested.
        log.watch(setup.front.get_background_mask(test_photo(), false), "B");
        log.watch(setup.front.get_background_mask(test_photo(), false), "C");
    });
    // B and C have no lines until A ends, which keeps the wait going until they have been
    // requested and finished.
    ASSERT_TRUE(wait_until_ended(log, {"A", "B", "C"}));

    const auto& orders = setup.service->orders;
    ASSERT_EQ(orders.size(), 3);
    // Each request must reach the service with a record of its own; equal pointers would mean that
    // B's task had been given out twice.
    EXPECT_NE(orders[1].info, orders[2].info);
    // With one thread, C may report its first step only after B has ended, even though both were
    // requested from the same signal.
    EXPECT_GT(log.first_index_starting("C progress"), log.index_of("B finished 1"));
    EXPECT_EQ(log.of("C"), "started, progress 1/4, progress 2/4, progress 3/4, progress 4/4, finished 1");
}

TEST(MlIntegrationHandles, ReportTheTasksEndInTheirOrder)
{
    {
        scripted_front setup;
        handle_log log;
        log.watch(setup.front.get_background_mask(test_photo(), false), "ok");
        ASSERT_TRUE(wait_until_ended(log, {"ok"}));
        EXPECT_EQ(log.of("ok"), "started, progress 1/4, progress 2/4, progress 3/4, progress 4/4, finished 1");
    }
    {
        scripted_front setup;
        // Replaced after the start but before the request, in time for the order. The empty object
        // has no bounding boxes, so the task fails while reading the answer, after two steps.
        setup.service->answer = [](const QByteArray&) { return QJsonObject{}; };
        handle_log log;
        log.watch(setup.front.get_background_mask(test_photo(), false), "error");
        ASSERT_TRUE(wait_until_ended(log, {"error"}));
        // The 128 is QJsonValue's Undefined type, which a lookup of a missing key gives.
        EXPECT_EQ(log.of("error"), "started, progress 1/4, progress 2/4, finished 0, failed 1: No valid precise "
                                   "bounding box received: type=128, when converted to array length is 0.");
    }
    {
        // This process has no shadow network. The request still returns a handle, which reports
        // the refusal without "started", and here "failed" comes before "finished".
        scripted_front setup(process::CarBackgroundRemoval);
        handle_log log;
        log.watch(setup.front.generate_shadow_mask(test_photo(), QRect(30, 20, 60, 40)), "shadow");
        ASSERT_TRUE(wait_until_ended(log, {"shadow"}));
        EXPECT_EQ(log.of("shadow"), "failed 6: Current process can't generate shadow masks., finished 0");
        // The refusal happens in the front, so no order reaches the client.
        EXPECT_TRUE(setup.service->orders.isEmpty());
    }
    {
        zev::ml_integration unstarted;
        // A front that was not started returns no handle at all, unlike the refusal above, so
        // callers must check for null.
        EXPECT_EQ(unstarted.get_background_mask(test_photo()), nullptr);
        EXPECT_EQ(unstarted.generate_shadow_mask(test_photo(), QRect(0, 0, 10, 10)), nullptr);
    }
}

TEST(MlIntegrationHandles, StepCountAndOrderCodeFollowModeAndProcess)
{
    struct mode_case
    {
        process configured;
        bool hd;
        code ordered;
        int steps;
    };
    // HD changes the number of steps from 4 to 7 and adds a second order, but the order code stays
    // the one of the process.
    const QList<mode_case> cases{
        {process::CarBackgroundRemoval, false, code::Car_BackgroundRemoval_Studio_SD, 4},
        {process::CarBackgroundRemoval, true, code::Car_BackgroundRemoval_Studio_SD, 7},
        {process::CarBackgroundRemovalWithShadowGen, true, code::Car_BackgroundRemoval_Studio_SD, 7},
        {process::FashionBackgroundRemoval, true, code::Fashion_Background_Removal_SD, 7},
        {process::GenericBackgroundRemoval, false, code::Generic_Background_Removal_SD, 4},
        {process::TavioBackgroundRemoval, true, code::Tavio_BackgroundRemoval, 7},
    };
    // Each case gets a new front, because the process is fixed when the front starts and the
    // client's list of orders must begin empty.
    for (const mode_case& c : cases)
    {
        scripted_front setup(c.configured);
        handle_log log;
        log.watch(setup.front.get_background_mask(test_photo(), c.hd), "task");
        ASSERT_TRUE(wait_until_ended(log, {"task"}));
        // Both %1 take the same number, so 7 gives "progress 7/7, finished 1": the last step
        // reported must equal the total.
        EXPECT_TRUE(log.of("task").endsWith(QStringLiteral("progress %1/%1, finished 1").arg(c.steps)))
            << log.of("task").toStdString();
        ASSERT_EQ(setup.service->orders.size(), c.hd ? 2 : 1);
        for (const auto& order : setup.service->orders)
            EXPECT_EQ(order.code, c.ordered);
    }
}

TEST(MlIntegrationHandles, AShadowRequestOrdersTheShadowNetworkForTheObject)
{
    scripted_front setup(process::CarBackgroundRemovalWithShadowGen);
    // A shadow request takes no HD flag. With this parameter false it runs as four steps with a
    // single order.
    setup.service->definition.input.parameters = {{"supports_hd_mode", false}};
    handle_log log;
    zev::ml_task_handle* handle = setup.front.generate_shadow_mask(test_photo(), QRect(30, 20, 60, 40));
    log.watch(handle, "shadow");
    ASSERT_TRUE(wait_until_ended(log, {"shadow"}));
    EXPECT_EQ(log.of("shadow"), "started, progress 1/4, progress 2/4, progress 3/4, progress 4/4, finished 1");
    ASSERT_EQ(setup.service->orders.size(), 1);
    EXPECT_EQ(setup.service->orders[0].code, code::Car_ShadowGen);
    const auto mask = std::any_cast<zev::image_unified<zev::image_simple<1>>>(handle->result());
    // The mask comes back in the photo's size, not in the network's 64 x 64.
    EXPECT_EQ(mask.size(), QSize(120, 80));
}

TEST(MlIntegrationHandles, SetResultTurnsTheMaskOverAndComplementsIt)
{
    // The task is used on its own here, with neither a front nor a worker, so only its handling of
    // results is tested.
    zev::ml_integration_details details(nullptr);
    zev::ml_api::background_removal_task task(test_photo(), &details, false);
    // Before any result the task holds an empty mask rather than an empty std::any, on which this
    // cast would throw.
    EXPECT_EQ(std::any_cast<zev::image_unified<zev::image_simple<1>>>(task.result()).size(), QSize(0, 0));

    // Scan line 2 (the last, the picture's top row) is 0; scan line 0 is 200.
    FIBITMAP* bitmap = FreeImage_Allocate(5, 3, 8);
    // Three different levels, one per line, so that a missing flip and a missing complement both
    // show in the checks.
    for (int line = 0; line < 3; ++line)
        std::memset(FreeImage_GetScanLine(bitmap, line), line == 2 ? 0 : line == 0 ? 200 : 9, 5);
    ASSERT_TRUE(task.set_result(std::any(bitmap)));
    const auto mask = std::any_cast<zev::image_unified<zev::image_simple<1>>>(task.result());
    ASSERT_EQ(mask.size(), QSize(5, 3));
    for (int x = 0; x < 5; ++x)
    {
        EXPECT_EQ(mask.scan_line(0)[x], 255);
        EXPECT_EQ(mask.scan_line(1)[x], 246);
        EXPECT_EQ(mask.scan_line(2)[x], 55);
    }

    FIBITMAP* colour = FreeImage_Allocate(5, 3, 24);
    // A bitmap that is not 8 bits deep, a value of another type and an empty value are each
    // refused.
    EXPECT_FALSE(task.set_result(std::any(colour)));
    EXPECT_FALSE(task.set_result(std::any(42)));
    EXPECT_FALSE(task.set_result(std::any()));
    // The refused values left the earlier 5 x 3 mask in place.
    EXPECT_EQ(std::any_cast<zev::image_unified<zev::image_simple<1>>>(task.result()).size(), QSize(5, 3));
    // A null bitmap is accepted and clears the mask. The cast matters: a plain nullptr would be
    // stored as another type than FIBITMAP*.
    EXPECT_TRUE(task.set_result(std::any(static_cast<FIBITMAP*>(nullptr))));
    EXPECT_EQ(std::any_cast<zev::image_unified<zev::image_simple<1>>>(task.result()).size(), QSize(0, 0));
    // The task made its own mask from the bitmap, so the bitmap still belongs to the test.
    FreeImage_Unload(bitmap);
    FreeImage_Unload(colour);
}

TEST(MlIntegrationHandles, AComposedShadowInputIsHandedOverAndSentAsTheSameBitmapWouldBe)
{
    scripted_front setup(process::CarBackgroundRemovalWithShadowGen);
    setup.service->definition.input.parameters = {{"supports_hd_mode", false}};
    std::vector<QByteArray> sent;
    // Copied before it is replaced, so that the recording wrapper can still call the usual answer.
    const auto answer = setup.service->answer;
    setup.service->answer = [&sent, answer](const QByteArray& jpeg) {
        sent.push_back(jpeg);
        return answer(jpeg);
    };
    // Dark above, light below: a bitmap sent upside down differs.
    QImage composed(120, 80, QImage::Format_ARGB32);
    composed.fill(QColor(220, 210, 200));
    QPainter(&composed).fillRect(QRect(0, 0, 120, 30), QColor(30, 40, 50));
    handle_log log;
    zev::ml_task_handle* from_bitmap = setup.front.generate_shadow_mask(photo_of(composed), QRect(30, 20, 60, 40));
    log.watch(from_bitmap, "bitmap");
    // The first request must end before the second is made, which fixes the order in sent: the
    // bitmap's JPEG first, the composed one second.
    ASSERT_TRUE(wait_until_ended(log, {"bitmap"}));
    zev::image_unified<zev::image_crossbreed> handed = zev::to_crossbreed(composed);
    zev::ml_task_handle* from_composed = setup.front.generate_shadow_mask(std::move(handed), QRect(30, 20, 60, 40));
    // Moved into the request, not copied.
    EXPECT_TRUE(handed.empty());
    log.watch(from_composed, "composed");
    ASSERT_TRUE(wait_until_ended(log, {"composed"}));

    EXPECT_EQ(log.of("composed"), "started, progress 1/4, progress 2/4, progress 3/4, progress 4/4, finished 1");
    ASSERT_EQ(sent.size(), 2u);
    // Equal bytes mean that the encoder got the same pixels in the same row order, so neither path
    // flips or converts the photo differently.
    EXPECT_EQ(sent[1], sent[0]);
    using mask_image = zev::image_unified<zev::image_simple<1>>;
    // take_result moves the mask out, whereas result leaves it with the task; the last check below
    // relies on this.
    const auto expected = std::any_cast<mask_image>(from_bitmap->take_result());
    const auto mask = std::any_cast<mask_image>(from_composed->take_result());
    ASSERT_EQ(mask.size(), QSize(120, 80));
    ASSERT_EQ(expected.size(), mask.size());
    // Compares one byte per pixel over the width only, since padding at the end of a row may
    // differ.
    for (int y = 0; y < mask.height(); ++y)
        ASSERT_EQ(std::memcmp(mask.scan_line(y), expected.scan_line(y), size_t(mask.width())), 0) << "row " << y;
    // Taken: the task holds no copy.
    EXPECT_EQ(std::any_cast<mask_image>(from_composed->result()).size(), QSize(0, 0));
}

TEST(MlIntegrationHandles, AnEndedTaskHandsItsMaskOverMadeAndLetsThePhotoGo)
{
    // Scan line 2 (the last, the picture's top row) is 0; scan line 0 is 200.
    const auto worker_mask = [] {
        FIBITMAP* bitmap = FreeImage_Allocate(5, 3, 8);
        for (int line = 0; line < 3; ++line)
            std::memset(FreeImage_GetScanLine(bitmap, line), line == 2 ? 0 : line == 0 ? 200 : 9, 5);
        return bitmap;
    };
    {
        task_info info;
        // The record holds both photo and mask, as it does when a worker has finished. The photo's
        // content plays no part, so it is left unpainted.
        info.original_image = FreeImage_Allocate(5, 3, 32);
        info.result_mask = worker_mask();
        // Afterwards the record holds neither bitmap: the photo is let go, and the mask has become
        // an image in handed_result, already flipped and complemented.
        zev::ml_api::hand_over_result(info);
        EXPECT_EQ(info.original_image, nullptr);
        EXPECT_EQ(info.result_mask, nullptr);
        // The pointer form of any_cast gives null on a wrong type instead of throwing, so the next
        // line can report it.
        const auto* mask = std::any_cast<zev::image_unified<zev::image_simple<1>>>(&info.handed_result);
        ASSERT_NE(mask, nullptr);
        ASSERT_EQ(mask->size(), QSize(5, 3));
        for (int x = 0; x < 5; ++x)
        {
            EXPECT_EQ(mask->scan_line(0)[x], 255);
            EXPECT_EQ(mask->scan_line(1)[x], 246);
            EXPECT_EQ(mask->scan_line(2)[x], 55);
        }
        // The front's set_result takes it as it is.
        zev::ml_integration_details details(nullptr);
        zev::ml_api::background_removal_task task(test_photo(), &details, false);
        ASSERT_TRUE(task.set_result(std::move(info.handed_result)));
        // Still 55, so the mask was not turned over again. A second flip and complement would put
        // 255 - 255 = 0 here.
        EXPECT_EQ(std::any_cast<zev::image_unified<zev::image_simple<1>>>(task.result()).scan_line(2)[0], 55);
    }
    {
        // A failed task hands nothing over; its mask stays the record's.
        task_info info;
        // The error text alone marks the task as failed.
        info.error = QStringLiteral("failed");
        info.result_mask = worker_mask();
        zev::ml_api::hand_over_result(info);
        EXPECT_NE(info.result_mask, nullptr);
        EXPECT_FALSE(info.handed_result.has_value());
        // With nothing handed over, freeing the mask is left to the owner of the record, here the
        // test.
        FreeImage_Unload(info.result_mask);
    }
}

TEST(MlIntegrationHandles, AHandleDeletedBeforeItsStartQueuesNothing)
{
    scripted_front setup;
    // Deleted before the event loop runs, so the start that was put off until then does not
    // happen.
    delete setup.front.get_background_mask(test_photo(), false);
    handle_log log;
    log.watch(setup.front.get_background_mask(test_photo(), false), "next");
    ASSERT_TRUE(wait_until_ended(log, {"next"}));
    EXPECT_EQ(setup.service->orders.size(), 1);  // only the second request reached the service
    EXPECT_EQ(log.of("next"), "started, progress 1/4, progress 2/4, progress 3/4, progress 4/4, finished 1");
}

TEST(MlIntegrationHandles, AHandleDeletedWhileItsTaskRunsIsNotReachedAgain)
{
    scripted_front setup;
    zev::ml_task_handle* doomed = setup.front.get_background_mask(test_photo(), false);
    // The handle is deleted from within its own signal, so the front must not touch it once the
    // emission returns. The lambda keeps a copy of the pointer, not a reference.
    QObject::connect(doomed, &zev::ml_task_handle::progress, [doomed](int done, int) {
        if (done == 1)
            delete doomed;
    });
    handle_log log;
    log.watch(setup.front.get_background_mask(test_photo(), false), "next");
    ASSERT_TRUE(wait_until_ended(log, {"next"}));
    // Deleting the handle does not cancel its task: the order is made after step 1, and it is
    // still counted here beside that of "next".
    EXPECT_EQ(setup.service->orders.size(), 2);
    EXPECT_TRUE(log.of("next").endsWith("finished 1"));
}

TEST(MlIntegrationHandles, AnOrderThatEndsBeforeItsImageFailsWithTheOrdersText)
{
    scripted_front setup;
    // Read when the handle's timer fires, so the order is accepted and announces its parameters
    // before it ends with this text.
    setup.service->fail_before_image = "The model is overloaded.";
    handle_log log;
    log.watch(setup.front.get_background_mask(test_photo(), false), "task");
    ASSERT_TRUE(wait_until_ended(log, {"task"}));
    EXPECT_TRUE(log.of("task").endsWith("finished 0, failed 1: The model is overloaded.")) << log.of("task").toStdString();
    // The failure comes before the image is ready, and the worker must then drop the image instead
    // of sending it to an ended order.
    EXPECT_FALSE(setup.service->submitted_to_dead_handle);
    EXPECT_EQ(setup.service->submissions, 0);
}

TEST(MlIntegrationHandles, AnOrderWithoutHandleEndsTheTaskAndFreesTheThread)
{
    ml_test::message_capture messages;
    scripted_front setup;
    // The client now returns a null handle for each order, so there is no order that could report
    // an error; the front has to end the task itself.
    setup.service->refuse_orders = true;
    handle_log log;
    log.watch(setup.front.get_background_mask(test_photo(), false), "refused");
    ASSERT_TRUE(wait_until_ended(log, {"refused"}));
    // One step is reported before the refusal, so the order is asked for after step 1. The text
    // ends with the name of the refused order code.
    EXPECT_EQ(log.of("refused"), "started, progress 1/4, finished 0, failed 1: The machine-learning service took no "
                                 "order for Car_BackgroundRemoval_Studio_SD.");
    EXPECT_TRUE(messages.contains("ml_service->sendToService returned nullptr handle."));

    setup.service->refuse_orders = false;
    // The front has a single thread, so this request can succeed only if the refused task gave it
    // back.
    log.watch(setup.front.get_background_mask(test_photo(), false), "next");
    ASSERT_TRUE(wait_until_ended(log, {"next"}));
    EXPECT_TRUE(log.of("next").endsWith("finished 1"));
}

TEST(MlIntegrationState, StartsOnceAndAnswersItsQuestions)
{
    zev::ml_integration unstarted;
    EXPECT_FALSE(unstarted.hd_mode_available());
    EXPECT_FALSE(unstarted.can_generate_shadow_masks());
    {
        ml_test::message_capture messages;
        // Stopping a front that was not started is allowed: it logs both messages with no thread
        // to wait for.
        unstarted.stop();
        EXPECT_EQ(messages.messages(), (QStringList{"Signalling all worker threads to quit.",
                                                    "Waiting for all worker threads to have quit their event loops."}));
    }

    ml_test::message_capture messages;
    scripted_front setup(process::CarBackgroundRemovalWithShadowGen, 2);
    EXPECT_TRUE(setup.front.is_started());
    // This follows from the process in the address; the client has not listed any available order
    // codes yet.
    EXPECT_TRUE(setup.front.can_generate_shadow_masks());
    EXPECT_FALSE(setup.front.hd_mode_available());
    // The codes for standard quality and shadows are not enough for HD mode; it becomes available
    // once the HD code joins them.
    setup.service->available = {code::Car_BackgroundRemoval_Studio_SD, code::Car_ShadowGen};
    EXPECT_FALSE(setup.front.hd_mode_available());
    setup.service->available << code::Car_BackgroundRemoval_Studio_HD;
    EXPECT_TRUE(setup.front.hd_mode_available());

    const QPointer<scripted_service> first = setup.service;
    // A second start changes nothing: the client stays, the thread count stays at 2 instead of 3,
    // and shadows remain possible although the new address names a process without them.
    setup.front.start("direct://127.0.0.1/CarBackgroundRemoval", 3);
    EXPECT_EQ(setup.service, first);  // no second client
    EXPECT_EQ(messages.count("Started worker thread "), 2);
    EXPECT_TRUE(setup.front.can_generate_shadow_masks());
}

TEST(MlIntegrationState, AHostTheLocalClientRefusesLeavesTheFrontUnstarted)
{
    ml_test::message_capture messages;
    zev::ml_integration front;
    // No factory is set, so the front picks its own client for the address. That client refuses
    // this scheme, and start then leaves neither a client nor threads behind.
    front.start("direct+udp://127.0.0.1/CarBackgroundRemoval", 1);
    EXPECT_FALSE(front.is_started());
    EXPECT_EQ(front.service(), nullptr);
    // Requests behave as on a front that was not started and return null.
    EXPECT_EQ(front.get_background_mask(test_photo()), nullptr);
    EXPECT_FALSE(front.can_generate_shadow_masks());
    EXPECT_EQ(messages.count("Started worker thread"), 0);
}

TEST(MlIntegrationState, StatusChangesOfTheClientAreRelayed)
{
    scripted_front setup;
    QList<int> statuses;
    QObject::connect(&setup.front, &zev::ml_integration::status_changed,
                     [&](zev::ml_integration::integration_status status) { statuses << int(status); });
    // Emitted by hand on the test's thread. The list is checked without running the event loop, so
    // the relay has to be direct.
    emit setup.service->statusChanged(MLServiceInterface::Ready);
    emit setup.service->statusChanged(MLServiceInterface::Busy);
    // The cast sends a status by its number, to show that the relay passes it on like the named
    // ones.
    emit setup.service->statusChanged(MLServiceInterface::ServiceStatus(3));
    emit setup.service->statusChanged(MLServiceInterface::Unavailable);
    EXPECT_EQ(statuses, (QList<int>{1, 2, 3, 0}));
}
}  // namespace
