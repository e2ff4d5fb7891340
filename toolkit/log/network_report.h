// The report of the machine's network interfaces that the log window shows and
// the saved log carries, built from plain records so it can be checked without
// the machine's own interfaces.
#pragma once

#include <vector>

#include <QString>

namespace zev
{
struct network_interface_record
{
    struct address
    {
        QString ip;
        int prefix_length = 0;
    };

    QString name;
    QString human_readable_name;
    QString hardware_address;
    int flags = 0;  // QNetworkInterface::InterfaceFlags
    std::vector<address> addresses;
};

// The interfaces as QNetworkInterface lists them now.
std::vector<network_interface_record> live_network_interfaces();

// One block per interface: its names and hardware address, the names of the
// flags that are set joined by "|" after a tab, and one "\tAddress: ip/prefix"
// line per address.
QString network_report_text(const std::vector<network_interface_record>& interfaces);
}  // namespace zev
