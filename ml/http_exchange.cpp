/*
 * Carries out one HTTP/1.1 request on a socket of its own, plain or TLS, and presents the answer
 * as a QNetworkReply. The constructor builds the request and connects; sendRequest writes it once
 * the socket is ready. From then on pump moves bytes from the socket into raw, readHeader and
 * decodeBody interpret them, and readData hands the decoded body to the caller. The stage runs
 * from ReadingHeader through ReadingBody to Ended, which end sets before it reports the outcome.
 * Reading stops while the body buffer is full, so a slow caller slows the peer down instead of
 * filling memory.
 */
#include "ml/http_exchange.h"

#include <algorithm>
#include <cstring>

#include <QSslSocket>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

namespace stellon
{
namespace
{
// What the network stack holds of a reply ahead of its reader.
constexpr qint64 socket_buffer_bytes = qint64(256) << 10;
// A chunk's size line, extensions included.
constexpr int largest_chunk_line = 1024;

// Statuses without an error of their own fall back on their class: 502 gives UnknownServerError,
// 429 UnknownContentError. Anything below 400 counts as success, so a redirect such as 302 is
// handed to the caller as it is.
QNetworkReply::NetworkError statusError(int status)
{
    switch (status) {
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: break;
    }
    if (status >= 500)
        return QNetworkReply::UnknownServerError;
    if (status >= 400)
        return QNetworkReply::UnknownContentError;
    return QNetworkReply::NoError;
}

QNetworkReply::NetworkError socketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

// Finds the blank line that ends the header, with CRLF or bare LF line ends, whichever comes
// first. Returns -1 while it has not arrived; the separator length means nothing then.
int headerEnd(const QByteArray& bytes, int* separator_length)
{
    const int crlf = bytes.indexOf("\r\n\r\n");
    const int lf = bytes.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf)) {
        *separator_length = 4;
        return crlf;
    }
    *separator_length = 2;
    return lf;
}
}  // namespace

HttpExchange::HttpExchange(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body_bytes,
                           QObject* parent)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    // A GET or DELETE with a body does not fit Qt's standard operations and is reported as a
    // custom one.
    if (verb == "GET")
        setOperation(body_bytes.isEmpty() ? QNetworkAccessManager::GetOperation
                                          : QNetworkAccessManager::CustomOperation);
    else if (verb == "HEAD")
        setOperation(QNetworkAccessManager::HeadOperation);
    else if (verb == "PUT")
        setOperation(QNetworkAccessManager::PutOperation);
    else if (verb == "POST")
        setOperation(QNetworkAccessManager::PostOperation);
    else if (verb == "DELETE" && body_bytes.isEmpty())
        setOperation(QNetworkAccessManager::DeleteOperation);
    else
        setOperation(QNetworkAccessManager::CustomOperation);
    head_only = verb == "HEAD";
    // Unbuffered, so that QIODevice keeps no second copy and body alone holds what the caller has
    // not read.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // pump and decodeBody work out their room from this value. Qt's default of 0 would leave them
    // no room at all.
    QNetworkReply::setReadBufferSize(socket_buffer_bytes);

    const QUrl url = request.url();
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    // QUrl gives an IPv6 host without brackets, but the Host field needs them to tell the address
    // from the port. The port is added only when the URL names one.
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    request_bytes = verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray& name : request.rawHeaderList())
        request_bytes += name + ": " + request.rawHeader(name) + "\r\n";
    // POST and PUT state a length even for an empty body, so that the server does not wait for one
    // or refuse the request.
    if (!body_bytes.isEmpty() || verb == "POST" || verb == "PUT")
        request_bytes += "Content-Length: " + QByteArray::number(body_bytes.size()) + "\r\n";
    // The socket serves this one request. Closing also marks the end of a body that has neither a
    // length nor chunks.
    request_bytes += "Connection: close\r\n\r\n" + body_bytes;

    const quint16 port = quint16(url.port(secure ? 443 : 80));
    if (secure) {
        auto* tls = new QSslSocket(this);
        socket = tls;
        // Waits for encrypted rather than connected: the request must not be written before the
        // handshake is done.
        connect(tls, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
        // Any certificate error reported ends the exchange before the request is sent; the error
        // texts are joined into one message.
        connect(tls, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), this,
                [this](const QList<QSslError>& errors) {
                    QStringList texts;
                    for (const QSslError& error : errors)
                        texts << error.errorString();
                    end(SslHandshakeFailedError, texts.join(QStringLiteral("; ")));
                });
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, &HttpExchange::sendRequest);
    }
    // The socket reads no further ahead than this: a peer that sends faster
    // than the reply is taken waits in its own buffers.
    socket->setReadBufferSize(socket_buffer_bytes);
    // Connected before the connection is opened, so that no signal of the socket is missed.
    connect(socket, &QAbstractSocket::readyRead, this, &HttpExchange::pump);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::socketFailed);
    if (secure)
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(), port);
    else
        socket->connectToHost(url.host(), port);
}

HttpExchange::~HttpExchange()
{
    if (socket)
        socket->abort();
}

void HttpExchange::sendRequest()
{
    if (stage != Ended)
        socket->write(request_bytes);
}

// Does nothing after the end, so a finished reply keeps the rest of its body readable. A running
// one is reported as cancelled first and closed afterwards.
void HttpExchange::abort()
{
    if (stage == Ended)
        return;
    end(OperationCanceledError, tr("Operation canceled"));
    close();
}

// Counts decoded bytes only; what still waits in raw or in the socket may be chunk framing.
qint64 HttpExchange::bytesAvailable() const
{
    return body.size() + QIODevice::bytesAvailable();
}

// The limit can be lowered but not lifted: 4096 stays 4096, while 1 MiB and Qt's "unlimited" 0
// both become 256 KiB.
void HttpExchange::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size > 0 ? std::min(size, socket_buffer_bytes) : socket_buffer_bytes);
}

qint64 HttpExchange::readData(char* data, qint64 max_size)
{
    const qint64 n = std::min<qint64>(max_size, body.size());
    if (n > 0) {
        std::memcpy(data, body.constData(), size_t(n));
        body.remove(0, int(n));
    }
    // Room for more: what the connection holds is taken on the next turn.
    if (stage != Ended && !pump_queued) {
        pump_queued = true;
        QTimer::singleShot(0, this, [this] {
            pump_queued = false;
            pump();
        });
    }
    // -1 means that nothing more will come; 0 means that nothing is there yet.
    if (n == 0 && stage == Ended)
        return -1;
    return n;
}

// Takes what the socket holds as far as there is room, then signals once for the whole run. Slots
// may call abort() during these signals, so the stage is checked again after them. They must not
// delete the reply directly, only through deleteLater(), since its members are still used
// afterwards.
void HttpExchange::pump()
{
    const qint64 body_before = received;
    while (stage != Ended) {
        const qint64 room = readBufferSize() - body.size();
        // Bytes of the body that arrive with the header stay in raw, where decodeBody finds them.
        if (stage == ReadingHeader) {
            // One byte past the limit is enough to know.
            const qint64 wanted = largest_header_bytes + 4 - raw.size();
            if (wanted > 0 && socket->bytesAvailable() > 0)
                raw += socket->read(std::min(wanted, socket->bytesAvailable()));
            if (!readHeader())
                break;
            continue;
        }
        decodeBody();
        if (stage == Ended)
            break;
        // With the body full nothing more is read; the turn queued by readData resumes here. The
        // extra read below leaves room for chunk size lines, which do not count as body.
        if (room <= 0 || socket->bytesAvailable() == 0)
            break;
        raw += socket->read(std::min(socket->bytesAvailable(), room + largest_chunk_line));
    }
    // When the reply ended in the loop this is skipped: succeed has already emitted readyRead for
    // the remaining body.
    if (received > body_before && stage != Ended) {
        emit downloadProgress(received, content_length);
        emit readyRead();
    }
    if (stage == ReadingBody && peer_closed && socket->bytesAvailable() == 0) {
        decodeBody();
        if (stage == ReadingBody) {
            if (!chunked && content_length < 0)
                succeed();
            else
                end(RemoteHostClosedError, tr("The peer closed the connection before the reply's end"));
        }
    }
    if (stage == ReadingHeader && peer_closed && socket->bytesAvailable() == 0)
        end(RemoteHostClosedError, tr("The peer closed the connection before the reply's header ended"));
}

// Returns true when pump can go on with what follows in raw, false when more bytes are needed or
// the exchange has ended. After an interim answer the stage is still ReadingHeader, so pump parses
// the next header.
bool HttpExchange::readHeader()
{
    int separator = 0;
    const int end_at = headerEnd(raw, &separator);
    if (end_at < 0 || end_at > largest_header_bytes) {
        if (raw.size() > largest_header_bytes)
            end(ProtocolFailure, tr("The reply's header is larger than %1 bytes").arg(largest_header_bytes));
        return false;
    }
    const QList<QByteArray> lines = raw.left(end_at).split('\n');
    raw.remove(0, end_at + separator);
    // "HTTP/1.1 404 Not Found" gives status 404 and, further down, the reason "Not Found". value()
    // yields an empty text for a missing part, which then fails the number check.
    const QList<QByteArray> status_line = lines.value(0).trimmed().split(' ');
    bool number = false;
    status = status_line.value(1).toInt(&number);
    if (!status_line.value(0).startsWith("HTTP/1.") || !number || status < 100 || status > 999) {
        end(ProtocolFailure, tr("The reply does not start with an HTTP status line"));
        return false;
    }
    // An interim answer ("100 Continue"): the real one follows.
    if (status < 200)
        return true;
    reason = lines.value(0).trimmed().split(' ').mid(2).join(' ');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // setRawHeader replaces an earlier value, so a repeated field is joined: "a" and "b"
        // become "a, b".
        setRawHeader(name, hasRawHeader(name) ? rawHeader(name) + ", " + value : value);
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            const qint64 length = value.toLongLong(&number);
            // A length that is negative or no number counts as unknown (-1).
            content_length = number && length >= 0 ? length : -1;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 &&
                 value.toLower().contains("chunked"))
            chunked = true;
    }
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reason);
    // Chunk sizes take precedence over a stated length. Decided after the loop, so the order of
    // the two fields does not matter.
    if (chunked)
        content_length = -1;
    stage = ReadingBody;
    emit metaDataChanged();
    // These replies have no body, whatever their fields say. A HEAD reply with Content-Length 500
    // would otherwise wait for 500 bytes and fail when the peer closes.
    if (head_only || status == 204 || status == 304 || content_length == 0)
        succeed();
    return stage != Ended;
}

// Moves bytes from raw to body until raw runs out, body is full or the reply ends; the chunk state
// is kept between calls, so a chunk may arrive in pieces. "5", "hello", an empty line, "0" and an
// empty line pass through ChunkSize, ChunkData, ChunkDataEnd, ChunkSize and ChunkTrailer.
void HttpExchange::decodeBody()
{
    while (stage == ReadingBody) {
        const qint64 room = readBufferSize() - body.size();
        if (!chunked) {
            qint64 n = std::min<qint64>(raw.size(), room);
            // Never takes more than the stated length: with 8 of 10 bytes received and 5 in raw, 2
            // are taken and the reply is complete.
            if (content_length >= 0)
                n = std::min(n, content_length - received);
            if (n > 0)
                takeBody(n);
            if (content_length >= 0 && received >= content_length)
                succeed();
            return;
        }
        if (chunk_stage == ChunkData) {
            const qint64 n = std::min<qint64>({qint64(raw.size()), room, chunk_left});
            if (n <= 0)
                return;
            takeBody(n);
            chunk_left -= n;
            if (chunk_left == 0)
                chunk_stage = ChunkDataEnd;
            continue;
        }
        const int line_end = raw.indexOf('\n');
        // An incomplete line waits for more bytes, but only up to the limit, or a peer that never
        // ends the line would make raw grow.
        if (line_end < 0) {
            if (raw.size() > largest_chunk_line)
                end(ProtocolFailure, tr("A chunk of the reply's body has no size line"));
            return;
        }
        const QByteArray line = raw.left(line_end).trimmed();
        raw.remove(0, line_end + 1);
        if (chunk_stage == ChunkDataEnd) {
            if (!line.isEmpty()) {
                end(ProtocolFailure, tr("A chunk of the reply's body is longer than its size"));
                return;
            }
            chunk_stage = ChunkSize;
        } else if (chunk_stage == ChunkSize) {
            bool number = false;
            // The size is hexadecimal and anything after a semicolon is ignored: "1a;x=y" means 26
            // bytes. A number too large for 64 bits fails the conversion and ends the exchange.
            chunk_left = line.split(';').value(0).trimmed().toLongLong(&number, 16);
            if (!number || chunk_left < 0) {
                end(ProtocolFailure, tr("A chunk of the reply's body has no size"));
                return;
            }
            // Size 0 marks the last chunk. Trailer fields after it are read and dropped.
            chunk_stage = chunk_left == 0 ? ChunkTrailer : ChunkData;
        } else if (line.isEmpty()) {  // the trailer ends with an empty line
            succeed();
        }
    }
}

// The caller must not ask for more than raw holds. received counts the whole body and, unlike
// body's size, does not shrink when the caller reads.
void HttpExchange::takeBody(qint64 bytes)
{
    body += raw.left(int(bytes));
    raw.remove(0, int(bytes));
    received += bytes;
}

void HttpExchange::socketFailed()
{
    if (stage == Ended)
        return;
    // A close by the peer is not yet a failure: bytes may still be waiting, and it may be the
    // regular end of the body. The flag lets pump decide, now or on a later turn.
    if (socket->error() == QAbstractSocket::RemoteHostClosedError) {
        peer_closed = true;
        pump();
        return;
    }
    end(socketError(socket->error()), socket->errorString());
}

void HttpExchange::end(NetworkError error, const QString& text)
{
    if (stage == Ended)
        return;
    // Set first, because aborting the socket and the signals below can call back into this object;
    // those calls then find the exchange over, and finished is emitted only once.
    stage = Ended;
    socket->abort();
    if (error != NoError) {
        setError(error, text);
        emit errorOccurred(error);
    }
    // Set before the signal, so that isFinished() is already true in the slots. The body is kept
    // and can still be read.
    setFinished(true);
    emit finished();
}

// The reply is complete, but its status may still be an error: a 404 ends with
// ContentNotFoundError, its body readable all the same. readyRead comes first, so that the caller
// hears of the last bytes before finished. User name and password are left out of the URL in the
// message.
void HttpExchange::succeed()
{
    const NetworkError error = statusError(status);
    if (!body.isEmpty())
        emit readyRead();
    end(error, error == NoError ? QString()
                                : tr("Error transferring %1 - server replied: %2")
                                      .arg(url().toDisplayString(QUrl::RemoveUserInfo),
                                           QString::fromLatin1(reason)));
}
}  // namespace stellon
