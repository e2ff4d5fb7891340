#include "ml/stellon_request.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "ml/reply_timeout.h"
#include "ml/stellon_log.h"
#include "ml/stellon_proxy.h"
#include "ml/stuck_header_read.h"

namespace stellon
{
namespace
{
// The reply bodies' parses, apart from the process's shared pool, whose tasks
// may wait on files.
Q_GLOBAL_STATIC(QThreadPool, parse_pool)
}  // namespace

namespace impl
{
RequestContext::RequestContext()
{
    resend_timer.setSingleShot(true);
    deadline_timer.setSingleShot(true);
}

RequestContext::~RequestContext()
{
    if (reply)
        reply->context = nullptr;
    if (raw_reply)
        raw_reply->deleteLater();
}

Reply::Reply(QObject* parent) : QObject(parent) {}

Reply::~Reply()
{
    if (context) {
        // The context goes later, but nothing of it may fire any more.
        context->reply = nullptr;
        context->resend_timer.stop();
        context->deadline_timer.stop();
        context->deleteLater();
    }
}

QString Reply::urlForLog() const
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}
}  // namespace impl

using impl::Reply;
using impl::RequestContext;

RequestLayer::RequestLayer(QString base, QObject* parent, RequestSettings settings)
    : QObject(parent), base_url(std::move(base)), request_settings(std::move(settings))
{
    proxy_relay = new ProxyRelay(request_settings.max_proxy_answer_bytes, this);
    network_manager = makeNetwork();
    if (!base_url.endsWith(QLatin1Char('/')))
        base_url += QLatin1Char('/');
}

RequestLayer::~RequestLayer()
{
    // Replies still held end with the layer: nothing could send them any more.
    qDeleteAll(findChildren<Reply*>(QString(), Qt::FindDirectChildrenOnly));
}

QNetworkAccessManager* RequestLayer::makeNetwork()
{
    auto* manager = new QNetworkAccessManager(this);
    manager->setProxyFactory(new ServiceProxyFactory(proxy_relay));
    // Each redirect is checked against the transport rules before it is followed.
    manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    return manager;
}

void RequestLayer::retireNetwork()
{
    // A send ended by its watchdog or deadline before its reply's header had
    // come: its connection is ended (endConnectionOf), and until Qt's HTTP
    // thread has seen that, requests queued on that manager would wait.
    // Later sends go through a new manager; the old one ends once its
    // replies are gone. Past a few retired ones not yet ended, the
    // current one stays (a service that only answers slowly would otherwise
    // gather threads).
    if (retired_networks >= most_retired_networks)
        return;
    ++retired_networks;
    QNetworkAccessManager* retired = network_manager;
    network_manager = makeNetwork();
    for (QNetworkReply* raw_reply : retired->findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Looked at once the reply has left the manager's children.
        connect(raw_reply, &QObject::destroyed, retired, [this, retired] {
            QTimer::singleShot(0, retired, [this, retired] { releaseWhenIdle(retired); });
        });
    }
}

void RequestLayer::releaseWhenIdle(QNetworkAccessManager* retired)
{
    if (!retired->findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        return;
    --retired_networks;
    // The manager's end waits up to seconds for its HTTP thread, which may
    // still be reading the header that got it retired: it ends on a thread
    // of its own, never holding the window.
    retired->setParent(nullptr);
    QThread* ending = QThread::create([retired] { delete retired; });
    ending->setObjectName(QStringLiteral("Network manager end"));
    retired->moveToThread(ending);
    connect(ending, &QThread::finished, ending, &QObject::deleteLater);
    ending->start();
}

void RequestLayer::endConnectionOf(const QUrl& url)
{
    QList<QPair<QString, int>> peers{
        {url.host(), url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80)}};
    // Through a proxy, the connection is the proxy's.
    if (QNetworkProxyFactory* proxies = network_manager->proxyFactory())
        for (const QNetworkProxy& proxy : proxies->queryProxy(QNetworkProxyQuery(url)))
            if (proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy)
                peers.append({proxy.hostName(), int(proxy.port())});
    end_stuck_header_reads(peers);
}

QString RequestLayer::userAgent()
{
    static const QString agent = QStringLiteral("%1/%2 (%3)")
                                     .arg(QCoreApplication::applicationName(),
                                          QCoreApplication::applicationVersion(), QSysInfo::prettyProductName());
    return agent;
}

bool RequestLayer::transportAllowed(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

Reply* RequestLayer::request(int method, const QString& path, const QByteArray& body, const QString& content_type,
                             int timeout_ms, int retries, int deadline_ms, const Schema& schema)
{
    auto* context = new RequestContext;
    auto* reply = new Reply(this);
    context->reply = reply;
    reply->context = context;
    context->layer = this;
    context->method = method;
    context->path = path;
    context->body = body;
    context->content_type = content_type;
    context->timeout_ms = timeout_ms;
    context->retries = retries;
    context->schema = schema;

    connect(&context->resend_timer, &QTimer::timeout, context, [context] {
        if (context->layer)
            context->layer->sendRequest(context);
    });
    const int deadline = deadline_ms >= 0 ? deadline_ms : request_settings.default_deadline_ms;
    context->deadline = QDeadlineTimer(deadline);
    context->deadline_timer.setTimerType(Qt::CoarseTimer);
    connect(&context->deadline_timer, &QTimer::timeout, context, [context] {
        if (context->layer)
            context->layer->expireDeadline(context);
    });
    context->deadline_timer.start(deadline);
    connect(&context->header_watch, &QTimer::timeout, context, [context] {
        QNetworkReply* raw_reply = context->raw_reply;
        if (!context->layer || !raw_reply || !raw_reply->isRunning() ||
            raw_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            context->header_watch.stop();
            return;
        }
        context->layer->endConnectionOf(context->url);
    });

    sendRequest(context);
    return reply;
}

Reply* RequestLayer::requestJson(int method, const QString& path, const QJsonObject& body, int timeout_ms, int retries,
                                 int deadline_ms, const Schema& schema)
{
    return request(method, path, QJsonDocument(body).toJson(QJsonDocument::Indented),
                   QStringLiteral("application/json"), timeout_ms, retries, deadline_ms, schema);
}

Reply* RequestLayer::requestJson(int method, const QString& path, const QJsonArray& body, int timeout_ms, int retries,
                                 int deadline_ms, const Schema& schema)
{
    return request(method, path, QJsonDocument(body).toJson(QJsonDocument::Indented),
                   QStringLiteral("application/json"), timeout_ms, retries, deadline_ms, schema);
}

void RequestLayer::sendRequest(RequestContext* context)
{
    if (!context)
        return;
    context->resend_timer.stop();
    context->abort_error = QNetworkReply::NoError;
    context->abort_text.clear();
    context->received.clear();
    if (context->raw_reply) {
        if (context->send_context)
            QObject::disconnect(context->raw_reply, nullptr, context->send_context, nullptr);
        context->raw_reply->deleteLater();
        context->raw_reply = nullptr;
    }
    if (context->send_context) {
        context->send_context->deleteLater();
        context->send_context = nullptr;
    }

    if (context->deadline.hasExpired()) {
        finishWithoutSend(context, QNetworkReply::TimeoutError, QStringLiteral("The request's deadline has passed"));
        return;
    }

    QString path = context->path;
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const QUrl url(base_url + path, QUrl::TolerantMode);
    context->url = url;
    if (context->reply)
        context->reply->url = url;
    if (!transportAllowed(url)) {
        qCWarning(log_category, "Refusing to send to %s: only https, or http to a loopback host, is allowed.",
                  qUtf8Printable(url.toDisplayString(QUrl::RemoveUserInfo)));
        finishWithoutSend(context, QNetworkReply::ProtocolUnknownError,
                          QStringLiteral("Refused insecure transport: use https"));
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setRawHeader("Accept", "application/json");
    if (!context->content_type.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, context->content_type.toUtf8());

    QNetworkReply* raw_reply = nullptr;
    switch (context->method) {
    case RequestContext::Head:
        raw_reply = network_manager->head(request);
        break;
    case RequestContext::Put:
        raw_reply = network_manager->put(request, context->body);
        break;
    case RequestContext::Post:
        raw_reply = network_manager->post(request, context->body);
        break;
    case RequestContext::Delete:
        raw_reply = context->body.isEmpty() ? network_manager->deleteResource(request)
                                            : network_manager->sendCustomRequest(request, "DELETE", context->body);
        break;
    case RequestContext::Get:
    default:
        raw_reply = context->body.isEmpty() ? network_manager->get(request)
                                            : network_manager->sendCustomRequest(request, "GET", context->body);
        break;
    }
    context->raw_reply = raw_reply;
    context->send_context = new QObject(context);
    context->sent.start();
    context->header_ends_before = stuck_header_reads_ended();
    context->relay_failures_before = proxy_relay->failures();
    context->header_watch.start(std::max(request_settings.header_look_ms, 1));
    connect(raw_reply, &QNetworkReply::metaDataChanged, context->send_context,
            [context] { context->header_watch.stop(); });

    if (context->timeout_ms != -1)
        new zev::reply_timeout(raw_reply, context->timeout_ms, 10, zev::reply_timeout::abort_reply);

    // The network stack reads no further ahead than this, so a body is taken
    // piece by piece as it comes and can be cut off as soon as it is too big,
    // whatever the sender announces (a chunked body announces nothing).
    raw_reply->setReadBufferSize(request_settings.read_buffer_bytes);
    // A request with a body may reach the network thread only later, and
    // the limit must be there before the reply comes: tell it again then.
    QTimer::singleShot(0, raw_reply, [raw_reply, size = request_settings.read_buffer_bytes] {
        raw_reply->setReadBufferSize(size);
    });
    connect(raw_reply, &QNetworkReply::readyRead, context->send_context,
            [this, context, raw_reply] { takeBody(context, raw_reply); });
    connect(raw_reply, &QNetworkReply::downloadProgress, context->send_context,
            [this, context, raw_reply](qint64, qint64 total) { takeBody(context, raw_reply, total); });
    connect(raw_reply, &QNetworkReply::redirected, context->send_context, [context, raw_reply](const QUrl& target) {
        if (transportAllowed(target)) {
            emit raw_reply->redirectAllowed();
            return;
        }
        qCWarning(log_category, "Refusing a redirect to %s: only https, or http to a loopback host, is allowed.",
                  qUtf8Printable(target.toDisplayString(QUrl::RemoveUserInfo)));
        context->abort_error = QNetworkReply::InsecureRedirectError;
        context->abort_text = QStringLiteral("Refused a redirect to insecure transport");
        raw_reply->abort();
    });
    connect(raw_reply, &QNetworkReply::finished, this, [this, raw_reply] { emit sendFinished(raw_reply); });
    connect(raw_reply, &QNetworkReply::finished, context->send_context,
            [context, raw_reply] {
                if (context->layer)
                    context->layer->completeSend(context, raw_reply);
            });
}

void RequestLayer::takeBody(RequestContext* context, QNetworkReply* raw_reply, qint64 announced_total)
{
    if (context->abort_error != QNetworkReply::NoError || !raw_reply->isOpen())
        return;
    const qint64 max_body = request_settings.max_body_bytes;
    // One byte past the limit is enough to know; read() sizes its buffer by its argument.
    const qint64 wanted = std::min(raw_reply->bytesAvailable(), max_body + 1 - context->received.size());
    if (announced_total <= max_body && wanted > 0)
        context->received += raw_reply->read(wanted);
    if (announced_total <= max_body && context->received.size() <= max_body)
        return;
    context->abort_error = QNetworkReply::UnknownContentError;
    context->abort_text = QStringLiteral("Reply body larger than %1 bytes").arg(max_body);
    context->received.clear();
    if (raw_reply->isRunning())
        raw_reply->abort();
}

int RequestLayer::networkRetryDelay(int failures_before) const
{
    const int unit = request_settings.network_retry_unit_ms;
    if (failures_before <= 5)
        return unit;
    const qint64 delay = qint64(failures_before - 4) * unit;
    return int(std::min<qint64>(delay, request_settings.network_retry_max_ms));
}

int RequestLayer::serviceDelay(int retry_delay_ms) const
{
    return std::clamp(retry_delay_ms, request_settings.service_delay_min_ms, request_settings.service_delay_max_ms);
}

int RequestLayer::givenUpDelay(const RequestContext* context) const
{
    // Its reading kept a core busy for as long as the send ran.
    const qint64 took = std::max<qint64>(context->sent.isValid() ? context->sent.elapsed() : 0, 1);
    const int doublings = std::min(context->given_up - 1, 20);
    const qint64 delay = took * std::max(request_settings.given_up_wait_factor, 1) << std::max(doublings, 0);
    return int(std::min<qint64>(delay, request_settings.given_up_wait_max_ms));
}

void RequestLayer::completeSend(RequestContext* context, QNetworkReply* raw_reply)
{
    takeBody(context, raw_reply);
    QNetworkReply::NetworkError error = raw_reply->error();
    const bool timed_out = error == QNetworkReply::OperationCanceledError ||
                           context->abort_error == QNetworkReply::TimeoutError;
    context->header_watch.stop();
    const bool without_header = !raw_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Its connection closed by the look at it while the header kept coming.
    const bool ended_in_header = without_header && !timed_out && context->abort_error == QNetworkReply::NoError &&
                                 stuck_header_reads_ended() > context->header_ends_before;
    if (ended_in_header) {
        context->abort_error = QNetworkReply::RemoteHostClosedError;
        context->abort_text = QStringLiteral("The reply's header did not end; its connection was closed");
    }
    // The relay closed the connection to the proxy (Qt sees it closed): the
    // send ends with the reason the relay saw.
    bool cut_by_relay = false;
    const bool proxy_error =
        error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError;
    const bool closed = error == QNetworkReply::RemoteHostClosedError || proxy_error;
    if (without_header && closed && !timed_out && !ended_in_header && context->abort_error == QNetworkReply::NoError &&
        proxy_relay->failures() > context->relay_failures_before) {
        const ProxyRelay::Failure& failure = proxy_relay->lastFailure();
        context->abort_error = failure.error;
        context->abort_text = failure.text;
        cut_by_relay = failure.answer_too_long;
    }
    const bool given_up = (timed_out || ended_in_header || cut_by_relay) && without_header;
    if (given_up) {
        ++context->given_up;
        // Given up before its header was whole: a header without end holds
        // the connection in Qt's HTTP thread, which never serves the abort.
        // A connection the relay cut is gone already.
        if (!cut_by_relay) {
            endConnectionOf(context->url);
            if (raw_reply->manager() == network_manager)
                retireNetwork();
        }
    }
    QString text = raw_reply->errorString();
    const bool aborted_by_layer = context->abort_error != QNetworkReply::NoError;
    if (aborted_by_layer) {
        error = context->abort_error;
        text = context->abort_text;
    }
    if (!context->reply)
        return;

    const bool retried_kind = ended_in_header || cut_by_relay || error == QNetworkReply::ConnectionRefusedError ||
                              error == QNetworkReply::RemoteHostClosedError ||
                              error == QNetworkReply::OperationCanceledError;
    if (retried_kind) {
        const int failures_before = context->attempts++;
        int delay = networkRetryDelay(failures_before);
        if (context->reply->retry_delay > 0)
            delay = serviceDelay(context->reply->retry_delay);
        if (given_up)
            delay = std::max(delay, givenUpDelay(context));
        if (context->retries != 0) {
            if (context->retries > 0)
                --context->retries;
            scheduleResend(context, delay);
            return;
        }
    }
    const QByteArray body = aborted_by_layer ? QByteArray() : std::exchange(context->received, QByteArray());
    deliver(context, error, text, body, raw_reply);
}

void RequestLayer::retryLater(Reply* reply)
{
    if (!reply || !reply->context)
        return;
    const int delay =
        reply->retry_delay > 0 ? serviceDelay(reply->retry_delay) : request_settings.service_retry_default_ms;
    scheduleResend(reply->context, delay);
}

void RequestLayer::scheduleResend(RequestContext* context, int delay_ms)
{
    if (request_settings.delay_hook)
        delay_ms = request_settings.delay_hook(delay_ms);
    // Qt's choice for single shots: coarse from two seconds on.
    context->resend_timer.setTimerType(delay_ms >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
    context->resend_timer.start(std::max(0, delay_ms));
}

void RequestLayer::expireDeadline(RequestContext* context)
{
    const QString text = QStringLiteral("The request's deadline has passed");
    if (context->raw_reply && context->raw_reply->isRunning()) {
        context->abort_error = QNetworkReply::TimeoutError;
        context->abort_text = text;
        context->raw_reply->abort();
    } else if (context->resend_timer.isActive()) {
        context->resend_timer.stop();
        finishWithoutSend(context, QNetworkReply::TimeoutError, text);
    }
    // Otherwise the request is idle with its owner; a later re-send finds the deadline passed.
}

void RequestLayer::finishWithoutSend(RequestContext* context, QNetworkReply::NetworkError error, const QString& text)
{
    // Never inside the caller's request(): it connects to the reply only after that returns.
    QTimer::singleShot(0, context, [context, error, text] { emitFinished(context, error, text, {}, nullptr); });
}

void RequestLayer::deliver(RequestContext* context, QNetworkReply::NetworkError error, const QString& text,
                           const QByteArray& body, QNetworkReply* raw_reply)
{
    if (!context->reply)
        return;
    if (error != QNetworkReply::NoError) {
        emitFinished(context, error, text, body, raw_reply);
        return;
    }
    // Ends with the context, and with it the delivery; the parse itself runs out unheard.
    auto* watcher = new QFutureWatcher<ParsedReply>(context);
    connect(watcher, &QFutureWatcherBase::finished, context,
            [context, watcher, error, text, body, raw = QPointer<QNetworkReply>(raw_reply)] {
                watcher->deleteLater();
                if (context->reply)
                    context->reply->parsed = watcher->result();
                emitFinished(context, error, text, body, raw);
            });
    watcher->setFuture(QtConcurrent::run(parse_pool(), [body, schema = context->schema,
                                                        hook = request_settings.parse_hook] {
        if (hook)
            hook();
        return parseReply(body, schema);
    }));
}

void RequestLayer::emitFinished(RequestContext* context, QNetworkReply::NetworkError error, const QString& text,
                                const QByteArray& body, QNetworkReply* raw_reply)
{
    Reply* reply = context->reply;
    if (!reply)
        return;
    reply->network_error = error;
    reply->network_error_text = text;
    reply->body = body;
    reply->url = context->url;
    emit reply->finished(reply, raw_reply);
}
}  // namespace stellon
