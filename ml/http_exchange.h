// One HTTP/1.1 exchange over a connection of its own, offered as a network
// reply. It exists for the bounds that Qt's own HTTP stack does not keep: a
// reply's header is read only up to a size (a peer sending one without end
// would otherwise be read on the network thread for as long as it sends,
// also after the reply was aborted, and hold every other request meanwhile),
// the body only as fast as the reader takes it, and an abort closes the
// connection at once. Runs on its owner's thread, driven by the event loop.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

class QAbstractSocket;

namespace stellon
{
class HttpExchange : public QNetworkReply
{
    Q_OBJECT

public:
    // No real reply header comes near it.
    static constexpr int largest_header_bytes = 64 * 1024;

    // Starts at once: connects (with TLS and Qt's certificate checks for
    // https), sends the request with "Connection: close" and reads the reply.
    HttpExchange(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
                 QObject* parent = nullptr);
    ~HttpExchange() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char* data, qint64 max_size) override;

private:
    void sendRequest();
    // Takes what the connection holds, as far as the body's room allows.
    void pump();
    bool readHeader();
    void decodeBody();
    void takeBody(qint64 bytes);
    void socketFailed();
    void end(NetworkError error, const QString& text);
    void succeed();

    QAbstractSocket* socket = nullptr;
    QByteArray request_bytes;
    bool head_only = false;

    enum Stage { ReadingHeader, ReadingBody, Ended } stage = ReadingHeader;
    QByteArray raw;   // read from the connection, not yet decoded
    QByteArray body;  // decoded, not yet read by the reader
    int status = 0;
    QByteArray reason;
    qint64 content_length = -1;
    qint64 received = 0;
    bool chunked = false;
    enum ChunkStage { ChunkSize, ChunkData, ChunkDataEnd, ChunkTrailer } chunk_stage = ChunkSize;
    qint64 chunk_left = 0;
    bool peer_closed = false;
    bool pump_queued = false;
};
}  // namespace stellon
