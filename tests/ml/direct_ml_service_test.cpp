#include "ml/direct_ml_service.h"

#include <atomic>
#include <memory>
#include <thread>
#include <ostream>

#include <QBuffer>
#include <QFormLayout>
#include <QImage>
#include <QJsonArray>
#include <QMetaEnum>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ml/direct_ml_service_connection.h"
#include "ml/task_info.h"
#include "tests/ml/ml_test_support.h"
#include "tests/support/standin_service.h"

namespace
{
using code = enums::StableOrderCode;
using process = enums::MLProcess;

// A photo-like test image: a red car-ish body with dark wheels on a light,
// slightly uneven grey background.
QImage direct_test_photo(QRect* object_box = nullptr)
{
    QImage photo(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
        {
            // The sum runs from 225 + 0 - 7 = 218 in the last rows to 225 + 8 - 0 = 233 in the
            // first ones. Red and green stay equal, which lets the mask test tell the background
            // from the red body and the dark wheels by colour.
            const int shade = 225 + ((x * 7 + y * 13) % 9) - y / 60;
            photo.setPixel(x, y, qRgb(shade, shade, shade + 3));
        }
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(190, 30, 40));
    painter.drawRoundedRect(QRect(160, 180, 320, 140), 40, 40);
    painter.setBrush(QColor(30, 30, 35));
    painter.drawEllipse(QPoint(230, 320), 40, 40);
    painter.drawEllipse(QPoint(410, 320), 40, 40);
    painter.end();
    // Both corners are inclusive. The body spans x 160 to 479, and the wheels, centred at y 320
    // with a radius of 40, reach down to 360.
    if (object_box)
        *object_box = QRect(QPoint(160, 180), QPoint(479, 360));
    return photo;
}

// JPEG is lossy, so the service sees colours slightly off those drawn. Checks on its masks
// therefore use thresholds, not exact pixel values.
QByteArray jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// The image travels as base64 text inside the JSON result. A missing entry gives an empty string
// and so a null QImage, which the callers notice by its size or by isNull().
QImage result_image(const MLServiceHandle& handle)
{
    return QImage::fromData(QByteArray::fromBase64(handle.result.value("image").toString().toLatin1()));
}

class DirectMLServiceTest : public testing::Test
{
protected:
    // Starts the client of the process against the stand-in running with arguments.
    void start(process ml_process, const QStringList& standin_arguments = {})
    {
        // A failed ASSERT in this helper leaves only the helper; the calling test goes on to its
        // own next check.
        QStringList networks{"CarSegNet"};
        if (ml_process == process::CarBackgroundRemovalWithShadowGen)
            networks << "CarShadowGenNet";
        standin = std::make_unique<test_support::standin_process>(networks, standin_arguments);
        ASSERT_TRUE(standin->started());
        client.setNetworkPorts({{DirectMLService::CarSegNet, standin->port("CarSegNet")},
                                {DirectMLService::CarShadowGenNet, standin->port("CarShadowGenNet")}});
        client.setReconnectDelay(20);
        // The mask is part of a result line. Even uncompressed, 512 x 512 grey pixels are 262144
        // bytes or 349528 base64 characters, well below this limit of 1048576.
        client.setMaxLineLength(1024 * 1024);
        ASSERT_TRUE(client.start("127.0.0.1", ml_process));
    }

    // The wait has to keep this thread's event loop running, since the client lives here and
    // learns of a network's parameters through it.
    bool wait_until_available(code order_code)
    {
        return ml_test::wait_for([&] { return client.isOrderCodeAvailable(order_code); });
    }

    // Places an order with the photo and waits for its end.
    std::unique_ptr<MLServiceHandle> run_order(code order_code, task_info* task, const QImage& photo)
    {
        // Null stands for an order that was refused, got no parameters in 20 seconds, or did not
        // finish exactly once. An order that finished with an error is still returned, with ok
        // false, so callers check both.
        std::unique_ptr<MLServiceHandle> handle(client.createNewOrder(order_code, task));
        if (!handle)
            return handle;
        // Connecting after createNewOrder() misses nothing, because params_ready is not emitted
        // inside that call.
        QSignalSpy ready(handle.get(), &MLServiceHandle::params_ready);
        QSignalSpy finished(handle.get(), &MLServiceHandle::finished);
        if (!ready.wait(20000))
            return nullptr;
        // The aspect ratio is not kept: 640 x 480 becomes 512 x 512, so x shrinks by 0.8 and y
        // grows by 16/15. Mask checks must scale back the same way.
        client.submitOrderData(handle.get(), jpeg(photo.scaled(512, 512)));
        // wait() counts only emissions made while it waits, and the size check then rejects an
        // order that finished twice.
        if (!finished.wait(20000) || finished.size() != 1)
            return nullptr;
        return handle;
    }

    DirectMLService client;
    std::unique_ptr<test_support::standin_process> standin;
    task_info task;
};

// One process and what it should open. The three string lists run in parallel, entry i of each
// describing the same network, while codes has its own length because SD and HD codes share a
// network.
struct network_row
{
    process ml_process;
    QList<code> codes;
    QStringList network_names;
    QStringList connection_names;
    QStringList output_types;
};

// Nothing has to listen on the ports, as the event loop does not run between start() and the
// checks; only the set-up is compared.
TEST(DirectMLServiceTable, EachProcessOpensTheConnectionsOfItsNetworks)
{
    const QList<network_row> rows{
        {process::CarBackgroundRemoval,
         {code::Car_BackgroundRemoval_Studio_SD, code::Car_BackgroundRemoval_Studio_HD},
         {"SCarSegNet"},
         {"CarSegNet"},
         {"segmentation_result"}},
        {process::CarBackgroundRemovalWithShadowGen,
         {code::Car_BackgroundRemoval_Studio_SD, code::Car_BackgroundRemoval_Studio_HD, code::Car_ShadowGen},
         {"SCarSegNet", "SCarShadowGenNet"},
         {"CarSegNet", "CarShadowGenNet"},
         {"segmentation_result", "generated_mask_result"}},
        {process::TavioBackgroundRemoval, {code::Tavio_BackgroundRemoval}, {"STavioBackgroundRemoval"}, {"TavioNet"},
         {"segmentation_result"}},
        {process::GenericBackgroundRemoval,
         {code::Generic_Background_Removal_SD, code::Generic_Background_Removal_HD},
         {"SGenericSegNet"},
         {"GenericSegNet"},
         {"segmentation_result"}},
        {process::FashionBackgroundRemoval,
         {code::Fashion_Background_Removal_SD, code::Fashion_Background_Removal_HD},
         {"SFashionSegNet"},
         {"FashionSegNet"},
         {"segmentation_result"}},
    };
    const QMetaEnum types = QMetaEnum::fromType<DirectMLService::ServiceType>();
    for (const network_row& row : rows)
    {
        DirectMLService client;
        QMap<DirectMLService::ServiceType, quint16> ports;
        // Each service type gets a port of its own, 20000, 20001 and so on by key index, so a
        // connection that took another network's port is noticed.
        for (int i = 0; i < types.keyCount(); ++i)
            ports.insert(DirectMLService::ServiceType(types.value(i)), quint16(20000 + i));
        client.setNetworkPorts(ports);
        ASSERT_TRUE(client.start("127.0.0.1", row.ml_process));
        EXPECT_EQ(client.supportedOrderCodes(), row.codes) << int(row.ml_process);
        for (int i = 0; i < row.network_names.size(); ++i)
        {
            const DirectMLServiceConnection* connection = client.connection(row.network_names.at(i));
            ASSERT_TRUE(connection) << row.network_names.at(i).toStdString();
            EXPECT_EQ(connection->connectionName(), row.connection_names.at(i));
            // The connection name doubles as the enum key, which leads back to the port handed in
            // above.
            const int type = types.keyToValue(qPrintable(row.connection_names.at(i)));
            EXPECT_EQ(connection->serverPort(), ports.value(DirectMLService::ServiceType(type)));
            EXPECT_EQ(connection->outputTypes(), QStringList{row.output_types.at(i)});
        }
        // Looking up names cannot reveal a surplus connection, so the child objects are counted as
        // well.
        EXPECT_EQ(client.findChildren<DirectMLServiceConnection*>().size(), row.network_names.size());
        // Each code must lead by its network name to a connection that was really opened;
        // otherwise the process would offer a code it cannot serve.
        for (const code order_code : row.codes)
            EXPECT_TRUE(client.connection(DirectMLService::networkName(order_code)));
        client.stop();
    }
}

// Pins the numeric values of the enum: the networks lie 50 apart from 8050 to 8300, and the unset
// type is 0.
TEST(DirectMLServiceTable, NetworksListenOnTheirStandardPorts)
{
    const QMetaEnum types = QMetaEnum::fromType<DirectMLService::ServiceType>();
    const QList<QPair<const char*, int>> expected{{"UnsetServiceType", 0}, {"ClothNet", 8050},
                                                  {"CarSegNet", 8100},       {"CarShadowGenNet", 8150},
                                                  {"TavioNet", 8200},        {"GenericSegNet", 8250},
                                                  {"FashionSegNet", 8300}};
    // Comparing the counts makes a newly added key fail here until it is listed with its value.
    ASSERT_EQ(types.keyCount(), expected.size());
    for (const auto& [key, port] : expected)
        EXPECT_EQ(types.keyToValue(key), port) << key;
    EXPECT_EQ(DirectMLService::networkName(code::Car_BackgroundRemoval_Studio_HD), "SCarSegNet");
    EXPECT_EQ(DirectMLService::networkName(code::Tavio_BackgroundRemoval), "STavioBackgroundRemoval");
    // The cast makes an order code that belongs to no network, for which the name is empty.
    EXPECT_TRUE(DirectMLService::networkName(static_cast<code>(8)).isEmpty());
}

TEST(DirectMLServiceTable, BeforeStartNothingCanBeOrdered)
{
    DirectMLService client;
    task_info task;
    // A client that was never started counts as available, unlike one whose start was refused or
    // whose connections are gone. Use isOrderCodeAvailable() to learn whether an order can be
    // placed.
    EXPECT_TRUE(client.isAvailable());
    EXPECT_TRUE(client.supportedOrderCodes().isEmpty());
    EXPECT_FALSE(client.createNewOrder(code::Car_BackgroundRemoval_Studio_SD, &task));
    // The definition exists for a known code even now; an input width of -1 marks that the network
    // has not sent its parameters.
    const auto definition = client.serviceDefinition(code::Car_BackgroundRemoval_Studio_SD);
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->input.width, -1);
}

TEST(DirectMLServiceTable, UnusableHostIsRefused)
{
    ml_test::message_capture capture;
    DirectMLService client;
    // The host is given with an https scheme here, which start() refuses. It reports that by its
    // return value and a logged message, and leaves no connection behind.
    EXPECT_FALSE(client.start("https://127.0.0.1", process::CarBackgroundRemoval));
    EXPECT_FALSE(client.isAvailable());
    EXPECT_FALSE(client.connection("SCarSegNet"));
    EXPECT_TRUE(capture.contains("Cannot use the machine-learning service host https://127.0.0.1"));
}

// Checks the mask against the drawn shape twice: pixel by pixel at the photo's size, and by the
// bounding box in network coordinates.
TEST_F(DirectMLServiceTest, MaskOfAPhotoCoversTheObject)
{
    start(process::CarBackgroundRemoval);
    ASSERT_TRUE(wait_until_available(code::Car_BackgroundRemoval_Studio_SD));
    const auto definition = client.serviceDefinition(code::Car_BackgroundRemoval_Studio_SD);
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->input.width, 512);
    EXPECT_EQ(definition->output.image_type, 3);

    QRect object;
    const QImage photo = direct_test_photo(&object);
    const auto handle = run_order(code::Car_BackgroundRemoval_Studio_SD, &task, photo);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->ok);
    EXPECT_EQ(handle->definition.input.width, 512);
    const QImage mask = result_image(*handle);
    ASSERT_EQ(mask.size(), QSize(512, 512));
    ASSERT_EQ(mask.format(), QImage::Format_Grayscale8);

    // The mask, brought back to the photo's size, is opaque over the object
    // (a margin inside its edge) and clear outside it.
    const QImage scaled = mask.scaled(photo.size());
    int inside = 0, inside_opaque = 0, outside = 0, outside_clear = 0;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
        {
            // The body has red minus green of 190 - 30 = 160, and the wheels have a brightest
            // channel of 35. The background has a difference near 0 and channels above 200, so it
            // meets neither condition.
            const bool is_object = photo.pixelColor(x, y).red() - photo.pixelColor(x, y).green() > 60 ||
                                   photo.pixelColor(x, y).value() < 80;
            const int value = qGray(scaled.pixel(x, y));
            // The box (160,180)-(479,360) shrinks to (166,186)-(473,354) for the inside and grows
            // to (154,174)-(485,366) for the outside. Pixels in the band between, and background
            // inside the box such as the gap between the wheels, count for neither.
            if (is_object && object.adjusted(6, 6, -6, -6).contains(x, y))
            {
                ++inside;
                inside_opaque += value > 200;
            }
            else if (!object.adjusted(-6, -6, 6, 6).contains(x, y))
            {
                ++outside;
                outside_clear += value < 50;
            }
        }
    // More than 99 percent must agree, which leaves room for edges and JPEG noise. The strict
    // comparison also fails when no pixel was counted, since 0 is not greater than 0.
    EXPECT_GT(inside_opaque, inside * 99 / 100);
    EXPECT_GT(outside_clear, outside * 99 / 100);

    // Its boxes are in the network's coordinates, right and bottom exclusive.
    const QJsonArray box = handle->result.value("precise_bb").toArray();
    ASSERT_EQ(box.size(), 4);
    // The order is left, top, right, bottom. Here that is 160 * 512 / 640 = 128, 180 * 512 / 480 =
    // 192, 480 * 512 / 640 = 384 and 361 * 512 / 480 = 385, each within 4. The + 1 turns QRect's
    // inclusive edges into exclusive ones.
    EXPECT_NEAR(box.at(0).toInt(), object.left() * 512 / 640, 4);
    EXPECT_NEAR(box.at(2).toInt(), (object.right() + 1) * 512 / 640, 4);
    EXPECT_NEAR(box.at(1).toInt(), object.top() * 512 / 480, 4);
    EXPECT_NEAR(box.at(3).toInt(), (object.bottom() + 1) * 512 / 480, 4);
}

// The result is a mask of the shadow, bright where the shadow falls, and not a picture of the car.
TEST_F(DirectMLServiceTest, ShadowLiesBelowTheObject)
{
    start(process::CarBackgroundRemovalWithShadowGen);
    ASSERT_TRUE(wait_until_available(code::Car_ShadowGen));
    EXPECT_EQ(client.serviceDefinition(code::Car_ShadowGen)->output.output_type, "generated_mask_result");
    QRect object;
    const QImage photo = direct_test_photo(&object);
    const auto handle = run_order(code::Car_ShadowGen, &task, photo);
    ASSERT_TRUE(handle);
    const QImage shadow = result_image(*handle).scaled(photo.size());
    ASSERT_FALSE(shadow.isNull());
    // The point is (319,360), 41 rows below the body's last row and between the wheels, which end
    // at x 270 and start again at 370. The top edge and the photo's corner must stay dark.
    EXPECT_GT(qGray(shadow.pixel(object.center().x(), object.bottom())), 200);
    EXPECT_LT(qGray(shadow.pixel(object.center().x(), object.top())), 10);
    EXPECT_LT(qGray(shadow.pixel(5, 5)), 10);
}

TEST_F(DirectMLServiceTest, StatusFollowsConnectionsAndOrders)
{
    // Both spies must exist before start(), which already emits the signals checked first.
    QSignalSpy status(&client, &MLServiceInterface::statusChanged);
    QSignalSpy updated(&client, &MLServiceInterface::availableServicesUpdated);
    start(process::CarBackgroundRemovalWithShadowGen);
    EXPECT_EQ(updated.size(), 1);
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.at(0).at(0).value<MLServiceInterface::ServiceStatus>(), MLServiceInterface::Unavailable);
    // The two codes belong to different networks, so this waits for both connections to have their
    // parameters.
    ASSERT_TRUE(ml_test::wait_for([&] {
        return client.isOrderCodeAvailable(code::Car_ShadowGen) &&
               client.isOrderCodeAvailable(code::Car_BackgroundRemoval_Studio_HD);
    }));
    EXPECT_TRUE(client.isAvailable());
    EXPECT_TRUE(client.process_table.value(process::CarBackgroundRemovalWithShadowGen).isHdAvailable(&client));
    EXPECT_EQ(status.last().at(0).value<MLServiceInterface::ServiceStatus>(), MLServiceInterface::Ready);

    // Cleared so that last() below can only see a change caused by the new order.
    status.clear();
    std::unique_ptr<MLServiceHandle> handle(client.createNewOrder(code::Car_BackgroundRemoval_Studio_SD, &task));
    ASSERT_TRUE(handle);
    QSignalSpy ready(handle.get(), &MLServiceHandle::params_ready);
    EXPECT_EQ(ready.size(), 0);  // never inside the call
    // Creating the order is enough to make the client busy; no image has been submitted yet.
    EXPECT_EQ(status.last().at(0).value<MLServiceInterface::ServiceStatus>(), MLServiceInterface::Busy);
    ASSERT_TRUE(ready.wait(20000));
    QSignalSpy finished(handle.get(), &MLServiceHandle::finished);
    // The photo goes out at 640 x 480 here, as only the end of the order matters and not its mask.
    client.submitOrderData(handle.get(), jpeg(direct_test_photo()));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(status.last().at(0).value<MLServiceInterface::ServiceStatus>(), MLServiceInterface::Ready);

    // The service goes away: its networks' codes go with it.
    status.clear();
    standin.reset();
    ASSERT_TRUE(ml_test::wait_for([&] {
        return !client.isOrderCodeAvailable(code::Car_BackgroundRemoval_Studio_SD) &&
               !client.isOrderCodeAvailable(code::Car_ShadowGen);
    }));
    EXPECT_FALSE(client.isAvailable());
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.last().at(0).value<MLServiceInterface::ServiceStatus>(), MLServiceInterface::Unavailable);
    // The parameters are forgotten with the connection, and the width is back at -1 as before the
    // start.
    EXPECT_EQ(client.serviceDefinition(code::Car_ShadowGen)->input.width, -1);
}

TEST_F(DirectMLServiceTest, OrdersArePlacedByNameFromAWorkerThread)
{
    start(process::CarBackgroundRemoval, {"--size", "64"});
    ASSERT_TRUE(wait_until_available(code::Car_BackgroundRemoval_Studio_SD));
    const QByteArray image = jpeg(direct_test_photo());

    // As the task worker does: blocking queued calls by name, the client living on this thread.
    std::atomic<MLServiceHandle*> placed{nullptr};
    std::atomic<bool> done{false};
    // Only this thread can run the client's slots, so the worker's blocking call returns once this
    // thread's event loop handles it. Joining right away would deadlock, which is why done is
    // polled first.
    std::thread worker([&] {
        MLServiceHandle* handle = nullptr;
        // The call has to block because the handle comes back as its return value, which a plain
        // queued call cannot deliver.
        const bool invoked = QMetaObject::invokeMethod(
            &client, "createNewOrder", Qt::BlockingQueuedConnection, Q_RETURN_ARG(MLServiceHandle*, handle),
            Q_ARG(enums::StableOrderCode, code::Car_BackgroundRemoval_Studio_SD), Q_ARG(task_info*, &task));
        // This one does not wait: its arguments are copied into the queued event. It may run
        // before params_ready, so submitting early is allowed.
        if (invoked && handle)
            QMetaObject::invokeMethod(&client, "submitOrderData", Qt::QueuedConnection,
                                      Q_ARG(MLServiceHandle*, handle), Q_ARG(QByteArray, image));
        // The handle is stored before done is set, so whoever sees done as true also finds the
        // handle.
        placed = handle;
        done = true;
    });
    ASSERT_TRUE(ml_test::wait_for([&] { return done.load(); }));
    worker.join();
    std::unique_ptr<MLServiceHandle> handle(placed.load());
    ASSERT_TRUE(handle);
    // The result may have come while the worker was being waited for.
    ASSERT_TRUE(ml_test::wait_for([&] { return !handle->result.isEmpty() || !handle->ok; }));
    EXPECT_TRUE(handle->ok);
    EXPECT_TRUE(handle->result.contains("image"));
}

TEST_F(DirectMLServiceTest, OrdersNeedANetworkOfTheProcessAndATask)
{
    ml_test::message_capture capture;
    start(process::CarBackgroundRemoval);
    // The shadow code belongs to a network that this process does not open. The next call names a
    // code of the process but gives no task.
    EXPECT_FALSE(client.createNewOrder(code::Car_ShadowGen, &task));
    EXPECT_FALSE(client.createNewOrder(code::Car_BackgroundRemoval_Studio_SD, nullptr));

    // A handle built by the test is unknown to the client. It and the null handle are each turned
    // away with the same message, hence the count of 2.
    MLServiceHandle foreign;
    client.submitOrderData(&foreign, "bytes");
    client.submitOrderData(nullptr, "bytes");
    EXPECT_EQ(capture.count("the handle was not made by this client"), 2);
}

struct fault_case
{
    const char* mode;
    bool first_order_ok;
    const char* first_error;  // part of the first order's error message
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// fault_case. Without it the parameter would be printed as raw bytes.
void PrintTo(const fault_case& row, std::ostream* stream)
{
    *stream << row.mode;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's own.
class DirectMLServiceFault : public DirectMLServiceTest, public testing::WithParamInterface<fault_case>
{
};

TEST_P(DirectMLServiceFault, EveryOrderEndsAndTheServiceStaysUsable)
{
    const fault_case& row = GetParam();
    // Only an order the service never answers needs to end by its time-out;
    // every other order keeps the real one, however slow the machine.
    const bool never_answered = QByteArray(row.mode) == "no-answer";
    if (never_answered)
        client.setOrderTimeout(500);
    start(process::CarBackgroundRemoval, {"--fault", row.mode, "--size", "64"});
    ASSERT_TRUE(wait_until_available(code::Car_BackgroundRemoval_Studio_SD));

    const QImage photo = direct_test_photo();
    const auto first = run_order(code::Car_BackgroundRemoval_Studio_SD, &task, photo);
    ASSERT_TRUE(first) << row.mode;
    EXPECT_EQ(first->ok, row.first_order_ok) << row.mode << ": " << first->error_message.toStdString();
    // The mask has the size set by --size, although run_order() sends 512 x 512 pixels.
    if (row.first_order_ok)
        EXPECT_EQ(result_image(*first).size(), QSize(64, 64)) << row.mode;
    else
        EXPECT_TRUE(first->error_message.contains(row.first_error)) << first->error_message.toStdString();

    // Faults that pick on the first connection only leave the next order unharmed.
    const bool always_failing =
        QByteArray(row.mode) == "error" || QByteArray(row.mode) == "close-on-image" || never_answered;
    // A fault may have cost the connection, so the client may first have to reconnect and receive
    // the parameters again.
    ASSERT_TRUE(wait_until_available(code::Car_BackgroundRemoval_Studio_SD));
    // The second order needs a task of its own, because another order for the same task would
    // replace the earlier one.
    task_info second_task;
    const auto second = run_order(code::Car_BackgroundRemoval_Studio_SD, &second_task, photo);
    ASSERT_TRUE(second) << row.mode;
    // With close-after-queued the first order fails and this one succeeds, so the outcome cannot
    // be taken from first_order_ok.
    EXPECT_EQ(second->ok, !always_failing) << row.mode << ": " << second->error_message.toStdString();
}

// The error text is read only in rows whose first order fails. A new mode that also fails the
// second order must be added to always_failing in the test as well.
INSTANTIATE_TEST_SUITE_P(Modes, DirectMLServiceFault,
                         testing::Values(fault_case{"none", true, ""}, fault_case{"split-writes", true, ""},
                                         fault_case{"merged-writes", true, ""}, fault_case{"bad-lines", true, ""},
                                         fault_case{"duplicate-queued", true, ""},
                                         fault_case{"unknown-result", true, ""},
                                         fault_case{"close-mid-line", true, ""}, fault_case{"long-line", true, ""},
                                         fault_case{"close-after-queued", false, "connection"},
                                         fault_case{"close-on-image", false, "lost twice"},
                                         fault_case{"error", false, "The model failed on this image."},
                                         fault_case{"no-answer", false, "no result within"}));

TEST_F(DirectMLServiceTest, BrokenImageEndsItsOrderWithTheServicesError)
{
    start(process::CarBackgroundRemoval, {"--size", "64"});
    ASSERT_TRUE(wait_until_available(code::Car_BackgroundRemoval_Studio_SD));
    std::unique_ptr<MLServiceHandle> broken(client.createNewOrder(code::Car_BackgroundRemoval_Studio_SD, &task));
    ASSERT_TRUE(broken);
    QSignalSpy finished(broken.get(), &MLServiceHandle::finished);
    // The bytes start with the JPEG marker FF D8 but hold no image. The space after \xd8 ends the
    // escape, which would otherwise swallow a following hex digit.
    client.submitOrderData(broken.get(), QByteArray("\xff\xd8 not really a JPEG"));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(broken->ok);
    EXPECT_TRUE(broken->error_message.contains("could not be decoded")) << broken->error_message.toStdString();
    EXPECT_TRUE(broken->result.isEmpty());

    // A bad image must cost only its own order, so a good one follows on the same client.
    task_info next_task;
    const auto next = run_order(code::Car_BackgroundRemoval_Studio_SD, &next_task, direct_test_photo());
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->ok);
}

// The client has to cope with a caller that drops its handle while the service is still working,
// and must not give the late result to the next order.
TEST(DirectMLServiceOrders, HandleDeletedBeforeItsResultTakesTheOrderAlong)
{
    const QByteArray first_id = "6f1c3b52-0d5e-4a8e-9a43-1f7d0c2a9b11";
    const QByteArray next_id = "c0ffee00-1234-4567-89ab-cdef01234567";
    // Messages are JSON objects ended by a newline, and the task id ties a result to the image
    // that was queued under it.
    const auto queued = [](const QByteArray& id) { return "{\"type\":\"queued\",\"task\":\"" + id + "\"}\n"; };
    const auto result = [](const QByteArray& id) { return "{\"type\":\"result\",\"task\":\"" + id + "\"}\n"; };
    ml_test::message_capture capture;
    ml_test::fake_service service;
    DirectMLService client;
    client.setNetworkPorts({{DirectMLService::CarSegNet, service.port()}});
    ASSERT_TRUE(client.start("127.0.0.1", process::CarBackgroundRemoval));
    ASSERT_TRUE(service.wait_for_connection());
    // The code becomes available only after the service has sent its parameters, so the script has
    // to begin with them.
    service.write(ml_test::parameters_line());
    ASSERT_TRUE(ml_test::wait_for([&] { return client.isOrderCodeAvailable(code::Car_BackgroundRemoval_Studio_SD); }));

    task_info task;
    {
        // The inner scope deletes the handle at its closing brace, after the image was queued and
        // before its result is written.
        std::unique_ptr<MLServiceHandle> handle(client.createNewOrder(code::Car_BackgroundRemoval_Studio_SD, &task));
        ASSERT_TRUE(handle);
        client.submitOrderData(handle.get(), "first image");
        // Reading the image's line first makes sure that the queued reply answers something
        // already sent.
        ASSERT_FALSE(service.next_line().isEmpty());
        service.write(queued(first_id));
        // The log message shows that the client has handled the queued reply, so the id is known
        // before the handle goes.
        ASSERT_TRUE(ml_test::wait_for([&] { return capture.contains("Queued image"); }));
    }
    service.write(result(first_id));
    ASSERT_TRUE(ml_test::wait_for([&] { return capture.contains("Dropped a result for task"); }));

    std::unique_ptr<MLServiceHandle> next(client.createNewOrder(code::Car_BackgroundRemoval_Studio_SD, &task));
    ASSERT_TRUE(next);
    QSignalSpy finished(next.get(), &MLServiceHandle::finished);
    client.submitOrderData(next.get(), "next image");
    ASSERT_FALSE(service.next_line().isEmpty());
    // Both lines go out in one write, so the client may get them in a single read and must still
    // handle them in order.
    service.write(queued(next_id) + result(next_id));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(next->ok);
    // The id proves that this order received its own result and not the dropped one.
    EXPECT_EQ(next->result.value("task").toString(), next_id);
    client.stop();
}

// Both orders use the fixture's task. The first handle stays valid and owned by the test but must
// not finish, while the second runs to its end.
TEST_F(DirectMLServiceTest, SecondOrderForATaskReplacesTheFirst)
{
    start(process::CarBackgroundRemoval, {"--size", "64"});
    ASSERT_TRUE(wait_until_available(code::Car_BackgroundRemoval_Studio_SD));
    std::unique_ptr<MLServiceHandle> first(client.createNewOrder(code::Car_BackgroundRemoval_Studio_SD, &task));
    QSignalSpy first_finished(first.get(), &MLServiceHandle::finished);
    const auto second = run_order(code::Car_BackgroundRemoval_Studio_SD, &task, direct_test_photo());
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->ok);
    EXPECT_EQ(first_finished.size(), 0);
}

TEST_F(DirectMLServiceTest, StatusWidgetHasOneRowPerConnection)
{
    // The widget is made before start(), so it begins empty and has to gain its rows when the
    // connections are opened. The parent owns it and deletes it at the end of the test.
    QWidget parent;
    QWidget* widget = client.createStatusWidget(&parent);
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->parent(), &parent);
    auto* form = qobject_cast<QFormLayout*>(widget->layout());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->rowCount(), 0);
    start(process::CarBackgroundRemovalWithShadowGen);
    // The process opens two networks, and their rows are there as soon as start() returns,
    // connected or not.
    EXPECT_EQ(form->rowCount(), 2);
}
}  // namespace
