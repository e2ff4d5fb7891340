// veltrim-ml-standin: a stand-in of the local machine-learning service. Prints
// "listening NAME PORT" for every network it serves, then "ready".
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QCoreApplication>

#include "tools/ml_standin/standin_network.h"
#include "tools/ml_standin/standin_options.h"

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    ml_standin::options settings;
    try
    {
        settings = ml_standin::parse_options(QCoreApplication::arguments());
    }
    catch (const std::runtime_error& error)
    {
        // Bad arguments exit with status 2, a failed listen below with 1.
        std::fprintf(stderr, "veltrim-ml-standin: %s\n", error.what());
        return 2;
    }

    std::vector<std::unique_ptr<ml_standin::standin_network>> networks;
    for (const auto& endpoint : settings.networks)
    {
        auto network = std::make_unique<ml_standin::standin_network>(endpoint, settings);
        // One failure ends the whole program; returning destroys the networks already in the
        // vector, which closes their listening sockets.
        if (!network->listen(settings.host))
        {
            std::fprintf(stderr, "veltrim-ml-standin: cannot listen for %s on port %u: %s\n",
                         qUtf8Printable(endpoint.name), unsigned(endpoint.port), qUtf8Printable(network->errorText()));
            return 1;
        }
        // The port really bound: with port 0 the system picks a free one, which endpoint.port
        // would not show.
        std::printf("listening %s %u\n", qUtf8Printable(network->name()), unsigned(network->port()));
        networks.push_back(std::move(network));
    }
    std::printf("ready\n");
    // Output to a pipe is block-buffered and exec() keeps running, so without this flush a reader
    // could wait forever for the ready line.
    std::fflush(stdout);
    return application.exec();
}
