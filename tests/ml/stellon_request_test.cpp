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

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/ml/forwarding_proxy_fixture.h"
#include "tests/ml/stellon_server_fixture.h"
#include "tests/support/process_memory.h"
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

// How many TCP connections this process holds to the port on loopback.
int connectionsTo(quint16 port)
{
    int connections = 0;
    for (const QFileInfo& entry : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        bool number = false;
        const int descriptor = entry.fileName().toInt(&number);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (number && ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port)
            ++connections;
    }
    return connections;
}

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
// a port that refuses at once) ends its request with the failure, and the
// requests after it are sent and end too.
TEST_F(RequestLayerTest, AConnectionThatFailsAtOnceEndsItsRequest)
{
    const QString refusing = QStringLiteral("https://127.0.0.1:%1/api/v1/").arg(StandInServer::closedPort());
    for (const QString& base : {QStringLiteral("https://255.255.255.255:1/api/v1/"), refusing}) {
        SCOPED_TRACE(qUtf8Printable(base));
        layer = std::make_unique<RequestLayer>(base);
        ends.errors.clear();
        for (int n = 1; n <= 3; ++n) {
            send(RequestContext::Post, "order/create", "{}", -1, 0);
            ASSERT_TRUE(waitForEnds(n)) << "request " << n << " never ended";
            EXPECT_NE(ends.errors.last(), QNetworkReply::NoError);
        }
    }
}

// The environment's proxy settings and the application's default for its
// other sockets, put back when the test ends.
struct ProxySettingsGuard
{
    ProxySettingsGuard()
    {
        for (const char* name : names)
            saved.append(qgetenv(name));
        for (const char* name : names)
            qunsetenv(name);
    }
    ~ProxySettingsGuard()
    {
        for (int i = 0; i < names.size(); ++i) {
            if (saved[i].isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved[i]);
        }
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QNetworkProxyFactory::setUseSystemConfiguration(system_default);
    }
    const QList<const char*> names = {"http_proxy", "https_proxy", "all_proxy", "no_proxy"};
    QList<QByteArray> saved;
    const bool system_default = QNetworkProxyFactory::usesSystemConfiguration();
};

// The requests go through the proxy the user has: the one the environment
// names (https_proxy, or http_proxy for both schemes), or one the
// application sets; also where the application's default for its other
// sockets is no proxy. The service's name resolves nowhere but in the proxy.
TEST_F(RequestLayerTest, RequestsGoThroughTheUsersProxy)
{
    ProxySettingsGuard guard;
    ForwardingProxy proxy;
    ASSERT_NE(proxy.port(), 0) << "no loopback socket";
    server.script("order/permissions", envelope(true));
    const QString base = QStringLiteral("https://order-api.invalid:%1/api/v1/").arg(server.port());
    const QByteArray tunnel = "CONNECT order-api.invalid:" + QByteArray::number(server.port()) + " HTTP/1.1";
    struct Case
    {
        const char* name;
        const char* variable;  // null: the application's proxy
        bool others_proxied;   // the application's default for its other sockets
    } cases[] = {
        {"https_proxy", "https_proxy", true},
        {"http_proxy", "http_proxy", true},
        {"http_proxy, other sockets direct", "http_proxy", false},
        {"application proxy", nullptr, true},
        {"application proxy, other sockets direct", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNetworkProxyFactory::setUseSystemConfiguration(c.others_proxied);
        if (c.variable)
            qputenv(c.variable, proxy.url());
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
        if (c.variable)
            qunsetenv(c.variable);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
}

// Past the bound on the proxy's answers, all else is the proxy's and Qt's as
// before: the proxy's challenge is answered with the user's credentials, and
// a proxy that cannot be reached is named as the failure.
TEST_F(RequestLayerTest, TheProxysChallengeIsAnsweredAndAnUnreachedProxyIsNamed)
{
    ProxySettingsGuard guard;
    ForwardingProxy proxy;
    ASSERT_NE(proxy.port(), 0) << "no loopback socket";
    proxy.required_authorization = "Basic " + QByteArray("ann:s3cret").toBase64();
    server.script("order/permissions", envelope(true));
    const QString base = QStringLiteral("https://order-api.invalid:%1/api/v1/").arg(server.port());
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port(), "ann", "s3cret"));
    layer = std::make_unique<RequestLayer>(base);
    send(RequestContext::Get, "order/permissions", "", 1000, 0);
    ASSERT_TRUE(waitForEnds(1));
    ASSERT_GE(proxy.requests.size(), 2);
    EXPECT_EQ(proxy.authorizations.first(), "");
    EXPECT_EQ(proxy.authorizations.last(), proxy.required_authorization);
    // The tunnel stood: what failed is the TLS that the stand-in does not speak.
    EXPECT_TRUE(ends.errors.last() < QNetworkReply::ProxyConnectionRefusedError ||
                ends.errors.last() > QNetworkReply::UnknownProxyError)
        << ends.errors.last();

    // With the codes Qt gives when it reaches the proxy itself.
    struct Case
    {
        QString host;
        quint16 port;
        QNetworkReply::NetworkError error;
        const char* text;
    } unreached[] = {
        {"127.0.0.1", StandInServer::closedPort(), QNetworkReply::UnknownNetworkError, "Proxy connection refused"},
        {"proxy-host.invalid", 3128, QNetworkReply::HostNotFoundError, "Proxy server not found"},
    };
    for (const Case& c : unreached) {
        SCOPED_TRACE(qUtf8Printable(c.host));
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, c.host, c.port));
        layer = std::make_unique<RequestLayer>(base);
        ends = Ends();
        Reply* reply = send(RequestContext::Get, "order/permissions", "", 1000, 0);
        ASSERT_TRUE(waitForEnds(1));
        EXPECT_EQ(ends.errors.last(), c.error);
        EXPECT_EQ(reply->network_error_text.toStdString(), c.text);
    }
}

// A proxy that answers the tunnel's CONNECT with a header without end, as
// fast as it is taken: the connection is closed once that header has kept
// coming for a moment, long before the send's watchdog, so the header that
// piles up in memory stays small; the request ends, and the proxy sees
// its connection go.
TEST_F(RequestLayerTest, AProxysEndlessAnswerToConnectIsClosedLongBeforeTheWatchdog)
{
    ProxySettingsGuard guard;
    FloodingPeer proxy(qint64(1) << 40, FloodingPeer::Header);
    ASSERT_NE(proxy.port, 0) << "no loopback socket";
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port));
    layer = std::make_unique<RequestLayer>(QStringLiteral("https://order-api.invalid/api/v1/"));
    const int watchdog_ms = 60000;
    QElapsedTimer took;
    took.start();
    send(RequestContext::Get, "order/result", "{}", watchdog_ms, 0, 600000);
    ASSERT_TRUE(waitForEnds(1));
    const qint64 took_ms = took.elapsed();
    EXPECT_NE(ends.errors.last(), QNetworkReply::NoError);
    EXPECT_LT(took_ms, 15000) << "the header was read until the watchdog";
    ASSERT_TRUE(waitUntil([&] { return proxy.ended.load(); }))
        << "the connection is still open: the proxy sent " << proxy.sent.load() << " bytes";
}

// A proxy that answers the tunnel's CONNECT with a header without end, as
// fast as it is taken: the connection is reset once that answer passes its
// byte bound, long before the send's watchdog, so what the program holds of
// it stays within a few MB; the send ends saying why, and the proxy sees its
// connection go.
TEST_F(RequestLayerTest, AProxysEndlessAnswerToConnectIsResetAtItsByteBound)
{
    ProxySettingsGuard guard;
    FloodingPeer proxy(qint64(1) << 40, FloodingPeer::Header);
    ASSERT_NE(proxy.port, 0) << "no loopback socket";
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port));
    layer = std::make_unique<RequestLayer>(QStringLiteral("https://order-api.invalid/api/v1/"));
    // The bound alone: the look at a header that keeps coming comes later.
    layer->settings().header_look_ms = 600000;
    const test_support::resident_peak peak;
    QElapsedTimer took;
    took.start();
    Reply* reply = send(RequestContext::Get, "order/result", "{}", 10000, 0, 600000);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_LT(took.elapsed(), 3000) << "the answer was read until the watchdog";
    EXPECT_EQ(ends.errors.last(), QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(reply->network_error_text.toStdString(),
              "The proxy's answer to CONNECT passed 65536 bytes; its connection was closed");
    ASSERT_TRUE(waitUntil([&] { return proxy.ended.load(); }))
        << "the connection is still open: the proxy sent " << proxy.sent.load() << " bytes";
    // The bound, and what the kernel's socket buffers on both ends took in.
    EXPECT_LT(proxy.sent.load(), qint64(16) << 20);
    EXPECT_LT(peak.growth_kb(), 32 * 1024) << "the proxy sent " << proxy.sent.load() << " bytes";
}

// The service's own proxy leaves the rest of the program as it was: a
// loopback service is reached directly, and the application's default for
// its other sockets (the partner's channel, the local service) stays what it was.
TEST_F(RequestLayerTest, TheServicesProxyLeavesLoopbackAndOtherSocketsDirect)
{
    ProxySettingsGuard guard;
    ForwardingProxy proxy;
    ASSERT_NE(proxy.port(), 0) << "no loopback socket";
    qputenv("http_proxy", proxy.url());
    qputenv("https_proxy", proxy.url());
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    const QNetworkProxyQuery other_socket(QStringLiteral("192.0.2.1"), 9000, QString(), QNetworkProxyQuery::TcpSocket);
    server.script("order/permissions", envelope(true));
    int n = 0;
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost"), QStringLiteral("LOCALHOST")}) {
        SCOPED_TRACE(qUtf8Printable(host));
        layer = std::make_unique<RequestLayer>(QStringLiteral("http://%1:%2/api/v1/").arg(host).arg(server.port()));
        send(RequestContext::Get, "order/permissions", "", 5000, 0);
        ASSERT_TRUE(waitForEnds(++n));
        EXPECT_EQ(ends.errors.last(), QNetworkReply::NoError);
        EXPECT_EQ(server.count("order/permissions"), n);
    }
    EXPECT_TRUE(proxy.requests.isEmpty()) << proxy.requests.value(0).constData();
    EXPECT_FALSE(QNetworkProxyFactory::usesSystemConfiguration());
    const QList<QNetworkProxy> others = QNetworkProxyFactory::proxyForQuery(other_socket);
    ASSERT_FALSE(others.isEmpty());
    EXPECT_EQ(others.first().type(), QNetworkProxy::NoProxy);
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

// A good reply's body is parsed on a worker, while the owner's event loop
// goes on turning, and the reply's end comes on the owner's thread with the
// parse done. A reply with a network error is not parsed.
TEST_F(RequestLayerTest, BodiesAreParsedBesideTheOwnersThread)
{
    const stellon::Schema schema = {{QStringLiteral("order_id"), QJsonValue::String, true, true}};
    QThread* const owner = QThread::currentThread();
    std::atomic<int> ticks{0};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QMutex mutex;
    QList<QThread*> parsed_on;
    QList<bool> owner_turned;  // the owner's loop turned while the parse waited
    layer->settings().parse_hook = [&] {
        const int before = ticks;
        QDeadlineTimer bound(10000);
        while (ticks < before + 2 && !bound.hasExpired())
            QThread::msleep(1);
        QMutexLocker lock(&mutex);
        parsed_on.append(QThread::currentThread());
        owner_turned.append(ticks >= before + 2);
    };
    struct Case
    {
        const char* name;
        Response response;
        QNetworkReply::NetworkError error;
        bool parsed;
        bool valid;
        QString detail;
    } cases[] = {
        {"good", envelope(true, {{"order_id", "7"}}), QNetworkReply::NoError, true, true, {}},
        {"schema fails", envelope(true), QNetworkReply::NoError, true, false, QStringLiteral("order_id")},
        {"not JSON", Response{200, "<html>"}, QNetworkReply::NoError, true, false, QStringLiteral("illegal value")},
        {"error status", Response{500, "{\"ok\": true}"}, QNetworkReply::InternalServerError, false, false, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.script("order/create", c.response);
        Reply* reply = layer->request(RequestContext::Post, "order/create", "{}", QStringLiteral("application/json"), -1,
                                      0, -1, schema);
        QThread* ended_on = nullptr;
        stellon::ParsedReply parsed;
        QObject::connect(reply, &Reply::finished, [&](Reply* r, QNetworkReply*) {
            ended_on = QThread::currentThread();
            parsed = r->parsed;
        });
        ends.watch(reply);
        ASSERT_TRUE(waitForEnds(++n));
        EXPECT_EQ(ends.errors.last(), c.error);
        EXPECT_EQ(ended_on, owner);
        QMutexLocker lock(&mutex);
        ASSERT_EQ(parsed_on.size(), c.parsed ? 1 : 0);
        if (c.parsed) {
            EXPECT_NE(parsed_on[0], owner);
            EXPECT_TRUE(owner_turned[0]);
            EXPECT_EQ(parsed.valid, c.valid) << qUtf8Printable(parsed.error);
            if (c.valid) {
                EXPECT_EQ(parsed.data.value("order_id").toString(), "7");
            }
            EXPECT_EQ(parsed.detail, c.detail);
        }
        parsed_on.clear();
        owner_turned.clear();
    }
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
    // The watchdog and the deadline alone: the look at the header comes later.
    layer->settings().header_look_ms = 600000;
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

// The manager left for that header ends once its replies are gone, and its
// end, which waits for its HTTP thread, does not hold the owner's thread.
TEST_F(RequestLayerTest, AManagerLeftForAnEndlessHeaderEndsOnceItsRepliesAreGone)
{
    FloodingPeer peer(qint64(1) << 40, FloodingPeer::Header);
    ASSERT_NE(peer.port, 0) << "no loopback socket";
    layer = std::make_unique<RequestLayer>(peer.baseUrl());
    // The watchdog and the deadline alone: the look at the header comes later.
    layer->settings().header_look_ms = 600000;
    const auto managers = [&] {
        return layer->findChildren<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly).size();
    };
    ASSERT_EQ(managers(), 1);
    Reply* reply = send(RequestContext::Get, "order/result", "{}", 1000, 0, 600000);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.errors.last(), QNetworkReply::OperationCanceledError);
    EXPECT_EQ(managers(), 2);

    QElapsedTimer since_tick;
    qint64 longest_gap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest_gap = std::max(longest_gap, since_tick.restart());
    });
    since_tick.start();
    ticker.start(20);
    reply->deleteLater();
    ASSERT_TRUE(waitUntil([&] { return managers() == 1; }));
    // Long enough for an end on this thread to have shown (it waits seconds).
    const int ticks_after = 50;
    int ticked = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticked; });
    ASSERT_TRUE(waitUntil([&] { return ticked >= ticks_after; }));
    EXPECT_LT(longest_gap, 4000) << "the owner's thread was held";
    // The given-up connection was closed, not left to the manager's end.
    EXPECT_TRUE(peer.ended.load()) << "the peer is still sending";

    send(RequestContext::Get, "order/result", "{}", 600000, 0, 600000);
    ASSERT_TRUE(waitForEnds(2));
    EXPECT_EQ(ends.errors.last(), QNetworkReply::NoError);
}

// A send given up while the reply's header never ends (by its watchdog, or
// by the request's deadline) has its connection closed at once, while its
// owner still holds the reply: the peer sees it go and stops sending, and no
// thread of the network stack goes on reading. The next request goes out on
// a fresh connection and gets its answer.
TEST_F(RequestLayerTest, AGivenUpEndlessHeaderHasItsConnectionClosedAndTheNextRequestGoesOnAFreshOne)
{
    struct Case
    {
        const char* what;
        int timeout_ms;
        int deadline_ms;
        QNetworkReply::NetworkError error;
    } cases[] = {
        {"the watchdog", 1000, 600000, QNetworkReply::OperationCanceledError},
        {"the deadline", 600000, 1000, QNetworkReply::TimeoutError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FloodingPeer peer(qint64(1) << 40, FloodingPeer::Header);
        ASSERT_NE(peer.port, 0) << "no loopback socket";
        layer = std::make_unique<RequestLayer>(peer.baseUrl());
        // The watchdog and the deadline alone: the look at the header comes later.
        layer->settings().header_look_ms = 600000;
        ends = Ends();
        Reply* held = send(RequestContext::Get, "order/result", "{}", c.timeout_ms, 0, c.deadline_ms);
        ASSERT_TRUE(waitForEnds(1));
        EXPECT_EQ(ends.errors.last(), c.error);
        ASSERT_TRUE(waitUntil([&] { return peer.ended.load(); }))
            << "the given-up connection is still open: the peer sent " << peer.sent.load() << " bytes";
        EXPECT_EQ(connectionsTo(peer.port), 0);
        for (int n = 2; n <= 3; ++n) {
            send(RequestContext::Get, "order/result", "{}", 600000, 0, 600000);
            ASSERT_TRUE(waitForEnds(n));
            EXPECT_EQ(ends.errors.last(), QNetworkReply::NoError);
            EXPECT_EQ(ends.bodies.last(), "{\"ok\":true}");
        }
        delete held;
    }
}

// A service whose every reply has a header without end keeps a core busy
// reading it for each send's whole watch: each send given up so is sent
// again only after a wait many times as long as it took, longer after each
// one, so that the reading takes a few percent of the time at most.
TEST_F(RequestLayerTest, SendsGivenUpInAnEndlessHeaderAreSentAgainOnlyAfterAGrowingWait)
{
    Response drip{200, {}, 0, Response::DripHeader};
    drip.drip_bytes = 100;
    drip.drip_interval_ms = 5;
    server.script("order/result", drip);
    const int watch_ms = 200;

    // The waits as asked for, each taken a fiftieth as long.
    layer->settings().delay_hook = [this](int delay) {
        delays.append(delay);
        return delay / 50;
    };
    Reply* reply = send(RequestContext::Get, "order/result", "{}", watch_ms, -1, 600000);
    ASSERT_TRUE(waitUntil([&] { return delays.size() >= 3; }, 60000));
    delete reply;
    for (int i = 0; i < delays.size(); ++i) {
        SCOPED_TRACE(i);
        // Its send took at least its watch: busy a twentieth of the time at most.
        EXPECT_GE(delays[i], 19 * watch_ms);
        if (i > 0) {
            EXPECT_GE(delays[i], delays[i - 1] * 3 / 2) << "the wait did not grow";
        }
    }

    // Waited in full, the wait leaves one send within a deadline that
    // would have held a dozen at once one after another.
    const int sent_before = server.count("order/result");
    ends = Ends();
    layer->settings().delay_hook = nullptr;
    send(RequestContext::Get, "order/result", "{}", watch_ms, -1, 3000);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.errors.last(), QNetworkReply::TimeoutError);
    EXPECT_EQ(server.count("order/result") - sent_before, 1);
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
