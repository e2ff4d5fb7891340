// The request layer under the remote service's endpoints: builds and sends one
// HTTP request, watches it, re-sends it after connection failures or when the
// service asks for a later repeat. Runs on its owner's thread, driven by the
// event loop; nothing blocks. Reply bodies are parsed on a worker thread and
// the result comes back to the owner's thread before the reply's `finished`.
//
// Transport rules: only https is used, except plain http to a loopback host;
// Qt's certificate checks stay on. Reply bodies are capped, and every logical
// request has an overall deadline that also ends its retries. The requests
// take the proxy of ServiceProxyFactory, set on the layer's own managers;
// an HTTP proxy is reached through the layer's ProxyRelay.
#pragma once

#include <functional>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "ml/stellon_proxy_relay.h"
#include "ml/stellon_schema.h"

class QNetworkAccessManager;

namespace stellon
{
class RequestLayer;

// The waits and limits of the layer. Tests shorten them; production keeps the defaults.
struct RequestSettings
{
    int network_retry_unit_ms = 250;  // the wait after each of the first six connection failures
    int network_retry_max_ms = 5000;
    int service_retry_default_ms = 1000;  // when the service asks for a repeat without "retry_delay"
    int service_delay_min_ms = 250;       // the service's "retry_delay" is clamped into this range
    int service_delay_max_ms = 60000;
    // No reply of the order API comes near it (a mask travels as a PNG).
    qint64 max_body_bytes = qint64(2) << 20;
    // What the network stack may hold of a reply before the layer has taken it.
    qint64 read_buffer_bytes = qint64(256) << 10;
    int default_deadline_ms = 10 * 60 * 1000;
    // The order API's own: the watchdog time-outs of its endpoints and the
    // overall deadlines (service retries included) of its requests.
    int request_timeout_ms = 10000;
    int result_timeout_ms = 20000;
    int request_deadline_ms = 5 * 60 * 1000;
    int result_deadline_ms = 30 * 60 * 1000;
    // A send given up before its reply's header was whole (a header without
    // end keeps a core busy reading it for the whole watch) is sent again
    // only after this many times as long as it took, twice that after the
    // next one, and so on, up to given_up_wait_max_ms: such a service costs
    // a few percent of a core at most.
    int given_up_wait_factor = 24;
    int given_up_wait_max_ms = 30 * 60 * 1000;
    // While a send waits for its reply's header, its connection (the
    // proxy's too) is looked at this often: one whose header keeps coming
    // faster than it is read, without end, is closed there and then, not
    // only at the watchdog, and the send is given up.
    int header_look_ms = 500;
    // What a proxy may answer to the tunnel's CONNECT, header and the bodies
    // of refusals together, before the tunnel stands; past it the
    // connection is reset and the send given up (stellon_proxy_relay.h).
    // Taken when the layer is made.
    qint64 max_proxy_answer_bytes = qint64(64) << 10;
    // Every re-send wait passes through this before its timer starts (when set).
    std::function<int(int delay_ms)> delay_hook;
    // Called on the thread that parses a reply body, just before it does (when set).
    std::function<void()> parse_hook;
};

namespace impl
{
class Reply;

// All that is needed to send, and send again, one request. Owned by its Reply.
class RequestContext : public QObject
{
    Q_OBJECT

public:
    enum Method { Head = 1, Get = 2, Put = 3, Post = 4, Delete = 5 };

    RequestContext();
    ~RequestContext() override;

    Reply* reply = nullptr;
    int method = Get;
    QString path;
    QByteArray body;
    QString content_type;
    int retries = 0;      // network retries left; -1: unlimited
    int timeout_ms = -1;  // watchdog time-out of each send; -1: no watchdog
    int attempts = 0;     // connection failures over the whole life of the context
    int given_up = 0;     // sends given up before their reply's header was whole
    QElapsedTimer sent;   // since the current send went out
    QTimer header_watch;  // looks at the connection until the reply's header is whole
    int header_ends_before = 0;  // the connections ended in a header when the send went out
    int relay_failures_before = 0;  // the proxy relay's failed connections when the send went out
    Schema schema;        // what the body of a good reply must hold
    QObject* send_context = nullptr;
    QPointer<QNetworkReply> raw_reply;

    QPointer<RequestLayer> layer;
    QByteArray received;       // the body of the current send, taken as it arrives
    QUrl url;                  // of the current send
    QTimer resend_timer;       // a pending re-send
    QTimer deadline_timer;     // ends the request, retries included
    QDeadlineTimer deadline;
    // Set when the layer itself aborts the running send, replacing Qt's
    // OperationCanceledError so that the abort is not retried.
    QNetworkReply::NetworkError abort_error = QNetworkReply::NoError;
    QString abort_text;
};

// The caller's object for one logical request. `finished` fires each time a
// send has ended for good; the caller ends the reply with deleteLater.
class Reply : public QObject
{
    Q_OBJECT

public:
    explicit Reply(QObject* parent);
    ~Reply() override;

    RequestContext* context = nullptr;
    int message_id = -1;
    QString message_text;
    bool ok = true;
    int retry_delay = -1;

    // Of the send that ended last. The error is the network reply's, or the
    // layer's own refusal, oversize or deadline error; the body is capped.
    QNetworkReply::NetworkError network_error = QNetworkReply::NoError;
    QString network_error_text;
    QByteArray body;
    QUrl url;
    // The body parsed against the request's schema, for a send that ended
    // without a network error; left as it was otherwise.
    ParsedReply parsed;

    // The URL without user information, fit for the log.
    QString urlForLog() const;

signals:
    void finished(stellon::impl::Reply* reply, QNetworkReply* raw_reply);
};
}  // namespace impl

class RequestLayer : public QObject
{
    Q_OBJECT

public:
    // base_url gets a trailing "/" when it has none.
    explicit RequestLayer(QString base_url, QObject* parent = nullptr, RequestSettings settings = {});
    ~RequestLayer() override;

    // Makes a context and its reply and sends at once. deadline_ms -1 takes
    // the settings' default. A good reply's body is parsed against schema.
    impl::Reply* request(int method, const QString& path, const QByteArray& body, const QString& content_type,
                         int timeout_ms, int retries, int deadline_ms = -1, const Schema& schema = {});
    // The body as indented JSON with content type "application/json".
    impl::Reply* requestJson(int method, const QString& path, const QJsonObject& body, int timeout_ms, int retries,
                             int deadline_ms = -1, const Schema& schema = {});
    impl::Reply* requestJson(int method, const QString& path, const QJsonArray& body, int timeout_ms, int retries,
                             int deadline_ms = -1, const Schema& schema = {});

    // One send of the context.
    void sendRequest(impl::RequestContext* context);
    // Sends the reply's context again after the service's retry delay.
    void retryLater(impl::Reply* reply);

    // The wait after a connection failure when `failures_before` failures came before it.
    int networkRetryDelay(int failures_before) const;
    // A "retry_delay" of the service, clamped into the settings' range.
    int serviceDelay(int retry_delay_ms) const;
    // The wait after a send given up before its header was whole.
    int givenUpDelay(const impl::RequestContext* context) const;

    // https anywhere, plain http only to a loopback host.
    static bool transportAllowed(const QUrl& url);
    static QString userAgent();

    const QString& baseUrl() const { return base_url; }
    RequestSettings& settings() { return request_settings; }

signals:
    // Each send's network reply as it finishes, retried or not.
    void sendFinished(QNetworkReply* raw_reply);

private:
    QNetworkAccessManager* makeNetwork();
    void retireNetwork();
    // Closes the connection of a send given up while Qt's HTTP thread is held
    // reading its endless header (stuck_header_read.h).
    void endConnectionOf(const QUrl& url);
    // Ends a retired manager once none of its replies is left.
    void releaseWhenIdle(QNetworkAccessManager* retired);
    void completeSend(impl::RequestContext* context, QNetworkReply* raw_reply);
    // Moves what has arrived of the body into the context; aborts the send
    // once the body is larger than the settings allow.
    void takeBody(impl::RequestContext* context, QNetworkReply* raw_reply, qint64 announced_total = -1);
    void scheduleResend(impl::RequestContext* context, int delay_ms);
    void expireDeadline(impl::RequestContext* context);
    void finishWithoutSend(impl::RequestContext* context, QNetworkReply::NetworkError error, const QString& text);
    // Parses a good reply's body on a worker, then hands the send's end to the reply.
    void deliver(impl::RequestContext* context, QNetworkReply::NetworkError error, const QString& text,
                 const QByteArray& body, QNetworkReply* raw_reply);
    static void emitFinished(impl::RequestContext* context, QNetworkReply::NetworkError error, const QString& text,
                             const QByteArray& body, QNetworkReply* raw_reply);

    QString base_url;
    // Between the managers and an HTTP proxy: bounds the proxy's answers.
    ProxyRelay* proxy_relay = nullptr;
    QNetworkAccessManager* network_manager = nullptr;
    static constexpr int most_retired_networks = 2;
    int retired_networks = 0;  // retired and not yet released
    RequestSettings request_settings;
};
}  // namespace stellon
