/*
 * Turns the clients of one listening port into sessions: once listen() succeeds, the event loop
 * signals new connections and accept() empties the queue of pending sockets.
 */
#include "tools/ml_standin/standin_network.h"

#include <QTcpSocket>

#include "tools/ml_standin/standin_session.h"

namespace ml_standin
{
standin_network::standin_network(network_endpoint network, const options& options_, QObject* parent)
    : QObject(parent), endpoint(std::move(network)), settings(options_)
{
    connect(&server, &QTcpServer::newConnection, this, &standin_network::accept);
}

bool standin_network::listen(const QHostAddress& address)
{
    return server.listen(address, endpoint.port);
}

void standin_network::accept()
{
    while (QTcpSocket* socket = server.nextPendingConnection())
    {
        ++connection_count;
        // Counted just above, so the flag is true only for this network's first client.
        new standin_session(socket, endpoint.name, settings, connection_count == 1, this);
    }
}
}  // namespace ml_standin
