#include "ml/stellon_request.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QNetworkProxy>

#include <gtest/gtest.h>

#include "tests/ml/forwarding_proxy_fixture.h"
#include "tests/ml/stellon_server_fixture.h"
#include "toolkit/core/qt_stream.h"

using stellon::RequestLayer;
using stellon::impl::Reply;
using stellon::impl::RequestContext;
using namespace stellon_test;

namespace
{
// Collects the replies' ends as they come.
struct Ends
{
    void watch(Reply* reply)
    {
        QObject::connect(reply, &Reply::finished, reply, [this](Reply* r, QNetworkReply*) {
            errors.append(r->network_error);
            bodies.append(r->body);
        });
    }
    QList<QNetworkReply::NetworkError> errors;
    QList<QByteArray> bodies;
};

// A peer on its own thread that answers the first request with a chunked
// body that never ends, or with a header that never ends, written as fast as
// the client takes it, and counts the bytes it got rid of. Stops when the
// client goes, or closes the connection once it has sent give_up_bytes.
// Later connections are answered meanwhile.
class FloodingPeer
{
public:
    enum Flood { Body, Header };

    explicit FloodingPeer(qint64 give_up_bytes, Flood what = Body) : give_up(give_up_bytes), what(what)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~FloodingPeer()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (listener >= 0)
            ::close(listener);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(port); }

    quint16 port = 0;
    std::atomic<qint64> sent{0};
    std::atomic<bool> ended{false};

private:
    void serve()
    {
        // Short waits so that the test's end is noticed.
        const timeval wait{0, 100 * 1000};
        ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        bool flooded = false;
        while (!stop) {
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer < 0)
                continue;
            ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            if (!flooded) {
                flooded = true;
                flooder = std::thread([this, peer] {
                    flood(peer);
                    ended = true;
                    ::close(peer);
                });
                continue;
            }
            answer(peer);
            ::close(peer);
        }
        if (flooder.joinable())
            flooder.join();
        ended = true;
    }
    // Later connections get a short good answer.
    void answer(int peer)
    {
        QByteArray request;
        char buffer[4096];
        while (!stop && !request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n == 0)
                return;
            if (n > 0)
                request.append(buffer, int(n));
        }
        const qint64 before = sent;
        writeAll(peer, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
        sent = before;
    }
    void flood(int peer)
    {
        QByteArray request;
        char buffer[4096];
        while (!stop && !request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n == 0)
                return;
            if (n > 0)
                request.append(buffer, int(n));
        }
        const QByteArray start = what == Body ? "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                "Transfer-Encoding: chunked\r\n\r\n"
                                              : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        if (!writeAll(peer, start))
            return;
        const QByteArray chunk = what == Body ? "10000\r\n" + QByteArray(0x10000, ' ') + "\r\n"
                                              : "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
        while (!stop && sent < give_up && writeAll(peer, chunk)) {
        }
    }
    bool writeAll(int peer, const QByteArray& bytes)
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            if (stop)
                return false;
            const ssize_t n = ::send(peer, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            done += n;
            sent += n;
        }
        return true;
    }

    qint64 give_up;
    Flood what;
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
    std::thread flooder;
};

struct RequestLayerTest : ::testing::Test
{
    StandInServer server;
    std::unique_ptr<RequestLayer> layer = std::make_unique<RequestLayer>(server.baseUrl());
    Ends ends;
    QList<int> delays;  // re-send waits as the layer asked for them

    void recordDelays(int wait_ms = 0)
    {
        layer->settings().delay_hook = [this, wait_ms](int delay) {
            delays.append(delay);
            return wait_ms;
        };
    }
    Reply* send(int method, const QString& path, const QByteArray& body, int timeout_ms = -1, int retries = 0,
                int deadline_ms = -1)
    {
        Reply* reply = layer->request(method, path, body, body.isEmpty() ? QString() : QStringLiteral("application/json"),
                                      timeout_ms, retries, deadline_ms);
        ends.watch(reply);
        return reply;
    }
    bool waitForEnds(int n)
    {
        return waitUntil([&] { return ends.errors.size() >= n; });
    }
};
}  // namespace

TEST_F(RequestLayerTest, SendsEachMethodWithOrWithoutABody)
{
    server.script("order/permissions", envelope(true));
    struct Case
    {
        int method;
        QByteArray body;
        QByteArray seen_method;
    } cases[] = {
        {RequestContext::Get, "", "GET"},
        {RequestContext::Get, "{\"myzev_token\": \"t\"}", "GET"},
        {RequestContext::Delete, "", "DELETE"},
        {RequestContext::Delete, "{\"order_id\": \"1\"}", "DELETE"},
        {RequestContext::Post, "{\"a\": 1}", "POST"},
        {RequestContext::Put, "{\"a\": 2}", "PUT"},
        {RequestContext::Head, "", "HEAD"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen_method.constData());
        send(c.method, "order/permissions", c.body);
        ASSERT_TRUE(waitForEnds(++n));
        EXPECT_EQ(ends.errors.last(), QNetworkReply::NoError);
        const ReceivedRequest& seen = server.received.last();
        EXPECT_EQ(seen.method, c.seen_method);
        EXPECT_EQ(seen.endpoint, "order/permissions");
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.headers.value("accept"), "application/json");
        EXPECT_EQ(seen.headers.value("user-agent"), RequestLayer::userAgent().toUtf8());
        EXPECT_EQ(seen.headers.contains("content-type"), !c.body.isEmpty());
    }
}

TEST_F(RequestLayerTest, JsonBodiesAndLeadingSlashes)
{
    server.script("order/create", envelope(true, {{"order_id", "7"}}));
    send(RequestContext::Post, "/order/create", "{}");
    ASSERT_TRUE(waitForEnds(1));
    Reply* reply = layer->requestJson(RequestContext::Post, "order/create", QJsonObject{{"order_code", "car_shg"}},
                                      -1, 0);
    ends.watch(reply);
    ASSERT_TRUE(waitForEnds(2));
    ASSERT_EQ(server.count("order/create"), 2);
    EXPECT_EQ(server.received[1].headers.value("content-type"), "application/json");
    EXPECT_EQ(server.received[1].json().value("order_code").toString(), "car_shg");
    EXPECT_EQ(ends.bodies[1], envelope(true, {{"order_id", "7"}}).body);
    EXPECT_EQ(reply->url.toString(), server.baseUrl() + "order/create");
}

TEST_F(RequestLayerTest, BaseUrlGetsOneTrailingSlash)
{
    EXPECT_EQ(RequestLayer("https://api.example.com/api/v1").baseUrl(), "https://api.example.com/api/v1/");
    EXPECT_EQ(RequestLayer("https://api.example.com/api/v1/").baseUrl(), "https://api.example.com/api/v1/");
}

TEST(RequestLayerTransport, HttpsEverywherePlainHttpOnlyOnLoopback)
{
    struct Case
    {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://api.example.com/api/v1/", true},  {"http://127.0.0.1:8000/api/v1/", true},
        {"http://127.9.9.9/api/v1/", true},         {"http://localhost:80/api/v1/", true},
        {"http://[::1]:80/api/v1/", true},          {"http://api.example.com/api/v1/", false},
        {"http://10.0.0.1/api/v1/", false},         {"http://127.0.0.1.example.com/", false},
        {"ftp://127.0.0.1/api/v1/", false},         {"file:///etc/passwd", false},
        {"HTTPS://API.EXAMPLE.COM/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestLayer::transportAllowed(QUrl(c.url)), c.allowed) << c.url;
}

TEST(RequestLayerTransport, RefusesPlainHttpToOtherHostsWithoutSending)
{
    RequestLayer layer("http://api.example.com/api/v1/");
    Reply* reply = layer.request(RequestContext::Get, "order/permissions", "{\"myzev_token\": \"secret\"}",
                                 "application/json", -1, -1);
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool ended = false;
    QObject::connect(reply, &Reply::finished, [&](Reply* r, QNetworkReply* raw) {
        error = r->network_error;
        ended = raw == nullptr;
    });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(error, QNetworkReply::ProtocolUnknownError);
}

TEST_F(RequestLayerTest, ConnectionFailuresBackOffAsTheyRepeat)
{
    layer = std::make_unique<RequestLayer>(QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(StandInServer::closedPort()));
    recordDelays();
    Reply* reply = send(RequestContext::Get, "order/result", "{}", -1, -1);
    ASSERT_TRUE(waitUntil([&] { return delays.size() >= 30; }));
    delete reply;
    const QList<int> expected_start = {250, 250, 250, 250, 250, 250, 500, 750, 1000};
    EXPECT_EQ(delays.mid(0, expected_start.size()), expected_start);
    EXPECT_EQ(delays.value(23), 4750);
    EXPECT_EQ(delays.value(24), 5000);
    EXPECT_EQ(delays.value(29), 5000);
    EXPECT_TRUE(ends.errors.isEmpty());
}

TEST_F(RequestLayerTest, NetworkRetriesTakeTheServicesDelayClamped)
{
    layer = std::make_unique<RequestLayer>(QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(StandInServer::closedPort()));
    recordDelays();
    for (int retry_delay : {3000, 10, 86400000}) {
        Reply* reply = send(RequestContext::Get, "order/result", "{}", -1, 1);
        reply->retry_delay = retry_delay;
    }
    ASSERT_TRUE(waitForEnds(3));
    std::sort(delays.begin(), delays.end());
    EXPECT_EQ(delays, (QList<int>{250, 3000, 60000}));
}

TEST_F(RequestLayerTest, WithoutRetriesARefusedConnectionEndsAtOnce)
{
    layer = std::make_unique<RequestLayer>(QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(StandInServer::closedPort()));
    recordDelays();
    send(RequestContext::Post, "order/submit", "{}", -1, 0);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.errors, (QList<QNetworkReply::NetworkError>{QNetworkReply::ConnectionRefusedError}));
    EXPECT_TRUE(delays.isEmpty());
}

// A connection that fails while the send starts (no route to the address, or
// a name whose failed lookup is remembered) ends its request with the
// failure, and the requests after it are sent and end too.
TEST_F(RequestLayerTest, AConnectionThatFailsAtOnceEndsItsRequest)
{
    for (const char* base : {"https://255.255.255.255:1/api/v1/", "https://order-api.invalid/api/v1/"}) {
        SCOPED_TRACE(base);
        layer = std::make_unique<RequestLayer>(QString::fromLatin1(base));
        ends.errors.clear();
        for (int n = 1; n <= 3; ++n) {
            send(RequestContext::Post, "order/create", "{}", -1, 0);
            ASSERT_TRUE(waitForEnds(n)) << "request " << n << " never ended";
            EXPECT_NE(ends.errors.last(), QNetworkReply::NoError);
        }
    }
}

// The requests go through the proxy the user has: the one the environment
// names, as the system's settings do, or one the application sets. The
// service's name resolves nowhere but in the proxy.
TEST_F(RequestLayerTest, RequestsGoThroughTheUsersProxy)
{
    ForwardingProxy proxy;
    ASSERT_NE(proxy.port(), 0) << "no loopback socket";
    server.script("order/permissions", envelope(true));
    const QString base = QStringLiteral("https://order-api.invalid:%1/api/v1/").arg(server.port());
    const QByteArray tunnel = "CONNECT order-api.invalid:" + QByteArray::number(server.port()) + " HTTP/1.1";
    const QByteArray saved_proxy = qgetenv("https_proxy");
    enum Source { Environment, Application };
    for (const Source source : {Environment, Application}) {
        SCOPED_TRACE(source == Environment ? "https_proxy" : "application proxy");
        if (source == Environment)
            qputenv("https_proxy", proxy.url());
        else
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
        layer = std::make_unique<RequestLayer>(base);
        proxy.requests.clear();
        ends.errors.clear();
        send(RequestContext::Get, "order/permissions", "", 1000, 0);
        ASSERT_TRUE(waitForEnds(1));
        send(RequestContext::Get, "order/permissions", "", 1000, 0);
        ASSERT_TRUE(waitForEnds(2));
        // The stand-in speaks no TLS: the point is the way the requests took.
        ASSERT_FALSE(proxy.requests.isEmpty());
        for (const QByteArray& request : proxy.requests)
            EXPECT_EQ(request, tunnel);
        qunsetenv("https_proxy");
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    }
    if (!saved_proxy.isNull())
        qputenv("https_proxy", saved_proxy);
}

TEST_F(RequestLayerTest, RetriesAClosedConnectionThenGetsThrough)
{
    recordDelays();
    server.script("order/result", {Response{0, {}, 0, Response::Close}, Response{0, {}, 0, Response::Close},
                                   envelope(true, {{"data", QJsonObject()}})});
    send(RequestContext::Get, "order/result", "{\"order_id\": \"1\"}", -1, 5);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.errors.last(), QNetworkReply::NoError);
    // Qt itself may re-send once on a closed keep-alive connection.
    EXPECT_GE(server.count("order/result"), 3);
    EXPECT_FALSE(delays.isEmpty());
}

TEST_F(RequestLayerTest, TheWatchdogAbortsASilentServer)
{
    server.script("order/create", Response{0, {}, 0, Response::Silent});
    send(RequestContext::Post, "order/create", "{}", 100, 0);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.errors.last(), QNetworkReply::OperationCanceledError);
}

TEST_F(RequestLayerTest, HttpErrorStatusesArriveAsErrorsWithTheirBody)
{
    server.script("order/create", Response{500, "{\"ok\": false}"});
    send(RequestContext::Post, "order/create", "{}", -1, -1);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.errors.last(), QNetworkReply::InternalServerError);
    EXPECT_EQ(ends.bodies.last(), "{\"ok\": false}");
    EXPECT_EQ(server.count("order/create"), 1);
}

TEST_F(RequestLayerTest, OversizedBodiesEndTheRequestWithoutRetry)
{
    layer->settings().max_body_bytes = 1000;
    server.script("order/result", Response{200, QByteArray(5000, ' ')});
    send(RequestContext::Get, "order/result", "{}", -1, -1);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.errors.last(), QNetworkReply::UnknownContentError);
    EXPECT_TRUE(ends.bodies.last().isEmpty());
    EXPECT_EQ(server.count("order/result"), 1);
}

// The body is cut off as it passes the limit, not after it has been taken
// whole: what the peer gets rid of stays near the limit (the socket buffers
// of both ends and the read-ahead of the network stack on top). Requests
// with and without a body reach the network thread by different roads.
TEST_F(RequestLayerTest, AnEndlessChunkedBodyIsCutOffNearTheLimit)
{
    const qint64 limit = qint64(2) << 20;
    const qint64 slack = qint64(16) << 20;
    struct Case
    {
        int method;
        QByteArray body;
    } cases[] = {{RequestContext::Get, "{}"}, {RequestContext::Post, "{\"order_id\": \"1\"}"}, {RequestContext::Get, ""}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.constData());
        FloodingPeer peer(limit + 4 * slack);
        ASSERT_NE(peer.port, 0) << "no loopback socket";
        layer = std::make_unique<RequestLayer>(peer.baseUrl());
        layer->settings().max_body_bytes = limit;
        send(c.method, "order/result", c.body, -1, 0);
        ASSERT_TRUE(waitForEnds(++n));
        EXPECT_EQ(ends.errors.last(), QNetworkReply::UnknownContentError);
        EXPECT_TRUE(ends.bodies.last().isEmpty());
        ASSERT_TRUE(waitUntil([&] { return peer.ended.load(); }));
        EXPECT_GT(peer.sent.load(), limit);
        EXPECT_LT(peer.sent.load(), limit + slack) << "bytes the client took before it stopped";
    }
}

// A header that never ends is ended by the send's watchdog, and holds no
// request after it: Qt's HTTP thread reads a header without bound and may go
// on with it as long as the peer sends, so later sends take another way.
TEST_F(RequestLayerTest, AnEndlessHeaderIsEndedByTheWatchdogAndHoldsNoLaterRequest)
{
    FloodingPeer peer(qint64(1) << 40, FloodingPeer::Header);
    ASSERT_NE(peer.port, 0) << "no loopback socket";
    layer = std::make_unique<RequestLayer>(peer.baseUrl());
    send(RequestContext::Get, "order/result", "{}", 1000, 0, 600000);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.errors.last(), QNetworkReply::OperationCanceledError);
    EXPECT_TRUE(ends.bodies.last().isEmpty());
    for (int n = 2; n <= 3; ++n) {
        send(RequestContext::Get, "order/result", "{}", 600000, 0, 600000);
        ASSERT_TRUE(waitForEnds(n));
        EXPECT_EQ(ends.errors.last(), QNetworkReply::NoError);
        EXPECT_EQ(ends.bodies.last(), "{\"ok\":true}");
    }
}

// A header that comes slowly and never ends is ended by the request's deadline.
TEST_F(RequestLayerTest, ADeadlineEndsAHeaderThatComesSlowlyWithoutEnd)
{
    Response drip{200, {}, 0, Response::DripHeader};
    drip.drip_bytes = 100;
    drip.drip_interval_ms = 20;
    server.script("order/result", drip);
    send(RequestContext::Get, "order/result", "{}", 600000, -1, 500);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.errors.last(), QNetworkReply::TimeoutError);
    EXPECT_EQ(server.count("order/result"), 1);
}

TEST_F(RequestLayerTest, ADeadlineEndsASlowSenderThatKeepsTheWatchdogAlive)
{
    // A watchdog of 1000 ms that the steady download restarts again and
    // again (at a report of progress at least 500 ms after the last restart;
    // the network stack reports about every 100 ms, so a stall of several
    // hundred ms on a loaded machine is still covered): only the deadline,
    // 2500 ms, ends the one send. Were the watchdog to abort, the abort
    // would be retried at once and the server would count more.
    recordDelays(0);
    layer->settings().max_body_bytes = qint64(1) << 40;
    server.script("order/result", Response{200, {}, 0, Response::Drip});
    send(RequestContext::Get, "order/result", "{}", 1000, -1, 2500);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.errors.last(), QNetworkReply::TimeoutError);
    EXPECT_EQ(server.count("order/result"), 1);
    EXPECT_TRUE(delays.isEmpty());
}

// The same watchdog and deadline as above, with margins that a loaded
// machine cannot use up.
TEST_F(RequestLayerTest, OnlyADownloadFasterThanTenKibPerSecondKeepsTheWatchdogAlive)
{
    layer->settings().max_body_bytes = qint64(1) << 40;
    struct Case
    {
        int drip_bytes;
        int drip_interval_ms;
        QNetworkReply::NetworkError error;
    } cases[] = {
        {4096, 5, QNetworkReply::TimeoutError},            // about 800 KiB/s: the deadline ends it
        {8, 20, QNetworkReply::OperationCanceledError},  // 400 bytes/s: the watchdog does
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drip_bytes);
        Response drip{200, {}, 0, Response::Drip};
        drip.drip_bytes = c.drip_bytes;
        drip.drip_interval_ms = c.drip_interval_ms;
        server.script("order/result", drip);
        send(RequestContext::Get, "order/result", "{}", 1000, 0, 2500);
        ASSERT_TRUE(waitForEnds(++n));
        EXPECT_EQ(ends.errors.last(), c.error);
    }
}

TEST_F(RequestLayerTest, ADeadlineEndsEndlessRetries)
{
    layer = std::make_unique<RequestLayer>(QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(StandInServer::closedPort()));
    recordDelays(20);
    send(RequestContext::Get, "order/result", "{}", -1, -1, 200);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.errors.last(), QNetworkReply::TimeoutError);
    EXPECT_FALSE(delays.isEmpty());
}

TEST_F(RequestLayerTest, ServiceRetriesResendTheSameRequest)
{
    recordDelays();
    server.script("order/result", envelope(true));
    Reply* reply = send(RequestContext::Get, "order/result", "{\"order_id\": \"9\"}");
    ASSERT_TRUE(waitForEnds(1));
    reply->retry_delay = -1;
    layer->retryLater(reply);
    ASSERT_TRUE(waitForEnds(2));
    reply->retry_delay = 100000;
    layer->retryLater(reply);
    ASSERT_TRUE(waitForEnds(3));
    EXPECT_EQ(delays, (QList<int>{1000, 60000}));
    ASSERT_EQ(server.count("order/result"), 3);
    EXPECT_EQ(server.received[2].body, "{\"order_id\": \"9\"}");
}

TEST_F(RequestLayerTest, DeletingTheReplyCancelsAPendingResend)
{
    layer = std::make_unique<RequestLayer>(QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(StandInServer::closedPort()));
    recordDelays(0);
    Reply* reply = send(RequestContext::Get, "order/result", "{}", -1, -1);
    ASSERT_TRUE(waitUntil([&] { return delays.size() >= 3; }));
    QPointer<RequestContext> context = reply->context;
    delete reply;
    const int seen = delays.size();
    ASSERT_TRUE(waitUntil([&] { return context.isNull(); }));
    EXPECT_EQ(delays.size(), seen);
    EXPECT_TRUE(ends.errors.isEmpty());
}

TEST_F(RequestLayerTest, DestroyingTheLayerEndsItsRequests)
{
    server.script("order/result", Response{0, {}, 0, Response::Silent});
    Reply* reply = send(RequestContext::Get, "order/result", "{}", -1, -1);
    QPointer<Reply> watched = reply;
    ASSERT_TRUE(waitUntil([&] { return server.count("order/result") == 1; }));
    layer.reset();
    EXPECT_TRUE(watched.isNull());
}
