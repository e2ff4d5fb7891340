// Any bytes, read as a ".cube", a ".3dl" or a ".zevlut" file, either load into
// a consistent table or throw; they never crash, and a failed load leaves the
// table as it was.
#include <cstdint>
#include <cstdlib>
#include <exception>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include "toolkit/files/lut_rgba_variable.h"

namespace
{
bool consistent(const zev::lut_rgba_variable& table)
{
    if (!zev::lut_rgba_variable::valid_edge_length(table.edge_length))
        return false;
    if (table.edge_length == zev::lut_rgba_variable::packed_edge_length)
        return table.nodes.empty() && table.values_full.count == zev::lut_rgba_variable::packed_entry_count;
    return table.nodes.size() == zev::lut_rgba_variable::node_count(table.edge_length);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = QString("/tmp/lut_files_fuzz_%1").arg(QCoreApplication::applicationPid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    for (int reader = 0; reader < 3; ++reader)
    {
        zev::lut_rgba_variable table;
        table.reset(1.0f);
        try
        {
            if (reader == 0)
                table.load_cube(path);
            else if (reader == 1)
                table.load_3dl(path);
            else
                table.load_zevlut(path);
        }
        catch (const std::exception&)
        {
            if (table.edge_length != 17 || table.nodes.size() != 4913 || table.nodes[4912].red != 1.0f)
                std::abort();
        }
        if (!consistent(table))
            std::abort();
        table.sample(255, 0, 128);
        table.sample17(16, 8, 0);
    }
    return 0;
}
