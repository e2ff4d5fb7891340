/*
 * Turns the machine's network interfaces into a text report in two steps. live_network_interfaces
 * copies what Qt reports into plain records, and network_report_text formats such records without
 * asking the system, so the same input gives the same text.
 */
#include "toolkit/log/network_report.h"

#include <QNetworkInterface>
#include <QStringList>

namespace zev
{
std::vector<network_interface_record> live_network_interfaces()
{
    std::vector<network_interface_record> records;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
    {
        network_interface_record record;
        record.name = interface.name();
        record.human_readable_name = interface.humanReadableName();
        record.hardware_address = interface.hardwareAddress();
        // Kept as a plain int with Qt's bit values, which network_report_text tests against the
        // same enumerators.
        record.flags = static_cast<int>(interface.flags());
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            record.addresses.push_back({entry.ip().toString(), entry.prefixLength()});
        records.push_back(std::move(record));
    }
    return records;
}

QString network_report_text(const std::vector<network_interface_record>& interfaces)
{
    // The table's order is the order of the names in the report: IsLoopBack, IsRunning and IsUp
    // together come out as "IsUp|IsRunning|IsLoopBack". A bit without a row here is left out of
    // the report.
    static const struct
    {
        int flag;
        const char* name;
    } flag_names[] = {{QNetworkInterface::IsUp, "IsUp"},
                      {QNetworkInterface::IsRunning, "IsRunning"},
                      {QNetworkInterface::CanBroadcast, "CanBroadcast"},
                      {QNetworkInterface::IsLoopBack, "IsLoopBack"},
                      {QNetworkInterface::IsPointToPoint, "IsPointToPoint"},
                      {QNetworkInterface::CanMulticast, "CanMulticast"}};

    QString report;
    for (const network_interface_record& interface : interfaces)
    {
        report += QStringLiteral("Interface: ") + interface.name + QStringLiteral(" (") +
                  interface.human_readable_name + QStringLiteral(") HW: ") + interface.hardware_address +
                  QLatin1Char('\n');
        QStringList set_flags;
        for (const auto& flag : flag_names)
            if (interface.flags & flag.flag)
                set_flags << QLatin1String(flag.name);
        // With none of the listed flags set, this line holds just the tab.
        report += QLatin1Char('\t') + set_flags.join(QLatin1Char('|')) + QLatin1Char('\n');
        for (const network_interface_record::address& address : interface.addresses)
            report += QStringLiteral("\tAddress: ") + address.ip + QLatin1Char('/') +
                      QString::number(address.prefix_length) + QLatin1Char('\n');
    }
    return report;
}
}  // namespace zev
