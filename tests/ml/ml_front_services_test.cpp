// The front end to end: the local stand-in service started on free ports,
// and the remote order API's stand-in on 127.0.0.1.
#include <algorithm>

#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <gtest/gtest.h>

#include "ml/direct_ml_service.h"
#include "ml/ml_integration.h"
#include "ml/ml_task_handle.h"
#include "ml/stellon_ml_service.h"
#include "tests/ml/ml_front_fixture.h"
#include "tests/ml/ml_test_support.h"
#include "tests/support/standin_service.h"
#include "tests/ml/stellon_server_fixture.h"
#include "tests/ml/task_worker_fixture.h"

namespace
{
using namespace front_test;
using mask_image = zev::image_unified<zev::image_simple<1>>;

// Covers x 200 to 439 and y 160 to 339.
const QRect object_box(200, 160, 240, 180);

// A red object with rounded corners on a plain light background, 640 x 480.
zev::image_unified<zev::image_freeimage> photo_with_car()
{
    QImage image(640, 480, QImage::Format_ARGB32);
    image.fill(QColor(228, 232, 236));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(170, 30, 25));
    painter.drawRoundedRect(object_box, 30, 30);
    // Painting must end before photo_of reads the pixels; the painter would otherwise stay active
    // on the image until the function returns.
    painter.end();
    return photo_of(image);
}

// The mask as the mask pipeline reads it: 255 where the subject is.
int subject_level(const mask_image& mask, int x, int y)
{
    // The front's masks hold the complement, 0 on the subject and 255 on the background, so this
    // turns them back.
    return 255 - mask.scan_line(y)[x];
}

TEST(MlFrontLocalService, ABackgroundRequestGivesAMaskOverTheObject)
{
    test_support::standin_process standin({"CarSegNet"});
    ASSERT_TRUE(standin.started());
    local_front local(standin, "CarBackgroundRemoval");
    ASSERT_TRUE(local.wait_until_ready());

    handle_log log;
    zev::ml_task_handle* handle = local.front.get_background_mask(photo_with_car(), false);
    // Watching after the request still catches "started", because the handle reports from the
    // event loop and not from within the call.
    log.watch(handle, "car");
    ASSERT_TRUE(ml_test::wait_for([&] { return log.ended("car"); }));
    ASSERT_EQ(log.of("car"), "started, progress 1/4, progress 2/4, progress 3/4, progress 4/4, finished 1");

    // any_cast throws on any other type, so this also checks what the result holds.
    const auto mask = std::any_cast<mask_image>(handle->result());
    ASSERT_EQ(mask.size(), QSize(640, 480));
    int object_pixels = 0, object_covered = 0, background_pixels = 0, background_covered = 0;
    // Pixels within 12 of the box's border count for neither side, which leaves room for a soft or
    // slightly shifted edge. The inner box still lies wholly on the object: its corner is about 25
    // pixels from the centre of the 30-pixel rounding.
    const QRect inner = object_box.adjusted(12, 12, -12, -12);
    const QRect outer = object_box.adjusted(-12, -12, 12, 12);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
        {
            const bool covered = subject_level(mask, x, y) > 127;
            if (inner.contains(x, y))
                ++object_pixels, object_covered += covered;
            else if (!outer.contains(x, y))
                ++background_pixels, background_covered += covered;
        }
    // The inner box has 216 x 156 = 33696 pixels, so more than 33022 must be covered. Outside the
    // outer box lie 253344, of which fewer than 2533 may be.
    EXPECT_GT(object_covered, object_pixels * 98 / 100);
    EXPECT_LT(background_covered, background_pixels / 100);
    delete handle;
}

TEST(MlFrontLocalService, AShadowRequestGivesAShadowThatIsNotUniform)
{
    // The shadow process needs the second network besides the segmentation one; the front is asked
    // below whether it can make shadows.
    test_support::standin_process standin({"CarSegNet", "CarShadowGenNet"});
    ASSERT_TRUE(standin.started());
    local_front local(standin, "CarBackgroundRemovalWithShadowGen");
    ASSERT_TRUE(local.wait_until_ready());
    ASSERT_TRUE(local.front.can_generate_shadow_masks());

    handle_log log;
    zev::ml_task_handle* handle = local.front.generate_shadow_mask(photo_with_car(), object_box);
    log.watch(handle, "shadow");
    ASSERT_TRUE(ml_test::wait_for([&] { return log.ended("shadow"); }));
    // Only the ending is compared, which leaves the number of steps open.
    ASSERT_TRUE(log.of("shadow").endsWith("finished 1")) << log.of("shadow").toStdString();

    const auto shadow = std::any_cast<mask_image>(handle->result());
    ASSERT_EQ(shadow.size(), QSize(640, 480));
    // Starting from the opposite extremes lets the first pixel set both. A uniform mask ends with
    // a difference of 0, far from the 100 required.
    int lowest = 255, highest = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
        {
            lowest = std::min<int>(lowest, shadow.scan_line(y)[x]);
            highest = std::max<int>(highest, shadow.scan_line(y)[x]);
        }
    EXPECT_GT(highest - lowest, 100);
    delete handle;
}

TEST(MlFrontLocalService, AnErrorOfTheServiceEndsTheTaskWithItsText)
{
    test_support::standin_process standin({"CarSegNet"}, {"--fault", "error"});
    ASSERT_TRUE(standin.started());
    local_front local(standin, "CarBackgroundRemoval");
    ASSERT_TRUE(local.wait_until_ready());

    handle_log log;
    log.watch(local.front.get_background_mask(photo_with_car(), false), "car");
    ASSERT_TRUE(ml_test::wait_for([&] { return log.ended("car"); }));
    // The service's own text follows a fixed prefix of the front. Using endsWith leaves open how
    // many steps were reported before the failure.
    EXPECT_TRUE(log.of("car").endsWith("finished 0, failed 1: The machine-learning service reported an error: The "
                                       "model failed on this image."))
        << log.of("car").toStdString();
}

TEST(MlFrontRemoteService, AnOrderReturnsTheServicesMask)
{
    using namespace stellon_test;
    // Declared before the front, so it is destroyed after it and the client has a server for its
    // whole life.
    StandInServer server;
    // Sent twice, in the permissions and again in the created order, so both describe the same 64
    // x 64 input.
    const QJsonObject network{{"image_type", "image_rgb"}, {"image_size", QJsonArray{64, 64}},
                              {"parameters", QJsonObject{{"set_alpha_mask_to_0_below", 5}}}};
    const QJsonObject output{{"output_type", "segmentation_result"}};
    const QJsonObject permissions{{"car_bgr_indoor", QJsonObject{{"input", network}, {"output", output}}}};
    // The four scripted answers follow the order's path: permissions make the client available,
    // then the order is created, gets its image and is asked for its result.
    server.script("order/permissions", envelope(true, {{"permissions", permissions}}));
    server.script("order/create", envelope(true, {{"order_id", "order-7"},
                                                  {"model_input_params", network},
                                                  {"model_output_params", output}}));
    server.script("order/submit", envelope(true));
    // The left half of the network image is the subject.
    const QImage mask = worker_test::grey_image(64, 64, [](int x, int) { return x < 32 ? 255 : 0; });
    const QJsonObject answer = worker_test::result_object(mask, QRect(0, 0, 32, 64), QRect(0, 0, 40, 64));
    server.script("order/result", envelope(true, {{"data", answer}}));

    zev::ml_integration::register_metatypes();
    zev::ml_integration front;
    // Set before start, which makes the client. The ASSERT inside leaves only this lambda, not the
    // test.
    front.set_client_setup([](MLServiceInterface* client) {
        auto* remote = qobject_cast<StellonMLService*>(client);
        ASSERT_NE(remote, nullptr);
        remote->setAccountSource([] { return std::optional<QString>("token-1"); },
                                 [] { return std::optional<QString>("account-1"); });
        // Every delay handed to the hook becomes 0, so the test does not sit through waits between
        // requests.
        remote->requestLayer()->settings().delay_hook = [](int) { return 0; };
    });
    front.start(QStringLiteral("stellon://127.0.0.1:%1/CarBackgroundRemoval").arg(server.port()), 1);
    ASSERT_TRUE(front.is_started());
    // The scheme of the address chose the client type, and its host and port became the base
    // address.
    EXPECT_EQ(qobject_cast<StellonMLService*>(front.service())->baseUrl(), server.baseUrl());
    ASSERT_TRUE(ml_test::wait_for([&] { return front.service()->isAvailable(); }));

    handle_log log;
    zev::ml_task_handle* handle = front.get_background_mask(front_test::test_photo(128, 96), false);
    log.watch(handle, "remote");
    ASSERT_TRUE(ml_test::wait_for([&] { return log.ended("remote"); }));
    ASSERT_TRUE(log.of("remote").endsWith("finished 1")) << log.of("remote").toStdString();

    const auto result = std::any_cast<mask_image>(handle->result());
    ASSERT_EQ(result.size(), QSize(128, 96));
    // The subject ends at the middle of the width, x = 64 in a photo 128 wide. Columns 10 and 120
    // lie far from it on either side, so scaling blur cannot change them.
    EXPECT_EQ(subject_level(result, 10, 50), 255);
    EXPECT_EQ(subject_level(result, 120, 50), 0);

    QByteArray sent;
    // Keeps the last submitted image, decoded from the base64 text in the request's JSON.
    for (const ReceivedRequest& request : server.received)
        if (request.endpoint == "order/submit")
            sent = QByteArray::fromBase64(request.json().value("image").toString().toLatin1());
    // The photo is 128 wide, so a JPEG of 64 shows it was scaled to the network's input before it
    // was sent.
    EXPECT_EQ(worker_test::read_jpeg_markers(sent).width, 64);
    delete handle;
}
}  // namespace
