// The stand-in service's command line:
//   --host ADDRESS        address to listen on (default 127.0.0.1)
//   --port NAME=PORT      serve network NAME (CarSegNet, CarShadowGenNet,
//                         TavioNet, GenericSegNet, FashionSegNet) on PORT, 0 for
//                         any free port; without --port every network listens
//                         on its standard port
//   --fault MODE          misbehave on purpose (see fault_mode)
//   --size N              the networks' image edge length (default 512)
//   --result-delay MS     wait this long before sending each result (default 0)
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace ml_standin
{
enum class fault_mode
{
    none,
    split_writes,        // every line goes out in small pieces
    merged_writes,       // "queued" and "result" share one write
    bad_lines,           // junk lines before every line
    duplicate_queued,    // every "queued" is sent twice
    unknown_result,      // a result for a task nobody sent comes before each real one
    error,               // every image is answered with an "error" line
    no_answer,           // images are never answered
    close_mid_line,      // first connection of each network: half a "queued" line, then close
    close_after_queued,  // first connection of each network: "queued", then close
    long_line,           // first connection of each network: a line of 4 MiB before the parameters
    close_on_image,      // every connection: closed on receiving an image, which is never answered
    flood,               // every connection: after the parameters, lines of almost 1 MiB of an unknown type without end
};

struct network_endpoint
{
    QString name;
    quint16 port = 0;
};

struct options
{
    QHostAddress host{QHostAddress::LocalHost};
    QList<network_endpoint> networks;
    fault_mode fault = fault_mode::none;
    int size = 512;
    int result_delay_ms = 0;
};

// The networks the stand-in knows, with their standard ports.
QList<network_endpoint> standard_networks();

QStringList fault_mode_names();

// Throws std::runtime_error with a message for a bad command line.
options parse_options(const QStringList& arguments);
}  // namespace ml_standin
