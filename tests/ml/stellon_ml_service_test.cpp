/*
 * Drives a StellonMLService against a scripted local HTTP server and checks what it sends, signals
 * and logs. A test scripts the answers for a path, calls the client, then waits until a counter or
 * list fed by the client's signals has moved. An order is a chain: order/create leads to
 * params_ready on the handle, submitOrderData sends the image to order/submit, and order/result is
 * polled until the handle emits finished. The fixture records the delays the client asks for and
 * replaces them with 0, so repeats cost no real time. Handles stay valid after their order has
 * ended, and the tests delete them.
 */
#include "ml/stellon_ml_service.h"

#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "ml/task_info.h"
#include "tests/ml/stellon_server_fixture.h"
#include "toolkit/core/qt_stream.h"

using code = enums::StableOrderCode;
using namespace stellon_test;

namespace
{
// Collects every log message while it lives.
class LogCapture
{
public:
    // The Qt message handler is global to the process, so the one found here is kept and put back
    // by the destructor. While a capture is installed, messages go into the list and are not
    // passed on to the previous handler.
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    // Static because a Qt message handler is a plain function pointer with no object behind it.
    // The list therefore survives the capture that filled it, and a test that compares or counts
    // the whole list clears it first.
    static QStringList messages;
    bool contains(const QString& text) const
    {
        for (const QString& message : messages)
            if (message.contains(text))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { messages.append(message); }
    QtMessageHandler previous;
};
QStringList LogCapture::messages;

// The default size is square. Tests pass unequal sides, such as 512 by 256, to get a definition
// that the client fails to parse.
QJsonObject inputParams(int width = 512, int height = 512)
{
    return {{"image_type", "image_rgb"}, {"image_size", QJsonArray{width, height}}, {"parameters", QJsonObject{{"threshold", 0.5}}}};
}

QJsonObject serviceEntry(int width = 512, int height = 512)
{
    return {{"input", inputParams(width, height)}, {"output", QJsonObject{{"output_type", "segmentation_result"}}}};
}

// The create answer carries the same input description as a permission entry, but under
// model_input_params and model_output_params instead of input and output. Its output type also
// differs from that of serviceEntry, so a test can tell which of the two a handle's definition
// came from.
Response createReply(const QString& order_id = QStringLiteral("order-1"), int width = 512, int height = 512)
{
    return envelope(true, {{"order_id", order_id},
                           {"model_input_params", inputParams(width, height)},
                           {"model_output_params", QJsonObject{{"output_type", "generated_mask_result"}}}});
}

const Response submitted = envelope(true);
// The handle's result must equal this inner object, without the "data" wrapper that result_reply
// puts around it.
const QJsonObject result_data{{"mask", "bWFzaw=="}, {"score", 0.9}};
const Response result_reply = envelope(true, {{"data", result_data}});

// Counts the two signals of a handle. It has to be attached before the event loop runs again,
// because emissions before that are not counted. The lambdas write to this object, so it must stay
// at its address while the handle can still emit; the handle itself is not owned here.
struct HandleWatch
{
    explicit HandleWatch(MLServiceHandle* handle) : handle(handle)
    {
        QObject::connect(handle, &MLServiceHandle::params_ready, handle, [this] { ++params_ready; });
        QObject::connect(handle, &MLServiceHandle::finished, handle, [this] { ++finished; });
    }
    MLServiceHandle* handle;
    int params_ready = 0;
    int finished = 0;
};

struct StellonServiceTest : ::testing::Test
{
    // Declared before the client, so that it is destroyed after it and the client does not lose
    // its server during teardown.
    StandInServer server;
    // Optional, because a missing value and an empty string are separate cases, both of which must
    // count as not set. The client gets lambdas that read these fields when called, so a test can
    // change them without building a new client.
    std::optional<QString> token = QStringLiteral("SECRET-TOKEN-4711");
    std::optional<QString> account_id = QStringLiteral("ACCOUNT-0815");
    std::unique_ptr<StellonMLService> client;
    QList<MLServiceInterface::ServiceStatus> statuses;
    int updates = 0;
    // The waits the client asked for, in order, as passed to the delay hook; not the time that was
    // really waited.
    QList<int> delays;
    // Orders are looked up by the address of their task, so two tasks are enough to tell two
    // orders apart.
    task_info task, other_task;

    void SetUp() override { makeClient(server.baseUrl()); }

    // May be called again within a test: the new client replaces the one from SetUp. The recorded
    // statuses, updates and delays are not reset, so a test that needs a fresh record clears it. A
    // delay_hook in the passed settings is overwritten.
    void makeClient(const QString& base_url, stellon::RequestSettings settings = {})
    {
        settings.delay_hook = [this](int delay) {
            delays.append(delay);
            // The returned value is the wait that is used: a requested 3000 is recorded as 3000
            // and the repeat follows without delay.
            return 0;
        };
        client = std::make_unique<StellonMLService>(base_url, nullptr, settings);
        client->setAccountSource([this] { return token; }, [this] { return account_id; });
        QObject::connect(client.get(), &MLServiceInterface::statusChanged,
                         [this](MLServiceInterface::ServiceStatus status) { statuses.append(status); });
        QObject::connect(client.get(), &MLServiceInterface::availableServicesUpdated, [this] { ++updates; });
    }

    // Waits for one more status signal than before the call, not for a changed status. Two
    // failures in a row therefore both count, even though each reports Unavailable. It returns
    // false if no signal comes, which is why callers assert on it.
    bool refreshAndWait()
    {
        const int before = statuses.size();
        client->refreshAvailableServices();
        return waitUntil([&] { return statuses.size() > before; });
    }

    // Runs one order as the task layer does; the handle is left to the test.
    std::unique_ptr<HandleWatch> runOrder(task_info* for_task, code order_code, const QByteArray& image = "jpeg bytes")
    {
        MLServiceHandle* handle = client->createNewOrder(order_code, for_task);
        if (!handle)
            return nullptr;
        // Attached before waiting, so that the first params_ready is counted too.
        auto watch = std::make_unique<HandleWatch>(handle);
        // The image is captured by value, since the lambda runs later from the event loop. With
        // the client as context object, the connection ends when the client is destroyed.
        QObject::connect(handle, &MLServiceHandle::params_ready, client.get(),
                         [this, image](MLServiceHandle* ready) { client->submitOrderData(ready, image); });
        // The outcome of the wait is dropped here. A test that depends on the end of the order
        // checks the finished counter itself.
        waitUntil([&] { return watch->finished > 0; });
        return watch;
    }
};
}  // namespace

TEST_F(StellonServiceTest, StartsEmptyAndNormalisesTheBaseUrl)
{
    EXPECT_EQ(client->baseUrl(), server.baseUrl());
    // A missing final slash is added, so that relative paths such as order/create can be appended
    // to the base URL.
    StellonMLService without_slash("https://api.example.com/api/v1");
    EXPECT_EQ(without_slash.baseUrl(), "https://api.example.com/api/v1/");
    // With no permission list loaded yet, none of the eight known codes may count as available.
    for (int value = 0; value <= 7; ++value)
        EXPECT_FALSE(client->isOrderCodeAvailable(code(value)));
    EXPECT_TRUE(client->supportedOrderCodes().isEmpty());
    EXPECT_FALSE(client->serviceDefinition(code::Car_ShadowGen).has_value());
    EXPECT_FALSE(client->isAvailable());
    EXPECT_EQ(client->createStatusWidget(nullptr), nullptr);
}

TEST_F(StellonServiceTest, MapsServiceNamesAndOrderCodesBothWays)
{
    // The position in this array is the numeric value of the order code: "car_shg" at index 2 must
    // map to code 2 and back. A reordered enum would fail here, although the service names
    // themselves had not changed.
    const char* names[] = {"car_bgr_indoor", "car_bgr_indoor_hd", "car_shg",        "tavio_bgr",
                           "generic_bgr_sd", "generic_bgr_hd",    "fashion_bgr_sd", "fashion_bgr_hd"};
    for (int value = 0; value <= 7; ++value) {
        EXPECT_EQ(StellonMLService::serviceNameFromOrderCode(code(value)), names[value]);
        EXPECT_EQ(StellonMLService::orderCodeFromServiceName(names[value]), code(value));
    }
    // A mere prefix of a known name is no match, and the first value past the end, 8, has no name.
    // The two directions report this differently: an empty optional for the code, an empty string
    // for the name.
    EXPECT_FALSE(StellonMLService::orderCodeFromServiceName("car_bgr").has_value());
    EXPECT_TRUE(StellonMLService::serviceNameFromOrderCode(code(8)).isEmpty());
}

TEST_F(StellonServiceTest, ReadsAPermissionListSkippingUnusableEntries)
{
    // Two of these six entries are usable. The others fail in four ways: a name without an order
    // code, an array instead of an object, a missing output, and a size that is not square. A bad
    // entry is dropped on its own and must not spoil the rest, so the refresh still ends with
    // Ready and one update.
    QJsonObject list{{"generic_bgr_hd", serviceEntry()},
                     {"car_shg", serviceEntry(256, 256)},
                     {"unknown_model", serviceEntry()},
                     {"fashion_bgr_sd", QJsonArray{1, 2}},
                     {"generic_bgr_sd", QJsonObject{{"input", inputParams()}}},
                     {"tavio_bgr", serviceEntry(512, 256)}};
    server.script("order/permissions", envelope(true, {{"permissions", list}}));
    LogCapture log;
    ASSERT_TRUE(refreshAndWait());

    EXPECT_EQ(statuses, (QList<MLServiceInterface::ServiceStatus>{MLServiceInterface::Ready}));
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(client->isAvailable());
    EXPECT_EQ(client->supportedOrderCodes(), (QList<code>{code::Car_ShadowGen, code::Generic_Background_Removal_HD}));
    const std::optional<MLServiceIODef> shadow = client->serviceDefinition(code::Car_ShadowGen);
    ASSERT_TRUE(shadow.has_value());
    EXPECT_EQ(shadow->input.width, 256);
    // The number is read from the output type "segmentation_result". The input type "image_rgb"
    // gives 2 instead, as the full order test checks.
    EXPECT_EQ(shadow->output.image_type, 3);

    const ReceivedRequest& sent = server.received.last();
    EXPECT_EQ(sent.method, "GET");
    // The token travels in the request's JSON even though the method is GET. The account id is not
    // part of a permission request.
    EXPECT_EQ(sent.json(), (QJsonObject{{"myzev_token", *token}}));
    EXPECT_TRUE(log.contains("Got permission for service name unknown_model with no stable order code. Ignoring."));
    // The numbers are QJsonValue types: 5 is an object, 4 is an array.
    EXPECT_TRUE(log.contains("Invalid permissions for fashion_bgr_sd. Type should be 5 but is 4."));
    EXPECT_TRUE(log.contains("Invalid permissions for generic_bgr_sd. \"output\" is missing or not an object."));
    EXPECT_TRUE(log.contains("Failed to parse MLServiceIODef for tavio_bgr. Ignoring."));
    EXPECT_TRUE(log.contains("Got permissions for car_shg (stable=Car_ShadowGen)."));
}

TEST_F(StellonServiceTest, AFailedPermissionRequestKeepsTheListAndTheAvailability)
{
    // A good list has to be loaded first, or there would be nothing for the failures to keep.
    server.script("order/permissions", envelope(true, {{"permissions", QJsonObject{{"car_shg", serviceEntry()}}}}));
    ASSERT_TRUE(refreshAndWait());
    struct Case
    {
        const char* name;
        Response response;
    } cases[] = {
        {"http error", Response{500, "{}"}},
        {"not json", Response{200, "<html>"}},
        {"no permissions", envelope(true)},
        {"permissions not an object", envelope(true, {{"permissions", QJsonArray()}})},
        {"service error", serviceError(12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.script("order/permissions", c.response);
        ASSERT_TRUE(refreshAndWait());
        // The signal and the getter differ on purpose in this check: each failure is announced as
        // Unavailable, while isAvailable() and the supported codes still reflect the last list
        // that was read.
        EXPECT_EQ(statuses.last(), MLServiceInterface::Unavailable);
        EXPECT_TRUE(client->isAvailable());
        EXPECT_EQ(client->supportedOrderCodes(), (QList<code>{code::Car_ShadowGen}));
    }
    // Only the first, successful refresh may have announced an update.
    EXPECT_EQ(updates, 1);
}

TEST_F(StellonServiceTest, RepeatsPermissionRequestsTheServiceDefers)
{
    // Service errors 700 and 799 both ask for a repeat; only the first names a delay. The repeats
    // happen inside one refresh, so the deferred answers emit no status and a single Ready is
    // expected at the end.
    server.script("order/permissions", {serviceError(700, 3000), serviceError(799),
                                        envelope(true, {{"permissions", QJsonObject()}})});
    ASSERT_TRUE(refreshAndWait());
    EXPECT_EQ(statuses, (QList<MLServiceInterface::ServiceStatus>{MLServiceInterface::Ready}));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(server.count("order/permissions"), 3);
    // The second repeat still waits the last delay the service named.
    EXPECT_EQ(delays, (QList<int>{3000, 3000}));
}

TEST_F(StellonServiceTest, WithoutATokenNothingIsSentAndNoOrderIsMade)
{
    server.script("order/permissions", envelope(true, {{"permissions", QJsonObject()}}));
    LogCapture log;
    LogCapture::messages.clear();
    // First an empty token, then none at all. Both must be refused before anything is sent.
    token = QString();
    client->refreshAvailableServices();
    token.reset();
    client->refreshAvailableServices();
    EXPECT_EQ(client->createNewOrder(code::Car_ShadowGen, &task), nullptr);
    // The user learns which value is missing.
    const QString no_token = "No account is set for the remote machine-learning service (no account token).";
    EXPECT_EQ(client->whyNoOrder(), no_token);
    // The whole list is compared, so the three refused calls above may log these two lines and
    // nothing else.
    EXPECT_EQ(LogCapture::messages, (QStringList{no_token, no_token}));
    token = QStringLiteral("t");
    account_id.reset();
    EXPECT_EQ(client->createNewOrder(code::Car_ShadowGen, &task), nullptr);
    account_id = QString();
    EXPECT_EQ(client->createNewOrder(code::Car_ShadowGen, &task), nullptr);
    // The optional third argument is a hint that is appended to the reason, after a space.
    client->setAccountSource([this] { return token; }, [this] { return account_id; }, "Set it in the file.");
    EXPECT_EQ(client->whyNoOrder(),
              "No account is set for the remote machine-learning service (no account id). Set it in the file.");
    account_id = QStringLiteral("a");
    EXPECT_EQ(client->whyNoOrder(), "");
    // Cleared again to show that a permission refresh needs only the token, whereas an order needs
    // both values.
    account_id = QString();

    ASSERT_TRUE(refreshAndWait());  // the first request that leaves
    // One request in total proves that none of the refused calls above reached the server. The
    // single Ready likewise shows that they emitted no status.
    EXPECT_EQ(server.received.size(), 1);
    EXPECT_EQ(statuses, (QList<MLServiceInterface::ServiceStatus>{MLServiceInterface::Ready}));
}

TEST_F(StellonServiceTest, RunsAnOrderThroughCreateSubmitAndPolledResult)
{
    server.script("order/create", createReply("order-42"));
    server.script("order/submit", submitted);
    // The first answer names a delay of 5000 and the second none, so the second repeat waits 5000
    // again. That gives the two equal entries expected in delays.
    server.script("order/result", {serviceError(700, 5000), serviceError(750), result_reply});

    auto watch = runOrder(&task, code::Car_ShadowGen, "jpeg bytes");
    ASSERT_TRUE(watch);
    ASSERT_EQ(watch->finished, 1);
    EXPECT_EQ(watch->params_ready, 1);
    EXPECT_TRUE(watch->handle->ok);
    EXPECT_EQ(watch->handle->result, result_data);
    EXPECT_EQ(watch->handle->definition.input.width, 512);
    EXPECT_EQ(watch->handle->definition.input.image_type, 2);
    EXPECT_EQ(watch->handle->definition.output.output_type, "generated_mask_result");
    EXPECT_EQ(statuses, (QList<MLServiceInterface::ServiceStatus>{MLServiceInterface::Busy, MLServiceInterface::Ready}));
    // No permission list was requested in this test, so the availability comes from the order
    // alone.
    EXPECT_TRUE(client->isAvailable());
    // The client forgets an order once it has ended, while the handle lives on with its result.
    EXPECT_EQ(client->order(&task), nullptr);
    EXPECT_EQ(delays, (QList<int>{5000, 5000}));

    // One create, one submit and three polls. The indices below rely on this order.
    ASSERT_EQ(server.received.size(), 5);
    const ReceivedRequest& create = server.received[0];
    EXPECT_EQ(create.method, "POST");
    // Only the create request carries the token and the account id. The submit and result requests
    // identify themselves by the order id alone.
    EXPECT_EQ(create.json(), (QJsonObject{{"myzev_token", *token}, {"account_id", *account_id}, {"order_code", "car_shg"}}));
    const ReceivedRequest& submit = server.received[1];
    EXPECT_EQ(submit.method, "POST");
    EXPECT_EQ(submit.json(), (QJsonObject{{"order_id", "order-42"}, {"image", QString(QByteArray("jpeg bytes").toBase64())}}));
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(server.received[i].method, "GET");
        EXPECT_EQ(server.received[i].json(), (QJsonObject{{"order_id", "order-42"}}));
    }
    delete watch->handle;
}

TEST_F(StellonServiceTest, OrderCreationRepeatsOnItsRetryCodes)
{
    // Code 103 asks for a repeat only while creating an order; the failure table below shows that
    // it ends a submission. Neither error names a delay, so the default of 1000 is used for both
    // repeats.
    server.script("order/create", {serviceError(103), serviceError(701), createReply()});
    server.script("order/submit", submitted);
    server.script("order/result", result_reply);
    auto watch = runOrder(&task, code::Car_BackgroundRemoval_Studio_SD);
    ASSERT_TRUE(watch);
    EXPECT_TRUE(watch->handle->ok);
    EXPECT_EQ(server.count("order/create"), 3);
    EXPECT_EQ(delays, (QList<int>{1000, 1000}));
    delete watch->handle;
}

TEST_F(StellonServiceTest, FailuresEndTheOrderWithTheirText)
{
    struct Case
    {
        const char* name;
        // The answers for each stage. An empty list marks a stage that the case must not reach.
        QList<Response> create, submit, result;
        // The number in a network error is the QNetworkReply::NetworkError value, not the HTTP
        // status: status 500 becomes 401 (InternalServerError) and status 404 becomes 203
        // (ContentNotFoundError).
        const char* error;
    } cases[] = {
        {"create: http error", {Response{500, "{}"}}, {}, {}, "Network error 401 in order/create."},
        {"create: not json", {Response{200, "nope"}}, {}, {}, "Invalid service response in order/create."},
        {"create: no order id", {envelope(true, {{"model_input_params", inputParams()}, {"model_output_params", QJsonObject()}})},
         {}, {}, "Invalid service response in order/create."},
        {"create: order id null", {envelope(true, {{"order_id", QJsonValue()}, {"model_input_params", inputParams()},
                                                   {"model_output_params", QJsonObject()}})},
         {}, {}, "Invalid service response in order/create."},
        {"create: service refuses", {serviceError(5)}, {}, {}, "Invalid service response in order/create."},
        {"create: bad definition", {createReply("o", 512, 256)}, {}, {},
         "Failed to parse network parameters in order/create."},
        {"submit: 103 is no retry here", {createReply()}, {serviceError(103)}, {},
         "Invalid service response in order/submit."},
        {"submit: http error", {createReply()}, {Response{404, "{}"}}, {}, "Network error 203 in order/submit."},
        {"result: no data", {createReply()}, {submitted}, {envelope(true)}, "Invalid service response in order/result."},
        {"result: data not an object", {createReply()}, {submitted}, {envelope(true, {{"data", "x"}})},
         "Invalid service response in order/result."},
        {"result: service error", {createReply()}, {submitted}, {serviceError(800)},
         "Invalid service response in order/result."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so that no scripted answer is left over from the previous
        // one.
        StandInServer fresh;
        fresh.script("order/create", c.create);
        fresh.script("order/submit", c.submit);
        fresh.script("order/result", c.result);
        makeClient(fresh.baseUrl());
        // Cleared so that the final check cannot be met by a status from an earlier case.
        statuses.clear();
        auto watch = runOrder(&task, code::Tavio_BackgroundRemoval);
        ASSERT_TRUE(watch);
        ASSERT_EQ(watch->finished, 1);
        EXPECT_FALSE(watch->handle->ok);
        EXPECT_EQ(watch->handle->error_message, c.error);
        EXPECT_TRUE(watch->handle->result.isEmpty());
        EXPECT_EQ(client->order(&task), nullptr);
        // A failed order also returns the client to Ready: the status says whether orders are
        // running, not how they ended.
        EXPECT_EQ(statuses.last(), MLServiceInterface::Ready);
        delete watch->handle;
    }
}

// A "retry later" answer whose body passes the limit (2 MiB, far above any
// answer of the service) is cut off as it arrives and ends the order,
// unparsed, instead of being read and parsed again at every repeat.
TEST_F(StellonServiceTest, AnAnswerPastTheBodyLimitEndsTheOrderUnparsed)
{
    EXPECT_EQ(stellon::RequestSettings().max_body_bytes, qint64(2) << 20);
    // The padding is 3 << 20 = 3145728 characters, above the limit of 2 << 20 = 2097152 bytes.
    // Message id 700 would normally lead to a repeat, so a single result request shows that the
    // body was not acted on.
    const Response retry_later = envelope(false, {{"message_id", 700},
                                                  {"retry_delay", 250},
                                                  {"padding", QString(3 << 20, QLatin1Char('x'))}});
    server.script("order/create", createReply());
    server.script("order/submit", submitted);
    server.script("order/result", retry_later);
    auto watch = runOrder(&task, code::Tavio_BackgroundRemoval);
    ASSERT_TRUE(watch);
    ASSERT_EQ(watch->finished, 1);
    // 299 is QNetworkReply::UnknownContentError.
    EXPECT_EQ(watch->handle->error_message, "Network error 299 in order/result.");
    EXPECT_EQ(server.count("order/result"), 1);
    delete watch->handle;
}

TEST_F(StellonServiceTest, ARefusedConnectionFailsTheSubmissionAtOnce)
{
    // Held by pointer so that the server can be destroyed in the middle of the order.
    auto going = std::make_unique<StandInServer>();
    going->script("order/create", createReply());
    makeClient(going->baseUrl());
    MLServiceHandle* handle = client->createNewOrder(code::Car_ShadowGen, &task);
    HandleWatch watch(handle);
    ASSERT_TRUE(waitUntil([&] { return watch.params_ready == 1; }));
    going.reset();  // the service goes away between creation and submission
    client->submitOrderData(handle, "image");
    ASSERT_TRUE(waitUntil([&] { return watch.finished == 1; }));
    // 1 is QNetworkReply::ConnectionRefusedError. The submission is given up at once, unlike
    // result polling, which carries on after lost connections.
    EXPECT_EQ(handle->error_message, "Network error 1 in order/submit.");
    EXPECT_EQ(statuses.last(), MLServiceInterface::Ready);
    delete handle;
}

TEST_F(StellonServiceTest, ARefusedConnectionFailsOrderCreation)
{
    // Nothing listens on this port, so the very first request is refused.
    makeClient(QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(StandInServer::closedPort()));
    MLServiceHandle* handle = client->createNewOrder(code::Car_ShadowGen, &task);
    HandleWatch watch(handle);
    ASSERT_TRUE(waitUntil([&] { return watch.finished == 1; }));
    EXPECT_EQ(handle->error_message, "Network error 1 in order/create.");
    // Without one successful answer the client must not count as available, even though the order
    // has ended.
    EXPECT_FALSE(client->isAvailable());
    delete handle;
}

TEST_F(StellonServiceTest, ResultPollingRidesOutDroppedConnections)
{
    server.script("order/create", createReply());
    server.script("order/submit", submitted);
    // The server closes the connection three times without answering, and the fourth poll gets the
    // result. By then the image has been submitted, so a lost poll can be repeated without losing
    // the order.
    server.script("order/result", {Response{0, {}, 0, Response::Close}, Response{0, {}, 0, Response::Close},
                                   Response{0, {}, 0, Response::Close}, result_reply});
    auto watch = runOrder(&task, code::Car_ShadowGen);
    ASSERT_TRUE(watch);
    EXPECT_TRUE(watch->handle->ok);
    EXPECT_EQ(watch->handle->result, result_data);
    delete watch->handle;
}

TEST_F(StellonServiceTest, AStalledRequestEndsWithTheWatchdogsError)
{
    stellon::RequestSettings settings;
    // Short, because the server stays silent and the test lasts until this timeout fires. The
    // watchdog cancels the request, hence error 5, QNetworkReply::OperationCanceledError.
    settings.request_timeout_ms = 100;
    makeClient(server.baseUrl(), settings);
    server.script("order/create", Response{0, {}, 0, Response::Silent});
    MLServiceHandle* handle = client->createNewOrder(code::Car_ShadowGen, &task);
    HandleWatch watch(handle);
    ASSERT_TRUE(waitUntil([&] { return watch.finished == 1; }));
    EXPECT_EQ(handle->error_message, "Network error 5 in order/create.");
    delete handle;
}

// An order the service leaves without an answer until the send's watchdog
// or the request's deadline ends it is marked unanswered, so that the user
// hears no answer came in time; one the service ended with an error is not.
TEST_F(StellonServiceTest, AnOrderLeftWithoutAnAnswerIsMarkedUnanswered)
{
    struct Case
    {
        const char* name;
        // In the first two cases one limit is 100 ms and the other 60000 ms, so it is certain
        // which one fires. They end in different errors: 5 (OperationCanceledError) for the
        // watchdog and 4 (TimeoutError) for the deadline.
        int timeout_ms;
        int deadline_ms;
        Response create;
        const char* error;
        bool unanswered;
    } cases[] = {
        {"the watchdog", 100, 60000, Response{0, {}, 0, Response::Silent}, "Network error 5 in order/create.", true},
        {"the deadline", 60000, 100, Response{0, {}, 0, Response::Silent}, "Network error 4 in order/create.", true},
        {"an http error", 60000, 60000, Response{500, "{}"}, "Network error 401 in order/create.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInServer fresh;
        fresh.script("order/create", c.create);
        stellon::RequestSettings settings;
        settings.request_timeout_ms = c.timeout_ms;
        settings.request_deadline_ms = c.deadline_ms;
        makeClient(fresh.baseUrl(), settings);
        MLServiceHandle* handle = client->createNewOrder(code::Car_ShadowGen, &task);
        HandleWatch watch(handle);
        ASSERT_TRUE(waitUntil([&] { return watch.finished == 1; }));
        EXPECT_EQ(handle->error_message, c.error);
        // The HTTP error is the counterexample: the service did answer, so the order must not be
        // marked.
        EXPECT_EQ(handle->unanswered, c.unanswered);
        delete handle;
    }
}

TEST_F(StellonServiceTest, RefusesPlainHttpToARemoteHost)
{
    // Plain HTTP is accepted for the local server used by the other tests. For a remote host both
    // the permission request and the order must fail with ProtocolUnknownError.
    makeClient("http://api.example.com/api/v1");
    refreshAndWait();
    EXPECT_EQ(statuses.last(), MLServiceInterface::Unavailable);
    MLServiceHandle* handle = client->createNewOrder(code::Car_ShadowGen, &task);
    HandleWatch watch(handle);
    ASSERT_TRUE(waitUntil([&] { return watch.finished == 1; }));
    EXPECT_EQ(handle->error_message, QStringLiteral("Network error %1 in order/create.").arg(int(QNetworkReply::ProtocolUnknownError)));
    delete handle;
}

TEST_F(StellonServiceTest, StatusStaysBusyUntilTheLastOrderEnds)
{
    // The single scripted answer serves both creations, so both orders get the same id, "order-1".
    // They can be told apart only by task and handle.
    server.script("order/create", createReply());
    MLServiceHandle* first = client->createNewOrder(code::Car_ShadowGen, &task);
    MLServiceHandle* second = client->createNewOrder(code::Car_ShadowGen, &other_task);
    HandleWatch first_watch(first), second_watch(second);
    ASSERT_TRUE(waitUntil([&] { return first_watch.params_ready && second_watch.params_ready; }));
    server.script("order/submit", Response{500, "{}"});
    client->submitOrderData(first, "a");
    ASSERT_TRUE(waitUntil([&] { return first_watch.finished == 1; }));
    // The second order is still waiting for its image, so the end of the first must not report
    // Ready.
    EXPECT_EQ(statuses.last(), MLServiceInterface::Busy);
    client->submitOrderData(second, "b");
    ASSERT_TRUE(waitUntil([&] { return second_watch.finished == 1; }));
    EXPECT_EQ(statuses.last(), MLServiceInterface::Ready);

    // An ended order takes no image any more.
    const int requests = server.received.size();
    client->submitOrderData(first, "again");
    server.script("order/permissions", envelope(true, {{"permissions", QJsonObject()}}));
    ASSERT_TRUE(refreshAndWait());
    // Exactly one more request, the refresh itself. Waiting for its answer gives a wrongly sent
    // submission time to show up.
    EXPECT_EQ(server.received.size(), requests + 1);
    delete first;
    delete second;
}

TEST_F(StellonServiceTest, ANewOrderForTheSameTaskReplacesTheOldOne)
{
    server.script("order/create", {Response{200, createReply("old").body, 100}, createReply("new")});
    int network_replies = 0;
    // Counts finished sends at the request layer, because the replaced order's reply shows up in
    // no signal of its handle.
    QObject::connect(client->requestLayer(), &stellon::RequestLayer::sendFinished, [&] { ++network_replies; });
    MLServiceHandle* old_handle = client->createNewOrder(code::Car_ShadowGen, &task);
    HandleWatch old_watch(old_handle);
    // The first create must reach the server before the second is sent; otherwise the answers
    // "old" and "new" could go to the wrong orders.
    ASSERT_TRUE(waitUntil([&] { return server.count("order/create") == 1; }));
    MLServiceHandle* new_handle = client->createNewOrder(code::Car_ShadowGen, &task);
    HandleWatch new_watch(new_handle);
    // Whichever answer comes first, the old order's must not touch the new order.
    // The replies are handled once their bodies have been parsed.
    ASSERT_TRUE(waitUntil([&] { return network_replies == 2 && new_watch.params_ready > 0; }));
    EXPECT_EQ(new_watch.params_ready, 1);
    ASSERT_NE(client->order(&task), nullptr);
    EXPECT_EQ(client->order(&task)->order_id, "new");
    EXPECT_EQ(client->order(&task)->handle, new_handle);

    server.script("order/submit", submitted);
    server.script("order/result", result_reply);
    // The stale handle submits first. If it were accepted, the submit count below would be 2.
    client->submitOrderData(old_handle, "stale");
    client->submitOrderData(new_handle, "fresh");
    ASSERT_TRUE(waitUntil([&] { return new_watch.finished == 1; }));
    ASSERT_EQ(server.count("order/submit"), 1);
    // The last request is the result poll, so the submission is the one before it.
    EXPECT_EQ(server.received[server.received.size() - 2].json().value("image").toString(),
              QString(QByteArray("fresh").toBase64()));
    EXPECT_EQ(old_watch.params_ready, 0);
    // A replaced order ends silently, without even finished. Whoever waits on the old handle gets
    // no signal and still has to delete it.
    EXPECT_EQ(old_watch.finished, 0);
    delete old_handle;
    delete new_handle;
}

TEST_F(StellonServiceTest, NeverLogsTheAccountValuesOrTheImage)
{
    // Valid JSON without the fields the client needs, so the body ends up in the log as an
    // unusable response.
    const QByteArray echo = "{\"echo\": \"" + token->toUtf8() + " " + account_id->toUtf8() + "\"}";
    const QString both = *token + " " + *account_id;
    // Every outside text the client logs echoes the values: bodies, service
    // messages, unknown permission names and unusable permission entries.
    const QJsonObject permissions{{both, serviceEntry()}, {"car_shg", QJsonArray{both}},
                                  {"car_bgr_indoor", QJsonObject{{"input", both}}}};
    // The first refresh uses up two answers, since 701 leads to a repeat that gets the list. The
    // second refresh gets the echo.
    server.script("order/permissions", {envelope(false, {{"message_id", 701}, {"message_text", both}}),
                                        envelope(true, {{"permissions", permissions}}), Response{200, echo}});
    // One answer for each of the three orders: an HTTP error, a refusal, and a success whose
    // submission then gets the echo.
    server.script("order/create", {Response{500, echo}, envelope(false, {{"message_id", 5}, {"message_text", both}}),
                                   createReply()});
    server.script("order/submit", Response{200, echo});
    LogCapture log;
    LogCapture::messages.clear();
    ASSERT_TRUE(refreshAndWait());
    ASSERT_TRUE(refreshAndWait());
    auto failed_create = runOrder(&task, code::Car_ShadowGen);
    auto refused_create = runOrder(&task, code::Car_ShadowGen);
    auto failed_submit = runOrder(&task, code::Car_ShadowGen, "IMAGE-BYTES-THAT-MUST-NOT-BE-LOGGED");
    ASSERT_TRUE(failed_create && refused_create && failed_submit);
    EXPECT_EQ(failed_submit->handle->error_message, "Invalid service response in order/submit.");
    // Each value is replaced on its own, so the two leave "*** ***" with the space kept.
    EXPECT_TRUE(log.contains("Response: '{\"echo\": \"*** ***\"}'."));
    EXPECT_TRUE(log.contains("failed with service error: *** *** (701)."));
    EXPECT_TRUE(log.contains("Got permission for service name *** *** with no stable order code."));
    for (const QString& message : LogCapture::messages) {
        EXPECT_FALSE(message.contains(*token)) << message;
        EXPECT_FALSE(message.contains(*account_id)) << message;
        // The image is searched for in its base64 form, since that is how it is sent.
        EXPECT_FALSE(message.contains(QByteArray("IMAGE-BYTES-THAT-MUST-NOT-BE-LOGGED").toBase64())) << message;
    }
    delete failed_create->handle;
    delete refused_create->handle;
    delete failed_submit->handle;
}

// A service that asks for repeats with a huge message: each repeat logs a
// short excerpt of it, not the message.
TEST_F(StellonServiceTest, AHugeServiceMessageIsLoggedAsAnExcerpt)
{
    // 12 + 1536 * 1024 = 1572876 characters. This stays below the body limit of 2097152 bytes, so
    // the answer is parsed and its text reaches the logging code.
    const QString huge = QStringLiteral("please wait ") + QString(1536 * 1024, QLatin1Char('w'));
    const Response deferred = envelope(false, {{"message_id", 700}, {"message_text", huge}});
    server.script("order/create", createReply());
    server.script("order/submit", submitted);
    server.script("order/result", {deferred, deferred, deferred, result_reply});
    LogCapture log;
    LogCapture::messages.clear();
    auto watch = runOrder(&task, code::Car_ShadowGen);
    ASSERT_TRUE(watch);
    EXPECT_TRUE(watch->handle->ok);
    int repeats = 0;
    qint64 logged = 0;
    for (const QString& message : LogCapture::messages) {
        logged += message.size();
        // contains() adds 1 for each matching line, and there is one such line per deferred
        // answer.
        repeats += message.contains("failed with service error: please wait www");
    }
    EXPECT_EQ(repeats, 3);
    EXPECT_TRUE(log.contains(QStringLiteral("(%1 characters) (700).").arg(huge.size())));
    // Covers everything logged during the order. Three full copies of the message would be over
    // 4.7 million characters.
    EXPECT_LT(logged, 16 * 1024) << "characters logged";
    delete watch->handle;
}

TEST_F(StellonServiceTest, SlotsAreInvokableByName)
{
    server.script("order/create", createReply());
    MLServiceHandle* handle = nullptr;
    // The lookup compares type names as text, so the argument type is spelled out in full; the
    // alias "code" would not match the slot's signature.
    ASSERT_TRUE(QMetaObject::invokeMethod(client.get(), "createNewOrder", Q_RETURN_ARG(MLServiceHandle*, handle),
                                          Q_ARG(enums::StableOrderCode, code::Car_ShadowGen), Q_ARG(task_info*, &task)));
    ASSERT_NE(handle, nullptr);
    HandleWatch watch(handle);
    ASSERT_TRUE(waitUntil([&] { return watch.params_ready == 1; }));
    EXPECT_STREQ(client->metaObject()->className(), "StellonMLService");
    delete handle;
}

TEST_F(StellonServiceTest, DestroyingTheClientLeavesNothingRunning)
{
    server.script("order/create", createReply());
    server.script("order/submit", submitted);
    // Keeps a result request open, so that the client is destroyed with work still in progress.
    server.script("order/result", Response{0, {}, 0, Response::Silent});
    MLServiceHandle* handle = client->createNewOrder(code::Car_ShadowGen, &task);
    HandleWatch watch(handle);
    QObject::connect(handle, &MLServiceHandle::params_ready, client.get(),
                     [this](MLServiceHandle* ready) { client->submitOrderData(ready, "x"); });
    ASSERT_TRUE(waitUntil([&] { return server.count("order/result") == 1; }));
    client.reset();
    // The stand-in answers once more; nothing of the client may stir.
    server.script("order/permissions", envelope(true));
    // A separate request layer, independent of the destroyed client. Waiting for its answer keeps
    // the event loop running, so a leftover timer or reply of the client would get its chance to
    // fire.
    stellon::RequestLayer probe(server.baseUrl());
    bool answered = false;
    QObject::connect(probe.request(stellon::impl::RequestContext::Head, "order/permissions", {}, {}, -1, 0), &stellon::impl::Reply::finished,
                     [&] { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(watch.finished, 0);
    // The handle is still valid after its client is gone, and deleting it remains the test's job.
    delete handle;
}
