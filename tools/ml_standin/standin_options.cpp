/*
 * Turns the command line into an options value, starting from the defaults and overwriting them
 * argument by argument. Every option takes its value from the following argument, and the first
 * bad one throws std::runtime_error, so a caller gets either complete settings or none. When an
 * option other than --port is repeated, the last one wins.
 */
#include "tools/ml_standin/standin_options.h"

#include <stdexcept>

namespace ml_standin
{
namespace
{
// Built once, on the first call. Parsing and fault_mode_names() both read it, so a mode added here
// is accepted and also listed in the error message.
const QList<QPair<QString, fault_mode>>& fault_table()
{
    static const QList<QPair<QString, fault_mode>> table{
        {"none", fault_mode::none},
        {"split-writes", fault_mode::split_writes},
        {"merged-writes", fault_mode::merged_writes},
        {"bad-lines", fault_mode::bad_lines},
        {"duplicate-queued", fault_mode::duplicate_queued},
        {"unknown-result", fault_mode::unknown_result},
        {"error", fault_mode::error},
        {"no-answer", fault_mode::no_answer},
        {"close-mid-line", fault_mode::close_mid_line},
        {"close-after-queued", fault_mode::close_after_queued},
        {"long-line", fault_mode::long_line},
        {"close-on-image", fault_mode::close_on_image},
        {"flood", fault_mode::flood},
    };
    return table;
}

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

int to_number(const QString& text, int low, int high, const QString& what)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt clears ok for text that is no integer and for one too large for int, so neither can
    // pass as 0.
    if (!ok || value < low || value > high)
        fail(QStringLiteral("%1 must be a number from %2 to %3, not \"%4\"").arg(what).arg(low).arg(high).arg(text));
    return value;
}
}  // namespace

QList<network_endpoint> standard_networks()
{
    return {{"CarSegNet", 8100}, {"CarShadowGenNet", 8150}, {"TavioNet", 8200}, {"GenericSegNet", 8250},
            {"FashionSegNet", 8300}};
}

QStringList fault_mode_names()
{
    QStringList names;
    for (const auto& entry : fault_table())
        names << entry.first;
    return names;
}

options parse_options(const QStringList& arguments)
{
    options result;
    // Takes i by reference and moves it onto the value, so the loop's own ++i then steps to the
    // next option.
    const auto value_after = [&](int& i) {
        if (i + 1 >= arguments.size())
            fail(QStringLiteral("%1 needs a value").arg(arguments.at(i)));
        return arguments.at(++i);
    };
    for (int i = 1; i < arguments.size(); ++i)
    {
        const QString& argument = arguments.at(i);
        if (argument == "--host")
        {
            const QString text = value_after(i);
            if (!result.host.setAddress(text))
                fail(QStringLiteral("--host takes an address, not \"%1\"").arg(text));
        }
        else if (argument == "--port")
        {
            const QString text = value_after(i);
            const int equals = text.indexOf('=');
            // Without an equals sign the index is -1 and left() returns the whole text, so a bare
            // TavioNet would count as known; the check of equals below rejects it.
            const QString name = text.left(equals);
            bool known = false;
            for (const auto& network : standard_networks())
                known = known || network.name == name;
            if (equals < 0 || !known)
                fail(QStringLiteral("--port takes NAME=PORT with a known network name, not \"%1\"").arg(text));
            // The range check comes before the cast, so quint16 cannot wrap. TavioNet=0 is
            // accepted and gives port 0. Repeated --port options add entries and do not replace
            // earlier ones.
            result.networks.append({name, quint16(to_number(text.mid(equals + 1), 0, 65535, "A port"))});
        }
        else if (argument == "--fault")
        {
            const QString text = value_after(i);
            bool found = false;
            for (const auto& entry : fault_table())
                if (entry.first == text)
                {
                    result.fault = entry.second;
                    found = true;
                }
            if (!found)
                fail(QStringLiteral("--fault takes one of %1, not \"%2\"").arg(fault_mode_names().join(", "), text));
        }
        else if (argument == "--size")
        {
            result.size = to_number(value_after(i), 8, 4096, "--size");
        }
        else if (argument == "--result-delay")
        {
            result.result_delay_ms = to_number(value_after(i), 0, 3600000, "--result-delay");
        }
        else
        {
            fail(QStringLiteral("unknown argument \"%1\"").arg(argument));
        }
    }
    // The standard networks are used only when no --port was given; a single --port therefore
    // serves that network alone.
    if (result.networks.isEmpty())
        result.networks = standard_networks();
    return result;
}
}  // namespace ml_standin
