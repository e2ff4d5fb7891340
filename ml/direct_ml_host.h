// Turns the host text the task layer composes from a connection string
// ("host", "protocol://host", "host:port", "protocol://host:port"; an IPv6
// address followed by a port in brackets, "[::1]:8100") into the
// bare host a socket can connect to. Every network of the local service
// listens on a port of its own, so a port in the text is not used.
#pragma once

#include <QString>

struct direct_ml_host
{
    QString host;         // bare host or address; empty when refused
    QString error;        // why the text was refused; empty when accepted
    bool port_given = false;
    bool loopback = false;  // the host is a loopback address or "localhost"
};

// The empty text names the loopback address. Protocols other than "tcp" are
// refused: the service speaks plain TCP only.
direct_ml_host parse_direct_ml_host(const QString& text);
